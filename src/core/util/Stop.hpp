#pragma once
// The tool's one way to ask running work to stop: a source that requests it, tokens that see it and callbacks
// that run when it comes. A thread that is asked to stop and joined when it goes away is in
// StoppableThread.hpp; waits that a stop ends are in StoppableCondition.hpp.
//
// The same model as the standard's stop_source, stop_token, stop_callback and jthread, which the libc++ of
// the Xcode releases in use keeps behind an experimental switch. A default token can never be stopped. A
// callback registered on a token that is already stopped runs at once, on the registering thread; otherwise
// it runs once, on the thread that requests stop. Destroying a callback that is running on another thread
// waits until it returns, so a callback never outlives what it captured.
#include <memory>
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
    // Its neighbours in the state's list while registered: a list of its own, linked through the
    // registrations, so that this header, which most files include, needs no container.
    Registration* previous_ = nullptr;
    Registration* next_ = nullptr;
    bool registered_ = false;
};

// The source's shared state (Stop.cpp): the flag, the registered callbacks and the one running now.
bool stopped(const State& state) noexcept;
// True for the request that stopped the state; the callbacks have run when it returns.
bool requestStop(State& state) noexcept;
std::shared_ptr<State> newState();

} // namespace stopdetail

class StopToken {
  public:
    StopToken() = default;

    bool stopRequested() const noexcept { return state_ && stopdetail::stopped(*state_); }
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
    StopSource() : state_(stopdetail::newState()) {}

    StopToken token() const noexcept { return StopToken(state_); }
    // True for the call that stopped it; runs every registered callback before returning.
    bool requestStop() noexcept { return state_ && stopdetail::requestStop(*state_); }
    bool stopRequested() const noexcept { return state_ && stopdetail::stopped(*state_); }

  private:
    std::shared_ptr<stopdetail::State> state_;
};

template <class Callback> class StopCallback final : private stopdetail::Registration {
  public:
    template <class C> StopCallback(const StopToken& token, C&& callback) : callback_(std::forward<C>(callback)) {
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
