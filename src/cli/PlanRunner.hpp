#pragma once
// The shared end of every command that changes something: from a finished plan to the exit status.
//
// runPlan shows a dry run, or asks for confirmation, hands the planned commands to the action engine
// (executePlan, core/actions/PlanExecution.hpp), which runs them, checks what they claim by listing again
// and records the versions they replaced, then prints the summary (or the NDJSON result), writes the history
// entry and ends the command with the summary's exit code. What differs
// between commands is said in PlanRun. It is the one place in the command line that runs planned commands:
// a command that runs its plan in parts with work of its own between them (migrate checks the install before
// the removal, the set-up of managers downloads between its commands) runs each part with runPlanStep and
// ends the action with the event printer's finish.
#include <cstdint>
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
class EventPrinter;

struct PlanRun {
    // The summary so far: its action (what the summary and the history call it), the entries the command
    // skipped before planning and whatever else it holds then (packages of a manager whose scan failed, with
    // their reasons, and warnings). The plan's skipped entries follow its own.
    ActionSummary summary;
    // The summary's line when the plan has no command, from the summary so far; nothing prints the summary
    // as it is. Without it: "Nothing to do."
    std::function<std::optional<std::string>(const ActionSummary& summary)> nothingToDo;
    // Show what would run (two progress events per command), run nothing, ask nothing.
    bool dryRun = false;
    // The commands only look (a clean-up's preview runs the managers' own previews): they run, but as no
    // action, so without the action lock.
    bool onlyLooks = false;
    // The dry run's "dry run" entries: each package once, or (false) one for every package ID of every
    // planned command, as update lists them.
    bool dryRunEachPackageOnce = true;
    // --json (NDJSON events) and --yes (do not ask).
    ActionOptions options;
    // False: the commands run without a question (what the user named on the command line is the consent,
    // or nobody is there to ask).
    bool confirm = true;
    // What the answer to a confirmation that cannot be asked carries: by default a fresh summary of the
    // action (the skipped entries collected so far are not part of it); with this set, the summary so far,
    // as uninstall reports it.
    bool confirmationKeepsSummary = false;
    // The confirmation question, already in the current language.
    std::string question;
    // A question worked out only when it is asked, in place of `question` (it names what still runs of the
    // packages, which takes a look at the system that --yes and --json are spared).
    std::function<std::string()> questionWhenAsked;
    // What is listed before the question; without it the commands' titles (and the follow-up's).
    std::optional<std::vector<std::string>> listed;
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
    // Told of the summary and of the exit status for unwritten rollback points just before the summary is
    // printed (and an exit code other than 0 thrown): for a caller that reports the run further.
    std::function<void(const ActionSummary& summary, std::optional<std::int32_t> unrecorded)> beforeFinish;
};

// Runs the plan as one action. Returns normally when the action ends with exit code 0; otherwise throws
// ExitCodeError with the code (3 confirmation missing, 1 something failed, 4 cancelled). A question
// answered no returns normally with nothing more printed and nothing recorded.
void runPlan(Context& context, const ActionPlanner::Plan& plan, const PlanRun& run);
// The same through the command's own printer, which already printed its events and holds the reasons beside
// failed entries that are no package (EventPrinter::failureReason). Its JSON mode is the one the events take.
void runPlan(Context& context, EventPrinter& printer, const ActionPlanner::Plan& plan, const PlanRun& run);

// One part of an action that runs its plan in parts: runs `commands` with `executor` through the action
// engine's executePlan, each event to `sink`, and folds their outcomes into `summary` (ActionSummaries::record).
// Returns the outcomes, one per command that ran, in order. Nothing is
// asked, checked or recorded besides; the caller ends the action.
std::vector<CommandOutcome> runPlanStep(const Context& context, const ActionExecutor& executor,
                                        const std::vector<PlannedCommand>& commands, const ActionExecutor::Log& sink,
                                        ActionSummary& summary);

// The dry run of `commands`: per command its title and its command line as progress events (then `extraTitle`
// where given), and one "dry run" skipped entry in `summary` per package of the commands, each once unless
// `eachOnce` is false.
void printDryRun(const Context& context, const ActionExecutor::Log& sink, const std::vector<PlannedCommand>& commands,
                 const std::optional<std::string>& extraTitle, ActionSummary& summary, bool eachOnce = true);
// The "dry run" skipped entries of `ids` appended to `summary` in order: what a dry run would have changed.
// Each ID once, or with `eachOnce` false one entry per element of `ids`, repeats included.
void addDryRunEntries(ActionSummary& summary, const std::vector<std::string>& ids, bool eachOnce = true);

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
Confirmation confirmAction(const Context& context, const ActionOptions& options, const std::vector<std::string>& titles,
                           const std::string& question);
// The same with a question worked out only when it is asked (when `questionWhenAsked` is set; else `question`).
Confirmation confirmAction(const Context& context, const ActionOptions& options, const std::vector<std::string>& titles,
                           const std::function<std::string()>& questionWhenAsked, const std::string& question);
// Asks `question` on the controlling terminal; on no, says on standard output that nothing was done, so an
// answer never ends the command without a word. True for yes.
bool askToGoOn(const Context& context, const std::string& question);

// The answer to an unavailable confirmation: one `result` event "Confirmation required: pass --yes." with
// exit code 3 and the summary so far (what was skipped before anything was asked), printed as NDJSON with
// --json; otherwise the summary block is printed when it has skipped entries (an empty one would read
// "Nothing to do.") and the line goes to standard error. Then ExitCodeError(3).
[[noreturn]] void confirmationRequired(const Context& context, EventPrinter& printer, const ActionSummary& summary);
// The same with an empty summary of `action`.
[[noreturn]] void confirmationRequired(const Context& context, bool json, ActionSummary::Action action);

} // namespace brindlewick
