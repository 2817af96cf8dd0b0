#pragma once

#include <cstdint>

namespace corvexin::host {

// Milliseconds on a monotonic scale. Live use reads the real monotonic clock;
// tests and the simulator use a virtual clock that moves only when told to.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    // Returns once nowMs() >= `ms` (at once if it already is). The real clock
    // sleeps; the virtual clock jumps there.
    virtual void waitUntil(std::int64_t ms) = 0;
};

class MonotonicClock final : public Clock {
public:
    std::int64_t nowMs() const override;
    void waitUntil(std::int64_t ms) override;
};

}  // namespace corvexin::host
