#include "core/util/Stop.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brindlewick::stopdetail {

struct State {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable finished;
    // The registered callbacks, the oldest first, linked through their own previous_ and next_.
    Registration* first = nullptr;
    Registration* last = nullptr;
    Registration* running = nullptr;
    std::thread::id requester;

    bool requestStop() noexcept;
    void add(Registration* callback);
    void remove(Registration* callback) noexcept;
};

bool stopped(const State& state) noexcept { return state.stopped.load(std::memory_order_acquire); }

bool requestStop(State& state) noexcept { return state.requestStop(); }

std::shared_ptr<State> newState() { return std::make_shared<State>(); }

bool State::requestStop() noexcept {
    std::unique_lock lock(mutex);
    if (stopped.load(std::memory_order_relaxed)) return false;
    stopped.store(true, std::memory_order_release);
    requester = std::this_thread::get_id();
    while (first) {
        Registration* callback = first;
        remove(callback);
        running = callback;
        lock.unlock();
        // The callback may destroy itself; it is not touched after it returns.
        callback->invoke();
        lock.lock();
        running = nullptr;
        finished.notify_all();
    }
    return true;
}

void State::add(Registration* callback) {
    callback->previous_ = last;
    callback->next_ = nullptr;
    (last ? last->next_ : first) = callback;
    last = callback;
    callback->registered_ = true;
}

void State::remove(Registration* callback) noexcept {
    (callback->previous_ ? callback->previous_->next_ : first) = callback->next_;
    (callback->next_ ? callback->next_->previous_ : last) = callback->previous_;
    callback->previous_ = callback->next_ = nullptr;
    callback->registered_ = false;
}

void Registration::attach(const std::shared_ptr<State>& state) {
    {
        std::lock_guard lock(state->mutex);
        if (!state->stopped.load(std::memory_order_relaxed)) {
            state_ = state;
            state->add(this);
            return;
        }
    }
    invoke();
}

void Registration::detach() noexcept {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    if (registered_) {
        state_->remove(this);
        return;
    }
    // Running on another thread: wait until it returns. On the requesting thread it is this callback
    // destroying itself (or a callback destroying another one after it ran), which must not wait.
    if (state_->running == this && state_->requester != std::this_thread::get_id())
        state_->finished.wait(lock, [this] { return state_->running != this; });
}

} // namespace brindlewick::stopdetail
