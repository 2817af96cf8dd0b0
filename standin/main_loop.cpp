/*
 * A single-threaded event loop. Posted events wait in a FIFO queue, and timers register themselves
 * in a list of raw pointers. Each step runs the oldest posted event, or failing that the earliest
 * due timer, so posted work always goes ahead of the next expiry. runUntil and advanceBy repeat
 * that step and then move to the next deadline, the first by waiting on the clock and the second
 * by setting a VirtualClock. Timers point back at the loop and unregister themselves when
 * destroyed; the loop's destructor detaches any that are left. A shared alive flag lets an expiry
 * that is running notice that its timer has been destroyed.
 */
#include "standin/main_loop.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/error.h"
#include "base/write_all.h"
#include "host/output.h"

namespace corvexin::host {

// The whole line is built first so that it reaches standard error in a single writeAll call rather
// than in pieces.
void StandardErrorReporter::report(std::string_view entry_point, std::string_view error) {
    std::string line = "host: error in ";
    line += entry_point;
    line += ": ";
    line += error;
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

struct MainLoop::State {
    struct Posted {
        std::function<void()> event;
        std::string entry_point;
    };

    std::vector<Timer*> timers;  // registered, not owned
    std::deque<Posted> posted;
    std::uint64_t starts = 0;  // orders timers started at the same deadline
    bool quit = false;
};

class MainLoop::Timer final : public ETimer {
public:
    // Registration is the only way the loop learns of a timer; the destructor undoes it.
    Timer(MainLoop& loop, std::string entry_point) : loop_(&loop), entry_point_(std::move(entry_point)) {
        loop_->state_->timers.push_back(this);
    }

    // The flag is cleared first so that a fire() running further up the stack stops before the
    // next callback; a detached timer skips the unregistering because the loop's state is gone.
    ~Timer() override {
        *alive_ = false;
        if (loop_ == nullptr) return;
        auto& timers = loop_->state_->timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }

    void start(std::int64_t msec, bool singleShot) override {
        if (loop_ == nullptr) throw HostError("timer started after its main loop ended");
        // A restart counts from now and takes a fresh start order, so it sorts after timers
        // already started for the same deadline: start(100) at 60 gives deadline 160.
        stop();
        // A negative delay is clamped to 0, so the timer is due at the present time.
        msec = std::max<std::int64_t>(msec, 0);
        single_shot_ = singleShot;
        // A repeating period of 0 would keep the loop at one instant forever.
        period_ = singleShot ? msec : std::max<std::int64_t>(msec, 1);
        deadline_ = loop_->clock_.nowMs() + msec;
        start_order_ = ++loop_->state_->starts;
        active_ = true;
    }

    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    void detach() {
        loop_ = nullptr;
        active_ = false;
    }

    // Orders by deadline, then by start order; start orders are unique, so two distinct started
    // timers never tie.
    bool dueBefore(const Timer& other) const {
        if (deadline_ != other.deadline_) return deadline_ < other.deadline_;
        return start_order_ < other.start_order_;
    }

    std::int64_t deadline() const { return deadline_; }

    // Runs one expiry. The timer is re-armed (or stopped, if single-shot)
    // before its callbacks run, so they may stop, restart or destroy it.
    void fire() {
        if (single_shot_) {
            active_ = false;
        } else {
            // Counting from the old deadline rather than from now keeps a repeating timer from
            // drifting: with period 10, an expiry at 10 whose callbacks run until 17 is still due
            // next at 20.
            deadline_ += period_;
        }
        // These are copies because a callback may destroy the timer, which frees entry_point_,
        // callback and the loop pointer, or may change the callback list while it is being
        // iterated.
        const std::shared_ptr<bool> alive = alive_;
        MainLoop& loop = *loop_;
        const std::string entry_point = entry_point_;
        const std::vector<std::function<void()>> callbacks = callback;
        for (const auto& fn : callbacks) {
            if (!*alive) break;
            loop.call(entry_point, fn);
        }
    }

private:
    MainLoop* loop_;  // null once the loop has ended
    std::string entry_point_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool active_ = false;
    bool single_shot_ = false;
    std::int64_t period_ = 0;
    std::int64_t deadline_ = 0;
    std::uint64_t start_order_ = 0;
};

MainLoop::MainLoop(Clock& clock, ErrorReporter& errors)
    : clock_(clock), errors_(errors), state_(std::make_unique<State>()) {}

MainLoop::~MainLoop() {
    // The loop's State dies with it, so each surviving timer drops its pointer to the loop and
    // goes inactive.
    for (Timer* timer : state_->timers) timer->detach();
}

std::unique_ptr<ETimer> MainLoop::newTimer(std::string entry_point) {
    return std::make_unique<Timer>(*this, std::move(entry_point));
}

void MainLoop::post(std::function<void()> event, std::string entry_point) {
    state_->posted.push_back({std::move(event), std::move(entry_point)});
}

// A std::exception is reported with its what() text; anything else thrown is reported as "unknown
// exception".
bool MainLoop::call(std::string_view entry_point, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& error) {
        errors_.report(entry_point, error.what());
    } catch (...) {
        errors_.report(entry_point, "unknown exception");
    }
    return false;
}

bool MainLoop::runOnePosted() {
    if (state_->posted.empty()) return false;
    // The event is taken off the queue before it runs, so any events it posts queue behind the
    // rest and it is never run twice.
    State::Posted next = std::move(state_->posted.front());
    state_->posted.pop_front();
    call(next.entry_point, next.event);
    return true;
}

// Only one expiry runs per call, and now is read again each time, so runPending and runUntil can
// run posted events between expiries. The scan is linear over every registered timer.
bool MainLoop::fireOneDue() {
    const std::int64_t now = clock_.nowMs();
    Timer* due = nullptr;
    for (Timer* timer : state_->timers) {
        if (!timer->isActive() || timer->deadline() > now) continue;
        if (due == nullptr || timer->dueBefore(*due)) due = timer;
    }
    if (due == nullptr) return false;
    due->fire();
    return true;
}

void MainLoop::runPending() {
    while (runOnePosted() || fireOneDue()) {
    }
}

// The result can lie in the past when the clock has run ahead of a timer that has not yet fired.
std::optional<std::int64_t> MainLoop::nextDeadline() const {
    std::optional<std::int64_t> next;
    for (const Timer* timer : state_->timers) {
        if (timer->isActive() && (!next || timer->deadline() < *next)) next = timer->deadline();
    }
    return next;
}

void MainLoop::quit() { state_->quit = true; }

void MainLoop::runUntil(std::optional<std::int64_t> end_ms) {
    // A quit() from an inner run ends only that run. The outer run's flag is saved here and
    // restored on return, so a quit already pending for the outer run still takes effect.
    const bool outer_quit = std::exchange(state_->quit, false);
    while (!state_->quit) {
        if (runOnePosted() || fireOneDue()) continue;
        const std::optional<std::int64_t> next = nextDeadline();
        // With an end time, the loop waits for the earlier of the next deadline and the end, or
        // for the end alone when no timer is active. Without one, it returns as soon as no timer
        // is active.
        if (end_ms) {
            if (clock_.nowMs() >= *end_ms) break;
            clock_.waitUntil(next ? std::min(*next, *end_ms) : *end_ms);
        } else {
            if (!next) break;
            clock_.waitUntil(*next);
        }
    }
    state_->quit = outer_quit;
}

// A negative duration is clamped to 0, which runs only what is already due.
void MainLoop::runFor(std::int64_t ms) { runUntil(clock_.nowMs() + std::max<std::int64_t>(ms, 0)); }

void MainLoop::runUntilIdle() { runUntil(std::nullopt); }

void MainLoop::advanceBy(VirtualClock& clock, std::int64_t ms) {
    // The clock is compared by address, because advanceBy must set the very clock the loop reads.
    if (&clock != &clock_) throw std::invalid_argument("advanceBy: the clock is not this main loop's clock");
    const std::int64_t end = clock_.nowMs() + std::max<std::int64_t>(ms, 0);
    // Unlike runFor, a quit() from an event does not end the advance: the
    // caller asked for the time to pass.
    while (true) {
        if (runOnePosted() || fireOneDue()) continue;
        if (clock_.nowMs() >= end) break;
        const std::optional<std::int64_t> next = nextDeadline();
        // Starting at 0 with a timer every 40 and an end of 100, the clock is set to 40, then to
        // 80, and then to 100, where the next deadline (120) is past the end.
        clock.set(next ? std::min(*next, end) : end);
    }
}

}  // namespace corvexin::host
