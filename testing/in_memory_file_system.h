#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace corvexin::host {

// A whole file system in memory, for tests that need file semantics and no
// disk: folders, regular files, symbolic links (followed as the rooted file
// system follows them: an absolute target starts again at "/", ".." never
// climbs above it), hard links, folder locks and temp files. Permission bits
// are kept but never refuse anything, as for root. Times come from a counter
// that moves by one nanosecond with every change, so each change is seen.
//
// It also keeps what a power cut would leave: what a file had when it was
// last synced (content, mode, times), and the entries a folder had when it
// was last synced. cutPower() drops everything else, as the disk would.
// What the set-up helpers (put*) make counts as synced.
//
// Errors are OsError with the errno Linux gives in the same case.
class InMemoryFileSystem final : public FileSystem {
public:
    // What one entry holds, for comparing states.
    struct Entry {
        EntryKind kind = EntryKind::Missing;
        unsigned mode = 0;
        std::string content;  // a file's bytes, a link's target
        bool operator==(const Entry&) const = default;
    };
    // Every entry under "/" by its absolute path, folders included.
    using Tree = std::map<std::string, Entry>;

    InMemoryFileSystem();
    ~InMemoryFileSystem() override;
    InMemoryFileSystem(const InMemoryFileSystem&) = delete;
    InMemoryFileSystem& operator=(const InMemoryFileSystem&) = delete;

    // Set-up, synced at once. Folders on the way are made as needed; an entry
    // already at the name is replaced (a folder only by a folder).
    void putFolder(const std::string& path);
    void putFile(const std::string& path, std::string_view bytes, unsigned mode = 0644);
    void putLink(const std::string& path, std::string_view target);
    // A second name for the file `existing` leads to.
    void putHardLink(const std::string& existing, const std::string& path);
    void putTimes(const std::string& path, const FileTime& accessed, const FileTime& modified);
    // Overwrites bytes of the file `path` leads to in place, from `offset`
    // (within its size): its inode, size, mode and times stay as they were.
    void putBytesAt(const std::string& path, std::size_t offset, std::string_view bytes);

    // The bytes of the file `path` leads to; throws OsError as openRead does.
    std::string content(const std::string& path);
    // Whether the entry itself exists (a final link is not followed).
    bool exists(const std::string& path) { return lstat(path).kind != EntryKind::Missing; }
    // The names in a folder, sorted.
    std::vector<std::string> entries(const std::string& folder);

    // The tree as it stands, and as a power cut now would leave it.
    Tree tree() const;
    Tree treeAfterPowerCut() const;
    // Drops what was not synced: file content, mode and times go back to
    // their last sync (a file never synced is empty, mode 0600), and each
    // folder's entries to its last sync. Readers and temp files open before
    // belong to a process that died: use none of them afterwards.
    void cutPower();

    // Bytes written to files since construction (set-up not counted).
    std::uint64_t bytesWritten() const { return bytes_written_; }
    // Paths resolved from "/" since construction: one for each call by path
    // (openFolder included), none for a call on an open folder's names.
    std::uint64_t resolutions() const { return resolutions_; }
    // Called after every change made through the primitives (a write, a
    // sync, a rename, a removal, ...), with the operation's name.
    std::function<void(std::string_view operation)> afterEachChange;

    EntryStatus lstat(const std::string& path) override;
    EntryStatus stat(const std::string& path) override;
    std::string readLink(const std::string& path) override;
    std::unique_ptr<FileReader> openRead(const std::string& path) override;
    void unlink(const std::string& path) override;
    // Temp files' digits count up, so names are predictable. A second lock of
    // a folder this process holds would wait forever with a real lock: it
    // throws OsError(EDEADLK) instead.
    std::unique_ptr<Folder> openFolder(const std::string& path) override;

    struct Node;

private:
    struct Found;
    int resolve(const std::string& path, bool follow_final, Found& out) const;
    Found find(const std::string& path, bool follow_final) const;
    EntryStatus statusAt(const std::string& path, bool follow_final) const;
    std::shared_ptr<Node> folderAt(const std::string& path) const;
    std::shared_ptr<Node> makeFolders(const std::string& path);
    void changed(std::string_view operation);
    FileTime tick();

    std::shared_ptr<Node> root_;
    std::uint64_t next_inode_ = 1;
    std::uint64_t next_temp_ = 0;
    std::uint64_t bytes_written_ = 0;
    mutable std::uint64_t resolutions_ = 0;
    FileTime now_{1'700'000'000, 0};

    friend class InMemoryTemp;
    friend class InMemoryReader;
    friend class InMemoryFolder;
};

}  // namespace corvexin::host
