/*
 * Runs the work for a key once per refresher and gives its outcome, an error text or nothing, to
 * every caller through a shared future kept in a map. The lock covers only the look-up and the
 * start.
 */
#include "core/scanner/IndexRefresher.hpp"

#include "core/process/ProcessError.hpp"

namespace brindlewick {

IndexRefresher::~IndexRefresher() {
    for (auto& [key, run] : runs_) run.finished.wait();
}

std::optional<std::string> IndexRefresher::run(const IndexRefresh& refresh, std::function<void()> work) {
    std::shared_future<std::optional<std::string>> taken;
    {
        std::lock_guard guard(lock_);
        auto it = runs_.find(refresh.key);
        if (it == runs_.end()) {
            std::packaged_task<std::optional<std::string>()> task(
                [work = std::move(work)]() -> std::optional<std::string> {
                    try {
                        work();
                        return std::nullopt;
                    } catch (const CancellationError&) {
                        // The whole run is being stopped: nothing to tell about the index.
                        return std::nullopt;
                    } catch (const std::exception& error) {
                        return std::string(error.what());
                    } catch (...) {
                        return std::string("unknown error");
                    }
                });
            // The future is taken before the task moves into the thread's lambda, because a
            // moved-from packaged_task has no shared state left to ask.
            std::shared_future<std::optional<std::string>> finished = task.get_future().share();
            it = runs_
                     .emplace(refresh.key,
                              Run{finished, StoppableThread([task = std::move(task)]() mutable { task(); })})
                     .first;
        }
        // Copying the future allows the wait to happen after the lock is released, so another key
        // can start its refresh meanwhile.
        taken = it->second.finished;
    }
    return taken.get();
}

} // namespace brindlewick
