/*
 * Reads and waits on the kernel's monotonic clock in whole milliseconds; waitUntil sleeps to an
 * absolute deadline, so an interrupted sleep never pushes the wake-up later.
 */
#include "os/clock.h"

#include <cerrno>
#include <ctime>

namespace corvexin::host {

std::int64_t MonotonicClock::nowMs() const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void MonotonicClock::waitUntil(std::int64_t ms) {
    // The deadline is split into seconds and nanoseconds: 1500 ms becomes {1 s, 500000000 ns}.
    const timespec until{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (nowMs() < ms) {
        const int rc = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (rc != 0 && rc != EINTR) return;
    }
}

}  // namespace corvexin::host
