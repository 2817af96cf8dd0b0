/*
 * Registers status; its callback roots a file system at --root, prints each destination's line and
 * sets exit code 0 or 1.
 */
#include <iostream>
#include <memory>
#include <string>

#include "app/status.h"
#include "app/subcommands.h"
#include "os/rooted_file_system.h"

namespace corvexin::app {

void addStatusCommand(CLI::App& cli, int& exit_code) {
    // Shared so the value the option parses outlives this function for the callback.
    auto root = std::make_shared<std::string>("/");
    CLI::App* status = cli.add_subcommand(
        "status", "Show each library destination; exit 0 when all four are real files with the right bytes and mode 0755");
    status->add_option("--root", *root, "Root folder of the receiver's file system")->capture_default_str();
    status->callback([root, &exit_code] {
        host::RootedFileSystem files(*root);
        exit_code = printStatus(files, std::cout) ? 0 : 1;
    });
}

}  // namespace corvexin::app
