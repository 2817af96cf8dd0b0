/*
 * Caches each folder a run opens by path, with its leftover-temp cleaner and a changed flag; open
 * creates entries, replaced marks them, syncChanged clears the marks of folders it syncs, and
 * removeLeftoverTemps acts only on folders already opened.
 */
#include "correction/run_folders.h"

#include <exception>
#include <optional>

#include "host/error.h"

namespace corvexin {

RunFolders::Opened* RunFolders::find(const std::string& path) {
    for (Opened& opened : opened_) {
        if (opened.path == path) return &opened;
    }
    return nullptr;
}

host::Folder& RunFolders::open(const std::string& path, const std::string& for_path) {
    // Repeated opens return the same folder; a failed open adds nothing, so the next call tries
    // again.
    if (Opened* opened = find(path)) return *opened->folder;
    std::unique_ptr<host::Folder> folder;
    try {
        folder = files_.openFolder(path);
    } catch (const host::OsError& error) {
        // An error already naming for_path is rethrown as is; any other is raised again with the
        // same code, naming for_path.
        if (error.path() == for_path) throw;
        throw host::OsError(error.code(), for_path);
    }
    host::Folder& result = *folder;
    // The folder lives on the heap, so the returned reference and the one given to LeftoverTemps
    // stay valid when opened_ grows.
    opened_.push_back(Opened{path, std::move(folder), std::make_unique<host::LeftoverTemps>(result), false});
    return result;
}

void RunFolders::replaced(const std::string& path) {
    if (Opened* opened = find(path)) opened->changed = true;
}

void RunFolders::syncChanged() {
    std::optional<host::NotDurableError> first_failure;
    for (Opened& opened : opened_) {
        if (!opened.changed) continue;
        try {
            host::syncAfterReplacements(*opened.folder);
            // Cleared only after a successful sync, so a folder that failed is tried again by a
            // later call.
            opened.changed = false;
        } catch (const host::NotDurableError& error) {
            if (!first_failure) first_failure = error;
        }
    }
    if (first_failure) throw *first_failure;
}

void RunFolders::syncChangedQuietly() noexcept {
    try {
        syncChanged();
    } catch (...) {
        // The run reports its own error; what is not synced stays changed.
    }
}

void RunFolders::removeLeftoverTemps(const std::string& path, std::string_view name) noexcept {
    if (Opened* opened = find(path)) opened->leftovers->removeFor(name);
}

}  // namespace corvexin
