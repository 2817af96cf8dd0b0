#include "correction/installer.h"

#include <algorithm>
#include <exception>
#include <memory>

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

// The first row with the same source as `row`.
std::size_t firstRowOf(const std::vector<LibraryPair>& pairs, std::size_t row) {
    std::size_t first = 0;
    while (pairs[first].source != pairs[row].source) ++first;
    return first;
}

// A destination that may already hold its source's bytes: only these are read.
bool mayBeRight(const host::EntryStatus& entry, const host::EntryStatus& source) {
    return entry.kind == host::EntryKind::Regular && entry.mode == LibraryInstaller::kLibraryMode &&
           entry.size == source.size && !(entry.device == source.device && entry.inode == source.inode);
}

}  // namespace

LibraryInstaller::LibraryInstaller(host::FileSystem& files, host::Output& out, const std::vector<LibraryPair>& pairs)
    : files_(files), out_(out), pairs_(pairs), checks_(files) {}

bool LibraryInstaller::symlinks() {
    RunFolders run(files_);
    bool right = false;
    for (const char* folder : {"/lib", "/usr/lib"}) right = pass(run, folder);
    verified_.clear();
    checks_.clear();
    return right;
}

bool LibraryInstaller::check_and_remove_symlinks(const std::string& lib_folder) {
    RunFolders run(files_);
    const bool right = pass(run, lib_folder);
    verified_.clear();
    checks_.clear();
    return right;
}

bool LibraryInstaller::pass(RunFolders& run, const std::string& lib_folder) {
    try {
        host::printLine(out_, {kBanner});
        host::printLine(out_, {kStarted});
        // Both sources are checked before any link goes: removing a working
        // link and then failing to install would leave the box without the
        // library, and a damaged source must not spread at all.
        const std::vector<host::EntryStatus> sources = checkSources(run);
        removeLinks(run, lib_folder, sources);
        for (std::size_t row = 0; row < pairs_.size(); ++row) {
            const std::string destination_folder = host::directoryPart(pairs_[row].destination) + "/";
            host::printLine(out_, {kCopying, destination_folder});
            install(run, pairs_[row], sources[row]);
        }
        // Once per folder, after the pass's last rename there.
        run.syncChanged();
        host::printLine(out_, {kBanner});
        return true;
    } catch (const host::NotDurableError& error) {
        host::printLine(out_, {std::string(kErrorOccurred) + error.what()});
        return false;
    } catch (const std::exception& error) {
        // What the pass renamed before the error is made durable all the same.
        run.syncChangedQuietly();
        host::printLine(out_, {std::string(kErrorOccurred) + error.what()});
        return false;
    }
}

// The plug-in's library `source`, from the run's descriptor of its folder.
std::unique_ptr<host::FileReader> LibraryInstaller::openSource(RunFolders& run, const std::string& source) {
    return run.open(host::directoryPart(source), source).openRead(host::baseName(source));
}

// The status of each row's source as the pass found it; the rows use it to
// tell the source from its destination. Every source is opened first (a
// missing one ends the pass before any is read), then each distinct one is
// checked: one read serves its check and the comparison with the
// destinations that may already hold it. What those comparisons found right
// is remembered only once every source passed.
std::vector<host::EntryStatus> LibraryInstaller::checkSources(RunFolders& run) {
    std::vector<std::unique_ptr<host::FileReader>> readers(pairs_.size());
    std::vector<host::EntryStatus> sources;
    for (std::size_t row = 0; row < pairs_.size(); ++row) {
        const std::size_t first = firstRowOf(pairs_, row);
        if (first < row) {
            sources.push_back(sources[first]);
        } else {
            readers[row] = openSource(run, pairs_[row].source);
            sources.push_back(readers[row]->status());
        }
    }
    std::vector<FoundRight> right;
    for (std::size_t row = 0; row < pairs_.size(); ++row) {
        if (readers[row]) checkSource(run, row, *readers[row], right);
    }
    for (const FoundRight& found : right) rememberRight(run, found.target, found.entry, found.source);
    return sources;
}

// Throws the damage of a source that fails its check. A source already
// judged in this run, and unchanged since, is not read for its check again;
// its destinations are then read together only when there are two or more
// (one alone is its row's to read).
void LibraryInstaller::checkSource(RunFolders& run, std::size_t row, host::FileReader& reader,
                                   std::vector<FoundRight>& right) {
    const std::string& source = pairs_[row].source;
    const host::EntryStatus status = reader.status();
    Candidates candidates = candidatesFor(run, row, status);
    std::vector<host::FileReader*> others;
    for (const auto& other : candidates.readers) others.push_back(other.get());

    std::optional<std::vector<bool>> same;
    const auto compare = [&](host::FileReader& from) {
        if (others.empty()) return;
        try {
            same = host::sameBytesAsEach(from, others);
        } catch (const host::OsError& error) {
            if (error.path() == source) throw;  // the source itself cannot be read
        } catch (const std::exception&) {
            // A destination that cannot be read is its row's to report.
        }
    };

    if (const SourceChecks::Verdict* verdict = checks_.known(source, status)) {
        if (verdict->damage) throw host::HostError(verdict->damage->message);
        if (others.size() >= 2) compare(reader);
    } else {
        SourceVerification verification(
            source, checks_.checksumsFor(source, &run.open(host::directoryPart(source), source)));
        VerifyingReader verifying(reader, verification);
        compare(verifying);
        std::optional<SourceDamage> damage = verifyRest(reader, verification);
        checks_.remember(source, {status, damage, verification.quickSum()});
        if (damage) throw host::HostError(damage->message);
    }
    if (!same) return;
    for (std::size_t i = 0; i < candidates.targets.size(); ++i) {
        if ((*same)[i]) right.push_back({candidates.targets[i], candidates.entries[i], status});
    }
}

// Every distinct destination of the row's source that may already hold it
// and is not known to, open for reading. Best effort: one that cannot be
// examined is left out, for its row to look at again and report.
LibraryInstaller::Candidates LibraryInstaller::candidatesFor(RunFolders& run, std::size_t row,
                                                            const host::EntryStatus& source) {
    Candidates candidates;
    for (const LibraryPair& other : pairs_) {
        const std::string target = installTarget(other);
        if (other.source != pairs_[row].source ||
            std::find(candidates.targets.begin(), candidates.targets.end(), target) != candidates.targets.end()) {
            continue;
        }
        try {
            host::Folder& folder = run.open(host::directoryPart(target), target);
            const std::string name = host::baseName(target);
            const host::EntryStatus entry = folder.lstat(name);
            if (!mayBeRight(entry, source) || verified_.holds(target, entry, source)) continue;
            std::unique_ptr<host::FileReader> reader = folder.openRead(name);
            candidates.targets.push_back(target);
            candidates.entries.push_back(entry);
            candidates.readers.push_back(std::move(reader));
        } catch (const std::exception&) {
        }
    }
    return candidates;
}

// A link goes by having its library renamed over it, never by unlink alone:
// a power cut, or a later row failing (another folder full or read-only),
// must not leave the name missing. What the link points to is untouched.
void LibraryInstaller::removeLinks(RunFolders& run, const std::string& lib_folder,
                                   const std::vector<host::EntryStatus>& sources) {
    for (std::string_view name : kLibraryNames) {
        const std::string symlink_path = host::joinPath(lib_folder, name);
        bool is_link = false;
        try {
            is_link = run.open(lib_folder, symlink_path).lstat(std::string(name)).kind == host::EntryKind::Symlink;
        } catch (const std::exception&) {
            // A path that cannot be examined is not a link to remove; the
            // copy that follows reports what is wrong with it.
        }
        if (!is_link) continue;
        try {
            host::printLine(out_, {kRemoving, symlink_path});
            for (std::size_t row = 0; row < pairs_.size(); ++row) {
                if (host::baseName(pairs_[row].source) != name) continue;
                replace(run, pairs_[row].source, symlink_path, sources[row]);
                break;
            }
        } catch (const std::exception& error) {
            host::printLine(out_, {kErrorRemoving, symlink_path + ":", error.what()});
        }
    }
}

void LibraryInstaller::install(RunFolders& run, const LibraryPair& pair, const host::EntryStatus& source) {
    // The copy lands in the destination's folder under the source's own name,
    // which is the destination's name in every row of the table.
    const std::string target = installTarget(pair);
    const std::string name = host::baseName(target);
    host::Folder& folder = run.open(host::directoryPart(target), target);

    const host::EntryStatus entry = folder.lstat(name);
    // What the name leads to: only a link leads elsewhere.
    const host::EntryStatus reached = entry.kind == host::EntryKind::Symlink ? folder.stat(name) : entry;
    if (reached.kind != host::EntryKind::Missing && reached.device == source.device &&
        reached.inode == source.inode) {
        throw host::HostError("'" + pair.source + "' and '" + target + "' are the same file");
    }

    // A destination that already is a real file with the right bytes and mode
    // is left alone: the automatic mode runs every 18 minutes, and rewriting
    // unchanged libraries only wears the receiver's flash.
    if (mayBeRight(entry, source)) {
        if (verified_.holds(target, entry, source)) return;
        if (host::holdsCopy(folder, name, *openSource(run, pair.source), kLibraryMode)) {
            rememberRight(run, target, entry, source);
            return;
        }
    }
    replace(run, pair.source, target, source);
}

// A destination found right. A replacement that wrote it may have failed to
// remove what an earlier interrupted one left; nothing else would ever remove
// it. Whatever is remembered has no leftovers (a replacement removes them).
void LibraryInstaller::rememberRight(RunFolders& run, const std::string& target, const host::EntryStatus& entry,
                                     const host::EntryStatus& source) {
    run.removeLeftoverTemps(host::directoryPart(target), host::baseName(target));
    verified_.remember(target, entry, source);
}

void LibraryInstaller::replace(RunFolders& run, const std::string& source, const std::string& target,
                               const host::EntryStatus& source_status) {
    // Only what was checked is copied: the source as the check found it,
    // down to the last byte.
    std::unique_ptr<host::FileReader> reader = openSource(run, source);
    const SourceChecks::Verdict* verdict = checks_.known(source, reader->status());
    if (verdict == nullptr || verdict->damage) {
        throw host::HostError(changedSinceChecked(source));
    }
    CheckedSourceReader checked(std::move(reader), source, verdict->quick_sum);
    const std::string folder_path = host::directoryPart(target);
    host::Folder& folder = run.open(folder_path, target);
    const std::string name = host::baseName(target);
    host::replaceInFolder(folder, name, checked, kLibraryMode);
    run.replaced(folder_path);
    // Not being able to look only means that the next pass reads it again.
    try {
        const host::EntryStatus written = folder.lstat(name);
        if (written.kind == host::EntryKind::Regular) verified_.remember(target, written, source_status);
    } catch (const std::exception&) {
    }
}

}  // namespace corvexin
