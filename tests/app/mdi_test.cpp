// The archive windows inside the real frame as a keyboard user moves among
// them: the MDI children's keys, normal and maximised, with the save question
// of a changed archive.

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/document.h"
#include "platform/qt/frames.h"
#include "platform/qt/std_ids.h"
#include "resources/resource.h"

namespace {

using kvtest::AppRun;

class MdiWindows : public ::testing::Test {
protected:
    void SetUp() override { kvtest::ClearKorvaneSettings(); }
    void TearDown() override { kvtest::ClearKorvaneSettings(); }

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

}  // namespace
