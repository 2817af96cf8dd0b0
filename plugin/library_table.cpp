/*
 * Builds the four source-to-destination pairs; each library's single source in the plug-in's libs
 * folder feeds two destinations.
 */
#include "plugin/library_table.h"

namespace corvexin {

std::vector<LibraryPair> libraryTable(const std::string& plugin_path) {
    const std::string libs = plugin_path + "/libs/";
    return {
        {libs + "libcrypto.so.1.0.0", "/usr/lib/libcrypto.so.1.0.0"},
        {libs + "libssl.so.1.0.0", "/usr/lib/libssl.so.1.0.0"},
        {libs + "libcrypto.so.1.0.0", "/lib/libcrypto.so.1.0.0"},
        {libs + "libssl.so.1.0.0", "/lib/libssl.so.1.0.0"},
    };
}

}  // namespace corvexin
