#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "core/util/TaskGroup.hpp"

using namespace brindlewick;

TEST(TaskGroupBounded, KeepsItemOrderAndNeverRunsMoreThanTheLimit) {
    std::vector<int> items(40);
    for (int i = 0; i < 40; ++i) items[static_cast<size_t>(i)] = i;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, started = 0;
    auto answers = runBounded<int>(items, {}, [&](int item, StopToken) -> std::optional<int> {
        {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            ++started;
            changed.notify_all();
            // The first three hold until all three run, so the limit is reached; none may pass it.
            if (item < 3) changed.wait(lock, [&] { return started >= 3; });
            --running;
        }
        if (item == 7) throw std::runtime_error("one failure stays its own");
        return item * 2;
    }, 3);
    EXPECT_EQ(most, 3);
    ASSERT_EQ(answers.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        if (i == 7)
            EXPECT_EQ(answers[7], std::nullopt);
        else
            EXPECT_EQ(answers[static_cast<size_t>(i)], i * 2);
    }
}

TEST(TaskGroupBounded, StartsNothingAfterAStopRequest) {
    StopSource source;
    source.requestStop();
    int started = 0;
    auto answers = runBounded<int>(std::vector<int>{1, 2, 3}, source.token(), [&](int item, StopToken) {
        ++started;
        return std::optional<int>(item);
    });
    EXPECT_EQ(started, 0);
    EXPECT_EQ(answers, (std::vector<std::optional<int>>(3)));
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
    group.requestStop();
    release.set_value();
    EXPECT_EQ(group.next(), 1);
    EXPECT_EQ(group.next(), std::nullopt);
    EXPECT_EQ(started, 1);
}
