#include "platform/qt/list_box.h"

#include <QItemSelectionModel>

namespace kv {

CSingleChoiceList::CSingleChoiceList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int CSingleChoiceList::CurSel() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CSingleChoiceList::OnSelChange(std::function<void()> handler) {
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [handler = std::move(handler)] { handler(); });
}

QItemSelectionModel::SelectionFlags CSingleChoiceList::selectionCommand(const QModelIndex& index,
                                                                         const QEvent* event) const {
    // Ctrl+click and Ctrl+Space on the chosen row, and a click below the last
    // row, would leave nothing chosen while a row still has the focus; a list
    // box of one choice keeps its choice until another row is chosen.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) return QItemSelectionModel::NoUpdate;
    return flags;
}

}  // namespace kv
