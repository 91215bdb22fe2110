// Save in the running program where something outside it stands in the way:
// a file size limit the program was started under, and another program that
// holds a lock on the archive. The program lives on through both: a save past
// the limit is refused or fails with a message, and while it waits for the
// lock its windows stay alive and the user may stop waiting.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/qt/std_ids.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using kvtest::AppRun;

class SaveWaits : public kvtest::AppTest {
protected:
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    }
    static std::vector<std::uint8_t> Bytes(const QString& path) { return kvtest::ReadFileBytes(path.toStdString()); }
    static CDocument* ActiveDocument(AppRun& run) {
        CMDIChildWndEx* child = run.frame()->MDIGetActive();
        return child ? child->GetActiveDocument() : nullptr;
    }
};

// Another program that takes an exclusive lock on a file (as `flock -x FILE
// sleep 40` does) and holds it until it is ended.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        const QByteArray name = path.toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(name.constData(), O_RDONLY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'x';
            (void)::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char held = 0;
        m_holding = m_pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &held, 1) == 1 && held == 'L';
        ::close(ready[0]);
    }
    ~LockHolder() { LetGo(); }
    bool Holding() const { return m_holding; }
    // Ends the program; its lock goes with it.
    void LetGo() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

QDialog* LockWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("LockWaitWindow") && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

}  // namespace

// The program started under a file size limit (ulimit -f) below the size of
// an archive it saves: the save is refused before the archive is touched (a
// hard-linked one, which is written in place, too), with a message that names
// the limit. A limit lowered by another program (prlimit) while a smaller
// archive is written, which no check beforehand can know of, makes the write
// fail: the message says so and the archive stays as it was. Either way the
// program lives on. It runs as a fresh start of this test program, as the
// program starts.
TEST_F(SaveWaits, AFileSizeLimitStopsTheSaveWithAMessageAndTheProgramLivesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // That fresh start runs this test again from the top: it finds the files
    // this one made through the environment.
    const char* given = std::getenv("KORVANE_TEST_LIMIT_FILES");
    const QString folder =
        given ? QString::fromLocal8Bit(given)
              : QDir::temp().filePath(QStringLiteral("korvane-limit-%1").arg(QCoreApplication::applicationPid()));
    const QString big = QDir(folder).filePath("big.dat"), second = QDir(folder).filePath("big second name.dat"),
                  small = QDir(folder).filePath("small.dat");
    if (!given) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        std::vector<kvtest::ModelSpec> many;
        for (std::uint32_t k = 0; k < 12; ++k) many.push_back({0x10 + k, 0x1000 + 0x100 * k, false, "Model"});
        QFile::rename(kvtest::WriteArchive("limit-big.dat", many), big);
        QFile::rename(kvtest::WriteArchive("limit-small.dat", {{0x10, 0x1000, false, "Shed"}}), small);
        fs::create_hard_link(big.toStdString(), second.toStdString());  // written in place
    }
    const auto bigBytes = Bytes(big), smallBytes = Bytes(small);
    const std::size_t limit = bigBytes.size() / 2;
    ASSERT_LT(smallBytes.size(), limit);

    ::setenv("KORVANE_TEST_LIMIT_FILES", folder.toLocal8Bit().constData(), 1);
    EXPECT_EXIT(
        {
            bool ok = true;
            auto check = [&ok](bool good, const std::string& what) {
                if (!good) std::fprintf(stderr, "failed: %s\n", what.c_str());
                ok = ok && good;
            };
            rlimit below{};
            ::getrlimit(RLIMIT_FSIZE, &below);
            below.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &below);
            AppRun run({big});
            check(run.started, "the program started");
            CDocument* doc = ActiveDocument(run);
            check(doc, "the archive opened");
            if (doc) {
                doc->SetModifiedFlag(true);
                run.frame()->SendCommand(ID_FILE_SAVE);
                check(run.messages.texts() ==
                          std::vector<std::wstring>{L"Failed to save document.\n\n" + big.toStdWString() +
                                                    L" would be " + std::to_wstring(bigBytes.size()) +
                                                    L" bytes long, more than the file size limit of " +
                                                    std::to_wstring(limit) +
                                                    L" bytes that this program runs under (ulimit -f). The file on "
                                                    L"disk was not changed."},
                      "the limit was named");
                check(doc->IsModified(), "the archive stayed modified");
            }
            run.messages.Clear();
            CDocument* other = run.app->OpenDocumentFile(small.toStdWString());
            check(other, "the small archive opened");
            if (other) {
                bool lowered = false;
                kv::SetFileFaultHook([&](kv::FileOp op) {
                    if (op == kv::FileOp::Write && !lowered) {
                        lowered = true;
                        const std::string command = "prlimit --pid " + std::to_string(::getpid()) +
                                                    " --fsize=" + std::to_string(smallBytes.size() / 2) + ":";
                        check(std::system(command.c_str()) == 0, "prlimit lowered the limit");
                    }
                    return false;
                });
                other->SetModifiedFlag(true);
                run.frame()->SendCommand(ID_FILE_SAVE);
                kv::SetFileFaultHook(nullptr);
                check(lowered, "the archive was written");
                check(run.messages.texts() ==
                          std::vector<std::wstring>{L"Failed to save document.\n\nAn error occurred while writing " +
                                                    small.toStdWString() +
                                                    L" (File too large). The file on disk was not changed."},
                      "the failed write was reported");
                check(other->IsModified(), "the small archive stayed modified");
            }
            run.End();
            std::fflush(nullptr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("KORVANE_TEST_LIMIT_FILES");
    EXPECT_EQ(Bytes(big), bigBytes);
    EXPECT_EQ(Bytes(second), bigBytes);
    EXPECT_EQ(Bytes(small), smallBytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"big second name.dat", "big.dat", "small.dat"}));
    QDir(folder).removeRecursively();
}

// Another program holds a lock on the archive. Save waits for it with the
// program alive (a timer keeps firing) and, after a moment, a window that
// says what the save waits for. Cancel, pressed with the mouse, ends the
// wait: no message, the archive modified, the file as it was. Saved again,
// the save goes through as soon as the other program lets go.
TEST_F(SaveWaits, ASaveWaitsForAnotherProgramsLockWithTheProgramAliveAndMayBeCancelled) {
    const QString path = kvtest::WriteArchive("locked.dat", {{0x10, 0x1000, false, "Shed"}});
    const auto original = Bytes(path);
    const ino_t inode = Inode(path);
    AppRun run({path});
    ASSERT_TRUE(run.started);
    CDocument* doc = ActiveDocument(run);
    ASSERT_TRUE(doc);
    doc->SetModifiedFlag(true);
    LockHolder holder(path);
    ASSERT_TRUE(holder.Holding());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // The hand: once the window shows, it reads it and, some ticks later,
    // does `act`.
    QString shown;
    int ticksAtWindow = -1, ticksAtAct = -1;
    std::function<void(QDialog&)> act;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        QDialog* window = LockWaitWindow();
        if (!window) return;
        if (ticksAtWindow < 0) {
            ticksAtWindow = ticks;
            if (auto* label = window->findChild<QLabel*>()) shown = label->text();
        }
        if (ticks < ticksAtWindow + 10) return;
        hand.stop();
        ticksAtAct = ticks;
        act(*window);
    });

    act = [](QDialog& window) {
        auto* buttons = window.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    };
    hand.start(10);
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(shown, QStringLiteral("Another program holds a lock on %1.\n\nThe document is saved as soon as that "
                                    "program lets go of it.")
                         .arg(path));
    EXPECT_GT(ticksAtWindow, 10) << "the program was not alive while it waited";
    EXPECT_GE(ticksAtAct, ticksAtWindow + 10);
    EXPECT_FALSE(LockWaitWindow());
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(QFileInfo(path).dir().entryList({"*locked.dat*"}, QDir::Files | QDir::Hidden), QStringList{"locked.dat"});

    // Again; this time the other program lets go while the window shows.
    ticksAtWindow = ticksAtAct = -1;
    act = [&](QDialog&) { holder.LetGo(); };
    hand.start(10);
    EXPECT_TRUE(run.frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_GE(ticksAtAct, 0);
    EXPECT_FALSE(LockWaitWindow());
    EXPECT_TRUE(run.messages.texts().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(Inode(path), inode) << "not saved";
    run.End();
}
