// Merge Model(s), Set Transparency and Replace Texture: the commands that
// work on the materials and content of the selected models rather than on
// their geometry. The wait cursor shows from the moment the parameters are
// accepted to the end of the commit; the result dialog that follows is not
// part of the wait, and filling a report window is a wait of its own.

#include <optional>
#include <string>
#include <utility>

#include "archive/dat_doc.h"
#include "platform/message.h"
#include "platform/wait_cursor.h"
#include "resources/resource.h"
#include "ui/command_driver.h"
#include "ui/dat_view.h"
#include "ui/merge_dlg.h"
#include "ui/rpt_dlg.h"
#include "ui/rtexture_dlg.h"
#include "ui/transparency_dlg.h"

// Registers three Edit commands that each need a selection, and carries them out. Each command
// shows its dialog, then walks the selected models in list order through the shared driver, edits
// the index entries involved, and writes a letter into the Changes marks of each model it altered.
// It then commits the replaced entries and sets the modified flag. A failure part way stops the
// walk: merging commits what was already stored without marking the archive modified, while the
// other two mark it modified only if the document's store counter moved. Transparency and texture
// also build a text report, and they drop the wait cursor before the result and report are shown.
void CDATView::MapMaterialCommands() {
    auto needSelection = [this](CCmdUI* ui) { OnUpdateNeedSelection(ui); };
    MapCommand(ID_EDIT_MERGEMODELS, [this] { OnEditMergeModels(); }, needSelection);
    MapCommand(ID_EDIT_SETTRANSPARENCY, [this] { OnEditSetTransparency(); }, needSelection);
    MapCommand(ID_EDIT_REPLACETEXTURE, [this] { OnEditReplaceTexture(); }, needSelection);
}

void CDATView::OnEditMergeModels() {
    CDATDoc* doc = GetDocument();
    if (!doc) return;

    // A selection that holds any single-view model can only take a
    // single-view source.
    bool bOnly1ZR = false;
    // The walk stops at the first single-view model, so the flag ends true if any selected model
    // has one view and false otherwise.
    kv::ForEachSelectedModel(*this, [&](int m) {
        bOnly1ZR = doc->m_pModels[static_cast<std::size_t>(m)].nViews == 1;
        return !bOnly1ZR;
    });

    CMergeDlg dlg(bOnly1ZR, this);
    // A cancelled dialog, or one that yields no source archive, leaves the document untouched.
    if (dlg.DoModal() != IDOK || !dlg.m_pSrcDoc) return;
    CWaitCursor wait;

    // Returning false from the callback ends the walk, so models after a failed merge are not
    // tried, while those before it stay merged and marked.
    const bool merged = kv::ForEachSelectedModel(*this, [&](int m) {
        if (!doc->MergeModel(m, dlg.m_pSrcDoc, dlg.m_nSrcModel)) return false;
        kv::MarkModel(*doc, m, kv::kMarkMerge);
        return true;
    });
    if (!merged) {
        AfxMessageBox(L"Merging of Models Failed!!!\n\nIt is recommended that you exit without saving this file!",
                      MB_OK | MB_ICONSTOP);
        // What was stored before the failure goes into the image at once; the
        // archive is not marked modified, so closing it asks nothing.
        doc->CommitReplacedEntries();
        return;
    }
    // The modified flag is set only when the commit succeeds.
    kv::CommitAndSetModified(*doc);
}

void CDATView::OnEditSetTransparency() {
    CTransparencyDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    // Held in an optional so the cursor can be dropped before the report dialog while the early
    // returns still end it.
    std::optional<CWaitCursor> wait(std::in_place);
    CDATDoc* doc = GetDocument();
    if (!doc) return;

    int settings[6];
    for (int i = 0; i < 6; ++i) settings[i] = dlg.m_nSettings[i];
    const int nDepthFunc = dlg.m_nDepthFunc;

    std::wstring report = ReportHeading(L"Transparency Settings Report for ", *doc);
    bool bAttempted = false, bAnyChanged = false;
    int bNoAction = 0;
    // Snapshot of the store counter: if the walk fails, the archive is marked modified only when
    // some entry was stored in the meantime.
    const std::uint64_t stores = doc->m_nStores;
    const bool completed = kv::ForEachSelectedModel(*this, [&](int m) {
        const bool twenty = doc->m_pModels[static_cast<std::size_t>(m)].nViews == kTwentyViews;
        // The setting that applies to view j: its zoom level's for a
        // twenty-view model, the single-view one otherwise.
        auto setting = [&](int j) { return twenty ? settings[ViewZoom(j)] : settings[CTransparencyDlg::k1ZR]; };
        bool bModelChanged = false;
        // The last callback filters views: a view whose setting is kNoChange is never edited. For
        // a single-view model it is asked about view 0, which takes the single-view setting.
        const bool ok = kv::ForEachModelEntry(
            *doc, m, kv::InternalError::kTransparencyViewMissing,
            [&](int nRow, int nView) {
                int bChanged = 0;
                // The second argument is true only for kSet. bNoAction is shared by every call and
                // only ever passed through, so any call can leave it non-zero for the whole
                // command.
                if (!doc->SetTransparency(nRow, setting(nView) == CTransparencyDlg::kSet, nDepthFunc, report, &bChanged,
                                          &bNoAction))
                    return false;
                if (bChanged) bModelChanged = bAnyChanged = true;
                // Records that at least one entry was handed to the document, whether or not it
                // changed.
                bAttempted = true;
                return true;
            },
            [&](int nView) { return setting(nView) != CTransparencyDlg::kNoChange; });
        if (!ok) return false;
        // Only models with at least one changed entry get the transparency mark.
        if (bModelChanged) kv::MarkModel(*doc, m, kv::kMarkTransparency);
        return true;
    });
    if (!completed) {
        kv::MarkModifiedIfStored(*doc, stores);
        return;
    }

    // Nothing was attempted when the filter skipped every view of every selected model. For
    // example, if only the single-view setting is something other than kNoChange and every
    // selected model has twenty views, the first message is shown.
    if (!bAttempted) {
        AfxMessageBox(settings[CTransparencyDlg::k1ZR] != CTransparencyDlg::kNoChange
                          ? L"You have requested changes only for 1-Z/R models, but your current selection does not "
                            L"contain such models."
                          : L"You have requested changes only for 20-Z/R models, but your current selection does not "
                            L"contain such models.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A failed commit ends the command with no modified flag and no report.
    if (!doc->CommitReplacedEntries()) return;
    if (bAnyChanged) doc->SetModifiedFlag(true);
    // The wait ends here so the result dialog that follows is not part of it.
    wait.reset();

    CRptDlg rpt;
    // The outcome depends on whether any entry changed and whether any call reported no action;
    // the two messages cover some of the files and none of them.
    SetRptOutcome(rpt, bAnyChanged, bNoAction != 0,
                  L"The operations requested were not carried-out for some of the selected S3D files!",
                  L"The operations requested were not carried-out for any of the selected S3D files!");
    ShowResultAndReport(rpt, *doc, std::move(report));
}

void CDATView::OnEditReplaceTexture() {
    CRTextureDialog dlg(this);
    if (dlg.DoModal() != IDOK) return;
    std::optional<CWaitCursor> wait(std::in_place);
    CDATDoc* doc = GetDocument();
    if (!doc) return;

    const std::wstring strFind = MaskDigits(dlg.m_strFind);
    const std::wstring strReplace = MaskDigits(dlg.m_strReplace);

    std::wstring report = ReportHeading(L"Texture Replacement Report for ", *doc);
    bool bProcessed = false, bAnyChanged = false;
    int bUnchanged = 0;
    const std::uint64_t stores = doc->m_nStores;
    const bool completed = kv::ForEachSelectedModel(*this, [&](int m) {
        bool bModelChanged = false;
        // No view filter here: every view of a twenty-view model goes through ReplaceTexture.
        const bool ok = kv::ForEachModelEntry(*doc, m, kv::InternalError::kTextureViewMissing, [&](int nRow, int) {
            int bChanged = 0;
            if (!doc->ReplaceTexture(nRow, strFind, strReplace, report, &bChanged, &bUnchanged)) return false;
            if (bChanged) bModelChanged = bAnyChanged = true;
            bProcessed = true;
            return true;
        });
        if (!ok) return false;
        if (bModelChanged) kv::MarkModel(*doc, m, kv::kMarkTexture);
        return true;
    });
    if (!completed) {
        kv::MarkModifiedIfStored(*doc, stores);
        return;
    }

    // The walk finished yet handled no entry, as happens when no selected row maps to a model.
    // This is reported as an internal error, and nothing is committed.
    if (!bProcessed) {
        kv::ShowInternalError(kv::InternalError::kTextureNothingProcessed);
        return;
    }
    // As with transparency, the modified flag is set only after a successful commit, and only if
    // some texture changed.
    if (!doc->CommitReplacedEntries()) return;
    if (bAnyChanged) doc->SetModifiedFlag(true);
    wait.reset();

    CRptDlg rpt;
    rpt.m_strTitle = L"Texture Replace Operation";
    SetRptOutcome(rpt, bAnyChanged, bUnchanged != 0,
                  L"The operations requested were not carried-out for some of the selected S3D files/textures!",
                  L"The operations requested were not carried-out for any of the selected S3D files/textures!");
    ShowResultAndReport(rpt, *doc, std::move(report));
}
