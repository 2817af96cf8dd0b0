#pragma once

#include <memory>
#include <string>
#include <vector>

#include "correction/run_folders.h"
#include "correction/source_check.h"
#include "correction/verified_copies.h"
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
    // in `lib_folder` (no trailing "/"), then installs every pair. True when
    // the pass installed or found right every pair, so that all of them were
    // right when it ended; false when it ended early with an error line.
    // Before anything is touched, each source is checked (see SourceChecks):
    // one that fails ends the pass with an error line naming it, as a missing
    // one does, and its destinations stay as they are.
    bool check_and_remove_symlinks(const std::string& lib_folder);

    // A pass for "/lib", then one for "/usr/lib". True when every destination
    // is right at the end of the run (the last pass's result): a regular file
    // with its source's bytes and mode 0755, its folder synced.
    //
    // A run opens each folder it works in once, and keeps it open to its end.
    // A destination found right costs no write and no sync. Each library
    // written is synced once before its rename; each folder a pass renamed
    // into is synced once, after the pass's last rename there and before the
    // pass reports (its closing banner, or its error line).
    bool symlinks();

private:
    // A destination found to hold its source's bytes.
    struct FoundRight {
        std::string target;
        host::EntryStatus entry;
        host::EntryStatus source;
    };
    // The destinations of one source that may already hold it, open.
    struct Candidates {
        std::vector<std::string> targets;
        std::vector<host::EntryStatus> entries;
        std::vector<std::unique_ptr<host::FileReader>> readers;
    };

    bool pass(RunFolders& run, const std::string& lib_folder);
    std::unique_ptr<host::FileReader> openSource(RunFolders& run, const std::string& source);
    std::vector<host::EntryStatus> checkSources(RunFolders& run);
    void checkSource(RunFolders& run, std::size_t row, host::FileReader& reader, std::vector<FoundRight>& right);
    Candidates candidatesFor(RunFolders& run, std::size_t row, const host::EntryStatus& source);
    void removeLinks(RunFolders& run, const std::string& lib_folder, const std::vector<host::EntryStatus>& sources);
    void install(RunFolders& run, const LibraryPair& pair, const host::EntryStatus& source);
    void replace(RunFolders& run, const std::string& source, const std::string& target,
                 const host::EntryStatus& source_status);
    void rememberRight(RunFolders& run, const std::string& target, const host::EntryStatus& entry,
                       const host::EntryStatus& source);

    host::FileSystem& files_;
    host::Output& out_;
    const std::vector<LibraryPair>& pairs_;
    // Both live for one call of symlinks or check_and_remove_symlinks.
    VerifiedCopies verified_;
    SourceChecks checks_;
};

}  // namespace corvexin
