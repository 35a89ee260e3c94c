/*
 * Registers and runs three commands: one lists hand-installed apps and pip tools that a package
 * manager could take over, one hands apps to Homebrew casks, one moves a pip tool to pipx or uv.
 * Each register function binds parser options to a shared struct and adds the checks that the run
 * function counts on. The two acting commands scan the Mac afresh, sort out with a reason what
 * cannot be taken over, and turn the rest into a plan. Adopting leaves the whole plan to runPlan,
 * while a confirmed migration runs its two commands itself, because the install is checked before
 * the removal.
 */
#include "cli/AdoptCommands.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adopt/AdoptionService.hpp"
#include "core/adopt/CaskCatalog.hpp"
#include "core/inventory/AppInventory.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/WebAddress.hpp"
#include "core/versions/VersionError.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// One day in seconds (24 × 60 × 60), in step with the help text of `adoptable`, which promises a
// download of the cask list at most once a day. Change both together.
constexpr double catalogMaxAge = 86400;

// ---- adoptable ----

struct AdoptableOptions {
    // Handed to the report as it is; set by --refresh to fetch the cask list again instead of
    // using the stored one.
    bool refresh = false;
    OutputOptions output;
};

// Returns the text for the assessment column and hands its colour back through `style`. The switch
// has no default, so a new verdict needs its own case here; until it has one, the text is empty
// and `style` keeps the value the caller gave it.
std::string assessment(const AdoptionReport::App& app, TextStyle& style) {
    using Verdict = AdoptionReport::App::Verdict;
    switch (app.verdict) {
    case Verdict::adoptable:
        style = TextStyle::green;
        // Both texts count as adoptable and share the green; the longer one tells the user that
        // later updates may come from the app itself rather than from Homebrew.
        return app.autoUpdates ? tr("adoptable (cask updates itself)", "übernehmbar (Cask aktualisiert sich selbst)")
                               : tr("adoptable", "übernehmbar");
    case Verdict::versionDiffers:
        style = TextStyle::yellow;
        return tr("versions differ – update the app first or use --replace",
                  "Versionen verschieden – App zuerst aktualisieren oder --replace");
    case Verdict::locationDiffers:
        style = TextStyle::yellow;
        return tr("not where the cask expects it", "nicht dort, wo der Cask sie erwartet");
    }
    // Reached when no case matched; it also gives the function a return value on every path.
    return {};
}

// Collects the whole report in one string and writes it at the end in a single step. A failed cask
// list empties just the first section: the pip tools do not depend on it and are still listed.
void printReport(const Context& context, const AdoptionReport& report) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    auto dim = [&](const std::string& text) { return TextStyles::apply(TextStyle::dim, text, colors, depth); };
    auto heading = [&](const std::string& text) { return TextStyles::heading(text, colors, depth); };
    // Makes sure a rendered table ends in a line break, so that the text after it starts on a new
    // line. An empty rendering becomes a single line break; one that ends in a break already gets
    // no second one.
    auto table = [&](const TextTable& table) {
        std::string rendered = table.render(terminal.width(), colors, depth);
        if (rendered.empty() || rendered.back() != '\n') rendered += "\n";
        return rendered;
    };

    if (report.catalogError)
        Console::warning(
            context, tr("Homebrew cask list: " + *report.catalogError, "Homebrew-Cask-Liste: " + *report.catalogError));
    std::string out = heading(tr("Manual apps → Homebrew casks", "Manuelle Apps → Homebrew-Casks")) + "\n";
    if (report.catalogError) {
        // Without the cask list no app was compared: neither a match nor the lack of one is known.
        std::string count = std::to_string(report.uncheckedApps);
        // Gives the number of apps left unchecked instead of saying that nothing matches, which
        // would read as a result.
        out += tr(count + " manual apps not checked – the Homebrew cask list could not be read.",
                  count + " manuelle Apps nicht geprüft – die Homebrew-Cask-Liste ließ sich nicht lesen.") +
               "\n";
    } else if (report.apps.empty()) {
        out += tr("No manual app matches a cask.", "Keine manuelle App passt zu einem Cask.") + "\n";
    } else {
        // The ID `adopt` takes (the app's path), whole and as a shell reads it, so that it can be copied into
        // the command of the hint below.
        TextTable apps({{"ID", false, false, 4},
                        {"Cask", false, false, 4},
                        {tr("App / cask version", "Version App / Cask"), false, false, 4, TextTable::Content::version},
                        {tr("Assessment", "Einschätzung"), false, true, 4}});
        for (const auto& app : report.apps) {
            // Has to be set before the call below, which overwrites it with the colour of the
            // verdict; the row then uses both.
            TextStyle style = TextStyle::plain;
            std::string verdict = assessment(app, style);
            // A path with a space shows why the quoting matters: app:/Applications/GitHub
            // Desktop.app would otherwise reach the shell as two arguments when pasted.
            apps.addRow({{shellQuoteIfNeeded(app.packageId), TextStyle::plain},
                         {app.cask + (app.match == AdoptionReport::App::Match::name ? "*" : ""), TextStyle::bold},
                         {app.installedVersion + " / " + app.caskVersion, TextStyle::dim},
                         {verdict, style}});
        }
        out += table(apps);
        out += dim(tr("* matched by app name only (bundle ID not listed by the cask)",
                      "* nur über den App-Namen erkannt (Bundle-ID steht nicht im Cask)")) +
               "\n";
    }
    std::string count = std::to_string(report.unmatchedApps);
    // Left out when the list could not be read: without a comparison, a count of apps that have no
    // cask would mean nothing.
    if (!report.catalogError)
        out += dim(tr(count + " manual apps have no cask.", count + " manuelle Apps haben keinen Cask.")) + "\n";
    out += "\n";
    out += heading(tr("pip tools → pipx / uv", "pip-Tools → pipx / uv")) + "\n";
    if (report.pythonTools.empty()) {
        out +=
            tr("No command-line tools installed with pip.", "Keine mit pip installierten Befehlszeilen-Tools.") + "\n";
    } else {
        TextTable tools({{"ID", false, false, 4},
                         {tr("Version", "Version"), false, false, 4, TextTable::Content::version},
                         {tr("Commands", "Befehle"), false, true, 4},
                         {tr("Move to", "Umziehen nach"), false, false, 4}});
        for (const auto& tool : report.pythonTools) {
            // The names as a user types them after --to. With no entry the column asks for pipx or
            // uv to be installed, as `migrate` has nowhere to move the tool until then.
            std::vector<std::string> targets;
            for (auto target : tool.targets) targets.push_back(ManagerKinds::rawValue(target));
            tools.addRow({{shellQuoteIfNeeded(tool.packageId), TextStyle::bold},
                          {tool.installedVersion, TextStyle::dim},
                          {text::join(tool.commands, ", "), TextStyle::plain},
                          {targets.empty() ? tr("install pipx or uv first", "zuerst pipx oder uv installieren")
                                           : text::join(targets, ", "),
                           TextStyle::plain}});
        }
        out += table(tools);
    }
    out += "\n";
    out += dim(tr("Take over: brindlewick adopt <app-id> · move: brindlewick migrate <pip-id>",
                  "Übernehmen: brindlewick adopt <app-id> · umziehen: brindlewick migrate <pip-id>")) +
           "\n";
    context.output() << out << std::flush;
}

// Builds the report, prints it as JSON or as text, and then turns a failed cask list into exit
// code 1. The printing comes first, so a script gets both the partial report and the sign that it
// is partial.
void runAdoptable(Context& context, const AdoptableOptions& options) {
    Terminal terminal(context);
    // The spinner is meant for a person at a terminal: it stays off with JSON output and when
    // stderr is redirected.
    bool spin = !options.output.json && terminal.stderrIsTTY();
    AdoptionReport report;
    {
        // The block ends the spinner's life before anything is printed, so that the progress line
        // and the report do not mix.
        Spinner spinner(context);
        if (spin) spinner.show(tr("Matching apps with Homebrew casks…", "Gleiche Apps mit Homebrew-Casks ab…"));
        report = AdoptionService::standard(context).report(options.refresh);
        spinner.stop();
    }
    // Stands between the scan and the output, so that a run the user has stopped does not go on to
    // print its report.
    endIfStopped(context);
    if (options.output.json)
        options.output.printJSON(context, report);
    else
        printReport(context, report);
    // The apps were not compared: the report is incomplete, which the exit code says too.
    if (report.catalogError) throw ExitCodeError(1);
}

// ---- adopt ----

struct AdoptOptions {
    std::vector<std::string> apps;
    // Unset means that each app gets the cask the matching suggests; a set value replaces the
    // matching altogether.
    std::optional<std::string> cask;
    // Switches from handing over the copy on disk to overwriting it, which is why runAdopt puts
    // two more checks before it.
    bool replace = false;
    bool dryRun = false;
    ActionOptions action;
};

// Narrows the requested IDs down step by step: those present in the scan, those with a cask, those
// whose verdict and bundle checks allow it. An app that drops out at the last two steps is noted
// with its reason in `skipped`, and the others go on.
void runAdopt(Context& context, const AdoptOptions& options) {
    // Taken before the scan, so that the scan and the commands built from it fall under the same
    // lock. A dry run changes nothing and goes without.
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::adopt);
    std::vector<std::string> requested = PackageIDs::normalize(options.apps);
    // Both kinds are needed: the app entries answer the requested IDs, while the cask entries give
    // the casks already installed and the path of brew.
    ScanReport report =
        scanForAction(context, std::set<ManagerKind>{ManagerKind::app, ManagerKind::cask}, false, !options.action.json);
    endIfStopped(context);
    std::vector<std::string> missing;
    // Collects requested IDs that the scan does not contain. The second condition keeps the list
    // free of repeats: an unknown ID given twice is named once, which also keeps the choice
    // between the singular and the plural message right.
    for (const auto& id : requested)
        if (std::none_of(report.packages.begin(), report.packages.end(),
                         [&](const auto& package) { return package.id() == id; }) &&
            std::find(missing.begin(), missing.end(), id) == missing.end())
            missing.push_back(id);
    MissingTargets::require(missing, {"{} is not a manual app on this Mac – see `brindlewick adoptable`.",
                                      "{} ist keine manuelle App auf diesem Mac – siehe `brindlewick adoptable`.",
                                      "{} are not manual apps on this Mac – see `brindlewick adoptable`.",
                                      "{} sind keine manuellen Apps auf diesem Mac – siehe `brindlewick adoptable`."});
    std::optional<std::filesystem::path> brew;
    for (const auto& status : report.managers)
        if (status.kind == ManagerKind::cask) {
            // A cask manager without a path leaves `brew` empty, and the test below then ends the
            // command before the cask list is loaded.
            if (status.executablePath) brew = std::filesystem::path(*status.executablePath);
            break;
        }
    if (!brew) throw CLIError(VersionError::managerMissing(ManagerKind::cask).message());

    Terminal terminal(context);
    bool spin = !options.action.json && terminal.stderrIsTTY();
    // Declared outside the spinner's block because `override` further down points into it: the
    // catalog has to live, and its cask list stay unchanged, until the last use of that pointer.
    CaskCatalog catalog;
    {
        Spinner spinner(context);
        if (spin) spinner.show(tr("Loading the Homebrew cask list…", "Lade die Homebrew-Cask-Liste…"));
        catalog = CaskCatalog::load(context, catalogMaxAge, false, CaskCatalog::cacheURL(context));
        spinner.stop();
    }

    // Tells the matching which casks Homebrew already has.
    std::set<std::string> installedCasks;
    for (const auto& package : report.packages)
        if (package.manager() == ManagerKind::cask) installedCasks.insert(package.identifier());
    // Walks the scan rather than the request, so the packages come in scan order, and an ID given
    // twice does not add its package twice.
    std::vector<ManagedPackage> found;
    for (const auto& package : report.packages)
        if (std::find(requested.begin(), requested.end(), package.id()) != requested.end()) found.push_back(package);
    auto matched = AdoptionService::matchApps(found, catalog, installedCasks, AppInventory::defaultRoots(context));

    std::vector<ActionSummary::Skipped> skipped;
    // Records an app that is left out, with its reason. The entries are moved into the run's
    // summary near the end, so nothing may be skipped through this after that point.
    auto skip = [&](const std::string& id, std::string reason) {
        skipped.push_back({id, std::move(reason), std::nullopt});
    };
    // Starts from the suggested matches; with --cask this list is thrown away and built anew from
    // the packages found.
    std::vector<AdoptionReport::App> candidates = matched;
    const CaskCatalog::Cask* override = nullptr;
    if (options.cask) {
        // Looks for the exact token, with no search by name or part of a name. An unknown token
        // ends the command, as it came from the user and there is nothing sensible to fall back
        // on.
        auto cask = std::find_if(catalog.casks.begin(), catalog.casks.end(),
                                 [&](const auto& entry) { return entry.token == *options.cask; });
        if (cask == catalog.casks.end()) {
            // The token is the user's own input, so invisible characters in it are made visible
            // before it goes into the message.
            std::string shown = text::withInvisiblesEscaped(*options.cask);
            throw CLIError(tr("There is no cask “" + shown + "” with an app.",
                              "Es gibt keinen Cask „" + shown + "“ mit einer App."));
        }
        override = &*cask;
        candidates.clear();
        // Builds by hand the record that the matching would otherwise deliver: the identity and
        // version come from the installed app, the rest from the chosen cask.
        for (const auto& package : found) {
            AdoptionReport::App app;
            app.packageId = package.id();
            app.name = package.name;
            app.path = package.metadataEntry("path").value_or("");
            app.bundleID = package.metadataEntry("bundleID");
            app.installedVersion = package.installedVersion;
            app.cask = cask->token;
            app.caskName = cask->name;
            app.caskVersion = cask->version;
            app.autoUpdates = cask->autoUpdates;
            app.match = AdoptionReport::App::Match::name;
            // Set rather than worked out: the user has chosen the cask, so the version and
            // location tests in the loop below do not hold this app back. With --replace the
            // bundle tests still apply to it.
            app.verdict = AdoptionReport::App::Verdict::adoptable;
            candidates.push_back(std::move(app));
        }
    }
    // Names each found app that no candidate stands for. With --cask every found app has a
    // candidate, so this adds entries just for suggested matches that came up empty.
    for (const auto& package : found)
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](const auto& app) { return app.packageId == package.id(); }))
            skip(package.id(), tr("no matching Homebrew cask – pick one with --cask",
                                  "kein passender Homebrew-Cask – mit --cask einen wählen"));

    std::vector<AdoptionReport::App> kept;
    for (const auto& app : candidates) {
        using Verdict = AdoptionReport::App::Verdict;
        // An app at 1.2 with a cask at 1.3 stops here, since Homebrew compares the two before it
        // adopts. With --replace the difference does not matter, as the copy on disk is
        // overwritten, and the app goes on to the bundle checks.
        if (app.verdict == Verdict::versionDiffers && !options.replace) {
            skip(app.packageId, tr("app " + app.installedVersion + " ≠ cask " + app.caskVersion +
                                       " – Homebrew would refuse; update the app first or use --replace",
                                   "App " + app.installedVersion + " ≠ Cask " + app.caskVersion +
                                       " – Homebrew würde ablehnen; App zuerst aktualisieren oder --replace"));
            continue;
        }
        // Applies with --replace too: the cask would put its copy somewhere else and leave this
        // one where it is.
        if (app.verdict == Verdict::locationDiffers) {
            skip(app.packageId, tr("not where the cask " + app.cask + " installs it",
                                   "liegt nicht dort, wo der Cask " + app.cask + " sie installiert"));
            continue;
        }
        if (options.replace) {
            // brew --force overwrites the bundles the cask's artifacts name; only when that is this very
            // bundle does the app get replaced rather than another one beside it.
            const CaskCatalog::Cask* cask = override;
            // Without --cask the candidate carries just the token, but the bundle checks need the
            // full entry, so it is looked up again in the catalog.
            if (!cask)
                for (const auto& entry : catalog.casks)
                    if (entry.token == app.cask) {
                        cask = &entry;
                        break;
                    }
            // The null test has to come first, because the call dereferences `cask`. A cask that
            // cannot be found is treated like one that installs a different bundle: the app is
            // left alone.
            if (!cask || !AdoptionService::installsBundle(app.path, *cask, AppInventory::defaultRoots(context))) {
                skip(app.packageId,
                     tr("the cask " + app.cask + " does not install exactly this bundle – not replaced",
                        "der Cask " + app.cask + " installiert nicht genau dieses Bundle – nicht ersetzt"));
                continue;
            }
            // A cask can install more than one app. If another of its bundles already exists,
            // --force would overwrite that one as well, although the user never named it; the
            // message lists those bundles and this app is skipped.
            auto others = AdoptionService::otherExistingBundles(app.path, *cask, AppInventory::defaultRoots(context));
            if (!others.empty()) {
                std::string listed = text::join(others, ", ");
                skip(app.packageId,
                     tr("the cask " + app.cask + " would also overwrite " + listed + " – not replaced",
                        "der Cask " + app.cask + " würde auch " + listed + " überschreiben – nicht ersetzt"));
                continue;
            }
        }
        kept.push_back(app);
    }

    // Plans just the apps that passed every test above. The chosen token goes along, so that the
    // plan knows the cask was picked by the user.
    auto plan =
        AdoptionService::planAdopt(kept, options.replace, options.cask, *brew, AppInventory::defaultRoots(context));
    // Counts commands, not apps, yet the question below speaks of apps: the wording holds as long
    // as the plan has one command per app.
    std::string count = std::to_string(plan.commands.size());
    PlanRun run;
    run.summary.action = ActionSummary::Action::adopt;
    // Moved, not copied: `skipped` must not be read from here on.
    run.summary.skipped = std::move(skipped);
    run.dryRun = options.dryRun;
    run.options = options.action;
    run.question = options.replace
                       ? tr("Replace " + count + " app(s) with the Homebrew version?",
                            count + " App(s) durch die Homebrew-Version ersetzen?")
                       : tr("Hand " + count + " app(s) over to Homebrew?", count + " App(s) an Homebrew übergeben?");
    runPlan(context, plan, run);
}

// ---- migrate ----

struct MigrateOptions {
    std::string package;
    // Unset lets runMigrate choose among the managers that the scan finds available.
    std::optional<std::string> to;
    bool dryRun = false;
    ActionOptions action;
};

// Why the target does not show the tool after its install: its listing failed (that manager's scan message), or
// it does not list the tool ("not installed after the install"); nothing when it lists it.
std::optional<std::string> notListedAfterInstall(const Context& context, ManagerKind target, const std::string& tool) {
    const ActionScanners& scanners = ActionContext::scanners();
    // Without a scanner there is nothing to ask. The caller takes an empty result as no objection,
    // so the outcome of the install command then decides alone.
    if (!scanners.scan) return std::nullopt;
    // Scans afresh and just the target, since the report made before the install cannot know about
    // the new tool.
    ScanReport after = scanners.scan(context, std::set<ManagerKind>{target}, false);
    for (const auto& status : after.managers)
        if (status.kind == target && (!status.available || status.error))
            return ScanFailures::message(target, status.error.value_or(""));
    if (PackfileService::installedPackage(after, target, tool)) return std::nullopt;
    return texts::notInstalledAfterTheInstall();
}

// Moves one tool in two commands with a check after each: install with the target, look whether it
// is listed there, remove the pip copy, look whether pip has let go of it. Everything that can
// rule the move out is tested before the user is asked.
void runMigrate(Context& context, const MigrateOptions& options) {
    if (!options.dryRun) holdActionLock(context, options.action.json, ActionSummary::Action::migrate);
    PackageName name = PackageIDs::parse(options.package);
    // pip holds the tool to be moved; pipx and uv are scanned to learn which is available and
    // whether one of them has the tool already.
    ScanReport report =
        scanForAction(context, std::set<ManagerKind>{ManagerKind::pip, ManagerKind::pipx, ManagerKind::uv}, false,
                      !options.action.json);
    endIfStopped(context);
    auto installed = PackfileService::installedPackage(report, ManagerKind::pip, name.identifier);
    // The code below dereferences `installed` without another test, so this call must not return
    // when the package is absent.
    if (!installed) PackageIDs::requireInstalled({"pip:" + name.identifier});
    // Keeps the order of the scan report, and the first entry is the default target. With uv as
    // the sole available manager the list is [uv], and uv is chosen without --to.
    std::vector<ManagerKind> targets;
    for (const auto& status : report.managers)
        if (status.available && (status.kind == ManagerKind::pipx || status.kind == ManagerKind::uv))
            targets.push_back(status.kind);
    ManagerKind target;
    if (options.to) {
        // The dereference relies on the check in registerMigrateCommand, which lets nothing but
        // pipx and uv through. A new way into this function has to keep that rule.
        target = *ManagerKinds::fromRawValue(*options.to);
    } else if (!targets.empty()) {
        target = targets.front();
    } else {
        throw CLIError(tr("Neither pipx nor uv is installed – install one first, e.g. brindlewick install brew:pipx",
                          "Weder pipx noch uv ist installiert – zuerst eines installieren, z. B. brindlewick install "
                          "brew:pipx"));
    }
    std::string shownID = text::forTerminal(installed->id());
    // Homebrew keeps its own record of this package; removing it through pip would pull it out
    // from under Homebrew. This ends the command before anything is planned.
    if (installed->metadataEntry("installer") == std::optional<std::string>("brew"))
        throw CLIError(
            tr(shownID + " belongs to Homebrew – leave it there.", shownID + " gehört zu Homebrew – dort lassen."));

    // Stays empty when the scan knows no path for pip; the question below is then not asked and
    // the Python counts as not externally managed.
    std::optional<std::string> pip;
    for (const auto& status : report.managers)
        if (status.kind == ManagerKind::pip) {
            pip = status.executablePath;
            break;
        }
    bool externallyManaged = false;
    if (pip) {
        ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
        // Asks pip's own Python whether it is marked as externally managed (PEP 668). The answer
        // goes into the tool's record, from which the removal is planned; such a Python refuses a
        // plain uninstall.
        externallyManaged = PipAdapter::isExternallyManaged(*pip, runner);
    }

    std::string display = ManagerKinds::displayName(target);
    EventPrinter printer(context, options.action.json);
    ActionSummary summary;
    summary.action = ActionSummary::Action::migrate;
    // What the target holds decides whether the move can be told from what it finds: a listing that failed
    // shows neither that the target has the tool already nor, afterwards, that this install added it.
    for (const auto& status : report.managers)
        if (status.kind == target && status.available && status.error) {
            summary.failed.push_back(installed->id());
            ListedAfterwards::nameFailure(context, printer, installed->id(),
                                          ScanFailures::message(target, *status.error));
            printer.finish(summary);
            return;
        }

    // Only what the adoption report offers moves: a tool of its own, from the package index, with commands,
    // that the target does not hold yet (pipx answers a second install "Not modifying existing installation",
    // exit 0, and installs nothing).
    ActionPlanner::Plan plan;
    // The order decides which reason the user reads: first whether the tool may move at all, then
    // whether the target already holds it. Either one fills `skipped` and leaves the commands
    // empty, which leads to the early end below.
    if (auto refusal = AdoptionService::toolRefusal(*installed)) {
        plan.skipped.push_back({installed->id(), tr(refusal->first, refusal->second), std::nullopt});
    } else if (auto held = AdoptionService::heldBy(*installed, target, report)) {
        plan.skipped.push_back(
            {installed->id(),
             tr("already installed with " + display + " (" + held->installedVersion + ") – the pip copy stays",
                "bereits mit " + display + " installiert (" + held->installedVersion + ") – die pip-Kopie bleibt"),
             std::nullopt});
    } else {
        auto tools = AdoptionService::pythonTools({*installed}, targets, externallyManaged);
        // front() needs a result that is not empty, so pythonTools has to accept each tool that
        // toolRefusal lets pass. Whoever changes the conditions of one has to change the other.
        plan = AdoptionService::planMigration(tools.front(), target, report);
    }

    summary.skipped = plan.skipped;
    // A move is exactly two commands, the install at index 0 and the removal at index 1, and the
    // code below uses those indexes without another test. Any other number ends here, with the
    // skipped entries as explanation.
    if (plan.commands.size() != 2) {
        printer.finish(summary, texts::nothingToDo());
        return;
    }
    // Showing the commands needs no check between them, so the common runner can take the whole
    // plan. The real run below cannot use it, because the removal depends on a fresh scan after
    // the install.
    if (options.dryRun) {
        PlanRun run;
        run.summary.action = ActionSummary::Action::migrate;
        run.dryRun = true;
        run.options = options.action;
        runPlan(context, plan, run);
        return;
    }
    // Asks once for both commands, showing their titles, so that the user agrees to the removal
    // before the install starts.
    switch (confirmAction(context, options.action, {plan.commands[0].title, plan.commands[1].title},
                          tr("Move " + installed->name + " from pip to " + display + "?",
                             installed->name + " von pip nach " + display + " umziehen?"))) {
    case Confirmation::confirmed:
        break;
    case Confirmation::declined:
        // Nothing has run yet, so there is no summary to print.
        return;
    case Confirmation::unavailable:
        // The commands start right after the switch, so this call must not return: a run that
        // could not ask has to end here and not count as confirmed.
        confirmationRequired(context, options.action.json, ActionSummary::Action::migrate);
    }

    ActionExecutor executor = actionExecutor(context);
    auto sink = printer.sink();
    // A list of one, so that the removal cannot start in the same step.
    std::vector<PlannedCommand> install{plan.commands[0]};
    auto installOutcomes = runPlanStep(context, executor, install, sink, summary);
    bool installSucceeded =
        !installOutcomes.empty() && std::all_of(installOutcomes.begin(), installOutcomes.end(),
                                                [](const auto& outcome) { return outcome.succeeded(); });
    // The pip copy goes only once the target lists the tool: it did not before, so this install put it there.
    if (installSucceeded && !summary.cancelled && !context.stopRequested()) {
        std::optional<std::string> notThere = notListedAfterInstall(context, target, installed->name);
        if (notThere) {
            // The step has already booked this ID as succeeded. It is taken out there and added to
            // the failures, so that the summary does not show it under both.
            const std::string& id = plan.commands[0].packageIDs.front();
            std::erase(summary.succeeded, id);
            summary.failed.push_back(id);
            ListedAfterwards::nameFailure(context, printer, id, *notThere);
            // Sends the run into the branch that records the pip copy as kept.
            installSucceeded = false;
        }
    }
    if (installSucceeded) {
        std::vector<PlannedCommand> removal{plan.commands[1]};
        runPlanStep(context, executor, removal, sink, summary);
        // The pip copy is gone only when pip no longer lists it.
        const std::vector<std::string>& removed = plan.commands[1].packageIDs;
        // Goes through the summary once more and turns a removal into a failure when pip still
        // shows the package, whatever the exit code of the uninstall was. The callback returns the
        // reason for a failure, or nothing when all is well.
        ListedAfterwards::failWhereNot(
            context, printer, summary, [&removed](const std::string& id, const ManagedPackage* listed) {
                // The summary also holds the ID of the install, for which being listed is the
                // wanted result. Without this test the new copy would be reported as still
                // installed after the uninstall.
                bool ofRemoval = std::find(removed.begin(), removed.end(), id) != removed.end();
                return ofRemoval && listed ? std::optional<std::string>(tr("still installed after the uninstall",
                                                                           "nach der Deinstallation noch installiert"))
                                           : std::nullopt;
            });
    } else if (!summary.cancelled) {
        // Books the pip package as skipped next to the failed install, so that the user sees that
        // the old copy is still there. A cancelled run gets no such entry, since the install did
        // not fail.
        summary.skipped.push_back({installed->id(),
                                   tr("kept – the " + display + " install failed",
                                      "behalten – die Installation mit " + display + " ist fehlgeschlagen"),
                                   std::nullopt});
    }
    printer.finish(summary);
}

} // namespace

void registerAdoptableCommand(CommandLine& commandLine, cli::App& root) {
    // Shared, because the parser writes into the fields after this function has returned and the
    // action reads them later still. The captured pointer keeps the struct alive for both.
    auto options = std::make_shared<AdoptableOptions>();
    cli::App* command =
        commandLine.addCommand(root, "adoptable",
                               tr("List software installed by hand that a package manager can take over.",
                                  "Von Hand installierte Software auflisten, die ein Paketmanager übernehmen kann."),
                               [&commandLine, options] { runAdoptable(commandLine.context(), *options); });
    // Worked out only for the help: reading the address sets libcurl up, which a start without it is spared.
    command->footer([&commandLine] {
        std::string host = WebAddress::hostOrAddress(CaskCatalog::sourceURL(commandLine.context()));
        return tr("Manual apps are matched against every Homebrew cask (app name and bundle ID; the cask list is "
                  "downloaded from " +
                      host +
                      " at most once a day). Python tools installed with pip are suggested for pipx or uv.\n\n"
                      "Examples:\n  brindlewick adoptable\n  brindlewick adoptable --refresh --json",
                  "Manuelle Apps werden mit allen Homebrew-Casks abgeglichen (App-Name und Bundle-ID; die "
                  "Cask-Liste wird höchstens einmal am Tag von " +
                      host +
                      " geladen). Python-Tools, die mit pip installiert wurden, werden für pipx oder uv "
                      "vorgeschlagen.\n\nBeispiele:\n  brindlewick adoptable\n  brindlewick adoptable "
                      "--refresh --json");
    });
    command->add_flag("--refresh", options->refresh,
                      tr("Download the cask list again now.", "Die Cask-Liste jetzt neu laden."));
    options->output.declare(*command);
}

void registerAdoptCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<AdoptOptions>();
    cli::App* command = commandLine.addCommand(
        root, "adopt",
        tr("Hand manual apps over to Homebrew casks so Brindlewick can update them.",
           "Manuelle Apps an Homebrew-Casks übergeben, damit Brindlewick sie aktualisieren kann."),
        [&commandLine, options] { runAdopt(commandLine.context(), *options); });
    // Kept apart from the translated texts, so that both languages show the same commands.
    const std::string examples =
        "  brindlewick adopt \"app:/Applications/Firefox.app\"\n"
        "  brindlewick adopt \"app:/Applications/GitHub Desktop.app\" --cask github --dry-run\n"
        "  brindlewick adopt \"app:/Applications/Keka.app\" --replace --yes";
    command->footer(
        tr("Runs brew install --cask --adopt: Homebrew downloads the cask, compares it with the app on disk and "
           "keeps "
           "your copy when they match (casks that update themselves are adopted as they are). Settings and data "
           "are "
           "not touched. With --replace the cask's copy replaces the app instead (brew install --cask --force) "
           "– for "
           "apps whose version differs.\n\nExamples:\n" +
               examples,
           "Führt brew install --cask --adopt aus: Homebrew lädt den Cask, vergleicht ihn mit der App auf der "
           "Festplatte und behält deine Kopie, wenn sie übereinstimmen (Casks, die sich selbst aktualisieren, "
           "werden so "
           "übernommen). Einstellungen und Daten bleiben unberührt. Mit --replace ersetzt stattdessen die Kopie "
           "des "
           "Casks die App (brew install --cask --force) – für Apps mit abweichender Version.\n\nBeispiele:\n" +
               examples));
    command
        ->add_option("apps", options->apps,
                     tr("Manual app IDs (app:/Applications/…).", "IDs manueller Apps (app:/Applications/…)."))
        ->required();
    command->add_option_function<std::string>(
        "--cask", [options](const std::string& value) { options->cask = value; },
        tr("Use this cask instead of the suggested one (only with one app).",
           "Diesen Cask statt des vorgeschlagenen nehmen (nur bei einer App)."));
    command->add_flag("--replace", options->replace,
                      tr("Replace the app with the cask's copy instead of adopting it.",
                         "Die App durch die Kopie des Casks ersetzen statt sie zu übernehmen."));
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
    // Holds the rules that need no scan, so that a wrong call is refused without one.
    commandLine.addCheck(*command, [options] {
        for (const auto& entry : options->apps) {
            // Looks at the manager part of each ID: brew:pipx is refused here, while
            // app:/Applications/Keka.app passes. One wrong entry refuses the whole call.
            if (PackageIDs::parse(entry).manager != ManagerKind::app) {
                std::string shown = text::withInvisiblesEscaped(entry);
                throw ValidationError("“" + shown + "” is not a manual app (app:/…).",
                                      "„" + shown + "“ ist keine manuelle App (app:/…).");
            }
        }
        // runAdopt gives the chosen cask to every app it finds, so two IDs with --cask github
        // would both be tied to the same cask.
        if (options->cask && options->apps.size() != 1)
            throw ValidationError("--cask works with exactly one app.", "--cask geht nur mit genau einer App.");
    });
}

void registerMigrateCommand(CommandLine& commandLine, cli::App& root) {
    // Shared for the same reason as in the other commands: the options outlive this function
    // through the action and the callbacks that hold them.
    auto options = std::make_shared<MigrateOptions>();
    cli::App* command = commandLine.addCommand(
        root, "migrate",
        tr("Move a Python tool from pip to pipx or uv.", "Ein Python-Tool von pip nach pipx oder uv umziehen."),
        [&commandLine, options] { runMigrate(commandLine.context(), *options); });
    const std::string examples = "  brindlewick migrate pip:black\n  brindlewick migrate pip:httpie --to uv --dry-run";
    command->footer(tr("Installs the tool with pipx (or uv) first – in its own environment, at the version "
                       "installed now – and only "
                       "then removes the pip copy, so the command never disappears. On a Python managed by "
                       "Homebrew (PEP 668) the "
                       "pip copy is removed with --break-system-packages. Dependencies the pip copy pulled "
                       "in stay installed.\n\n"
                       "Examples:\n" +
                           examples,
                       "Installiert das Tool zuerst mit pipx (oder uv) – in einer eigenen Umgebung, in der "
                       "jetzt installierten "
                       "Version – und entfernt erst danach die pip-Kopie, damit der Befehl nie fehlt. Bei "
                       "einem von Homebrew "
                       "verwalteten Python (PEP 668) wird die pip-Kopie mit --break-system-packages "
                       "entfernt. Abhängigkeiten, die "
                       "die pip-Kopie mitgebracht hat, bleiben installiert.\n\nBeispiele:\n" +
                           examples));
    command
        ->add_option("package", options->package,
                     tr("pip package ID, e.g. pip:black.", "pip-Paket-ID, z. B. pip:black."))
        ->required();
    // Only the managers a tool can move to: the help, the completion and the parser's refusal list these. Another
    // manager is refused below in a sentence of its own; a word that names no manager the parser refuses.
    std::vector<std::string> managers;
    // Every manager name, handed over beside the two real choices, so that for example --to pip
    // gets past the parser and meets the clearer refusal in the check below.
    for (ManagerKind kind : ManagerKinds::allCases()) managers.push_back(ManagerKinds::rawValue(kind));
    command
        ->add_option_function<std::string>(
            "--to", [options](const std::string& value) { options->to = value; },
            tr("pipx (default) or uv.", "pipx (Standard) oder uv."))
        ->check(valueChoice({ManagerKinds::rawValue(ManagerKind::pipx), ManagerKinds::rawValue(ManagerKind::uv)},
                            managers));
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowTheCommands());
    options->action.declare(*command);
    commandLine.addCheck(*command, [options] {
        // runMigrate looks the name up among the pip packages without regard to the manager in the
        // ID, so an ID of another manager has to be refused here.
        if (PackageIDs::parse(options->package).manager != ManagerKind::pip)
            throw ValidationError("Only pip packages (pip:…) can be moved.",
                                  "Nur pip-Pakete (pip:…) lassen sich umziehen.");
        // Does more than word the error: runMigrate dereferences the manager parsed from this
        // value, and this test is what makes sure there is one.
        if (options->to && *options->to != ManagerKinds::rawValue(ManagerKind::pipx) &&
            *options->to != ManagerKinds::rawValue(ManagerKind::uv))
            throw ValidationError("--to must be pipx or uv.", "--to muss pipx oder uv sein.");
    });
}

} // namespace brindlewick
