#include "app/stand_in_runtime.h"
#include "os/standard_output.h"

#include "standin/main_loop.h"
#include "host/output.h"
#include "standin/host.h"

namespace corvexin::app {

struct StandInRuntime::Parts {
    // Members are built in declaration order, so clock, errors and out exist before loop and host
    // take them.
    explicit Parts(const std::string& root) : loop(clock, errors), host(root, loop, out) {}

    host::MonotonicClock clock;
    host::StandardErrorReporter errors;
    host::StandardOutput out;
    host::MainLoop loop;
    host::StandInHost host;
};

StandInRuntime::StandInRuntime(const std::string& root) : parts_(std::make_unique<Parts>(root)) {}

StandInRuntime::~StandInRuntime() = default;

host::Host& StandInRuntime::host() { return parts_->host; }

}  // namespace corvexin::app
