#include "app/commands.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "app/sandbox.h"
#include "app/session_command.h"
#include "app/stand_in_runtime.h"
#include "app/status.h"
#include "host/plugin_path.h"
#include "os/rooted_file_system.h"
#include "plugin/library_table.h"
#include "plugin/module.h"
#include "plugin/package_init.h"

namespace corvexin::app {

namespace {

// Prints the status lines; true when every destination is right.
bool printStatus(host::FileSystem& files, std::ostream& out, std::string_view prefix = "") {
    // Starts true and stays true only while every destination's right flag is set; each line is
    // printed even after a wrong one.
    bool all_right = true;
    for (const DestinationStatus& status : destinationStatus(files, libraryTable(host::kPluginPath))) {
        out << prefix << status.line << "\n";
        all_right = all_right && status.right;
    }
    out.flush();
    return all_right;
}

std::filesystem::path defaultDemoRoot() {
    // Puts the sandbox beside the build's plug-in folder.
    return std::filesystem::path(CORVEXIN_PLUGIN_DIR).parent_path() / "demo-root";
}

}  // namespace

int runCorrect(const std::string& root) {
    std::unique_ptr<StandInRuntime> runtime;
    std::unique_ptr<PluginModule> module;
    // Only building the runtime and loading the module can fail here; once the module is loaded
    // the command returns 0.
    try {
        runtime = std::make_unique<StandInRuntime>(root);
        module = PluginModule::load(runtime->host());
    } catch (const std::exception& error) {
        std::cerr << "corvexin: cannot load the plug-in: " << error.what() << "\n";
        return 1;
    }
    module->symlinks();
    return 0;
}

int runStatus(const std::string& root) {
    host::RootedFileSystem files(root);
    return printStatus(files, std::cout) ? 0 : 1;
}

int runDemo(const std::string& root_option) {
    const std::filesystem::path root = root_option.empty() ? defaultDemoRoot() : std::filesystem::path(root_option);
    try {
        buildDemoSandbox(root, CORVEXIN_PLUGIN_DIR);
    } catch (const std::exception& error) {
        std::cerr << "corvexin demo: " << error.what() << "\n";
        return 1;
    }
    std::cout << "demo: sandbox root " << root.string() << ", built as a broken image: the library names are links\n";
    host::RootedFileSystem files(root.string());
    std::cout << "demo: status before\n";
    printStatus(files, std::cout, "demo:   ");
    const std::filesystem::path pictures = std::filesystem::path(CORVEXIN_PLUGIN_DIR).parent_path() / "demo-screens";
    // When the story fails, its code is returned at once and no status is printed after it.
    if (const int code = runDemoStory(root.string(), pictures.string()); code != 0) return code;
    std::cout << "demo: status after\n";
    const bool right = printStatus(files, std::cout, "demo:   ");
    return right ? 0 : 1;
}

}  // namespace corvexin::app
