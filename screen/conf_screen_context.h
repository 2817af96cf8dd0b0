#pragma once

#include <functional>
#include <string>

#include "host/config.h"
#include "host/host.h"

namespace corvexin {

// What the configuration screen takes from the plug-in module. Every member
// refers into the module, which outlives its screens.
struct ConfScreenContext {
    host::Host& host;
    // config.plugins.corvexin.autocorrection: true selects the automatic mode.
    host::ConfigYesNo& autocorrection;
    // The package's translation function `_`.
    host::Translate _;
    // The class's skin file and its whole text as read at load.
    const std::string& skinfile;
    const std::string& skin;
    // Runs the library correction once; never throws.
    std::function<void()> runCorrection;
    // Stops the periodic runs of the automatic mode, if any were started.
    std::function<void()> stopPeriodicRuns;
};

}  // namespace corvexin
