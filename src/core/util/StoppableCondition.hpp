#pragma once
// Waiting that a stop request (core/util/Stop.hpp) ends: a condition variable and a sleep.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/util/Stop.hpp"

namespace brindlewick {

// A condition variable whose waits also end at a stop request. Like the standard's condition_variable_any
// it keeps a mutex of its own: a wait checks for a stop under it before it lets go of the caller's lock, and
// the stop callback takes only that mutex to notify. So a stop that comes between the check and the wait is
// never lost, and a thread may request stop while it holds the caller's lock.
class StoppableCondition {
  public:
    void notifyAll() {
        std::lock_guard guard(internal_);
        condition_.notify_all();
    }

    // Waits with `lock` held on entry and on return until `ready()` holds (true) or `stop` is requested
    // (false).
    template <class Lock, class Ready> bool wait(Lock& lock, const StopToken& stop, Ready ready) {
        return waitUntil(lock, stop, std::chrono::steady_clock::time_point::max(), std::move(ready));
    }
    // As wait, also giving up at `deadline` (false, unless ready by then).
    template <class Lock, class Ready>
    bool waitUntil(Lock& lock, const StopToken& stop, std::chrono::steady_clock::time_point deadline, Ready ready) {
        StopCallback wake(stop, Notify{this});
        while (!ready()) {
            std::unique_lock inner(internal_);
            if (stop.stopRequested() || std::chrono::steady_clock::now() >= deadline) return false;
            lock.unlock();
            if (deadline == std::chrono::steady_clock::time_point::max())
                condition_.wait(inner);
            else
                condition_.wait_until(inner, deadline);
            // The caller's lock is never taken while the inner one is held.
            inner.unlock();
            lock.lock();
        }
        return true;
    }

  private:
    struct Notify {
        StoppableCondition* condition;
        void operator()() const { condition->notifyAll(); }
    };
    std::mutex internal_;
    std::condition_variable condition_;
};

// Sleeps for `length` on the steady clock; false when a stop request ended the sleep early.
template <class Rep, class Period> bool sleepOrStop(std::chrono::duration<Rep, Period> length, const StopToken& stop) {
    std::mutex mutex;
    StoppableCondition wake;
    std::unique_lock lock(mutex);
    wake.waitUntil(lock, stop, std::chrono::steady_clock::now() + length, [] { return false; });
    return !stop.stopRequested();
}

} // namespace brindlewick
