#pragma once

#include <string>

namespace corvexin::app {

// The demo's story on the sandbox root `root` (built by the demo): open from
// the plug-in list, RIGHT, OK, Yes (restart, automatic mode), 36 virtual
// minutes (two periodic runs); open from the main menu, LEFT, OK, No (manual
// mode, timer stopped), 36 more minutes (no run); then the settings line.
// Lines of the story start with "demo: ". With `pictures`, a build that draws
// screens puts a picture of the screen there after every key and timer
// expiry, and says where. Returns 0, or 1 when the plug-in did not load or a
// picture could not be made.
int runDemoStory(const std::string& root, const std::string& pictures = "");

}  // namespace corvexin::app
