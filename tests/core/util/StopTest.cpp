// The tool's stop type: callbacks, waits that a stop ends, and threads that are stopped and joined.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/util/Stop.hpp"
#include "core/util/StoppableThread.hpp"
#include "core/util/StoppableCondition.hpp"

using namespace brindlewick;

TEST(Stop, CallbacksRunOnceOnTheRequestOrAtOnceWhenAlreadyStopped) {
    StopSource source;
    StopToken token = source.token();
    int early = 0;
    int late = 0;
    std::thread::id ranOn;
    {
        StopCallback first(token, [&] {
            ++early;
            ranOn = std::this_thread::get_id();
        });
        EXPECT_FALSE(token.stopRequested());
        EXPECT_TRUE(source.requestStop());
        EXPECT_FALSE(source.requestStop());
        StopCallback second(token, [&] { ++late; });
    }
    EXPECT_EQ(early, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(token.stopRequested());

    // A removed callback never runs; a default token can never be stopped.
    StopSource other;
    {
        StopCallback removed(other.token(), [&] { ++late; });
    }
    other.requestStop();
    EXPECT_EQ(late, 1);
    StopToken none;
    EXPECT_FALSE(none.stopPossible());
    StopCallback never(none, [&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Stop, JoinedStopFollowsEitherToken) {
    for (int which = 0; which < 2; ++which) {
        StopSource first;
        StopSource second;
        JoinedStop joined(first.token(), second.token());
        EXPECT_FALSE(joined.token().stopRequested());
        (which == 0 ? first : second).requestStop();
        EXPECT_TRUE(joined.token().stopRequested()) << which;
    }
}

// The spinner stops its timer while it holds the lock the timer waits with: the stop must still wake the
// wait, without needing that lock.
TEST(Stop, AStopEndsAWaitAlsoWhenRequestedUnderTheCallersLock) {
    std::mutex mutex;
    StoppableCondition condition;
    StopSource source;
    bool waiting = false;
    bool woken = true;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        waiting = true;
        woken = condition.wait(lock, source.token(), [] { return false; });
    });
    for (;;) {
        std::lock_guard lock(mutex);
        // Holding the lock while `waiting` is set means the waiter has let go of it inside the wait.
        if (waiting) {
            source.requestStop();
            break;
        }
    }
    waiter.join();
    EXPECT_FALSE(woken);
}

TEST(Stop, ANotifiedWaitSeesItsConditionAndADeadlineEndsIt) {
    std::mutex mutex;
    StoppableCondition condition;
    StopSource source;
    bool ready = false;
    std::thread notifier([&] {
        {
            std::lock_guard lock(mutex);
            ready = true;
        }
        condition.notifyAll();
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(condition.wait(lock, source.token(), [&] { return ready; }));
    }
    notifier.join();
    std::unique_lock lock(mutex);
    EXPECT_FALSE(condition.waitUntil(lock, source.token(), std::chrono::steady_clock::now(), [] { return false; }));
    EXPECT_TRUE(lock.owns_lock());
}

TEST(Stop, AThreadIsStoppedAndJoinedWhenItGoes) {
    std::atomic<bool> finished{false};
    {
        StoppableThread thread([&](StopToken token) {
            while (!token.stopRequested()) sleepOrStop(std::chrono::seconds(60), token);
            finished = true;
        });
        EXPECT_TRUE(thread.joinable());
    }
    EXPECT_TRUE(finished);
    StoppableThread plain([](int value) { EXPECT_EQ(value, 7); }, 7);
}
