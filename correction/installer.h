#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/output.h"

namespace corvexin {

// One library to install: the plug-in's copy and the system path it goes to.
struct LibraryPair {
    std::string source;
    std::string destination;
};

// Makes the system library folders hold real copies of the plug-in's
// libraries, reporting every step as a progress line. Never throws for a
// failure of the file system: each pass reports its own errors as lines.
class LibraryInstaller {
public:
    // Mode of every installed library.
    static constexpr unsigned kLibraryMode = 0755;

    // REQUIRES: all three outlive the installer.
    LibraryInstaller(host::FileSystem& files, host::Output& out, const std::vector<LibraryPair>& pairs);

    // One pass: removes the links named libcrypto.so.1.0.0 and libssl.so.1.0.0
    // in `lib_folder` (no trailing "/"), then installs every pair.
    void check_and_remove_symlinks(const std::string& lib_folder);

    // A pass for "/lib", then one for "/usr/lib".
    void symlinks();

private:
    // What this run learnt of a destination, as it stood then, with the
    // source it was checked against.
    struct Checked {
        std::string target;
        host::EntryStatus source;
        host::EntryStatus destination;
        bool right = false;   // the source's bytes (its status says the mode)
        bool tidied = false;  // no temp file left beside it by an earlier run
    };

    void pass(const std::string& lib_folder);
    std::vector<host::EntryStatus> requireSources();
    void removeLinks(const std::string& lib_folder, const std::vector<host::EntryStatus>& sources);
    void replaceLink(const std::string& symlink_path, const std::vector<host::EntryStatus>& sources);
    void install(const LibraryPair& pair, const host::EntryStatus& source);
    Checked& compare(const LibraryPair& pair, const std::string& target, const host::EntryStatus& source,
                     const host::EntryStatus& destination);
    void remember(const std::string& target, const host::EntryStatus& source);
    Checked& record(Checked checked);
    Checked* checkedThisRun(const std::string& target, const host::EntryStatus& source,
                            const host::EntryStatus& destination);

    host::FileSystem& files_;
    host::Output& out_;
    const std::vector<LibraryPair>& pairs_;
    // Lives for one call of symlinks or check_and_remove_symlinks: a
    // destination that still stands as recorded is not read again, neither by
    // the second pass of a run nor by the second row of its source (some
    // 10 MB per run).
    std::vector<Checked> checked_;
};

}  // namespace corvexin
