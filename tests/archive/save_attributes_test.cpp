// Extended attributes and POSIX ACLs across a save. The new file that takes
// the archive's place carries the old one's attributes, ACLs among them, and
// nothing the folder would have given it; where an attribute cannot be
// carried over, the archive is written in place. No class of user ends up
// with more rights than it had. A new file gets what any new file gets there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/program_process.h"
#include "support/safe_save_fixture.h"

namespace fs = std::filesystem;

namespace {

using Attributes = std::map<std::string, std::string>;

// Every extended attribute of a file, as the kernel gives them.
Attributes AttributesOf(const fs::path& path) {
    Attributes out;
    std::vector<char> names(65536);
    const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::string value(65536, '\0');
        const ssize_t v = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (v >= 0) out[name] = value.substr(0, static_cast<std::size_t>(v));
    }
    return out;
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs setfacl as a user would; false when the tool or the file system's
// ACL support is missing.
bool SetFacl(const std::string& arguments, const fs::path& path) {
    const std::string command = "setfacl " + arguments + " '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

class SaveAttributes : public kvtest::SafeSaveFixture {};

}  // namespace

// As the user met it: a file only its owner may write and its group may
// read, given to one more user with an ACL, with a note in an attribute.
// After a save through a new file the named user's entry and the note are
// there, and the group, whose bits in the mode are the ACL's mask, has not
// become a writer.
TEST_F(SaveAttributes, ANewFileCarriesTheOldOnesAttributesAndAcl) {
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::setxattr(path.c_str(), "user.note", "keep", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes: " << std::strerror(errno);
    if (!SetFacl("-m u:nobody:rw-", path)) GTEST_SKIP() << "setfacl (package acl) or ACL support is missing here";
    const Attributes before = AttributesOf(path);
    ASSERT_EQ(before.count("system.posix_acl_access"), 1u);
    ASSERT_EQ(before.at("user.note"), "keep");
    const mode_t mode = ModeOf(path);
    const ino_t inode = InodeOf(path);

    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_NE(InodeOf(path), inode) << "not saved through a new file";
    EXPECT_EQ(AttributesOf(path), before);
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
}

// The folder gives new files an ACL of its own (a default ACL naming a user
// that had no entry on the archive). The new file must not keep it: with the
// archive's group bits it would let that user write.
TEST_F(SaveAttributes, AnAclTheFolderWouldGiveTheNewFileIsNotKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "checking another user's rights needs the superuser";
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    if (!SetFacl("-d -m u:nobody:rw-", dir)) GTEST_SKIP() << "setfacl (package acl) or ACL support is missing here";
    const Attributes before = AttributesOf(path);
    ASSERT_EQ(before.count("system.posix_acl_access"), 0u);
    auto nobodyMayWrite = [&] { return ::access(path.c_str(), W_OK) == 0; };
    ASSERT_EQ(kvtest::RunAsOrdinaryUser(nobodyMayWrite), kvtest::AsUser::Failed);

    kvtest::MessageRecorder rec;
    ASSERT_TRUE(doc->OnSaveDocument(Path()));
    EXPECT_TRUE(rec.texts().empty());
    EXPECT_EQ(AttributesOf(path), before);
    EXPECT_EQ(ModeOf(path), 0660u);
    EXPECT_EQ(kvtest::RunAsOrdinaryUser(nobodyMayWrite), kvtest::AsUser::Failed) << "the named user may write now";
    EXPECT_EQ(OnDisk(), kvtest::ImageOf(*doc));
}

// An attribute that this user may not set (one in the security namespace,
// set by the superuser on the user's own archive): a new file could not have
// it, so the archive is written in place and keeps it.
TEST_F(SaveAttributes, AnAttributeThatCannotBeCarriedOverIsKeptByWritingInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting a security attribute needs the superuser";
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    if (::setxattr(path.c_str(), "security.korvane-test", "label", 5, 0) != 0)
        GTEST_SKIP() << "this file system takes no security attribute: " << std::strerror(errno);
    ASSERT_EQ(::chown(path.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const Attributes before = AttributesOf(path);
    const ino_t inode = InodeOf(path);

    const kvtest::AsUser r = kvtest::RunAsOrdinaryUser([&] {
        kvtest::MessageRecorder rec;
        return doc->OnSaveDocument(Path()) && rec.texts().empty();
    });
    if (r == kvtest::AsUser::CannotDropRights) GTEST_SKIP() << "cannot give up the superuser's rights here";
    EXPECT_EQ(r, kvtest::AsUser::Passed) << "the save failed or said something";
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(AttributesOf(path), before);
    EXPECT_NE(OnDisk(), original);
    EXPECT_EQ(Listing(), (std::set<std::string>{"test.dat"}));
    ExpectEditsOnDisk();
}

// Save As to a new name makes the file the system makes for any new file in
// that folder, as `touch` does there: its mode from the user's umask, or, in
// a folder with a default ACL, from that ACL; whether the file is unnamed
// until it is whole or, on a file system without unnamed files, named from
// the start. Each save runs in a process started under the umask, as from
// the user's shell.
TEST_F(SaveAttributes, ANewFileGetsWhatTheSystemGivesANewFileInItsFolder) {
    struct Case {
        const char* name;
        mode_t umask;
        const char* defaultAcl;  // for setfacl -d -m
        bool named;
    };
    const std::vector<Case> cases = {
        {"umask 077", 077, nullptr, false},
        {"umask 077, named from the start", 077, nullptr, true},
        {"umask 002", 002, nullptr, false},
        {"a default ACL that keeps out group and others", 022, "g::-,o::-", false},
        {"a default ACL that keeps out group and others, named from the start", 022, "g::-,o::-", true},
        {"a default ACL with a named user", 022, "u:nobody:r--,g::-,o::-", false},
    };
    auto doc = OpenAndEdit();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->CommitReplacedEntries());  // the bytes every save writes
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("new" + std::to_string(++k));
        fs::create_directories(folder);
        if (c.defaultAcl && !SetFacl("-d -m " + std::string(c.defaultAcl), folder))
            GTEST_SKIP() << "setfacl (package acl) or ACL support is missing here";
        const fs::path saved = folder / "saved.dat", touched = folder / "touched.dat";
        kvtest::InProgramProcess([&] {
            ::umask(c.umask);
            ASSERT_EQ(std::system(("touch '" + touched.string() + "'").c_str()), 0);
            kv::SetFileFaultHook([&](kv::FileOp op) { return c.named && op == kv::FileOp::Unnamed; });
            kvtest::MessageRecorder rec;
            EXPECT_TRUE(doc->OnSaveDocument(kv::WideFromPath(saved)));
            EXPECT_TRUE(rec.texts().empty());
        });
        EXPECT_EQ(ModeOf(saved), ModeOf(touched)) << std::oct << ModeOf(saved) << " against " << ModeOf(touched);
        EXPECT_EQ(AttributesOf(saved), AttributesOf(touched));
        EXPECT_EQ(kvtest::ReadFileBytes(saved.string()), kvtest::ImageOf(*doc));
    }
}
