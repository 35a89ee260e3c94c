#pragma once
// The independent commands of one adapter's scan, started together and awaited in a fixed order.
//
// Every run goes through ManagerContext::run (the context's runner, the scan's time limit) on a thread of its
// own. When a wait rethrows a run's failure, or the object is destroyed before everything was awaited (the
// scan left early), the runs not yet finished are cancelled, which ends their child processes; the
// destructor then waits for them. A cancellation of the scan itself (the context's stop token) reaches every
// run as well.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include "core/util/Stop.hpp"
#include "core/util/StoppableThread.hpp"
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/process/ProcessResult.hpp"

namespace brindlewick {

class ConcurrentRuns {
  public:
    explicit ConcurrentRuns(const ManagerContext& context);
    ~ConcurrentRuns();
    ConcurrentRuns(const ConcurrentRuns&) = delete;
    ConcurrentRuns& operator=(const ConcurrentRuns&) = delete;

    // Starts one run now and returns its handle for wait().
    size_t start(CommandArguments arguments, std::set<std::int32_t> allowedExitCodes,
                 std::map<std::string, std::string> environment = {});
    // The run's result, or its failure rethrown (after cancelling the other runs). Each handle once.
    ProcessResult wait(size_t handle);

  private:
    ManagerContext context_;
    StopSource source_;
    std::unique_ptr<StopCallback<std::function<void()>>> forwardStop_;
    std::vector<std::future<ProcessResult>> results_;
    std::vector<StoppableThread> threads_;
};

} // namespace brindlewick
