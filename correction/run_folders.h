#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_operations.h"
#include "host/file_system.h"

namespace corvexin {

// The folders one run of the installer works in, each opened at its first
// use and kept for the run: a folder's path is resolved once, however many
// names in it the run reaches. Keeps which of them a replacement changed
// since their last sync, so that each is synced once after its last rename,
// and the leftover-temp cleanup of each.
class RunFolders {
public:
    // REQUIRES: `files` outlives this object.
    explicit RunFolders(host::FileSystem& files) : files_(files) {}

    // The folder `path`. A folder that cannot be opened throws OsError with
    // that error naming `for_path`, the path the caller was after; it is tried
    // again at the next call.
    host::Folder& open(const std::string& path, const std::string& for_path);
    // A replacement renamed a new file into the folder `path`.
    void replaced(const std::string& path);
    // Syncs each folder changed since its last sync, all of them even when
    // one fails; the first failure is then NotDurableError naming its folder,
    // which stays changed for a later call.
    void syncChanged();
    // The same, never throwing: for a run already ending with an error.
    void syncChangedQuietly() noexcept;
    // Removes the temp files an interrupted replacement of `name` left in the
    // folder `path`; lists the folder once per run (host::LeftoverTemps).
    void removeLeftoverTemps(const std::string& path, std::string_view name) noexcept;

private:
    struct Opened {
        std::string path;
        std::unique_ptr<host::Folder> folder;
        std::unique_ptr<host::LeftoverTemps> leftovers;
        bool changed = false;
    };
    Opened* find(const std::string& path);

    host::FileSystem& files_;
    std::vector<Opened> opened_;  // a handful: the sources' folder and the two library folders
};

}  // namespace corvexin
