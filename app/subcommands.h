#pragma once

#include <CLI/CLI.hpp>

namespace corvexin::app {

// Each registers one subcommand on `cli`; running it sets `exit_code`. Errors
// go to standard error with the path involved. Exit 2 is a usage error.

// `corvexin correct`: loads the plug-in on the stand-in host rooted at --root
// ("/" by default) and runs the correction once. Standard output carries
// exactly the progress lines. 0 when all four libraries are right after the
// run; 1 when they are not, or the plug-in did not load.
void addCorrectCommand(CLI::App& cli, int& exit_code);

// `corvexin status`: one line per destination; 0 when all four are right.
void addStatusCommand(CLI::App& cli, int& exit_code);

// `corvexin session`: the receiver's user interface on the stand-in host.
void addSessionCommand(CLI::App& cli, int& exit_code);

// `corvexin demo`: the whole story on a sandbox root.
void addDemoCommand(CLI::App& cli, int& exit_code);

}  // namespace corvexin::app
