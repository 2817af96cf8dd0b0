#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvexin::host {

enum class EntryKind { Missing, Regular, Directory, Symlink, Other };

struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    unsigned mode = 0;  // permission bits only (07777)
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The file system as the plug-in sees it. Every path is absolute, as the
// plug-in names it ("/usr/lib/libssl.so.1.0.0"); an implementation may resolve
// it under a root of its own, and its errors (OsError) still name the path as
// given. All calls are synchronous and hold no descriptor between calls.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The entry itself; a final symbolic link is not followed. A missing entry
    // (or a missing folder on the way) is EntryKind::Missing, not an error.
    virtual EntryStatus lstat(const std::string& path) = 0;
    // What the path leads to, following links. Missing or dangling: Missing.
    virtual EntryStatus stat(const std::string& path) = 0;
    // The target text of a symbolic link, unchanged.
    virtual std::string readLink(const std::string& path) = 0;
    // Throws OsError unless `path` leads to a regular file that this process
    // can open for reading. Reads nothing; returns the status of that file.
    virtual EntryStatus requireReadableFile(const std::string& path) = 0;
    // The whole content of a file (following links).
    virtual std::string readFile(const std::string& path) = 0;
    // Removes the directory entry; a link goes, what it points to stays.
    virtual void unlink(const std::string& path) = 0;
    virtual void chmod(const std::string& path, unsigned mode) = 0;

    // Copies content, permission bits and access and modification times of
    // `source` onto `destination`, creating it or overwriting it in place (as
    // `cp -p` onto a file does). For small files whose readers do not care
    // about a half-written state, such as the menu icon.
    virtual void copyWithMetadata(const std::string& source, const std::string& destination) = 0;

    // For each of `targets`, whether it leads to a regular file with exactly
    // the bytes of what `source` leads to; the result has one entry per target,
    // in order. A path that leads to no regular file (missing, a folder,
    // dangling) is not the same; any other failure to open or read throws
    // OsError naming the path concerned. The source is read once whatever the
    // number of targets, every file in fixed-size pieces: the buffers grow with
    // neither the file sizes nor the number of targets.
    virtual std::vector<bool> sameContent(const std::string& source, const std::vector<std::string>& targets) = 0;

    // Replaces the entry `destination` with a regular file holding the bytes of
    // `source`, permission bits `mode`, without ever writing into the existing
    // destination or into what it points to: a temp file in the destination's
    // folder is fully written, given its mode, synced, renamed over the name,
    // and the folder is synced. A link at `destination` is replaced, its target
    // untouched. On any failure the destination is exactly as before and the
    // temp file is gone. Writers of one folder are serialised, and temp files
    // that an interrupted run left for the same name are removed first.
    virtual void replaceWithCopy(const std::string& source, const std::string& destination, unsigned mode) = 0;
    // The same, with the new content given in memory.
    virtual void replaceWithBytes(const std::string& destination, std::string_view bytes, unsigned mode) = 0;
    // Removes the temp files that an interrupted replacement of `destination`
    // left in its folder, under the same serialisation. For a destination
    // that needs no new content; a replacement removes them itself. Best
    // effort: what cannot be read or removed is left for a later call.
    virtual void removeLeftoverTemps(const std::string& destination) = 0;
};

}  // namespace corvexin::host
