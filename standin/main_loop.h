#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/timer.h"
#include "os/clock.h"

namespace corvexin::host {

// Moves only when told to: tests and the simulator run on it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t start_ms = 0) : now_(start_ms) {}
    std::int64_t nowMs() const override { return now_; }
    void waitUntil(std::int64_t ms) override { set(ms); }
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
// loop goes on. Nothing here is thread-safe: every call, and every timer
// operation, happens on the loop's thread.
class MainLoop {
public:
    // Entry point named in reports of a failing timer callback.
    static constexpr std::string_view kTimerEntryPoint = "eTimer callback";
    // Entry point named in reports of a failing posted event.
    static constexpr std::string_view kPostedEntryPoint = "posted event";

    // REQUIRES: `clock` and `errors` outlive the loop.
    MainLoop(Clock& clock, ErrorReporter& errors);
    // Timers still alive are detached: they never fire again, and starting
    // one throws.
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    const Clock& clock() const { return clock_; }

    // A new stopped timer. It registers with this loop and unregisters when
    // destroyed; it may be destroyed inside one of its own callbacks, after
    // which the expiry's remaining callbacks are skipped. A failing callback is
    // reported under `entry_point`, and the expiry's other callbacks still run.
    std::unique_ptr<ETimer> newTimer(std::string entry_point = std::string(kTimerEntryPoint));

    // Runs `event` after the current event, as an event of its own, before
    // any further timer expiry.
    void post(std::function<void()> event, std::string entry_point = std::string(kPostedEntryPoint));

    // Calls `fn` as the host calls a plug-in function: an exception that
    // escapes is reported with `entry_point` and swallowed. Returns false then.
    bool call(std::string_view entry_point, const std::function<void()>& fn);

    // Runs posted events and every timer expiry due at the clock's present
    // time, in order, until nothing more is due. Expiries run in deadline
    // order, ties in the order the timers were started; posted events run
    // before the next expiry.
    void runPending();

    // With a VirtualClock: moves time forward by `ms`, running every expiry
    // that falls due on the way in deadline order, the clock set to each
    // deadline while it runs. Posted events run before the next expiry.
    // REQUIRES: `clock` is this loop's clock (else std::invalid_argument).
    void advanceBy(VirtualClock& clock, std::int64_t ms);

    // Runs the loop for `ms` of the clock's time, waiting on the clock until
    // the next deadline; live use on the monotonic clock sleeps between
    // events. Returns early when quit() is called from an event.
    void runFor(std::int64_t ms);

    // Runs until quit() is called from an event, or until nothing is left to
    // do: no posted event and no active timer.
    void runUntilIdle();

    // Makes the innermost runFor / runUntilIdle return after the current
    // event.
    void quit();

    // The earliest pending timer deadline, if any timer is active.
    std::optional<std::int64_t> nextDeadline() const;

private:
    struct State;
    class Timer;
    void runUntil(std::optional<std::int64_t> end_ms);
    bool runOnePosted();
    bool fireOneDue();

    Clock& clock_;
    ErrorReporter& errors_;
    std::unique_ptr<State> state_;
};

}  // namespace corvexin::host
