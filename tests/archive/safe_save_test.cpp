// Saving an edited archive. Whatever goes wrong while the new file is
// written (the disk refuses a write, fills up part-way, cannot flush or
// rename), the archive on disk stays byte for byte as it was, nothing is left
// beside it, the user is told, and the document keeps its edits so that a
// later save can succeed. A save that succeeds has every byte on disk before
// the new file takes the archive's name. Where a new file cannot take its
// place (other names, a folder the user may not write, an owner the new file
// could not keep, a rename the system refuses) the archive is written in
// place, and a failure there says that the file may be incomplete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "archive/dat_doc.h"
#include "platform/file.h"
#include "platform/text.h"
#include "s3d/s3d_model.h"
#include "support/archive_fixture.h"
#include "support/dbpf_builder.h"
#include "support/message_recorder.h"
#include "support/open_files.h"
#include "support/ordinary_user.h"
#include "support/program_process.h"
#include "support/s3d_builder.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Bytes;
using kvtest::FileSizeLimit;

class SafeSave : public kvtest::SafeSaveFixture {};

}  // namespace

TEST_F(SafeSave, AFailingStepLeavesTheArchiveOnDiskAsItWas) {
    struct Case {
        const char* name;
        kv::FileOp op;
        std::wstring reason;
    };
    // Each message names the step that failed.
    const std::vector<Case> cases = {
        {"write error", kv::FileOp::Write, L"An error occurred while writing"},
        {"flush fails", kv::FileOp::Flush, L"could not be flushed to the disk"},
        {"rename fails", kv::FileOp::Rename, L"The new file could not take the place of"},
        {"neither a new file nor the file itself can be opened", kv::FileOp::OpenInPlace, L"for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        kv::SetFileFaultHook([&](kv::FileOp op) {
            return op == c.op || (c.op == kv::FileOp::OpenInPlace && op == kv::FileOp::CreateTemp);
        });
        kvtest::MessageRecorder rec;
        EXPECT_FALSE(doc->OnSaveDocument(Path()));
        kv::SetFileFaultHook(nullptr);
        ExpectUntouched(rec, c.reason);
        ExpectASecondSaveSucceeds(*doc);
    }
}

// The disk refuses the archive part-way: the file size limit is lowered
// while the archive is written (as another program may lower it, with
// prlimit), after the save has checked it, so some bytes are written before
// the writes fail.
TEST_F(SafeSave, ADiskThatFillsUpPartWayLeavesTheArchiveAsItWas) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    const std::size_t partWay = original.size() / 2;
    kvtest::InProgramProcess([&] {
        std::vector<std::uintmax_t> tempSizes;
        std::optional<FileSizeLimit> full;
        kv::SetFileFaultHook([&](kv::FileOp op) {
            if (op == kv::FileOp::Write) {
                if (!full) full.emplace(partWay);
                for (std::uint64_t size : kvtest::UnnamedFileSizesIn(dir)) tempSizes.push_back(size);
            }
            return false;
        });
        kvtest::MessageRecorder rec;
        EXPECT_FALSE(doc->OnSaveDocument(Path()));
        kv::SetFileFaultHook(nullptr);
        ASSERT_TRUE(full && full->ok());
        full.reset();
        // The write really went part of the way before the disk refused it.
        ASSERT_GE(tempSizes.size(), 2u);
        EXPECT_EQ(tempSizes.back(), partWay);
        ExpectUntouched(rec, L"(File too large). The file on disk was not changed.");
        ExpectASecondSaveSucceeds(*doc);
    });
}

// A file its user could not have written is never replaced, although the
// folder would let the new file take its name: the save is refused with the
// access-denied message and the archive stays as it was. A file that nobody
// may write is read-only for the superuser too.
TEST_F(SafeSave, AFileItsUserMayNotWriteIsNeverReplaced) {
    struct Case {
        const char* name;
        fs::perms mode;
        bool usersOwn;     // else the superuser's
        bool asSuperuser;  // else as an ordinary user
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const std::vector<Case> cases = {
        {"the user's own read-only file", ro, true, false},
        {"another user's file", rw, false, false},
        {"a read-only file, saved by the superuser", ro, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool root = ::geteuid() == 0;
        if ((c.asSuperuser || !c.usersOwn) && !root) continue;  // needs the superuser to set up
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        // Anyone may create files in the folder.
        fs::permissions(dir, fs::perms::all);
        if (root) {
            const unsigned owner = c.usersOwn ? kvtest::kNobody : 0;
            ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        }
        fs::permissions(path, c.mode);
        const std::wstring denied = L"Access to " + Path() + L" was denied.";
        auto refused = [&] {
            kvtest::MessageRecorder rec;
            const bool saved = doc->OnSaveDocument(Path());
            return !saved && rec.texts() == std::vector<std::wstring>{denied};
        };
        if (c.asSuperuser) {
            EXPECT_TRUE(refused());
        } else {
            const kvtest::AsUser r = kvtest::RunAsOrdinaryUser(refused);
            if (r == kvtest::AsUser::CannotDropRights) {
                GTEST_SKIP() << "cannot give up the superuser's rights here";
            }
            EXPECT_EQ(r, kvtest::AsUser::Passed) << "the save was not refused with the access-denied message";
        }
        EXPECT_EQ(OnDisk(), original);
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, c.mode);
        fs::permissions(path, rw);
    }
}

// The superuser saving an archive that belongs to someone else leaves it
// theirs: the new file has the old one's owner, group and mode.
TEST_F(SafeSave, TheSuperuserSavingAnotherUsersArchiveLeavesItTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    ASSERT_EQ(::chown(path.c_str(), kvtest::kNobody, kvtest::kNobody - 1), 0);
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::permissions(path, mode);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kvtest::kNobody);
    EXPECT_EQ(st.st_gid, kvtest::kNobody - 1);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
}

// At the moment the new file takes the archive's name, it already holds the
// whole new archive and has been flushed; until then the old archive stands.
TEST_F(SafeSave, ASuccessfulSaveIsCompleteOnDiskBeforeTheRename) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    std::vector<kv::FileOp> ops;
    Bytes tempAtRename, targetAtRename;
    kv::SetFileFaultHook([&](kv::FileOp op) {
        ops.push_back(op);
        if (op == kv::FileOp::Rename) {
            // By now the new file has a name beside the archive.
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename() != "test.dat") tempAtRename = kvtest::ReadFileBytes(e.path().string());
            targetAtRename = OnDisk();
        }
        return false;
    });
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    kv::SetFileFaultHook(nullptr);

    EXPECT_TRUE(rec.texts().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->AnyPending());
    const Bytes saved = kvtest::ImageOf(*doc);
    EXPECT_EQ(tempAtRename, saved);
    EXPECT_EQ(targetAtRename, original);
    EXPECT_EQ(OnDisk(), saved);
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
    ASSERT_GE(ops.size(), 5u);
    EXPECT_EQ(ops[ops.size() - 4], kv::FileOp::Flush);
    EXPECT_EQ(ops[ops.size() - 3], kv::FileOp::Lock);
    EXPECT_EQ(ops[ops.size() - 2], kv::FileOp::Rename);
    EXPECT_EQ(ops.back(), kv::FileOp::FlushFolder);
    ExpectEditsOnDisk();
}

// The folder cannot be flushed once the new file has its name (the disk
// reports an error). The new archive is whole, flushed and under the name, so
// the document counts as saved and a later save asks nothing; but until the
// system writes the folder out a crash may undo the save, and the user is told.
TEST_F(SafeSave, AFolderThatCannotBeFlushedAfterTheRenameIsToldOf) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kv::SetFileFaultHook([](kv::FileOp op) { return op == kv::FileOp::FlushFolder; });
    kvtest::MessageRecorder rec;
    EXPECT_TRUE(doc->DoSave(Path()));
    kv::SetFileFaultHook(nullptr);
    EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"The document was saved to " + Path() +
                                                     L", but its folder could not be flushed to the disk (Input/output "
                                                     L"error). Until the system writes the folder out, a crash or power "
                                                     L"failure may undo the save."});
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
    rec.Clear();
    ASSERT_TRUE(ChangeFirstModel(*doc, [](_s3d_model& model) { model.vert.blocks[0].vertices[0].y = 2.5f; }));
    EXPECT_TRUE(doc->DoSave(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
}

// An archive reached through a symbolic link (a game folder that links to the
// modder's working copy): the save replaces the file the link names and
// leaves the link in place.
TEST_F(SafeSave, SavingThroughASymbolicLinkReplacesTheFileItNames) {
    const fs::path real = path;
    path = dir / "link.dat";
    fs::create_symlink("test.dat", path);
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(kvtest::ReadFileBytes(real.string()), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{"link.dat", "test.dat"}));
    ExpectEditsOnDisk();
}

// A name as long as the file system allows still leaves room for the
// temporary file beside it.
TEST_F(SafeSave, AnArchiveWithTheLongestNameSaves) {
    const std::string name = std::string(251, 'a') + ".dat";
    fs::rename(path, dir / name);
    path = dir / name;
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{name}));
}

namespace {

struct FileState {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};
FileState StateOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

}  // namespace

// Where a new file could not stand in the archive's place, the archive is
// written in place as an ordinary user saves it: it keeps its inode, its
// other names, owner, group and mode, the folder holds nothing new, the
// document is saved and the edits are on disk. Each case is set up as the
// superuser and saved by an ordinary user (as "nobody" in a child process).
TEST_F(SafeSave, WhereANewFileCannotTakeTheArchivesPlaceItIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting up another user's files needs the superuser";
    const unsigned nobody = kvtest::kNobody;
    struct Case {
        const char* name;
        mode_t folderMode;
        unsigned folderOwner;
        unsigned fileOwner, fileGroup;
        mode_t fileMode;
        bool secondName;  // a hard link beside the archive
    };
    const std::vector<Case> cases = {
        // The class library's save writes in place when it cannot make its
        // file beside the target.
        {"a folder the user may not write", 0755, 0, nobody, nobody, 0644, false},
        // Desktop editors write in place to keep every name of a file on the
        // same contents ...
        {"an archive with a second name", 0777, 0, nobody, nobody, 0644, true},
        // ... and to keep a file's owner where a new file could not take it:
        // in a sticky folder the rename itself would be refused.
        {"another user's archive in a sticky folder", 01777, 0, 0, 0, 0666, false},
        {"another user's group-writable archive", 0777, 0, 0, nobody, 0664, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(dir, fs::perms::all);
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        const fs::path second = dir / "second name.dat";
        if (c.secondName) fs::create_hard_link(path, second);
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(dir.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folderMode), 0);
        const FileState before = StateOf(path);
        const std::set<std::string> listing = Listing();

        const kvtest::AsUser r = kvtest::RunAsOrdinaryUser([&] {
            kvtest::MessageRecorder rec;
            return doc->OnSaveDocument(Path()) && rec.texts().empty() && !doc->IsModified();
        });
        if (r == kvtest::AsUser::CannotDropRights) GTEST_SKIP() << "cannot give up the superuser's rights here";
        EXPECT_EQ(r, kvtest::AsUser::Passed) << "the save failed or said something";

        const FileState after = StateOf(path);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(Listing(), listing);
        EXPECT_NE(OnDisk(), original);
        if (c.secondName) {
            EXPECT_EQ(kvtest::ReadFileBytes(second.string()), OnDisk());
        }
        ExpectEditsOnDisk();
        ::chmod(dir.c_str(), 0700);
    }
}

// The file system refuses the rename of the new file over the archive (here
// because the archive's name is a mount point): the new archive, whole, is
// copied over the old one in place, and the file under that name has it.
TEST_F(SafeSave, ARefusedRenameIsFollowedByAnInPlaceCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs the superuser";
    const fs::path source = dir / "mounted source.dat";
    fs::copy_file(path, source);
    if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind-mount here";
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{path};
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    EXPECT_EQ(kvtest::ReadFileBytes(source.string()), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{"mounted source.dat", "test.dat"}));
    ExpectEditsOnDisk();
}

// An in-place write that the disk stops part-way (the file size limit
// lowered during the write, past the save's own check of it): the user is
// told that the file on disk may be incomplete, the document keeps its edits,
// and a Save As to another name keeps the work.
TEST_F(SafeSave, AnInPlaceWriteThatFailsPartWaySaysTheFileMayBeIncomplete) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    fs::create_hard_link(path, dir / "second.dat");  // written in place
    kvtest::InProgramProcess([&] {
        kvtest::MessageRecorder rec;
        {
            std::optional<FileSizeLimit> full;
            kv::SetFileFaultHook([&](kv::FileOp op) {
                if (op == kv::FileOp::WriteInPlace && !full) full.emplace(original.size() / 2);
                return false;
            });
            EXPECT_FALSE(doc->OnSaveDocument(Path()));
            kv::SetFileFaultHook(nullptr);
            ASSERT_TRUE(full && full->ok());
        }
        const std::vector<std::wstring> texts = rec.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(L"Failed to save document.", 0), 0u);
        EXPECT_NE(texts[0].find(L"An error occurred while writing " + Path() + L" (File too large)."), std::wstring::npos)
            << kv::WideToUtf8(texts[0]);
        EXPECT_NE(texts[0].find(L"The file on disk may be incomplete"), std::wstring::npos) << kv::WideToUtf8(texts[0]);
        EXPECT_TRUE(doc->IsModified());
        const fs::path elsewhere = dir / "kept.dat";
        rec.Clear();
        ASSERT_TRUE(doc->OnSaveDocument(kv::WideFromPath(elsewhere)));
        EXPECT_TRUE(rec.texts().empty());
        EXPECT_EQ(kvtest::ReadFileBytes(elsewhere.string()), kvtest::ImageOf(*doc));
    });
}

// A full disk stops an in-place write before it touches the archive: the room
// the new bytes need is asked for first, so the archive is as it was.
TEST_F(SafeSave, AnInPlaceWriteWithoutRoomOnTheDiskLeavesTheArchiveAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs the superuser";
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (::mount("korvane-test", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount here";
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{disk};
    // An archive that fills most of the disk, edited to grow by more than
    // the room that is left.
    kvtest::DbpfBuilder b;
    b.Add(kTypeS3D, 7, 0x1000, kvtest::MakeRealisticS3D("Plain", 300));
    b.Add(0x6534284A, 1, 2, Bytes(150 * 1024, 0x5A));
    const Bytes small = b.Build();
    path = disk / "full.dat";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(small.data(), 1, small.size(), f);
        std::fclose(f);
    }
    fs::create_hard_link(path, disk / "second.dat");  // written in place
    auto doc = OpenQuietly();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(GrowFirstModel(*doc, 8000));
    ASSERT_GT(kvtest::ImageOf(*doc).size(), std::size_t{256} << 10);

    kvtest::MessageRecorder rec;
    EXPECT_FALSE(doc->OnSaveDocument(Path()));
    const std::vector<std::wstring> texts = rec.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"There is not enough room on the disk for " + Path()), std::wstring::npos)
        << kv::WideToUtf8(texts[0]);
    EXPECT_NE(texts[0].find(L"The file on disk was not changed."), std::wstring::npos) << kv::WideToUtf8(texts[0]);
    EXPECT_EQ(kvtest::ReadFileBytes(path.string()), small);
    EXPECT_TRUE(doc->IsModified());
}
