// The path a document is known by, against a real folder with a link in it:
// a ".." goes up from where the link leads, as the system reads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/path.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& s) { return kv::Utf8ToWide(s); }

TEST(ResolvedPath, ADotDotAfterALinkGoesUpFromWhereTheLinkLeads) {
    // base/x/link -> ../y/sub; a.dat in x and in y; y/final -> a.dat.
    const fs::path base = fs::canonical(fs::temp_directory_path()) / ("korvane-path-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "x");
    fs::create_directories(base / "y" / "sub");
    fs::create_directory_symlink("../y/sub", base / "x" / "link");
    std::ofstream(base / "x" / "a.dat") << "x";
    std::ofstream(base / "y" / "a.dat") << "y";
    fs::create_symlink("a.dat", base / "y" / "final");
    const std::string b = base.string();

    struct Case {
        const char* given;  // after base + "/"
        std::string expected;
    };
    const Case cases[] = {
        {"x/link/../a.dat", b + "/y/a.dat"},
        {"x/./link/./../a.dat", b + "/y/a.dat"},
        {"x/link/../new.dat", b + "/y/new.dat"},  // a file still to be written: its folder resolved
        {"x/link/../final", b + "/y/final"},      // a link at the end stays the link
        {"y/sub/../a.dat", b + "/y/a.dat"},
        // Without "..", every link reaches the same place: the names stay,
        // less the "." names, which never change where a path leads.
        {"x/link/a.dat", b + "/x/link/a.dat"},
        {"x//a.dat", b + "/x/a.dat"},
        {"x/link/./a.dat", b + "/x/link/a.dat"},
        {"./x/./link//./a.dat", b + "/x/link/a.dat"},
        // What the system could not follow stays as written, to fail as it does.
        {"x/missing/../a.dat", b + "/x/missing/../a.dat"},
        {"x/a.dat/../a.dat", b + "/x/a.dat/../a.dat"},
        {"x/a.dat/", b + "/x/a.dat/"},
        {"x/a.dat/.", b + "/x/a.dat/."},
        {"y/sub/..", b + "/y/sub/.."},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::ResolvedPath(W(b + "/" + c.given)), W(c.expected)) << c.given;

    // A relative path is read from the working folder.
    const fs::path before = fs::current_path();
    fs::current_path(base / "x");
    EXPECT_EQ(kv::ResolvedPath(L"link/../a.dat"), W(b + "/y/a.dat"));
    EXPECT_EQ(kv::ResolvedPath(L"a.dat"), W(b + "/x/a.dat"));
    fs::current_path(before);
    EXPECT_EQ(kv::ResolvedPath(L""), L"");

    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace
