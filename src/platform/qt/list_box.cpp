#include "platform/qt/list_box.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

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

void CSingleChoiceList::Choose(int row) {
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    if (!index.isValid()) return;
    // One change of the selection, so the dialog hears of it once.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void CSingleChoiceList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool jump = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (arrow && !(modifiers & Qt::AltModifier) && count() > 0 && CurSel() < 0) {
        // With nothing chosen, the first arrow key chooses the row that has
        // the focus frame (the view puts it on the first row when the list
        // takes the focus) instead of moving the frame past it.
        int row = currentRow();
        if (row < 0 || row >= count()) row = 0;
        while (row < count() && !(item(row)->flags() & Qt::ItemIsEnabled)) ++row;
        if (row < count()) Choose(row);
        event->accept();
        return;
    }
    if (arrow && (key == Qt::Key_Left || key == Qt::Key_Right) && !(modifiers & Qt::AltModifier)) {
        // A list of one column: left and right move as up and down do.
        QKeyEvent as(event->type(), key == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down, event->modifiers(), event->text(),
                     event->isAutoRepeat(), static_cast<quint16>(event->count()));
        QListWidget::keyPressEvent(&as);
        event->setAccepted(as.isAccepted());
        return;
    }
    QListWidget::keyPressEvent(event);
    // The view leaves the choice where it was when the key does not move the
    // focus frame (Home on the first row); the system's list box chooses the
    // row these keys reach in any case.
    if (jump && currentIndex().isValid() && !selectionModel()->isSelected(currentIndex())) Choose(currentRow());
}

}  // namespace kv
