/*
 * Test helpers that work the real Qt widgets the way a user does. ClickRow and ClickBelowRows send
 * QTest mouse clicks into a list's viewport, Key gives a widget the focus before it sends a key,
 * and ChooseWithMouse opens a combo box's drop-down list and clicks an item there. Wheel sends a
 * single wheel event straight to the combo box. Each click lands inside the visible part of the
 * viewport, so the widget handles the input as if it came from the mouse.
 */
#include "support/hand.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QWheelEvent>

namespace kvtest::hand {

void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers) {
    QListWidgetItem* item = list->item(row);
    if (!item) return;
    list->scrollToItem(item);
    const QRect r = list->visualItemRect(item);
    // The middle of the part of the row that the view shows.
    const QPoint at(std::min(r.center().x(), list->viewport()->width() / 2), r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
}

bool ClickBelowRows(QListWidget* list) {
    if (list->count() == 0) return false;
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // Four pixels below the last row; when that point falls outside the viewport, the rows fill
    // the view and nothing is clicked.
    const int y = last.bottom() + 4;
    if (y >= list->viewport()->height()) return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(list->viewport()->width() / 2, y));
    return true;
}

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // keyClick goes to the widget passed in, and setting the focus first makes the widget act as
    // the focused control.
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, key, modifiers);
}

bool ChooseWithMouse(QComboBox* combo, int index) {
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    if (!view->isVisible()) return false;
    // The drop-down list takes a release that follows its opening too
    // closely for the end of the click that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect r = view->visualRect(view->model()->index(index, combo->modelColumn()));
    const QPoint at(std::min(r.center().x(), view->viewport()->width() / 2), r.center().y());
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A click on an item closes the drop-down list, so a list still shown means the choice did not
    // take.
    return !view->isVisible();
}

void Wheel(QComboBox* combo, bool down) {
    const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
    // An angle delta of 120 is one wheel notch, and a negative y turns the wheel down.
    QWheelEvent e(at, combo->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &e);
}

}  // namespace kvtest::hand
