// Save in the running program under a file size limit the program was
// started under: a save past the limit is refused or fails with a message,
// and the program lives on.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/qt/std_ids.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using kvtest::AppRun;

class SaveWaits : public ::testing::Test {
protected:
    void SetUp() override { kvtest::ClearKorvaneSettings(); }
    void TearDown() override { kvtest::ClearKorvaneSettings(); }

    static std::vector<std::uint8_t> Bytes(const QString& path) { return kvtest::ReadFileBytes(path.toStdString()); }
    static CDocument* ActiveDocument(AppRun& run) {
        CMDIChildWndEx* child = run.frame()->MDIGetActive();
        return child ? child->GetActiveDocument() : nullptr;
    }
};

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
