#pragma once
// The list box of one choice that dialogs show, as the system's
// single-selection list box behaves for every program: the choice is the
// highlighted row, it is announced once the selection is what the user made
// it, and the user can move it but not take it away. The keys choose as they
// move: the first arrow key chooses the row with the focus frame (the first
// row when none has it), and Home, End, Page Up and Page Down always choose
// the row they reach.

#include <functional>

#include <QListWidget>

namespace kv {

class CSingleChoiceList : public QListWidget {
public:
    explicit CSingleChoiceList(QWidget* parent = nullptr);

    // The chosen (highlighted) row; -1 when there is none.
    int CurSel() const;
    // Runs `handler` each time the choice has changed, whatever changed it: a
    // mouse press, a drag, a key, or the program. The view moves its current
    // row before it changes the selection when the mouse is pressed, so a
    // handler told of the current row would read the choice before the one
    // the user made; this one always reads the new choice.
    void OnSelChange(std::function<void()> handler);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Makes `row` the one choice and the row with the focus frame.
    void Choose(int row);
};

}  // namespace kv
