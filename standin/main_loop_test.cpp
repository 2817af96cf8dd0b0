/*
 * Tests for MainLoop, mostly on a VirtualClock moved by advanceBy, runPending, runFor or
 * runUntilIdle. Timer callbacks record "name@time" strings in `events`, and failures land in a
 * RecordingErrorReporter whose reports read "entry point: error". A few cases run on the
 * MonotonicClock in real time, and one checks the text StandardErrorReporter writes.
 */
#include "standin/main_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/recording_error_reporter.h"
#include "host/error.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainLoopTest : public ::testing::Test {
protected:
    // The clock and errors are declared before the loop and are therefore destroyed after it,
    // which the MainLoop constructor requires.
    VirtualClock clock;
    test_support::RecordingErrorReporter errors;
    MainLoop loop{clock, errors};
    std::vector<std::string> events;

    // A timer whose every expiry records "<name>@<time>".
    std::unique_ptr<ETimer> recordingTimer(const std::string& name) {
        auto timer = loop.newTimer();
        timer->callback.push_back([this, name] { events.push_back(name + "@" + std::to_string(clock.nowMs())); });
        return timer;
    }
};

TEST_F(MainLoopTest, NewTimerIsStoppedAndNeverFires) {
    auto timer = recordingTimer("t");
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
    loop.advanceBy(clock, 10'000);
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(MainLoopTest, SingleShotFiresOnceAtItsDeadline) {
    auto timer = recordingTimer("t");
    timer->start(100, true);
    loop.advanceBy(clock, 99);
    EXPECT_THAT(events, IsEmpty());
    loop.advanceBy(clock, 1);
    EXPECT_THAT(events, ElementsAre("t@100"));
    EXPECT_FALSE(timer->isActive());
    loop.advanceBy(clock, 1'000);
    EXPECT_THAT(events, ElementsAre("t@100"));
}

// The deadlines fall at multiples of 1,080,000, so the 80th is at exactly 86,400,000 and one
// millisecond short of it only 79 have fired. The 7 ms spent in each callback must not move a
// single deadline.
TEST_F(MainLoopTest, RepeatingTimerDoesNotDriftOverEightyPeriods) {
    int fired = 0;
    std::int64_t last = -1;
    auto timer = loop.newTimer();
    timer->callback.push_back([&] {
        ++fired;
        last = clock.nowMs();
        // Time spent inside a callback must not push the next deadline.
        clock.set(clock.nowMs() + 7);
    });
    timer->start(1'080'000, false);
    loop.advanceBy(clock, 86'400'000 - 1);
    EXPECT_EQ(fired, 79);
    loop.advanceBy(clock, 1);
    EXPECT_EQ(fired, 80);
    EXPECT_EQ(last, 86'400'000);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(MainLoopTest, StartWithoutSingleShotRepeats) {
    auto timer = recordingTimer("t");
    timer->start(50);
    loop.advanceBy(clock, 150);
    EXPECT_THAT(events, ElementsAre("t@50", "t@100", "t@150"));
}

TEST_F(MainLoopTest, ExpiriesRunInDeadlineOrderTiesInStartOrder) {
    auto late = recordingTimer("late");
    auto second = recordingTimer("second");
    auto first = recordingTimer("first");
    auto early = recordingTimer("early");
    late->start(30, true);
    first->start(20, true);   // started before `second`: fires first at 20
    second->start(20, true);
    early->start(10, true);
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, ElementsAre("early@10", "first@20", "second@20", "late@30"));
    EXPECT_EQ(clock.nowMs(), 100);
}

TEST_F(MainLoopTest, CatchUpAfterStallFiresBackToBackInOrder) {
    auto fast = recordingTimer("fast");
    auto slow = recordingTimer("slow");
    fast->start(10, false);
    slow->start(25, false);
    clock.set(50);  // the loop was blocked for 50 ms: deadlines 10 20 25 30 40 50 50
    loop.runPending();
    // At 50 the due deadlines are fast 10, 20, 30, 40, 50 and slow 25, 50. They run in deadline
    // order, and at the tie at 50 fast goes first because it was started first. Every record reads
    // @50 because the clock is already there.
    EXPECT_THAT(events, ElementsAre("fast@50", "fast@50", "slow@50", "fast@50", "fast@50", "fast@50", "slow@50"));
    // fast next falls due at 60, slow at 75.
    EXPECT_EQ(loop.nextDeadline(), 60);
}

TEST_F(MainLoopTest, PostedEventRunsBeforeTheNextExpiry) {
    auto a = loop.newTimer();
    auto b = recordingTimer("b");
    a->callback.push_back([&] {
        events.push_back("a");
        // b is also due at 10, but the event posted by a's callback runs before b's expiry.
        loop.post([&] { events.push_back("posted"); });
    });
    a->start(10, true);
    b->start(10, true);
    loop.advanceBy(clock, 10);
    EXPECT_THAT(events, ElementsAre("a", "posted", "b@10"));
}

TEST_F(MainLoopTest, PostedEventsRunInOrderOnRunPending) {
    loop.post([&] { events.push_back("1"); });
    loop.post([&] {
        events.push_back("2");
        loop.post([&] { events.push_back("3"); });
    });
    loop.runPending();
    EXPECT_THAT(events, ElementsAre("1", "2", "3"));
}

TEST_F(MainLoopTest, FailingCallbackIsReportedAndTheLoopGoesOn) {
    auto timer = loop.newTimer("symlinks (timer)");
    timer->callback.push_back([] { throw std::runtime_error("disk on fire"); });
    timer->callback.push_back([&] { events.push_back("second callback"); });
    timer->start(10, false);
    // The posted event runs before the expiry at 10. A thrown int is not a std::exception, so it
    // is reported as "unknown exception". The timer then fires at 10 and 20, giving two reports
    // and two records.
    loop.post([] { throw 42; }, "ok0 (key OK)");
    loop.advanceBy(clock, 20);
    EXPECT_THAT(errors.reports, ElementsAre("ok0 (key OK): unknown exception", "symlinks (timer): disk on fire",
                                            "symlinks (timer): disk on fire"));
    EXPECT_THAT(events, ElementsAre("second callback", "second callback"));
    EXPECT_TRUE(timer->isActive());
}

TEST_F(MainLoopTest, CallReportsAndReturnsFalse) {
    EXPECT_TRUE(loop.call("main", [] {}));
    EXPECT_FALSE(loop.call("main", [] { throw HostError("no such widget"); }));
    EXPECT_THAT(errors.reports, ElementsAre("main: no such widget"));
}

TEST_F(MainLoopTest, RestartingARunningTimerStopsItFirst) {
    auto timer = recordingTimer("t");
    timer->start(100, true);
    loop.advanceBy(clock, 60);
    // The restart at 60 discards the old deadline of 100; the new one is 160.
    timer->start(100, true);
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, ElementsAre("t@160"));
}

TEST_F(MainLoopTest, RestartInsideOwnCallbackTakesTheNewPeriod) {
    auto timer = loop.newTimer();
    timer->callback.push_back([&] {
        events.push_back(std::to_string(clock.nowMs()));
        // fire() has already moved the deadline to 20, but start() replaces it with now + 30, so
        // the next expiries come at 40 and 70.
        timer->start(30, false);
    });
    timer->start(10, false);
    loop.advanceBy(clock, 70);
    EXPECT_THAT(events, ElementsAre("10", "40", "70"));
}

TEST_F(MainLoopTest, StopInsideOwnCallbackEndsTheRepeats) {
    auto timer = loop.newTimer();
    timer->callback.push_back([&] {
        events.push_back("fired");
        timer->stop();
    });
    timer->start(10, false);
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, ElementsAre("fired"));
    EXPECT_FALSE(timer->isActive());
}

TEST_F(MainLoopTest, StoppedTimerNeverFiresAgain) {
    auto timer = recordingTimer("t");
    timer->start(10, false);
    loop.advanceBy(clock, 25);
    timer->stop();
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, ElementsAre("t@10", "t@20"));
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
}

TEST_F(MainLoopTest, TimerDestroyedInsideOwnCallbackIsSafe) {
    std::unique_ptr<ETimer> timer = loop.newTimer();
    timer->callback.push_back([&] {
        events.push_back("first");
        // Resetting destroys the timer during its own expiry. The alive flag stops the second
        // callback, and the destructor unregisters the timer, so nextDeadline is empty.
        timer.reset();
    });
    timer->callback.push_back([&] { events.push_back("after destruction"); });
    timer->start(10, false);
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, ElementsAre("first"));
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
}

TEST_F(MainLoopTest, TimerReplacedInsideAnotherTimersCallbackNeverFires) {
    std::unique_ptr<ETimer> victim = recordingTimer("victim");
    auto killer = loop.newTimer();
    // The assignment destroys the old victim, which unregisters it before the next scan for due
    // timers. The replacement is never started.
    killer->callback.push_back([&] { victim = recordingTimer("replacement"); });
    killer->start(10, true);
    victim->start(10, true);  // due at the same instant, after the killer
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(MainLoopTest, DestroyedTimerNeverFires) {
    auto timer = recordingTimer("t");
    timer->start(10, false);
    timer.reset();
    loop.advanceBy(clock, 100);
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(MainLoopTest, AdvanceByRejectsAnotherClock) {
    VirtualClock other;
    EXPECT_THROW(loop.advanceBy(other, 10), std::invalid_argument);
}

TEST_F(MainLoopTest, RunForOnTheVirtualClockRunsDueExpiriesAndStopsAtTheEnd) {
    auto timer = recordingTimer("t");
    timer->start(40, false);
    // On a VirtualClock, waitUntil sets the clock, so this runs instantly and leaves the clock at
    // the end, 100.
    loop.runFor(100);
    EXPECT_THAT(events, ElementsAre("t@40", "t@80"));
    EXPECT_EQ(clock.nowMs(), 100);
}

TEST_F(MainLoopTest, QuitEndsRunForAfterTheCurrentEvent) {
    auto timer = loop.newTimer();
    timer->callback.push_back([&] {
        events.push_back(std::to_string(clock.nowMs()));
        // quit() ends runFor after this event, leaving the clock at 20 rather than at the end of
        // 1,000.
        if (clock.nowMs() == 20) loop.quit();
    });
    timer->start(10, false);
    loop.runFor(1'000);
    EXPECT_THAT(events, ElementsAre("10", "20"));
    EXPECT_EQ(clock.nowMs(), 20);
    loop.runFor(15);  // a new run starts afresh
    EXPECT_THAT(events, ElementsAre("10", "20", "30"));
}

TEST_F(MainLoopTest, RunUntilIdleEndsWhenNoTimerIsActive) {
    auto a = recordingTimer("a");
    auto b = recordingTimer("b");
    a->start(5, true);
    b->start(500, true);
    // After b fires at 500 no timer is active and nothing is posted, so the run returns.
    loop.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("a@5", "b@500"));
    EXPECT_EQ(clock.nowMs(), 500);
}

TEST(MainLoopLifetime, TimerOutlivingItsLoopIsDetached) {
    VirtualClock clock;
    test_support::RecordingErrorReporter errors;
    std::unique_ptr<ETimer> timer;
    {
        // The loop is destroyed while the timer lives on, which exercises detach().
        MainLoop loop(clock, errors);
        timer = loop.newTimer();
        timer->start(10, false);
    }
    EXPECT_FALSE(timer->isActive());
    EXPECT_THROW(timer->start(10, false), HostError);
    timer.reset();  // must not touch the ended loop
}

TEST(MonotonicClockTest, WaitUntilReturnsAtOrAfterTheDeadline) {
    MonotonicClock clock;
    const std::int64_t deadline = clock.nowMs() + 3;
    clock.waitUntil(deadline);
    EXPECT_GE(clock.nowMs(), deadline);
    clock.waitUntil(deadline - 1'000);  // a past deadline returns at once
}

TEST(MainLoopLive, RunForSleepsOnTheRealClockUntilEachDeadline) {
    MonotonicClock clock;
    test_support::RecordingErrorReporter errors;
    MainLoop loop(clock, errors);
    int fired = 0;
    auto timer = loop.newTimer();
    timer->callback.push_back([&] { ++fired; });
    timer->start(5, false);
    const std::int64_t end = clock.nowMs() + 20;
    loop.runFor(20);
    EXPECT_GE(clock.nowMs(), end);
    EXPECT_GE(fired, 4);  // deadlines +5 +10 +15 +20, however late the wake-ups
}

TEST(StandardErrorReporterTest, WritesEntryPointAndErrorToStandardError) {
    ::testing::internal::CaptureStderr();
    // A temporary reporter is enough, because report keeps no state.
    StandardErrorReporter().report("symlinks (timer)", "boom");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "host: error in symlinks (timer): boom\n");
}

}  // namespace
}  // namespace corvexin::host
