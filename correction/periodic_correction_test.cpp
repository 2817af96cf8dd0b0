#include "correction/periodic_correction.h"

#include <gtest/gtest.h>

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
    ASSERT_NE(periodic.timer(), nullptr);
    EXPECT_FALSE(periodic.timer()->isActive());
}

}  // namespace
}  // namespace corvexin
