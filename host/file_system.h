#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvexin::host {

enum class EntryKind { Missing, Regular, Directory, Symlink, Other };

// A time as file systems keep it: seconds since 1970-01-01 UTC, 64 bits wide
// on every target (32-bit receivers included, past 2038), and nanoseconds
// within that second (0 to 999,999,999).
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    unsigned mode = 0;  // permission bits only (07777)
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileTime accessed;
    FileTime modified;
};

// A regular file open for reading, from its start; closed when destroyed.
class FileReader {
public:
    virtual ~FileReader() = default;
    // The file as it was when opened (what a link led to, not the link).
    virtual const EntryStatus& status() const = 0;
    // Fills `buffer` with the next bytes, less only where the file ends;
    // returns the count, 0 at the end. Throws OsError naming the path opened.
    virtual std::size_t read(std::span<char> buffer) = 0;
};

// A new regular file in a folder, under a name no entry had, created with
// mode 0600 and nothing in it. Removed when destroyed, unless renamed.
// Errors are OsError naming the temp file's own path (folder + "/" + name).
class TempFile {
public:
    virtual ~TempFile() = default;
    // Its name in its folder.
    virtual const std::string& name() const = 0;
    // Appends all of `bytes` (short writes and interruptions are retried).
    virtual void write(std::string_view bytes) = 0;
    virtual void setMode(unsigned mode) = 0;
    virtual void setTimes(const FileTime& accessed, const FileTime& modified) = 0;
    // Returns once content, mode and times are on the disk. The file's name
    // is not: that takes a sync of the folder after the rename.
    virtual void sync() = 0;
    // Closes the file and renames it over `name` in the same folder: the
    // entry there, whatever it is (a link itself, never what it points to),
    // is replaced in one step. Afterwards the object removes nothing and
    // takes no further call.
    virtual void renameOver(const std::string& name) = 0;
};

// An exclusive lock on a folder, among all processes that take it through a
// FileSystem; released when destroyed.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

// A folder opened once and kept open: each name below is reached from it, so
// the folder's path is resolved once however many calls follow, and every
// call meets the same folder. `name` is one entry's name in it, never a path.
// Errors are OsError naming the folder's path and the name joined ("/lib" and
// "libssl.so.1.0.0": "/lib/libssl.so.1.0.0"), or the folder's path alone for a
// call on the folder itself.
class Folder {
public:
    virtual ~Folder() = default;

    // The folder's path as it was opened.
    virtual const std::string& path() const = 0;
    // As FileSystem::lstat, stat and openRead on the folder's path joined with
    // `name`; a link at `name` is followed as they follow it.
    virtual EntryStatus lstat(const std::string& name) = 0;
    virtual EntryStatus stat(const std::string& name) = 0;
    virtual std::unique_ptr<FileReader> openRead(const std::string& name) = 0;
    // A new file in the folder named `prefix` followed by
    // FileSystem::kTempSuffixDigits random hex digits; an entry of any kind
    // already at a name is never opened or followed, another name is tried.
    // May outlive the folder object.
    virtual std::unique_ptr<TempFile> createTemp(const std::string& prefix) = 0;
    // Removes the entry; a link goes, what it points to stays.
    virtual void unlink(const std::string& name) = 0;
    // Returns once the folder's entries (names created, renamed or removed in
    // it) are on the disk.
    virtual void sync() = 0;
    // Waits for, then holds, the folder's exclusive lock. May outlive the
    // folder object.
    virtual std::unique_ptr<FolderLock> lock() = 0;
    // The names in the folder, in no particular order, without "." and "..".
    virtual std::vector<std::string> list() = 0;
};

// The file system as the plug-in sees it: a few primitives. Replacing a file
// safely, comparing files and tidying temp files are built on them once, in
// host/file_operations.h.
//
// Every path is absolute, as the plug-in names it ("/usr/lib/libssl.so.1.0.0");
// an implementation may resolve it under a root of its own, and its errors
// (OsError) name the path as given. Links on the way to a path are followed;
// only where said is a final link not followed. Nothing is held between calls
// except by the objects returned.
class FileSystem {
public:
    // The number of lower-case hex digits that Folder::createTemp appends.
    static constexpr std::size_t kTempSuffixDigits = 16;

    virtual ~FileSystem() = default;

    // The entry itself; a final symbolic link is not followed. A missing entry
    // (or a missing folder on the way) is EntryKind::Missing, not an error.
    virtual EntryStatus lstat(const std::string& path) = 0;
    // What the path leads to, following links. Missing or dangling: Missing.
    virtual EntryStatus stat(const std::string& path) = 0;
    // The target text of a symbolic link, unchanged.
    virtual std::string readLink(const std::string& path) = 0;
    // The regular file `path` leads to, open for reading. A folder throws
    // OsError(EISDIR), anything else that is no regular file (a named pipe,
    // say) OsError(EINVAL); neither is opened in a way that could block.
    virtual std::unique_ptr<FileReader> openRead(const std::string& path) = 0;
    // Removes the directory entry; a link goes, what it points to stays.
    virtual void unlink(const std::string& path) = 0;
    // The folder `path` leads to (links on the way, a final one included, are
    // followed), open until the object goes. Anything else throws OsError
    // (ENOTDIR, ENOENT, ...).
    virtual std::unique_ptr<Folder> openFolder(const std::string& path) = 0;
};

}  // namespace corvexin::host
