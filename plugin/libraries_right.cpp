/*
 * Checks the pairs in order and stops at the first destination that is not a regular file with the
 * installer's mode and its source's bytes; an empty list gives true.
 */
#include "plugin/libraries_right.h"

#include <exception>

namespace corvexin {

bool librariesAreRight(host::FileSystem& files, const std::vector<LibraryPair>& pairs) noexcept {
    try {
        for (const LibraryPair& pair : pairs) {
            // lstat, so a link at the destination fails the kind check.
            const host::EntryStatus destination = files.lstat(pair.destination);
            if (destination.kind != host::EntryKind::Regular || destination.mode != LibraryInstaller::kLibraryMode) {
                return false;
            }
            if (!files.sameContent(pair.source, {pair.destination}).front()) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace corvexin
