#pragma once

#include <filesystem>

namespace corvexin::app {

// Builds (or rebuilds) a sandbox root for the demo, as on a broken receiver
// image: the plug-in folder copied from `plugin_folder`, and /lib and /usr/lib
// where the two library names are symbolic links to other library versions.
// The Estuary menu-icon folder and /etc/enigma2 exist; the settings file does
// not. A folder is only ever emptied when it is a sandbox an earlier run
// made (it holds the marker file); any other non-empty folder is refused
// with an error naming it, so no user file is ever deleted.
void buildDemoSandbox(const std::filesystem::path& root, const std::filesystem::path& plugin_folder);

}  // namespace corvexin::app
