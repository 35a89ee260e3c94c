/*
 * Checks how runBounded and TaskGroup cap the tasks that run together, keep answers in item order,
 * report a failure and obey a stop request. The tests fix the interleaving with a condition
 * variable and promises instead of sleeps: a task blocks until another has reached a known point,
 * so the outcome does not depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/util/TaskGroup.hpp"

using namespace brindlewick;

TEST(TaskGroupBounded, KeepsItemOrderAndNeverRunsMoreThanTheLimit) {
    std::vector<int> items(40);
    for (int i = 0; i < 40; ++i) items[static_cast<size_t>(i)] = i;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, started = 0;
    auto [answers, failure] = runBounded<int>(
        items, {},
        [&](int item, StopToken) -> std::optional<int> {
            {
                std::unique_lock lock(mutex);
                // Counter and maximum change under one lock, so `most` is the true peak of tasks
                // inside this block.
                most = std::max(most, ++running);
                ++started;
                changed.notify_all();
                // The first three hold until all three run, so the limit is reached; none may pass it.
                if (item < 3) changed.wait(lock, [&] { return started >= 3; });
                // wait() returns with the lock held again, so the count drops under the same lock.
                // It drops before the throw below, so item 7 does not stay counted as running.
                --running;
            }
            if (item == 7) throw std::runtime_error("failure of 7");
            return item * 2;
        },
        3);
    EXPECT_EQ(most, 3);
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failure of 7");
    }
    ASSERT_EQ(answers.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        if (i == 7)
            EXPECT_EQ(answers[7], std::nullopt);
        else
            EXPECT_EQ(answers[static_cast<size_t>(i)], i * 2);
    }
}

// Of two failures the one of the earlier item is kept, although the later item failed first: the message a
// person sees does not depend on which look-up ended first.
TEST(TaskGroupBounded, TheFailureKeptIsThatOfTheEarliestItem) {
    std::promise<void> laterFailed;
    std::shared_future<void> failedFirst = laterFailed.get_future().share();
    auto asked = runBounded<int>(
        std::vector<int>{0, 1}, {},
        [&](int item, StopToken) -> std::optional<int> {
            if (item == 1) {
                laterFailed.set_value();
                throw std::runtime_error("failure of 1");
            }
            // Item 0 can only fail after item 1 has set the promise. That needs both to run at
            // once, hence the limit of 2; with 1, item 0 would wait forever.
            failedFirst.wait();
            throw std::runtime_error("failure of 0");
        },
        2);
    ASSERT_TRUE(asked.failure);
    try {
        std::rethrow_exception(asked.failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failure of 0");
    }
}

TEST(TaskGroupBounded, StartsNothingAfterAStopRequest) {
    StopSource source;
    source.requestStop();
    int started = 0;
    auto asked = runBounded<int>(std::vector<int>{1, 2, 3}, source.token(), [&](int item, StopToken) {
        ++started;
        return std::optional<int>(item);
    });
    EXPECT_EQ(started, 0);
    // There is a slot for each item even when none was started: three items give three empty
    // answers, and the stop is not reported as a failure.
    EXPECT_EQ(asked.answers, (std::vector<std::optional<int>>(3)));
    EXPECT_FALSE(asked.failure);
}

TEST(TaskGroup, AWaitingTaskNeverStartsOnceStopIsRequested) {
    TaskGroup<int> group({}, 1);
    std::atomic<int> started{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    group.spawn([&](StopToken) {
        ++started;
        released.wait();
        return 1;
    });
    group.spawn([&](StopToken) { // waits for its turn behind the first
        ++started;
        return 2;
    });
    // The stop has to come before the release: once the first task ends, its place is free and the
    // second could start.
    group.requestStop();
    release.set_value();
    EXPECT_EQ(group.next(), 1);
    EXPECT_EQ(group.next(), std::nullopt);
    EXPECT_EQ(started, 1);
}
