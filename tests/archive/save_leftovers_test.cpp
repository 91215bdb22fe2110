// Files a save makes beside the archive never stay there unseen. A save that
// was killed leaves its named file (".NAME.korvane-save-HOST-PID-XXXXXX"); the
// next save of that archive on the same machine removes it once the save
// that made it has ended, and leaves alone what another save, machine or
// archive may still need, and a copy of the original that a message told
// the user was kept. In a folder whose names cannot be removed again
// (append-only) the archive is written in place, and a file that cannot be
// removed is named in a message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/ordinary_user.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Bytes;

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

// Runs `body` in a child process that reports through a pipe: `ready` once
// it has set up, then it waits until it is let go (or the pipe closes).
class Holder {
public:
    explicit Holder(const std::function<void(Holder&)>& body) {
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_ready[0]);
            ::close(m_go[1]);
            body(*this);
            ::_exit(0);
        }
        ::close(m_ready[1]);
        ::close(m_go[0]);
        m_ready[1] = m_go[0] = -1;
    }
    ~Holder() { End(); }
    // In the child: says it is ready with `text`, then waits to be let go.
    void ReadyAndWait(const std::string& text) {
        (void)::write(m_ready[1], text.c_str(), text.size() + 1);
        char c = 0;
        (void)::read(m_go[0], &c, 1);
    }
    // In the parent: what the child said when it got ready; empty if it did not.
    std::string WaitUntilReady() {
        std::string text;
        pollfd p{m_ready[0], POLLIN, 0};
        for (char c = 0; ::poll(&p, 1, 20000) == 1 && ::read(m_ready[0], &c, 1) == 1 && c != '\0';) text += c;
        return text;
    }
    void End() {
        if (m_go[1] >= 0) ::close(std::exchange(m_go[1], -1));
        if (m_ready[0] >= 0) ::close(std::exchange(m_ready[0], -1));
        if (m_pid > 0) ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    int m_ready[2] = {-1, -1}, m_go[2] = {-1, -1};
    pid_t m_pid = -1;
};

// In a child process: an in-place save of the archive at `path` (it has a
// second name) that keeps a copy of the original beside it, killed with
// SIGKILL as it writes its first byte. Returns the process's number.
pid_t KillAnInPlaceSave(const std::function<std::unique_ptr<CDATDoc>()>& openAndEdit) {
    auto doc = openAndEdit();
    if (!doc) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        kv::SetFileFaultHook([](kv::FileOp op) {
            if (op == kv::FileOp::WriteInPlace) ::raise(SIGKILL);
            return op == kv::FileOp::Reserve;  // a file system that cannot reserve: the copy is kept beside
        });
        kvtest::MessageRecorder rec;
        doc->OnSaveDocument(doc->GetPathName());
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) return -1;
    return child;
}

}  // namespace

// Two archives whose long names begin alike: a killed in-place save of the
// first leaves its original in the copy beside it. A save of the other one,
// whose name begins as the first's, or is the first part of it, leaves that
// copy alone: it is the first archive's only original.
TEST_F(SaveLeftovers, AKilledSavesCopyIsNotTakenForAnotherArchivesWhoseNameBeginsAlike) {
    enum class Other { SameStart, FirstPart };
    for (const Other other : {Other::SameStart, Other::FirstPart}) {
        SCOPED_TRACE(other == Other::SameStart ? "a long name with the same 240 bytes first"
                                               : "the first part of the long name");
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        const std::string first = std::string(240, 'a') + "-one.dat";
        path = dir / first;
        WriteOriginal();
        fs::create_hard_link(path, dir / "second.dat");  // written in place
        const pid_t killed = KillAnInPlaceSave([&] { return OpenAndEdit(); });
        ASSERT_GT(killed, 0);
        std::string copy;
        for (const std::string& name : Listing())
            if (name != first && name != "second.dat") copy = name;
        ASSERT_FALSE(copy.empty()) << "no copy was kept beside the archive";
        ASSERT_EQ(kvtest::ReadFileBytes((dir / copy).string()), original);
        EXPECT_NE(copy.find(std::to_string(killed)), std::string::npos) << copy;
        const Bytes firstOnDisk = OnDisk();

        const std::string second = other == Other::SameStart ? std::string(240, 'a') + "-two.dat"
                                                             : copy.substr(1, copy.find(".korvane") - 1);
        ASSERT_NE(second, first);
        path = dir / second;
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        kvtest::MessageRecorder rec;
        ASSERT_TRUE(doc->OnSaveDocument(Path()));
        EXPECT_TRUE(rec.texts().empty());
        EXPECT_EQ(Listing(), (std::set<std::string>{first, "second.dat", copy, second}));
        EXPECT_EQ(kvtest::ReadFileBytes((dir / copy).string()), original);
        EXPECT_EQ(kvtest::ReadFileBytes((dir / first).string()), firstOnDisk);
    }
}

// A failed in-place save whose original could not be put back tells the
// user where the copy of the original is kept. The next save of the archive,
// by another process once the first has ended, leaves that copy where the
// message said it is.
TEST_F(SaveLeftovers, ACopyThatAMessageNamedAsKeptOutlivesTheNextSave) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    fs::create_hard_link(path, dir / "second.dat");  // written in place
    Holder failing([&](Holder& self) {
        kv::SetFileFaultHook([](kv::FileOp op) {
            // Copied beside, written, then the flush and the put-back fail.
            return op == kv::FileOp::Reserve || op == kv::FileOp::Flush || op == kv::FileOp::PutBack;
        });
        kvtest::MessageRecorder rec;
        doc->OnSaveDocument(Path());
        self.ReadyAndWait(rec.texts().size() == 1 ? kv::WideToUtf8(rec.texts()[0]) : "");
    });
    const std::string message = failing.WaitUntilReady();
    failing.End();
    std::string kept;
    for (const std::string& name : Listing())
        if (name != "test.dat" && name != "second.dat") kept = name;
    ASSERT_FALSE(kept.empty()) << "no copy was kept";
    EXPECT_NE(message.find("its contents before this save are kept in " + (dir / kept).string() + "."), std::string::npos)
        << message;
    EXPECT_EQ(kvtest::ReadFileBytes((dir / kept).string()), original);

    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat", "second.dat", kept}));
    EXPECT_EQ(kvtest::ReadFileBytes((dir / kept).string()), original);
}

// A save that is still running holds its file beside the archive. Its
// process number tells nothing where that process runs in another PID
// namespace (a container): here the number may be free, or another
// process's. The file stays as long as its save holds it, and goes with the
// next save once that save has ended.
TEST_F(SaveLeftovers, AFileThatARunningSaveHoldsStaysWhateverItsProcessNumberSays) {
    struct Case {
        const char* name;
        bool otherNamespace;
    };
    for (const Case& c : {Case{"a process whose number here is one that has ended", false},
                          Case{"a process in another PID namespace", true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherNamespace && ::geteuid() != 0) continue;  // a PID namespace needs the superuser
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != path) fs::remove(e.path());
        WriteOriginal();
        const pid_t gone = GonePid();
        const std::string stem = ".test.dat.korvane-save-" + Host() + "-";
        // Makes its file as a save does, locked, under the number it has.
        const auto hold = [&](Holder& self, pid_t number) {
            const std::string name = stem + std::to_string(number) + "-abcdef";
            const int fd = ::open((dir / name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return;
            self.ReadyAndWait(name);
        };
        Holder holder([&](Holder& self) {
            if (!c.otherNamespace) return hold(self, gone);
            if (::unshare(CLONE_NEWPID) != 0) return self.ReadyAndWait("");
            // The first process of the namespace is its number 1; it lets the
            // next one have the number that is free here.
            const pid_t first = ::fork();
            if (first == 0) {
                if (std::FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w")) {
                    std::fprintf(last, "%d", static_cast<int>(gone) - 1);
                    std::fclose(last);
                }
                const pid_t inside = ::fork();
                if (inside == 0) {
                    hold(self, ::getpid());
                    ::_exit(0);
                }
                ::waitpid(inside, nullptr, 0);
                ::_exit(0);
            }
            ::waitpid(first, nullptr, 0);
        });
        const std::string held = holder.WaitUntilReady();
        if (held.empty() && c.otherNamespace) GTEST_SKIP() << "cannot make a PID namespace here";
        ASSERT_FALSE(held.empty());
        if (c.otherNamespace) {
            EXPECT_EQ(held, stem + std::to_string(gone) + "-abcdef") << "the number in the namespace is not one free here";
        }

        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        kvtest::MessageRecorder rec;
        ASSERT_TRUE(doc->OnSaveDocument(Path()));
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat", held})) << "a running save's file was removed";
        holder.End();
        ASSERT_TRUE(doc->OnSaveDocument(Path()));
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"})) << "an ended save's file stayed";
        EXPECT_TRUE(rec.texts().empty());
    }
}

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
    const std::string stem = ".test.dat.korvane-save-" + Host() + "-" + std::to_string(child) + "-";
    std::vector<std::string> left;
    for (const std::string& name : Listing())
        if (name != "test.dat") left.push_back(name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(stem, 0), 0u) << left[0];
    EXPECT_EQ(left[0].size(), stem.size() + 6);

    // What must stay: another machine's, another archive's, and those of
    // older forms: one that names no process, and one an earlier version of
    // this program made (it may be a copy a message told the user was kept).
    const std::vector<std::string> others = {
        ".test.dat.korvane-save-another-machine-" + std::to_string(child) + "-abcdef",
        ".other.dat.korvane-save-" + Host() + "-" + std::to_string(child) + "-abcdef",
        ".test.dat.korvane-abcdef",
        ".test.dat.korvane-" + Host() + "-" + std::to_string(child) + "-abcdef",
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
    const std::string stale = ".test.dat.korvane-save-" + Host() + "-" + std::to_string(GonePid()) + "-abcdef";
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

// Save As to a new name: there is no original to keep, so the written file
// takes the name itself and the folder gains that one name and no other,
// in an append-only folder too, where any other name would stay for good;
// also on a file system without unnamed files. A file that another program
// gives the name while the document is written is not replaced: the save
// fails and says so.
TEST_F(SaveLeftovers, SaveAsToANewNameAddsThatNameAndNoOther) {
    struct Case {
        const char* name;
        bool appendOnly;
        bool unnamedFiles;
        bool takenMeanwhile;
    };
    const std::vector<Case> cases = {
        {"an append-only folder", true, true, false},
        {"an append-only folder without unnamed files", true, false, false},
        {"the name taken by another program just before", false, true, true},
        {"the name taken just before, without unnamed files", false, false, true},
    };
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.appendOnly && ::geteuid() != 0) continue;  // making a folder append-only needs the superuser
        SetAppendOnly(dir, false);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        path = dir / "test.dat";
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        const fs::path saved = dir / "new.dat";
        if (c.appendOnly && !SetAppendOnly(dir, true)) GTEST_SKIP() << "this file system has no append-only folders";
        struct Clear {
            fs::path d;
            ~Clear() { SetAppendOnly(d, false); }
        } clear{dir};
        kv::SetFileFaultHook([&](kv::FileOp op) {
            if (op == kv::FileOp::Rename && c.takenMeanwhile) {
                std::FILE* f = std::fopen(saved.c_str(), "wbx");
                if (f) std::fwrite(theirs.data(), 1, theirs.size(), f);
                if (f) std::fclose(f);
            }
            return op == kv::FileOp::Unnamed && !c.unnamedFiles;
        });
        kvtest::MessageRecorder rec;
        const bool ok = doc->DoSave(kv::WideFromPath(saved));
        kv::SetFileFaultHook(nullptr);
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat", "new.dat"}));
        EXPECT_EQ(OnDisk(), original);
        if (c.takenMeanwhile) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"Failed to save document.\n\nAnother program changed " +
                                                              kv::WideFromPath(saved) +
                                                              L" while this document was being saved. The file on "
                                                              L"disk was left as that program wrote it."});
            EXPECT_EQ(kvtest::ReadFileBytes(saved.string()), theirs);
            EXPECT_TRUE(doc->IsModified());
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(rec.texts().empty());
            EXPECT_FALSE(doc->IsModified());
            path = saved;
            EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
            ExpectEditsOnDisk();
        }
    }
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
