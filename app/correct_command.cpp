#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/stand_in_runtime.h"
#include "app/subcommands.h"
#include "plugin/module.h"

namespace corvexin::app {

namespace {

int runCorrect(const std::string& root) {
    std::unique_ptr<StandInRuntime> runtime;
    std::unique_ptr<PluginModule> module;
    try {
        runtime = std::make_unique<StandInRuntime>(root);
        module = PluginModule::load(runtime->host());
    } catch (const std::exception& error) {
        std::cerr << "corvexin: cannot load the plug-in: " << error.what() << "\n";
        return 1;
    }
    return module->runCorrection() ? 0 : 1;
}

}  // namespace

void addCorrectCommand(CLI::App& cli, int& exit_code) {
    // Shared, so the option's storage outlives this function and is still there when the callback
    // runs during parse.
    auto root = std::make_shared<std::string>("/");
    CLI::App* correct = cli.add_subcommand(
        "correct",
        "Load the plug-in and run the library correction once; exit 0 when all four libraries are right afterwards,\n"
        "1 when they are not (the progress lines say why) or the plug-in does not load");
    correct->add_option("--root", *root, "Root folder of the receiver's file system")->capture_default_str();
    correct->callback([root, &exit_code] { exit_code = runCorrect(*root); });
}

}  // namespace corvexin::app
