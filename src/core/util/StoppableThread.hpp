#pragma once
// A thread that is asked to stop (through the tool's stop source, core/util/Stop.hpp) and joined when it goes
// away. The thread itself lives in StoppableThread.cpp: a header that holds one as a member does not bring
// <pthread.h> to every file that includes it.
//
// Every thread the tool starts is started here, with a stack of threadStackBytes. std::thread cannot choose
// one, and the systems' own choices differ: macOS gives a secondary thread 512 KB, Linux the stack limit of
// the shell (`ulimit -s`). Readers that recurse into what they read (bounded by its depth limit) need the
// same room on every system.
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/util/Stop.hpp"

namespace brindlewick {

// The stack of every thread the tool starts: the main thread's default on both systems.
inline constexpr std::size_t threadStackBytes = std::size_t{8} * 1024 * 1024;

// Runs `work` on a thread of its own that nobody joins (a watcher that lives as long as the process). Throws
// std::system_error when no thread can be started.
void startDetachedThread(std::function<void()> work);

// A thread with its own stop source. The function takes the source's token as its first argument when it
// accepts one. Function and arguments are copied or moved into the thread, as std::thread does. Destruction
// and move-assignment request stop and join.
class StoppableThread {
    struct Body;
    struct Starting {};

  public:
    StoppableThread();
    template <class Function, class... Arguments>
        requires(!std::is_same_v<std::decay_t<Function>, Starting>)
    explicit StoppableThread(Function&& function, Arguments&&... arguments)
        : StoppableThread(Starting{}, bodyOf(std::forward<Function>(function), std::forward<Arguments>(arguments)...)) {
    }
    ~StoppableThread();
    StoppableThread(StoppableThread&&) noexcept;
    StoppableThread& operator=(StoppableThread&& other) noexcept;

    bool joinable() const noexcept;
    // Throws std::system_error when there is no thread to join, as std::thread::join does.
    void join();
    bool requestStop() noexcept { return source_.requestStop(); }

  private:
    // What the thread runs, handed its source's token.
    struct Body {
        virtual ~Body() = default;
        virtual void run(StopToken token) = 0;
    };
    template <class Function, class... Arguments> struct BodyOf final : Body {
        template <class F, class... A> explicit BodyOf(F&& f, A&&... a)
            : function(std::forward<F>(f)), arguments(std::forward<A>(a)...) {}
        void run(StopToken token) override {
            std::apply(
                [&](Arguments&... values) {
                    if constexpr (std::is_invocable_v<Function, StopToken, Arguments...>)
                        std::invoke(std::move(function), std::move(token), std::move(values)...);
                    else
                        std::invoke(std::move(function), std::move(values)...);
                },
                arguments);
        }
        Function function;
        std::tuple<Arguments...> arguments;
    };
    template <class Function, class... Arguments>
    static std::unique_ptr<Body> bodyOf(Function&& function, Arguments&&... arguments) {
        return std::make_unique<BodyOf<std::decay_t<Function>, std::decay_t<Arguments>...>>(
            std::forward<Function>(function), std::forward<Arguments>(arguments)...);
    }
    struct Running;

    // Starts the thread; out of line, where Running is complete.
    StoppableThread(Starting, std::unique_ptr<Body> body);
    void finish() noexcept;

    StopSource source_;
    std::unique_ptr<Running> running_;
};

} // namespace brindlewick
