#pragma once
// Work started on a thread of its own (core/util/StoppableThread: a stack of the tool's choosing) whose
// result is taken later, as std::async(std::launch::async, …) does, which cannot choose the stack. The
// thread is joined when the Background goes away, so the work may use what the caller's scope holds.
#include <future>
#include <type_traits>
#include <utility>

#include "core/util/StoppableThread.hpp"

namespace brindlewick {

template <class Result> class Background {
  public:
    // No work: valid() is false.
    Background() = default;
    // Starts `work()` at once.
    template <class Work>
        requires(!std::is_same_v<std::decay_t<Work>, Background>)
    explicit Background(Work&& work) {
        std::packaged_task<Result()> task(std::forward<Work>(work));
        result_ = task.get_future();
        thread_ = StoppableThread([task = std::move(task)]() mutable { task(); });
    }

    // Whether there is a result still to take.
    bool valid() const noexcept { return result_.valid(); }
    // The work's result once it ended, waiting for it; rethrows what the work threw. Once only.
    Result get() { return result_.get(); }

  private:
    std::future<Result> result_;
    StoppableThread thread_; // declared last: joined before the result goes away
};

// Background work with the result type of `work()`.
template <class Work> auto inBackground(Work&& work) {
    return Background<std::invoke_result_t<std::decay_t<Work>&>>(std::forward<Work>(work));
}

} // namespace brindlewick
