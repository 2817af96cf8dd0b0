/*
 * Builds the demo's sandbox root. An old sandbox is refused or emptied before anything is written.
 * The root then gets the plug-in copy, library folders holding versioned files and links to them,
 * and the settings folders. The marker is written first, so a later run recognises the folder even
 * if this build stops midway.
 */
#include "app/sandbox.h"
#include "host/plugin_path.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace corvexin::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = ".corvexin-demo-root";
// The plug-in folder relative to the root.
const std::string kPluginFolder = std::string(host::kPluginPath).substr(1);

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // flush also fails on a stream that never opened, so a file that cannot be created throws
    // here.
    if (!out.flush()) throw std::runtime_error("cannot write '" + path.string() + "'");
}

void emptyOldSandbox(const fs::path& root) {
    if (!fs::exists(root)) return;
    if (!fs::is_directory(root)) throw std::runtime_error("'" + root.string() + "' is not a folder");
    // An empty folder, for example one the user just made, is used as it is.
    if (fs::is_empty(root)) return;
    if (!fs::exists(root / kMarker)) {
        throw std::runtime_error("refusing to use '" + root.string() +
                                 "': not empty and not a sandbox made by an earlier demo");
    }
    // Only the contents are removed; root itself stays.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

}  // namespace

void buildDemoSandbox(const fs::path& root, const fs::path& plugin_folder) {
    if (!fs::is_directory(plugin_folder)) {
        throw std::runtime_error("plug-in folder '" + plugin_folder.string() + "' is missing; build the project first");
    }
    emptyOldSandbox(root);
    fs::create_directories(root);
    writeText(root / kMarker, "Sandbox root made by `corvexin demo`; rebuilt on every run.\n");

    fs::create_directories(root / kPluginFolder);
    // The root was emptied, so nothing exists at the destination yet, and copy without overwrite
    // options does not meet existing files.
    fs::copy(plugin_folder, root / kPluginFolder, fs::copy_options::recursive);
    fs::create_directories(root / "lib");
    fs::create_directories(root / "usr/lib");
    fs::create_directories(root / "usr/share/enigma2/Estuary/menu/shift/icons");
    fs::create_directories(root / "etc/enigma2");

    // Other versions of the libraries, which the names point to, as on an
    // image where a package linked them instead of shipping 1.0.0.
    writeText(root / "usr/lib/libcrypto.so.1.0.2", "CORVEXIN DEMO STAND-IN: libcrypto 1.0.2, not a library\n");
    writeText(root / "usr/lib/libssl.so.1.0.2", "CORVEXIN DEMO STAND-IN: libssl 1.0.2, not a library\n");
    fs::create_symlink("libcrypto.so.1.0.2", root / "usr/lib/libcrypto.so.1.0.0");
    fs::create_symlink("libssl.so.1.0.2", root / "usr/lib/libssl.so.1.0.0");
    // These links have absolute targets, naming the /usr/lib files by their path as seen from the
    // receiver's own root.
    fs::create_symlink("/usr/lib/libcrypto.so.1.0.2", root / "lib/libcrypto.so.1.0.0");
    fs::create_symlink("/usr/lib/libssl.so.1.0.2", root / "lib/libssl.so.1.0.0");
}

}  // namespace corvexin::app
