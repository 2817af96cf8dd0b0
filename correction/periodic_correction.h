#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/timer.h"

namespace corvexin {

// Period of the automatic mode's correction: 18 minutes.
inline constexpr std::int64_t kAutoCorrectionPeriodMs = 1'080'000;

// The automatic mode's repeating timer (the module's livemsg_timer). Holds at
// most one host timer; destroying the object stops and releases it.
class PeriodicCorrection {
public:
    using NewTimer = std::function<std::unique_ptr<host::ETimer>()>;

    // `new_timer` makes a stopped host timer; `run` is the correction, run on
    // every expiry.
    PeriodicCorrection(NewTimer new_timer, std::function<void()> run);

    PeriodicCorrection(const PeriodicCorrection&) = delete;
    PeriodicCorrection& operator=(const PeriodicCorrection&) = delete;

    // A new repeating timer replaces (and so stops) any earlier one; the first
    // run comes one full period from now. However the calls interleave, at
    // most one timer stays armed. When the new timer cannot be made or
    // started, the earlier one stays as it was.
    void start();

    // Stops the timer if there is one; whatever goes wrong is of no concern
    // to the caller, who only wants no more runs.
    void stop() noexcept;

    // The current timer; null before the first start.
    const host::ETimer* timer() const { return timer_.get(); }

private:
    NewTimer new_timer_;
    std::function<void()> run_;
    std::unique_ptr<host::ETimer> timer_;
};

}  // namespace corvexin
