#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace corvexin {

// The same file, unchanged as far as its status tells.
bool unchanged(const host::EntryStatus& a, const host::EntryStatus& b);

// What one run of the installer found or made right: destinations that held
// their source's bytes, with the status each had then. Within a run, a
// destination whose entry and source still have that status (the same file,
// size, mode and modification time) is taken as still right without reading
// both again: the second pass of a run meets the destinations the first one
// has just checked or written. Nothing is kept from one run to the next.
class VerifiedCopies {
public:
    // `destination`, with status `entry`, holds the bytes of the source with
    // status `source`.
    void remember(const std::string& destination, const host::EntryStatus& entry, const host::EntryStatus& source);
    // Whether `destination` was remembered with exactly these statuses.
    bool holds(const std::string& destination, const host::EntryStatus& entry,
               const host::EntryStatus& source) const;
    void clear() { verified_.clear(); }

private:
    struct Verified {
        std::string destination;
        host::EntryStatus entry;
        host::EntryStatus source;
    };
    std::vector<Verified> verified_;
};

}  // namespace corvexin
