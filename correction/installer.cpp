#include "correction/installer.h"

#include <exception>

#include "base/path.h"
#include "host/error.h"
#include "host/file_operations.h"

namespace corvexin {

namespace {

constexpr std::string_view kBanner = "-------------------------------------------------";
constexpr std::string_view kStarted = "Corvexin Action started...";
constexpr std::string_view kRemoving = "Corvexin - Removing symbolic link:";
constexpr std::string_view kErrorRemoving = "Corvexin - Error removing symbolic link";
constexpr std::string_view kCopying = "Corvexin - Copying libs to destination_folder - ";
constexpr std::string_view kErrorOccurred = "Corvexin - An error occurred: ";

constexpr std::string_view kLibraryNames[] = {"libcrypto.so.1.0.0", "libssl.so.1.0.0"};

// Where a row's copy lands: the destination's folder, the source's own name.
std::string installTarget(const LibraryPair& pair) {
    return host::joinPath(host::directoryPart(pair.destination), host::baseName(pair.source));
}

}  // namespace

LibraryInstaller::LibraryInstaller(host::FileSystem& files, host::Output& out, const std::vector<LibraryPair>& pairs)
    : files_(files), out_(out), pairs_(pairs) {}

bool LibraryInstaller::symlinks() {
    bool right = false;
    for (const char* folder : {"/lib", "/usr/lib"}) right = check_and_remove_symlinks(folder);
    return right;
}

bool LibraryInstaller::check_and_remove_symlinks(const std::string& lib_folder) {
    try {
        host::printLine(out_, {kBanner});
        host::printLine(out_, {kStarted});
        // Both sources are checked before any link goes: removing a working
        // link and then failing to install would leave the box without the
        // library.
        const std::vector<host::EntryStatus> sources = requireSources();
        removeLinks(lib_folder);
        for (std::size_t row = 0; row < pairs_.size(); ++row) {
            const std::string destination_folder = host::directoryPart(pairs_[row].destination) + "/";
            host::printLine(out_, {kCopying, destination_folder});
            install(pairs_[row], sources[row]);
        }
        host::printLine(out_, {kBanner});
        return true;
    } catch (const std::exception& error) {
        host::printLine(out_, {std::string(kErrorOccurred) + error.what()});
        return false;
    }
}

// The status of each row's source as the pass found it; the rows use it to
// tell the source from its destination.
std::vector<host::EntryStatus> LibraryInstaller::requireSources() {
    std::vector<host::EntryStatus> sources;
    for (const LibraryPair& pair : pairs_) sources.push_back(files_.openRead(pair.source)->status());
    return sources;
}

// A link goes by having its library renamed over it, never by unlink alone:
// a power cut, or a later row failing (another folder full or read-only),
// must not leave the name missing. What the link points to is untouched.
void LibraryInstaller::removeLinks(const std::string& lib_folder) {
    for (std::string_view name : kLibraryNames) {
        const std::string symlink_path = host::joinPath(lib_folder, name);
        bool is_link = false;
        try {
            is_link = files_.lstat(symlink_path).kind == host::EntryKind::Symlink;
        } catch (const std::exception&) {
            // A path that cannot be examined is not a link to remove; the
            // copy that follows reports what is wrong with it.
        }
        if (!is_link) continue;
        try {
            host::printLine(out_, {kRemoving, symlink_path});
            for (const LibraryPair& pair : pairs_) {
                if (host::baseName(pair.source) != name) continue;
                host::replaceWithCopy(files_, *files_.openRead(pair.source), symlink_path, kLibraryMode);
                break;
            }
        } catch (const std::exception& error) {
            host::printLine(out_, {kErrorRemoving, symlink_path + ":", error.what()});
        }
    }
}

void LibraryInstaller::install(const LibraryPair& pair, const host::EntryStatus& source) {
    // The copy lands in the destination's folder under the source's own name,
    // which is the destination's name in every row of the table.
    const std::string target = installTarget(pair);

    const host::EntryStatus entry = files_.lstat(target);
    // What the name leads to: only a link leads elsewhere.
    const host::EntryStatus reached = entry.kind == host::EntryKind::Symlink ? files_.stat(target) : entry;
    if (reached.kind != host::EntryKind::Missing && reached.device == source.device &&
        reached.inode == source.inode) {
        throw host::HostError("'" + pair.source + "' and '" + target + "' are the same file");
    }

    // A destination that already is a real file with the right bytes and mode
    // is left alone: the automatic mode runs every 18 minutes, and rewriting
    // unchanged libraries only wears the receiver's flash.
    if (entry.kind == host::EntryKind::Regular && entry.mode == kLibraryMode && entry.size == source.size &&
        host::holdsCopyOf(files_, target, pair.source, kLibraryMode)) {
        // A replacement that wrote this file may have failed to remove what
        // an earlier interrupted one left; nothing else would ever remove it.
        host::removeLeftoverTemps(files_, target);
        return;
    }
    host::replaceWithCopy(files_, *files_.openRead(pair.source), target, kLibraryMode);
}

}  // namespace corvexin
