/*
 * Feeds a sleep watch made-up readings of two clocks, one that runs on during sleep and one that
 * stands still, so the arithmetic is checked without waiting. The guard test runs short bodies and
 * expects their result or their exception back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.hpp"
#include "core/macos/SleepGuard.hpp"
#include "core/process/SleepWatch.hpp"

using namespace brindlewick;
using namespace std::chrono_literals;

TEST(SleepWatchTest, CountsWholeSecondsSlept) {
    struct Case {
        std::chrono::nanoseconds awake;
        std::chrono::nanoseconds asleep;
        double seconds;
        bool slept;
    };
    const std::vector<Case> cases{
        {0s, 0s, 0, false},     {3600s, 0s, 0, false}, {1s, 9500ms, 9, false},
        {1s, 9900ms, 9, false}, {1s, 10s, 10, true},   {0s, -2s, 0, false},
    };
    for (const auto& c : cases) {
        SleepWatch watch(100s, 50s);
        // With 1s awake and 9500ms asleep the clocks gain 10.5s and 1s; the difference of 9.5s is
        // cut to 9, too little to count as slept, while 10s is enough.
        auto continuousNow = 100s + c.awake + c.asleep;
        auto suspendingNow = 50s + c.awake;
        EXPECT_EQ(watch.sleptSeconds(continuousNow, suspendingNow), c.seconds);
        EXPECT_EQ(watch.slept(continuousNow, suspendingNow), c.slept);
    }
    SleepWatch now;
    EXPECT_EQ(now.sleptSeconds(), 0);
    EXPECT_FALSE(now.slept());
}

TEST(SleepGuardTest, ReturnsTheResultOrRethrowsTheSameError) {
    brindlewick::testing::TempDir dir;
    brindlewick::testing::TestContext test(dir);
    EXPECT_EQ(SleepGuard::keepAwake(test.context, "Brindlewick: scan", [] { return 42; }), 42);
    EXPECT_THROW(SleepGuard::keepAwake(test.context, "Brindlewick: scan",
                                       []() -> int { throw std::out_of_range("body failed"); }),
                 std::out_of_range);
}
