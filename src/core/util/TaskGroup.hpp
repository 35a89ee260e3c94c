#pragma once
// Runs one function per item on threads of its own and hands the results back in the order in which they
// finish. Used for fan-outs of one task per manager: their number is small and each mostly waits on a child
// process. A stop request (the group's own, or the one of the token given at construction) reaches every
// task through its stop token; the group never outlives its tasks: destruction requests stop and joins.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace brindlewick {

template <class Result> class TaskGroup {
public:
    explicit TaskGroup(std::stop_token parent = {})
        : parentCallback_(std::in_place, parent, [this] { stop_.request_stop(); }) {}
    ~TaskGroup() {
        stop_.request_stop();
        threads_.clear(); // joins
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `work(stopToken)` at once. A task that throws hands its error to next().
    void spawn(std::function<Result(std::stop_token)> work) {
        ++started_;
        threads_.emplace_back([this, work = std::move(work), token = stop_.get_token()] {
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(work(token));
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            finished_.push_back({std::move(result), error});
            ready_.notify_one();
        });
    }

    // The next finished result, waiting for it; nothing once every started task's result was taken.
    // Rethrows the error of a task that threw.
    std::optional<Result> next() {
        if (taken_ == started_) return std::nullopt;
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !finished_.empty(); });
        Outcome outcome = std::move(finished_.front());
        finished_.pop_front();
        ++taken_;
        lock.unlock();
        if (outcome.error) std::rethrow_exception(outcome.error);
        return std::move(outcome.result);
    }

    void requestStop() { stop_.request_stop(); }

private:
    struct Outcome {
        std::optional<Result> result;
        std::exception_ptr error;
    };
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> parentCallback_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Outcome> finished_;
    std::size_t started_ = 0;
    std::size_t taken_ = 0;
    std::vector<std::jthread> threads_;
};

} // namespace brindlewick
