// The application through its real widgets: start-up with and without a
// path, the menus of each kind of window, accelerators, recent files across a
// restart, dropped files, the shell's open requests, closing with the save
// prompt, New Window, the context menu, and a picture of the main window.

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/hand.h"
#include "archive/dat_doc.h"
#include "platform/qt/dialog.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/strings.h"
#include "resources/resource.h"
#include "ui/dat_view.h"
#include "ui/report_view.h"

namespace {

using kvtest::AppRun;
using kvtest::ModelSpec;

// Every test here starts from empty program settings and leaves none behind, through AppTest's
// SetUp and TearDown; settings written by one AppRun stay readable by a later AppRun in the same
// test.
class App : public kvtest::AppTest {
protected:
    // Writes a fresh archive of three models under `name` and returns its path; later checks rely
    // on exactly three rows and on row 1's name column reading "Hotel".
    static QString Archive(const std::string& name) {
        return kvtest::WriteArchive(name, {{0x10, 0x1000, false, "Shed"},
                                           {0x20, 0x20000, true, "0a1b2c3d_Hotel_UserModel_Z1S", true},
                                           {0x30, 0x3000, false, "Barn", true}});
    }
    // Yields null for a null child and for any window whose active view is not an archive list,
    // such as a report window, so callers assert on the result before using it.
    static CDATView* ListOf(CMDIChildWndEx* child) {
        return child ? dynamic_cast<CDATView*>(child->GetActiveView()) : nullptr;
    }
};

// The Edit menu of an archive window: each entry's command and text, a
// separator as (0, "-").
const std::vector<std::pair<unsigned, QString>> kEditMenu = {
    {ID_EDIT_FLIPMODELS, "F&lip/Mirror Model(s)\tAlt+L"},
    {ID_EDIT_MOVEMODELS, "&Move Model(s)\tAlt+M"},
    {ID_EDIT_REORIENT, "Re-&Orient\tAlt+O"},
    {ID_EDIT_ROTATEMODELS, "&Rotate Model(s)\tAlt+R"},
    {ID_EDIT_MEASUREMODEL, "Mea&sure Model\tAlt+S"},
    {ID_EDIT_SCALEMODELS, "S&cale Model(s)\tAlt+C"},
    {ID_EDIT_MERGEMODELS, "Mer&ge Model(s)\tAlt+G"},
    {ID_EDIT_SETTRANSPARENCY, "Set &Transparency\tAlt+T"},
    {ID_EDIT_REPLACETEXTURE, "Replace Te&xture\tAlt+X"},
    {0, "-"},
    {ID_EDIT_COPYSELECTIONLIST, "Copy S&election List\tCtr+E"},
    {ID_EDIT_SELECTCLIPBOARDLIST, "Select Clip&board List\tCtrl+L"},
    {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A"},
};

// With no path on the command line, start-up shows the bare frame: no child windows, no documents
// in any template, and only the menus that need no document.
TEST_F(App, ABareStartShowsTheEmptyFrameAndOpensNothing) {
    AppRun run;
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.frame()->isVisible());
    EXPECT_EQ(run.frame()->windowTitle(), "Korvane");
    EXPECT_TRUE(run.frame()->GetChildFrames().empty());
    // Each template's document list is checked, so a document opened by any template would fail
    // the test.
    for (const auto& t : run.app->GetTemplates()) EXPECT_TRUE(t->GetDocuments().empty());
    EXPECT_EQ(run.MenuTitles(), (QStringList{"&File", "&View", "&Help"}));
    // Entries raises aboutToShow first, so this is the menu after its update pass; with an empty
    // recent list, a single "Recent File" placeholder stands between the separators.
    EXPECT_EQ(run.Entries(run.Menu("&File")), (QStringList{"&Open...\tCtrl+O", "&Close", "-", "Recent File", "-", "E&xit"}));
    // The placeholder and Close stay disabled while nothing is open; Open is the only File command
    // that needs no document.
    EXPECT_FALSE(run.Entry(run.Menu("&File"), "Recent File")->isEnabled());
    EXPECT_FALSE(run.Entry(run.Menu("&File"), "&Close")->isEnabled());
    EXPECT_TRUE(run.Entry(run.Menu("&File"), "&Open...\tCtrl+O")->isEnabled());
    EXPECT_EQ(run.Entries(run.Menu("&Help")), (QStringList{"&Help Topics", "-", "&About Korvane..."}));
    QStringList view = run.Entries(run.Menu("&View"));
    EXPECT_EQ(view, (QStringList{"&Toolbars and Docking Windows", "&Status Bar"}));
    // The panes entry is an action carrying a submenu, reached through its menu().
    QMenu* panes = run.Entry(run.Menu("&View"), "&Toolbars and Docking Windows")->menu();
    EXPECT_EQ(run.Entries(panes), (QStringList{"Standard", "-", "Customize..."}));
    // Checked because the status bar shows at start; the later View menu test follows this check
    // as the bar is hidden.
    EXPECT_TRUE(run.Entry(run.Menu("&View"), "&Status Bar")->isChecked());
    // The status bar: the idle text, then the three lock indicators.
    auto* status = run.frame()->m_statusBar;
    // The message pane holds the idle prompt, and each lock indicator pane is looked up by its
    // indicator id.
    EXPECT_EQ(status->GetMessagePane()->text(), "For Help, press F1");
    EXPECT_EQ(status->GetPane(ID_INDICATOR_CAPS)->text(), "CAP");
    EXPECT_EQ(status->GetPane(ID_INDICATOR_NUM)->text(), "NUM");
    EXPECT_EQ(status->GetPane(ID_INDICATOR_SCRL)->text(), "SCRL");
    // The recorder saw no message box, so start-up raised no error or prompt.
    EXPECT_TRUE(run.messages.boxes().empty());
}

// A path given on the command line opens one archive window whose list holds the archive's three
// models.
TEST_F(App, AStartWithAPathOpensItInAnArchiveWindow) {
    QString path = Archive("start.SC4Model");
    AppRun run({path});
    ASSERT_TRUE(run.started);
    auto children = run.frame()->GetChildFrames();
    ASSERT_EQ(children.size(), 1u);
    CDATView* list = ListOf(children[0]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, CDATListModel::kColName), "Hotel");
    EXPECT_EQ(children[0]->windowTitle(), "start.SC4Model");
    // The frame's caption is the program name, a dash and the child's title while the child is not
    // maximised; maximised, the title is bracketed instead.
    EXPECT_EQ(run.frame()->windowTitle(), "Korvane - start.SC4Model");
    // An active archive window adds Edit and Window to the menu bar.
    EXPECT_EQ(run.MenuTitles(), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
    QStringList file = run.Entries(run.Menu("&File"));
    // The recent entry is found by its kvCommand property rather than its text, because the text
    // includes the temporary folder's path.
    QAction* recent = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1);
    ASSERT_TRUE(recent);
    // The entry shows the recent list's display name for slot 0: the "&1 " mnemonic, then a path
    // ending in the file's name.
    EXPECT_EQ(recent->text(), QString::fromStdWString(run.app->GetRecentFileList()->GetDisplayName(0)));
    EXPECT_TRUE(recent->text().startsWith("&1 ") && recent->text().endsWith("start.SC4Model"));
    // With a document open the File menu gains Save and Save As, and the single recent entry
    // stands between the two separators.
    EXPECT_EQ(file, (QStringList{"&Open...\tCtrl+O", "&Close", "&Save\tCtrl+S", "Save &As...", "-", recent->text(), "-",
                                 "E&xit"}));
    // EntriesByCommand does not raise aboutToShow itself, so the update pass is run here before
    // the comparison.
    emit run.Menu("&Edit")->aboutToShow();
    EXPECT_EQ(AppRun::EntriesByCommand(run.Menu("&Edit")), kEditMenu);
    // Each entry shows the state its command's update handler gives it.
    for (QAction* a : run.Menu("&Edit")->actions()) {
        if (a->isSeparator()) continue;
        unsigned id = a->property("kvCommand").toUInt();
        CCmdUI ui(id);
        bool known = run.frame()->RouteCommand(id, &ui);
        EXPECT_EQ(a->isEnabled(), known && ui.m_bEnabled) << a->text().toStdString();
    }
    // Window lists the four arrange commands, a separator, one numbered entry per child window in
    // order, then Windows....
    QStringList window = run.Entries(run.Menu("&Window"));
    EXPECT_EQ(window, (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "-", "&1 start.SC4Model",
                                   "&Windows..."}));
    EXPECT_TRUE(run.Entry(run.Menu("&Window"), "&New Window")->isEnabled());
    EXPECT_TRUE(run.messages.boxes().empty());
}

// A window opened from the command line must be sized like one opened later, at three quarters of
// the MDI viewport each way with integer division: a 1000 by 600 viewport gives 750 by 450.
TEST_F(App, TheFirstWindowOpenedAtStartGetsTheSizeOfLaterOnes) {
    AppRun run({Archive("sized1.dat")});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("sized2.dat").toStdWString()));
    kvtest::Settle();
    auto children = run.frame()->GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    QSize area = run.frame()->GetMdiArea()->viewport()->size();
    EXPECT_EQ(children[0]->size(), children[1]->size());
    EXPECT_EQ(children[0]->size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4));
    // Each new window a little lower and to the right of the one before.
    EXPECT_EQ(children[0]->pos(), QPoint(0, 0));
    // The second window is pushed right and down by the same amount, a diagonal cascade step away
    // from the first at the origin.
    EXPECT_GT(children[1]->pos().x(), 0);
    EXPECT_EQ(children[1]->pos().x(), children[1]->pos().y());
}

// Maximised, the child gives up its caption: the frame's caption carries the bracketed document
// title, and the menu bar carries the window's buttons and system menu.
TEST_F(App, AMaximisedArchiveWindowSharesTheFramesCaptionAndMenuBar) {
    AppRun run({Archive("big.dat")});
    ASSERT_TRUE(run.started);
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    ASSERT_TRUE(child);
    child->showMaximized();
    kvtest::Settle();
    EXPECT_EQ(run.frame()->windowTitle(), "Korvane - [big.dat]");
    // No caption of its own inside the frame: the list fills the work area.
    QWidget* area = run.frame()->GetMdiArea()->viewport();
    // The child fills the whole viewport and its inner widget fills the child, so no strip is left
    // for a caption of its own.
    EXPECT_EQ(child->geometry(), area->rect());
    EXPECT_EQ(child->widget()->geometry(), child->rect());
    // The window's buttons stand at the menu bar's right end.
    QWidget* corner = run.frame()->GetMenuBarWidget()->cornerWidget(Qt::TopRightCorner);
    ASSERT_TRUE(corner);
    EXPECT_TRUE(corner->isVisible());
    // Its system menu stands at the left end, with the entries a maximised
    // window offers; Minimize there minimises it.
    auto* menuButton = qobject_cast<QToolButton*>(run.frame()->GetMenuBarWidget()->cornerWidget(Qt::TopLeftCorner));
    ASSERT_TRUE(menuButton);
    EXPECT_TRUE(menuButton->isVisible());
    QMenu* system = menuButton->menu();
    ASSERT_TRUE(system);
    // The system menu sets its entries' states on aboutToShow, so it is raised before reading
    // them.
    emit system->aboutToShow();
    QStringList enabled;
    QAction* minimize = nullptr;
    for (QAction* a : system->actions()) {
        // Hidden entries, separators and disabled entries are skipped, so the expected list is
        // exactly what a maximised window lets the user choose.
        if (!a->isVisible() || a->isSeparator() || !a->isEnabled()) continue;
        enabled << a->text();
        if (a->text() == "Mi&nimize") minimize = a;
    }
    EXPECT_EQ(enabled, (QStringList{"&Restore", "Mi&nimize", "&Close"}));
    ASSERT_TRUE(minimize);
    minimize->trigger();
    kvtest::Settle();
    // A minimised child hides its inner widget as well as itself.
    EXPECT_TRUE(child->isMinimized());
    EXPECT_FALSE(child->widget()->isVisible());
    // Maximised again, so the modified-caption check below sees the bracketed form.
    child->showMaximized();
    kvtest::Settle();
    ASSERT_TRUE(child->isMaximized());
    // An edit marks the document: the frame's caption says so.
    ListOf(child)->GetDocument()->SetModifiedFlag(true);
    kvtest::Settle();
    EXPECT_EQ(run.frame()->windowTitle(), "Korvane - [big.dat*]");
    // Restored, the window has its caption again and the menu bar no buttons.
    QToolButton* restore = corner->findChild<QToolButton*>(QStringLiteral("RestoreButton"));
    ASSERT_TRUE(restore);
    QTest::mouseClick(restore, Qt::LeftButton);
    kvtest::Settle();
    EXPECT_FALSE(child->isMaximized());
    // A top above zero means the caption strip is back above the inner widget.
    EXPECT_GT(child->widget()->geometry().top(), 0);
    EXPECT_FALSE(corner->isVisible());
    EXPECT_EQ(run.frame()->windowTitle(), "Korvane - big.dat*");
    // Queues No for the save prompt that the still-modified document raises when AppRun's
    // destructor closes the frame, so the test ends without a modal wait.
    run.messages.Answer(IDNO);
}

// Two unopenable paths, a file of 200 identical bytes that is not an archive and a path that does
// not exist, each make InitInstance fail after one message box.
TEST_F(App, AStartWithAPathThatCannotBeOpenedEnds) {
    {
        AppRun run({QString::fromStdString(kvtest::WriteTempFile("bad.dat", std::vector<std::uint8_t>(200, 0x41)))});
        EXPECT_FALSE(run.started);
        EXPECT_EQ(run.messages.texts(), (std::vector<std::wstring>{L"Unexpected file format."}));
        // The frame exists but was never shown, because start-up stopped after the failed open.
        EXPECT_FALSE(run.frame()->isVisible());
    }
    {
        AppRun run({QDir::temp().filePath("korvane-no-such-file.dat")});
        EXPECT_FALSE(run.started);
        // Only the count of boxes is checked for the missing file, not the wording.
        EXPECT_EQ(run.messages.boxes().size(), 1u);
    }
}

// A report window is a second view on the archive's document with its own Edit menu; Copy takes
// its read-only text.
TEST_F(App, AReportWindowHasItsOwnMenusAndCopiesItsText) {
    AppRun run({Archive("report.dat")});
    ASSERT_TRUE(run.started);
    auto* doc = dynamic_cast<CDATDoc*>(run.frame()->MDIGetActive()->GetActiveDocument());
    ASSERT_TRUE(doc);
    // The report text uses CRLF line ends, which the clipboard check below expects as plain LF.
    ASSERT_TRUE(OpenReportWindow(*doc, L"Texture Replacement Report for report.dat\r\n---\r\nline"));
    kvtest::Settle();
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 2u);
    CMDIChildWndEx* report = run.frame()->MDIGetActive();
    ASSERT_TRUE(dynamic_cast<CS3DReportView*>(report->GetActiveView()));
    EXPECT_TRUE(static_cast<CS3DReportView*>(report->GetActiveView())->isReadOnly());
    // The report is the document's second window, so both windows carry a number after the title,
    // ":1" and ":2".
    EXPECT_EQ(report->windowTitle(), "report.dat:2");
    EXPECT_EQ(run.MenuTitles(), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
    // A report window's Edit menu offers only Copy and Select All, not the archive commands.
    EXPECT_EQ(run.Entries(run.Menu("&Edit")), (QStringList{"Copy\tCtrl+C", "-", "Select &All\tCtrl+A"}));
    // mid(4) skips the four arrange commands and compares from the separator on.
    EXPECT_EQ(run.Entries(run.Menu("&Window")).mid(4),
              (QStringList{"-", "&1 report.dat:1", "&2 report.dat:2", "&Windows..."}));
    // SendCommand returns true when some handler took the command; Select All then Copy puts the
    // whole text on the clipboard, each CRLF becoming LF.
    EXPECT_TRUE(run.frame()->SendCommand(ID_EDIT_SELECT_ALL));
    EXPECT_TRUE(run.frame()->SendCommand(ID_EDIT_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), "Texture Replacement Report for report.dat\n---\nline");
    // Closing the report leaves the archive open; it was not its last window.
    report->close();
    kvtest::Settle();
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
    EXPECT_EQ(run.frame()->GetChildFrames()[0]->windowTitle(), "report.dat");
    EXPECT_EQ(run.app->GetTemplates()[0]->GetDocuments().size(), 1u);
}

// The Status Bar entry's check follows the bar's visibility in the frame's menus and in those of
// archive and report windows.
TEST_F(App, EveryWindowsViewMenuChecksTheStatusBarWhileItShows) {
    AppRun run;
    ASSERT_TRUE(run.started);
    // Looks the entry up afresh on each call, because the View menu in the bar can differ with the
    // kind of window active.
    auto statusEntry = [&] { return run.Entry(run.Menu("&View"), "&Status Bar"); };
    ASSERT_TRUE(statusEntry());
    EXPECT_TRUE(statusEntry()->isChecked());
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("status.dat").toStdWString()));
    kvtest::Settle();
    // Called only for its aboutToShow update pass; the returned list is not needed.
    run.Entries(run.Menu("&View"));
    ASSERT_TRUE(statusEntry());
    EXPECT_TRUE(statusEntry()->isCheckable());
    EXPECT_TRUE(statusEntry()->isChecked());
    auto* doc = dynamic_cast<CDATDoc*>(run.frame()->MDIGetActive()->GetActiveDocument());
    ASSERT_TRUE(OpenReportWindow(*doc, L"Transparency Settings Report for status.dat\r\n---\r\n"));
    kvtest::Settle();
    run.Entries(run.Menu("&View"));
    EXPECT_TRUE(statusEntry()->isChecked());
    // Hidden through the menu, the bar's entry loses its check in every window.
    statusEntry()->trigger();
    kvtest::Settle();
    EXPECT_FALSE(run.frame()->statusBar()->isVisible());
    run.Entries(run.Menu("&View"));
    EXPECT_FALSE(statusEntry()->isChecked());
    run.frame()->MDIActivate(run.frame()->GetChildFrames()[0]);
    kvtest::Settle();
    run.Entries(run.Menu("&View"));
    EXPECT_FALSE(statusEntry()->isChecked());
}

// Ctrl+O: the wait cursor holds from the command until the new window's
// list is filled and shown, not only while the file is read, and leaves with
// the command. The pointer is read as the list shows.
TEST_F(App, OpeningWaitsUntilTheNewListIsFilledAndShown) {
    // The frame must be the active window for the Ctrl+O key click to reach its shortcut.
    AppRun run;
    ASSERT_TRUE(run.started);
    run.frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run.frame()));
    // Records, for each Show event of an archive list, the override cursor's shape, or -1 with
    // none set, and the row count at that moment.
    struct ShowProbe : QObject {
        struct Seen {
            int pointer;
            int rows;
        };
        std::vector<Seen> seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show)
                if (auto* list = dynamic_cast<CDATView*>(o)) {
                    const QCursor* c = QApplication::overrideCursor();
                    seen.push_back({c ? static_cast<int>(c->shape()) : -1, list->GetItemCount()});
                }
            // Returning false lets every event go on to its target, so the probe only watches.
            return false;
        }
    } probe;
    qApp->installEventFilter(&probe);
    // The script answers the file prompt that Ctrl+O raises with this archive's path.
    kvtest::FilePromptScript prompts;
    prompts.Answer(Archive("waitopen.dat"));
    // The key click runs the whole open command before returning, so the probe sees the list's
    // Show inside it.
    QTest::keyClick(run.frame(), Qt::Key_O, Qt::ControlModifier);
    // The filter is removed before Settle, so only Show events raised during the command are
    // recorded.
    qApp->removeEventFilter(&probe);
    kvtest::Settle();
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 1u);
    // One Show with three rows and the wait cursor means the list was filled before it showed,
    // while the cursor was still set; no override cursor remains afterwards.
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].rows, 3);
    EXPECT_EQ(probe.seen[0].pointer, static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Keyboard shortcuts reach their commands: Ctrl+O opens through the file prompt, F1 asks for help,
// and the table's bindings are read from the frame's command actions.
TEST_F(App, AcceleratorsRunTheirCommands) {
    AppRun run;
    ASSERT_TRUE(run.started);
    run.frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run.frame()));
    kvtest::FilePromptScript prompts;
    QString path = Archive("accel.dat");
    prompts.Answer(path);
    QTest::keyClick(run.frame(), Qt::Key_O, Qt::ControlModifier);
    kvtest::Settle();
    // The script recorded one prompt, so Ctrl+O asked for a file exactly once.
    ASSERT_EQ(prompts.prompts().size(), 1u);
    // One filter, named as the document string names it.
    EXPECT_EQ(QString::fromStdWString(prompts.prompts()[0].filter).section(" (*.SC4Model ", 0, 0),
              "SC4 Model Files (*.SC4Model,*.dat)");
    // Qt separates filters with ";;", so its absence means the prompt offers a single filter.
    EXPECT_FALSE(QString::fromStdWString(prompts.prompts()[0].filter).contains(";;"));
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
    // F1 asks for the help file, which is not there.
    QTest::keyClick(run.frame(), Qt::Key_F1);
    kvtest::Settle();
    EXPECT_EQ(run.messages.texts(), (std::vector<std::wstring>{L"Failed to launch help."}));
    // The table binds Alt+S to Measure and Ctrl+E to Copy Selection List, whatever the menu says.
    EXPECT_TRUE(run.frame()->GetCommandAction(ID_EDIT_MEASUREMODEL)->shortcuts().contains(QKeySequence("Alt+S")));
    EXPECT_TRUE(run.frame()->GetCommandAction(ID_EDIT_COPYSELECTIONLIST)->shortcuts().contains(QKeySequence("Ctrl+E")));
    EXPECT_TRUE(run.frame()->GetCommandAction(ID_CONTEXT_HELP)->shortcuts().contains(QKeySequence("Shift+F1")));
    EXPECT_TRUE(run.frame()->GetCommandAction(ID_PREV_PANE)->shortcuts().contains(QKeySequence("Shift+F6")));
}

// The recent list written as the first run ends is read by the second run; AppTest clears settings
// only around the whole test, not between runs.
TEST_F(App, TheRecentFileListSurvivesARestart) {
    QString a = Archive("first.dat"), b = Archive("second.dat");
    {
        AppRun run({a});
        ASSERT_TRUE(run.started);
        // The later open goes to the top of the list, so second.dat becomes entry 1.
        ASSERT_TRUE(run.app->OpenDocumentFile(b.toStdWString()));
    }
    AppRun run;
    ASSERT_TRUE(run.started);
    QStringList file = run.Entries(run.Menu("&File"));
    // Seven entries: Open, Close, a separator, two recent files, a separator and Exit, since a
    // bare frame has no Save entries.
    ASSERT_EQ(file.size(), 7);
    QAction* first = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1);
    QAction* second = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1 + 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->text().startsWith("&1 ") && first->text().endsWith("second.dat")) << first->text().toStdString();
    EXPECT_TRUE(second->text().startsWith("&2 ") && second->text().endsWith("first.dat")) << second->text().toStdString();
    // Choosing an entry opens it; an entry whose file has gone is dropped.
    second->trigger();
    kvtest::Settle();
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 1u);
    EXPECT_EQ(run.frame()->GetChildFrames()[0]->windowTitle(), "first.dat");
    // The archive window's File menu lists first.dat first now; second.dat has gone from the disk.
    QFile::remove(b);
    // Nine entries with a document open: Open, Close, Save, Save As, a separator, two recent
    // files, a separator and Exit.
    ASSERT_EQ(run.Entries(run.Menu("&File")).size(), 9);
    first = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1);
    second = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1 + 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->text().endsWith("first.dat"));
    ASSERT_TRUE(second->text().endsWith("second.dat"));
    // The vanished file raises one box and is dropped from the list, leaving one entry and eight
    // menu lines.
    second->trigger();
    kvtest::Settle();
    EXPECT_EQ(run.messages.boxes().size(), 1u);
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries().size(), 1u);
    EXPECT_EQ(run.Entries(run.Menu("&File")).size(), 8);
}

TEST_F(App, TheTenRecentFilesHaveTheMnemonicsOneToNineAndOneZero) {
    AppRun run;
    ASSERT_TRUE(run.started);
    // Added from recent10 down to recent1, so recent1 is the most recent and lands in slot 1.
    for (int k = 10; k >= 1; --k) run.app->AddToRecentFileList(Archive(QStringLiteral("recent%1.dat").arg(k).toStdString()).toStdWString());
    // Rebuilds the File menu's recent entries from the list without an open command.
    run.frame()->UpdateRecentFileMenu();
    // Fifteen entries: Open, Close, a separator, ten recent files, a separator and Exit.
    ASSERT_EQ(run.Entries(run.Menu("&File")).size(), 15);
    for (int k = 1; k <= 10; ++k) {
        QAction* entry = AppRun::EntryFor(run.Menu("&File"), ID_FILE_MRU_FILE1 + static_cast<unsigned>(k - 1));
        ASSERT_TRUE(entry) << k;
        // Slots 1 to 9 read "&1 " to "&9 "; slot 10 reads "1&0 ", the mnemonic on its zero.
        QString prefix = k < 10 ? QStringLiteral("&%1 ").arg(k) : QStringLiteral("1&0 ");
        EXPECT_TRUE(entry->text().startsWith(prefix) && entry->text().endsWith(QStringLiteral("recent%1.dat").arg(k)))
            << entry->text().toStdString();
    }
}

TEST_F(App, DroppedFilesOpenEachAsAnArchive) {
    AppRun run;
    ASSERT_TRUE(run.started);
    QString a = Archive("drop1.dat"), b = Archive("drop2.SC4Model");
    // A ten-byte file that is not an archive, to show that one bad drop does not stop the others.
    QString bad = QString::fromStdString(kvtest::WriteTempFile("drop3.dat", std::vector<std::uint8_t>(10, 0)));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(bad)});
    QPoint at = run.frame()->rect().center();
    // The drag must be accepted on entry for the frame to take the drop; both events are sent
    // straight to the frame.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(run.frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(run.frame(), &drop);
    kvtest::Settle();
    auto children = run.frame()->GetChildFrames();
    // Files open in drop order, the bad one making no window but one format message.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->windowTitle(), "drop1.dat");
    EXPECT_EQ(children[1]->windowTitle(), "drop2.SC4Model");
    EXPECT_EQ(run.messages.texts(), (std::vector<std::wstring>{L"Unexpected file format."}));
    // The events only borrow the mime data, so it is freed after both have been handled.
    delete mime;
}

TEST_F(App, TheShellsOpenRequestsArriveOverTheLocalSocket) {
    AppRun run;
    ASSERT_TRUE(run.started);
    // A non-empty name means the program listens for shell requests on a local socket.
    ASSERT_FALSE(run.app->GetShellOpenName().isEmpty());
    QString path = Archive("shell.dat");
    // Sends a topic line and a request line, then waits up to about one second, 100 waits of 10
    // ms, for one answer line, which is trimmed; AskShell does the same with the topic fixed and
    // twice the wait.
    auto ask = [&](const QByteArray& topic, const QByteArray& request) {
        QLocalSocket s;
        s.connectToServer(run.app->GetShellOpenName());
        EXPECT_TRUE(s.waitForConnected(2000));
        s.write(topic + "\n" + request + "\n");
        s.flush();
        for (int i = 0; i < 100 && !s.canReadLine(); ++i) QTest::qWait(10);
        return QString::fromUtf8(s.readLine()).trimmed();
    };
    // The system topic with a well-formed open request is acknowledged and opens the archive.
    EXPECT_EQ(ask("system", "[open(\"" + path.toUtf8() + "\")]"), "ACK");
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 1u);
    // A different topic, an unknown command and a request cut short are each refused with NAK.
    EXPECT_EQ(ask("other", "[open(\"" + path.toUtf8() + "\")]"), "NAK");
    EXPECT_EQ(ask("system", "[print(\"" + path.toUtf8() + "\")]"), "NAK");
    EXPECT_EQ(ask("system", "[open(\"" + path.toUtf8()), "NAK");
    // The same file again activates its window rather than opening it twice.
    EXPECT_EQ(ask("system", "[open(\"" + path.toUtf8() + "\")]"), "ACK");
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
}

TEST_F(App, ClosingAModifiedArchiveAsksToSave) {
    AppRun run({Archive("modified.dat")});
    ASSERT_TRUE(run.started);
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    CDocument* doc = child->GetActiveDocument();
    // Marking the document modified adds "*" to the child's title after the event loop runs.
    doc->SetModifiedFlag(true);
    kvtest::Settle();
    EXPECT_EQ(child->windowTitle(), "modified.dat*");
    // The recorder gives the next message box this answer, so the close prompt returns Cancel
    // without waiting.
    run.messages.Answer(IDCANCEL);
    // The command counts as handled even though Cancel keeps the window open.
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_CLOSE));
    EXPECT_EQ(run.messages.texts(), (std::vector<std::wstring>{L"Save changes to modified.dat?"}));
    // The prompt is recorded with the exclamation beep.
    EXPECT_EQ(run.messages.beeps(), (std::vector<unsigned>{MB_ICONEXCLAMATION}));
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
    // Closing the frame asks too; Cancel keeps everything.
    run.messages.Answer(IDCANCEL);
    // close() returns false when the prompt is cancelled, so the frame stays.
    EXPECT_FALSE(run.frame()->close());
    EXPECT_TRUE(run.frame()->isVisible());
    // No closes without saving; it was the last window, so the document goes and the menu bar
    // falls back to the bare frame's menus.
    run.messages.Answer(IDNO);
    child->close();
    kvtest::Settle();
    EXPECT_TRUE(run.frame()->GetChildFrames().empty());
    EXPECT_TRUE(run.app->GetTemplates()[0]->GetDocuments().empty());
    EXPECT_EQ(run.MenuTitles(), (QStringList{"&File", "&View", "&Help"}));
}

TEST_F(App, NewWindowIsASecondViewWithItsOwnSortAndSelection) {
    AppRun run({Archive("twice.dat")});
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.frame()->SendCommand(ID_WINDOW_NEW));
    kvtest::Settle();
    auto children = run.frame()->GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    // With two windows on one document, both titles carry a window number.
    EXPECT_EQ(children[0]->windowTitle(), "twice.dat:1");
    EXPECT_EQ(children[1]->windowTitle(), "twice.dat:2");
    CDATView* first = ListOf(children[0]);
    CDATView* second = ListOf(children[1]);
    ASSERT_TRUE(first && second);
    // Row 0 of the second list now holds item data 2, the last of the three models, while the
    // first list's order is unchanged.
    second->OnHeaderItemClick(CDATListModel::kColNum);  // descending, in the second window only
    EXPECT_EQ(second->GetItemData(0), 2);
    EXPECT_EQ(first->GetItemData(0), 0);
    // Selection belongs to each window, so the second list shows none.
    first->SetItemSelected(0, true);
    EXPECT_EQ(second->GetSelectedCount(), 0);
    // A hint reaches both lists.
    auto* doc = dynamic_cast<CDATDoc*>(first->GetDocument());
    // Model 0's status changes; UpdateAllViews sends the hint to every view of the document.
    doc->m_pModels[0].szStatus[5] = L'T';
    doc->UpdateAllViews(nullptr, 0, HINT_MODEL_CHANGES);
    EXPECT_EQ(first->GetItemText(0, CDATListModel::kColChanges)[5], QChar('T'));
    // Model 0 sits at row 0 in the first list and at row 2 in the second, which is sorted
    // descending.
    EXPECT_EQ(second->GetItemText(2, CDATListModel::kColChanges)[5], QChar('T'));
    // Closing one window keeps the document; the other loses its number.
    children[1]->close();
    kvtest::Settle();
    // The surviving window loses its number once it is the document's only window.
    EXPECT_EQ(children[0]->windowTitle(), "twice.dat");
}

TEST_F(App, TileStacksTheWindowsOneAboveTheOther) {
    AppRun run({Archive("tile1.dat")});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("tile2.dat").toStdWString()));
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("tile3.dat").toStdWString()));
    kvtest::Settle();
    // Starts from a maximised window to show that Tile undoes the maximised state.
    run.frame()->MDIGetActive()->showMaximized();
    kvtest::Settle();
    QAction* tile = run.Entry(run.Menu("&Window"), "&Tile");
    ASSERT_TRUE(tile);
    tile->trigger();
    kvtest::Settle();
    QSize area = run.frame()->GetMdiArea()->viewport()->size();
    auto children = run.frame()->GetChildFrames();
    ASSERT_EQ(children.size(), 3u);
    std::vector<QRect> rects;
    for (CMDIChildWndEx* c : children) {
        EXPECT_FALSE(c->isMaximized());
        rects.push_back(c->geometry());
    }
    // Sorted by top edge, because child order need not match on-screen order.
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    int y = 0;
    for (const QRect& r : rects) {
        EXPECT_EQ(r.left(), 0);
        EXPECT_EQ(r.width(), area.width());
        EXPECT_EQ(r.top(), y);
        // Each window is a third of the viewport's height by integer division and full width: a
        // 601-pixel height gives tops 0, 200 and 400, each 200 high.
        EXPECT_EQ(r.height(), area.height() / 3);
        y += r.height();
    }
}

TEST_F(App, ARightClickOpensTheEditContextMenu) {
    AppRun run({Archive("context.dat")});
    ASSERT_TRUE(run.started);
    CDATView* list = ListOf(run.frame()->MDIGetActive());
    ASSERT_TRUE(list);
    // Clicks the centre of row 1's type cell with the right button.
    QRect row = list->visualRect(list->model()->index(1, CDATListModel::kColType));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row.center());
    kvtest::Settle();
    QMenu* menu = nullptr;
    // The context menu is found as a visible top-level widget by its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ContextMenu119" && w->isVisible()) menu = static_cast<QMenu*>(w);
    ASSERT_TRUE(menu);
    // The menu bar's Edit entries, with Re-Orient worded as the context menu words it.
    std::vector<std::pair<unsigned, QString>> expected = kEditMenu;
    auto reorient = std::find_if(expected.begin(), expected.end(), [](const auto& e) { return e.first == ID_EDIT_REORIENT; });
    ASSERT_NE(reorient, expected.end());
    reorient->second = "Re-&Orientate\tAlt+O";
    EXPECT_EQ(AppRun::EntriesByCommand(menu), expected);
    // The click selected its row; the view's update handlers decide the entries.
    EXPECT_TRUE(list->IsItemSelected(1));
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        unsigned id = a->property("kvCommand").toUInt();
        CCmdUI ui(id);
        // The states come from the list view's own command handling, not from the frame's routing.
        bool known = list->OnCmdMsg(id, &ui);
        EXPECT_EQ(a->isEnabled(), known && ui.m_bEnabled) << a->text().toStdString();
    }
    // The pointer over an entry shows its prompt in the status bar, as over the main menus.
    QAction* move = AppRun::EntryFor(menu, ID_EDIT_MOVEMODELS);
    ASSERT_TRUE(move);
    // Hovering an entry shows its prompt in the status bar; closing the menu clears it.
    QTest::mouseMove(menu, menu->actionGeometry(move).center());
    kvtest::Settle();
    EXPECT_EQ(run.frame()->statusBar()->currentMessage(), "Move the selected model(s)");
    menu->close();
    kvtest::Settle();
    EXPECT_EQ(run.frame()->statusBar()->currentMessage(), "");
}

TEST_F(App, TheToolbarsCarryTheirButtonsPromptsAndTips) {
    AppRun run;
    ASSERT_TRUE(run.started);
    // Collects each button's command in order, a separator as 0.
    auto buttons = [](CMFCToolBar* t) {
        std::vector<unsigned> out;
        for (const auto& b : t->GetButtons()) out.push_back(b.command);
        return out;
    };
    CMFCToolBar* standard = run.frame()->m_toolBar;
    EXPECT_EQ(standard->windowTitle(), "Standard");
    // By default the Standard toolbar uses the 256-colour bitmap.
    EXPECT_EQ(standard->GetBitmapID(), unsigned(IDR_MAINFRAME_256));
    EXPECT_EQ(buttons(standard),
              (std::vector<unsigned>{ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_COPY, 0, ID_EDIT_FLIPMODELS, ID_EDIT_MOVEMODELS,
                                     ID_EDIT_REORIENT, ID_EDIT_ROTATEMODELS, ID_EDIT_MEASUREMODEL, ID_EDIT_SCALEMODELS,
                                     ID_EDIT_MERGEMODELS, ID_EDIT_SETTRANSPARENCY, ID_EDIT_REPLACETEXTURE, 0, ID_APP_ABOUT,
                                     ID_CONTEXT_HELP}));
    EXPECT_TRUE(standard->HasCustomizeButton());
    QAction* flip = run.frame()->GetCommandAction(ID_EDIT_FLIPMODELS);
    // The status tip is the command's long prompt, the tooltip its short name.
    EXPECT_EQ(flip->statusTip(), "Flip or Mirror the selected model(s)");
    EXPECT_EQ(flip->toolTip(), "Flip");
    EXPECT_FALSE(flip->icon().isNull());
    EXPECT_EQ(run.frame()->GetCommandAction(ID_FILE_OPEN)->statusTip(), "Open an existing document");
    // The first program is ended before a second one is built in the same process.
    run.End();

    // The sixteen-colour set has no Measure and no Merge.
    auto app = std::make_unique<CKorvaneApp>();
    app->m_bHiColorToolbar = false;
    app->m_args = QStringList{"korvane"};
    ASSERT_TRUE(app->InitInstance());
    CMFCToolBar* old = static_cast<CMainFrame*>(app->m_pMainWnd)->m_toolBar;
    // With the flag off the toolbar takes the older bitmap, and the expected buttons below lack
    // Measure and Merge.
    EXPECT_EQ(old->GetBitmapID(), unsigned(IDR_MAINFRAME));
    EXPECT_EQ(buttons(old), (std::vector<unsigned>{ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_COPY, 0, ID_EDIT_FLIPMODELS,
                                                   ID_EDIT_MOVEMODELS, ID_EDIT_REORIENT, ID_EDIT_ROTATEMODELS,
                                                   ID_EDIT_SCALEMODELS, ID_EDIT_SETTRANSPARENCY, ID_EDIT_REPLACETEXTURE, 0,
                                                   ID_APP_ABOUT, ID_CONTEXT_HELP}));
    app->m_pMainWnd->close();
    app.reset();
}

TEST_F(App, TheAboutBoxShowsTheVersion) {
    AppRun run;
    ASSERT_TRUE(run.started);
    kvtest::ModalScript script;
    QStringList texts;
    // The callback gets the next modal dialog, collects its label texts and accepts it, so the
    // About box does not block.
    script.Then([&](QDialog& d) {
        for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
        return QDialog::Accepted;
    });
    EXPECT_TRUE(run.frame()->SendCommand(ID_APP_ABOUT));
    ASSERT_EQ(script.titles().size(), 1u);
    EXPECT_EQ(script.titles()[0], "About Korvane");
    EXPECT_TRUE(texts.contains("Korvane, Version 3.05"));
}

// Leaves a picture of the main window with an archive open in the build
// folder, for anyone to look at: build/tests/app/korvane_main_window.png.
TEST_F(App, GrabsTheMainWindowWithAnArchive) {
    std::vector<ModelSpec> models;
    // Twelve models with names differing by index and two boolean fields varying with i, so the
    // picture shows a range of rows.
    for (int i = 0; i < 12; ++i) models.push_back({0x1000u + i, 0x10000u * (i + 1), i % 4 == 1, "0a1b2c3d_Building_" + std::to_string(i) + "_UserModel_Z2S", i % 3 == 0});
    QString path = kvtest::WriteArchive("Sample.SC4Model", models);
    AppRun run({path});
    ASSERT_TRUE(run.started);
    // A fixed frame size keeps the picture the same size from run to run.
    run.frame()->resize(1000, 640);
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    child->showMaximized();
    CDATView* list = ListOf(child);
    list->SetItemSelected(1, true);
    list->SetItemSelected(2, true);
    auto* doc = dynamic_cast<CDATDoc*>(list->GetDocument());
    // Changes model 2's status and sends the hint, so the picture shows a changed row beside two
    // selected ones.
    doc->m_pModels[2].szStatus[1] = L'M';
    doc->UpdateAllViews(nullptr, 2, HINT_MODEL_CHANGES);
    kvtest::Settle();
    QPixmap shot = run.frame()->grab();
    // The picture goes to the working directory, and its path is printed for finding it.
    QString out = QDir::current().filePath("korvane_main_window.png");
    EXPECT_TRUE(shot.save(out));
    EXPECT_TRUE(QFileInfo::exists(out));
    std::printf("main window picture: %s\n", out.toLocal8Bit().constData());
}

}  // namespace

TEST_F(App, TheWindowsDialogTilesHorizontallyAndVertically) {
    AppRun run({Archive("vtile1.dat")});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("vtile2.dat").toStdWString()));
    ASSERT_TRUE(run.app->OpenDocumentFile(Archive("vtile3.dat").toStdWString()));
    kvtest::Settle();
    const QSize area = run.frame()->GetMdiArea()->viewport()->size();
    struct Case {
        const char* button;
        bool sideBySide;
    };
    // Each case names the Windows dialog button to press and whether the windows should end side
    // by side or stacked.
    for (const Case& c : {Case{"Tile &Vertically", true}, Case{"Tile &Horizontally", false}}) {
        SCOPED_TRACE(c.button);
        bool pressed = false;
        // The hook takes the dialog in place of a modal run, presses the named button and accepts;
        // the previous hook is put back after the command.
        kv::ModalHook old = kv::SetModalHook([&](QDialog& dlg) {
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == QLatin1String(c.button)) {
                    b->click();
                    pressed = true;
                }
            return static_cast<int>(QDialog::Accepted);
        });
        QAction* windows = run.Entry(run.Menu("&Window"), "&Windows...");
        ASSERT_TRUE(windows);
        windows->trigger();
        kv::SetModalHook(std::move(old));
        kvtest::Settle();
        // Fails if no button carried the case's text, so a renamed button cannot pass unnoticed.
        ASSERT_TRUE(pressed);
        std::vector<QRect> rects;
        for (CMDIChildWndEx* w : run.frame()->GetChildFrames()) rects.push_back(w->geometry());
        ASSERT_EQ(rects.size(), 3u);
        // Sorted by left plus top, which orders both a row of windows and a column of them.
        std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
            return a.left() + a.top() < b.left() + b.top();
        });
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const int k = static_cast<int>(i);
            if (c.sideBySide) {
                // Side by side, each window is a third of the width by integer division and full
                // height: a 900-pixel width gives lefts 0, 300 and 600, each 300 wide.
                EXPECT_EQ(rects[i], QRect(k * (area.width() / 3), 0, area.width() / 3, area.height()));
            } else {
                EXPECT_EQ(rects[i], QRect(0, k * (area.height() / 3), area.width(), area.height() / 3));
            }
        }
    }
}

// Closing a window brings forward the one that was active before it, however
// it closes and whether the windows are maximised or not, as the system's MDI
// frame does; never simply the first one opened.
TEST_F(App, ClosingAWindowActivatesTheOneActiveBeforeIt) {
    // As the event loop does between two commands: windows closed with
    // deleteLater are gone before the next one.
    auto settle = [] {
        // Runs posted deferred deletes between two settles, so windows closed with deleteLater are
        // destroyed before the next check.
        kvtest::Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kvtest::Settle();
    };
    // Each mode starts a fresh program with three archives A, B and C opened in that order.
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        AppRun run({Archive("histA.dat")});
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.app->OpenDocumentFile(Archive("histB.dat").toStdWString()));
        ASSERT_TRUE(run.app->OpenDocumentFile(Archive("histC.dat").toStdWString()));
        settle();
        // Maximises the active window; the later checks expect each window then activated to be
        // maximised too.
        if (maximised) run.frame()->MDIGetActive()->showMaximized();
        // B, then C, chosen from the Window menu as a hand does.
        auto choose = [&](const QString& title) {
            emit run.Menu("&Window")->aboutToShow();
            for (QAction* a : run.Menu("&Window")->actions())
                if (a->text().endsWith(" " + title)) a->trigger();
            settle();
            return run.frame()->MDIGetActive() ? run.frame()->MDIGetActive()->windowTitle() : QString();
        };
        ASSERT_EQ(choose("histB.dat"), "histB.dat");
        ASSERT_EQ(choose("histC.dat"), "histC.dat");
        auto* doc = dynamic_cast<CDATDoc*>(run.frame()->MDIGetActive()->GetActiveDocument());
        // A report on C becomes the active window, so C's list window is the one active before it.
        ASSERT_TRUE(doc && OpenReportWindow(*doc, L"report"));
        settle();
        ASSERT_EQ(run.frame()->MDIGetActive()->windowTitle(), "histC.dat:2");
        auto active = [&] { return run.frame()->MDIGetActive() ? run.frame()->MDIGetActive()->windowTitle() : QString(); };

        // The report's own close (its title bar's button, its system menu).
        run.frame()->MDIGetActive()->close();
        settle();
        EXPECT_EQ(active(), "histC.dat");
        // The frame's caption is bracketed only while the active window is maximised.
        EXPECT_EQ(run.frame()->windowTitle(), maximised ? "Korvane - [histC.dat]" : "Korvane - histC.dat");
        // File Close closes the document; the window before it was B's.
        EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_CLOSE));
        settle();
        EXPECT_EQ(active(), "histB.dat");
        EXPECT_EQ(run.frame()->MDIGetActive()->isMaximized(), maximised);
        // C again; closed from the Windows dialog, it leaves B, the window
        // before it. The dialog's rows and buttons are clicked with the mouse.
        ASSERT_TRUE(run.app->OpenDocumentFile(Archive("histC.dat").toStdWString()));
        settle();
        ASSERT_EQ(active(), "histC.dat");
        // The hook shows the dialog so mouse clicks reach it, clicks the one row with the exact
        // title, clicks the named button, then hides the dialog and accepts.
        auto windowsDialog = [&](const QString& row, const QString& button) {
            kv::ModalHook old = kv::SetModalHook([&](QDialog& dlg) {
                dlg.show();
                auto* list = dlg.findChild<QListWidget*>("WindowList");
                const auto rows = list ? list->findItems(row, Qt::MatchExactly) : QList<QListWidgetItem*>();
                EXPECT_EQ(rows.size(), 1) << row.toStdString();
                if (rows.size() == 1) kvtest::hand::ClickRow(list, list->row(rows.front()));
                for (QPushButton* b : dlg.findChildren<QPushButton*>())
                    if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
                dlg.hide();
                return static_cast<int>(QDialog::Accepted);
            });
            run.Entry(run.Menu("&Window"), "&Windows...")->trigger();
            kv::SetModalHook(std::move(old));
            settle();
        };
        // Closing C from the dialog leaves B, the window active before it; activating A from the
        // dialog keeps the maximised state.
        windowsDialog("histC.dat", "&Close Window(s)");
        EXPECT_EQ(active(), "histB.dat");
        windowsDialog("histA.dat", "&Activate");
        EXPECT_EQ(active(), "histA.dat");
        EXPECT_EQ(run.frame()->MDIGetActive()->isMaximized(), maximised);
        // The whole sequence raised no message box.
        EXPECT_TRUE(run.messages.boxes().empty());
    }
}
