#include "core/scanner/IndexRefresher.hpp"

namespace brindlewick {

IndexRefresher::~IndexRefresher() {
    for (auto& [key, run] : runs_) run.wait();
}

void IndexRefresher::run(const IndexRefresh& refresh, std::function<void()> work) {
    std::shared_future<void> taken;
    {
        std::lock_guard guard(lock_);
        auto it = runs_.find(refresh.key);
        if (it == runs_.end()) {
            auto started = std::async(std::launch::async, [work = std::move(work)] {
                try {
                    work();
                } catch (...) {
                    // The outcome of a refresh is of no interest: the listing runs either way.
                }
            });
            it = runs_.emplace(refresh.key, started.share()).first;
        }
        taken = it->second;
    }
    taken.wait();
}

} // namespace brindlewick
