/*
 * Runs tasks on threads and hands them back in the order they end. spawn() starts a thread or
 * queues the task; a thread that ends a task moves it to `finished`, wakes next() and goes on with
 * the oldest waiting one. One mutex guards the counters and both queues, while the tasks run
 * outside it. A started task ends up either taken or dropped, which is how next() knows that
 * nothing more will come.
 */
#include "core/util/TaskGroup.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "core/util/StoppableThread.hpp"

namespace brindlewick::taskdetail {

struct TaskRunner::State {
    // Passes the parent's stop request on to the group's own source.
    struct Forward {
        StopSource* source;
        void operator()() const noexcept { source->requestStop(); }
    };

    // A limit of 0 becomes 1: otherwise spawn() would queue every task with no thread to take it
    // up, and next() would wait forever.
    State(StopToken parent, std::size_t limit)
        : limit(std::max<std::size_t>(limit, 1)), parentCallback(parent, Forward{&stop}) {}

    // One thread runs its task and then, with a limit, the waiting ones in turn.
    void run(std::unique_ptr<Task> task);

    const std::size_t limit;
    StopSource stop;
    // Points at `stop`, so it is declared after it: built later, destroyed earlier.
    StopCallback<Forward> parentCallback;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::unique_ptr<Task>> finished;
    std::deque<std::unique_ptr<Task>> waiting;
    std::size_t started = 0;
    std::size_t taken = 0;
    std::size_t dropped = 0;
    std::size_t running = 0;
    // Last, so that the threads are joined before anything they use goes away.
    std::vector<StoppableThread> threads;
};

TaskRunner::TaskRunner(StopToken parent, std::size_t limit)
    : state_(std::make_unique<State>(std::move(parent), limit)) {}

TaskRunner::~TaskRunner() {
    // Without the stop first, the join would wait until the threads had worked through every
    // waiting task.
    state_->stop.requestStop();
    state_->threads.clear(); // joins
}

void TaskRunner::spawn(std::unique_ptr<Task> task) {
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    ++state.started;
    if (state.limit != unlimited) {
        if (state.stop.stopRequested()) {
            ++state.dropped;
            return;
        }
        if (state.running >= state.limit) {
            state.waiting.push_back(std::move(task));
            return;
        }
    }
    ++state.running;
    state.threads.emplace_back([&state, task = std::move(task)]() mutable { state.run(std::move(task)); });
}

std::unique_ptr<Task> TaskRunner::next() {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    state.ready.wait(lock,
                     [&state] { return !state.finished.empty() || state.taken + state.dropped == state.started; });
    if (state.finished.empty()) return nullptr;
    std::unique_ptr<Task> task = std::move(state.finished.front());
    state.finished.pop_front();
    ++state.taken;
    return task;
}

void TaskRunner::requestStop() noexcept { state_->stop.requestStop(); }

void TaskRunner::State::run(std::unique_ptr<Task> task) {
    StopToken token = stop.token();
    for (;;) {
        task->run(token);
        std::lock_guard lock(mutex);
        finished.push_back(std::move(task));
        // With 5 tasks spawned, a limit of 2 and a stop during the first two, the first to end
        // drops the other 3; next() returns two tasks, then null, as 2 + 3 = 5.
        if (stop.stopRequested()) {
            dropped += waiting.size();
            waiting.clear();
        }
        ready.notify_all();
        // Tested and counted down under one lock, so spawn() cannot queue a task behind a thread
        // that is about to leave.
        if (waiting.empty()) {
            --running;
            return;
        }
        task = std::move(waiting.front());
        waiting.pop_front();
    }
}

void forEachIndex(std::size_t count, StopToken stop, std::size_t limit, IndexedWork work) {
    struct Call final : Task {
        Call(IndexedWork work, std::size_t index) : work(work), index(index) {}
        void run(StopToken token) noexcept override { work(index, std::move(token)); }
        IndexedWork work;
        std::size_t index;
    };
    TaskRunner runner(std::move(stop), limit);
    for (std::size_t i = 0; i < count; ++i) runner.spawn(std::make_unique<Call>(work, i));
    while (runner.next()) {
    }
}

} // namespace brindlewick::taskdetail
