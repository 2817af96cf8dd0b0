#include "correction/installer.h"

#include <algorithm>
#include <exception>

#include "host/error.h"
#include "base/path.h"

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

// The same file entry, unchanged as far as its status tells.
bool sameEntry(const host::EntryStatus& a, const host::EntryStatus& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size && a.mode == b.mode;
}

// A destination that may already hold the source's bytes: only these are read.
bool mayBeRight(const host::EntryStatus& destination, const host::EntryStatus& source) {
    return destination.kind == host::EntryKind::Regular && destination.mode == LibraryInstaller::kLibraryMode &&
           destination.size == source.size;
}

}  // namespace

LibraryInstaller::LibraryInstaller(host::FileSystem& files, host::Output& out, const std::vector<LibraryPair>& pairs)
    : files_(files), out_(out), pairs_(pairs) {}

void LibraryInstaller::symlinks() {
    for (const char* folder : {"/lib", "/usr/lib"}) pass(folder);
    checked_.clear();
}

void LibraryInstaller::check_and_remove_symlinks(const std::string& lib_folder) {
    pass(lib_folder);
    checked_.clear();
}

void LibraryInstaller::pass(const std::string& lib_folder) {
    try {
        host::printLine(out_, {kBanner});
        host::printLine(out_, {kStarted});
        // Both sources are checked before any link goes: removing a working
        // link and then failing to install would leave the box without the
        // library.
        const std::vector<host::EntryStatus> sources = requireSources();
        removeLinks(lib_folder, sources);
        for (std::size_t row = 0; row < pairs_.size(); ++row) {
            const std::string destination_folder = host::directoryPart(pairs_[row].destination) + "/";
            host::printLine(out_, {kCopying, destination_folder});
            install(pairs_[row], sources[row]);
        }
        host::printLine(out_, {kBanner});
    } catch (const std::exception& error) {
        host::printLine(out_, {std::string(kErrorOccurred) + error.what()});
    }
}

// The status of each row's source, as the pass found it here: the rows use it
// rather than looking again. A source that an earlier row shares is not
// opened again.
std::vector<host::EntryStatus> LibraryInstaller::requireSources() {
    std::vector<host::EntryStatus> sources;
    for (std::size_t row = 0; row < pairs_.size(); ++row) {
        std::size_t earlier = 0;
        while (earlier < row && pairs_[earlier].source != pairs_[row].source) ++earlier;
        sources.push_back(earlier < row ? sources[earlier] : files_.requireReadableFile(pairs_[row].source));
    }
    return sources;
}

void LibraryInstaller::removeLinks(const std::string& lib_folder, const std::vector<host::EntryStatus>& sources) {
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
            replaceLink(symlink_path, sources);
        } catch (const std::exception& error) {
            host::printLine(out_, {kErrorRemoving, symlink_path + ":", error.what()});
        }
    }
}

// A link goes by having its library renamed over it, never by unlink alone:
// a power cut, or a later row failing (another folder full or read-only),
// must not leave the name missing. What the link points to is untouched.
void LibraryInstaller::replaceLink(const std::string& symlink_path, const std::vector<host::EntryStatus>& sources) {
    for (std::size_t row = 0; row < pairs_.size(); ++row) {
        if (installTarget(pairs_[row]) == symlink_path) {
            files_.replaceWithCopy(pairs_[row].source, symlink_path, kLibraryMode);
            remember(symlink_path, sources[row]);
            return;
        }
    }
    files_.unlink(symlink_path);  // a name that no row installs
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
    if (mayBeRight(entry, source)) {
        Checked* checked = checkedThisRun(target, source, entry);
        if (checked == nullptr) checked = &compare(pair, target, source, entry);
        if (checked->right) {
            // A replacement that wrote this file may have failed to remove
            // what an earlier interrupted one left; nothing else would ever
            // remove it.
            if (!checked->tidied) {
                files_.removeLeftoverTemps(target);
                checked->tidied = true;
            }
            return;
        }
    }
    files_.replaceWithCopy(pair.source, target, kLibraryMode);
    remember(target, source);
}

// Compares `target` with the source, together with the destinations of the
// other rows of that source which may be right as well, so that the source is
// read once for all of them. Records every outcome; returns the one of
// `target`.
LibraryInstaller::Checked& LibraryInstaller::compare(const LibraryPair& pair, const std::string& target,
                                                     const host::EntryStatus& source,
                                                     const host::EntryStatus& destination) {
    std::vector<std::string> targets = {target};
    std::vector<host::EntryStatus> destinations = {destination};
    for (const LibraryPair& other : pairs_) {
        const std::string other_target = installTarget(other);
        if (other.source != pair.source || std::find(targets.begin(), targets.end(), other_target) != targets.end()) {
            continue;
        }
        try {
            const host::EntryStatus entry = files_.lstat(other_target);
            // The source itself under another name is its row's error.
            const bool is_source = entry.device == source.device && entry.inode == source.inode;
            if (mayBeRight(entry, source) && !is_source && checkedThisRun(other_target, source, entry) == nullptr) {
                targets.push_back(other_target);
                destinations.push_back(entry);
            }
        } catch (const std::exception&) {
            // Its own row looks at it again and reports what is wrong.
        }
    }
    std::vector<bool> same;
    try {
        same = files_.sameContent(pair.source, targets);
    } catch (const host::OsError& error) {
        // Another row's destination that cannot be read is that row's error.
        if (targets.size() == 1 || error.path() == pair.source || error.path() == target) throw;
        targets.resize(1);
        same = files_.sameContent(pair.source, targets);
    }
    for (std::size_t i = 1; i < targets.size(); ++i) record({targets[i], source, destinations[i], same[i]});
    return record({target, source, destination, same[0]});
}

// Records what a replacement just made of `target`. Not being able to look
// only means the next pass reads it again.
void LibraryInstaller::remember(const std::string& target, const host::EntryStatus& source) {
    try {
        const host::EntryStatus written = files_.lstat(target);
        if (written.kind == host::EntryKind::Regular) record({target, source, written, true, true});
    } catch (const std::exception&) {
    }
}

LibraryInstaller::Checked& LibraryInstaller::record(Checked checked) {
    for (Checked& known : checked_) {
        if (known.target == checked.target) return known = std::move(checked);
    }
    return checked_.emplace_back(std::move(checked));
}

LibraryInstaller::Checked* LibraryInstaller::checkedThisRun(const std::string& target,
                                                            const host::EntryStatus& source,
                                                            const host::EntryStatus& destination) {
    for (Checked& known : checked_) {
        if (known.target == target && sameEntry(known.source, source) && sameEntry(known.destination, destination)) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace corvexin
