// The archive windows inside the real frame: the MDI children's keys as a
// keyboard user moves among them, normal and maximised, with the save
// question of a changed archive; and Window > Cascade.

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/document.h"
#include "platform/qt/dialog.h"
#include "platform/qt/frames.h"
#include "platform/qt/std_ids.h"
#include "resources/resource.h"

namespace {

using kvtest::AppRun;

class MdiWindows : public kvtest::AppTest {
protected:
    static QString Archive(const std::string& name) { return kvtest::WriteArchive(name, {{0x10, 0x1000, false, "Shed"}}); }

    // Archives a, b, c and d opened in this order, so d is in front, c behind
    // it, and a at the back; the frame is the active window.
    static void OpenFour(AppRun& run) {
        ASSERT_TRUE(run.started);
        for (const char* name : {"b.dat", "c.dat", "d.dat"})
            ASSERT_TRUE(run.app->OpenDocumentFile(Archive(name).toStdWString()));
        Settle();
        run.frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.frame()->isActiveWindow(); }));
    }

    // As the event loop does between two key presses: windows closed with
    // deleteLater are gone before the next one.
    static void Settle() {
        kvtest::Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kvtest::Settle();
    }

    static QString Active(AppRun& run) {
        CMDIChildWndEx* c = run.frame()->MDIGetActive();
        return c ? c->windowTitle() : QString();
    }

    // A key pressed where the focus is, as a hand presses it; then the active window.
    static QString Press(AppRun& run, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* at = QApplication::focusWidget();
        EXPECT_TRUE(at);
        QTest::keyClick(at ? at : run.frame(), key, modifiers);
        Settle();
        return Active(run);
    }
};

// Ctrl+F6 brings forward the window behind the active one and sends the
// active one to the back, so that pressing it again and again visits every
// window once; Ctrl+Shift+F6 brings the rearmost forward, undoing Ctrl+F6.
// Ctrl+F4 closes the active window, with the save question of a changed
// archive, and the window behind it comes forward. All of it with the
// windows maximised as well, where the window keeps no menu of its own.
TEST_F(MdiWindows, TheKeysOfTheWindowsCloseAndVisitEachInTurn) {
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        AppRun run({Archive("a.dat")});
        OpenFour(run);
        if (HasFatalFailure()) return;
        if (maximised) run.frame()->MDIGetActive()->showMaximized();
        Settle();
        ASSERT_EQ(Active(run), "d.dat");
        auto onlyActiveMaximised = [&] {
            for (CMDIChildWndEx* c : run.frame()->GetChildFrames())
                if (c->isMaximized() != (maximised && c == run.frame()->MDIGetActive())) return false;
            return true;
        };

        std::vector<QString> visited;
        for (int k = 0; k < 4; ++k) {
            visited.push_back(Press(run, Qt::Key_F6, Qt::ControlModifier));
            EXPECT_TRUE(onlyActiveMaximised()) << k;
        }
        EXPECT_EQ(visited, (std::vector<QString>{"c.dat", "b.dat", "a.dat", "d.dat"}));
        visited.clear();
        for (int k = 0; k < 4; ++k) {
            visited.push_back(Press(run, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier));
            EXPECT_TRUE(onlyActiveMaximised()) << k;
        }
        EXPECT_EQ(visited, (std::vector<QString>{"a.dat", "b.dat", "c.dat", "d.dat"}));
        EXPECT_EQ(Press(run, Qt::Key_F6, Qt::ControlModifier), "c.dat");
        EXPECT_EQ(Press(run, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier), "d.dat");
        // F6 is the accelerator table's (the next pane): it moves to no other window.
        EXPECT_EQ(Press(run, Qt::Key_F6, Qt::NoModifier), "d.dat");

        // Ctrl+F4 on a changed archive asks first; Cancel keeps the window.
        run.frame()->MDIGetActive()->GetActiveDocument()->SetModifiedFlag(true);
        Settle();
        run.messages.Answer(IDCANCEL);
        EXPECT_EQ(Press(run, Qt::Key_F4, Qt::ControlModifier), "d.dat*");
        EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{L"Save changes to d.dat?"});
        EXPECT_EQ(run.frame()->GetChildFrames().size(), 4u);
        // No closes it without saving, and the window behind it comes forward.
        run.messages.Answer(IDNO);
        EXPECT_EQ(Press(run, Qt::Key_F4, Qt::ControlModifier), "c.dat");
        EXPECT_EQ(run.frame()->GetChildFrames().size(), 3u);
        EXPECT_TRUE(onlyActiveMaximised());
        // After Ctrl+F6 the window behind the active one is the next of the
        // stack, not the one sent to the back.
        EXPECT_EQ(Press(run, Qt::Key_F6, Qt::ControlModifier), "b.dat");
        EXPECT_EQ(Press(run, Qt::Key_F4, Qt::ControlModifier), "a.dat");
        EXPECT_TRUE(onlyActiveMaximised());
        EXPECT_EQ(Press(run, Qt::Key_F4, Qt::ControlModifier), "c.dat");
        EXPECT_EQ(Press(run, Qt::Key_F4, Qt::ControlModifier), "");
        EXPECT_TRUE(run.frame()->GetChildFrames().empty());
        EXPECT_EQ(run.messages.texts(), (std::vector<std::wstring>{L"Save changes to d.dat?", L"Save changes to d.dat?"}));
    }
}

// The keys of the windows take no key of the accelerator table: each is
// bound once in the frame, and the table's keys keep their commands.
TEST_F(MdiWindows, TheWindowsKeysAreNoneOfTheAcceleratorTables) {
    AppRun run({Archive("a.dat")});
    OpenFour(run);
    if (HasFatalFailure()) return;
    std::vector<QKeySequence> bound;
    for (QAction* a : run.frame()->findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts()) bound.push_back(k);
    for (const char* key : {"Ctrl+F4", "Ctrl+F6", "Ctrl+Shift+F6"})
        EXPECT_EQ(std::count(bound.begin(), bound.end(), QKeySequence(QString::fromLatin1(key))), 1) << key;
    EXPECT_EQ(run.frame()->GetCommandAction(ID_NEXT_PANE)->shortcuts(), QList<QKeySequence>{QKeySequence("F6")});
    EXPECT_EQ(run.frame()->GetCommandAction(ID_PREV_PANE)->shortcuts(), QList<QKeySequence>{QKeySequence("Shift+F6")});
}

// Window > Cascade, from the menu and from the Windows dialog: the windows
// that are not minimised, maximised ones restored, staggered by at least a
// caption from the rearmost at the top left to the active one in front; all
// of one size, each reaching the work area's right and bottom edges but for
// the steps of the windows in front of it, so the front one fills the
// corner. Measured against the work area the frame shows.
TEST_F(MdiWindows, CascadeStaggersTheWindowsAndLeavesThemLarge) {
    for (const char* way : {"menu", "Windows dialog"}) {
        SCOPED_TRACE(way);
        AppRun run({Archive("a.dat")});
        OpenFour(run);
        if (HasFatalFailure()) return;
        CMDIFrameWndEx* frame = run.frame();
        auto byTitle = [&](const QString& title) {
            for (CMDIChildWndEx* c : frame->GetChildFrames())
                if (c->windowTitle() == title) return c;
            return static_cast<CMDIChildWndEx*>(nullptr);
        };
        byTitle("a.dat")->showMinimized();
        const QRect iconBefore = byTitle("a.dat")->geometry();
        frame->MDIActivate(byTitle("d.dat"));
        byTitle("d.dat")->showMaximized();
        Settle();
        // The height of a window's caption, as the window lays itself out.
        byTitle("b.dat")->showNormal();
        Settle();
        const int caption = byTitle("b.dat")->widget()->geometry().top();
        ASSERT_GT(caption, 0);

        if (way == std::string("menu")) {
            QAction* cascade = run.Entry(run.Menu("&Window"), "&Cascade");
            ASSERT_TRUE(cascade);
            cascade->trigger();
        } else {
            kv::ModalHook old = kv::SetModalHook([&](QDialog& dlg) {
                for (QPushButton* b : dlg.findChildren<QPushButton*>())
                    if (b->text() == "Casca&de") QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
                return static_cast<int>(QDialog::Accepted);
            });
            run.Entry(run.Menu("&Window"), "&Windows...")->trigger();
            kv::SetModalHook(std::move(old));
        }
        Settle();

        const QSize area = frame->GetMdiArea()->viewport()->size();
        const std::vector<CMDIChildWndEx*> cascaded{byTitle("b.dat"), byTitle("c.dat"), byTitle("d.dat")};
        const int step = cascaded[1]->x() - cascaded[0]->x();
        EXPECT_GE(step, caption);
        for (std::size_t i = 0; i < cascaded.size(); ++i) {
            const int k = static_cast<int>(i);
            const int after = static_cast<int>(cascaded.size()) - 1 - k;
            const QRect r = cascaded[i]->geometry();
            SCOPED_TRACE(cascaded[i]->windowTitle().toStdString());
            EXPECT_FALSE(cascaded[i]->isMaximized());
            EXPECT_EQ(r.topLeft(), QPoint(k * step, k * step));
            EXPECT_EQ(r.x() + r.width(), area.width() - after * step);
            EXPECT_EQ(r.y() + r.height(), area.height() - after * step);
        }
        // The active window stays active and in front; the minimised one stays an icon.
        EXPECT_EQ(Active(run), "d.dat");
        EXPECT_EQ(frame->GetMdiArea()->subWindowList(QMdiArea::StackingOrder).back(), cascaded.back());
        EXPECT_TRUE(byTitle("a.dat")->isMinimized());
        EXPECT_EQ(byTitle("a.dat")->geometry(), iconBefore);
    }
}

// So many windows that one stagger would leave them small start again from
// the top left corner: each window stays at least two thirds of the work
// area and inside it.
TEST_F(MdiWindows, CascadeOfManyWindowsKeepsThemLarge) {
    AppRun run({Archive("w0.dat")});
    ASSERT_TRUE(run.started);
    for (int k = 1; k < 30; ++k) ASSERT_TRUE(run.app->OpenDocumentFile(Archive(QStringLiteral("w%1.dat").arg(k).toStdString()).toStdWString()));
    Settle();
    ASSERT_TRUE(run.frame()->SendCommand(ID_WINDOW_CASCADE));
    Settle();
    const QRect area = run.frame()->GetMdiArea()->viewport()->rect();
    int atCorner = 0;
    for (CMDIChildWndEx* c : run.frame()->GetChildFrames()) {
        SCOPED_TRACE(c->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(c->geometry()));
        EXPECT_GE(c->width() * 3, area.width() * 2);
        EXPECT_GE(c->height() * 3, area.height() * 2);
        atCorner += c->pos() == QPoint(0, 0);
    }
    EXPECT_GT(atCorner, 1);
}

}  // namespace
