/*
 * Tells the demo story on a simulated user interface driven by a virtual clock: it boots the
 * plug-in, presses keys and lets virtual time pass. An output wrapper counts the installer's
 * passes. The story's own lines go through that same output, so they interleave with the plug-in's
 * progress lines. At the end the story reads the settings file under the root to report the mode.
 * The demo subcommand either runs the demo itself or hands the command line to the sibling
 * pictures program.
 */
#include "app/demo_command.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/hand_over.h"
#include "app/sandbox.h"
#include "app/simulation.h"
#include "app/status.h"
#include "app/subcommands.h"
#include "host/file_operations.h"
#include "os/rooted_file_system.h"
#include "os/standard_output.h"
#include "standin/key.h"
#include "standin/main_loop.h"

namespace corvexin::app {

namespace {

constexpr const char* kSettingKey = "config.plugins.corvexin.autocorrection";
constexpr const char* kSettingsPath = "/etc/enigma2/settings";

// Standard output, counting the installer's passes as they go by.
class CountingOutput final : public host::Output {
public:
    void write(std::string_view text) override {
        // Counts every start line in one write, searching again from one past each match, so a
        // write holding two passes counts two.
        for (std::size_t at = text.find("Corvexin Action started...\n"); at != std::string_view::npos;
             at = text.find("Corvexin Action started...\n", at + 1)) {
            ++passes;
        }
        // The text goes on unchanged; counting never alters the output.
        standard_.write(text);
    }
    int passes = 0;

private:
    host::StandardLog standard_;
};

std::filesystem::path defaultDemoRoot() {
    return std::filesystem::path(CORVEXIN_PLUGIN_DIR).parent_path() / "demo-root";
}

// The main job on its built-in default. An empty `root` means a sandbox inside
// the build folder.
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
    if (const int code = runDemoStory(root.string(), pictures.string()); code != 0) return code;
    std::cout << "demo: status after\n";
    const bool right = printStatus(files, std::cout, "demo:   ");
    return right ? 0 : 1;
}

}  // namespace

int runDemoStory(const std::string& root, const std::string& pictures_folder) {
    host::VirtualClock clock;
    CountingReporter errors;
    host::MainLoop loop(clock, errors);
    CountingOutput out;
    auto say = [&out](const std::string& text) { out.write("demo: " + text + "\n"); };
    // Keys and time both go through pictures, so a picture can follow each key press and each
    // stretch of time.
    host::SimulatedUi ui(uiOptions(root), loop, out);
    Pictures pictures(ui, loop, clock, pictures_folder);
    // Half a second passes after each key; a stretch of 36 minutes is 2,160,000 ms.
    constexpr std::int64_t kGapMs = 500;
    constexpr std::int64_t kStretchMs = 36 * 60'000;
    auto keys = [&](std::initializer_list<host::Key> pressed) {
        for (host::Key key : pressed) {
            ui.press(key);
            pictures.afterKey(key);
            pictures.advance(kGapMs);
        }
    };

    say("the receiver starts its user interface");
    ui.boot();
    if (!ui.pluginLoaded()) return 1;
    say("open Corvexin from the plug-in list; RIGHT selects the automatic mode, OK runs it");
    ui.openFromPluginList();
    keys({host::Key::Right, host::Key::Ok});
    say("answer Yes: the user interface restarts, now in the automatic mode");
    keys({host::Key::Ok});
    // Passes are counted around each stretch and the difference is halved because each periodic
    // run prints two passes: four starts give two runs.
    int passes = out.passes;
    say("36 virtual minutes pass");
    pictures.advance(kStretchMs);
    say(std::to_string((out.passes - passes) / 2) + " periodic runs in those 36 minutes");

    say("open Corvexin from the main menu; LEFT selects the manual mode, OK runs it");
    ui.openFromMainMenu();
    keys({host::Key::Left, host::Key::Ok});
    say("answer No (DOWN, OK): the screen closes, the periodic timer stays stopped");
    keys({host::Key::Down, host::Key::Ok});
    passes = out.passes;
    say("36 more virtual minutes pass");
    pictures.advance(kStretchMs);
    say(std::to_string((out.passes - passes) / 2) + " periodic runs in those 36 minutes");

    std::string line;
    try {
        host::RootedFileSystem files(root);
        const std::string settings = host::readWholeFile(files, kSettingsPath);
        const std::string prefix = std::string(kSettingKey) + "=";
        // Scans line by line and keeps the last line that starts with the key and '='; a last line
        // without a newline ends at the end of the text.
        for (std::size_t at = 0; at < settings.size();) {
            std::size_t end = settings.find('\n', at);
            if (end == std::string::npos) end = settings.size();
            // compare stops at the end of the text, so a line shorter than the prefix does not
            // match.
            if (settings.compare(at, prefix.size(), prefix) == 0) line = settings.substr(at, end - at);
            at = end + 1;
        }
    } catch (const std::exception&) {
        // No settings file: every setting has its default.
    }
    say(line.empty() ? std::string("settings: no ") + kSettingKey + " line in " + kSettingsPath +
                           ": false, the default (manual mode)"
                     : std::string("settings: ") + line + " in " + kSettingsPath);
    if (pictures.taken() > 0) {
        say(std::to_string(pictures.taken()) + " pictures of the screen, after every key and timer expiry, in " +
            pictures_folder);
    }
    // A picture that could not be made gives 1 even though the story itself ran.
    return pictures.failed() ? 1 : 0;
}

void addDemoCommand(CLI::App& cli, int& exit_code) {
    // Empty by default, which runDemo turns into the sandbox inside the build folder.
    auto root = std::make_shared<std::string>();
    CLI::App* demo = cli.add_subcommand("demo", "Tell the whole story on a sandbox root (built inside the build folder)");
    demo->add_option("--root", *root, "Folder for the sandbox root (empty, or made by an earlier demo)");
    // Throwing from the callback, before any work, lets run catch it during parse and pass the
    // untouched argv to the sibling.
    demo->callback([root, &exit_code] {
        // The demo always takes its pictures, where the build draws any.
        if (kPictureSource == PictureSource::Sibling) throw PicturesDrawnBySibling{};
        exit_code = runDemo(*root);
    });
}

}  // namespace corvexin::app
