#pragma once
// The shared end of every command that changes something: from a finished plan to the exit status.
//
// runPlan shows a dry run, or asks for confirmation, runs the planned commands with the action executor,
// records the versions they replaced, prints the summary (or the NDJSON result), writes the history entry
// and ends the command with the summary's exit code. Commands that have more to do around the execution
// (update, install, uninstall …) use the pieces below it: actionExecutor, confirmAction and the event
// printer's finish.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/ListedAfterwards.hpp"
#include "cli/OutputOptions.hpp"
#include "core/actions/ActionExecutor.hpp"
#include "core/actions/ActionPlanner.hpp"
#include "models/ActionSummary.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

struct PlanRun {
    // What the summary and the history call the action.
    ActionSummary::Action action = ActionSummary::Action::fix;
    // Entries the calling command skipped before planning; they come before the plan's own.
    std::vector<ActionSummary::Skipped> skipped;
    // Show what would run (two progress events per command), run nothing, ask nothing.
    bool dryRun = false;
    // --json (NDJSON events) and --yes (do not ask).
    ActionOptions options;
    // The confirmation question, already in the current language.
    std::string question;
    // The version each package has after the action, where known. Together with `report` (the scan before
    // the action) the replaced versions of succeeded packages go to previous-versions.json; with only one
    // of the two nothing is recorded.
    std::optional<std::map<std::string, std::optional<std::string>>> newVersions;
    std::optional<ScanReport> report;
    // A command that fails ends the plan; the later commands are not started (the lines of one fix step).
    bool stopAfterFailure = false;
    // What the commands claim is checked by listing their packages again (ListedAfterwards) before anything
    // is recorded: a package the verdict fails moves from the succeeded to the failed ones.
    std::optional<ListedAfterwards::Verdict> listedAfterwards;

    // Work of this process that ends the action after its commands, such as a shell-file edit. `title` is
    // listed with the commands' titles (dry run and confirmation). `apply` runs only when every command
    // succeeded; it reports through the sink and returns false when it failed, which books the plan's IDs as
    // failed.
    struct FollowUp {
        std::string title;
        std::function<bool(const ActionExecutor::Log& sink)> apply;
    };
    std::optional<FollowUp> followUp;
};

// Runs the plan as one action. Returns normally when the action ends with exit code 0; otherwise throws
// ExitCodeError with the code (3 confirmation missing, 1 something failed, 4 cancelled). A question
// answered no returns normally with nothing more printed and nothing recorded.
void runPlan(Context& context, const ActionPlanner::Plan& plan, const PlanRun& run);

// The executor of an action in this process: the context's locator, the authorisation mode the
// environment or the terminal decides, and the tool's own program for the password helper.
ActionExecutor actionExecutor(const Context& context);
// Seam for the test driver: every executor made by actionExecutor afterwards is told of each folder a
// removal is about to open (ActionExecutor::removalStep). Nothing in the tool sets it.
void setRemovalStepOfActions(std::function<void(const std::filesystem::path&)> step);

enum class Confirmation { confirmed, declined, unavailable };
// Asks `question` on the controlling terminal after listing `titles` on standard output, unless --yes.
// unavailable: no --yes and (--json, standard input not a terminal, or /dev/tty not usable); nothing is
// printed then. declined: the answer was no, and "Nothing was done." is printed.
Confirmation confirmAction(const Context& context, const ActionOptions& options,
                           const std::vector<std::string>& titles, const std::string& question);
// Asks `question` on the controlling terminal; on no, says on standard output that nothing was done, so an
// answer never ends the command without a word. True for yes.
bool askToGoOn(const Context& context, const std::string& question);

// The answer to an unavailable confirmation: one `result` event "Confirmation required: pass --yes." with
// exit code 3 and an empty summary of `action` (printed as NDJSON with --json; otherwise its line goes to
// standard error), then ExitCodeError(3).
[[noreturn]] void confirmationRequired(const Context& context, bool json, ActionSummary::Action action);

} // namespace brindlewick
