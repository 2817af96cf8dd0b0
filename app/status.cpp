/*
 * Builds one status line for each library pair and prints the lines, reporting whether every
 * destination counted as right. describe follows an entry from lstat through stat to a byte
 * comparison with the source, adding text at each step. destinationStatus checks each source once,
 * keyed by path, and appends any damage to the lines of every row that uses it. printStatus runs
 * this over the plug-in's table.
 */
#include "app/status.h"

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

#include "correction/source_check.h"
#include "host/file_operations.h"
#include "host/plugin_path.h"
#include "plugin/library_table.h"

namespace corvexin::app {

namespace {

// Keeps the permission, setuid, setgid and sticky bits and prints four octal digits, so mode
// 0100755 gives "0755".
std::string octalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

DestinationStatus describe(host::FileSystem& files, const LibraryPair& pair) {
    DestinationStatus status;
    status.line = pair.destination + ": ";
    try {
        // lstat rather than stat, so a link is reported as a link; missing entries, folders and
        // special files stop here with right still false.
        const host::EntryStatus entry = files.lstat(pair.destination);
        switch (entry.kind) {
            case host::EntryKind::Missing:
                status.line += "missing";
                return status;
            case host::EntryKind::Symlink:
                status.line += "link -> " + files.readLink(pair.destination);
                break;
            case host::EntryKind::Regular:
                status.line += "regular file";
                break;
            case host::EntryKind::Directory:
                status.line += "folder";
                return status;
            case host::EntryKind::Other:
                status.line += "special file";
                return status;
        }
        // For a link, what it leads to is what a program loading it gets.
        const host::EntryStatus reached = files.stat(pair.destination);
        if (reached.kind == host::EntryKind::Missing) {
            status.line += " (dangling)";
            return status;
        }
        const bool same = host::sameContent(files, pair.source, pair.destination);
        status.line += same ? ", bytes match source" : ", bytes differ from source";
        status.line += ", mode " + octalMode(reached.mode);
        // Right needs the entry itself to be regular, so a link to a matching file reads as
        // matching but is not right. The mode tested is the entry's, while the printed mode is the
        // reached file's.
        status.right = entry.kind == host::EntryKind::Regular && same && entry.mode == 0755;
    } catch (const std::exception& error) {
        status.line += std::string("cannot examine: ") + error.what();
        status.right = false;
    }
    return status;
}

// What is wrong with `source`, as the installer would find it. A source that
// cannot be read at all is left to the comparison to report.
std::optional<SourceDamage> damageOf(SourceChecks& checks, const std::string& source) {
    // A check that throws gives nullopt, just as a sound source does, so no damage is appended.
    try {
        return checks.check(source);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<DestinationStatus> destinationStatus(host::FileSystem& files, const std::vector<LibraryPair>& pairs) {
    SourceChecks checks(files);
    std::map<std::string, std::optional<SourceDamage>> damage;
    std::vector<DestinationStatus> result;
    for (const LibraryPair& pair : pairs) {
        // Checked once per distinct source, however many rows share it; nullopt means no damage
        // was found.
        if (!damage.contains(pair.source)) damage[pair.source] = damageOf(checks, pair.source);
        DestinationStatus status = describe(files, pair);
        if (const std::optional<SourceDamage>& found = damage[pair.source]) {
            status.line += "; source damaged: " + found->summary;
            status.right = false;
        }
        result.push_back(std::move(status));
    }
    return result;
}

bool printStatus(host::FileSystem& files, std::ostream& out, std::string_view prefix) {
    bool all_right = true;
    for (const DestinationStatus& status : destinationStatus(files, libraryTable(host::kPluginPath))) {
        out << prefix << status.line << "\n";
        all_right = all_right && status.right;
    }
    out.flush();
    return all_right;
}

}  // namespace corvexin::app
