#pragma once
// A thread that is asked to stop (through the tool's stop source, core/util/Stop.hpp) and joined when it goes
// away.
#include <thread>
#include <type_traits>
#include <utility>

#include "core/util/Stop.hpp"

namespace brindlewick {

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

} // namespace brindlewick
