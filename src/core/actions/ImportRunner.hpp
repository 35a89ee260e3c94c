#pragma once
// Carries out an import plan: installs its entries manager by manager in the fixed manager order (so that a
// manager Homebrew installs is in place before its own entries come up), then re-applies the plan's pins in
// the tool's pin store. Used by `import` for packfiles and by `install` for the packages named on the
// command line.
#include <functional>
#include <map>
#include <string>
#include "core/util/Stop.hpp"

#include "core/actions/ActionExecutor.hpp"
#include "core/actions/ActionPlanner.hpp"
#include "core/config/PinStore.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/ActionSummary.hpp"
#include "models/LogEvent.hpp"
#include "models/Packfile.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ImportRunner {
  public:
    using Log = std::function<void(const LogEvent&)>;
    // Checks what the installs claim before any pin is applied: it moves the packages that are not there
    // after all from `succeeded` to `failed`, and returns the IDs their manager lists the others under where
    // they differ from the requested ones (requested → listed).
    using Check = std::function<std::map<std::string, std::string>(ActionSummary&)>;

    // `locator` finds each manager's program at install time (a manager installed earlier in the same run
    // is found); `now` stamps the runner's own events.
    ImportRunner(
        ActionPlanner planner, ActionExecutor executor, PinStore pinStore, ExecutableLocator locator,
        std::function<Date()> now = [] { return std::chrono::system_clock::now(); });

    // Installs the plan and returns the summary of `action`. Never throws; every problem ends in the
    // summary or in an event:
    // - a manager without an adapter: its entries skipped "<Manager> is not supported";
    // - a manager whose program is not found: one warning event and its entries skipped "<Manager> is not
    //   installed";
    // - the planner's own skips (unsafe names, missing package programs) are added;
    // - failed commands go to `failed` and the run goes on;
    // - a cancelled command stops the run after its manager, and no pin is applied;
    // - `check`, when given, runs once every manager's installs have run.
    // Pins are applied afterwards, whether or not this run installed the package, and also for packages that
    // were skipped or failed (the user asked for them to stay pinned once they are there). A pin is stored
    // under the ID the package's manager lists it by — as `check` found it after the installs, else as
    // `report` lists it (a packfile's brew:python pins the installed brew:python@3.13) — and under the
    // packfile's ID where nothing lists it. Each new one is announced with a progress event "Pinned <id>", and
    // when the plan has pins one progress event says how many are now held ("1 pin applied", "2 pins
    // applied"); IDs that name no manager are passed over. A pin that cannot be stored (pins.json unreadable
    // or not writable) is a failure of the action: its ID goes to `failed`, the reason to `warnings` and a
    // warning event, and the other pins are still tried.
    ActionSummary run(const ImportPlan& plan, const ScanReport& report, bool exactVersions,
                      ActionSummary::Action action, const Log& log, const Check& check = {}, StopToken stop = {}) const;

  private:
    ActionPlanner planner_;
    ActionExecutor executor_;
    PinStore pinStore_;
    ExecutableLocator locator_;
    std::function<Date()> now_;
};

} // namespace brindlewick
