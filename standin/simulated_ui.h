#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/key.h"
#include "standin/main_loop.h"
#include "host/output.h"
#include "host/plugin_descriptor.h"
#include "host/plugin_path.h"
#include "standin/session_log.h"
#include "standin/session.h"
#include "standin/host.h"

namespace corvexin::host {

// Loads a plug-in module on `host`; throws when the module fails to load.
// REQUIRES: `host` outlives the loaded module.
using PluginLoader = std::function<LoadedPlugin(Host& host)>;

// The receiver as a user meets it, simulated: the platform starts the user
// interface (a stand-in host on the root, the plug-in module loaded on it,
// its descriptors asked for, a session, the session-start descriptors run)
// and starts it afresh whenever "killall -9 enigma2" ends it, with the
// settings as they were stored. No other shell command runs.
//
// Everything happens on the caller's main loop; time is the loop's clock.
// Progress lines of the plug-in and the host's own account ("host: " lines of
// the session log) both go to `out`, in the order they happen.
class SimulatedUi {
public:
    static constexpr const char* kRestartCommand = "killall -9 enigma2";

    struct Options {
        std::string root = "/";
        // The plug-in folder, as the host names it, passed to Plugins(path=).
        std::string plugin_path = kPluginPath;
        PluginLoader loader;
        // The host's warnings; default: standard error as "host: warning: ...".
        StandInHost::WarningSink warn;
    };

    // REQUIRES: `loop` and `out` outlive the simulation.
    SimulatedUi(Options options, MainLoop& loop, Output& out);
    ~SimulatedUi();
    SimulatedUi(const SimulatedUi&) = delete;
    SimulatedUi& operator=(const SimulatedUi&) = delete;

    // Starts the user interface. A plug-in that fails to load is logged and
    // left out; the user interface runs without it.
    void boot();

    // Chooses the plug-in's entry from the plug-in list / from the main menu
    // (built by asking each menu descriptor for "mainmenu"). False, logged,
    // when there is no such entry.
    bool openFromPluginList();
    bool openFromMainMenu();

    // Delivers a key to the top screen, runs what it set off at this instant
    // (a close, a restart), then logs the top screen with its widgets.
    void press(Key key);

    SessionLog& log() { return log_; }
    // Null while no user interface runs (before boot).
    StandInHost* host() { return host_.get(); }
    StandInSession* session() { return session_.get(); }
    bool pluginLoaded() const { return plugin_.module != nullptr; }
    // How many times the user interface has started.
    int starts() const { return starts_; }

private:
    class Shell;
    class LoggedHost;

    void kill();
    void tearDown();
    void callEntry(std::string_view entry_point, const std::function<void()>& fn);

    Options options_;
    MainLoop& loop_;
    Output& out_;
    SessionLog log_;
    // Declared in the order they are built; torn down in reverse.
    std::unique_ptr<StandInHost> host_;
    // What the plug-in is given: the host, with its timers' expiries logged.
    std::unique_ptr<LoggedHost> plugin_host_;
    LoadedPlugin plugin_;
    std::vector<PluginDescriptor> descriptors_;
    std::unique_ptr<StandInSession> session_;
    int starts_ = 0;
    bool killed_ = false;
};

}  // namespace corvexin::host
