// The file size limit (ulimit -f) a user may run the program under. A save
// whose file would pass it is refused before anything is touched, with a
// message that names the limit, and the program goes on; a limit lowered
// while the file is written, which no check beforehand can know of, makes the
// write fail, and the save reports that as it reports a full disk (the tests
// of a disk that refuses part-way do this).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_process.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

class SaveSizeLimit : public kvtest::SafeSaveFixture {
protected:
    std::set<std::string> NamesBeside() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path.parent_path())) names.insert(e.path().filename().string());
        return names;
    }
};

}  // namespace

TEST_F(SaveSizeLimit, ASaveThatWouldPassTheLimitIsRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        bool secondName;  // a hard link: written in place
        bool onTmpfs;
    };
    const std::vector<Case> cases = {
        {"through a new file", false, false},
        {"in place, on the disk of the temporary folder", true, false},
        {"in place, on tmpfs", true, true},
    };
    const fs::path home = dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Unmount {
            fs::path at;
            ~Unmount() {
                if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
            }
        } unmount;
        fs::path folder = home / "plain";
        if (c.onTmpfs) {
            if (::geteuid() != 0) continue;  // mounting needs the superuser
            folder = home / "tmpfs";
            fs::create_directories(folder);
            if (::mount("korvane-test", folder.c_str(), "tmpfs", 0, "size=4m") != 0) continue;
            unmount.at = folder;
        }
        fs::create_directories(folder);
        path = folder / "test.dat";
        WriteOriginal();
        if (c.secondName) fs::create_hard_link(path, folder / "second.dat");
        const std::set<std::string> names = NamesBeside();
        auto doc = OpenAndEdit();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->CommitReplacedEntries());  // the length the save will write
        const std::size_t newSize = kvtest::ImageOf(*doc).size();
        const std::size_t limit = original.size() / 2;
        const std::wstring refused = L"Failed to save document.\n\n" + Path() + L" would be " +
                                     std::to_wstring(newSize) + L" bytes long, more than the file size limit of " +
                                     std::to_wstring(limit) +
                                     L" bytes that this program runs under (ulimit -f). The file on disk was not "
                                     L"changed.";
        kvtest::InProgramProcess([&] {
            kvtest::MessageRecorder rec;
            {
                kvtest::FileSizeLimit below(limit);
                ASSERT_TRUE(below.ok());
                EXPECT_FALSE(doc->OnSaveDocument(Path()));
            }
            EXPECT_EQ(rec.texts(), std::vector<std::wstring>{refused});
            EXPECT_EQ(OnDisk(), original);
            if (c.secondName) {
                EXPECT_EQ(kvtest::ReadFileBytes((path.parent_path() / "second.dat").string()), original);
            }
            EXPECT_EQ(NamesBeside(), names);
            // Without the limit, the same document saves.
            ExpectASecondSaveSucceeds(*doc);
        });
        if (!c.onTmpfs) fs::remove_all(folder);
    }
}
