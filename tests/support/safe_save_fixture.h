#pragma once
// A folder with a small real archive in it, opened and edited as the program
// does, for tests of what Save leaves on disk.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "support/s3d_builder.h"

namespace kvtest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes ValidArchive() {
    DbpfBuilder b;
    b.Add(kTypeS3D, 7, 0x1000, MakeRealisticS3D("Plain", 300));
    b.Add(kTypeS3D, 7, 0x2000, CompressEntry(MakeRealisticS3D("Packed", 2000)));
    b.Add(0x6534284A, 1, 2, Bytes(5000, 0x5A));
    b.AddDir();
    return b.Build();
}

class SafeSaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("korvane-save-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        original = ValidArchive();
        path = dir / "test.dat";
        WriteOriginal();
    }
    void TearDown() override {
        kv::SetFileFaultHook(nullptr);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    void WriteOriginal() {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(original.data(), 1, original.size(), f);
        std::fclose(f);
    }
    std::wstring Path() const { return kv::WideFromPath(path); }

    // Opens the archive on disk and edits both models: the plain one in place,
    // the compressed one at a new size, so a save has a pending entry to lay
    // out first.
    std::unique_ptr<CDATDoc> OpenAndEdit() {
        auto doc = std::make_unique<CDATDoc>();
        MessageRecorder rec;
        if (!doc->OnOpenDocument(Path())) return nullptr;
        doc->SetPathName(Path());
        for (std::uint32_t row : {0u, 1u}) {
            bool compressed = false;
            std::uint32_t size = 0;
            auto model = doc->LoadModel(row, compressed, size);
            if (!model) return nullptr;
            for (auto& v : model->vert.blocks[0].vertices) v.x = 1.25f;
            if (!doc->StoreModel(row, std::move(model), compressed, size)) return nullptr;
        }
        doc->SetModifiedFlag(true);
        EXPECT_TRUE(doc->HasPending(1));
        EXPECT_TRUE(rec.texts().empty());
        return doc;
    }

    // Opens the archive on disk as it is, without a word.
    std::unique_ptr<CDATDoc> OpenQuietly() {
        auto doc = std::make_unique<CDATDoc>();
        MessageRecorder quiet;
        if (!doc->OnOpenDocument(Path())) return nullptr;
        doc->SetPathName(Path());
        return doc;
    }
    // Stores the document's first model again after `change`, and marks the
    // document modified.
    static bool ChangeFirstModel(CDATDoc& doc, const std::function<void(_s3d_model&)>& change) {
        bool compressed = false;
        std::uint32_t size = 0;
        auto model = doc.LoadModel(0, compressed, size);
        if (!model) return false;
        change(*model);
        if (!doc.StoreModel(0, std::move(model), compressed, size)) return false;
        doc.SetModifiedFlag(true);
        return true;
    }
    // Lets the first model grow to `vertices` vertices and lays the archive
    // out anew, so the new image is longer than the file.
    static bool GrowFirstModel(CDATDoc& doc, std::size_t vertices) {
        return ChangeFirstModel(doc,
                                [&](_s3d_model& model) {
                                    auto& list = model.vert.blocks[0].vertices;
                                    while (list.size() < vertices) list.push_back(list.front());
                                    model.vert.blocks[0].vertexCount = static_cast<std::uint16_t>(list.size());
                                }) &&
               doc.CommitReplacedEntries();
    }

    Bytes OnDisk() const { return ReadFileBytes(path.string()); }
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    // What a failed save must leave: the old file, alone, and a message that
    // says the save failed and the file was not touched.
    void ExpectUntouched(const MessageRecorder& rec, const std::wstring& reason) {
        EXPECT_EQ(OnDisk(), original);
        EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
        const std::vector<std::wstring> texts = rec.texts();
        ASSERT_EQ(texts.size(), 1u);
        const std::wstring& text = texts[0];
        EXPECT_EQ(text.rfind(L"Failed to save document.", 0), 0u) << kv::WideToUtf8(text);
        EXPECT_NE(text.find(reason), std::wstring::npos) << kv::WideToUtf8(text);
    }

    // After a failure the document still holds its edits: a second save,
    // with the disk behaving, writes them, and the result opens again.
    void ExpectASecondSaveSucceeds(CDATDoc& doc) {
        EXPECT_TRUE(doc.IsModified());
        kv::SetFileFaultHook(nullptr);
        MessageRecorder rec;
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
        EXPECT_TRUE(rec.texts().empty());
        EXPECT_EQ(OnDisk(), ImageOf(doc));
        ExpectEditsOnDisk();
    }

    void ExpectEditsOnDisk() {
        MessageRecorder rec;
        CDATDoc again;
        ASSERT_TRUE(again.OnOpenDocument(Path()));
        ASSERT_EQ(again.m_nModels, 2u);
        for (std::uint32_t row : {0u, 1u}) {
            bool compressed = false;
            std::uint32_t size = 0;
            auto model = again.LoadModel(row, compressed, size);
            ASSERT_TRUE(model);
            EXPECT_EQ(compressed, row == 1);
            EXPECT_EQ(model->vert.blocks[0].vertices.back().x, 1.25f);
        }
        EXPECT_TRUE(rec.texts().empty());
    }

    fs::path dir, path;
    Bytes original;
};

// Lowers the largest file this process may write (ulimit -f) while it lives,
// as a user or another program (prlimit) may do.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

}  // namespace kvtest
