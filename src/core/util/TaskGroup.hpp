#pragma once
// Runs one function per item on threads of its own and hands the results back in the order in which they
// finish. Without a limit every task starts at once: fan-outs of one task per manager, whose number is small
// and each mostly waits on a child process. With a limit at most that many run together and the others wait
// for their turn: fan-outs of network look-ups and child processes per package, which must not open dozens of
// connections or processes together. A stop request (the group's own, or the one of the token given at
// construction) reaches every running task through its stop token, and a task still waiting for its turn
// then never starts; the group never outlives its tasks: destruction requests stop and joins.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include "core/util/Stop.hpp"
#include "core/util/StoppableThread.hpp"
#include <utility>
#include <vector>

namespace brindlewick {

// The bound of network and process fan-outs.
inline constexpr std::size_t fanOutLimit = 8;

template <class Result> class TaskGroup {
  public:
    using Work = std::function<Result(StopToken)>;
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    explicit TaskGroup(StopToken parent = {}, std::size_t limit = unlimited)
        : limit_(std::max<std::size_t>(limit, 1)),
          parentCallback_(std::in_place, parent, [this] { stop_.requestStop(); }) {}
    ~TaskGroup() {
        stop_.requestStop();
        threads_.clear(); // joins
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `work(stopToken)` at once, or with a limit when a running task leaves room (and never once stop
    // was requested). A task that throws hands its error to next().
    void spawn(Work work) {
        std::lock_guard lock(mutex_);
        ++started_;
        if (limit_ != unlimited) {
            if (stop_.stopRequested()) {
                ++dropped_;
                return;
            }
            if (running_ >= limit_) {
                waiting_.push_back(std::move(work));
                return;
            }
        }
        ++running_;
        threads_.emplace_back([this, work = std::move(work)]() mutable { run(std::move(work)); });
    }

    // The next finished result, waiting for it; nothing once every started task's result was taken.
    // Rethrows the error of a task that threw.
    std::optional<Result> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !finished_.empty() || taken_ + dropped_ == started_; });
        if (finished_.empty()) return std::nullopt;
        Outcome outcome = std::move(finished_.front());
        finished_.pop_front();
        ++taken_;
        lock.unlock();
        if (outcome.error) std::rethrow_exception(outcome.error);
        return std::move(outcome.result);
    }

    void requestStop() { stop_.requestStop(); }

  private:
    struct Outcome {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    // One thread runs its task and then, with a limit, the waiting ones in turn.
    void run(Work work) {
        StopToken token = stop_.token();
        for (;;) {
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(work(token));
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            finished_.push_back({std::move(result), error});
            if (stop_.stopRequested()) {
                dropped_ += waiting_.size();
                waiting_.clear();
            }
            ready_.notify_all();
            if (waiting_.empty()) {
                --running_;
                return;
            }
            work = std::move(waiting_.front());
            waiting_.pop_front();
        }
    }

    const std::size_t limit_;
    StopSource stop_;
    std::optional<StopCallback<std::function<void()>>> parentCallback_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Outcome> finished_;
    std::deque<Work> waiting_;
    std::size_t started_ = 0;
    std::size_t taken_ = 0;
    std::size_t dropped_ = 0;
    std::size_t running_ = 0;
    std::vector<StoppableThread> threads_;
};

// The error of a fan-out in which the first failure stops every other task. The failing task records its
// error before it asks the others to stop: a transfer that the stop aborts fails too, possibly before the
// failing task is handed back, and such a consequence is never taken for the cause.
class FirstFailure {
  public:
    explicit FirstFailure(const StopToken& outer) : joined_(outer, failed_.token()) {}
    FirstFailure(const FirstFailure&) = delete;
    FirstFailure& operator=(const FirstFailure&) = delete;

    // What the tasks run under: stopped by the outer token or by the first failure.
    StopToken token() const { return joined_.token(); }

    // Runs one task's work; an error it throws is kept when it is the first, the other tasks are asked to
    // stop, and the error goes on to the task group.
    template <class Work> decltype(auto) guard(Work&& work) {
        try {
            return std::forward<Work>(work)();
        } catch (...) {
            {
                std::lock_guard held(lock_);
                if (!error_) error_ = std::current_exception();
            }
            failed_.requestStop();
            throw;
        }
    }

    void rethrowIfAny() const {
        std::exception_ptr error;
        {
            std::lock_guard held(lock_);
            error = error_;
        }
        if (error) std::rethrow_exception(error);
    }

  private:
    mutable std::mutex lock_;
    std::exception_ptr error_;
    StopSource failed_;
    JoinedStop joined_;
};

// What runBounded gives back: the answers in item order, and the error of the first item (in item order, so the
// same whichever task ends first) whose task threw.
template <class Result> struct BoundedAnswers {
    std::vector<std::optional<Result>> answers;
    std::exception_ptr failure;
};

// `work(item, stopToken)` once per item, at most `limit` at once; every task runs to its end. A task that throws
// leaves its answer empty and its error in `failure`, so that a look-up that failed is never taken for "no
// answer". An item not started before a stop request has an empty answer too.
template <class Result, class Item, class Work> BoundedAnswers<Result>
runBounded(const std::vector<Item>& items, StopToken stop, Work work, std::size_t limit = fanOutLimit) {
    struct Answer {
        std::size_t index;
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    BoundedAnswers<Result> result{std::vector<std::optional<Result>>(items.size()), nullptr};
    std::size_t failedItem = items.size();
    TaskGroup<Answer> group(stop, limit);
    for (std::size_t i = 0; i < items.size(); ++i)
        group.spawn([&work, &items, i](StopToken token) -> Answer {
            try {
                return {i, work(items[i], token), nullptr};
            } catch (...) {
                return {i, std::nullopt, std::current_exception()};
            }
        });
    while (auto answer = group.next()) {
        result.answers[answer->index] = std::move(answer->value);
        if (answer->failure && answer->index < failedItem) {
            result.failure = answer->failure;
            failedItem = answer->index;
        }
    }
    return result;
}

// As runBounded, for look-ups where one failure makes the whole answer unknown: the first task that throws
// stops the others (and keeps the waiting ones from starting), and its error is thrown once every task ended.
template <class Result, class Item, class Work> std::vector<std::optional<Result>>
runBoundedUntilFailure(const std::vector<Item>& items, StopToken stop, Work work, std::size_t limit = fanOutLimit) {
    using Answer = std::pair<std::size_t, std::optional<Result>>;
    std::vector<std::optional<Result>> answers(items.size());
    FirstFailure failure(stop);
    {
        TaskGroup<Answer> group(failure.token(), limit);
        for (std::size_t i = 0; i < items.size(); ++i)
            group.spawn([&work, &items, &failure, i](StopToken token) -> Answer {
                return failure.guard([&]() -> Answer { return {i, work(items[i], token)}; });
            });
        for (;;) {
            try {
                auto answer = group.next();
                if (!answer) break;
                answers[answer->first] = std::move(answer->second);
            } catch (...) {
                // Kept by the failure already, when it was the first.
            }
        }
    }
    failure.rethrowIfAny();
    return answers;
}

} // namespace brindlewick
