// Another program at work on the archive while it is saved. Two copies of
// this program saving one archive take turns, and the later one sees the
// earlier one's file and asks before replacing it, as it does when the two
// saves come one after the other; a change during a save is found before the
// archive is replaced or its first byte is overwritten; a rewrite that puts
// the modification time back is still seen; and a lock another program holds
// on the archive is waited for until it lets go or the user stops waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/lock_wait.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Bytes;

class SaveRace : public kvtest::SafeSaveFixture {
protected:
    // Opens the archive on disk and gives its first model another shape than
    // OpenAndEdit does, so the two documents save different bytes.
    std::unique_ptr<CDATDoc> OpenAndEditOtherwise() {
        auto doc = OpenQuietly();
        if (!doc || !ChangeFirstModel(*doc, [](_s3d_model& model) {
                for (auto& v : model.vert.blocks[0].vertices) v.y = -3.5f;
            }))
            return nullptr;
        return doc;
    }

    // The later save's part, in the second process: saves `doc` with `hook`
    // installed and answers No; true when it asked the question, once, and
    // left the document modified.
    bool SaveAnsweringNo(CDATDoc& doc, kv::FileFaultHook hook) {
        kvtest::MessageRecorder rec;
        rec.Answer(IDNO);
        kv::SetFileFaultHook(std::move(hook));
        const bool saved = doc.DoSave(Path());
        return !saved && doc.IsModified() && rec.texts() == std::vector<std::wstring>{Question()};
    }

    // Saves `doc` over its file without a word, then changes its first
    // model again: what the document wrote is what the file holds.
    bool SaveQuietlyAndEditAgain(CDATDoc& doc) {
        kvtest::MessageRecorder rec;
        return doc.DoSave(Path()) && rec.texts().empty() && ChangeFirstModel(doc, [](_s3d_model& model) {
                   for (auto& v : model.vert.blocks[0].vertices) v.z = 7.5f;
               });
    }

    std::wstring Question() const {
        return Path() +
               L"\n\nThis file has been changed by another program since it was opened or last saved here.\n\n"
               L"Do you want to replace it with this document?";
    }
};

// Another program writes `bytes` to a new file and renames it over `path`.
void ReplaceByRename(const fs::path& path, const Bytes& bytes) {
    const fs::path theirs = path.parent_path() / "their new file";
    std::FILE* f = std::fopen(theirs.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    fs::rename(theirs, path);
}

// Another program rewrites `path` where it is.
void RewriteInPlace(const fs::path& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A second process (a second copy of the program) with a pipe each way.
class Child {
public:
    // Runs `body` in a child process; its answer becomes the exit status.
    explicit Child(const std::function<bool(Child&)>& body) {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            m_inChild = true;
            ::_exit(body(*this) ? 0 : 1);
        }
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]})
            if (fd >= 0) ::close(fd);
    }
    bool Started() const { return m_pid > 0; }

    void Send(char c) { (void)::write(m_inChild ? m_toParent[1] : m_toChild[1], &c, 1); }
    // The next character from the other side, or 0 when none comes in time.
    char Receive(int seconds = 20) {
        pollfd p{m_inChild ? m_toChild[0] : m_toParent[0], POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, seconds * 1000) == 1 && ::read(p.fd, &c, 1) == 1) return c;
        return 0;
    }
    // True when the child ended by answering true.
    bool Succeeded() {
        int status = 0;
        const bool ended = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int m_toChild[2] = {-1, -1}, m_toParent[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_inChild = false;
};

}  // namespace

// The case that lost one of two saves without a word: two copies of the
// program have the archive open, each with its own edit. B begins to save;
// while B writes, A saves and finishes. When B's new file is ready to take
// the archive's place, B finds A's file there and asks; No keeps A's file
// and leaves B's document modified.
TEST_F(SaveRace, ASaveFinishedDuringAnotherOneIsNotLostWithoutAQuestion) {
    auto a = OpenAndEdit();
    auto b = OpenAndEditOtherwise();
    ASSERT_TRUE(a && b);

    Child child([&](Child& self) {
        return SaveAnsweringNo(*b, [&](kv::FileOp op) {
            if (op == kv::FileOp::Flush) {
                self.Send('F');  // written, not yet in the archive's place
                self.Receive();  // until A has saved
            }
            return false;
        });
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'F');
    {
        kvtest::MessageRecorder rec;
        ASSERT_TRUE(a->DoSave(Path()));
        EXPECT_TRUE(rec.texts().empty());
    }
    child.Send('G');
    EXPECT_TRUE(child.Succeeded()) << "B replaced A's file, or did not ask first";
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*a));
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
}

// The two saves take turns: while A holds the archive between its last
// check and its rename, B's save waits for it instead of slipping its own
// file in between, then finds A's file and asks.
TEST_F(SaveRace, ASecondSaveWaitsForTheFirstToFinishItsRename) {
    auto a = OpenAndEdit();
    auto b = OpenAndEditOtherwise();
    ASSERT_TRUE(a && b);

    Child child([&](Child& self) {
        self.Receive();  // until A holds the archive
        int tries = 0;
        return SaveAnsweringNo(*b, [&](kv::FileOp op) {
            if (op == kv::FileOp::Lock && ++tries == 2) self.Send('W');  // the first try found it held
            if (op == kv::FileOp::Rename) self.Send('R');                 // past the check while A holds it
            return false;
        });
    });
    ASSERT_TRUE(child.Started());
    char seen = 0;
    kv::SetFileFaultHook([&](kv::FileOp op) {
        if (op == kv::FileOp::Rename) {
            child.Send('A');
            seen = child.Receive();
        }
        return false;
    });
    {
        kvtest::MessageRecorder rec;
        ASSERT_TRUE(a->DoSave(Path()));
        EXPECT_TRUE(rec.texts().empty());
    }
    kv::SetFileFaultHook(nullptr);
    EXPECT_EQ(seen, 'W') << "B did not wait for A's rename";
    EXPECT_TRUE(child.Succeeded()) << "B replaced A's file, or did not ask first";
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*a));
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
}

// A change by another program while the document is written, whichever way
// it is saved: through a new file, the check before the rename finds it; in
// place, the check before the first byte. Saved without DoSave's question
// (as Save As does), the save fails and says so; the other program's file
// stays.
TEST_F(SaveRace, AChangeDuringTheSaveIsFoundBeforeTheArchiveIsReplaced) {
    struct Case {
        const char* name;
        bool secondName;  // a hard link: written in place
        kv::FileOp during;
        void (*change)(const fs::path&, const Bytes&);
    };
    const std::vector<Case> cases = {
        {"new file, renamed over during the write", false, kv::FileOp::Write, ReplaceByRename},
        {"new file, rewritten during the write", false, kv::FileOp::Write, RewriteInPlace},
        {"in place, renamed over before the first byte", true, kv::FileOp::OpenInPlace, ReplaceByRename},
        {"in place, rewritten before the first byte", true, kv::FileOp::OpenInPlace, RewriteInPlace},
    };
    Bytes theirs = original;
    theirs[20] ^= 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "second.dat");
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        if (c.secondName) fs::create_hard_link(path, dir / "second.dat");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the file clock moves on
        bool changed = false;
        kv::SetFileFaultHook([&](kv::FileOp op) {
            if (op == c.during && !changed) {
                changed = true;
                c.change(path, theirs);
            }
            return false;
        });
        kvtest::MessageRecorder rec;
        EXPECT_FALSE(doc->OnSaveDocument(Path()));
        kv::SetFileFaultHook(nullptr);
        EXPECT_TRUE(changed);
        EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"Failed to save document.\n\nAnother program changed " + Path() +
                                                          L" while this document was being saved. The file on disk was "
                                                          L"left as that program wrote it."});
        EXPECT_EQ(OnDisk(), theirs);
        EXPECT_TRUE(doc->IsModified());
    }
}

// Another program rewrites a byte where it lies and sets the modification
// time back, as copying tools that keep times do; size and inode stay. The
// change time, which no program can set back, gives it away, and the bytes
// differ from those the document read or last wrote: Save asks.
TEST_F(SaveRace, ARewriteThatPutsTheModificationTimeBackIsStillSeen) {
    for (const bool savedFirst : {false, true}) {
        SCOPED_TRACE(savedFirst ? "after a save" : "after the open");
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        if (savedFirst) {
            ASSERT_TRUE(SaveQuietlyAndEditAgain(*doc));
        }
        const Bytes mine = OnDisk();
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the file clock moves on
        Bytes theirs = mine;
        theirs[20] ^= 0xFF;
        RewriteInPlace(path, theirs);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        kvtest::MessageRecorder rec;
        rec.Answer(IDNO);
        EXPECT_FALSE(doc->DoSave(Path()));
        EXPECT_EQ(rec.texts(), std::vector<std::wstring>{Question()});
        EXPECT_EQ(OnDisk(), theirs);
        EXPECT_TRUE(doc->IsModified());
    }
}

// Another program changes only the archive's status: the same mode set
// again, a new hard link (as backups made with `cp -al` do), an extended
// attribute. Only the change time moves (and the link count); the bytes are
// those the document read or last wrote, so Save goes ahead without a
// question, which Enter would have answered No.
TEST_F(SaveRace, AChangeOfTheFilesStatusAloneBringsNoQuestion) {
    struct Case {
        const char* name;
        bool (*change)(const fs::path&);
    };
    const std::vector<Case> cases = {
        {"the same mode again",
         [](const fs::path& p) {
             struct stat st {};
             return ::stat(p.c_str(), &st) == 0 && ::chmod(p.c_str(), st.st_mode & 07777) == 0;
         }},
        {"a new hard link", [](const fs::path& p) { return ::link(p.c_str(), (p.string() + ".backup").c_str()) == 0; }},
        {"an extended attribute", [](const fs::path& p) { return ::setxattr(p.c_str(), "user.x", "1", 1, 0) == 0; }},
    };
    // The document's bytes change in place, or the archive is laid out anew
    // around a grown model: either way what the file held is known still.
    struct Edit {
        const char* name;
        bool (*edit)(CDATDoc&);
    };
    const std::vector<Edit> edits = {
        {"a model stored in place",
         [](CDATDoc& doc) {
             return ChangeFirstModel(doc, [](_s3d_model& model) {
                 for (auto& v : model.vert.blocks[0].vertices) v.z += 7.5f;
             });
         }},
        {"a model grown and the archive laid out anew",
         [](CDATDoc& doc) {
             return ChangeFirstModel(doc,
                                     [](_s3d_model& model) {
                                         auto& block = model.vert.blocks[0];
                                         for (int k = 0; k < 50; ++k) block.vertices.push_back(block.vertices.front());
                                         block.vertexCount = static_cast<std::uint16_t>(block.vertices.size());
                                     }) &&
                    doc.CommitReplacedEntries();
         }},
    };
    for (const Case& c : cases) {
        for (const Edit& e : edits) {
            for (const bool savedFirst : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + e.name + (savedFirst ? ", after a save" : ", after the open"));
                fs::remove(path.string() + ".backup");
                fs::remove(path);
                WriteOriginal();
                auto doc = OpenQuietly();
                ASSERT_TRUE(doc);
                if (savedFirst) {
                    kvtest::MessageRecorder quiet;
                    ASSERT_TRUE(e.edit(*doc));
                    ASSERT_TRUE(doc->DoSave(Path()));
                    ASSERT_TRUE(quiet.texts().empty());
                }
                ASSERT_TRUE(e.edit(*doc));
                struct stat before {};
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the file clock moves on
                Child other([&](Child&) { return c.change(path); });
                ASSERT_TRUE(other.Started());
                if (!other.Succeeded()) {
                    if (c.change == cases[2].change) continue;  // a file system without user attributes
                    FAIL() << "the other program could not change the file";
                }
                struct stat after {};
                ASSERT_EQ(::stat(path.c_str(), &after), 0);
                ASSERT_EQ(after.st_ino, before.st_ino);
                ASSERT_EQ(after.st_size, before.st_size);
                ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                ASSERT_NE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "the change time did not move";

                kvtest::MessageRecorder rec;
                rec.Answer(IDNO);
                EXPECT_TRUE(doc->DoSave(Path()));
                EXPECT_TRUE(rec.texts().empty()) << kv::WideToUtf8(rec.texts().empty() ? L"" : rec.texts()[0]);
                EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
                EXPECT_FALSE(doc->IsModified());
            }
        }
    }
}

// Another program (not a save) takes a lock on the archive and keeps it. The
// save tells what it waits for and waits, asking again and again, until the
// user stops waiting (no message: the user chose it; the archive stays as it
// was and the document modified) or the other program lets go (the save goes
// through).
TEST_F(SaveRace, AnotherProgramsLockIsWaitedForUntilItLetsGoOrTheUserStopsWaiting) {
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the other program lets go" : "the user stops waiting");
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        Child holder([&](Child& self) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return false;
            self.Send('L');
            self.Receive(60);  // until told to let go (or ended)
            return true;
        });
        ASSERT_TRUE(holder.Started());
        ASSERT_EQ(holder.Receive(), 'L');
        std::vector<std::wstring> waitTexts;
        int tries = 0;
        const kv::LockWaitHandler old =
            kv::SetLockWaitHandler([&](const std::wstring& text, const std::function<bool()>& tryAgain) {
                waitTexts.push_back(text);
                for (; tries < 5; ++tries)
                    if (tryAgain()) return true;  // not yet: the other program holds on
                if (!letGo) return false;
                holder.Send('G');
                for (int k = 0; k < 2000; ++k, std::this_thread::sleep_for(std::chrono::milliseconds(5)))
                    if (tryAgain()) return true;
                return false;
            });
        kvtest::MessageRecorder rec;
        const bool saved = doc->OnSaveDocument(Path());
        kv::SetLockWaitHandler(old);
        EXPECT_EQ(waitTexts, std::vector<std::wstring>{L"Another program holds a lock on " + Path() +
                                                       L".\n\nThe document is saved as soon as that program lets go "
                                                       L"of it."});
        EXPECT_EQ(tries, 5);
        EXPECT_TRUE(rec.texts().empty());
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
        if (letGo) {
            EXPECT_TRUE(saved);
            EXPECT_FALSE(doc->IsModified());
            EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
            EXPECT_TRUE(holder.Succeeded());
        } else {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(doc->IsModified());
            EXPECT_EQ(OnDisk(), original);
        }
    }
}
