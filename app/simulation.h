#pragma once

#include <string>
#include <string_view>

#include "host/output.h"
#include "standin/simulated_ui.h"

namespace corvexin::app {

// Counts the reports while passing them on to standard error.
class CountingReporter final : public host::ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override;
    int count = 0;

private:
    host::StandardErrorReporter standard_;
};

// The simulated receiver on `root`, loading this plug-in from its folder.
host::SimulatedUi::Options uiOptions(const std::string& root);

}  // namespace corvexin::app
