// Select All, Copy Selection List and Select Clipboard List, and the enabling
// rules every Edit command of the list shares.

#include <string>
#include <unordered_map>

#include <QApplication>
#include <QClipboard>
#include <QItemSelection>
#include <QMimeData>

#include "archive/dat_doc.h"
#include "platform/message.h"
#include "platform/qt/std_ids.h"
#include "resources/resource.h"
#include "ui/command_driver.h"
#include "ui/dat_view.h"
#include "ui/selection_list_parse.h"

namespace kv {

namespace {

// Function-local static, built on first use, so callers can install a hook before or after any
// command runs.
ClipboardOpenHook& OpenHook() {
    static ClipboardOpenHook hook;
    return hook;
}

// Opens the clipboard for one command, offering Retry while it is held
// elsewhere. False when the user cancelled.
bool OpenClipboardWithRetry() {
    for (;;) {
        const ClipboardOpenHook& hook = OpenHook();
        // With no hook installed, the clipboard counts as open. With a hook, its true result means
        // it was opened.
        if (!hook || hook()) return true;
        // Retry goes round the loop and asks the hook again; any other answer gives up.
        if (AfxMessageBox(L"The Selection cannot be copied because the Clipboard is currently unavailable",
                          MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY)
            return false;
    }
}

// Folds type, group and instance into one value by multiply-and-xor steps, then a final shift and
// xor that mixes high bits into the low ones the table uses.
struct AddressHash {
    std::size_t operator()(const EntryAddress& a) const noexcept {
        std::uint64_t h = a.type;
        h = h * 0x9E3779B97F4A7C15ull ^ a.group;
        h = h * 0x9E3779B97F4A7C15ull ^ a.instance;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

}  // namespace

// Returns the hook it replaces so a caller can put it back later.
ClipboardOpenHook SetClipboardOpenHook(ClipboardOpenHook hook) {
    ClipboardOpenHook old = std::move(OpenHook());
    OpenHook() = std::move(hook);
    return old;
}

}  // namespace kv

void CDATView::MapSelectionCommands() {
    MapCommand(ID_EDIT_SELECT_ALL, [this] { OnEditSelectAll(); }, [this](CCmdUI* ui) { OnUpdateEditSelectAll(ui); });
    MapCommand(ID_EDIT_COPYSELECTIONLIST, [this] { OnEditCopySelectionList(); },
               [this](CCmdUI* ui) { OnUpdateNeedSelection(ui); });
    MapCommand(ID_EDIT_SELECTCLIPBOARDLIST, [this] { OnEditSelectClipboardList(); },
               [this](CCmdUI* ui) { OnUpdateEditSelectClipboardList(ui); });
}

void CDATView::OnUpdateNeedSelection(CCmdUI* pCmdUI) {
    CDATDoc* doc = GetDocument();
    // Enabled only for a document with at least one model, a list that is not the single-line
    // empty form, and at least one selected row.
    pCmdUI->Enable(doc && doc->m_nModels != 0 && !IsEmptyForm() && GetSelectedCount() > 0);
}

namespace {

// True when every selected row's model has `views` views; the first row
// that has another number decides.
bool EverySelectedHasViews(CDATView& view, std::int32_t views) {
    CDATDoc* doc = view.GetDocument();
    // The walk stops at the first model with another view count and returns false. With nothing
    // selected it visits nothing and returns true.
    return kv::ForEachSelectedModel(view, [&](int m) {
        return doc->m_pModels[static_cast<std::size_t>(m)].nViews == views;
    });
}

}  // namespace

void CDATView::OnUpdateNeed1ZRSelection(CCmdUI* pCmdUI) {
    OnUpdateNeedSelection(pCmdUI);
    // Only narrows the enabling: a command already disabled by the selection test stays disabled.
    if (pCmdUI->m_bEnabled) pCmdUI->Enable(EverySelectedHasViews(*this, 1));
}

void CDATView::OnUpdateNeed20ZRSelection(CCmdUI* pCmdUI) {
    OnUpdateNeedSelection(pCmdUI);
    if (pCmdUI->m_bEnabled) pCmdUI->Enable(EverySelectedHasViews(*this, kTwentyViews));
}

void CDATView::OnUpdateEditSelectAll(CCmdUI* pCmdUI) {
    CDATDoc* doc = GetDocument();
    // Needs models but no selection.
    pCmdUI->Enable(doc && doc->m_nModels != 0);
}

void CDATView::OnEditSelectAll() {
    // The one line of an archive without models is no model to select.
    if (IsEmptyForm()) return;
    SelectAllItems();
}

void CDATView::OnEditCopySelectionList() {
    // Cancelling at the clipboard prompt leaves the clipboard as it was.
    if (!kv::OpenClipboardWithRetry()) return;
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard is cleared before the text is built, so a selection that yields no lines
    // leaves it empty rather than holding older content.
    clipboard->clear();
    std::wstring text;
    CDATDoc* doc = GetDocument();
    if (doc && !IsEmptyForm()) {
        kv::ForEachSelectedModel(*this, [&](int m) {
            // Each line is the address of the model's base index entry, in list order.
            _dbpf_index_entry e = doc->IndexEntry(static_cast<std::uint32_t>(doc->m_pModels[static_cast<std::size_t>(m)].nRow));
            text += kv::SelectionListLine({e.type, e.group, e.instance});
            return true;
        });
    }
    if (text.empty()) return;
    clipboard->setText(QString::fromStdWString(text));
}

void CDATView::OnUpdateEditSelectClipboardList(CCmdUI* pCmdUI) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    pCmdUI->Enable(data && data->hasText());
}

void CDATView::OnEditSelectClipboardList() {
    // The selection is cleared before the clipboard is opened, so cancelling the prompt still
    // leaves nothing selected.
    ClearSelectedItems();
    if (!kv::OpenClipboardWithRetry()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        AfxMessageBox(L"The Clipbpard does not contain data in text format!");
        return;
    }
    // The clipboard's text ends at its first zero character, as the
    // programs that put it there meant it to.
    QString text = data->text();
    if (qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) text.truncate(nul);
    // The parser yields the address triples plus flags for text that was cut short or malformed.
    // Triples parsed before a problem are still selected below.
    const kv::SelectionListText list =
        kv::ParseSelectionList(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<std::size_t>(text.size())));

    // The first model, in table order, of each base-entry address: one look-up
    // per triple however long the list.
    CDATDoc* doc = GetDocument();
    // try_emplace keeps the first model in table order when several models share a base address,
    // so a duplicate address selects only that first model.
    std::unordered_map<kv::EntryAddress, int, kv::AddressHash> firstModel;
    if (doc) {
        // The smaller of the model count and the table size, so no record past either is read.
        const std::size_t n = std::min<std::size_t>(doc->m_nModels, doc->m_pModels.size());
        firstModel.reserve(n);
        for (std::size_t m = 0; m < n; ++m) {
            _dbpf_index_entry e = doc->IndexEntry(static_cast<std::uint32_t>(doc->m_pModels[m].nRow));
            firstModel.try_emplace(kv::EntryAddress{e.type, e.group, e.instance}, static_cast<int>(m));
        }
    }
    bool selectedAny = false, notFound = false;
    // Rows are gathered and selected at once: one selection change, not one per line.
    std::vector<bool> select(static_cast<std::size_t>(GetItemCount()), false);
    for (const kv::EntryAddress& a : list.triples) {
        auto it = firstModel.find(a);
        if (it == firstModel.end()) {
            notFound = true;
            continue;
        }
        // Maps the model's table index to its row under the current sort.
        int row = IsEmptyForm() ? -1 : GetListModel().RowOf(it->second);
        // A found model without a row in the list is reported as an internal error for that
        // triple, and the remaining triples are still processed.
        if (row < 0 || static_cast<std::size_t>(row) >= select.size()) {
            kv::ShowInternalError(kv::InternalError::kSelectionListRowMissing);
            continue;
        }
        select[static_cast<std::size_t>(row)] = true;
        selectedAny = true;
    }
    QItemSelection selection;
    // Runs of adjacent marked rows become one range each: rows 2, 3, 4 and 7 give the ranges 2–4
    // and 7–7.
    for (std::size_t r = 0; r < select.size();) {
        if (!select[r]) {
            ++r;
            continue;
        }
        std::size_t end = r;
        while (end + 1 < select.size() && select[end + 1]) ++end;
        selection.select(GetListModel().index(static_cast<int>(r), 0), GetListModel().index(static_cast<int>(end), 0));
        r = end + 1;
    }
    // Select adds to the selection, which was cleared above, so only the listed rows end up
    // selected.
    if (!selection.isEmpty())
        selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Only one message shows: a format problem takes precedence even when some rows were selected,
    // and a partial miss is reported only when the text parsed cleanly.
    if (list.incomplete || list.invalid)
        AfxMessageBox(L"The Clipboard content is invalid or not properly formatted!");
    else if (!selectedAny)
        AfxMessageBox(L"None of the items in the Clipboard list was found in this archive!");
    else if (notFound)
        AfxMessageBox(L"Some of the items in the Clipboard list were not found in this archive!");
}
