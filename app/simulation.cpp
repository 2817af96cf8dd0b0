/*
 * Supplies the error counter and the options that point the simulated UI at a root and this
 * plug-in's loader.
 */
#include "app/simulation.h"

#include "host/plugin_path.h"
#include "plugin/entry_points.h"

namespace corvexin::app {

void CountingReporter::report(std::string_view entry_point, std::string_view error) {
    // The count is read after the run to decide the exit code.
    ++count;
    standard_.report(entry_point, error);
}

host::SimulatedUi::Options uiOptions(const std::string& root) {
    host::SimulatedUi::Options options;
    options.root = root;
    options.plugin_path = host::kPluginPath;
    options.loader = [](host::Host& host) { return loadPlugin(host); };
    return options;
}

}  // namespace corvexin::app
