/*
 * Backs the commands that list a package's versions, go back to an earlier one, reinstall packages
 * and link or unlink Homebrew formulae. Each command is registered with a shared options object
 * that parsing fills; its run function then parses the IDs, scans just the managers concerned
 * without the outdated check, and works on that one report. The commands that change something
 * turn the report into a plan and hand it to runPlan, while the listing only fetches and prints.
 * Listing and rollback meet in previous-versions.json and in the same switch planning, so the list
 * offers a rollback only where the rollback itself would not refuse. Problems found before the
 * plan runs end the command with an exception, and nothing has been changed by then.
 */
#include "cli/VersionCommands.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/config/ConfigFolder.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/output/LocalDates.hpp"
#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/StateFiles.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/VersionStore.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/util/HomePaths.hpp"
#include "core/versions/HomebrewLink.hpp"
#include "core/versions/VersionError.hpp"
#include "core/versions/VersionService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The cap on the version table when --all is absent. Installed versions beyond it are still
// appended, so the table can be longer than this. The help text of --all spells the number out in
// both languages and has to change with it.
constexpr std::size_t shownVersions = 25;

fs::path configFile(const Context& context, const char* name) { return ConfigFolder::resolve(context) / name; }

ActionPlanner versionPlanner(const Context& context) {
    return ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
}

// A release day ("2024-05-01").
std::string numericDate(Date date) { return LocalDates::day(date); }

// Parses the ID and refuses a name that a manager would read as an option; returns the parsed name.
PackageName parseForManager(const std::string& id) {
    // Called only for its refusal: the normalised IDs it returns are dropped, and the parse below
    // reads the ID as it was given.
    PackageIDs::normalizeForManager({id});
    return PackageIDs::parse(id);
}

// The switch of the installed package to `version`, as `rollback` plans it.
ActionPlanner::Plan switchPlan(const Context& context, const ManagedPackage& installed, const std::string& version,
                               const ScanReport& report) {
    // Exactly one switch goes in, so whatever the plan holds is about this package. That is why
    // refusalOf can take the first skipped entry without comparing IDs.
    return versionPlanner(context).planSwitch({{installed, version}}, report);
}

// Why the switch cannot be made: the planner's reason for the one switch it could not plan (the manager
// cannot switch, or this package cannot: a crate built from Git, a pip package Homebrew installed); nothing
// when it was planned. `rollback` refuses with it and `versions` shows it, so both say the same.
std::optional<std::string> refusalOf(const ActionPlanner::Plan& plan) {
    // Both conditions are needed. A plan that has a command is no refusal even if something was
    // skipped beside it, and a plan with neither a command nor a skipped entry has no reason to
    // report, so it counts as not refused.
    if (plan.commands.empty() && !plan.skipped.empty()) return plan.skipped.front().reason;
    return std::nullopt;
}

// The installed package, or CLIError "<id> is not installed.".
ManagedPackage requireInstalled(const ScanReport& report, const PackageName& name) {
    auto found = PackfileService::installedPackage(report, name.manager, name.identifier);
    // The dereference below relies on this call throwing. It does so for an ID that is not
    // installed, and the list passed here always holds one.
    if (!found) PackageIDs::requireInstalled({ManagedPackage::makeID(name.manager, name.identifier)});
    return *found;
}

// ---- versions ----

struct VersionsOptions {
    std::string package;
    // Lifts only the cap of shownVersions; which versions are candidates at all is decided by
    // `prereleases`.
    bool all = false;
    // Lets pre-releases and yanked versions into the table. Installed versions appear without it,
    // whatever their kind.
    bool prereleases = false;
    OutputOptions output;
};

// Also serves a package that is not installed: `installed` then stays empty, the service gets a
// null pointer instead of a package, and no rollback is planned. The scan is made in either case,
// because the service takes the report as well.
void runVersions(Context& context, const VersionsOptions& options) {
    PackageName name = parseForManager(options.package);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{name.manager}, false, !options.output.json);
    auto installed = PackfileService::installedPackage(report, name.manager, name.identifier);

    Terminal terminal(context);
    // The spinner needs a terminal on stderr and must stay away from --json. Otherwise a
    // redirected stream or a program reading the output would get progress text mixed in.
    bool showProgress = !options.output.json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress) spinner.show(tr("Fetching versions…", "Lade Versionen…"));
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    VersionService service(versionPlanner(context), locator,
                           VersionStore(configFile(context, "previous-versions.json"), context.now), &context);
    VersionList list;
    try {
        // The pointer refers into the local optional, so `installed` has to stay alive and
        // unchanged during the call.
        list = service.versions(name.manager, name.identifier, installed ? &*installed : nullptr, report);
    } catch (...) {
        // An error from the service has to stop the spinner too, or the message would be printed
        // while the progress line is still being drawn. The exception itself passes on unchanged.
        if (showProgress) spinner.stop();
        throw;
    }
    if (showProgress) spinner.stop();

    // JSON output is the service's list as it stands. The refusal is worked out only for the text
    // form, so this branch returns before any switch is planned.
    if (options.output.json) {
        options.output.printJSON(context, list);
        return;
    }
    // Plans the switch that `rollback` would make, without running it, just to learn whether it
    // would be refused. With 2.1 installed and 2.0 recorded as previous, a switch to 2.0 is
    // planned: if it yields a command, the refusal stays empty and the table offers the rollback;
    // if it yields only a skipped entry, that entry's reason is shown instead.
    std::optional<std::string> refusal;
    if (installed && list.previousVersion)
        refusal = refusalOf(switchPlan(context, *installed, *list.previousVersion, report));
    context.output() << renderVersionList(list, options.all, options.prereleases, terminal.colorsEnabled(),
                                          terminal.colorDepth(), terminal.width(), refusal)
                     << "\n"
                     << std::flush;
}

// ---- rollback ----

struct RollbackOptions {
    std::string package;
    // The path of a packfile. When it is set, the packfile is the only source of the target
    // version: neither the stored previous version nor the history is consulted.
    std::optional<std::string> from;
    bool dryRun = false;
    ActionOptions action;
};

// Settles the target version first, then plans the switch, then runs it. The target comes from the
// packfile if --from names one, else from the stored previous version, else from the history. The
// ID is checked in here, as this command registers no check of its own.
void runRollback(Context& context, const RollbackOptions& options) {
    // Taken before the scan, so that the installed version and the stored versions read below
    // belong to the same state the plan later acts on. A dry run changes nothing and does not take
    // the lock.
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::rollback);
    PackageName name = parseForManager(options.package);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{name.manager}, false, !options.action.json);
    ManagedPackage installed = requireInstalled(report, name);
    const std::string& id = installed.id();

    std::optional<std::string> target;
    if (options.from) {
        fs::path file = expandTilde(*options.from, context.homeDirectory);
        // A relative path is resolved against the context's working directory and not left to the
        // process's current one. The tilde has to be expanded first, since "~/x.json" would
        // otherwise count as relative.
        if (file.is_relative()) file = context.workingDirectory / file;
        Packfile packfile = PackfileService::load(file);
        for (const auto& entry : packfile.packages)
            if (entry.id() == id) {
                // The first entry with this ID decides; a later duplicate in the packfile is not
                // looked at.
                target = entry.version;
                break;
            }
        if (!target) throw CLIError(tr(id + " is not in this packfile.", id + " steht nicht in dieser Packdatei."));
    } else if (VersionStore versions(configFile(context, "previous-versions.json"));
               auto error = versions.readError()) {
        // `versions` is declared in the condition and stays in scope for the branches after it.
        // When the file cannot be read and --yes was given, this call returns, the target stays
        // empty and the history lookup below takes over. Without --yes the command stops here.
        StateFile::rollback().stopUnlessYes(
            context, versions.fileURL(), *error, options.action.yes,
            tr("Nothing was rolled back; use --yes to go back to the version in the history.",
               "Nichts wurde zurückgesetzt; mit --yes auf die Version aus dem Verlauf zurückgehen."),
            tr("the version comes from the history", "die Version kommt aus dem Verlauf"));
    } else if (auto stored = versions.previous(id)) {
        // When the store is readable but has no entry for this ID, no branch sets a target and the
        // history is asked next.
        target = stored->version;
    }
    // The last resort, asked for the change that led to the version installed now. A change
    // without a `before` version is no help: the target stays empty and the error below tells the
    // user how to pick a version by hand.
    if (!target && !options.from)
        if (auto change = HistoryStore(ConfigFolder::resolve(context) / "history", 1000)
                              .lastChange(id, installed.installedVersion);
            change && change->before)
            target = change->before;
    if (!target)
        throw CLIError(tr("No earlier version of " + id + " is recorded. See `brindlewick versions " +
                              shellQuoteIfNeeded(id) + "` and use `install --version`.",
                          "Für " + id + " ist keine frühere Version vermerkt. Siehe `brindlewick versions " +
                              shellQuoteIfNeeded(id) + "` und `install --version`."));

    // Nothing to switch counts as success, not as an error: the summary is finished without a
    // failure and no plan is made. With 5.4.2 installed and 5.4.2 in the packfile, the user is
    // told so and is not asked anything. The comparison is on the exact text, so "5.4" and "5.4.0"
    // would go on to the planner.
    if (*target == installed.installedVersion) {
        EventPrinter printer(context, options.action.json);
        ActionSummary summary;
        summary.action = ActionSummary::Action::rollback;
        std::string shown = text::forTerminal(*target);
        printer.finish(summary,
                       tr(id + " already has version " + shown + ".", id + " hat bereits Version " + shown + "."));
        return;
    }

    // Planned from the same report the installed version was read from. The refusal has to be
    // checked before runPlan gets the plan.
    ActionPlanner::Plan plan = switchPlan(context, installed, *target, report);
    // A switch that cannot be made is the answer to this one request, not a skipped item of a run that succeeded.
    if (auto reason = refusalOf(plan))
        throw CLIError(tr(id + " cannot go back to " + text::forTerminal(*target) + ": " + *reason + ".",
                          id + " kann nicht auf " + text::forTerminal(*target) + " zurückgehen: " + *reason + "."));
    PlanRun run;
    run.summary.action = ActionSummary::Action::rollback;
    run.dryRun = options.dryRun;
    run.options = options.action;
    std::string shown = text::forTerminal(*target);
    run.question = tr("Switch " + installed.name + " from " + installed.installedVersion + " back to " + shown + "?",
                      installed.name + " von " + installed.installedVersion + " auf " + shown + " zurücksetzen?");
    // Together with the report this tells the run which version replaces which, so the replaced
    // one can be recorded. Going from 5.5 back to 5.4 makes 5.5 the previous version, and that is
    // how a second rollback goes forward again.
    run.newVersions = std::map<std::string, std::optional<std::string>>{{id, *target}};
    run.report = report;
    // A switch whose manager lists another version afterwards (or none) did not go back, whatever its exit
    // status said.
    run.listedAfterwards = [target = *target](const std::string&,
                                              const ManagedPackage* listed) -> std::optional<std::string> {
        // A null pointer means the manager no longer lists the package, so this test has to come
        // before anything reads `listed`. A returned text is the reason why the switch failed; an
        // empty result means that it arrived. The lambda holds its own copy of the target version
        // and does not depend on the local optional.
        if (!listed) return tr("not installed after the rollback", "nach dem Zurücksetzen nicht installiert");
        if (listed->installedVersion == target) return std::nullopt;
        std::string now = text::forTerminal(listed->installedVersion);
        std::string asked = text::forTerminal(target);
        return tr("at " + now + " after the rollback, not " + asked,
                  "nach dem Zurücksetzen bei " + now + ", nicht bei " + asked);
    };
    runPlan(context, plan, run);
}

// ---- reinstall ----

struct ReinstallOptions {
    std::vector<std::string> packages;
    bool dryRun = false;
    ActionOptions action;
};

// Sorts each named package into one of three groups: found ones are planned, those whose manager
// could not be scanned are skipped with that reason, and the rest stop the whole command. Since
// the stop comes before planning, one package that is not installed keeps the others from being
// reinstalled as well.
void runReinstall(Context& context, const ReinstallOptions& options) {
    std::vector<PackageName> names;
    std::set<ManagerKind> managers;
    for (const auto& argument : options.packages) {
        names.push_back(PackageIDs::parse(argument));
        // A set, so several packages of one manager lead to one scan of it: brew:wget, brew:jq and
        // npm:typescript ask for brew and npm.
        managers.insert(names.back().manager);
    }
    ScanReport report = scanForAction(context, managers, false, !options.action.json);
    // The scan above did not ask for newest versions, so `false` leaves only the managers whose
    // scan itself failed as failures.
    ScanFailures failures(report, false);
    std::vector<ManagedPackage> packages;
    std::vector<ActionSummary::Skipped> skipped;
    std::vector<std::string> missing;
    for (const auto& name : names) {
        auto found = PackfileService::installedPackage(report, name.manager, name.identifier);
        if (!found) {
            // Unknown rather than not installed when its manager's scan failed.
            std::string id = ManagedPackage::makeID(name.manager, name.identifier);
            // This has to be tested before the package is called missing. `errors().at` throws for
            // a manager without an entry, so it may be used only behind this `contains`.
            if (failures.contains(name.manager))
                skipped.push_back(
                    {id, ScanFailures::message(name.manager, failures.errors().at(name.manager)), std::nullopt});
            else if (std::find(missing.begin(), missing.end(), id) == missing.end())
                missing.push_back(id);
            continue;
        }
        // The same package named twice is planned once. Comparing the packages found, not the
        // arguments, also catches two spellings that lead to the same package.
        if (std::find(packages.begin(), packages.end(), *found) == packages.end()) packages.push_back(*found);
    }
    // Called after the loop, so the error can name all missing packages at once. With an empty
    // list it lets the command go on.
    PackageIDs::requireInstalled(missing);
    ActionPlanner::Plan plan = versionPlanner(context).planReinstall(packages, report);
    PlanRun run;
    run.summary.action = ActionSummary::Action::reinstall;
    // These packages never reach the planner, so they are put into the summary by hand; otherwise
    // the result would say nothing about them.
    run.summary.skipped = std::move(skipped);
    run.dryRun = options.dryRun;
    run.options = options.action;
    // Counts the planned commands, not the arguments, so packages that were left out do not raise
    // the number in the question.
    std::string n = std::to_string(plan.commands.size());
    run.question = tr("Reinstall " + n + " package(s)?", n + " Paket(e) neu installieren?");
    runPlan(context, plan, run);
}

// ---- link and unlink ----

struct LinkOptions {
    std::string package;
    bool dryRun = false;
    ActionOptions action;
};

// What link and unlink need from one scan. The report is kept because planning a link looks at the
// other formulae too, not just at the chosen one.
struct Formula {
    ScanReport report;
    ManagedPackage package;
    fs::path brew;
};

// `linking`: a formula that is not installed can be installed to be linked, so the error says how; there
// is nothing to unlink then.
Formula findFormula(Context& context, const LinkOptions& options, bool linking) {
    // Only the identifier is used from here on. That is enough because the check in declareLink
    // has already refused IDs of managers other than Homebrew.
    PackageName name = PackageIDs::parse(options.package);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{ManagerKind::brew}, false, !options.action.json);
    auto found = PackfileService::installedPackage(report, ManagerKind::brew, name.identifier);
    if (!found) {
        std::string id = "brew:" + name.identifier;
        // For unlink this call throws the usual error, so the error below, with its advice to
        // install first, is reached only when linking.
        if (!linking) PackageIDs::requireInstalled({id});
        throw CLIError(
            tr(id + " is not installed – install it first: brindlewick install " + shellQuoteIfNeeded(id),
               id + " ist nicht installiert – zuerst installieren: brindlewick install " + shellQuoteIfNeeded(id)));
    }
    // The path of brew is taken from the scan's report, so the later commands address the same
    // Homebrew that listed the formula.
    auto brew = ActionPlanner::executable(ManagerKind::brew, report);
    if (!brew) throw VersionError::managerMissing(ManagerKind::brew);
    return Formula{std::move(report), *found, *brew};
}

// Works in two stages: Homebrew is first asked which formulae own the files in the way, then
// planLink divides them into relatives it may unlink and foreign ones it may not. For node@22, a
// linked `node` is a relative and becomes part of the plan.
void runLink(Context& context, const LinkOptions& options) {
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::link);
    Formula formula = findFormula(context, options, true);
    ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
    // Runs brew even with our own --dry-run, because the commands to show depend on the answer.
    auto owners = HomebrewLink::conflicts(formula.package, formula.brew, runner);
    HomebrewLink::LinkPlan link = HomebrewLink::planLink(formula.package, owners, formula.report, formula.brew);
    // Has to come before runPlan. One foreign owner stops everything, including the unlinking of
    // relatives that the plan may already contain, so no half-finished switch is left behind.
    if (!link.foreignOwners.empty()) {
        std::string name = formula.package.name;
        std::string list = text::forTerminal(text::join(link.foreignOwners, ", "));
        // The message lists all foreign owners, but the suggested command names just the first.
        // The name is quoted because the user is meant to paste it into a shell.
        std::string first = shellQuoteIfNeeded(text::forTerminal(link.foreignOwners.front()));
        throw CLIError(tr(name + " conflicts with " + list +
                              ", which belongs to another formula family. Unlink it yourself if you really want to: "
                              "brew unlink " +
                              first,
                          name + " kollidiert mit " + list +
                              " aus einer anderen Formel-Familie. Falls wirklich gewünscht, selbst abhängen: brew "
                              "unlink " +
                              first));
    }
    PlanRun run;
    run.summary.action = ActionSummary::Action::link;
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = tr("Link " + formula.package.name + "?", formula.package.name + " verlinken?");
    runPlan(context, link.plan, run);
}

// Removing links cannot collide with other formulae, so unlike runLink this asks Homebrew for no
// owners. Both use the `link` action for the lock and the summary, so a result or record does not
// tell them apart by action.
void runUnlink(Context& context, const LinkOptions& options) {
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::link);
    Formula formula = findFormula(context, options, false);
    ActionPlanner::Plan plan = HomebrewLink::planUnlink(formula.package, formula.brew);
    PlanRun run;
    run.summary.action = ActionSummary::Action::link;
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = tr("Unlink " + formula.package.name + "? Its commands disappear from PATH.",
                      formula.package.name + " abhängen? Seine Befehle verschwinden aus dem PATH.");
    runPlan(context, plan, run);
}

// Declares the arguments that link and unlink share; `link` changes only the wording. The check
// holds its own shared pointer to the options, so they outlive the registering function.
void declareLink(CommandLine& commandLine, cli::App& command, const std::shared_ptr<LinkOptions>& options, bool link) {
    command
        .add_option("package", options->package,
                    tr("Homebrew formula, e.g. brew:node@22.", "Homebrew-Formel, z. B. brew:node@22."))
        ->required();
    command.add_flag("--dry-run", options->dryRun, link ? texts::onlyShowTheCommands() : texts::onlyShowTheCommand());
    options->action.declare(command);
    commandLine.addCheck(command, [options, link] {
        PackageName name = parseForManager(options->package);
        if (name.manager != ManagerKind::brew) {
            // The throw after this block is reached only for unlink, as this one leaves the
            // lambda.
            if (link)
                throw ValidationError("Only Homebrew formulae (brew:…) can be linked.",
                                      "Nur Homebrew-Formeln (brew:…) lassen sich verlinken.");
            throw ValidationError("Only Homebrew formulae (brew:…) can be unlinked.",
                                  "Nur Homebrew-Formeln (brew:…) lassen sich abhängen.");
        }
    });
}

} // namespace

// Collects blocks of text and joins them with newlines at the end, so an empty block becomes a
// blank line. It reads no terminal and no state of its own: colours, width and the rollback
// refusal come from the caller, who also adds the final newline.
std::string renderVersionList(const VersionList& list, bool all, bool prereleases, bool colors,
                              Terminal::ColorDepth depth, std::optional<int> width,
                              const std::optional<std::string>& rollbackRefusal) {
    auto style = [&](TextStyle textStyle, std::string_view text) {
        return TextStyles::apply(textStyle, text, colors, depth);
    };
    std::vector<std::string> blocks;
    std::string state = list.installedVersion ? tr("installed " + text::forTerminal(*list.installedVersion),
                                                   "installiert " + text::forTerminal(*list.installedVersion))
                                              : tr("not installed", "nicht installiert");
    if (list.latestVersion)
        state += tr(" · newest " + text::forTerminal(*list.latestVersion),
                    " · neueste " + text::forTerminal(*list.latestVersion));
    blocks.push_back(style(TextStyle::bold, text::forTerminal(list.packageId)) + "  " + style(TextStyle::dim, state));
    if (list.note) blocks.push_back(style(TextStyle::dim, text::forTerminal(*list.note)));
    blocks.push_back("");

    std::vector<const VersionList::Version*> kept;
    // Decides which versions are candidates, keeping their order. An installed version always
    // passes, even if it is yanked or a pre-release, so the table cannot hide what is on the
    // machine. `kept` and `shown` point into `list.versions`, which must not change while they are
    // in use.
    for (const auto& version : list.versions)
        if (prereleases || version.isInstalled || (!version.isPrerelease && !version.isYanked))
            kept.push_back(&version);
    std::vector<const VersionList::Version*> shown;
    if (all || kept.size() <= shownVersions) {
        shown = kept;
    } else {
        shown.assign(kept.begin(), kept.begin() + shownVersions);
        // Goes on past the cap to pick up installed versions that are older. With 40 candidates
        // and installed ones at places 31 and 38, the table gets the first 25 and these two, 27
        // rows still in list order.
        for (auto it = kept.begin() + shownVersions; it != kept.end(); ++it)
            if ((*it)->isInstalled) shown.push_back(*it);
    }

    if (!shown.empty()) {
        TextTable table({{tr("Version", "Version"), false, false, 4, TextTable::Content::version},
                         {tr("Released", "Veröffentlicht"), false, false, 4},
                         {tr("Status", "Status"), false, true, 4}});
        for (const auto* version : shown) {
            std::vector<std::string> marks;
            // Active is tested first, so an active version gets one mark instead of two. The marks
            // further down are independent and add up, for example "installed · pre-release".
            if (version->isActive)
                marks.push_back(tr("installed (active)", "installiert (aktiv)"));
            else if (version->isInstalled)
                marks.push_back(tr("installed", "installiert"));
            // The previous version is offered for `rollback` only where rollback can go back to it.
            if (list.previousVersion && *list.previousVersion == version->version)
                marks.push_back(rollbackRefusal ? tr("previous", "vorherige")
                                                : tr("previous (rollback)", "vorherige (rollback)"));
            if (version->isPrerelease) marks.push_back(tr("pre-release", "Vorabversion"));
            if (version->isYanked) marks.push_back(tr("yanked", "zurückgezogen"));
            TextStyle versionStyle = version->isActive      ? TextStyle::green
                                     : version->isInstalled ? TextStyle::info
                                                            : TextStyle::plain;
            table.addRow({{version->version, versionStyle},
                          {version->releasedAt ? numericDate(*version->releasedAt) : "–", TextStyle::dim},
                          {text::join(marks, " · "), version->isActive ? TextStyle::green : TextStyle::dim}});
        }
        // The blocks are joined with newlines later, so the ones the table ends with are removed
        // here; they would show up as extra blank lines.
        std::string rendered = table.render(width, colors, depth);
        while (!rendered.empty() && rendered.back() == '\n') rendered.pop_back();
        blocks.push_back(rendered);
        // Compares with the full list, not with `kept`, so the number covers both the capped and
        // the filtered versions. With 52 versions, 40 candidates and 27 rows shown, it says 25
        // more hidden.
        if (shown.size() < list.versions.size()) {
            std::string hidden = std::to_string(list.versions.size() - shown.size());
            blocks.push_back(style(TextStyle::dim, tr(hidden + " more hidden (--all, --prereleases)",
                                                      hidden + " weitere ausgeblendet (--all, --prereleases)")));
        }
    } else {
        blocks.push_back(tr("No versions found.", "Keine Versionen gefunden."));
    }

    if (!list.alternatives.empty()) {
        blocks.push_back("");
        blocks.push_back(tr("Other versions as separate packages: ", "Andere Versionen als eigene Pakete: ") +
                         text::forTerminal(text::join(list.alternatives, ", ")));
        // Shown for Homebrew alone, because `brindlewick link` refuses IDs of other managers.
        if (list.manager == ManagerKind::brew)
            blocks.push_back(style(TextStyle::dim, tr("put one in PATH: brindlewick link <id>",
                                                      "eine davon in den PATH bringen: brindlewick link <id>")));
    }
    blocks.push_back("");

    std::vector<std::string> hints;
    // Made ready once for all hints: cleaned for the terminal first, then quoted if needed, so
    // that the commands below can be copied into a shell.
    std::string id = shellQuoteIfNeeded(text::forTerminal(list.packageId));
    // The command is the same for both cases; only the word before it changes, as a package that
    // is not installed is installed and not switched.
    if (list.canSwitch)
        hints.push_back((list.installedVersion
                             ? tr("switch: brindlewick install ", "wechseln: brindlewick install ")
                             : tr("install: brindlewick install ", "installieren: brindlewick install ")) +
                        id + " --version <version>");
    // `rollback` switches versions: where it cannot (the manager, or this package), the hint gives the reason
    // `rollback` would give instead of offering a command that would only refuse, and points to the separate
    // packages of other versions when there are any. The hint names the version `rollback` goes back to, the
    // one the table marks as previous.
    if (list.previousVersion && !rollbackRefusal) {
        std::string previous = text::forTerminal(*list.previousVersion);
        hints.push_back(tr("back to " + previous + ": brindlewick rollback ",
                           "zurück auf " + previous + ": brindlewick rollback ") +
                        id);
    } else if (list.previousVersion) {
        std::string previous = text::forTerminal(*list.previousVersion);
        std::string reason = text::forTerminal(*rollbackRefusal);
        std::string hint = tr("back to " + previous + ": not possible, " + reason,
                              "zurück auf " + previous + ": nicht möglich, " + reason);
        // "Above" is right only because the alternatives were added to the blocks earlier. Moving
        // that part below the hints would make this text wrong.
        if (!list.alternatives.empty())
            hint += tr(" – install one of the separate packages above instead",
                       " – stattdessen eines der eigenen Pakete oben installieren");
        hints.push_back(hint);
    }
    if (list.canReinstall)
        hints.push_back(tr("reinstall: brindlewick reinstall ", "neu installieren: brindlewick reinstall ") + id);
    if (!hints.empty()) blocks.push_back(style(TextStyle::dim, text::join(hints, "\n")));
    return text::join(blocks, "\n");
}

// The action and the check each hold the shared options, so parsed values reach runVersions after
// this function has returned. The command line is captured by reference and has to outlive the
// action.
void registerVersionsCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<VersionsOptions>();
    cli::App* command =
        commandLine.addCommand(root, "versions",
                               tr("List the versions a package manager offers for a package.",
                                  "Die Versionen auflisten, die ein Paketmanager für ein Paket anbietet."),
                               [&commandLine, options] { runVersions(commandLine.context(), *options); });
    command->footer(
        tr("Shows release dates, what is installed and active, the version `rollback` would go back to and – for "
           "Homebrew – other formulae with other versions (node@22). Pre-releases and withdrawn (yanked) versions "
           "are hidden unless --prereleases; --all shows every version.\n"
           "Switch with: brindlewick install <id> --version <version>\n\nExamples:\n"
           "  brindlewick versions npm:typescript\n  brindlewick versions brew:node\n"
           "  brindlewick versions pipx:black --all --prereleases\n  brindlewick versions gem:rails --json",
           "Zeigt Veröffentlichungsdaten, was installiert und aktiv ist, die Version, zu der `rollback` zurückgehen "
           "würde, und – bei Homebrew – andere Formeln mit anderen Versionen (node@22). Vorabversionen und "
           "zurückgezogene (yanked) Versionen sind ausgeblendet, außer mit --prereleases; --all zeigt jede Version.\n"
           "Wechseln mit: brindlewick install <id> --version <version>\n\nBeispiele:\n"
           "  brindlewick versions npm:typescript\n  brindlewick versions brew:node\n"
           "  brindlewick versions pipx:black --all --prereleases\n  brindlewick versions gem:rails --json"));
    command
        ->add_option("package", options->package,
                     tr("Package ID – installed or not, e.g. npm:typescript.",
                        "Paket-ID – installiert oder nicht, z. B. npm:typescript."))
        ->required();
    command->add_flag(
        "--all", options->all,
        tr("Show every version (default: the newest 25).", "Jede Version zeigen (Standard: die neuesten 25)."));
    command->add_flag(
        "--prereleases", options->prereleases,
        tr("Include pre-releases and withdrawn versions.", "Auch Vorabversionen und zurückgezogene Versionen zeigen."));
    options->output.declare(*command);
    commandLine.addCheck(*command, [options] {
        PackageName name = parseForManager(options->package);
        // Refuses kinds that are not package managers while the arguments are checked, before a
        // scan is spent on them. Both language versions of the VersionError are passed on, so the
        // wording stays in one place.
        if (!ManagerKinds::isPackageManager(name.manager)) {
            VersionError error = VersionError::notAPackageManager(name.manager);
            throw ValidationError(error.english(), error.german());
        }
    });
}

void registerRollbackCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<RollbackOptions>();
    cli::App* command = commandLine.addCommand(
        root, "rollback",
        tr("Go back to the version a package had before its last update or version switch.",
           "Zur Version zurückkehren, die ein Paket vor dem letzten Update oder Versionswechsel hatte."),
        [&commandLine, options] { runRollback(commandLine.context(), *options); });
    command->footer(
        tr("Brindlewick remembers the replaced version whenever it updates a package or switches its version. --from "
           "takes the version from a packfile instead (e.g. last week's backup).\nRunning rollback twice goes forward "
           "again.\n\nExamples:\n  brindlewick rollback npm:typescript\n"
           "  brindlewick rollback pipx:black --from ~/Backups/Brindlewick.json --yes",
           "Brindlewick merkt sich die ersetzte Version, wann immer es ein Paket aktualisiert oder seine Version "
           "wechselt. --from nimmt die Version stattdessen aus einer Packdatei (z. B. dem Backup der letzten Woche). "
           "Zweimal rollback geht wieder vorwärts.\n\nBeispiele:\n  brindlewick rollback npm:typescript\n"
           "  brindlewick rollback pipx:black --from ~/Backups/Brindlewick.json --yes"));
    command
        ->add_option("package", options->package,
                     tr("Package ID, e.g. npm:typescript.", "Paket-ID, z. B. npm:typescript."))
        ->required();
    command
        ->add_option("--from", options->from,
                     tr("Take the version from this packfile.", "Die Version aus dieser Packdatei nehmen."))
        ->check(fileNames());
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommand());
    options->action.declare(*command);
}

void registerReinstallCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ReinstallOptions>();
    cli::App* command = commandLine.addCommand(
        root, "reinstall",
        tr("Install packages again in their current version (repairs broken installs).",
           "Pakete in ihrer aktuellen Version neu installieren (repariert kaputte Installationen)."),
        [&commandLine, options] { runReinstall(commandLine.context(), *options); });
    command->footer(
        tr("Uses brew reinstall, port upgrade --force, npm install -g x@<version>, pip install --force-reinstall, pipx "
           "reinstall, uv tool install --reinstall, gem pristine, cargo install --force and composer global "
           "reinstall.\n\nExamples:\n  brindlewick reinstall brew:wget\n"
           "  brindlewick reinstall pipx:black npm:typescript --yes",
           "Nutzt brew reinstall, port upgrade --force, npm install -g x@<version>, pip install --force-reinstall, "
           "pipx reinstall, uv tool install --reinstall, gem pristine, cargo install --force und composer global "
           "reinstall.\n\nBeispiele:\n  brindlewick reinstall brew:wget\n"
           "  brindlewick reinstall pipx:black npm:typescript --yes"));
    command->add_option("packages", options->packages, texts::packageIDsExample())->required();
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
    // Run for its refusal only; the result is dropped and runReinstall parses the arguments as
    // they were typed. It checks the whole list before the scan starts.
    commandLine.addCheck(*command, [options] { PackageIDs::normalizeForManager(options->packages); });
}

void registerLinkCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<LinkOptions>();
    cli::App* command =
        commandLine.addCommand(root, "link",
                               tr("Make a Homebrew formula the one on PATH, e.g. switch from node to node@22.",
                                  "Eine Homebrew-Formel in den PATH bringen, z. B. von node auf node@22 umschalten."),
                               [&commandLine, options] { runLink(commandLine.context(), *options); });
    command->footer(
        tr("Asks Homebrew which linked files would conflict (brew link --overwrite --dry-run), unlinks the formulae of "
           "the same family that own them and links the chosen one (with --force for keg-only formulae). Formulae of "
           "other families are never unlinked – then nothing changes.\n\nExamples:\n  brindlewick link brew:node@22\n"
           "  brindlewick link brew:node            # back to the current version\n"
           "  brindlewick link brew:openssl@3 --dry-run",
           "Fragt Homebrew, welche verlinkten Dateien kollidieren würden (brew link --overwrite --dry-run), hängt die "
           "Formeln derselben Familie ab, denen sie gehören, und verlinkt die gewählte (bei keg-only-Formeln mit "
           "--force). Formeln anderer Familien werden nie abgehängt – dann ändert sich nichts.\n\nBeispiele:\n"
           "  brindlewick link brew:node@22\n  brindlewick link brew:node            # zurück zur aktuellen Version\n"
           "  brindlewick link brew:openssl@3 --dry-run"));
    // `true` selects the link wording; the check added there also supplies the Homebrew-only rule
    // that findFormula relies on.
    declareLink(commandLine, *command, options, true);
}

void registerUnlinkCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<LinkOptions>();
    cli::App* command = commandLine.addCommand(
        root, "unlink",
        tr("Remove a Homebrew formula's commands from PATH (brew unlink); the formula stays installed.",
           "Die Befehle einer Homebrew-Formel aus dem PATH nehmen (brew unlink); die Formel bleibt installiert."),
        [&commandLine, options] { runUnlink(commandLine.context(), *options); });
    command->footer(tr("Example:\n  brindlewick unlink brew:node@22", "Beispiel:\n  brindlewick unlink brew:node@22"));
    declareLink(commandLine, *command, options, false);
}

} // namespace brindlewick
