#pragma once

// For tests and the benchmark: a simulated receiver on a temp root that holds
// the plug-in folder the build laid out, on a virtual clock, with the screen
// of the plug-in open.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_path.h"
#include "plugin/entry_points.h"
#include "standin/main_loop.h"
#include "standin/simulated_ui.h"
#include "testing/captured_output.h"
#include "testing/recording_error_reporter.h"
#include "testing/temp_root.h"

namespace corvexin::render {

// Lays out a receiver's file system on `root`: the plug-in folder the build
// laid out (its skin/skin.xml replaced by `skin` when given), /lib, /usr/lib,
// and /etc/enigma2 (holding `settings` as the settings file when given).
inline void layOutReceiver(host::TempRoot& root, const std::string& skin = "", const std::string& settings = "") {
    const std::filesystem::path plugin = root.real(host::kPluginPath);
    std::filesystem::create_directories(plugin);
    std::filesystem::copy(CORVEXIN_PLUGIN_DIR, plugin, std::filesystem::copy_options::recursive);
    for (const char* folder : {"/lib", "/usr/lib", "/etc/enigma2"}) root.makeFolder(folder);
    if (!skin.empty()) root.writeFile(std::string(host::kPluginPath) + "/skin/skin.xml", skin);
    if (!settings.empty()) root.writeFile("/etc/enigma2/settings", settings);
}

class SimulatedReceiver {
public:
    // On a root laid out by layOutReceiver(root, skin, settings).
    explicit SimulatedReceiver(const std::string& skin = "", const std::string& settings = "")
        : loop(clock, reports) {
        layOutReceiver(root, skin, settings);
        host::SimulatedUi::Options options;
        options.root = root.path();
        options.plugin_path = host::kPluginPath;
        options.loader = [](host::Host& host) { return loadPlugin(host); };
        options.warn = [this](std::string_view text) { warnings.emplace_back(text); };
        ui = std::make_unique<host::SimulatedUi>(std::move(options), loop, out);
        ui->boot();
        ui->openFromPluginList();
    }

    host::TempRoot root;
    host::VirtualClock clock;
    corvexin::test_support::RecordingErrorReporter reports;
    host::MainLoop loop;
    host::CapturedOutput out;
    std::vector<std::string> warnings;
    std::unique_ptr<host::SimulatedUi> ui;
};

}  // namespace corvexin::render
