#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "correction/installer.h"
#include "host/file_system.h"

namespace corvexin::app {

struct DestinationStatus {
    // "/lib/libssl.so.1.0.0: regular file, bytes match source, mode 0755", then
    // "; source damaged: checksum mismatch" when its source would not be installed.
    std::string line;
    bool right = false;  // a regular file with the sound source's bytes and mode 0755
};

// One entry per distinct destination of `pairs`, in table order. Never throws:
// what cannot be examined is reported in the line and counts as not right.
std::vector<DestinationStatus> destinationStatus(host::FileSystem& files, const std::vector<LibraryPair>& pairs);

// Prints the status line of each of the plug-in's destinations, each after
// `prefix`; true when all four are right.
bool printStatus(host::FileSystem& files, std::ostream& out, std::string_view prefix = "");

}  // namespace corvexin::app
