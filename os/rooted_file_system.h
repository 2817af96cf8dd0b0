#pragma once

#include <string>
#include <string_view>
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
// under the root. Every call opens what it needs and closes it before it
// returns. Calls may come from several processes at once: writers of one
// folder serialise on a lock of that folder (see replaceWithCopy).
class RootedFileSystem final : public FileSystem {
public:
    explicit RootedFileSystem(std::string root = "/");

    const std::string& root() const { return root_; }

    EntryStatus lstat(const std::string& path) override;
    EntryStatus stat(const std::string& path) override;
    std::string readLink(const std::string& path) override;
    EntryStatus requireReadableFile(const std::string& path) override;
    std::string readFile(const std::string& path) override;
    void unlink(const std::string& path) override;
    void chmod(const std::string& path, unsigned mode) override;
    // Never creates a missing folder. The destination is written in place,
    // through a final link only when that link stays inside the root.
    void copyWithMetadata(const std::string& source, const std::string& destination) override;
    // Holds one descriptor per target during the call.
    std::vector<bool> sameContent(const std::string& source, const std::vector<std::string>& targets) override;
    // Holds an exclusive flock on the destination's folder from start to end.
    // The temp file is ".<name>.corvexin-<16 hex digits>", created 0600 in
    // that folder; one left by a run that died is removed under the lock
    // (a living writer would still hold it). Memory use is one fixed buffer
    // whatever the source's size.
    void replaceWithCopy(const std::string& source, const std::string& destination, unsigned mode) override;
    void replaceWithBytes(const std::string& destination, std::string_view bytes, unsigned mode) override;
    void removeLeftoverTemps(const std::string& destination) override;

    // Bytes a copy moves per read and write.
    static constexpr std::size_t kCopyBufferSize = 256 * 1024;
    // Symbolic links one resolution follows before it gives up with ELOOP.
    static constexpr int kMaxLinkHops = 40;

private:
    std::string root_;
};

}  // namespace corvexin::host
