#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/byte_digest.h"
#include "platform/lock_wait.h"
#include "platform/text.h"

namespace kv {

namespace {
FileFaultHook& Hook() {
    static FileFaultHook h;
    return h;
}
bool Injected(FileOp op) {
    auto& h = Hook();
    return h && h(op);
}

FileIdentity IdentityFromStat(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    id.ctimeSec = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    id.ctimeNsec = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    id.valid = true;
    return id;
}
}  // namespace

FileFaultHook SetFileFaultHook(FileFaultHook hook) { return std::exchange(Hook(), std::move(hook)); }

std::filesystem::path PathFromWide(const std::wstring& path) { return std::filesystem::path(WideToUtf8(path)); }
std::wstring WideFromPath(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

FileIdentity IdentityOf(const std::wstring& path) {
    struct stat st {};
    if (::stat(PathFromWide(path).c_str(), &st) != 0) return {};
    return IdentityFromStat(st);
}

bool IsReadOnlyFile(const std::wstring& path) {
    const std::filesystem::path p = PathFromWide(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    // No write permission for anyone marks the file read-only for every user,
    // the superuser too; otherwise the user's own rights decide.
    if ((st.st_mode & 0222) == 0) return true;
    return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

CFile::~CFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CFile::OpenForRead(const std::wstring& path) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path = path;
    m_identity = {};
    if (Injected(FileOp::OpenRead)) return false;
    const std::filesystem::path p = PathFromWide(path);
    // Only a regular file is opened, and without waiting: open() on a named
    // pipe would wait for a writer for good, and a device may do worse.
    struct stat before {};
    if (::stat(p.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
    m_fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_identity = IdentityFromStat(st);
    return true;
}

std::uint64_t CFile::GetLength() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t CFile::Read(void* buffer, std::size_t n) {
    if (m_fd < 0) return 0;
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (Injected(FileOp::Read)) break;
        ssize_t got = ::read(m_fd, p + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

FileDigest DigestOf(const std::wstring& path, const FileIdentity& expected) {
    CFile file;
    if (!file.OpenForRead(path) || !(file.GetIdentity() == expected)) return {};
    ByteDigest digest;
    std::vector<char> piece(std::size_t{1} << 20);
    for (std::size_t got; (got = file.Read(piece.data(), piece.size())) > 0;) digest.Update(piece.data(), got);
    // Rewritten while it was read: what was read is no file's contents.
    if (digest.Length() != expected.size || !(IdentityOf(path) == expected)) return {};
    return {digest.Length(), digest.Value(), true};
}

std::wstring CFile::GetFileName() const { return WideFromPath(PathFromWide(m_path).filename()); }

namespace {

// The errors with which a file system refuses to let a new file take an old
// one's name although the old one may be written: a sticky folder, a file
// mounted over, a name on another file system.
bool RenameRefused(int error) { return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV; }

bool OutOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// An unnamed temporary file is given its name through /proc; without /proc it
// would have to stay unnamed, so then it gets a name from the start.
bool CanNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool UnnamedFilesHere() { return CanNameUnnamedFiles() && !Injected(FileOp::Unnamed); }

// This machine's name as it goes into the names of this program's files.
// Only this machine's files are ever removed: the lock a save on another
// machine holds may not be seen here (a network file system without locks).
const std::string& HostName() {
    static const std::string host = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return std::string("localhost");
        std::string name(buffer);
        if (name.size() > 64) name.resize(64);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
        return name;
    }();
    return host;
}

// The first `n` bytes of `text`, less a character that would be cut in two.
std::string CutUtf8(std::string text, std::size_t n) {
    if (text.size() <= n) return text;
    std::size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kLongestName = 255;

// What the name of every file this program makes beside a target starts
// with, when the target's whole name fits in it: ".NAME.korvane-save-HOST-".
// The process number and six random characters follow; the host and process
// are there for people. The mark is this version's own: files of earlier
// versions (".NAME.korvane-HOST-PID-…") may be copies a message told the user
// were kept, and no save takes them for its own.
std::string OwnStem(const std::string& name, const std::string& host) {
    std::string stem(1, '.');
    stem += name;
    stem += ".korvane-save-";
    stem += host;
    stem += '-';
    return stem;
}

// The name of a file this program makes beside a target, up to its six
// random characters. A name too long for the whole target's name is cut
// short and marked so (".NA.korvane-save-cut-HOST-PID-"): what is left of it
// may be the whole name of another archive, so the files of a cut name are
// never taken for any archive's leftovers.
std::string TempStem(const std::filesystem::path& target, const std::string& host, long pid) {
    const std::string name = target.filename().string();
    std::string number = std::to_string(pid);
    number += '-';
    std::string stem = OwnStem(name, host);
    stem += number;
    if (stem.size() + kRandomLength <= kLongestName) return stem;
    std::string tail = ".korvane-save-cut-";
    tail += host;
    tail += '-';
    tail += number;
    stem.assign(1, '.');
    stem += CutUtf8(name, kLongestName - 1 - tail.size() - kRandomLength);
    stem += tail;
    return stem;
}

std::string TempPattern(const std::filesystem::path& target) {
    return (target.parent_path() / (TempStem(target, HostName(), static_cast<long>(::getpid())) + "XXXXXX")).string();
}

// `pattern` with its last six characters drawn at random.
std::string RandomName(const std::string& pattern) {
    static std::random_device random;
    std::string name = pattern;
    for (std::size_t k = name.size() - kRandomLength; k < name.size(); ++k)
        name[k] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[random() % 62];
    return name;
}

// A save holds a lock on each file it makes beside its target for as long
// as it has the file open, taken before the file has a name where it can
// be: a later save takes such a file for a killed save's only when nobody
// holds that lock. Unlike a process number, the lock tells across PID
// namespaces and containers whether the save that made the file has ended.
bool HoldLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Gives the unnamed file `fd` a name made from `pattern`; 0, or the errno.
int NameUnnamed(int fd, const std::string& pattern, std::filesystem::path& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = RandomName(pattern);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// A folder whose names can be added to but never removed or replaced
// (chattr +a): a temporary file named there would stay for good.
bool FolderKeepsNames(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool keeps = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return keeps;
}

// A file system that writes new bytes where the old ones lie, so that a
// write into reserved room cannot run out of room. Copy-on-write file systems
// (btrfs, XFS with shared blocks), log-structured ones and those behind FUSE
// may need new room for every byte they overwrite.
bool OverwritesWhereTheBytesLie(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC;
}

// A file system on which bytes written over blocks the file owns alone need
// no new room, so that putting an original back over what a failed write
// changed cannot run out of room: those above, and XFS, which gives a block
// it shared with another file one of its own when it is first written and
// keeps it. On btrfs, and on what a FUSE mount may stand on, every rewrite
// needs new room.
bool RewritesOwnBlocksWithoutRoom(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    return OverwritesWhereTheBytesLie(fd) || static_cast<unsigned long>(fs.f_type) == XFS_SUPER_MAGIC;
}

// Extended attributes, name to value. POSIX ACLs are among them
// ("system.posix_acl_access").
using Attributes = std::map<std::string, std::string>;

// Reads every attribute through `list` and `get` (the path or descriptor
// forms of listxattr and getxattr). A file system without attributes has
// none; false when they cannot be read.
template <class List, class Get>
bool ReadAttributes(List list, Get get, Attributes& out) {
    out.clear();
    std::vector<char> names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == EOPNOTSUPP;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        std::string value;
        for (;;) {
            const ssize_t size = get(name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA) break;  // gone since it was listed
            if (size < 0) return false;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = get(name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                out[name] = value;
                break;
            }
            if (errno != ERANGE) return false;
        }
    }
    return true;
}

bool AttributesOf(const std::filesystem::path& path, Attributes& out) {
    const char* p = path.c_str();
    return ReadAttributes([p](char* list, std::size_t n) { return ::listxattr(p, list, n); },
                          [p](const char* name, void* value, std::size_t n) { return ::getxattr(p, name, value, n); }, out);
}

bool AttributesOf(int fd, Attributes& out) {
    return ReadAttributes([fd](char* list, std::size_t n) { return ::flistxattr(fd, list, n); },
                          [fd](const char* name, void* value, std::size_t n) { return ::fgetxattr(fd, name, value, n); },
                          out);
}

// The most one write call hands the kernel. The whole image in one call was
// up to ten times slower than the same bytes in pieces: given a large write,
// the page cache gathers it into large blocks of memory that it must first
// find and clear, while pieces of this size (what cp and cat use) reuse
// small ones as the disk takes them. From about 1 MiB on, the slow way won.
constexpr std::size_t kWritePiece = std::size_t{128} << 10;

bool WriteAll(int fd, const char* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, std::min(n, kWritePiece), static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
        at += static_cast<std::uint64_t>(put);
    }
    return true;
}

// Copies the first `length` bytes of one file over the start of another:
// by sharing the blocks where the file system can (no room and no time
// needed), else through the kernel, else through a buffer.
bool CopyContents(int from, int to, std::uint64_t length) {
    if (::ioctl(to, FICLONE, from) == 0) return true;
    bool inKernel = true;
    std::vector<char> chunk;
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kWritePiece, length - done));
        if (inKernel) {
            loff_t in = static_cast<loff_t>(done), out = static_cast<loff_t>(done);
            const ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
            if (n > 0) {
                done += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (n == 0) errno = EIO;  // the file is shorter than it was
            return false;
        }
        chunk.resize(want);
        const ssize_t got = ::pread(from, chunk.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        if (!WriteAll(to, chunk.data(), static_cast<std::size_t>(got), done)) return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

CSafeSaveFile::~CSafeSaveFile() { Abandon(); }

void CSafeSaveFile::Remove(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return;
    // The reason is read before anything else can change errno.
    const int error = errno;
    if (error != ENOENT) m_leftovers.push_back({WideFromPath(path), error});
}

void CSafeSaveFile::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) {
        Remove(m_temp);
        m_temp.clear();
    }
    m_bUnnamed = false;
}

void CSafeSaveFile::Abandon() {
    if (m_bInPlace && m_bTouched && !m_bCommitted && !m_bRestored && m_fd >= 0 &&
        (m_copyFd >= 0 || m_bOriginalInMemory)) {
        if (PutBackOriginal()) {
            m_bRestored = true;
        } else if (m_copyFd >= 0) {
            KeepCopy();
        }
    }
    DropOriginal();
    Discard();
    Unlock();
}

void CSafeSaveFile::KeepCopy() {
    // The copy is all that is left of the original: it stays, and the
    // message names it. It leaves the name of a save's own file for one that
    // no later save takes for a killed save's, and it becomes read-only,
    // which no such file is.
    struct stat st {};
    if (::fstat(m_copyFd, &st) == 0) ::fchmod(m_copyFd, st.st_mode & ~mode_t{0222});
    const std::string name = m_destination.filename().string(), mark = ".korvane-kept-";
    const std::string pattern =
        (FolderOf(m_destination) / (CutUtf8(name, kLongestName - mark.size() - kRandomLength) + mark + "XXXXXX"))
            .string();
    std::filesystem::path kept = m_copy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = RandomName(pattern);
        if (::renameat2(AT_FDCWD, m_copy.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            kept = candidate;
            break;
        }
        if (errno == EEXIST) continue;
        // A file system that cannot rename without replacing: a second name
        // that cannot replace anything, then the first one removed.
        if ((errno == EINVAL || errno == ENOSYS) && ::link(m_copy.c_str(), candidate.c_str()) == 0) {
            kept = candidate;
            Remove(m_copy);
            break;
        }
        if (errno != EEXIST) break;
    }
    ::close(std::exchange(m_copyFd, -1));
    m_keptCopy = WideFromPath(kept);
    m_copy.clear();
}

bool CSafeSaveFile::Fail(Failure f, int error) {
    m_failure = f;
    m_error = error;
    return false;
}

bool CSafeSaveFile::Open(const std::wstring& target, const FileIdentity* expected) {
    Abandon();
    m_target = target;
    m_failure = Failure::None;
    m_error = 0;
    m_bInPlace = m_bStarted = m_bTouched = m_bCommitted = m_bRestored = false;
    m_bNamedFromStart = false;
    m_written = 0;
    m_touchedEnd = 0;
    m_identity = {};
    m_keptCopy.clear();
    m_leftovers.clear();
    m_sizeLimit = m_refusedLength = 0;
    m_folderFlushError = 0;
    std::filesystem::path t = PathFromWide(target);
    // Saving through a link replaces the file it names and keeps the link.
    std::error_code ec;
    if (std::filesystem::is_symlink(t, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(t, ec);
        if (!ec) t = resolved;
    }
    // The rename needs only the folder's permission, so the file's own is
    // asked here: a file its user could not write is never replaced.
    if (IsReadOnlyFile(WideFromPath(t))) return Fail(Failure::AccessDenied, EACCES);
    m_destination = t;

    struct stat old {};
    const bool exists = ::stat(t.c_str(), &old) == 0;
    m_expected = expected ? *expected : exists ? IdentityFromStat(old) : FileIdentity{};
    // Only a regular file is written: in place, a named pipe would wait for
    // a reader; replaced, a folder or device would be lost.
    if (exists && !S_ISREG(old.st_mode)) return Fail(Failure::CannotOpen, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    m_bFolderKeepsNames = FolderKeepsNames(FolderOf(t));
    // Other names of the file must see what is saved: a new file would leave
    // them the old contents. In a folder that keeps every name made in it,
    // the new file's name could never be removed again.
    if (exists && (old.st_nlink > 1 || m_bFolderKeepsNames)) return OpenInPlace();
    // The file the save was asked to replace has gone since: nothing is made
    // in its place (in an append-only folder a name made for it would stay).
    if (!exists && m_expected.valid) return Fail(Failure::Changed, 0);
    // A new file is made as the system makes any file there: 0666 less the
    // umask, or as the folder's default ACL says. One that is to replace a
    // file stays this user's alone until it has that file's rights.
    if (!CreateTemp(exists ? 0600 : 0666)) return exists ? OpenInPlace() : false;
    if (!exists) return true;
    if (KeepOwnership(old)) return true;
    // A new file that cannot have all of the old one's owner, group, mode and
    // attributes would hand the archive to the saver or change who may do
    // what with it: such a file is written where it is.
    Discard();
    return OpenInPlace();
}

int CSafeSaveFile::MakeNamedFile(std::filesystem::path& name, unsigned mode) {
    const std::string pattern = TempPattern(m_destination);
    if (UnnamedFilesHere()) {
        // Locked first, named after.
        const int fd =
            ::open(FolderOf(m_destination).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            HoldLock(fd);
            const int error = NameUnnamed(fd, pattern, name);
            if (error == 0) return fd;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    // Named before it can be locked: a later save's sweep may take it for a
    // killed save's in that moment (it then holds the lock, or has removed
    // the file), and another is made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = RandomName(pattern);
        const int fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        const bool taken = !HoldLock(fd) && errno == EWOULDBLOCK;
        struct stat mine {}, named {};
        if (!taken && ::fstat(fd, &mine) == 0 && ::lstat(candidate.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino) {
            name = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool CSafeSaveFile::CreateTemp(unsigned mode) {
    if (Injected(FileOp::CreateTemp)) return Fail(Failure::CannotCreate, EACCES);
    // Unnamed until it is whole: a save that is killed part-way leaves nothing
    // behind in the folder.
    if (UnnamedFilesHere()) {
        const int fd =
            ::open(FolderOf(m_destination).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            HoldLock(fd);
            m_fd = fd;
            m_bUnnamed = true;
            return true;
        }
        // A folder that refuses an unnamed file refuses a named one too;
        // a file system without unnamed files takes a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(Failure::CannotCreate, errno);
    }
    // A file without unnamed files. In a folder that keeps every name made
    // in it, a temporary file would stay for good: a new name is made at once
    // and written where it is, and a save that fails leaves it part-written.
    if (m_bFolderKeepsNames && !m_expected.valid) {
        m_fd = ::open(m_destination.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (m_fd < 0) return errno == EEXIST ? Fail(Failure::Changed, 0) : Fail(Failure::CannotCreate, errno);
        m_bNamedFromStart = m_bTouched = true;
        return true;
    }
    m_fd = MakeNamedFile(m_temp, mode);
    if (m_fd < 0) return Fail(Failure::CannotCreate, errno);
    return true;
}

bool CSafeSaveFile::KeepOwnership(const struct stat& old) {
    // The new file takes the place of the old one with its owner, group,
    // attributes and permissions: the superuser saving another user's archive
    // leaves it that user's, and nobody may do more with the new file than
    // with the old. Owner first: a change of owner clears the set-id bits
    // that the mode then puts back. Attributes before the mode: an ACL the
    // new file inherited from its folder must be gone before the mode opens
    // the file to the named users in it.
    struct stat now {};
    if (::fstat(m_fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(m_fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (!KeepAttributes() || ::fchmod(m_fd, old.st_mode & 07777) != 0) return false;
    // What the new file has now, read back: a file system may have dropped
    // or changed any of it on the way.
    Attributes before, after;
    if (::fstat(m_fd, &now) != 0 || !AttributesOf(m_destination, before) || !AttributesOf(m_fd, after)) return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777) &&
           before == after;
}

bool CSafeSaveFile::KeepAttributes() {
    Attributes old, now;
    if (!AttributesOf(m_destination, old) || !AttributesOf(m_fd, now)) return false;
    for (const auto& [name, value] : now)
        if (old.find(name) == old.end() && ::fremovexattr(m_fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : old) {
        const auto has = now.find(name);
        if (has != now.end() && has->second == value) continue;
        if (::fsetxattr(m_fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

bool CSafeSaveFile::OpenInPlace() {
    m_bInPlace = true;
    if (Injected(FileOp::OpenInPlace)) return Fail(Failure::CannotOpen, EACCES);
    const int fd = ::open(m_destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(Failure::CannotOpen, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(Failure::CannotOpen, EINVAL);
    }
    m_fd = fd;
    m_failure = Failure::None;
    m_error = 0;
    return true;
}

bool CSafeSaveFile::LockAndCheck() {
    // Another save of the same file, in this program or another copy of it,
    // holds the lock from its own check to its rename: this one waits, then
    // checks against what that one left. Any other program may hold a lock
    // on the file too, for as long as it likes: the user is told what the
    // save waits for and may stop waiting. The lock is on the file the name
    // gives once it is held: one that was replaced during the wait is
    // dropped for the new one.
    auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    Unlock();
    for (;;) {
        int fd = ::open(m_destination.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::open(m_destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) break;  // nothing there to lock (or to open): the check alone decides
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            break;
        }
        // One try: true when it settles the matter, with the lock held or on
        // a file system without locks, where the check alone decides.
        bool locked = false;
        auto attempt = [&] {
            if (Injected(FileOp::Lock)) return false;
            for (;;) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return locked = true;
                if (errno != EINTR) return errno != EWOULDBLOCK;
            }
        };
        if (!attempt()) {
            const LockWaitEnd end = WaitForLock(L"Another program holds a lock on " + m_target +
                                                    L".\n\nThe document is saved as soon as that program lets go of it.",
                                                attempt);
            if (end != LockWaitEnd::Settled) {
                ::close(fd);
                return Fail(end == LockWaitEnd::Cancelled ? Failure::Cancelled : Failure::Busy, 0);
            }
            deadline = std::chrono::steady_clock::now() + kLockPatience;
        }
        struct stat named {};
        if (!locked ||
            (::stat(m_destination.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)) {
            if (locked) m_lockFd = fd;
            else ::close(fd);
            break;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return Fail(Failure::Busy, 0);
    }
    // The file there now must be the one the save was asked to replace; an
    // in-place write must also still be writing that file and not one that
    // another program has since renamed away.
    bool same = IdentityOf(WideFromPath(m_destination)) == m_expected;
    struct stat st {};
    if (same && m_bInPlace && m_fd >= 0)
        same = ::fstat(m_fd, &st) == 0 && st.st_dev == m_expected.device && st.st_ino == m_expected.inode;
    if (same) return true;
    Unlock();
    return Fail(Failure::Changed, 0);
}

void CSafeSaveFile::Unlock() {
    if (m_lockFd >= 0) ::close(std::exchange(m_lockFd, -1));
}

bool CSafeSaveFile::StartInPlace(std::uint64_t length) { return LockAndCheck() && PrepareInPlace(length); }

bool CSafeSaveFile::PrepareInPlace(std::uint64_t length) {
    // All the room the new bytes need is asked for before the first byte is
    // overwritten, the holes of a sparse file too: a full disk then means a
    // save that did not happen rather than one that stopped half-way.
    m_bStarted = true;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(Failure::Write, errno);
    m_originalLength = static_cast<std::uint64_t>(st.st_size);
    bool reserved = length == 0;
    if (!reserved && Injected(FileOp::Reserve)) errno = EOPNOTSUPP;
    else if (!reserved && Injected(FileOp::ReserveNoRoom)) errno = ENOSPC;
    else if (!reserved) reserved = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0;
    if (!reserved && OutOfRoom(errno)) {
        const int error = errno;
        // XFS wants room to reserve even the blocks a file already has, so a
        // nearly full disk refuses the reservation of a write that needs no
        // block the file lacks. Such a write goes on with the original kept
        // in memory: a copy on the disk would need the room there is not
        // (or, sharing the blocks, make every overwritten block need new
        // room). A write past the end, or into a hole, needs new blocks.
        // Where even putting the original back could find no room, the
        // save does not begin.
        const off_t hole = length <= m_originalLength ? ::lseek(m_fd, 0, SEEK_HOLE) : -1;
        if (hole < 0 || static_cast<std::uint64_t>(hole) < length || !RewritesOwnBlocksWithoutRoom(m_fd))
            return Fail(Failure::NoRoom, error);
        const int source = ::open(m_destination.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (source < 0) return Fail(Failure::NoRoom, error);
        return KeepOriginalInMemory(source) || Fail(Failure::NoRoom, error);
    }
    if (reserved && OverwritesWhereTheBytesLie(m_fd)) return true;
    // Here the write may still run out of room (or the room could not be
    // asked for): the original is kept until the new bytes are flushed.
    return KeepOriginal();
}

bool CSafeSaveFile::KeepOriginal() {
    const int source = ::open(m_destination.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return Fail(Failure::CannotKeepCopy, errno);
    // Beside the target, where a program killed during the write leaves it
    // to be found; its name says which process made it.
    if (!m_bFolderKeepsNames) {
        struct stat st {};
        if (::fstat(source, &st) != 0 || st.st_ino != m_expected.inode) {
            ::close(source);
            return Fail(Failure::CannotKeepCopy, EINVAL);
        }
        std::filesystem::path name;
        const int copy = MakeNamedFile(name, 0600);
        if (copy >= 0) {
            if (Injected(FileOp::CopyBeside)) errno = ENOSPC;
            else if (CopyContents(source, copy, m_originalLength) && ::fsync(copy) == 0) {
                ::close(source);
                m_copyFd = copy;
                m_copy = name;
                return true;
            }
            const int error = errno;
            ::close(copy);
            Remove(name);
            if (!OutOfRoom(error) || !RewritesOwnBlocksWithoutRoom(m_fd)) {
                ::close(source);
                return Fail(OutOfRoom(error) ? Failure::NoRoom : Failure::CannotKeepCopy, error);
            }
        } else if (errno != EACCES && errno != EPERM && errno != EROFS &&
                   (!OutOfRoom(errno) || !RewritesOwnBlocksWithoutRoom(m_fd))) {
            const int error = errno;
            ::close(source);
            return Fail(OutOfRoom(error) ? Failure::NoRoom : Failure::CannotKeepCopy, error);
        }
    }
    // A folder that takes no new file, or keeps every one for good, or a
    // disk without room for a copy (a nearly full ext3, which cannot reserve
    // either): the copy is kept in memory, which outlasts a failed write
    // though not a killed program.
    return KeepOriginalInMemory(source);
}

bool CSafeSaveFile::KeepOriginalInMemory(int source) {
    struct stat st {};
    if (::fstat(source, &st) != 0 || st.st_ino != m_expected.inode) {
        ::close(source);
        return Fail(Failure::CannotKeepCopy, EINVAL);
    }
    try {
        m_original.resize(static_cast<std::size_t>(m_originalLength));
    } catch (const std::bad_alloc&) {
        ::close(source);
        return Fail(Failure::CannotKeepCopy, ENOMEM);
    }
    for (std::uint64_t at = 0; at < m_originalLength;) {
        const ssize_t got = ::pread(source, m_original.data() + at, static_cast<std::size_t>(m_originalLength - at),
                                    static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            ::close(source);
            std::vector<char>().swap(m_original);
            return Fail(Failure::CannotKeepCopy, error);
        }
        at += static_cast<std::uint64_t>(got);
    }
    ::close(source);
    m_bOriginalInMemory = true;
    return true;
}

bool CSafeSaveFile::PutBackOriginal() {
    if (Injected(FileOp::PutBack)) return false;
    // From memory only the bytes the write reached go back: those after it
    // still hold the original, and rewriting them could need room that a
    // nearly full disk does not have.
    const bool copied =
        m_copyFd >= 0 ? CopyContents(m_copyFd, m_fd, m_originalLength)
                      : WriteAll(m_fd, m_original.data(),
                                 static_cast<std::size_t>(std::min<std::uint64_t>(m_original.size(), m_touchedEnd)), 0);
    return copied && ::ftruncate(m_fd, static_cast<off_t>(m_originalLength)) == 0 && ::fsync(m_fd) == 0;
}

void CSafeSaveFile::DropOriginal() {
    if (m_copyFd >= 0) ::close(std::exchange(m_copyFd, -1));
    if (!m_copy.empty()) {
        Remove(m_copy);
        m_copy.clear();
    }
    std::vector<char>().swap(m_original);
    m_bOriginalInMemory = false;
}

bool CSafeSaveFile::Reserve(std::uint64_t at, std::uint64_t n) {
    // Later writes of an in-place save reserve what they add past the end.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(Failure::Write, errno);
    const std::uint64_t end = at + n, length = static_cast<std::uint64_t>(st.st_size);
    if (end <= length) return true;
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(length), static_cast<off_t>(end - length)) != 0 &&
        OutOfRoom(errno))
        return Fail(Failure::NoRoom, errno);
    // A file system that cannot reserve is written all the same.
    return true;
}

bool CSafeSaveFile::WriteAt(int fd, const void* buffer, std::size_t n, std::uint64_t at, FileOp op) {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (Injected(op)) return Fail(Failure::Write, EIO);
        if (op == FileOp::WriteInPlace) {
            m_bTouched = true;
            m_touchedEnd = std::max(m_touchedEnd, at + n);
        }
        ssize_t put = ::pwrite(fd, p + done, std::min(n - done, kWritePiece), static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail(Failure::Write, errno);
        if (put == 0) return Fail(Failure::Write, ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool CSafeSaveFile::WithinSizeLimit(std::uint64_t length) {
    // The file size limit (ulimit -f) is known before the first byte: a file
    // that would pass it is refused before anything is touched, rather than
    // cut short by the system part-way.
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || length <= limit.rlim_cur)
        return true;
    m_sizeLimit = static_cast<std::uint64_t>(limit.rlim_cur);
    m_refusedLength = length;
    return Fail(Failure::SizeLimit, EFBIG);
}

void CSafeSaveFile::Write(const void* buffer, std::size_t n) {
    if (m_fd < 0 || !WithinSizeLimit(m_written + n)) throw CFileException();
    if (m_bInPlace) {
        // The first byte in place comes only after the check against the
        // file to be replaced, under the lock, with the room reserved.
        const bool ready = m_bStarted ? Reserve(m_written, n) : StartInPlace(n);
        if (!ready || !WriteAt(m_fd, buffer, n, m_written, FileOp::WriteInPlace)) throw CFileException();
    } else if (!WriteAt(m_fd, buffer, n, m_written, FileOp::Write)) {
        throw CFileException();
    }
    m_written += n;
}

bool CSafeSaveFile::NameNewFile() {
    // A new name has no original to keep: the new file takes the name
    // itself, so nothing else gets one (in an append-only folder no other
    // name could be removed again). A file that another program has given
    // the name since the check is not replaced.
    if (Injected(FileOp::Rename)) return Fail(Failure::Replace, EIO);
    int error = 0;
    if (m_bUnnamed) {
        const std::string proc = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, m_destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_bUnnamed = false;
            return true;
        }
        error = errno;
    } else {
        // A file system without unnamed files: the temporary file is renamed
        // without replacing; where the file system cannot promise that (NFS),
        // it is linked to the name, which never replaces, and its own name
        // removed; only where it has no links either is it renamed once the
        // name is seen to be free.
        if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_destination.c_str(), RENAME_NOREPLACE) == 0) {
            m_temp.clear();
            return true;
        }
        error = errno;
        if (error == EINVAL) {
            if (::link(m_temp.c_str(), m_destination.c_str()) == 0) {
                Remove(std::exchange(m_temp, {}));
                return true;
            }
            error = errno;
            struct stat there {};
            if ((error == EPERM || error == EOPNOTSUPP || error == ENOSYS) &&
                ::lstat(m_destination.c_str(), &there) != 0 && errno == ENOENT) {
                if (::rename(m_temp.c_str(), m_destination.c_str()) == 0) {
                    m_temp.clear();
                    return true;
                }
                error = errno;
            }
        }
    }
    if (error == EEXIST) return Fail(Failure::Changed, 0);
    return Fail(Failure::Replace, error);
}

bool CSafeSaveFile::NameTemp() {
    const int error = NameUnnamed(m_fd, TempPattern(m_destination), m_temp);
    if (error != 0) return Fail(Failure::Replace, error);
    m_bUnnamed = false;
    return true;
}

bool CSafeSaveFile::FinishInPlace() {
    // The old file may have been longer; it ends where the new bytes end.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(Failure::Flush, errno);
    if (static_cast<std::uint64_t>(st.st_size) != m_written) {
        m_bTouched = true;
        m_touchedEnd = std::max(m_touchedEnd, m_originalLength);
        if (::ftruncate(m_fd, static_cast<off_t>(m_written)) != 0) return Fail(Failure::Write, errno);
    }
    if (Injected(FileOp::Flush)) return Fail(Failure::Flush, EIO);
    if (::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0) return Fail(Failure::Flush, errno);
    // Flushed: the new bytes are on the disk, whatever close() says next.
    m_identity = IdentityFromStat(st);
    ::close(std::exchange(m_fd, -1));
    Finished();
    return true;
}

bool CSafeSaveFile::CopyTempInPlace() {
    // The whole new archive is in the temporary file; it is copied over the
    // target, which keeps its name, links and owner. The lock taken for the
    // rename is still held.
    const int source = std::exchange(m_fd, -1);
    if (!m_temp.empty()) {
        Remove(m_temp);
        m_temp.clear();
    }
    const std::uint64_t length = m_written;
    bool ok = OpenInPlace() && PrepareInPlace(length);
    std::vector<char> chunk(kWritePiece);
    for (std::uint64_t at = 0; ok && at < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - at));
        const ssize_t got = ::pread(source, chunk.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = Fail(Failure::Write, got < 0 ? errno : EIO);
            break;
        }
        ok = WriteAt(m_fd, chunk.data(), static_cast<std::size_t>(got), at, FileOp::WriteInPlace);
        at += static_cast<std::uint64_t>(got);
    }
    ::close(source);
    return ok && FinishInPlace();
}

bool CSafeSaveFile::Commit() {
    if (m_fd < 0) return m_failure == Failure::None ? Fail(Failure::Write, EBADF) : false;
    if (m_bInPlace) return (m_bStarted || StartInPlace(0)) && FinishInPlace();
    if (Injected(FileOp::Flush)) return Fail(Failure::Flush, EIO);
    if (::fsync(m_fd) != 0) return Fail(Failure::Flush, errno);
    if (m_bNamedFromStart) {
        // The name was made for this file and is its own.
    } else if (!LockAndCheck()) {
        return false;
    } else if (!m_expected.valid) {
        if (!NameNewFile()) return false;
    } else {
        if (m_bUnnamed && !NameTemp()) return false;
        if (Injected(FileOp::Rename)) return Fail(Failure::Replace, EIO);
        if (::rename(m_temp.c_str(), m_destination.c_str()) != 0) {
            const int error = errno;
            if (RenameRefused(error) && !IsReadOnlyFile(WideFromPath(m_destination))) return CopyTempInPlace();
            return Fail(Failure::Replace, error);
        }
        m_temp.clear();
    }
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) m_identity = IdentityFromStat(st);
    ::close(std::exchange(m_fd, -1));
    // Make the rename itself durable. The file is saved either way; a folder
    // that could not be flushed is told, since a crash before the system
    // writes it out may bring the old file back under the name.
    const int dfd = ::open(FolderOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        m_folderFlushError = errno;
    } else {
        if (Injected(FileOp::FlushFolder)) m_folderFlushError = EIO;
        else if (::fsync(dfd) != 0) m_folderFlushError = errno;
        ::close(dfd);
    }
    Finished();
    return true;
}

void CSafeSaveFile::Finished() {
    m_bCommitted = true;
    DropOriginal();
    Unlock();
    RemoveStaleCopies();
}

void CSafeSaveFile::RemoveStaleCopies() {
    // Files that an earlier save of this very target on this machine made
    // and could not remove because it was killed: nothing will need them
    // again now that the target is whole. Only a name that is exactly such
    // a save's is taken, the target's whole name in it; a file whose save
    // still holds its lock, or one on a file system where that cannot be
    // told, stays.
    const std::filesystem::path folder = FolderOf(m_destination);
    const std::string stem = OwnStem(m_destination.filename().string(), HostName());
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::filesystem::path> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        // STEM, the process number, "-" and six random characters.
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() + kRandomLength + 1 || name.compare(0, stem.size(), stem) != 0) continue;
        const std::size_t digitsEnd = name.size() - kRandomLength - 1;
        if (name[digitsEnd] != '-' || digitsEnd - stem.size() > 10) continue;
        const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        const auto isRandom = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                         name.begin() + static_cast<std::ptrdiff_t>(digitsEnd), isDigit) ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digitsEnd) + 1, name.end(), isRandom))
            continue;
        candidates.push_back(folder / name);
    }
    ::closedir(dir);
    for (const auto& path : candidates) RemoveIfEnded(path);
}

void CSafeSaveFile::RemoveIfEnded(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {}, named {};
    // Another user's file is theirs to remove; a read-only one is a copy kept
    // for the user that its name did not mark.
    const bool mine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || ::geteuid() == 0) &&
                      (st.st_mode & 0222) != 0;
    // Held while this file is checked, so that a save that named its file
    // before it could lock it finds the lock taken and makes another.
    if (mine && HoldLock(fd) && ::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino)
        Remove(path);
    ::close(fd);
}

std::wstring CSafeSaveFile::GetFileName() const { return WideFromPath(PathFromWide(m_target).filename()); }

}  // namespace kv
