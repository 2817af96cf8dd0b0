/*
 * Builds OsError messages as "[Errno N] text: 'path'", optionally followed by a note in
 * parentheses, and keeps the number and path for callers.
 */
#include "host/error.h"

#include <cstring>

namespace corvexin::host {

namespace {

std::string describe(int error_number) {
    // For error number 2 this gives "[Errno 2] " followed by the system's text for that number.
    return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

}  // namespace

OsError::OsError(int error_number, const std::string& path)
    : std::runtime_error(describe(error_number) + ": '" + path + "'"), code_(error_number), path_(path) {}

OsError::OsError(int error_number, const std::string& path, const std::string& note)
    : std::runtime_error(describe(error_number) + ": '" + path + "' (" + note + ")"),
      code_(error_number),
      path_(path) {}

}  // namespace corvexin::host
