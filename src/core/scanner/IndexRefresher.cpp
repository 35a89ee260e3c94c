#include "core/scanner/IndexRefresher.hpp"

namespace brindlewick {

IndexRefresher::~IndexRefresher() {
    for (auto& [key, run] : runs_) run.finished.wait();
}

void IndexRefresher::run(const IndexRefresh& refresh, std::function<void()> work) {
    std::shared_future<void> taken;
    {
        std::lock_guard guard(lock_);
        auto it = runs_.find(refresh.key);
        if (it == runs_.end()) {
            std::packaged_task<void()> task([work = std::move(work)] {
                try {
                    work();
                } catch (...) {
                    // The outcome of a refresh is of no interest: the listing runs either way.
                }
            });
            std::shared_future<void> finished = task.get_future().share();
            it = runs_.emplace(refresh.key, Run{finished, StoppableThread([task = std::move(task)]() mutable { task(); })})
                     .first;
        }
        taken = it->second.finished;
    }
    taken.wait();
}

} // namespace brindlewick
