#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace corvexin::host {

// The real file system, seen from a root folder: "/lib/libssl.so.1.0.0" means
// <root>/lib/libssl.so.1.0.0. Resolution stays inside the root the way a
// chroot would keep it there: a symbolic link met on the way is followed with
// an absolute target starting again at the root, and ".." never climbs above
// the root. This is done by hand, one component at a time from a descriptor
// of the root, because receivers run kernels without openat2.
//
// Errors are OsError naming the path as the caller gave it, never the path
// under the root. Calls may come from several processes at once; folder locks
// are flock(2) locks, which every process taking them through this class sees.
class RootedFileSystem final : public FileSystem {
public:
    explicit RootedFileSystem(std::string root = "/");

    const std::string& root() const { return root_; }

    EntryStatus lstat(const std::string& path) override;
    EntryStatus stat(const std::string& path) override;
    std::string readLink(const std::string& path) override;
    // Holds one descriptor until the reader goes.
    std::unique_ptr<FileReader> openRead(const std::string& path) override;
    void unlink(const std::string& path) override;
    // Holds one descriptor of the folder (O_RDONLY) until the object goes; the
    // temp files and locks it hands out share it. Names are reached with
    // openat, unlinkat and fstatat from it; a link at a name is still followed
    // only by hand, from the root. Temp files: O_CREAT|O_EXCL|O_NOFOLLOW, mode
    // 0600, the digits from KernelFallbacks::uniqueBytes.
    // Locks are flock(2) locks on that descriptor, released by LOCK_UN. A file
    // system that cannot sync a folder (EINVAL) counts as synced.
    std::unique_ptr<Folder> openFolder(const std::string& path) override;

    // Symbolic links one resolution follows before it gives up with ELOOP.
    static constexpr int kMaxLinkHops = 40;

private:
    std::string root_;
};

}  // namespace corvexin::host
