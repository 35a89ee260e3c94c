#pragma once
// The tool's one way to ask running work to stop: a source that requests it, tokens that see it, callbacks
// that run when it comes, and a thread that is asked to stop and joined when it goes away.
//
// The same model as the standard's stop_source, stop_token, stop_callback and jthread, which the libc++ of
// the Xcode releases in use keeps behind an experimental switch. A default token can never be stopped. A
// callback registered on a token that is already stopped runs at once, on the registering thread; otherwise
// it runs once, on the thread that requests stop. Destroying a callback that is running on another thread
// waits until it returns, so a callback never outlives what it captured.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace brindlewick {

namespace stopdetail {

struct State;

// The part of a callback the shared state knows: one registration in the state's list.
class Registration {
  public:
    Registration() = default;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  protected:
    // Runs `invoke` now when the state is stopped, else keeps it for the stop request.
    void attach(const std::shared_ptr<State>& state);
    // Unregisters, or waits for a run on another thread to end.
    void detach() noexcept;
    virtual void invoke() noexcept = 0;
    ~Registration() = default;

  private:
    friend struct State;
    std::shared_ptr<State> state_;
    std::list<Registration*>::iterator position_;
    bool registered_ = false;
};

struct State {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::list<Registration*> callbacks;
    Registration* running = nullptr;
    std::thread::id requester;

    // True for the request that stopped the state; the callbacks have run when it returns.
    bool requestStop() noexcept;
    void add(Registration* callback);
    void remove(Registration* callback) noexcept;
};

} // namespace stopdetail

class StopToken {
  public:
    StopToken() = default;

    bool stopRequested() const noexcept { return state_ && state_->stopped.load(std::memory_order_acquire); }
    // False for a default token: nothing can ever stop it.
    bool stopPossible() const noexcept { return state_ != nullptr; }

  private:
    friend class StopSource;
    template <class Callback> friend class StopCallback;
    explicit StopToken(std::shared_ptr<stopdetail::State> state) : state_(std::move(state)) {}
    std::shared_ptr<stopdetail::State> state_;
};

class StopSource {
  public:
    StopSource() : state_(std::make_shared<stopdetail::State>()) {}

    StopToken token() const noexcept { return StopToken(state_); }
    // True for the call that stopped it; runs every registered callback before returning.
    bool requestStop() noexcept { return state_ && state_->requestStop(); }
    bool stopRequested() const noexcept { return state_ && state_->stopped.load(std::memory_order_acquire); }

  private:
    std::shared_ptr<stopdetail::State> state_;
};

template <class Callback> class StopCallback final : private stopdetail::Registration {
  public:
    template <class C>
    StopCallback(const StopToken& token, C&& callback) : callback_(std::forward<C>(callback)) {
        if (token.state_) attach(token.state_);
    }
    ~StopCallback() { detach(); }
    StopCallback(const StopCallback&) = delete;
    StopCallback& operator=(const StopCallback&) = delete;

  private:
    void invoke() noexcept override { callback_(); }
    Callback callback_;
};

template <class Callback> StopCallback(const StopToken&, Callback) -> StopCallback<Callback>;

// A thread with its own stop source. The function takes the source's token as its first argument when it
// accepts one. Destruction and move-assignment request stop and join.
class StoppableThread {
  public:
    StoppableThread() = default;
    template <class Function, class... Arguments>
    explicit StoppableThread(Function&& function, Arguments&&... arguments) {
        if constexpr (std::is_invocable_v<std::decay_t<Function>, StopToken, std::decay_t<Arguments>...>)
            thread_ = std::thread(std::forward<Function>(function), source_.token(),
                                  std::forward<Arguments>(arguments)...);
        else
            thread_ = std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
    }
    ~StoppableThread() { finish(); }
    StoppableThread(StoppableThread&&) noexcept = default;
    StoppableThread& operator=(StoppableThread&& other) noexcept {
        if (this != &other) {
            finish();
            source_ = std::move(other.source_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }

    bool joinable() const noexcept { return thread_.joinable(); }
    void join() { thread_.join(); }
    bool requestStop() noexcept { return source_.requestStop(); }

  private:
    void finish() noexcept {
        if (!thread_.joinable()) return;
        source_.requestStop();
        thread_.join();
    }
    StopSource source_;
    std::thread thread_;
};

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

// A token that is stopped when either of two others is: a call's own stop and the stop of the whole run.
// Keep the object alive as long as its token is in use.
class JoinedStop {
  public:
    JoinedStop(const StopToken& first, const StopToken& second)
        : first_(first, Forward{&source_}), second_(second, Forward{&source_}) {}
    JoinedStop(const JoinedStop&) = delete;
    JoinedStop& operator=(const JoinedStop&) = delete;

    StopToken token() const { return source_.token(); }

  private:
    struct Forward {
        StopSource* source;
        void operator()() const noexcept { source->requestStop(); }
    };
    StopSource source_;
    StopCallback<Forward> first_;
    StopCallback<Forward> second_;
};

} // namespace brindlewick
