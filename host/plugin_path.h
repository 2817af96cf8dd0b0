#pragma once

namespace corvexin::host {

// Where every host installs the plug-in: a fixed absolute path without a
// trailing "/", whatever the module's own file.
inline constexpr const char* kPluginPath = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin";

}  // namespace corvexin::host
