#pragma once

// The installer's progress lines as tests expect them, byte for byte.

#include <string>
#include <string_view>

namespace corvexin::test_support {

// One pass with no link and no error.
inline constexpr std::string_view kCleanPass =
    "-------------------------------------------------\n"
    "Corvexin Action started...\n"
    "Corvexin - Copying libs to destination_folder -  /usr/lib/\n"
    "Corvexin - Copying libs to destination_folder -  /usr/lib/\n"
    "Corvexin - Copying libs to destination_folder -  /lib/\n"
    "Corvexin - Copying libs to destination_folder -  /lib/\n"
    "-------------------------------------------------\n";

// A whole run (the /lib pass, then the /usr/lib pass) with no link and no
// error: the fourteen lines.
inline std::string cleanRun() { return std::string(kCleanPass) + std::string(kCleanPass); }

}  // namespace corvexin::test_support
