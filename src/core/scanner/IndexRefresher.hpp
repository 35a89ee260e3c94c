#pragma once
// The index refreshes of one scan, shared by all its per-manager tasks: the first request of a key starts
// the refresh, every later request of the same key (also one that comes after it finished) waits for that
// same run. The refresh runs on a thread of its own, so a waiting manager that is cancelled does not cancel
// it; the refresher waits for every refresh it started before it goes away.
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/util/StoppableThread.hpp"

namespace brindlewick {

class IndexRefresher {
  public:
    IndexRefresher() = default;
    ~IndexRefresher();
    IndexRefresher(const IndexRefresher&) = delete;
    IndexRefresher& operator=(const IndexRefresher&) = delete;

    // Returns when the refresh of `refresh.key` has finished, whoever started it: the message of its failure
    // (the same for every manager that waited on it), or nothing when it succeeded or was stopped. The
    // listing runs either way; a failed refresh only means the index may be old.
    std::optional<std::string> run(const IndexRefresh& refresh, std::function<void()> work);

  private:
    struct Run {
        std::shared_future<std::optional<std::string>> finished;
        StoppableThread thread;
    };
    std::mutex lock_;
    std::map<std::string, Run> runs_;
};

} // namespace brindlewick
