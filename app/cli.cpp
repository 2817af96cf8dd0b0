#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "app/commands.h"
#include "app/session_command.h"

namespace corvexin::app {

int run(int argc, char** argv) {
    CLI::App cli{"Corvexin: keeps libcrypto.so.1.0.0 and libssl.so.1.0.0 right on an Enigma2 receiver.\n"
                 "Runs the plug-in on a stand-in host; every path is resolved under --root."};
    cli.require_subcommand(1);
    cli.set_help_all_flag("--help-all", "Help for every command");

    std::string root = "/";
    int exit_code = 0;

    CLI::App* correct = cli.add_subcommand("correct", "Load the plug-in and run the library correction once");
    correct->add_option("--root", root, "Root folder of the receiver's file system")->capture_default_str();
    correct->callback([&] { exit_code = runCorrect(root); });

    CLI::App* status = cli.add_subcommand(
        "status", "Show each library destination; exit 0 when all four are real files with the right bytes and mode 0755");
    status->add_option("--root", root, "Root folder of the receiver's file system")->capture_default_str();
    status->callback([&] { exit_code = runStatus(root); });

    std::string demo_root;
    CLI::App* demo = cli.add_subcommand("demo", "Tell the whole story on a sandbox root (built inside the build folder)");
    demo->add_option("--root", demo_root, "Folder for the sandbox root (empty, or made by an earlier demo)");
    demo->callback([&] { exit_code = runDemo(demo_root); });

    addSessionCommand(cli, exit_code);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return cli.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return cli.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "corvexin: " << error.what() << "\n" << "Run with --help for usage.\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "corvexin: " << error.what() << "\n";
        return 1;
    }
    return exit_code;
}

}  // namespace corvexin::app
