#pragma once
// A hand on the real widgets: mouse presses at an item's rectangle, keys on
// the focused control, the wheel over a combo box. Tests that check what a
// choice leads to make it this way, so that the widget changes its current
// item and its selection in the order it does for a user.

#include <Qt>

class QComboBox;
class QListWidget;
class QWidget;

namespace kvtest::hand {

// Presses and releases the left button on row `row` of `list`, on its visible
// rectangle (scrolled into view first, as a user scrolls to it).
void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Presses and releases the left button in the list's empty space below its
// last row; false when the rows fill the view.
bool ClickBelowRows(QListWidget* list);
// A key pressed and released on `widget`, which takes the focus first.
void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Opens the drop-down list of `combo` with a click on the box and clicks its
// item `index`; false when the list did not open.
bool ChooseWithMouse(QComboBox* combo, int index);
// Turns the wheel one notch over `combo` (down: towards later items).
void Wheel(QComboBox* combo, bool down);

}  // namespace kvtest::hand
