#pragma once

// The installer's progress lines as tests expect them, byte for byte, and the
// paths they name.

#include <string>
#include <string_view>

#include "host/plugin_path.h"

namespace corvexin::test_support {

inline const std::string kCryptoSource = std::string(host::kPluginPath) + "/libs/libcrypto.so.1.0.0";
inline const std::string kSslSource = std::string(host::kPluginPath) + "/libs/libssl.so.1.0.0";
inline const std::string kUsrCrypto = "/usr/lib/libcrypto.so.1.0.0";
inline const std::string kUsrSsl = "/usr/lib/libssl.so.1.0.0";
inline const std::string kLibCrypto = "/lib/libcrypto.so.1.0.0";
inline const std::string kLibSsl = "/lib/libssl.so.1.0.0";
// In the order of the library table's rows.
inline const std::string kDestinations[] = {kUsrCrypto, kUsrSsl, kLibCrypto, kLibSsl};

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

// The banner and the start line that open every pass.
inline const std::string kOpening = "-------------------------------------------------\nCorvexin Action started...\n";

inline std::string removalLine(const std::string& path) { return "Corvexin - Removing symbolic link: " + path + "\n"; }

inline std::string copyLine(const std::string& folder) {
    return "Corvexin - Copying libs to destination_folder -  " + folder + "\n";
}

inline std::string errorLine(const std::string& text) { return "Corvexin - An error occurred: " + text + "\n"; }

// A full pass with `extra` lines between the start line and the copy lines.
inline std::string passWith(const std::string& extra) {
    return kOpening + extra + std::string(kCleanPass.substr(kOpening.size()));
}

}  // namespace corvexin::test_support
