#include "correction/periodic_correction.h"

#include <utility>

namespace corvexin {

PeriodicCorrection::PeriodicCorrection(NewTimer new_timer, std::function<void()> run)
    : new_timer_(std::move(new_timer)), run_(std::move(run)) {}

void PeriodicCorrection::start() {
    // Made and started aside, then swapped in with no call out in between:
    // the host's calls may let another thread of its interpreter in, and
    // whatever that thread starts here meanwhile is replaced the same way.
    // The replaced timer goes last, stopping as it goes.
    std::unique_ptr<host::ETimer> timer = new_timer_();
    timer->callback.push_back([this] { run_(); });
    timer->start(kAutoCorrectionPeriodMs, false);
    timer_.swap(timer);
}

void PeriodicCorrection::stop() noexcept {
    try {
        if (timer_) timer_->stop();
    } catch (...) {
    }
}

}  // namespace corvexin
