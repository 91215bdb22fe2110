// An archive written in place (it has a second name here) on disks where a
// write can run out of room although its room was reserved: a copy-on-write
// file system, one that cannot reserve, a sparse archive whose holes need
// room too. After a failed in-place save the original is still to be had:
// in the archive itself, put back from a copy kept beside it, or, when even
// that fails, in that copy, which the message names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/program_process.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Bytes;

class InPlaceSave : public kvtest::SafeSaveFixture {
protected:
    // The files beside the archive that this program made: its own, and a
    // copy it kept for the user.
    std::vector<fs::path> CopiesBeside() const {
        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".test.dat.korvane-", 0) == 0 || name.rfind("test.dat.korvane-kept-", 0) == 0)
                copies.push_back(e.path());
        }
        return copies;
    }
};

// Mounts a file system for one test and takes it away again.
struct Mount {
    fs::path at;
    bool mounted = false;
    ~Mount() {
        if (mounted) ::umount2(at.c_str(), 0) == 0 || ::umount2(at.c_str(), MNT_DETACH);
    }
};

// Fills the file system at `folder` with a file until `leave` bytes are free.
void FillUpTo(const fs::path& folder, std::uint64_t leave, const char* name = "filler") {
    ::sync();  // what is written so far takes its room first
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(folder.c_str(), &vfs), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (free <= leave) return;
    std::FILE* f = std::fopen((folder / name).c_str(), "wb");
    ASSERT_TRUE(f);
    const std::vector<char> chunk(1 << 16, 0x11);
    for (std::uint64_t left = free - leave; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (std::fwrite(chunk.data(), 1, n, f) != n) break;
        left -= n;
    }
    std::fclose(f);
    ::sync();
}

}  // namespace

// A file system that cannot reserve room (as FUSE ones without
// FALLOC_FL_KEEP_SIZE): the original is copied first, beside the archive, or
// in memory where the folder takes no new file. The disk then takes only
// part of the new bytes (a real short write, then a refusal). The original
// is put back: the archive, and its second name, hold it, nothing is left
// beside it, and the message says so. When putting it back fails too, the
// copy beside the archive stays and the message names it.
TEST_F(InPlaceSave, AWriteThatFailsPartWayIsUndoneFromACopyOfTheOriginal) {
    struct Case {
        const char* name;
        bool putBackFails;
        bool folderClosed;  // saved by an ordinary user who may not write the folder
    };
    const std::vector<Case> cases = {
        {"copy beside, put back", false, false},
        {"copy beside, putting back fails", true, false},
        {"copy in memory, put back", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderClosed && ::geteuid() != 0) continue;  // needs the superuser to set up
        ::chmod(dir.c_str(), 0700);
        for (const fs::path& p : CopiesBeside()) fs::remove(p);
        fs::remove(dir / "second.dat");
        WriteOriginal();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(GrowFirstModel(*doc, 3300));
        const std::size_t newSize = kvtest::ImageOf(*doc).size();
        ASSERT_GT(newSize, original.size() + 4096);
        fs::create_hard_link(path, dir / "second.dat");
        if (c.folderClosed) {
            ASSERT_EQ(::chown(path.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        }
        const std::wstring failed =
            L"Failed to save document.\n\nAn error occurred while writing " + Path() + L" (File too large).";
        const std::wstring putBack =
            failed + L" The file on disk was changed part-way and then put back: it holds what it held before this save.";
        std::vector<std::wstring> texts;
        // The disk takes part of the new bytes: the file size limit is lowered
        // once the write has begun, past the save's own check of it.
        auto save = [&] {
            std::optional<kvtest::FileSizeLimit> full;
            kv::SetFileFaultHook([&](kv::FileOp op) {
                if (op == kv::FileOp::WriteInPlace && !full) full.emplace((original.size() + newSize) / 2);
                return op == kv::FileOp::Reserve || (c.putBackFails && op == kv::FileOp::PutBack);
            });
            kvtest::MessageRecorder rec;
            const bool saved = doc->OnSaveDocument(Path());
            kv::SetFileFaultHook(nullptr);
            texts = rec.texts();
            return full && full->ok() && !saved && doc->IsModified();
        };
        kvtest::InProgramProcess([&] {
            if (c.folderClosed) {
                const kvtest::AsUser r = kvtest::RunAsOrdinaryUser([&] { return save() && texts == std::vector{putBack}; });
                if (r == kvtest::AsUser::CannotDropRights) return;
                EXPECT_EQ(r, kvtest::AsUser::Passed) << "the save did not fail with the put-back message";
                return;
            }
            EXPECT_TRUE(save());
            if (!c.putBackFails) {
                EXPECT_EQ(texts, std::vector{putBack});
                return;
            }
            const std::vector<fs::path> copies = CopiesBeside();
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(texts, std::vector<std::wstring>{failed + L" The file on disk may be incomplete; its contents "
                                                                L"before this save are kept in " +
                                                       kv::WideFromPath(copies[0]) +
                                                       L". Save the document under another name with Save As to keep "
                                                       L"your work."});
        });
        if (!c.putBackFails) {
            EXPECT_EQ(OnDisk(), original);
            EXPECT_EQ(kvtest::ReadFileBytes((dir / "second.dat").string()), original);
            EXPECT_EQ(Listing(), (std::set<std::string>{"second.dat", "test.dat"}));
        } else {
            const std::vector<fs::path> copies = CopiesBeside();
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(kvtest::ReadFileBytes(copies[0].string()), original);
            EXPECT_NE(OnDisk(), original);
        }
    }
}

// A sparse archive (a long run of zeros between two entries that takes no
// room on the disk) on a full tmpfs. Rewriting it in place needs room
// for the holes as well; the reservation asks for all of it, so the full disk
// stops the save before the archive is touched.
TEST_F(InPlaceSave, TheHolesOfASparseArchiveAreReservedToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs the superuser";
    Mount disk{dir / "disk"};
    fs::create_directories(disk.at);
    if (::mount("korvane-test", disk.at.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "cannot mount tmpfs here";
    disk.mounted = true;

    // The archive of the fixture with 256 KiB of zeros after its first entry,
    // written as a hole.
    constexpr std::uint32_t kHole = 256 * 1024;
    Bytes sparse = original;
    const std::uint32_t count = kvtest::ReadU32(original, 36), indexAt = kvtest::ReadU32(original, 40);
    const std::uint32_t firstEnd = kvtest::ReadU32(original, indexAt + 12) + kvtest::ReadU32(original, indexAt + 16);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t at = indexAt + 20 * k + 12;
        const std::uint32_t offset = kvtest::ReadU32(original, at);
        if (offset >= firstEnd) kvtest::WriteU32(sparse, at, offset + kHole);
    }
    kvtest::WriteU32(sparse, 40, indexAt + kHole);
    path = disk.at / "sparse.dat";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, sparse.data(), firstEnd, 0), static_cast<ssize_t>(firstEnd));
        const std::size_t rest = sparse.size() - firstEnd;
        ASSERT_EQ(::pwrite(fd, sparse.data() + firstEnd, rest, firstEnd + kHole), static_cast<ssize_t>(rest));
        ::close(fd);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{kHole} / 2) << "not sparse here";
    const Bytes before = OnDisk();
    fs::create_hard_link(path, disk.at / "second.dat");  // written in place
    FillUpTo(disk.at, 0);

    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    kvtest::MessageRecorder rec;
    EXPECT_FALSE(doc->OnSaveDocument(Path()));
    EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"Failed to save document.\n\nThere is not enough room on the disk "
                                                     L"for " + Path() + L" (No space left on device). The file on disk "
                                                     L"was not changed."});
    EXPECT_EQ(OnDisk(), before);
    EXPECT_TRUE(doc->IsModified());
}

namespace {

// An archive of some megabytes (one model and a large entry of random bytes)
// on a disk of `type`, made in an image and mounted for the test, with a
// second name, so that it is written in place, and the disk filled until
// `leave` bytes are free. The edit leaves its length as it is. Empty when it
// is saved; else why the test cannot run here.
class NearlyFullDisk {
public:
    std::string Make(const fs::path& dir, const std::string& type, const std::string& mkfs, std::uint64_t size,
                     std::uint64_t archive, std::uint64_t leave) {
        if (::geteuid() != 0) return "mounting a disk image needs the superuser";
        const std::string tool = mkfs.substr(0, mkfs.find(' '));
        if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return tool + " is missing";
        const fs::path image = dir / (type + ".img");
        {
            std::FILE* f = std::fopen(image.c_str(), "wb");
            if (!f) return "cannot make the image";
            std::fclose(f);
            fs::resize_file(image, size);
        }
        if (std::system((mkfs + " '" + image.string() + "' >/dev/null 2>&1").c_str()) != 0)
            return tool + " could not make a file system here";
        disk.at = dir / type;
        fs::create_directories(disk.at);
        if (std::system(("mount -t " + type + " -o loop '" + image.string() + "' '" + disk.at.string() + "' 2>/dev/null")
                            .c_str()) != 0)
            return "cannot loop-mount " + type + " here";
        disk.mounted = true;
        Bytes big(archive);
        std::mt19937 random(29);
        for (auto& b : big) b = static_cast<std::uint8_t>(random());
        kvtest::DbpfBuilder b;
        b.Add(kTypeS3D, 7, 0x1000, kvtest::MakeRealisticS3D("Plain", 300));
        b.Add(0x6534284A, 1, 2, big);
        bytes = b.Build();
        path = disk.at / "big.dat";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return "cannot write on the new disk";
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        fs::create_hard_link(path, disk.at / "second.dat");
        // Most of the room at once where the disk can give it so, the rest
        // written.
        ::sync();
        struct statvfs vfs {};
        if (::statvfs(disk.at.c_str(), &vfs) != 0) return "cannot read the disk's room";
        const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (free > leave + (8u << 20)) {
            const int fd = ::open((disk.at / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) {
                (void)::fallocate(fd, 0, 0, static_cast<off_t>(free - leave - (4u << 20)));
                ::close(fd);
            }
        }
        FillUpTo(disk.at, leave, "filler2");
        return {};
    }

    Mount disk;
    fs::path path;
    Bytes bytes;
};

}  // namespace

// The case met on a real disk: a hard-linked archive of 18.5 MB on btrfs
// with 6 MB free. Every byte overwritten there needs new room, which the
// reservation cannot promise. Either the save finds the room and the new
// archive is on disk, or it fails and the original is back in place; never
// half of each, and nothing is left beside the archive.
TEST_F(InPlaceSave, ACopyOnWriteDiskWithoutRoomKeepsTheOriginal) {
    NearlyFullDisk disk;
    const std::string why = disk.Make(dir, "btrfs", "mkfs.btrfs -q", 120u << 20, 18'500'000, 6u << 20);
    if (!why.empty()) GTEST_SKIP() << why;
    original = disk.bytes;
    path = disk.path;

    auto doc = OpenQuietly();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ChangeFirstModel(*doc, [](_s3d_model& model) {
        for (auto& v : model.vert.blocks[0].vertices) v.x = 1.25f;
    }));

    kvtest::MessageRecorder rec;
    const bool saved = doc->OnSaveDocument(Path());
    const std::vector<std::wstring> texts = rec.texts();
    if (saved) {
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(L"put back: it holds what it held before this save."), std::wstring::npos)
            << kv::WideToUtf8(texts[0]);
        EXPECT_TRUE(OnDisk() == original) << "the archive on disk is neither the old one nor the new one";
        EXPECT_TRUE(doc->IsModified());
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.disk.at)) names.insert(e.path().filename().string());
    names.erase("filler");
    names.erase("filler2");
    EXPECT_EQ(names, (std::set<std::string>{"big.dat", "second.dat"}));

    // Where neither the reservation nor the copy beside finds room, the
    // original could not be put back from memory either: rewriting a block
    // needs new room here. Such a save does not begin.
    for (const std::vector<kv::FileOp>& failing :
         {std::vector<kv::FileOp>{kv::FileOp::ReserveNoRoom}, std::vector<kv::FileOp>{kv::FileOp::Reserve, kv::FileOp::CopyBeside}}) {
        SCOPED_TRACE(failing.size() == 1 ? "no room to reserve" : "no room for the copy beside");
        // The archive as the save above left it: rewriting it on this full
        // disk could itself find no room.
        const Bytes before = OnDisk();
        auto again = OpenQuietly();
        ASSERT_TRUE(again);
        ASSERT_TRUE(ChangeFirstModel(*again, [](_s3d_model& model) {
            for (auto& v : model.vert.blocks[0].vertices) v.x += 2.5f;
        }));
        kv::SetFileFaultHook(
            [&](kv::FileOp op) { return std::find(failing.begin(), failing.end(), op) != failing.end(); });
        kvtest::MessageRecorder refused;
        EXPECT_FALSE(again->OnSaveDocument(Path()));
        kv::SetFileFaultHook(nullptr);
        EXPECT_EQ(refused.texts(), std::vector<std::wstring>{L"Failed to save document.\n\nThere is not enough room on "
                                                             L"the disk for " + Path() + L" (No space left on device). "
                                                             L"The file on disk was not changed."});
        EXPECT_TRUE(OnDisk() == before);
    }
}

// A nearly full disk and an edit that does not make the archive longer. Where
// the reservation finds no room although the write needs no block the archive
// lacks (XFS asks for room even for those), or where the copy beside the
// archive finds no room (ext3 cannot reserve, so a copy is made), the original
// is kept in memory and the save goes on: the archive is saved and nothing is
// made beside it; a write that then fails part-way is put back from memory. A
// longer archive needs new room, and the save that finds none stops before it
// touches the archive.
TEST_F(InPlaceSave, ANearlyFullDiskKeepsTheOriginalInMemoryAndGoesOn) {
    enum class Outcome { Saved, PutBack, Refused };
    struct Case {
        const char* name;
        std::vector<kv::FileOp> failing;
        bool grows;
        bool writeFails;  // part-way, past the save's checks
        Outcome outcome;
    };
    const std::vector<kv::FileOp> noRoomToReserve = {kv::FileOp::ReserveNoRoom};
    const std::vector<kv::FileOp> noRoomBeside = {kv::FileOp::Reserve, kv::FileOp::CopyBeside};
    const std::vector<Case> cases = {
        {"the reservation finds no room", noRoomToReserve, false, false, Outcome::Saved},
        {"the reservation finds no room, the write fails", noRoomToReserve, false, true, Outcome::PutBack},
        {"the reservation finds no room for a longer archive", noRoomToReserve, true, false, Outcome::Refused},
        {"the copy beside finds no room", noRoomBeside, false, false, Outcome::Saved},
        {"the copy beside finds no room, the write fails", noRoomBeside, false, true, Outcome::PutBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "second.dat");
        WriteOriginal();
        auto doc = OpenQuietly();
        ASSERT_TRUE(doc);
        if (c.grows) {
            ASSERT_TRUE(GrowFirstModel(*doc, 3300));
        } else {
            ASSERT_TRUE(ChangeFirstModel(*doc, [](_s3d_model& model) {
                for (auto& v : model.vert.blocks[0].vertices) v.x = 1.25f;
            }));
            ASSERT_EQ(kvtest::ImageOf(*doc).size(), original.size());
        }
        fs::create_hard_link(path, dir / "second.dat");  // written in place
        const std::set<std::string> names = Listing();
        const std::wstring failed = L"Failed to save document.\n\n";
        kvtest::InProgramProcess([&] {
            std::optional<kvtest::FileSizeLimit> full;
            std::set<std::string> namesDuringWrite;
            kv::SetFileFaultHook([&](kv::FileOp op) {
                if (op == kv::FileOp::WriteInPlace && namesDuringWrite.empty()) {
                    namesDuringWrite = Listing();
                    if (c.writeFails) full.emplace(original.size() / 2);
                }
                if (op == kv::FileOp::PutBack) full.reset();
                return std::find(c.failing.begin(), c.failing.end(), op) != c.failing.end();
            });
            kvtest::MessageRecorder rec;
            const bool saved = doc->OnSaveDocument(Path());
            kv::SetFileFaultHook(nullptr);
            switch (c.outcome) {
            case Outcome::Saved:
                EXPECT_TRUE(saved);
                EXPECT_TRUE(rec.texts().empty());
                EXPECT_EQ(namesDuringWrite, names) << "a copy was made beside the archive";
                break;
            case Outcome::PutBack:
                EXPECT_FALSE(saved);
                EXPECT_EQ(rec.texts(), std::vector<std::wstring>{failed + L"An error occurred while writing " + Path() +
                                                                 L" (File too large). The file on disk was changed "
                                                                 L"part-way and then put back: it holds what it held "
                                                                 L"before this save."});
                EXPECT_EQ(namesDuringWrite, names) << "a copy was made beside the archive";
                break;
            case Outcome::Refused:
                EXPECT_FALSE(saved);
                EXPECT_EQ(rec.texts(), std::vector<std::wstring>{failed + L"There is not enough room on the disk for " +
                                                                 Path() + L" (No space left on device). The file on "
                                                                 L"disk was not changed."});
                EXPECT_TRUE(namesDuringWrite.empty()) << "the archive was written";
                break;
            }
        });
        EXPECT_EQ(Listing(), names);
        const Bytes expected = c.outcome == Outcome::Saved ? kvtest::ImageOf(*doc) : original;
        EXPECT_EQ(OnDisk(), expected);
        EXPECT_EQ(kvtest::ReadFileBytes((dir / "second.dat").string()), expected);
    }
}

// The cases met on real disks: a hard-linked archive on a nearly full XFS
// (which refuses to reserve even the blocks the archive has) and on a nearly
// full ext3 (which cannot reserve, and has no room for a copy beside it),
// edited without growing, is saved, and nothing is left beside it.
TEST_F(InPlaceSave, ANearlyFullXfsOrExt3DiskSavesAnEditThatDoesNotGrowTheArchive) {
    struct Case {
        const char* type;
        const char* mkfs;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"xfs", "mkfs.xfs -q -f", 300u << 20},
        {"ext3", "mkfs.ext3 -q -F", 64u << 20},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NearlyFullDisk disk;
        const std::string why = disk.Make(dir, c.type, c.mkfs, c.size, 8u << 20, 2u << 20);
        if (!why.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.type + ": " + why;
            continue;
        }
        path = disk.path;
        original = disk.bytes;
        auto doc = OpenQuietly();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(ChangeFirstModel(*doc, [](_s3d_model& model) {
            for (auto& v : model.vert.blocks[0].vertices) v.x = 1.25f;
        }));
        ASSERT_EQ(kvtest::ImageOf(*doc).size(), original.size());
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(disk.disk.at)) names.insert(e.path().filename().string());
        kvtest::MessageRecorder rec;
        EXPECT_TRUE(doc->OnSaveDocument(Path()));
        EXPECT_TRUE(rec.texts().empty()) << kv::WideToUtf8(rec.texts().empty() ? L"" : rec.texts()[0]);
        EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
        EXPECT_EQ(kvtest::ReadFileBytes((disk.disk.at / "second.dat").string()), OnDisk());
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(disk.disk.at)) after.insert(e.path().filename().string());
        EXPECT_EQ(after, names);
        path = dir / "test.dat";
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}
