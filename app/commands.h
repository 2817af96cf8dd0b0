#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace corvexin::app {

// Each returns the process exit code; errors go to standard error with the
// path involved.

// Loads the plug-in on the stand-in host rooted at `root` and runs the
// correction once. Standard output carries exactly the progress lines. 0 once
// the module loaded (the correction reports its own failures as lines).
int runCorrect(const std::string& root);

// One line per destination; 0 when all four are right, 1 otherwise.
int runStatus(const std::string& root);

// The main job on its built-in default. An empty `root` means a sandbox inside
// the build folder.
int runDemo(const std::string& root);

}  // namespace corvexin::app
