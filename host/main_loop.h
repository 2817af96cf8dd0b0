#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "host/timer.h"

namespace corvexin::host {

// Milliseconds on a monotonic scale. Live use reads the real monotonic clock;
// tests and the simulator use a virtual clock that moves only when told to.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class MonotonicClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t start_ms = 0) : now_(start_ms) {}
    std::int64_t nowMs() const override { return now_; }
    // Time never goes back: an earlier value is ignored.
    void set(std::int64_t ms) {
        if (ms > now_) now_ = ms;
    }

private:
    std::int64_t now_;
};

// Where the host reports an exception that escaped a function it called.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // `entry_point` names the function the host called ("symlinks (timer)",
    // "ok0 (key OK)"); `error` is the exception's text.
    virtual void report(std::string_view entry_point, std::string_view error) = 0;
};

// Writes "host: error in <entry point>: <error>" to standard error.
class StandardErrorReporter final : public ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override;
};

// The host's main loop: one thread, one event at a time. Timer expiries and
// posted events are events; an exception escaping one is reported and the
// loop goes on.
class MainLoop {
public:
    // REQUIRES: `clock` and `errors` outlive the loop.
    MainLoop(Clock& clock, ErrorReporter& errors);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    const Clock& clock() const { return clock_; }

    // A new stopped timer. It registers with this loop and unregisters when
    // destroyed. REQUIRES: the loop outlives the timer.
    std::unique_ptr<ETimer> newTimer();

    // Runs `event` after the current event, as an event of its own.
    void post(std::function<void()> event);

    // Calls `fn` as the host calls a plug-in function: an exception that
    // escapes is reported with `entry_point` and swallowed. Returns false then.
    bool call(std::string_view entry_point, const std::function<void()>& fn);

    // Runs posted events and every timer expiry due at the clock's present
    // time, in order, until nothing more is due.
    void runPending();

    // With a VirtualClock: moves time forward by `ms`, running every expiry
    // that falls due on the way in deadline order, the clock set to each
    // deadline while it runs. Posted events run before the next expiry.
    void advanceBy(VirtualClock& clock, std::int64_t ms);

    // The earliest pending timer deadline, if any timer is active.
    std::optional<std::int64_t> nextDeadline() const;

private:
    struct State;
    Clock& clock_;
    ErrorReporter& errors_;
    std::unique_ptr<State> state_;
};

}  // namespace corvexin::host
