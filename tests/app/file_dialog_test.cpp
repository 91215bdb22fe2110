// The file dialogs of File Open and Save As as a hand uses them: a path
// typed into the real dialog, through a real link; Save As onto an archive
// another window holds.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/file.h"
#include "platform/qt/std_ids.h"
#include "ui/dat_view.h"

namespace fs = std::filesystem;

namespace {

using kvtest::AppRun;

class FileDialogs : public kvtest::AppTest {
protected:
    // A folder of the test's own, empty, beside this process's other test files.
    static QDir Folder(const QString& name) {
        const QString probe = QString::fromStdString(kvtest::WriteTempFile("file-dialogs-probe.dat", {}));
        const QDir dir(QFileInfo(probe).dir().filePath(name));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir.path());
        return dir;
    }
    static std::vector<std::uint8_t> Bytes(const QString& path) { return kvtest::ReadFileBytes(path.toStdString()); }
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    }
    // An archive of `models` single-view models written at `path`.
    static void WriteModels(const QString& path, int models) {
        std::vector<kvtest::ModelSpec> specs;
        for (int k = 0; k < models; ++k)
            specs.push_back({static_cast<std::uint32_t>(0x10 + k), static_cast<std::uint32_t>(0x1000 * (k + 1))});
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(kvtest::WriteArchive("file-dialogs-model.dat", specs), path));
    }
};

// The file name box of the real dialog.
QLineEdit* NameBox(QDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// Types `text` into the name box of the file dialog as a hand does, and
// presses Enter; the dialog's result when that closed it. When it stays open,
// Escape closes it (Rejected), unless `escape` is false (-1).
int TypeAndEnter(QDialog& dialog, const QString& text, bool escape = true) {
    EXPECT_TRUE(qobject_cast<QFileDialog*>(&dialog)) << dialog.windowTitle().toStdString();
    QLineEdit* box = NameBox(dialog);
    EXPECT_TRUE(box);
    if (!box) return QDialog::Rejected;
    // The window system makes the dialog active, as a modal loop's would.
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isActiveWindow(); }));
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    if (!dialog.isVisible()) return dialog.result();
    if (!escape) return -1;
    QTest::keyClick(box, Qt::Key_Escape);
    return QDialog::Rejected;
}

// The window system gives the frame the activation back after a dialog.
void ActivateFrame(AppRun& run) {
    run.frame()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(run.frame()));
}

// While it lives, answers the questions the file dialog asks itself (such as
// whether to replace a file) by a click on `answer`, and keeps their texts.
class Questions {
public:
    explicit Questions(QMessageBox::StandardButton answer) : m_answer(answer) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            m_asked << box->text();
            if (QAbstractButton* b = box->button(m_answer)) QTest::mouseClick(b, Qt::LeftButton);
        });
        m_timer.start(20);
    }
    const QStringList& asked() const { return m_asked; }

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QStringList m_asked;
};

// The path of the archive in the active window and the rows its list shows.
std::pair<std::wstring, int> Shown(AppRun& run) {
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    auto* list = child ? dynamic_cast<CDATView*>(child->GetActiveView()) : nullptr;
    return list ? std::make_pair(child->GetActiveDocument()->GetPathName(), list->GetItemCount())
                : std::make_pair(std::wstring(), -1);
}

// With x/link a link to ../y/sub, "x/link/../a.dat" is y/a.dat for the
// system (cat shows y/a.dat). Typed into File Open's dialog, as a full path or
// from the folder the dialog shows, it opens y/a.dat, as the command line
// does; typed into Save As's dialog it writes y/b.dat. x/a.dat, whose name
// the text spells, is neither opened nor written.
TEST_F(FileDialogs, ATypedPathWithALinkBeforeDotDotIsReadAsTheSystemReadsIt) {
    const QDir base = Folder(QStringLiteral("typed-dotdot"));
    ASSERT_TRUE(QDir().mkpath(base.filePath("x")) && QDir().mkpath(base.filePath("y/sub")));
    fs::create_directory_symlink("../y/sub", base.filePath("x/link").toStdString());
    const QString xFile = base.filePath("x/a.dat"), yFile = base.filePath("y/a.dat");
    WriteModels(xFile, 2);
    WriteModels(yFile, 3);
    const auto xBytes = Bytes(xFile);
    const std::wstring yReal = (fs::canonical(base.filePath("y").toStdString()) / "a.dat").wstring();

    AppRun run;
    ASSERT_TRUE(run.started);

    struct Typed {
        const char* name;
        QString text;
        QString folder;  // the folder the user goes to first, when the text is relative
    };
    const Typed opens[] = {
        {"a full path", base.filePath(QStringLiteral("x/link/../a.dat")), {}},
        {"from the dialog's folder", QStringLiteral("link/../a.dat"), base.filePath("x")},
    };
    for (const Typed& t : opens) {
        SCOPED_TRACE(t.name);
        run.app->CloseAllDocuments();
        kvtest::Settle();
        ActivateFrame(run);
        kvtest::ModalScript script;
        script.Then([&](QDialog& dialog) {
            // A folder typed and entered is the one the dialog shows next.
            if (!t.folder.isEmpty()) {
                EXPECT_EQ(TypeAndEnter(dialog, t.folder, false), -1);
            }
            return TypeAndEnter(dialog, t.text);
        });
        QTest::keyClick(run.frame(), Qt::Key_O, Qt::ControlModifier);
        kvtest::Settle();
        EXPECT_EQ(script.titles(), std::vector<QString>{"Open"});
        EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
        EXPECT_EQ(Shown(run), std::make_pair(yReal, 3));
        EXPECT_TRUE(run.messages.texts().empty());
    }

    // Save As of y/a.dat, with an x/b.dat already there: the text's reading
    // would choose x/b.dat and ask to replace it.
    WriteModels(base.filePath("x/b.dat"), 1);
    const auto xbBytes = Bytes(base.filePath("x/b.dat"));
    run.app->CloseAllDocuments();
    ASSERT_TRUE(run.app->OpenDocumentFile(yFile.toStdWString()));
    const std::wstring newReal = (fs::canonical(base.filePath("y").toStdString()) / "b.dat").wstring();
    {
        ActivateFrame(run);
        kvtest::ModalScript script;
        script.Then([&](QDialog& dialog) { return TypeAndEnter(dialog, base.filePath("x/link/../b.dat")); });
        const Questions questions(QMessageBox::Yes);
        EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE_AS));
        kvtest::Settle();
        EXPECT_EQ(script.titles(), std::vector<QString>{"Save As"});
        EXPECT_TRUE(questions.asked().empty());
    }
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_EQ(Shown(run), std::make_pair(newReal, 3));
    EXPECT_TRUE(fs::exists(newReal));
    EXPECT_TRUE(Bytes(base.filePath("x/b.dat")) == xbBytes);
    EXPECT_TRUE(Bytes(xFile) == xBytes);
    run.End();
    QDir(base).removeRecursively();
}

// One file, one window, for Save As too: in B's window, Save As onto A's
// file, which another window holds (by its own name, a symbolic link or a
// hard link), is refused with a message that names it, before the dialog asks
// whether to replace the file; nothing is written and each file keeps its one
// window. The dialog stays open, and another name saves there.
TEST_F(FileDialogs, SaveAsOntoAFileAnotherWindowHoldsIsRefused) {
    const QDir dir = Folder(QStringLiteral("save-as-open"));
    const QString a = dir.filePath("A.dat"), b = dir.filePath("B.dat");
    WriteModels(a, 2);
    WriteModels(b, 3);
    const QString symbolic = dir.filePath("A-symbolic.dat"), hard = dir.filePath("A-hard.dat");
    fs::create_symlink(a.toStdString(), symbolic.toStdString());
    fs::create_hard_link(a.toStdString(), hard.toStdString());
    const auto aBytes = Bytes(a), bBytes = Bytes(b);
    const ino_t aInode = Inode(a);

    AppRun run({a});
    ASSERT_TRUE(run.started);
    CDocument* aDoc = run.frame()->MDIGetActive()->GetActiveDocument();
    CDocument* bDoc = run.app->OpenDocumentFile(b.toStdWString());
    ASSERT_TRUE(aDoc && bDoc && aDoc != bDoc);
    bDoc->SetModifiedFlag(true);
    // The windows of each file, by the path its document knows.
    auto windowsOf = [&](const QString& path) {
        int n = 0;
        for (CMDIChildWndEx* f : run.frame()->GetChildFrames())
            n += f->GetActiveDocument() && f->GetActiveDocument()->GetPathName() == path.toStdWString();
        return n;
    };
    const std::wstring refusal = L"\n\nThis file is open in another window";
    const std::wstring close = L". Close that window first, or choose another name.";

    struct Way {
        const char* name;
        QString path;
        std::wstring message;
    };
    const Way ways[] = {
        {"its own name", a, a.toStdWString() + refusal + close},
        {"a symbolic link", symbolic, symbolic.toStdWString() + refusal + L", as " + a.toStdWString() + close},
        {"a hard link", hard, hard.toStdWString() + refusal + L", as " + a.toStdWString() + close},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        run.messages.Clear();
        ActivateFrame(run);
        kvtest::ModalScript script;
        bool stayedOpen = false;
        script.Then([&](QDialog& dialog) {
            const int result = TypeAndEnter(dialog, w.path);
            stayedOpen = result == QDialog::Rejected;
            return result;
        });
        // The user of the report answered Yes to the question to replace it.
        const Questions questions(QMessageBox::Yes);
        run.frame()->SendCommand(ID_FILE_SAVE_AS);
        kvtest::Settle();
        EXPECT_EQ(script.titles(), std::vector<QString>{"Save As"});
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(questions.asked(), QStringList());
        EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{w.message});
        EXPECT_TRUE(Bytes(a) == aBytes);
        EXPECT_EQ(Inode(a), aInode);
        EXPECT_TRUE(Bytes(b) == bBytes);
        EXPECT_EQ(bDoc->GetPathName(), b.toStdWString());
        EXPECT_TRUE(bDoc->IsModified());
        EXPECT_EQ(run.frame()->GetChildFrames().size(), 2u);
        EXPECT_EQ(windowsOf(a), 1);
        EXPECT_EQ(windowsOf(b), 1);
    }

    // Refused, the dialog is still there for another name.
    const QString c = dir.filePath("C.dat");
    run.messages.Clear();
    ActivateFrame(run);
    kvtest::ModalScript script;
    script.Then([&](QDialog& dialog) {
        EXPECT_EQ(TypeAndEnter(dialog, a, false), -1);
        return TypeAndEnter(dialog, c);
    });
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE_AS));
    kvtest::Settle();
    EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{ways[0].message});
    EXPECT_EQ(bDoc->GetPathName(), c.toStdWString());
    EXPECT_FALSE(bDoc->IsModified());
    EXPECT_TRUE(Bytes(c) == bBytes);
    EXPECT_TRUE(Bytes(a) == aBytes);
    EXPECT_EQ(windowsOf(a), 1);
    EXPECT_EQ(windowsOf(c), 1);
    EXPECT_EQ(run.app->OpenDocumentFile(a.toStdWString()), aDoc);
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 2u);
    run.End();
    QDir(dir).removeRecursively();
}

// Reading a big archive keeps the program busy for a second or more, so the
// window the file dialog covered is drawn again before the read begins, and
// the dialog's picture does not stay on screen meanwhile: by the time the
// file is opened for reading the dialog is hidden and the main window has
// been painted since. The same before Save As writes.
TEST_F(FileDialogs, TheWindowBeneathTheDialogIsDrawnBeforeTheFileIsReadOrWritten) {
    const QDir dir = Folder(QStringLiteral("repaint"));
    const QString path = dir.filePath("big.dat");
    WriteModels(path, 3);
    AppRun run;
    ASSERT_TRUE(run.started);

    // Paints that reach the main window or a window inside it after the
    // file dialog has hidden.
    struct Probe : QObject {
        QWidget* frame = nullptr;
        QPointer<QWidget> dialog;
        bool hidden = false;
        int paints = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w) return false;
            if (e->type() == QEvent::Hide && w == dialog) hidden = true;
            if (e->type() == QEvent::Paint && hidden && w->window() == frame) ++paints;
            return false;
        }
    } probe;
    probe.frame = run.frame();
    qApp->installEventFilter(&probe);
    // What the probe had seen when the file was opened for reading or writing.
    struct AtFile {
        bool dialogShown = true;
        int paints = 0;
    };
    std::vector<AtFile> seen;
    kv::FileFaultHook old = kv::SetFileFaultHook([&](kv::FileOp op) {
        if (op == kv::FileOp::OpenRead || op == kv::FileOp::CreateTemp)
            seen.push_back({probe.dialog && probe.dialog->isVisible(), probe.paints});
        return false;
    });

    struct Command {
        const char* name;
        std::function<void()> run;
        QString typed;
    };
    const Command commands[] = {
        {"File Open", [&] { QTest::keyClick(run.frame(), Qt::Key_O, Qt::ControlModifier); }, path},
        {"Save As", [&] { run.frame()->SendCommand(ID_FILE_SAVE_AS); }, dir.filePath("copy.dat")},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        ActivateFrame(run);
        probe.hidden = false;
        probe.paints = 0;
        seen.clear();
        kvtest::ModalScript script;
        script.Then([&](QDialog& dialog) {
            probe.dialog = &dialog;
            return TypeAndEnter(dialog, c.typed);
        });
        c.run();
        kvtest::Settle();
        ASSERT_FALSE(seen.empty());
        EXPECT_FALSE(seen.front().dialogShown);
        EXPECT_GT(seen.front().paints, 0);
    }
    kv::SetFileFaultHook(std::move(old));
    qApp->removeEventFilter(&probe);
    EXPECT_EQ(Shown(run).first, dir.filePath("copy.dat").toStdWString());
    EXPECT_TRUE(run.messages.texts().empty());
    run.End();
    QDir(dir).removeRecursively();
}

}  // namespace
