#pragma once
// Files as the documents see them: a file opened for reading with its name and
// 64-bit length, and a save that writes a temporary file beside the target and
// renames it over the target only once every byte is written and flushed, or
// writes the target in place where a new file could not stand in its stead.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct stat;

namespace kv {

// Tests inject disk failures here: the hook answers true to make an operation fail.
// Lock is asked before each try at the lock a save holds while it replaces a
// file (true: another program keeps it); Reserve makes the file system one
// that cannot reserve room; PutBack makes putting the original back fail.
// ReserveNoRoom makes the reservation find no room, CopyBeside makes the copy
// of the original beside the target run out of room, Unnamed makes the
// target's file system one without unnamed files (a temporary file is named
// from the start), and FlushFolder makes the flush of the folder after the
// rename fail.
enum class FileOp {
    OpenRead, Read, CreateTemp, Write, Flush, Rename, OpenInPlace, WriteInPlace, Lock, Reserve, PutBack,
    ReserveNoRoom, CopyBeside, Unnamed, FlushFolder
};
using FileFaultHook = std::function<bool(FileOp op)>;
FileFaultHook SetFileFaultHook(FileFaultHook hook);

std::filesystem::path PathFromWide(const std::wstring& path);
std::wstring WideFromPath(const std::filesystem::path& path);

// True when `path` names a file that this user may not write over: one that
// nobody may write (what other systems call a read-only file), or one whose
// owner, group and mode keep this user out. A missing file is not read-only.
bool IsReadOnlyFile(const std::wstring& path);

// Which file a path named at one moment, and what it held then as far as the
// file system tells: another program that renames a file over it or rewrites
// it changes one of these. A program can set the modification time back; the
// change time it cannot, so a rewrite that hides behind an old time still shows.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0;
    std::int64_t ctimeSec = 0, ctimeNsec = 0;
    bool valid = false;

    bool SameFile(const FileIdentity& o) const { return valid && o.valid && device == o.device && inode == o.inode; }
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file `path` names now (links followed); not valid when
// there is none.
FileIdentity IdentityOf(const std::wstring& path);

// What a file held, as far as a digest of all its bytes tells: another
// program that changed only the file's status (its mode, its links, an
// attribute) moved its change time but left these.
struct FileDigest {
    std::uint64_t length = 0, value = 0;
    bool valid = false;

    bool operator==(const FileDigest& o) const { return valid && o.valid && length == o.length && value == o.value; }
};
// The digest of the file `path` names, read now; not valid unless the file
// was `expected` before and after the read.
FileDigest DigestOf(const std::wstring& path, const FileIdentity& expected);

class CFile {
public:
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Refuses, at once, anything but a regular file: a named pipe, a socket
    // or a device would otherwise wait for a writer, or read without end.
    bool OpenForRead(const std::wstring& path);
    std::uint64_t GetLength() const;
    // The file as it was when it was opened.
    const FileIdentity& GetIdentity() const { return m_identity; }
    // Reads up to n bytes; returns how many arrived (fewer at the end or on error).
    std::size_t Read(void* buffer, std::size_t n);
    // The name part of the path, extension included.
    std::wstring GetFileName() const;
    const std::wstring& GetFilePath() const { return m_path; }

private:
    int m_fd = -1;
    std::wstring m_path;
    FileIdentity m_identity;
};

// Writes a whole file. Normally the bytes go to a new file beside the target
// that takes the target's name once it is whole and flushed, so a failure at
// any step leaves the old file as it was. The new file gets the old one's
// owner, group, mode and extended attributes (ACLs among them). Where a new
// file cannot stand in the old one's place, the target itself is rewritten
// from its first byte: when it has other names (hard links) that must see the
// new contents, when no file can be made in its folder or a name made there
// could not be removed again (an append-only folder), when the new file could
// not be given all the old one's owner, group, mode and attributes, or when
// the file system refuses the rename (a sticky folder, a file mounted over).
//
// Just before the new file takes the target's place, or before the first byte
// is written in place, the target is checked against the file the save was
// asked to replace; from that check to the rename (or to the end of the
// in-place write) the save holds a lock on the target that another save of
// the same file waits for, so two saves take turns and the later one sees
// the earlier one's file.
//
// Before an in-place write touches the file, the room for all its new bytes
// is reserved, the holes of a sparse file included. Where the file system
// cannot promise that a reserved write then finds its room (copy-on-write and
// FUSE file systems, or one that cannot reserve), the original is first
// copied beside the target (in memory where no file can be made there, or
// where the copy finds no room), put back if the write fails, and removed once
// the new bytes are flushed. Where the reservation finds no room for a write
// that needs no more than the blocks the file has (XFS asks for room even
// for those), the original is kept in memory and the write goes on.
//
// A new file (no target yet) gets what the system gives any new file in the
// folder: its mode from the user's umask, or from the folder's default ACL.
class CSafeSaveFile {
public:
    // What went wrong, for the message; each names the step that failed.
    enum class Failure {
        None, AccessDenied, CannotCreate, CannotOpen, NoRoom, Write, Flush, Replace,
        Changed,         // the target is no longer the file the save was to replace
        Busy,            // the target stayed locked by another program, or kept being replaced, past the patience
        CannotKeepCopy,  // no copy of the original could be kept for an in-place write
        SizeLimit,       // the new file would be longer than this process may write (ulimit -f)
        Cancelled,       // the user stopped waiting for another program's lock on the target
    };
    // A file this save made, or an earlier one of this program left, that
    // could not be removed, with the system's reason.
    struct Leftover {
        std::wstring path;
        int error = 0;
    };

    CSafeSaveFile() = default;
    ~CSafeSaveFile();  // abandons the save unless Commit succeeded
    CSafeSaveFile(const CSafeSaveFile&) = delete;
    CSafeSaveFile& operator=(const CSafeSaveFile&) = delete;

    // False when neither a temporary file beside the target nor the target
    // itself can be opened for writing, or when the target is a file its user
    // could not have written (AccessDenied): a save never replaces such a file.
    // `expected` is the file the caller means to replace (not valid: none);
    // without it, the file that is there now.
    bool Open(const std::wstring& target, const FileIdentity* expected = nullptr);
    bool AccessDenied() const { return m_failure == Failure::AccessDenied; }
    // Throws CFileException when the disk takes fewer bytes than given, or
    // without writing when the file would pass the file size limit.
    void Write(const void* buffer, std::size_t n);
    // Flushes to disk and puts the new file in the target's place (or ends
    // the in-place write at the new length). False after a failure.
    bool Commit();
    // Ends a save that failed: an in-place write is undone from the copy of
    // the original where one was kept, the temporary file is removed and the
    // lock let go. The destructor does this too; a caller that reports the
    // failure does it first, so that the report can say what became of the file.
    void Abandon();

    Failure GetFailure() const { return m_failure; }
    // The system's reason for the failure (an errno value), 0 when none is known.
    int GetErrorCode() const { return m_error; }
    // Whether the target's own bytes had begun to change when a failure came.
    bool TargetTouched() const { return m_bTouched; }
    // After Abandon: the target's bytes had changed and were put back.
    bool Restored() const { return m_bRestored; }
    // After Abandon: the copy of the original that could not be put back,
    // left beside the target for the user; empty when there is none.
    const std::wstring& KeptCopy() const { return m_keptCopy; }
    const std::vector<Leftover>& GetLeftovers() const { return m_leftovers; }
    // Whether this save writes the target in place.
    bool InPlace() const { return m_bInPlace; }
    // After a SizeLimit failure: the limit, and the length the file would have had.
    std::uint64_t GetSizeLimit() const { return m_sizeLimit; }
    std::uint64_t GetRefusedLength() const { return m_refusedLength; }
    // After Commit: why the folder could not be flushed once the new file had
    // taken the target's name (an errno value), 0 when it was. The file is
    // saved, but a crash before the system writes the folder out may undo it.
    int GetFolderFlushError() const { return m_folderFlushError; }
    // The file at the target once Commit succeeded.
    const FileIdentity& GetIdentity() const { return m_identity; }

    std::wstring GetFileName() const;
    const std::wstring& GetFilePath() const { return m_target; }

private:
    void Discard();
    bool Fail(Failure f, int error);
    void Remove(const std::filesystem::path& path);
    bool WithinSizeLimit(std::uint64_t length);
    int MakeNamedFile(std::filesystem::path& name, unsigned mode);
    bool CreateTemp(unsigned mode);
    bool KeepOwnership(const struct stat& old);
    bool KeepAttributes();
    bool OpenInPlace();
    bool LockAndCheck();
    void Unlock();
    bool StartInPlace(std::uint64_t length);
    bool PrepareInPlace(std::uint64_t length);
    bool KeepOriginal();
    bool KeepOriginalInMemory(int source);
    bool PutBackOriginal();
    void DropOriginal();
    bool WriteAt(int fd, const void* buffer, std::size_t n, std::uint64_t at, FileOp op);
    bool Reserve(std::uint64_t at, std::uint64_t n);
    bool NameTemp();
    bool NameNewFile();
    bool CopyTempInPlace();
    bool FinishInPlace();
    void Finished();
    void RemoveStaleCopies();
    void RemoveIfEnded(const std::filesystem::path& path);
    void KeepCopy();

    int m_fd = -1;              // the temporary file, or the target when in place
    int m_lockFd = -1;          // the target, locked from the last check to the replacement
    bool m_bInPlace = false;
    bool m_bStarted = false;    // in place: checked, reserved and (where needed) copied
    bool m_bUnnamed = false;    // the temporary file has no name until it is whole
    bool m_bNamedFromStart = false;  // a new file made under the target's name and written there
    bool m_bTouched = false;
    bool m_bCommitted = false;
    bool m_bRestored = false;
    bool m_bFolderKeepsNames = false;  // a name made in the target's folder cannot be removed
    Failure m_failure = Failure::None;
    int m_error = 0;
    std::uint64_t m_written = 0;
    std::wstring m_target;
    std::filesystem::path m_destination;  // the target with links resolved: what the save replaces
    std::filesystem::path m_temp;         // the temporary file's name, once it has one
    FileIdentity m_expected;              // the file the save was asked to replace
    FileIdentity m_identity;
    // The original of an in-place write, while the write may still fail.
    int m_copyFd = -1;
    std::filesystem::path m_copy;
    std::vector<char> m_original;
    bool m_bOriginalInMemory = false;
    std::uint64_t m_originalLength = 0;
    std::uint64_t m_touchedEnd = 0;  // in place: the end of the bytes the write may have changed
    std::wstring m_keptCopy;
    std::vector<Leftover> m_leftovers;
    std::uint64_t m_sizeLimit = 0, m_refusedLength = 0;
    int m_folderFlushError = 0;
};

}  // namespace kv

// The stream a document serialises through: loading reads a CFile, storing
// writes a CSafeSaveFile.
class CArchive {
public:
    explicit CArchive(kv::CFile& source) : m_source(&source) {}
    explicit CArchive(kv::CSafeSaveFile& target) : m_target(&target) {}

    bool IsLoading() const { return m_source != nullptr; }
    bool IsStoring() const { return m_target != nullptr; }
    std::uint64_t GetLength() const { return m_source ? m_source->GetLength() : 0; }
    std::wstring GetFileName() const { return m_source ? m_source->GetFileName() : m_target->GetFileName(); }
    std::size_t Read(void* buffer, std::size_t n) { return m_source ? m_source->Read(buffer, n) : 0; }
    void Write(const void* buffer, std::size_t n) { m_target->Write(buffer, n); }

private:
    kv::CFile* m_source = nullptr;
    kv::CSafeSaveFile* m_target = nullptr;
};
