/*
 * Runs the `managers` command group: it lists package managers, installs them, shows parallel
 * installations of them and removes one completely. registerManagersCommand builds the commands
 * and gives each an options struct, which parsing fills and the matching run function reads once
 * the command is chosen. Listing and instances only gather a report and print it, as JSON or as
 * text, while install and remove send their progress through an EventPrinter and end in an
 * ActionSummary. Removal is the strictest path: plan, show, confirm, run the commands, check what
 * is left, and only then edit the shell start-up files. ManagersText turns reports and removal
 * plans into text or a printable record without changing anything.
 */
#include "cli/ManagersCommands.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ManagerInstallRunner.hpp"
#include "cli/ManagerPlanOutput.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/UpdateCommand.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/ReportRenderer.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/setup/ManagerInstanceService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// The user's home folder as the services take it: absolute, without a trailing slash.
std::string homeFolder(const Context& context) {
    // Slashes are cut one at a time, so "/Users/me//" becomes "/Users/me". The size test keeps the
    // root folder "/" whole and also stops back() from being called on an empty string.
    std::string home = context.homeDirectory.string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

// Supplies the accepted words for the install argument. The list covers every ManagerKind, not
// just the installable ones, so a word that passes here can still name a manager outside
// ManagerKinds::installable().
std::vector<std::string> managerIds() {
    std::vector<std::string> ids;
    for (ManagerKind kind : ManagerKinds::allCases()) ids.push_back(ManagerKinds::rawValue(kind));
    return ids;
}

// --- managers list ----------------------------------------------------------------------------------------

struct ListOptions {
    OutputOptions output;
    // Handed on to detectManagers; the lookup it asks for goes over the network, which is why it
    // is off unless requested.
    bool latest = false;
};

// The managers behind their newest release, told by what `update-managers` would do for them, as that command
// plans it: those it updates as it stands, then those it updates only with --include-privileged, each group
// as the command line that updates exactly those managers (one "-m <id>" each, so that the line pasted leaves
// the others alone); a manager it passes over is named with the planner's reason, which says what updates it
// instead. Empty when no manager is behind; otherwise an empty line first.
std::string updateHint(const Context& context, const std::vector<ManagerStatus>& statuses) {
    // A set of kinds, so the planner is asked about these managers alone and the loop further down
    // can skip the others quickly.
    std::set<ManagerKind> behind;
    for (const auto& status : statuses)
        if (status.updateAvailable()) behind.insert(status.kind);
    if (behind.empty()) return "";
    // The planner takes a whole scan report, but only the manager statuses are filled in here,
    // because this command scans no packages.
    ScanReport report;
    report.managers = statuses;
    // Both plans cover the same managers and differ in the last argument alone, whether privileged
    // updates are included. Comparing them shows which managers need --include-privileged. They
    // are only read for the hint, and nothing in them is executed.
    ActionPlanner::Plan asItStands = UpdateCommands::planManagerUpdates(context, report, behind, false);
    ActionPlanner::Plan privileged = UpdateCommands::planManagerUpdates(context, report, behind, true);
    // A manager counts as updated by a plan as soon as one command in it belongs to that manager,
    // however many commands its update takes.
    auto updates = [](const ActionPlanner::Plan& plan, ManagerKind kind) {
        return std::any_of(plan.commands.begin(), plan.commands.end(),
                           [kind](const PlannedCommand& command) { return command.manager == kind; });
    };
    std::vector<std::string> updated;
    std::vector<std::string> updatedPrivileged;
    std::vector<std::string> passedOver;
    // Walking the statuses rather than the set keeps the hint in the order of the table above it.
    // Each manager that is behind ends in at most one of the two command lines: the plain plan is
    // tried first, so a manager found in both plans is not told to use --include-privileged.
    for (const auto& status : statuses) {
        if (!behind.count(status.kind)) continue;
        std::string raw = ManagerKinds::rawValue(status.kind);
        if (updates(asItStands, status.kind)) {
            // Flag and id are added as two separate words, since shellJoined quotes word by word.
            // With npm and pipx in this group the list becomes "-m", "npm", "-m", "pipx".
            updated.insert(updated.end(), {"-m", raw});
            continue;
        }
        if (updates(privileged, status.kind)) {
            updatedPrivileged.insert(updatedPrivileged.end(), {"-m", raw});
            continue;
        }
        std::string name = ManagerKinds::displayName(status.kind);
        // Reasons come from the privileged plan, because a manager that gets this far is updated
        // by neither plan and that one is the more permissive of the two. The skipped entry is
        // matched by packageId, which has to equal the manager's raw value for the reason to show
        // up.
        for (const auto& skipped : privileged.skipped)
            if (skipped.packageId == raw) passedOver.push_back(name + ": " + skipped.reason);
    }
    std::string hint = "\n";
    if (!updated.empty())
        hint += tr("Update with: brindlewick update-managers", "Aktualisieren mit: brindlewick update-managers") + " " +
                shellJoined(updated) + "\n";
    if (!updatedPrivileged.empty())
        hint += tr("Update with: brindlewick update-managers --include-privileged",
                   "Aktualisieren mit: brindlewick update-managers --include-privileged") +
                " " + shellJoined(updatedPrivileged) + "\n";
    for (const auto& line : passedOver) hint += line + "\n";
    // A manager can be behind and still yield no line, when neither plan updates it and no skipped
    // entry matches its id. The hint is then just the leading line break and is dropped, so that
    // no stray empty line is printed.
    return hint == "\n" ? "" : hint;
}

// Detects the managers once and uses that one result for the table, the update hint and the
// install suggestion, so the three cannot contradict each other. The text is collected in one
// string and written in a single go at the end.
void runList(Context& context, const ListOptions& options) {
    SystemScanner scanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context),
                          PinStore(PinStore::defaultURL(context)), context);
    std::vector<ManagerStatus> statuses = scanner.detectManagers(std::nullopt, options.latest, context.stopToken());
    // JSON output is the bare status list. The update hint and the install suggestion belong to
    // the text view only, and returning here also spares the two planning runs behind the hint.
    if (options.output.json) {
        options.output.printJSON(context, statuses);
        return;
    }
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    std::string text =
        ReportRenderer::managersTable(statuses, false).render(terminal.width(), colors, terminal.colorDepth());
    // The table has to end in a line break, because updateHint opens with one: together they make
    // the empty line between table and hint. Without this the hint would start directly below the
    // last row.
    if (!text.empty() && text.back() != '\n') text += "\n";

    text += updateHint(context, statuses);
    std::vector<std::string> missing;
    // Only managers that `managers install` can provide are suggested. One that is absent but not
    // in this list is left out of the line, since the command shown would not help there.
    const auto& installable = ManagerKinds::installable();
    for (const auto& status : statuses) {
        if (!status.available && std::find(installable.begin(), installable.end(), status.kind) != installable.end())
            missing.push_back(ManagerKinds::rawValue(status.kind));
    }
    if (!missing.empty())
        text += TextStyles::apply(TextStyle::dim,
                                  tr("Install missing ones with: brindlewick managers install ",
                                     "Fehlende installieren mit: brindlewick managers install ") +
                                      text::join(missing, " "),
                                  colors, terminal.colorDepth()) +
                "\n";
    context.output() << text << std::flush;
}

// --- managers install -------------------------------------------------------------------------------------

struct InstallOptions {
    // Kept in the order typed on the command line. The check in registerManagersCommand refuses an
    // empty list before runInstall is reached.
    std::vector<ManagerKind> managers;
    bool force = false;
    // Stored in the negative, as the flag is spelled, and turned round when it is handed to the
    // runner.
    bool noShellSetup = false;
    bool dryRun = false;
    // Wins over dryRun when both are given, because runInstall looks at it first and returns.
    bool plan = false;
    ActionOptions action;
};

// Hands the work to ManagerInstallRunner and decides only how the run ends: as a printed plan,
// with a missing confirmation, with a note that there was nothing to do, or with the plain
// summary.
void runInstall(Context& context, const InstallOptions& options) {
    // Comes before the printer is created: plan output is one single object, not a stream of
    // events with a summary at the end.
    if (options.plan) {
        ManagerPlanOutput::print(context, ManagerInstallRunner::preview(context, options.managers, options.force),
                                 options.action.json);
        return;
    }
    EventPrinter printer(context, options.action.json);
    ManagerInstallRunner runner{context, options.force, !options.noShellSetup, options.dryRun, options.action, printer};
    // Set by the runner through the pointer, because the returned summary alone would not tell a
    // missing confirmation from a run that had nothing to do.
    bool confirmationMissing = false;
    ActionSummary summary = runner.run(options.managers, &confirmationMissing);
    if (confirmationMissing) {
        // Exit code 3 is passed explicitly, so a script can tell "needs confirmation" from a
        // failed installation.
        printer.finish(summary, texts::confirmationRequired(), 3);
        return;
    }
    std::optional<std::string> message;
    // The note appears only when nothing was installed, nothing failed and nobody cancelled. A dry
    // run is excluded because it installs nothing by design, and the note would then wrongly
    // suggest that all the managers are already there.
    if (summary.succeeded.empty() && summary.failed.empty() && !summary.cancelled && !options.dryRun)
        message = texts::nothingToInstall();
    printer.finish(summary, message);
}

// --- managers instances -----------------------------------------------------------------------------------

struct InstancesOptions {
    std::vector<ManagerKind> managers;
    OutputOptions output;
};

// Runs no scan of packages to be changed and takes no action lock: it builds a report and prints
// it. The same ManagerInstances object feeds both output forms, so JSON and text describe the same
// state.
void runInstances(Context& context, const InstancesOptions& options) {
    std::optional<std::set<ManagerKind>> filter = managerSelection(options.managers);
    ManagerInstanceService service(ExecutableLocator::fromContext(context), "", homeFolder(context), context.now);
    ManagerInstances report = service.report(filter);
    if (options.output.json) {
        options.output.printJSON(context, report);
        return;
    }
    context.output() << ManagersText::instances(context, report) << "\n" << std::flush;
}

// --- managers remove --------------------------------------------------------------------------------------

struct RemoveOptions {
    // The raw value as typed, such as "brew-intel"; runRemove turns it into a
    // ManagerRemoval::Target.
    std::string target;
    bool dryRun = false;
    // Takes precedence over dryRun, as in the install command: runRemove prints the plan and
    // returns before the dry-run branch.
    bool plan = false;
    ActionOptions action;
};

// Works from one ManagerRemoval::Plan, computed once near the top. The preview, the dry run, the
// commands and the edits to the shell files all read that same plan, so what was shown before the
// question is what gets carried out. Steps that destroy something start only after the
// confirmation.
void runRemove(Context& context, const RemoveOptions& options) {
    // Taken before the plan is made, so that the plan is computed and carried out within the same
    // lock. With --dry-run and --plan it is skipped, as both return before anything is changed.
    if (!options.dryRun && !options.plan) holdActionLock(context, options.action.json, ActionSummary::Action::tools);
    // An unknown word would turn into MacPorts here, which matters for a command that deletes. The
    // argument is required and checked against the raw values of all targets at registration, so a
    // new target must be added to both allCases and fromRawValue.
    ManagerRemoval::Target target = ManagerRemoval::fromRawValue(options.target).value_or(ManagerRemoval::Target::port);
    std::string home = homeFolder(context);
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    ManagerRemoval::Plan plan = ManagerRemoval::plan(target, "", home, locator);
    std::string title = ManagerRemoval::title(target);
    // Only labels the log events with the manager they concern. The removal itself goes by target,
    // since "brew-intel" is one particular Homebrew and not the manager as such.
    ManagerKind manager = ManagerRemoval::manager(target);

    if (options.plan) {
        // The JSON form is printed for a manager that is not installed as well, with notInstalled
        // set in the record, so a program reading it gets an object in either case. Only the text
        // form replaces the plan with a sentence.
        if (options.action.json) {
            std::string document = BrindlewickJSON::encode(ManagersText::removalModel(plan), false) + "\n";
            context.output() << document << std::flush;
        } else if (plan.notInstalled()) {
            context.output() << tr(title + " is not installed.", title + " ist nicht installiert.") << "\n"
                             << std::flush;
        } else {
            context.output() << ManagersText::removal(context, plan) << "\n" << std::flush;
        }
        return;
    }

    EventPrinter printer(context, options.action.json);
    auto sink = printer.sink();
    // Collects the outcome across the whole removal: runPlanStep receives it, the check for
    // leftovers corrects it, and each finish call below reports it.
    ActionSummary summary;
    summary.action = ActionSummary::Action::tools;
    // Being absent is not an error: the summary is still empty at this point and carries no failed
    // entry, just the message.
    if (plan.notInstalled()) {
        printer.finish(summary, tr(title + " is not installed – nothing to remove.",
                                   title + " ist nicht installiert – nichts zu entfernen."));
        return;
    }
    // Printed before both the dry run and the question, so the user sees the full list of
    // deletions before agreeing to it. In JSON mode this free text would break the stream of
    // events and is left out.
    if (!options.action.json) context.output() << ManagersText::removal(context, plan) << "\n" << std::flush;

    // Wraps a line as a progress event carrying the current time and this manager, so that these
    // lines take the same path as the events of the commands and appear correctly in text and
    // JSON.
    auto progress = [&](const std::string& line) {
        sink(LogEvent(LogEvent::Kind::progress, context.now(), manager, std::nullopt, line));
    };
    // Lists each command of the plan, the /bin/rm calls included, which the summary above shows
    // only as paths. The target is then recorded as skipped with the reason "dry run", so the
    // result does not look as if nothing had been found.
    if (options.dryRun) {
        for (const auto& command : plan.commands) progress("$ " + command.commandLine());
        for (const auto& line : plan.shellLines) {
            std::string where = line.file + ":" + std::to_string(line.line);
            progress(tr("Would comment out " + where, "Würde " + where + " auskommentieren"));
        }
        summary.skipped.push_back({ManagerRemoval::rawValue(target), tr("dry run", "Probelauf"), std::nullopt});
        printer.finish(summary);
        return;
    }

    // The last point at which nothing has been touched. The executor is created only afterwards,
    // so a declined answer returns with all files still in place.
    switch (confirmAction(context, options.action, {""},
                          tr("Remove " + title + " for good?", title + " endgültig entfernen?"))) {
    case Confirmation::confirmed:
        break;
    case Confirmation::declined:
        return;
    case Confirmation::unavailable:
        confirmationRequired(context, options.action.json, ActionSummary::Action::tools);
    }

    ActionExecutor executor = actionExecutor(context);
    auto outcomes = runPlanStep(context, executor, plan.commands, sink, summary);
    // The count is compared first because a step that stops early can return fewer outcomes than
    // there are commands: with three commands and two good outcomes, all_of alone would say yes. A
    // plan without commands gives 0 == 0 and an all_of over nothing, which is true, so its shell
    // lines are still handled.
    bool allSucceeded = outcomes.size() == plan.commands.size() &&
                        std::all_of(outcomes.begin(), outcomes.end(), [](const CommandOutcome& outcome) {
                            return outcome.succeeded() && !outcome.cancelled;
                        });
    // What the plan left behind a link is the manager still in place: named again, and the removal failed.
    bool leftInPlace = false;
    if (!summary.cancelled)
        for (const auto& left : plan.left) {
            std::error_code error;
            if (!std::filesystem::exists(std::filesystem::symlink_status(left.path, error)) && !error) continue;
            sink(LogEvent(LogEvent::Kind::warning, context.now(), manager, std::nullopt, left.reason));
            leftInPlace = true;
        }
    if (leftInPlace) {
        std::string id = ManagerRemoval::rawValue(target);
        // The commands may all have gone well and put the id among the succeeded ones, so it is
        // taken out there before it is listed as failed. The search before push_back keeps it from
        // being listed twice when a command had failed already. Without the move the same id could
        // appear as both succeeded and failed.
        std::erase(summary.succeeded, id);
        if (std::find(summary.failed.begin(), summary.failed.end(), id) == summary.failed.end())
            summary.failed.push_back(id);
        allSucceeded = false;
    }
    // Start-up files are edited only after a complete removal. If the manager is still partly
    // there, its PATH lines stay active, so what remains can still be found by the shell.
    if (!allSucceeded || summary.cancelled) {
        printer.finish(summary);
        return;
    }
    ShellFileEditor editor(ConfigFolder::resolve(context), home, context.now);
    // The title goes along as the note for the edit, and a syntax check is passed in for the
    // changed shell files. Each result carries the line it is about and, if that edit failed, an
    // error text.
    auto results = ManagerRemoval::commentOut(plan.shellLines, tr(title + " removed", title + " entfernt"), editor,
                                              ManagerRemoval::shellSyntaxCheck(locator));
    // Remembers a failure without leaving the loop, so that the result of every line is reported,
    // including those after the one that failed.
    bool lineFailed = false;
    for (const auto& result : results) {
        std::string where = result.line.file + ":" + std::to_string(result.line.line);
        if (!result.error) {
            progress(tr("Commented out " + where + " (undo: brindlewick conflicts undo)",
                        where + " auskommentiert (rückgängig: brindlewick conflicts undo)"));
        } else {
            sink(LogEvent(LogEvent::Kind::warning, context.now(), manager, std::nullopt, *result.error));
            lineFailed = true;
        }
    }
    // A start-up line that could not be commented out is a change that did not happen: never exit code 0.
    printer.finish(summary, std::nullopt, lineFailed ? std::optional<std::int32_t>(1) : std::nullopt);
}

} // namespace

// Builds a list of lines and joins them at the end, which is why there is no final line break.
// Text that comes from the system, such as paths, versions and errors, goes through
// text::forTerminal before it is added.
std::string ManagersText::instances(const Context& context, const ManagerInstances& report) {
    if (report.instances.empty()) return tr("Nothing found.", "Nichts gefunden.");
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto style = [&](TextStyle textStyle, const std::string& text) {
        return TextStyles::apply(textStyle, text, colors, terminal.colorDepth());
    };
    // Fixes both the order and the headings of the groups. An instance whose manager is missing
    // from this table is left out of the text without notice, so a new manager in the report needs
    // a row here.
    const std::pair<ManagerKind, const char*> groups[] = {{ManagerKind::pip, "Python / pip"},
                                                          {ManagerKind::gem, "Ruby / gem"},
                                                          {ManagerKind::npm, "Node / npm"},
                                                          {ManagerKind::brew, "Homebrew"}};
    std::vector<std::string> lines;
    for (const auto& [kind, groupTitle] : groups) {
        // Pointers into the report instead of copies; they stay valid because the report is
        // constant for the length of this call.
        std::vector<const ManagerInstances::Instance*> members;
        for (const auto& instance : report.instances)
            if (instance.manager == kind) members.push_back(&instance);
        if (members.empty()) continue;
        // The separator is added before a group and only when something is above it, so the text
        // never begins with an empty line even if the first groups have no members.
        if (!lines.empty()) lines.push_back("");
        std::string heading = groupTitle;
        // A number is shown only from two installations on, where it tells the user that several
        // exist side by side, as in "Python / pip (3 installations)".
        if (members.size() >= 2) {
            std::string n = std::to_string(members.size());
            heading += tr(" (" + n + " installations)", " (" + n + " Installationen)");
        }
        lines.push_back(style(TextStyle::bold, heading));
        // Measured per group, so a long path under one heading does not push the columns of the
        // others apart. The width is taken from the text after forTerminal, because that form is
        // the one printed.
        int width = 0;
        for (const auto* member : members) width = std::max(width, displayWidth(text::forTerminal(member->path)));
        for (const auto* member : members) {
            std::string path = text::forTerminal(member->path);
            // An inactive installation gets a space in place of the dot, so the paths below each
            // other stay aligned.
            std::string line = member->active ? style(TextStyle::green, "●") : " ";
            // The padding cannot turn negative, since width is the largest value among these same
            // strings; a negative number cast to size_t would ask for an enormous string. With a
            // longest path of 20 columns, one of 14 gets 6 spaces. Display columns are used rather
            // than bytes, as accented letters take more bytes than columns.
            line += " " + path + std::string(static_cast<std::size_t>(width - displayWidth(path)), ' ');
            // "?" stands for a version that could not be told, and keeps the source in its place
            // on the line.
            line += "  " + (member->version ? text::forTerminal(*member->version) : "?");
            line += "  " + text::forTerminal(member->source);
            if (member->packageCount) {
                line += style(TextStyle::dim, "  " + trCount(static_cast<long long>(*member->packageCount), "package",
                                                             "packages", "Paket", "Pakete"));
            }
            if (member->error) line += style(TextStyle::red, "  ✗ " + text::forTerminal(*member->error));
            lines.push_back(line);
        }
    }
    lines.push_back("");
    lines.push_back(style(TextStyle::dim, tr("● = the one Brindlewick scans and changes (first in PATH).",
                                             "● = die, die Brindlewick scannt und ändert (erste im PATH).")));
    return text::join(lines, "\n");
}

// Copies the plan field by field into the record that --plan prints as JSON, leaving texts raw:
// unlike in removal(), nothing passes through text::forTerminal, so a program gets the paths and
// lines exactly as the plan has them.
ManagerRemovalPlan ManagersText::removalModel(const ManagerRemoval::Plan& plan) {
    ManagerRemovalPlan model;
    model.target = ManagerRemoval::rawValue(plan.target);
    model.title = ManagerRemoval::title(plan.target);
    for (const auto& command : plan.commands) {
        // Calls of /bin/rm are left out because the record lists their targets under paths. The
        // comparison is with the exact full path, so a plan that called rm in another way would
        // have it listed as a command.
        if (command.executable != "/bin/rm") model.commands.push_back(command.commandLine());
        // Tested for the rm calls too, outside the condition above: a plan whose only privileged
        // step is a deletion must still announce that it needs an administrator.
        if (command.privilege == PrivilegeRequirement::root) model.needsAdmin = true;
    }
    model.paths = plan.paths;
    for (const auto& line : plan.shellLines) model.shellLines.push_back({line.file, line.line, line.text});
    model.notInstalled = plan.notInstalled();
    for (const auto& left : plan.left) model.left.push_back({left.path, left.reason});
    return model;
}

// Each section is added only if it has entries, so a plan without shell lines, for example, has no
// empty heading for them. The rules for commands and administrator rights repeat those of
// removalModel; a change to one has to be made in the other, or text and JSON will disagree.
std::string ManagersText::removal(const Context& context, const ManagerRemoval::Plan& plan) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto style = [&](TextStyle textStyle, const std::string& text) {
        return TextStyles::apply(textStyle, text, colors, terminal.colorDepth());
    };
    std::string title = ManagerRemoval::title(plan.target);
    std::vector<std::string> lines{style(TextStyle::bold, tr("Removing " + title, title + " entfernen"))};
    // Gathered first and added later, because the "Runs:" heading must appear only if a command
    // other than /bin/rm remains.
    std::vector<std::string> runs;
    bool needsAdmin = false;
    for (const auto& command : plan.commands) {
        if (command.executable != "/bin/rm") runs.push_back("    " + text::forTerminal(command.commandLine()));
        if (command.privilege == PrivilegeRequirement::root) needsAdmin = true;
    }
    if (!runs.empty()) {
        lines.push_back(tr("  Runs:", "  Führt aus:"));
        lines.insert(lines.end(), runs.begin(), runs.end());
    }
    if (!plan.paths.empty()) {
        std::string n = std::to_string(plan.paths.size());
        lines.push_back(tr("  Deletes (" + n + "):", "  Löscht (" + n + "):"));
        // At most 25 paths are shown, while the heading gives the full number. With 30 paths the
        // heading says 30, 25 follow and the last line reads "… and 5 more"; with exactly 25 that
        // line is missing.
        for (std::size_t i = 0; i < plan.paths.size() && i < 25; ++i)
            lines.push_back("    " + text::forTerminal(plan.paths[i]));
        if (plan.paths.size() > 25) {
            std::string m = std::to_string(plan.paths.size() - 25);
            lines.push_back(style(TextStyle::dim, tr("    … and " + m + " more", "    … und " + m + " weitere")));
        }
    }
    if (!plan.left.empty()) {
        std::string n = std::to_string(plan.left.size());
        lines.push_back(tr("  Leaves (" + n + "):", "  Lässt stehen (" + n + "):"));
        // Only the reason is printed, not the path, while removalModel passes on both.
        for (const auto& left : plan.left)
            lines.push_back(style(TextStyle::yellow, "    " + text::forTerminal(left.reason)));
    }
    if (!plan.shellLines.empty()) {
        lines.push_back(tr("  Comments out (with backup):", "  Kommentiert aus (mit Sicherung):"));
        for (const auto& line : plan.shellLines) {
            std::string bare = line.text;
            // Cuts the indentation for display only; the plan keeps the line as it is. For a line
            // made of blanks find_first_not_of returns npos, and min brings that down to the size,
            // so the whole text is erased instead of relying on an oversized count.
            bare.erase(0, std::min(bare.find_first_not_of(" \t"), bare.size()));
            while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.pop_back();
            lines.push_back(style(TextStyle::dim, "    " + text::forTerminal(line.file) + ":" +
                                                      std::to_string(line.line) + "  " + text::forTerminal(bare)));
        }
    }
    if (needsAdmin)
        lines.push_back(style(TextStyle::yellow,
                              tr("  Needs your administrator password.", "  Braucht dein Administrator-Passwort.")));
    return text::join(lines, "\n");
}

// Each options struct lives in a shared_ptr that the callbacks capture, because parsing and
// running happen after this function has returned and local variables would be gone by then. The
// command line is captured by reference and therefore has to outlive the commands registered here.
void registerManagersCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group =
        commandLine.addGroup(root, "managers",
                             tr("Show which package managers are installed – or install missing ones.",
                                "Zeigen, welche Paketmanager installiert sind – oder fehlende installieren."),
                             "list");

    // Flags are bound to the fields of this object, so the values parsed into it are the ones the
    // callback reads later.
    auto list = std::make_shared<ListOptions>();
    cli::App* listCommand =
        commandLine.addCommand(*group, "list",
                               tr("Show which package managers are installed (fast, no package listing).",
                                  "Zeigen, welche Paketmanager installiert sind (schnell, ohne Paketliste)."),
                               [&commandLine, list] { runList(commandLine.context(), *list); });
    list->output.declare(*listCommand);
    listCommand->add_flag("--latest", list->latest,
                          tr("Also look up the newest release of each manager that updates itself (network).",
                             "Auch die neueste Version jedes Managers nachschlagen, der sich selbst aktualisiert "
                             "(Netzwerk)."));

    auto install = std::make_shared<InstallOptions>();
    cli::App* installCommand =
        commandLine.addCommand(*group, "install",
                               tr("Install missing package managers (Homebrew first, if needed).",
                                  "Fehlende Paketmanager installieren (bei Bedarf zuerst Homebrew)."),
                               [&commandLine, install] { runInstall(commandLine.context(), *install); });
    // Written by hand and not derived from ManagerKinds::installable(): when a manager is added or
    // is installed differently, both language versions need the same edit.
    installCommand->footer(
        tr("How each manager is installed:\n"
           "  brew, cask  Homebrew's signed installer package (Homebrew.pkg from GitHub)\n"
           "  port        MacPorts' signed installer package for this macOS version\n"
           "  npm         brew install node        pip       brew install python\n"
           "  pipx        brew install pipx        uv        brew install uv\n"
           "  cargo       brew install rust        composer  brew install composer\n"
           "  mas         brew install mas\n"
           "RubyGems comes with macOS.\n"
           "\n"
           "Installer packages are downloaded from the vendor's newest GitHub release and only installed when\n"
           "they are signed with a Developer ID and notarized by Apple; `installer` needs administrator "
           "rights.\n"
           "They need the Command Line Tools (xcode-select --install). After Homebrew, Brindlewick adds\n"
           "`eval \"$(/opt/homebrew/bin/brew shellenv)\"` to ~/.zprofile (with a backup; undo with\n"
           "`brindlewick conflicts undo`, skip with --no-shell-setup).\n"
           "\n"
           "--force reinstalls an installer package that is already there – after a macOS upgrade MacPorts\n"
           "needs that, followed by `sudo port migrate`.\n"
           "\n"
           "Examples:\n"
           "  brindlewick managers install pipx uv --dry-run\n"
           "  brindlewick managers install brew\n"
           "  brindlewick managers install port --force",
           "So wird jeder Manager installiert:\n"
           "  brew, cask  Homebrews signiertes Installer-Paket (Homebrew.pkg von GitHub)\n"
           "  port        MacPorts’ signiertes Installer-Paket für diese macOS-Version\n"
           "  npm         brew install node        pip       brew install python\n"
           "  pipx        brew install pipx        uv        brew install uv\n"
           "  cargo       brew install rust        composer  brew install composer\n"
           "  mas         brew install mas\n"
           "RubyGems kommt mit macOS.\n"
           "\n"
           "Installer-Pakete kommen aus dem neuesten GitHub-Release des Herstellers und werden nur "
           "installiert,\n"
           "wenn sie mit einer Developer ID signiert und von Apple notarisiert sind; `installer` braucht\n"
           "Administratorrechte. Sie setzen die Command Line Tools voraus (xcode-select --install). Nach "
           "Homebrew\n"
           "ergänzt Brindlewick `eval \"$(/opt/homebrew/bin/brew shellenv)\"` in ~/.zprofile (mit Sicherung;\n"
           "rückgängig mit `brindlewick conflicts undo`, weglassen mit --no-shell-setup).\n"
           "\n"
           "--force installiert ein vorhandenes Installer-Paket neu – nach einem macOS-Upgrade braucht "
           "MacPorts\n"
           "das, danach `sudo port migrate`.\n"
           "\n"
           "Beispiele:\n"
           "  brindlewick managers install pipx uv --dry-run\n"
           "  brindlewick managers install brew\n"
           "  brindlewick managers install port --force"));
    installCommand
        ->add_option_function<std::vector<std::string>>(
            "managers",
            [install](const std::vector<std::string>& values) {
                // Cleared first, so a second call replaces the earlier selection instead of adding
                // to it. A word that fromRawValue does not know is dropped silently, which leaves
                // reporting it to the check attached below.
                install->managers.clear();
                for (const auto& value : values)
                    if (auto kind = ManagerKinds::fromRawValue(value)) install->managers.push_back(*kind);
            },
            tr("Managers to install, e.g. brew pipx uv.", "Zu installierende Manager, z. B. brew pipx uv."))
        ->check(valueChoice(managerIds()));
    installCommand->add_flag("--force", install->force,
                             tr("Reinstall installer packages that are already there (MacPorts after a macOS upgrade).",
                                "Vorhandene Installer-Pakete neu installieren (MacPorts nach einem macOS-Upgrade)."));
    installCommand->add_flag("--no-shell-setup", install->noShellSetup,
                             tr("Do not add Homebrew to ~/.zprofile.", "Homebrew nicht in ~/.zprofile eintragen."));
    installCommand->add_flag("--dry-run", install->dryRun,
                             tr("Only show what would be done.", "Nur zeigen, was getan würde."));
    installCommand->add_flag(
        "--plan", install->plan,
        tr("Print the plan as one object (with --json: ManagerPlan) and stop – nothing is downloaded.",
           "Den Plan als ein Objekt ausgeben (mit --json: ManagerPlan) und aufhören – nichts wird geladen."));
    install->action.declare(*installCommand);
    // Checked as a rule of the command rather than in runInstall, which itself does not test for
    // an empty list. It applies to --plan and --dry-run as well.
    commandLine.addCheck(*installCommand, [install] {
        if (install->managers.empty())
            throw ValidationError("Name at least one manager.", "Mindestens einen Manager angeben.");
    });

    auto instances = std::make_shared<InstancesOptions>();
    cli::App* instancesCommand =
        commandLine.addCommand(*group, "instances",
                               tr("List every Python, Ruby, Node and Homebrew on this Mac with its package count.",
                                  "Jedes Python, Ruby, Node und Homebrew auf diesem Mac mit Paketanzahl auflisten."),
                               [&commandLine, instances] { runInstances(commandLine.context(), *instances); });
    instancesCommand->footer(
        tr("Brindlewick scans and changes only the installation marked with ●, the first one in PATH. The "
           "others "
           "keep their own packages – here you see where and how many. Found are Homebrew (also the Intel one "
           "under /usr/local), the installer from python.org, pyenv, rbenv, asdf, chruby, nvm, fnm, Volta and "
           "macOS.",
           "Brindlewick scannt und ändert nur die mit ● markierte Installation – die erste im PATH. Die anderen "
           "haben eigene Pakete – hier siehst du, wo und wie viele. Gefunden werden Homebrew (auch das "
           "Intel-Homebrew unter /usr/local), der Installer von python.org, pyenv, rbenv, asdf, chruby, nvm, "
           "fnm, "
           "Volta und macOS."));
    // The four names in the help text match the groups table in ManagersText::instances; extending
    // one calls for extending the other.
    addManagerOption(*instancesCommand, instances->managers,
                     tr("Only pip, gem, npm or brew (repeatable).", "Nur pip, gem, npm oder brew (mehrfach möglich)."));
    instances->output.declare(*instancesCommand);

    auto remove = std::make_shared<RemoveOptions>();
    cli::App* removeCommand =
        commandLine.addCommand(*group, "remove",
                               tr("Remove a package manager completely: MacPorts, an Intel Homebrew or pipx.",
                                  "Einen Paketmanager vollständig entfernen: MacPorts, ein Intel-Homebrew oder pipx."),
                               [&commandLine, remove] { runRemove(commandLine.context(), *remove); });
    removeCommand->footer(
        tr("Deletes the manager with all its packages, launch daemons and receipts, and comments out the lines "
           "in "
           "~/.zprofile, ~/.zshrc … that put it into PATH (with a backup; undo with `brindlewick conflicts "
           "undo`). "
           "Only what is really there and only fixed, known folders are deleted. Deleted packages cannot be "
           "restored – export them first if you want a list. Run with --dry-run first.\n"
           "\n"
           "  port        MacPorts: /opt/local, /Applications/MacPorts, launch daemons, receipts, ~/.macports\n"
           "  brew-intel  Homebrew under /usr/local (only when /opt/homebrew stays): Homebrew, Cellar, "
           "Caskroom\n"
           "              and only those links in /usr/local/bin … that point into them\n"
           "  pipx        pipx uninstall-all, the pipx formula (if from Homebrew) and pipx's folders\n"
           "\n"
           "Examples:\n"
           "  brindlewick managers remove port --dry-run\n"
           "  brindlewick managers remove port --yes",
           "Löscht den Manager samt allen Paketen, Launch-Daemons und Belegen und kommentiert die Zeilen in "
           "~/.zprofile, ~/.zshrc … aus, die ihn in den PATH bringen (mit Sicherung; rückgängig mit "
           "`brindlewick "
           "conflicts undo`). Gelöscht wird nur, was wirklich da ist, und nur in festen, bekannten Ordnern. "
           "Gelöschte "
           "Pakete lassen sich nicht wiederherstellen – bei Bedarf vorher exportieren. Zuerst mit --dry-run "
           "ausführen.\n"
           "\n"
           "  port        MacPorts: /opt/local, /Applications/MacPorts, Launch-Daemons, Belege, ~/.macports\n"
           "  brew-intel  Homebrew unter /usr/local (nur wenn /opt/homebrew bleibt): Homebrew, Cellar, "
           "Caskroom\n"
           "              und nur die Links in /usr/local/bin …, die dorthin zeigen\n"
           "  pipx        pipx uninstall-all, die pipx-Formel (falls von Homebrew) und pipx’ Ordner\n"
           "\n"
           "Beispiele:\n"
           "  brindlewick managers remove port --dry-run\n"
           "  brindlewick managers remove port --yes"));
    // The accepted words follow ManagerRemoval::allCases by themselves, but the help for the
    // argument, the command description and the footer name the targets in fixed text and must be
    // updated along with it.
    std::vector<std::string> targets;
    for (auto target : ManagerRemoval::allCases()) targets.push_back(ManagerRemoval::rawValue(target));
    removeCommand->add_option("target", remove->target, tr("port, brew-intel or pipx.", "port, brew-intel oder pipx."))
        ->required()
        ->check(valueChoice(targets));
    removeCommand->add_flag("--dry-run", remove->dryRun,
                            tr("Only show what would be deleted.", "Nur zeigen, was gelöscht würde."));
    removeCommand->add_flag("--plan", remove->plan,
                            tr("Print the plan (with --json: ManagerRemovalPlan) and stop – for the app.",
                               "Den Plan ausgeben (mit --json: ManagerRemovalPlan) und aufhören – für die App."));
    remove->action.declare(*removeCommand);
}

} // namespace brindlewick
