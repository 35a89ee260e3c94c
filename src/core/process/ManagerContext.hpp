#pragma once
// What a manager's program is run with: the located program, the runner, the options of the scan and the run's
// outside world. The adapters are handed one for each manager, and the registries' clients that look up a
// manager's newest versions take the same one, so it stands below both.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/util/Stop.hpp"

namespace brindlewick {

struct Context;
class CommandArguments;
class ProcessRunner;
struct ProcessResult;

// The options of one scan, handed unchanged to every adapter.
struct ScanOptions {
    // Whether adapters find out which packages are outdated (newest versions, outdated commands, registries).
    bool checkOutdated = true;
    // The time limit of every child process an adapter starts through ManagerContext::run.
    std::chrono::seconds timeout{120};
    // Whether the manager's package index may be refreshed before the outdated check.
    bool refreshIndex = true;
};

// What an adapter is handed for one manager: the located program, the runner whose environment and default
// time limit the caller chose, and the options of the current scan (callers outside a scan build their own).
struct ManagerContext {
    std::filesystem::path executable;
    const ProcessRunner* runner = nullptr;
    ScanOptions options;
    // The outside world of this run (home folder, environment, registry endpoints). Adapters that only run
    // their manager's program do not need it; look-ups over HTTPS and file readers under the home folder do.
    const Context* context = nullptr;
    // Cancels the running child when triggered (the scan's task was cancelled).
    StopToken stop;

    // Runs `executable` with the arguments under the options' time limit; `environment` adds to (and wins
    // over) the runner's environment. Throws the runner's errors: launch failure, time-out, an exit code not
    // in `allowedExitCodes`, cancellation.
    ProcessResult run(const CommandArguments& arguments, const std::set<std::int32_t>& allowedExitCodes,
                      const std::map<std::string, std::string>& environment) const;
};

} // namespace brindlewick
