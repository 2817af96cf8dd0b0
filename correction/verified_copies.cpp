/*
 * Compares file statuses field by field and keeps the destinations found right within one run,
 * with at most one record for each destination.
 */
#include "correction/verified_copies.h"

#include <algorithm>

namespace corvexin {

// Access time is left out, so reading a file is not a change. Inode, device, size, mode and kind
// all count, and a modification time that differs even in nanoseconds is a change.
bool unchanged(const host::EntryStatus& a, const host::EntryStatus& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size && a.mode == b.mode &&
           a.modified == b.modified;
}

void VerifiedCopies::remember(const std::string& destination, const host::EntryStatus& entry,
                              const host::EntryStatus& source) {
    // Removing any earlier record first keeps one record per destination, so a stale status can
    // never match.
    std::erase_if(verified_, [&](const Verified& known) { return known.destination == destination; });
    verified_.push_back({destination, entry, source});
}

bool VerifiedCopies::holds(const std::string& destination, const host::EntryStatus& entry,
                           const host::EntryStatus& source) const {
    // A linear scan: a match needs the same destination and both statuses unchanged.
    return std::any_of(verified_.begin(), verified_.end(), [&](const Verified& known) {
        return known.destination == destination && unchanged(known.entry, entry) && unchanged(known.source, source);
    });
}

}  // namespace corvexin
