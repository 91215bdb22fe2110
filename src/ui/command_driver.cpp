/*
 * Shared driver for commands that edit selected models. ForEachSelectedModel visits the model
 * behind each selected row in list order and stops at the first callback that returns false, and
 * ForEachModelEntry turns one model into the index rows of its views. The Run helpers combine
 * them: after each successful model edit they write its Changes letter, then on full success
 * commit the replaced entries and set the modified flag, while on failure they set the flag only
 * if the document's store counter moved.
 */
#include "ui/command_driver.h"

#include <string>
#include <vector>

#include <QItemSelectionModel>

#include "archive/dat_doc.h"
#include "edits/edit_frame.h"
#include "platform/message.h"
#include "ui/dat_view.h"

namespace kv {

namespace {

// A model index must be valid both for the record vector and for the document's model count.
bool IsModelOf(const CDATDoc& doc, std::intptr_t m) {
    return m >= 0 && static_cast<std::size_t>(m) < doc.m_pModels.size() && static_cast<std::uint32_t>(m) < doc.m_nModels;
}

}  // namespace

// Returns true when there is nothing to visit (no document, no models, or the empty form) and
// false only when a callback stops the walk.
bool ForEachSelectedModel(CDATView& view, const std::function<bool(int nModel)>& fn) {
    CDATDoc* doc = view.GetDocument();
    if (!doc || doc->m_nModels == 0 || view.IsEmptyForm()) return true;
    // The selection is read once: asking the selection model row by row costs
    // a walk over its ranges each time, and nothing re-selects during a command.
    std::vector<bool> selected(static_cast<std::size_t>(view.GetItemCount()), false);
    for (const QItemSelectionRange& r : view.selectionModel()->selection()) {
        // Only ranges that start at the first column count, so each selected row is taken once.
        if (r.left() != 0) continue;
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (row >= 0 && static_cast<std::size_t>(row) < selected.size()) selected[static_cast<std::size_t>(row)] = true;
    }
    // Rows are visited in display order, which follows the current sort, not table order.
    for (int row = 0; row < view.GetItemCount(); ++row) {
        if (static_cast<std::size_t>(row) >= selected.size() || !selected[static_cast<std::size_t>(row)]) continue;
        std::intptr_t m = view.GetItemData(row);
        // Rows whose data is no valid model index are skipped silently.
        if (!IsModelOf(*doc, m)) continue;
        if (!fn(static_cast<int>(m))) return false;
    }
    return true;
}

bool ForEachModelEntry(CDATDoc& doc, int nModel, InternalError nInternalError, const std::function<bool(int nRow, int nView)>& edit,
                       const std::function<bool(int nView)>& wanted) {
    // An invalid model index fails the whole edit.
    if (!IsModelOf(doc, nModel)) return false;
    const _dat_model& model = doc.m_pModels[static_cast<std::size_t>(nModel)];
    if (model.nViews != kTwentyViews) {
        // With no filter, every view is wanted. A non-twenty-view model has one entry, at its base
        // row, passed as view 0.
        if (wanted && !wanted(0)) return true;
        return edit(model.nRow, 0);
    }
    const int base = model.nRow;
    for (int j = 0; j < kTwentyViews; ++j) {
        if (wanted && !wanted(j)) continue;
        // Each view's row is found from the base row. A missing view shows the command's internal
        // error and stops, so views already edited stay edited.
        int row = doc.FindViewRow(base, j);
        if (row < 0) {
            ShowInternalError(nInternalError);
            return false;
        }
        if (!edit(row, j)) return false;
    }
    return true;
}

void MarkModel(CDATDoc& doc, int nModel, MarkPosition position) {
    // Positions outside 0 to 6 are ignored. The notice with HINT_MODEL_CHANGES makes the list
    // views rewrite that model's Changes cell.
    if (!IsModelOf(doc, nModel) || position < 0 || position > 6) return;
    doc.m_pModels[static_cast<std::size_t>(nModel)].szStatus[static_cast<std::size_t>(position)] =
        kChangeLetters[position];
    doc.UpdateAllViews(nullptr, nModel, HINT_MODEL_CHANGES);
}

void MarkModifiedIfStored(CDATDoc& doc, std::uint64_t nStoresBefore) {
    if (doc.m_nStores != nStoresBefore) doc.SetModifiedFlag(true);
}

// Returns false without touching the modified flag when the commit fails.
bool CommitAndSetModified(CDATDoc& doc) {
    if (!doc.CommitReplacedEntries()) return false;
    doc.SetModifiedFlag(true);
    return true;
}

bool RunModelEdits(CDATView& view, MarkPosition position, const std::function<bool(int nModel)>& editModel) {
    CDATDoc* doc = view.GetDocument();
    if (!doc) return false;
    const std::uint64_t stores = doc->m_nStores;
    bool completed = ForEachSelectedModel(view, [&](int m) {
        if (!editModel(m)) return false;
        MarkModel(*doc, m, position);
        return true;
    });
    if (!completed) {
        MarkModifiedIfStored(*doc, stores);
        return false;
    }
    return CommitAndSetModified(*doc);
}

bool RunEntryEdits(CDATView& view, MarkPosition position, InternalError nInternalError,
                   const std::function<bool(int nRow, int nView)>& edit) {
    CDATDoc* doc = view.GetDocument();
    if (!doc) return false;
    // Every wanted view of each model goes through the edit, with no view filter.
    return RunModelEdits(view, position, [&](int m) { return ForEachModelEntry(*doc, m, nInternalError, edit); });
}

bool RunSingleViewEdits(CDATView& view, MarkPosition position, InternalError nInternalError,
                        const std::function<bool(int nRow)>& edit) {
    CDATDoc* doc = view.GetDocument();
    if (!doc) return false;
    return RunModelEdits(view, position, [&](int m) {
        const _dat_model& model = doc->m_pModels[static_cast<std::size_t>(m)];
        // A model with more than one view fails the whole command with the given internal error;
        // models edited before it keep their edits.
        if (model.nViews != 1) {
            ShowInternalError(nInternalError);
            return false;
        }
        return edit(model.nRow);
    });
}

}  // namespace kv
