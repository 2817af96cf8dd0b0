/*
 * Builds the command-line parser, lets each subcommand register itself, parses once and turns the
 * outcome into the process exit code. Each add function hooks a callback that runs during parse
 * and writes its result into the shared exit_code, which run returns after a successful parse.
 * Help and version requests exit through CLI11, a sibling-pictures request replaces the process,
 * usage errors give 2 and any other exception gives 1.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "app/hand_over.h"
#include "app/subcommands.h"
#include "corvexin_version.h"

namespace corvexin::app {

namespace {

// Every subcommand of the program, in the order --help lists them.
constexpr void (*kSubcommands[])(CLI::App&, int&) = {addCorrectCommand, addStatusCommand, addSessionCommand,
                                                    addDemoCommand};

}  // namespace

int run(int argc, char** argv) {
    CLI::App cli{"Corvexin: keeps libcrypto.so.1.0.0 and libssl.so.1.0.0 right on an Enigma2 receiver.\n"
                 "Runs the plug-in on a stand-in host; every path is resolved under --root."};
    // Exactly one subcommand is required, so an empty command line is a parse error and exits 2.
    cli.require_subcommand(1);
    cli.set_help_all_flag("--help-all", "Help for every command");
    cli.set_version_flag("--version", "corvexin " CORVEXIN_VERSION, "Print the version and exit");

    int exit_code = 0;
    // The callbacks keep a reference to exit_code; it stays valid because they only run inside
    // parse, before run returns.
    for (const auto add : kSubcommands) add(cli, exit_code);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return cli.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return cli.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return cli.exit(version);
    } catch (const PicturesDrawnBySibling&) {
        return handOverToPicturesProgram(argv);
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
