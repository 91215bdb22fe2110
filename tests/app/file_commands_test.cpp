// Save and Save As through the real frame on files the user may not write,
// files another program changed, and archives opened through a symbolic link.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/document.h"
#include "platform/message.h"
#include "platform/qt/qt_message.h"
#include "platform/qt/std_ids.h"
#include "platform/text.h"
#include "ui/dat_view.h"

namespace fs = std::filesystem;

namespace {

using kvtest::AppRun;

class FileCommands : public kvtest::AppTest {
protected:
    static QString Archive(const std::string& name) {
        return kvtest::WriteArchive(name, {{0x10, 0x1000, false, "Shed"}, {0x20, 0x2000, false, "Barn", true}});
    }
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    }
    static std::vector<std::uint8_t> Bytes(const QString& path) { return kvtest::ReadFileBytes(path.toStdString()); }
};

// Save on a read-only archive goes to Save As, which offers the archive's own
// path; cancelling it, or choosing that same file, leaves the archive as it
// was (the second with the access-denied message). A new name saves there
// and the window follows it.
TEST_F(FileCommands, SaveOnAReadOnlyArchiveGoesToSaveAs) {
    const QString path = Archive("readonly.dat");
    const auto original = Bytes(path);
    fs::permissions(path.toStdString(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ino_t inode = Inode(path);
    AppRun run({path});
    ASSERT_TRUE(run.started);
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    ASSERT_TRUE(child);
    CDocument* doc = child->GetActiveDocument();
    doc->SetModifiedFlag(true);
    kvtest::FilePromptScript prompts;

    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_FALSE(prompts.prompts()[0].open);
    EXPECT_EQ(prompts.prompts()[0].title, L"Save As");
    EXPECT_EQ(prompts.prompts()[0].initialName, path.toStdWString());
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_TRUE(doc->IsModified());

    prompts.Answer(path);
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{L"Access to " + path.toStdWString() + L" was denied."});
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(Inode(path), inode);

    const QString copy = QFileInfo(path).dir().filePath(QStringLiteral("readonly-copy.dat"));
    QFile::remove(copy);
    prompts.Answer(copy);
    run.messages.Clear();
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_EQ(prompts.prompts().size(), 3u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), copy.toStdWString());
    kvtest::Settle();
    EXPECT_EQ(child->windowTitle(), "readonly-copy.dat");
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries().front(), copy.toStdWString());
    EXPECT_EQ(Bytes(copy), original);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(Inode(path), inode);
    fs::permissions(path.toStdString(), fs::perms::owner_read | fs::perms::owner_write);
}

// An archive opened through a link is known by the link's name: in its
// window's title, in the recent-file list and in the messages about it. Its
// save still replaces the file the link names and leaves the link a link;
// opening that file by its own name finds the window already open.
TEST_F(FileCommands, AnArchiveOpenedThroughALinkKeepsTheLinksName) {
    const QString real = Archive("linked-real.dat");
    const QString link = QFileInfo(real).dir().filePath(QStringLiteral("linked-name.dat"));
    QFile::remove(link);
    fs::create_symlink(real.toStdString(), link.toStdString());
    const ino_t inode = Inode(real);
    AppRun run({link});
    ASSERT_TRUE(run.started);
    CMDIChildWndEx* child = run.frame()->MDIGetActive();
    ASSERT_TRUE(child);
    CDocument* doc = child->GetActiveDocument();
    EXPECT_EQ(child->windowTitle(), "linked-name.dat");
    EXPECT_EQ(doc->GetPathName(), link.toStdWString());
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries().front(), link.toStdWString());
    EXPECT_NE(run.app->GetRecentFileList()->GetDisplayName(0).find(L"linked-name.dat"), std::wstring::npos);

    EXPECT_EQ(run.app->OpenDocumentFile(real.toStdWString()), doc);
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);

    doc->SetModifiedFlag(true);
    kvtest::FilePromptScript prompts;
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_TRUE(prompts.prompts().empty());
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(fs::is_symlink(link.toStdString()));
    EXPECT_NE(Inode(real), inode);
    kvtest::Settle();
    EXPECT_EQ(child->windowTitle(), "linked-name.dat");

    // The messages about a file name it as the link does.
    const QString empty = QString::fromStdString(kvtest::WriteTempFile("linked-empty-real.dat", {}));
    const QString emptyLink = QFileInfo(empty).dir().filePath(QStringLiteral("linked-empty.dat"));
    QFile::remove(emptyLink);
    fs::create_symlink(empty.toStdString(), emptyLink.toStdString());
    EXPECT_EQ(run.app->OpenDocumentFile(emptyLink.toStdWString()), nullptr);
    EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{L"linked-empty.dat is a zero-length file!!!"});
}

// The working folder of a test, put back when it ends.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& path) : m_old(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingFolder() { QDir::setCurrent(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_old;
};

// A ".." after a link goes up from where the link leads, as it does for the
// system and every other program: with x/link a link to y/sub,
// "x/link/../a.dat" is y/a.dat. Each way of naming a file (the command line,
// File Open, a drop, the shell's socket, Save As) opens or writes that file,
// and the window, the recent files and the one-window check know it by its
// own name; x/a.dat, which the user never named, is left alone.
TEST_F(FileCommands, APathWithALinkBeforeDotDotNamesTheFileTheSystemReaches) {
    const QDir base(QFileInfo(Archive("dotdot-probe.dat")).dir().filePath(QStringLiteral("dotdot")));
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base.filePath("x")) && QDir().mkpath(base.filePath("y/sub")));
    fs::create_directory_symlink("../y/sub", base.filePath("x/link").toStdString());
    // x/a.dat holds two models, y/a.dat three: the list shows which was read.
    const QString xFile = base.filePath("x/a.dat"), yFile = base.filePath("y/a.dat");
    QFile::rename(Archive("dotdot-x.dat"), xFile);
    QFile::rename(kvtest::WriteArchive("dotdot-y.dat", {{0x10, 0x1000, false, "Shed"}, {0x20, 0x2000, false, "Barn"},
                                                        {0x30, 0x3000, false, "Mill"}}),
                  yFile);
    const std::wstring yReal = (fs::canonical(base.filePath("y").toStdString()) / "a.dat").wstring();
    const QString dotted = QStringLiteral("x/link/../a.dat");
    const auto xBytes = Bytes(xFile);
    const ino_t xInode = Inode(xFile), yInode = Inode(yFile);
    auto shown = [](AppRun& run) {
        CMDIChildWndEx* child = run.frame()->MDIGetActive();
        auto* list = child ? dynamic_cast<CDATView*>(child->GetActiveView()) : nullptr;
        return list ? std::make_pair(child->GetActiveDocument()->GetPathName(), list->GetItemCount())
                    : std::make_pair(std::wstring(), -1);
    };

    // The command line, read from the working folder.
    const WorkingFolder cwd(base.path());
    AppRun run({dotted});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 1u);
    EXPECT_EQ(shown(run), std::make_pair(yReal, 3));
    EXPECT_EQ(run.frame()->MDIGetActive()->windowTitle(), "a.dat");
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries(), std::vector<std::wstring>{yReal});
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(Inode(yFile), yInode);
    EXPECT_EQ(Inode(xFile), xInode);
    EXPECT_EQ(Bytes(xFile), xBytes);

    // The other ways in, each with no window open.
    const QString absolute = base.filePath(dotted);
    kvtest::FilePromptScript prompts;
    struct Route {
        const char* name;
        std::function<void()> open;
    };
    const Route routes[] = {
        {"File Open",
         [&] {
             prompts.Answer(absolute);
             run.frame()->SendCommand(ID_FILE_OPEN);
         }},
        {"a drop",
         [&] {
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile(absolute)});
             const QPoint at = run.frame()->rect().center();
             QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(run.frame(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(run.frame(), &drop);
             kvtest::Settle();
         }},
        {"the shell", [&] { EXPECT_EQ(run.AskShell("[open(\"" + absolute.toUtf8() + "\")]"), "ACK"); }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        run.app->CloseAllDocuments();
        kvtest::Settle();
        r.open();
        EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
        EXPECT_EQ(shown(run), std::make_pair(yReal, 3));
    }

    // The list reads a name it is given as the system does, whoever gives it.
    run.app->AddToRecentFileList(absolute.toStdWString());
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries(), std::vector<std::wstring>{yReal});

    // With x/a.dat open, the dotted path is another file and gets its own
    // window; named again, it finds that window.
    run.app->CloseAllDocuments();
    kvtest::Settle();
    ASSERT_TRUE(run.app->OpenDocumentFile(xFile.toStdWString()));
    CDocument* yDoc = run.app->OpenDocumentFile(dotted.toStdWString());
    ASSERT_TRUE(yDoc);
    EXPECT_EQ(yDoc->GetPathName(), yReal);
    EXPECT_EQ(run.app->OpenDocumentFile(dotted.toStdWString()), yDoc);
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 2u);
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries(), (std::vector<std::wstring>{yReal, xFile.toStdWString()}));

    // Save As reads the name chosen the same way.
    const std::wstring newReal = (fs::canonical(base.filePath("y").toStdString()) / "b.dat").wstring();
    prompts.Answer(base.filePath("x/link/../b.dat"));
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE_AS));
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_EQ(yDoc->GetPathName(), newReal);
    EXPECT_TRUE(fs::exists(newReal));
    EXPECT_FALSE(fs::exists(base.filePath("x/b.dat").toStdString()));
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries().front(), newReal);
    kvtest::Settle();
    EXPECT_EQ(run.frame()->MDIGetActive()->windowTitle(), "b.dat");
    EXPECT_EQ(Bytes(xFile), xBytes);
    run.End();
    QDir(base).removeRecursively();
}

}  // namespace

namespace {

// Writes `bytes` to `path` as another program would replace a file: a new
// file renamed over the old one.
void ReplaceByRename(const QString& path, const std::vector<std::uint8_t>& bytes) {
    const std::string tmp = path.toStdString() + ".other-program";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    fs::rename(tmp, path.toStdString());
}

// Rewrites `path` where it is, as an editor that writes in place does.
void RewriteInPlace(const QString& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.toStdString().c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

// A named pipe (or a socket, or a device) is refused at once, from File Open
// with another archive open: opening it must not wait for a writer that
// never comes. The archive already open stays as it was.
TEST_F(FileCommands, ANamedPipeIsRefusedAtOnce) {
    const QString archive = Archive("beside-the-pipe.dat");
    const QString pipe = QFileInfo(archive).dir().filePath(QStringLiteral("a-pipe.dat"));
    QFile::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0644), 0);
    AppRun run({archive});
    ASSERT_TRUE(run.started);
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();
    doc->SetModifiedFlag(true);

    // Should the open wait on the pipe, a writer comes after two seconds to
    // set it free, and the test knows.
    std::atomic<bool> returned{false}, hung{false};
    std::thread watchdog([&] {
        for (int k = 0; k < 200 && !returned; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (returned) return;
        hung = true;
        const int fd = ::open(pipe.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    CDocument* opened = run.app->OpenDocumentFile(pipe.toStdWString());
    returned = true;
    watchdog.join();

    EXPECT_FALSE(hung) << "opening the pipe waited for a writer";
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{L"Cannot open " + pipe.toStdWString() + L"."});
    ASSERT_EQ(run.frame()->GetChildFrames().size(), 1u);
    EXPECT_TRUE(doc->IsModified());
    QFile::remove(pipe);
}

// One file reached by a second name (a hard link, a folder mounted at a
// second place) is one document: opening it by the other name activates the
// window already open, so two windows can never save over each other's edits.
TEST_F(FileCommands, OneFileByTwoNamesIsOpenOnce) {
    const QString path = Archive("two-names.dat");
    const QDir folder = QFileInfo(path).dir();
    const QString hardLink = folder.filePath(QStringLiteral("two-names-link.dat"));
    QFile::remove(hardLink);
    fs::create_hard_link(path.toStdString(), hardLink.toStdString());
    AppRun run({path});
    ASSERT_TRUE(run.started);
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();

    EXPECT_EQ(run.app->OpenDocumentFile(hardLink.toStdWString()), doc);
    EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);

    if (::geteuid() == 0) {
        const QString mounted = folder.filePath(QStringLiteral("two-names-mount"));
        QDir().mkpath(mounted);
        if (::mount(folder.absolutePath().toLocal8Bit().constData(), mounted.toLocal8Bit().constData(), nullptr,
                    MS_BIND, nullptr) == 0) {
            const QString again = QDir(mounted).filePath(QStringLiteral("two-names.dat"));
            EXPECT_EQ(run.app->OpenDocumentFile(again.toStdWString()), doc);
            EXPECT_EQ(run.frame()->GetChildFrames().size(), 1u);
            ::umount2(mounted.toLocal8Bit().constData(), MNT_DETACH);
        }
        QDir().rmdir(mounted);
    }
    EXPECT_TRUE(run.messages.texts().empty());
    QFile::remove(hardLink);
}

// Save over a file that another program has replaced or rewritten since it
// was opened or last saved asks first, naming the file. No leaves the file
// on disk and the document, still modified, as they are; Yes saves. A save
// of the program's own last save asks nothing, and Save As to another name
// is not concerned.
TEST_F(FileCommands, SaveAsksBeforeReplacingAFileAnotherProgramChanged) {
    const QString path = Archive("changed-elsewhere.dat");
    const auto original = Bytes(path);
    AppRun run({path});
    ASSERT_TRUE(run.started);
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();
    const std::wstring question = path.toStdWString() +
                                  L"\n\nThis file has been changed by another program since it was opened or last "
                                  L"saved here.\n\nDo you want to replace it with this document?";
    std::vector<std::uint8_t> theirs = original;
    theirs[20] ^= 0xFF;  // a header byte the program does not read

    struct Case {
        const char* name;
        void (*change)(const QString&, const std::vector<std::uint8_t>&);
    };
    for (const Case& c : {Case{"renamed over it", ReplaceByRename}, Case{"rewritten in place", RewriteInPlace}}) {
        SCOPED_TRACE(c.name);
        // The coarse clock of file times moves on before the other program writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(path, theirs);
        doc->SetModifiedFlag(true);
        run.messages.Clear();
        run.messages.Answer(IDNO);
        EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
        ASSERT_EQ(run.messages.boxes().size(), 1u);
        EXPECT_EQ(run.messages.boxes()[0].text, question);
        EXPECT_EQ(run.messages.boxes()[0].type & MB_TYPEMASK, unsigned{MB_YESNO});
        EXPECT_EQ(Bytes(path), theirs);
        EXPECT_TRUE(doc->IsModified());

        run.messages.Clear();
        run.messages.Answer(IDYES);
        EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
        EXPECT_EQ(run.messages.texts(), std::vector<std::wstring>{question});
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(Bytes(path), original);

        // The program's own save is what it remembers now.
        doc->SetModifiedFlag(true);
        run.messages.Clear();
        EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
        EXPECT_TRUE(run.messages.texts().empty());
        EXPECT_FALSE(doc->IsModified());
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReplaceByRename(path, theirs);
    const QString copy = QFileInfo(path).dir().filePath(QStringLiteral("changed-elsewhere-copy.dat"));
    QFile::remove(copy);
    kvtest::FilePromptScript prompts;
    prompts.Answer(copy);
    doc->SetModifiedFlag(true);
    run.messages.Clear();
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE_AS));
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_EQ(Bytes(copy), original);
    EXPECT_EQ(Bytes(path), theirs);
}

// Enter at that question answers No: a key pressed in haste, or meant for
// another window, must not replace a file whose contents the user has not
// seen. The real box, answered by the key as a hand would.
TEST_F(FileCommands, EnterAtTheChangedFileQuestionKeepsTheOtherProgramsFile) {
    const QString path = Archive("changed-enter.dat");
    AppRun run({path});
    ASSERT_TRUE(run.started);
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();
    std::vector<std::uint8_t> theirs = Bytes(path);
    theirs[20] ^= 0xFF;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReplaceByRename(path, theirs);
    doc->SetModifiedFlag(true);

    kv::MessageBoxHandler recorder = kv::SetMessageBoxHandler(nullptr);
    kv::InstallQtMessageBoxes(false);
    QString asked;
    bool closedByEnter = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (asked.isEmpty()) {
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            closedByEnter = !box->isVisible();
        }
        // Whatever Enter did, the box goes, so that a failure cannot hang the test.
        if (box->isVisible()) box->reject();
    });
    poll.start();
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    poll.stop();
    kv::SetMessageBoxHandler(std::move(recorder));

    EXPECT_TRUE(asked.contains("This file has been changed by another program")) << asked.toStdString();
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(Bytes(path), theirs);
    EXPECT_TRUE(doc->IsModified());
}

// A "." in a path never changes where it leads: with L a link to a folder,
// L/./a.dat is L/a.dat, one file known by one name, in its window and in the
// recent-file list, however it is opened.
TEST_F(FileCommands, ADotInAPathNamesTheSameFileByTheSameName) {
    const QDir base(QDir::temp().filePath(QStringLiteral("korvane-dot-%1").arg(QCoreApplication::applicationPid())));
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base.filePath("y")));
    fs::create_directory_symlink("y", base.filePath("L").toStdString());
    QFile::rename(Archive("dot.dat"), base.filePath("y/a.dat"));
    const QString dotted = base.path() + QStringLiteral("/L/./a.dat"), plain = base.path() + QStringLiteral("/L/a.dat");

    AppRun run({dotted});
    ASSERT_TRUE(run.started);
    CDocument* doc = run.frame()->MDIGetActive()->GetActiveDocument();
    EXPECT_EQ(doc->GetPathName(), plain.toStdWString());
    run.app->CloseAllDocuments();
    kvtest::Settle();
    ASSERT_TRUE(run.app->OpenDocumentFile(plain.toStdWString()));
    EXPECT_EQ(run.app->GetRecentFileList()->GetEntries(), std::vector<std::wstring>{plain.toStdWString()});
    run.End();
    QDir(base).removeRecursively();
}
