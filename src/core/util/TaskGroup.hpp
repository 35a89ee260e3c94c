#pragma once
// Runs one function per item on threads of its own and hands the results back in the order in which they
// finish. Without a limit every task starts at once: fan-outs of one task per manager, whose number is small
// and each mostly waits on a child process. With a limit at most that many run together and the others wait
// for their turn: fan-outs of network look-ups and child processes per package, which must not open dozens of
// connections or processes together. A stop request (the group's own, or the one of the token given at
// construction) reaches every running task through its stop token, and a task still waiting for its turn
// then never starts; the group never outlives its tasks: destruction requests stop and joins.
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/Stop.hpp"

namespace brindlewick {

// The bound of network and process fan-outs.
inline constexpr std::size_t fanOutLimit = 8;

namespace taskdetail {

// One task of a group as the group's runner sees it: its work and, once run, what came of it.
class Task {
  public:
    virtual ~Task() = default;
    // Runs the work and keeps its result or its error; never throws.
    virtual void run(StopToken token) noexcept = 0;
};

// What every task group does, whatever its tasks give back: the threads, the turns under a limit, the stop and
// the finished tasks in finish order. It lives in TaskGroup.cpp, compiled once; a group of one result type
// adds only the task that holds that type.
class TaskRunner {
  public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    TaskRunner(StopToken parent, std::size_t limit);
    // Requests stop and joins every thread.
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Runs the task at once, or with a limit when a running task leaves room (and never once stop was
    // requested: the task is then dropped).
    void spawn(std::unique_ptr<Task> task);
    // The next finished task, waiting for it; null once every started task was handed back or dropped.
    std::unique_ptr<Task> next();
    void requestStop() noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A call of `work(index, token)` without owning `work`, which outlives the calls.
class IndexedWork {
  public:
    template <class Work>
        requires(!std::is_same_v<std::decay_t<Work>, IndexedWork>)
    IndexedWork(Work& work) // NOLINT(google-explicit-constructor)
        : object_(&work), call_([](void* object, std::size_t index, StopToken token) {
              (*static_cast<Work*>(object))(index, std::move(token));
          }) {}
    void operator()(std::size_t index, StopToken token) const { call_(object_, index, std::move(token)); }

  private:
    void* object_;
    void (*call_)(void*, std::size_t, StopToken);
};

// Calls `work(index, token)` once for each index below `count`, at most `limit` at once, and returns once every
// call that started has ended; an index whose turn comes after a stop request is never called. `work` must not
// throw.
void forEachIndex(std::size_t count, StopToken stop, std::size_t limit, IndexedWork work);

} // namespace taskdetail

template <class Result> class TaskGroup {
  public:
    static constexpr std::size_t unlimited = taskdetail::TaskRunner::unlimited;

    explicit TaskGroup(StopToken parent = {}, std::size_t limit = unlimited) : runner_(std::move(parent), limit) {}
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `work(stopToken)` at once, or with a limit when a running task leaves room (and never once stop
    // was requested). A task that throws hands its error to next().
    template <class Work> void spawn(Work&& work) {
        runner_.spawn(std::make_unique<Job<std::decay_t<Work>>>(std::forward<Work>(work)));
    }

    // The next finished result, waiting for it; nothing once every started task's result was taken.
    // Rethrows the error of a task that threw.
    std::optional<Result> next() {
        std::unique_ptr<taskdetail::Task> task = runner_.next();
        if (!task) return std::nullopt;
        auto& outcome = static_cast<Outcome&>(*task);
        if (outcome.error) std::rethrow_exception(outcome.error);
        return std::move(outcome.result);
    }

    void requestStop() { runner_.requestStop(); }

  private:
    struct Outcome : taskdetail::Task {
        std::optional<Result> result;
        std::exception_ptr error;
    };
    // The work is let go as soon as it returned, on the thread that ran it, before its result is handed on.
    template <class Work> struct Job final : Outcome {
        explicit Job(Work work) : work(std::move(work)) {}
        void run(StopToken token) noexcept override {
            try {
                this->result.emplace((*work)(std::move(token)));
            } catch (...) {
                this->error = std::current_exception();
            }
            work.reset();
        }
        std::optional<Work> work;
    };

    taskdetail::TaskRunner runner_;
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
    BoundedAnswers<Result> result{std::vector<std::optional<Result>>(items.size()), nullptr};
    // Each task writes only its own item's places.
    std::vector<std::exception_ptr> failures(items.size());
    auto one = [&](std::size_t i, StopToken token) {
        try {
            result.answers[i] = work(items[i], std::move(token));
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    taskdetail::forEachIndex(items.size(), std::move(stop), limit, one);
    for (const auto& failure : failures)
        if (failure) {
            result.failure = failure;
            break;
        }
    return result;
}

// As runBounded, for look-ups where one failure makes the whole answer unknown: the first task that throws
// stops the others (and keeps the waiting ones from starting), and its error is thrown once every task ended.
template <class Result, class Item, class Work> std::vector<std::optional<Result>>
runBoundedUntilFailure(const std::vector<Item>& items, StopToken stop, Work work, std::size_t limit = fanOutLimit) {
    std::vector<std::optional<Result>> answers(items.size());
    FirstFailure failure(stop);
    auto one = [&](std::size_t i, StopToken token) {
        try {
            failure.guard([&] { answers[i] = work(items[i], std::move(token)); });
        } catch (...) {
            // Kept by the failure already, when it was the first.
        }
    };
    taskdetail::forEachIndex(items.size(), failure.token(), limit, one);
    failure.rethrowIfAny();
    return answers;
}

} // namespace brindlewick
