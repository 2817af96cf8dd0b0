#include "correction/periodic_correction.h"

#include <utility>

namespace corvexin {

PeriodicCorrection::PeriodicCorrection(NewTimer new_timer, std::function<void()> run)
    : new_timer_(std::move(new_timer)), run_(std::move(run)) {}

void PeriodicCorrection::start() {
    timer_ = new_timer_();
    timer_->callback.push_back([this] { run_(); });
    timer_->start(kAutoCorrectionPeriodMs, false);
}

void PeriodicCorrection::stop() noexcept {
    try {
        if (timer_) timer_->stop();
    } catch (...) {
    }
}

}  // namespace corvexin
