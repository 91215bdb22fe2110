// Files a save makes beside the archive never stay there unseen. A save that
// was killed leaves its named file (".NAME.korvane-HOST-PID-XXXXXX"); the
// next save of that archive on the same machine removes it once the process
// that made it is gone, and leaves alone what another process, machine or
// archive may still need. In a folder whose names cannot be removed again
// (append-only) the archive is written in place, and a file that cannot be
// removed is named in a message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

class SaveLeftovers : public kvtest::SafeSaveFixture {
protected:
    void Plant(const std::string& name) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("an earlier save's bytes", f);
        std::fclose(f);
    }
};

std::string Host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The number of a process that has ended.
pid_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Sets or clears a folder's append-only flag (chattr +a / -a).
bool SetAppendOnly(const fs::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// A save killed just before its rename leaves its new file under a name that
// says which machine and process made it. The next save removes that file,
// and only that one.
TEST_F(SaveLeftovers, AKilledSavesFileIsRemovedByTheNextSave) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    const pid_t child = ::fork();
    if (child == 0) {
        kv::SetFileFaultHook([](kv::FileOp op) {
            if (op == kv::FileOp::Rename) ::raise(SIGKILL);
            return false;
        });
        kvtest::MessageRecorder rec;
        doc->OnSaveDocument(Path());
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string stem = ".test.dat.korvane-" + Host() + "-" + std::to_string(child) + "-";
    std::vector<std::string> left;
    for (const std::string& name : Listing())
        if (name != "test.dat") left.push_back(name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(stem, 0), 0u) << left[0];
    EXPECT_EQ(left[0].size(), stem.size() + 6);

    // What must stay: a running process's file, another machine's, one of
    // an older form that names no process, another archive's.
    const std::vector<std::string> others = {
        ".test.dat.korvane-" + Host() + "-1-abcdef",
        ".test.dat.korvane-another-machine-" + std::to_string(child) + "-abcdef",
        ".test.dat.korvane-abcdef",
        ".other.dat.korvane-" + Host() + "-" + std::to_string(child) + "-abcdef",
    };
    for (const std::string& name : others) Plant(name);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    std::set<std::string> expected(others.begin(), others.end());
    expected.insert("test.dat");
    EXPECT_EQ(Listing(), expected);
    ExpectEditsOnDisk();
}

// An append-only folder lets a file be added but never removed or renamed
// over. The archive is written in place, so the save adds nothing to the
// folder; an earlier save's file that cannot be removed there is named.
TEST_F(SaveLeftovers, AnAppendOnlyFolderGetsNoCopyAndAFileThatCannotBeRemovedIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder append-only needs the superuser";
    const std::string stale = ".test.dat.korvane-" + Host() + "-" + std::to_string(GonePid()) + "-abcdef";
    Plant(stale);
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    if (!SetAppendOnly(dir, true)) GTEST_SKIP() << "this file system has no append-only folders";
    struct Clear {
        fs::path d;
        ~Clear() { SetAppendOnly(d, false); }
    } clear{dir};

    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"The document was saved to " + Path() + L".\n\nThe copy " +
                                                     kv::WideFromPath(dir / stale) +
                                                     L" that this program made beside the file could not be removed "
                                                     L"(Operation not permitted); it can be deleted."});
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat", stale}));
    EXPECT_FALSE(doc->IsModified());
    ExpectEditsOnDisk();
}

// Another program rewrites the archive while it is saved through a file
// named from the start (a file system without unnamed files), and meanwhile
// the folder stops letting this user remove files. The save finds the change
// and asks, as for any change found during a save; the file it made and could
// not remove is named first, not left unseen.
TEST_F(SaveLeftovers, AFileThatCannotBeRemovedIsNamedAlsoWhenTheArchiveChangedDuringTheSave) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
        ASSERT_EQ(::chown(path.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
    }
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kvtest::Bytes theirs = original;
    theirs[20] ^= 0xFF;
    const std::wstring question =
        Path() + L"\n\nThis file has been changed by another program since it was opened or last saved here.\n\n"
                 L"Do you want to replace it with this document?";
    const kvtest::AsUser r = kvtest::RunAsOrdinaryUser([&] {
        bool changed = false;
        kv::SetFileFaultHook([&](kv::FileOp op) {
            if (op == kv::FileOp::Unnamed) return true;
            if (op == kv::FileOp::Write && !changed) {
                changed = true;
                ::usleep(20000);  // the file clock moves on
                std::FILE* f = std::fopen(path.c_str(), "wb");
                if (f) {
                    std::fwrite(theirs.data(), 1, theirs.size(), f);
                    std::fclose(f);
                }
                ::chmod(dir.c_str(), 0555);
            }
            return false;
        });
        kvtest::MessageRecorder rec;  // the question's default answer is No
        const bool saved = doc->DoSave(Path());
        kv::SetFileFaultHook(nullptr);
        std::vector<std::string> left;
        for (const std::string& name : Listing())
            if (name != "test.dat") left.push_back(name);
        const std::vector<std::wstring> texts = rec.texts();
        const bool named = left.size() == 1 && texts.size() == 2 &&
                           texts[0] == L"The copy " + kv::WideFromPath(dir / left[0]) +
                                           L" that this program made beside the file could not be removed (Permission "
                                           L"denied); it can be deleted.";
        const bool asked = changed && !saved && named && texts[1] == question && doc->IsModified();
        if (!asked)
            for (const std::wstring& text : texts) std::fprintf(stderr, "said: %s\n", kv::WideToUtf8(text).c_str());
        return asked;
    });
    if (r == kvtest::AsUser::CannotDropRights) GTEST_SKIP() << "cannot give up the superuser's rights here";
    EXPECT_EQ(r, kvtest::AsUser::Passed) << "the file left beside the archive was not named, or the save did not ask";
    EXPECT_EQ(OnDisk(), theirs);
}
