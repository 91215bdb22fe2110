/*
 * Tests kv::CFile reading, the save path of CDocument::OnSaveDocument, and kv::ByteDigest.
 * FileTest gives each test its own empty folder under the temp directory and clears the file fault
 * hook afterwards. ChunkDocument serializes a list of chunks, one write each, calls a callback
 * after each write and can throw at the end. The fault hook is asked about each kv::FileOp and
 * makes that step fail when it returns true, so tests use it both to record the order of steps and
 * to fail one. The save tests check that the old file stays intact until a rename replaces it, and
 * that a failed save leaves no file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/byte_digest.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/dbpf_builder.h"
#include "support/message_recorder.h"
#include "support/open_files.h"
#include "support/ordinary_user.h"

namespace fs = std::filesystem;

namespace {

// A fresh, empty folder per test, removed afterwards.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep parallel runs and separate tests out of each other's
        // folders. remove_all clears what an earlier run with the same id left behind.
        dir = fs::temp_directory_path() / ("korvane-file-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Resetting the hook keeps a test that ended early from failing steps in the next test.
        kv::SetFileFaultHook(nullptr);
        std::error_code ec;
        // The error_code overload keeps a cleanup failure from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }
    std::wstring Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path p = dir / name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        // An empty byte list leaves an empty file, since fwrite is skipped.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return kv::WideFromPath(p);
    }
    // Only named entries appear, so a nameless temporary file does not show up here. A set makes
    // comparisons independent of directory order.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

// Writes the given chunks one Write call each, and can look around while it does.
class ChunkDocument : public CDocument {
public:
    // afterWrite runs after each chunk, so a test can look at the disk mid-save. thenThrow runs
    // after the last chunk, to act as a serializer that refuses to store.
    void Serialize(CArchive& ar) override {
        for (const auto& c : chunks) {
            ar.Write(c.data(), c.size());
            if (afterWrite) afterWrite();
        }
        if (thenThrow) thenThrow();
    }
    std::vector<std::vector<std::uint8_t>> chunks;
    std::function<void()> afterWrite;
    std::function<void()> thenThrow;
};

// Contains a zero byte and 0xFF, so comparisons cover non-text bytes.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's', 0, 0xFF};

}  // namespace

TEST_F(FileTest, ReadsByNameWithLengthAndStopsAtTheEnd) {
    std::wstring path = Write("Models.SC4Model", {1, 2, 3, 4, 5});
    kv::CFile f;
    ASSERT_TRUE(f.OpenForRead(path));
    EXPECT_EQ(f.GetFileName(), L"Models.SC4Model");
    EXPECT_EQ(f.GetFilePath(), path);
    EXPECT_EQ(f.GetLength(), 5u);
    std::uint8_t buf[8] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    // Five bytes were asked for but only two remain after the first three; buf[4] then holds the
    // file's last byte.
    EXPECT_EQ(f.Read(buf + 3, 5), 2u);
    EXPECT_EQ(buf[4], 5);
    EXPECT_EQ(f.Read(buf, 1), 0u);
}

TEST_F(FileTest, RefusesMissingFilesAndFolders) {
    kv::CFile f;
    EXPECT_FALSE(f.OpenForRead(kv::WideFromPath(dir / "missing.dat")));
    EXPECT_FALSE(f.OpenForRead(kv::WideFromPath(dir)));
    // A failed open leaves a length of 0 and makes reads return 0.
    EXPECT_EQ(f.GetLength(), 0u);
    std::uint8_t b;
    EXPECT_EQ(f.Read(&b, 1), 0u);
}

TEST_F(FileTest, LengthIsSixtyFourBits) {
    fs::path p = dir / "huge.dat";
    Write("huge.dat", {});
    std::error_code ec;
    // 2^32 + 5 bytes: a length cut to 32 bits would read 5.
    fs::resize_file(p, (std::uint64_t{1} << 32) + 5, ec);  // sparse: takes no space
    if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
    kv::CFile f;
    ASSERT_TRUE(f.OpenForRead(kv::WideFromPath(p)));
    EXPECT_EQ(f.GetLength(), (std::uint64_t{1} << 32) + 5);
}

TEST_F(FileTest, NonAsciiNamesSurviveTheRoundTrip) {
    std::wstring path = Write("H\xC3\xA4user \xE2\x80\x93 Paket.dat", {7});
    kv::CFile f;
    ASSERT_TRUE(f.OpenForRead(path));
    EXPECT_EQ(f.GetFileName(), L"H\u00e4user \u2013 Paket.dat");
}

TEST_F(FileTest, InjectedReadFailureGivesAShortRead) {
    std::wstring path = Write("a.dat", std::vector<std::uint8_t>(100, 1));
    kv::CFile f;
    ASSERT_TRUE(f.OpenForRead(path));
    // The first hook fails only reads, giving a short count. The second fails only opens.
    kv::SetFileFaultHook([](kv::FileOp op) { return op == kv::FileOp::Read; });
    std::vector<std::uint8_t> buf(100);
    EXPECT_LT(f.Read(buf.data(), buf.size()), 100u);
    kv::SetFileFaultHook([](kv::FileOp op) { return op == kv::FileOp::OpenRead; });
    EXPECT_FALSE(f.OpenForRead(path));
}

TEST_F(FileTest, SaveWritesATemporaryFileBesideTheTargetAndRenamesItLast) {
    std::wstring target = Write("archive.dat", kOld);
    ChunkDocument doc;
    doc.chunks = {{'n', 'e', 'w'}, {' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}};
    std::vector<std::set<std::string>> listings;
    std::vector<std::vector<std::uint8_t>> targetDuringWrite;
    std::vector<std::vector<std::uint64_t>> unnamedDuringWrite;
    doc.afterWrite = [&] {
        listings.push_back(Listing());
        targetDuringWrite.push_back(kvtest::ReadFileBytes(kv::WideToUtf8(target)));
        unnamedDuringWrite.push_back(kvtest::UnnamedFileSizesIn(dir));
    };
    std::vector<kv::FileOp> ops;
    // Returning false lets every step succeed, so the hook only records the steps.
    kv::SetFileFaultHook([&](kv::FileOp op) {
        if (op != kv::FileOp::Unnamed) ops.push_back(op);  // a question about the file system, not a step
        return false;
    });
    doc.SetModifiedFlag(true);
    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc.OnSaveDocument(target));

    EXPECT_TRUE(rec.boxes().empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(kvtest::ReadFileBytes(kv::WideToUtf8(target)),
              (std::vector<std::uint8_t>{'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    // While writing, the old file stood untouched and the new bytes went to a
    // second file in the same folder, one without a name there: a save that
    // is killed part-way leaves nothing behind.
    ASSERT_EQ(listings.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(targetDuringWrite[k], kOld);
        EXPECT_EQ(listings[k], (std::set<std::string>{"archive.dat"}));
    }
    // The nameless file holds 3 bytes after the first chunk and 3 + 8 = 11 after the second.
    EXPECT_EQ(unnamedDuringWrite[0], std::vector<std::uint64_t>{3});
    EXPECT_EQ(unnamedDuringWrite[1], std::vector<std::uint64_t>{11});
    EXPECT_TRUE(kvtest::UnnamedFileSizesIn(dir).empty());
    EXPECT_EQ(Listing(), (std::set<std::string>{"archive.dat"}));
    // The rename comes after every write, the flush and the lock that keeps
    // another save out from the last check to the rename; only the flush of
    // the folder, which makes the rename itself durable, follows it.
    ASSERT_GE(ops.size(), 7u);
    EXPECT_EQ(ops[0], kv::FileOp::CreateTemp);
    EXPECT_EQ(ops[ops.size() - 4], kv::FileOp::Flush);
    EXPECT_EQ(ops[ops.size() - 3], kv::FileOp::Lock);
    EXPECT_EQ(ops[ops.size() - 2], kv::FileOp::Rename);
    EXPECT_EQ(ops.back(), kv::FileOp::FlushFolder);
    // Everything between the create and the flush is a write.
    for (std::size_t k = 1; k + 4 < ops.size(); ++k) EXPECT_EQ(ops[k], kv::FileOp::Write);
}

TEST_F(FileTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
    std::wstring target = Write("perm.dat", kOld);
    fs::permissions(dir / "perm.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ChunkDocument doc;
    doc.chunks = {{1}};
    ASSERT_TRUE(doc.OnSaveDocument(target));
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(dir / "perm.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileTest, SavingThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    Write("real.dat", kOld);
    fs::create_symlink(dir / "real.dat", dir / "link.dat");
    ChunkDocument doc;
    doc.chunks = {{'n', 'e', 'w'}};
    ASSERT_TRUE(doc.OnSaveDocument(kv::WideFromPath(dir / "link.dat")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    // Three bytes in the real file show the new content went through the link to it.
    EXPECT_EQ(fs::file_size(dir / "real.dat"), 3u);
    EXPECT_EQ(Listing(), (std::set<std::string>{"link.dat", "real.dat"}));
}

// Whatever step fails, the file on disk is the one that was there before,
// byte for byte, nothing is left beside it, and the document stays modified.
// (A file that exists and cannot get a new file beside it is written in
// place: see the tests of that below.)
TEST_F(FileTest, AFailedSaveLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        kv::FileOp op;
        // With four chunks, a failAt of 3 fails the third write after two have succeeded.
        int failAt;  // fail the n-th time the operation is asked for (1-based)
        bool newFileOnly;
    };
    const std::vector<Case> cases = {
        {"create", kv::FileOp::CreateTemp, 1, true}, {"first write", kv::FileOp::Write, 1, false},
        {"later write", kv::FileOp::Write, 3, false}, {"flush", kv::FileOp::Flush, 1, false},
        {"rename", kv::FileOp::Rename, 1, false},
    };
    for (bool exists : {true, false}) {
        for (const Case& c : cases) {
            // A create failure is only tried for a new target, since an existing file takes the
            // in-place path then.
            if (exists && c.newFileOnly) continue;
            SCOPED_TRACE(std::string(c.name) + (exists ? " over an existing file" : " to a new file"));
            // Clears the target left by the previous case.
            fs::remove(dir / "target.dat");
            std::wstring target = exists ? Write("target.dat", kOld) : kv::WideFromPath(dir / "target.dat");
            ChunkDocument doc;
            doc.chunks = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}};
            doc.SetModifiedFlag(true);
            int seen = 0;
            // seen counts only the chosen operation, so exactly its failAt-th call fails.
            kv::SetFileFaultHook([&](kv::FileOp op) { return op == c.op && ++seen == c.failAt; });
            kvtest::MessageRecorder rec;
            EXPECT_FALSE(doc.OnSaveDocument(target));
            // Cleared before the checks so reading the target back is not failed by the hook.
            kv::SetFileFaultHook(nullptr);

            // Shows the save got as far as the step meant to fail.
            EXPECT_EQ(seen, c.failAt);
            EXPECT_TRUE(doc.IsModified());
            ASSERT_EQ(rec.boxes().size(), 1u);
            EXPECT_EQ(rec.boxes()[0].text.rfind(L"Failed to save document.", 0), 0u) << kv::WideToUtf8(rec.boxes()[0].text);
            if (exists) {
                EXPECT_EQ(kvtest::ReadFileBytes(kv::WideToUtf8(target)), kOld);
                EXPECT_EQ(Listing(), (std::set<std::string>{"target.dat"}));
            } else {
                EXPECT_TRUE(Listing().empty());
            }
        }
    }
}

TEST_F(FileTest, ASerializeThatRefusesToStoreLeavesTheTargetAsItWas) {
    std::wstring target = Write("target.dat", kOld);
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        {"archive", [] { throw CArchiveException(CArchiveException::genericException); }, {L"Failed to save document."}},
        {"user", [] { throw CUserException(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkDocument doc;
        doc.chunks = {{1, 2, 3}};
        doc.thenThrow = c.thrower;
        kvtest::MessageRecorder rec;
        EXPECT_FALSE(doc.OnSaveDocument(target));
        EXPECT_EQ(rec.texts(), c.expected);
        EXPECT_EQ(kvtest::ReadFileBytes(kv::WideToUtf8(target)), kOld);
        EXPECT_EQ(Listing(), (std::set<std::string>{"target.dat"}));
    }
}

TEST_F(FileTest, SavingIntoAFolderThatDoesNotExistFailsWithAMessage) {
    ChunkDocument doc;
    doc.chunks = {{1}};
    kvtest::MessageRecorder rec;
    // The parent folder is missing, so the save fails and shows one box.
    EXPECT_FALSE(doc.OnSaveDocument(kv::WideFromPath(dir / "no such folder" / "x.dat")));
    EXPECT_EQ(rec.boxes().size(), 1u);
}

// A file's bytes are known again by their digest however they were read or
// written: in one piece or many, cut anywhere. One byte changed, anywhere,
// or bytes moved, or a byte more, is another digest.
TEST(ByteDigest, TheSameBytesInAnyPiecesGiveTheSameDigestAndAnyChangeAnother) {
    std::vector<std::uint8_t> bytes(1000);
    // Byte k is (k * 131 + 7) mod 256, so the bytes vary across the buffer.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + 7);
    const auto digest = [](const std::vector<std::uint8_t>& b, std::vector<std::size_t> cuts) {
        kv::ByteDigest d;
        std::size_t at = 0;
        // The size is appended as the last cut, so the final piece runs to the end. Repeated cuts
        // such as {100, 100, 999} pass an empty piece.
        cuts.push_back(b.size());
        for (std::size_t cut : cuts) {
            d.Update(b.data() + at, cut - at);
            at = cut;
        }
        return d.Value();
    };
    const std::uint64_t whole = digest(bytes, {});
    for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
             {1}, {63}, {64}, {65}, {1, 2, 3, 130}, {100, 100, 999}, {500}, {64, 128, 192, 256}})
        EXPECT_EQ(digest(bytes, cuts), whole);

    // Starts with the unchanged digest. Five single-bit changes, the swap, the extra byte and the
    // empty input should each add one, giving 9.
    std::set<std::uint64_t> others{whole};
    for (std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{500}, std::size_t{999}}) {
        auto changed = bytes;
        changed[at] ^= 1;
        others.insert(digest(changed, {}));
    }
    auto moved = bytes;
    // Swaps the first 64 bytes with the next 64.
    std::swap_ranges(moved.begin(), moved.begin() + 64, moved.begin() + 64);  // two whole stripes change places
    others.insert(digest(moved, {}));
    auto longer = bytes;
    longer.push_back(0);
    others.insert(digest(longer, {}));
    others.insert(digest({}, {}));
    EXPECT_EQ(others.size(), 9u);
}
