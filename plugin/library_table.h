#pragma once

#include <string>
#include <vector>

#include "correction/installer.h"

namespace corvexin {

// The four libraries the correction installs, in the order it installs them:
// /usr/lib before /lib, crypto before ssl in each folder. Sources lie in the
// "libs" folder of `plugin_path` (no trailing "/").
std::vector<LibraryPair> libraryTable(const std::string& plugin_path);

}  // namespace corvexin
