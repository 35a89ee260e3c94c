/*
 * Provides the `remedy` command, which turns a remedy ID into a single planned command and hands
 * it to runPlan. Registration binds the arguments to a shared options object; the callback reads
 * it after parsing, and run resolves the ID before anything is shown or asked. Dry run,
 * confirmation and exit status are then runPlan's work.
 */
#include "cli/RemedyCommand.hpp"

#include <algorithm>
#include <memory>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/actions/StepCommands.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

struct RemedyOptions {
    std::string id;
    bool dryRun = false;
    ActionOptions action;
};

// Pads an ID to a column of 32 characters including the indent of two. `rustup-update` has 13, so
// 15 are filled up to 32; an ID of 30 or more passes the column but still gets one space after it.
std::string column(const std::string& id) {
    std::string padded = "  " + id;
    padded.resize(std::max<std::size_t>(padded.size() + 1, 32), ' ');
    return padded;
}

// The help text exists once per language with the same rows, so a changed ID or command line has
// to be edited in both.
std::string remedyDiscussion() {
    std::string english =
        "The IDs appear after an action that found the problem (→ lines, `remedy.actionId` in --json):\n" +
        column("rustup-update") + "rustup update\n" + column("command-line-tools") +
        "xcode-select --install (macOS then asks in its own dialog)\n" + column("npm-allow-scripts:<package>") +
        "npm install --global --allow-scripts=<package> <package>\n"
        "A too old Ruby, Python, Node.js or Go gets the advice that acts on this Mac: `brindlewick install "
        "brew:<name>` where Homebrew's is not installed, `brindlewick update brew:<name>` where it is installed "
        "but not current, and where it is current already `brindlewick link brew:<name>` (not linked) or "
        "`brindlewick conflicts` (an older one comes first in PATH).";
    std::string german =
        "Die IDs erscheinen nach einer Aktion, die das Problem gefunden hat (→-Zeilen, "
        "`remedy.actionId` in --json):\n" +
        column("rustup-update") + "rustup update\n" + column("command-line-tools") +
        "xcode-select --install (macOS fragt dann im eigenen Dialog)\n" + column("npm-allow-scripts:<Paket>") +
        "npm install --global --allow-scripts=<Paket> <Paket>\n"
        "Ein zu altes Ruby, Python, Node.js oder Go bekommt den Rat, der auf diesem Mac wirkt: `brindlewick "
        "install brew:<name>`, wo das von Homebrew nicht installiert ist, `brindlewick update brew:<name>`, wo "
        "es installiert, aber nicht aktuell ist, und wo es schon aktuell ist `brindlewick link brew:<name>` "
        "(nicht verlinkt) oder `brindlewick conflicts` (ein älteres kommt im PATH zuerst).";
    return tr(english, german);
}

void run(Context& context, const RemedyOptions& options) {
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    ActionPlanner planner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
    PlannedCommand command;
    // Resolving comes first, so an ID that is refused ends the command as a CLIError with the
    // reason, before runPlan takes the lock or prints a title.
    try {
        command = StepCommands::remedy(options.id, locator, planner, context.tools.xcodeSelect);
    } catch (const StepCommands::RemedyError& error) {
        throw CLIError(error.what());
    }
    ActionPlanner::Plan plan;
    // With exactly one command the plan is never empty, so runPlan goes on to the dry run or the
    // question.
    plan.commands = {command};
    PlanRun run;
    // Only the action is filled in. No version map and no verdict are given, so runPlan neither
    // records replaced versions nor lists packages again afterwards.
    run.summary.action = ActionSummary::Action::fix;
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = tr("Run it?", "Ausführen?");
    runPlan(context, plan, run);
}

} // namespace

void registerRemedyCommand(CommandLine& commandLine, cli::App& root) {
    // Shared because the options must outlive this function: the parser writes into them later and
    // the callback, which holds a copy of the pointer, reads them after that.
    auto options = std::make_shared<RemedyOptions>();
    cli::App* command =
        commandLine.addCommand(root, "remedy",
                               tr("Run a fix Brindlewick suggested for a missing or too old dependency.",
                                  "Eine von Brindlewick vorgeschlagene Lösung für eine fehlende oder zu alte "
                                  "Abhängigkeit ausführen."),
                               [&commandLine, options] { run(commandLine.context(), *options); });
    command->footer(remedyDiscussion());
    // Being required, a missing ID is turned away by the parser and run is not called.
    command->add_option("id", options->id, tr("Remedy ID.", "Lösungs-ID."))->required();
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowWhatWouldRun());
    options->action.declare(*command);
}

} // namespace brindlewick
