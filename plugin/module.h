#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "correction/installer.h"
#include "correction/periodic_correction.h"
#include "host/host.h"
#include "host/output.h"
#include "host/session.h"
#include "screen/conf_screen_context.h"

namespace corvexin {

// The plug-in module as the host loads it: constants, the setting, the skin
// text of the configuration screen, the library table, the periodic timer and
// the module functions. Everything lives as long as the module; the host keeps
// the module as long as the user interface runs.
class PluginModule {
public:
    // Runs the load sequence on `host`. Throws the error of the step that
    // failed (a missing skin file, for one); then no module exists, while what
    // earlier steps did (the setting attached, the icon copied) stays done.
    // REQUIRES: `host` outlives the module.
    static std::unique_ptr<PluginModule> load(host::Host& host);

    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    host::Host& host() const { return host_; }
    // The translation function of the plug-in's package.
    std::string _(std::string_view text) const { return translate_(text); }

    const std::string PLUGIN_NAME;
    const std::string PLUGIN_PATH;
    const std::string PLUGIN_DESCRIPTION;  // translated once, at load
    const std::string FOLDER_NAME;

    // config.plugins.corvexin.autocorrection: true selects the automatic mode.
    host::ConfigYesNo& autocorrection;

    // Class data of the configuration screen: the skin file's path and its
    // whole text as read at load.
    const std::string skinfile;
    const std::string skin;

    const std::vector<LibraryPair> target_file_pairs;

    // The automatic mode's repeating timer; none until the first Prati.
    PeriodicCorrection livemsg_timer;

    // One pass of the correction for `lib_folder`, as the module function
    // check_and_remove_symlinks of the host's Python.
    void check_and_remove_symlinks(const std::string& lib_folder);
    // Runs the library correction once (its progress lines go to the host's
    // standard output). True when all four destinations are right at the end
    // of the run; false when any is not, which its error lines tell.
    bool runCorrection();
    // The module function the host's Python calls: the same run, without a
    // result.
    void symlinks();

    // What the configuration screen takes from the module.
    ConfScreenContext screenContext();

    // The screen class CorvexinConf_Screen, as the session opens it.
    const host::ScreenClass confScreenClass;

private:
    struct Loaded;
    PluginModule(host::Host& host, Loaded&& loaded);

    host::Host& host_;
    host::Translate translate_;
    // The progress lines: a log, whose failure never stops a run.
    host::DroppingLog log_;
    LibraryInstaller installer_;
};

}  // namespace corvexin
