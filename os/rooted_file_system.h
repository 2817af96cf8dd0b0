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
    // O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, from a descriptor of the folder
    // that the temp file keeps for its rename and its removal. The digits come
    // from KernelFallbacks::uniqueBytes.
    std::unique_ptr<TempFile> createTemp(const std::string& folder, const std::string& prefix) override;
    void unlink(const std::string& path) override;
    // A file system that cannot sync a folder (EINVAL) counts as synced.
    void syncFolder(const std::string& folder) override;
    std::unique_ptr<FolderLock> lockFolder(const std::string& folder) override;
    std::vector<std::string> listFolder(const std::string& folder) override;

    // Symbolic links one resolution follows before it gives up with ELOOP.
    static constexpr int kMaxLinkHops = 40;

private:
    std::string root_;
};

}  // namespace corvexin::host
