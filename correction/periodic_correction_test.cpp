/*
 * Tests PeriodicCorrection against a main loop on a virtual clock by counting runs of the
 * correction: stopping with no timer, restarting so the deadline counts from the restart, and
 * stopping so the timer stays but is inactive. A YieldingTimer whose start calls back into
 * PeriodicCorrection::start checks that a nested start still leaves one armed timer, the kept one.
 */
#include "correction/periodic_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "standin/main_loop.h"
#include "testing/recording_error_reporter.h"

namespace corvexin {
namespace {

class PeriodicCorrectionTest : public ::testing::Test {
protected:
    host::VirtualClock clock;
    test_support::NoReports errors;
    host::MainLoop loop{clock, errors};
    int runs = 0;
    PeriodicCorrection periodic{[this] { return loop.newTimer(); }, [this] { ++runs; }};
};

TEST_F(PeriodicCorrectionTest, StoppingBeforeAnyStartIsHarmless) {
    periodic.stop();
    EXPECT_EQ(periodic.timer(), nullptr);
}

TEST_F(PeriodicCorrectionTest, StartingAgainReplacesTheTimerAndCountsFromThen) {
    periodic.start();
    const host::ETimer* first = periodic.timer();
    loop.advanceBy(clock, kAutoCorrectionPeriodMs / 2);
    periodic.start();
    EXPECT_NE(periodic.timer(), first);
    // After the restart at half a period, the first timer's deadline passes at the full period
    // with no run; the second timer fires one period after the restart, at 1.5 periods.
    loop.advanceBy(clock, kAutoCorrectionPeriodMs / 2);
    EXPECT_EQ(runs, 0);  // the first timer is gone with its deadline
    loop.advanceBy(clock, kAutoCorrectionPeriodMs / 2);
    EXPECT_EQ(runs, 1);
}

TEST_F(PeriodicCorrectionTest, StoppedTimerStaysAndRunsNoMore) {
    periodic.start();
    loop.advanceBy(clock, kAutoCorrectionPeriodMs);
    periodic.stop();
    loop.advanceBy(clock, 3 * kAutoCorrectionPeriodMs);
    EXPECT_EQ(runs, 1);
    // stop() keeps the timer object, so timer() is still non-null after it.
    ASSERT_NE(periodic.timer(), nullptr);
    EXPECT_FALSE(periodic.timer()->isActive());
}

// A host timer whose start() lets something else run first, as a host call
// that releases the interpreter's lock lets another thread in. It counts as
// armed from its start until it is stopped or destroyed.
class YieldingTimer final : public host::ETimer {
public:
    YieldingTimer(std::vector<YieldingTimer*>& armed, std::function<void()>& during_start)
        : armed_(armed), during_start_(during_start) {}
    ~YieldingTimer() override { stop(); }
    void start(std::int64_t, bool) override {
        stop();
        // exchange clears during_start_ before calling it, so the nested start does not yield
        // again; this timer is armed only after the yield, as a host call returning late would be.
        if (during_start_) std::exchange(during_start_, nullptr)();
        armed_.push_back(this);
    }
    void stop() override { std::erase(armed_, this); }
    bool isActive() const override { return std::find(armed_.begin(), armed_.end(), this) != armed_.end(); }

private:
    std::vector<YieldingTimer*>& armed_;
    std::function<void()>& during_start_;
};

TEST(PeriodicCorrectionReplacement, AStartThatInterleavesWithAnotherLeavesOneTimerArmed) {
    std::vector<YieldingTimer*> armed;
    std::function<void()> during_start;
    PeriodicCorrection periodic{[&] { return std::make_unique<YieldingTimer>(armed, during_start); }, [] {}};
    for (int earlier_starts : {0, 1}) {
        SCOPED_TRACE(earlier_starts);
        if (earlier_starts) periodic.start();
        // Trace: the outer start's timer A yields to an inner start, which arms B and keeps it; A
        // then arms and is swapped in, and B, destroyed, unarms itself, leaving only A.
        during_start = [&] { periodic.start(); };
        periodic.start();
        ASSERT_EQ(armed.size(), 1u);
        EXPECT_EQ(armed.front(), periodic.timer()) << "the armed timer is the one kept, so stop() reaches it";
        periodic.stop();
        EXPECT_TRUE(armed.empty());
    }
}

}  // namespace
}  // namespace corvexin
