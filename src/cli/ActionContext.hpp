#pragma once
// The running action of this run of the tool: when it started, the scan taken before it (the `before`
// state) and every event that went through an EventPrinter, at most maximumEvents of them. When the action
// has finished it is recorded in the history with the version changes found by scanning the touched
// managers again.
//
// One instance per run, shared by everything in the process (`shared()`); it is created on first use,
// which fixes its start time. runBrindlewick starts each run with beginRun.
//
// Locks: the context's lock guards `before` and the events only; it is never held together with an
// EventPrinter's lock, and never while scanning or writing the history.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/LocalizedError.hpp"
#include "models/LogEvent.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

// How an action scans: the system scanner with the default adapters, an executable locator for the
// process environment and the tool's pins (pins.json in the configuration folder), 120 seconds per
// command, index refresh on, no per-manager callback. Installed by the scanner's registration; until
// then an action runs without a `before` state.
struct ActionScanners {
    // Scans the given managers (all when absent) with the outdated check as given.
    std::function<ScanReport(const Context&, const std::optional<std::set<ManagerKind>>& managers, bool checkOutdated)>
        scan;
    // Detects the given managers again, without looking up the latest tool versions.
    std::function<std::vector<ManagerStatus>(const Context&, const std::set<ManagerKind>& managers)> detectManagers;
};

class ActionContext {
  public:
    static constexpr std::size_t maximumEvents = 20000;

    // Starts a run of the tool: the context the run's commands get and its arguments (without the program
    // path). The next shared() creates a fresh instance; an action lock of an earlier run is let go.
    static void beginRun(const Context& context, std::vector<std::string> arguments);
    // The instance of the current run; created on first use.
    static ActionContext& shared();

    static void setScanners(ActionScanners scanners);
    static const ActionScanners& scanners();

    // Keeps the event when fewer than maximumEvents are kept. A "result" event is always kept: when the
    // list is full it takes the place of the last one.
    void append(const LogEvent& event);
    // Records the finished action in the history; never prints. Nothing is recorded when nothing succeeded or
    // failed and the action was not cancelled, for a dry run (the command line's --dry-run flag), or when
    // BRINDLEWICK_NO_HISTORY is exactly "1". `exitCode` is the command's own when it failed beyond the summary
    // (a step after the packages). Returns why the entry could not be written (its folder or file named),
    // which the caller reports: an action without its record never ends as a plain success.
    std::optional<LocalizedError> recordHistory(const ActionSummary& summary,
                                                std::optional<std::int32_t> exitCode = std::nullopt);

    // Notes that the package the run asked for as `requested` is listed by its manager as `listed` (brew:python
    // as brew:python@3.13, cask:docker as cask:docker-desktop): the history records the change under the listed
    // ID and names the requested one beside it.
    void noteListedAs(const std::string& requested, const std::string& listed);

    Date startedAt() const { return startedAt_; }
    std::optional<ScanReport> before() const;
    // Keeps the report as the `before` state unless one is kept already.
    void setBeforeIfAbsent(const ScanReport& report);
    std::vector<LogEvent> events() const;
    // The run's arguments, without the program path.
    const std::vector<std::string>& arguments() const { return arguments_; }

    // "brindlewick" and the run's arguments except --json and --compact, each quoted for the shell where
    // needed, joined by single spaces.
    static std::string commandText(const std::vector<std::string>& arguments);

  private:
    ActionContext(const Context* context, std::vector<std::string> arguments);

    const Context* context_;
    std::vector<std::string> arguments_;
    Date startedAt_;
    mutable std::mutex lock_;
    std::optional<ScanReport> before_;
    std::vector<LogEvent> events_;
    std::map<std::string, std::string> listedAs_;
};

// The user's action lock (ActionLock in the configuration folder), held from here to the end of the run:
// every command that changes the system takes it before it looks at what to change, so that a second action
// never plans from the state the first is changing. Nothing happens when this run holds it already. When
// another process holds it, the command changes nothing and records nothing: "Another action is running:
// <command> (process <pid>). …" ends it with exit code 1, as one `result` event with an empty summary of
// `action` when `json`, else as CLIError. A lock file that cannot be used (a link, not a file) is a
// FileError naming it. Dry runs and commands that only read never call it.
void holdActionLock(const Context& context, bool json, ActionSummary::Action action);
// Ends an action before it changed or recorded anything, with exit code 1: the message as one `result` event
// with an empty summary of `action` when `json`, else as CLIError ("Error: <message>").
[[noreturn]] void refuseAction(const Context& context, bool json, ActionSummary::Action action,
                               const std::string& message);
// Lets go of the lock at the end of a run (after the journal of the run is closed).
void releaseActionLock();

// The scan every action takes before it plans: with the spinner ("Scanning…") when `interactive` and
// standard error is a terminal, kept as the `before` state when none is kept yet, and with a warning line
// on standard error for every manager whose scan failed (also in NDJSON mode). A manager that is only not
// running (a stopped Docker) is mentioned where the action asks about it: named in `managers`, or every
// manager with `actsOnEveryManager` (an update of everything). Throws when no scanner is installed.
ScanReport scanForAction(const Context& context, const std::optional<std::set<ManagerKind>>& managers,
                         bool checkOutdated, bool interactive, bool actsOnEveryManager = false);

} // namespace brindlewick
