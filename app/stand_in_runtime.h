#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace corvexin::app {

// The stand-in host as the command line runs it: rooted at `root`, on the
// real monotonic clock, progress lines on this process's standard output and
// the host's error reports on standard error.
class StandInRuntime {
public:
    explicit StandInRuntime(const std::string& root);
    ~StandInRuntime();

    host::Host& host();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace corvexin::app
