#pragma once

#include <vector>

#include "correction/installer.h"
#include "host/file_system.h"

namespace corvexin {

// Whether every destination of `pairs` is now a regular file (not a link)
// holding exactly its source's bytes, with mode 0755. Never throws: a
// destination or source that cannot be examined counts as not right.
bool librariesAreRight(host::FileSystem& files, const std::vector<LibraryPair>& pairs) noexcept;

}  // namespace corvexin
