/*
 * Lists and changes properties of installed packages: Homebrew's install reason, extra packages of
 * pipx and uv tools, variants of MacPorts ports, and Homebrew taps. A change scans the managers
 * concerned, looks up the packages or taps in the result, lets PackageEdits make a plan and passes
 * it with a question to runEdit, which starts it through runPlan. Extras and variants without a
 * requested change only print the current state, as tap list does. Checks registered with addCheck
 * look at the options alone, and runReason and runVariants count on them having passed.
 */
#include "cli/EditCommands.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/MissingTargets.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/edits/PackageEdits.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Adds the line feed itself, so callers pass text without one. A whole rendered table goes through
// here as a single string too.
void printLine(const Context& context, const std::string& line) { context.output() << line << "\n" << std::flush; }

void printTable(const Context& context, const TextTable& table) {
    Terminal terminal(context);
    printLine(context, table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth()));
}

// The reading runner of the listings: the locator's child environment, 120 seconds unless the reading
// operation gives its own limit.
ProcessRunner readingRunner(const Context& context) {
    return ProcessRunner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
}

// The common last stage of the editing commands in this group. It marks the summary as an edit, so
// the callers differ only in their plan and question. skipped and question are taken by value to
// be moved into the run; the callers below have nothing to skip and pass an empty list.
void runEdit(Context& context, const ActionPlanner::Plan& plan, std::vector<ActionSummary::Skipped> skipped,
             bool dryRun, const ActionOptions& options, std::string question) {
    PlanRun run;
    run.summary.action = ActionSummary::Action::edit;
    run.summary.skipped = std::move(skipped);
    run.dryRun = dryRun;
    run.options = options;
    run.question = std::move(question);
    runPlan(context, plan, run);
}

// ---- reason ----

struct ReasonOptions {
    std::vector<std::string> packages;
    // Exactly one of explicitly and dependency is set once the check in registerReasonCommand has
    // passed. That is why runReason hands on explicitly alone: false then means that the packages
    // are to be marked as a dependency.
    bool explicitly = false;
    bool dependency = false;
    bool dryRun = false;
    ActionOptions action;
};

// The installed packages of the IDs in their order (repeats kept). An ID the scan did not find ends the
// command with the one not-installed answer before anything is planned; a malformed ID throws its usage error.
std::vector<ManagedPackage> installedPackages(const std::vector<std::string>& ids, const ScanReport& report) {
    std::vector<ManagedPackage> installed;
    std::vector<std::string> missing;
    for (const auto& id : ids) {
        PackageName name = PackageIDs::parse(id);
        // Missing packages are collected under the ID rebuilt from the parsed parts, not under the
        // text as typed. Two spellings that parse to the same manager and name therefore appear
        // once in the answer.
        std::string normalized = ManagedPackage::makeID(name.manager, name.identifier);
        if (auto package = PackfileService::installedPackage(report, name.manager, name.identifier))
            installed.push_back(*package);
        else if (std::find(missing.begin(), missing.end(), normalized) == missing.end())
            missing.push_back(normalized);
    }
    // Called after the loop so that one answer names all missing packages. It has to return for an
    // empty list and must not return for any other, or the caller would plan the change for only
    // some of the requested packages.
    PackageIDs::requireInstalled(missing);
    return installed;
}

void runReason(Context& context, const ReasonOptions& options) {
    // Scans formulae and casks together, because the help text accepts Homebrew package IDs in
    // general and the plan is made from the same report.
    ScanReport report = scanForAction(context, std::set<ManagerKind>{ManagerKind::brew, ManagerKind::cask}, false,
                                      !options.action.json);
    std::vector<ManagedPackage> installed = installedPackages(options.packages, report);
    // The plan covers all packages at once and is made only after every ID has been found, so a
    // typing mistake in the last ID stops the change of the first one too.
    ActionPlanner::Plan plan = PackageEdits::planReason(installed, options.explicitly, report);
    std::string count = std::to_string(installed.size());
    runEdit(context, plan, {}, options.dryRun, options.action,
            tr("Change the install reason of " + count + " package(s)?",
               "Installationsgrund von " + count + " Paket(en) ändern?"));
}

// ---- extras ----

struct ExtrasOptions {
    std::string package;
    std::vector<std::string> add;
    std::vector<std::string> remove;
    bool dryRun = false;
    ActionOptions action;
};

// Serves two purposes with one command: with neither --add nor --remove it lists the extra
// packages, otherwise it plans their change. The ID is parsed before the scan, so that only the
// one manager it names has to be scanned.
void runExtras(Context& context, const ExtrasOptions& options) {
    PackageName name = PackageIDs::parse(options.package);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{name.manager}, false, !options.action.json);
    auto package = PackfileService::installedPackage(report, name.manager, name.identifier);
    // package is dereferenced below in both modes, so this call must end the command when nothing
    // was found.
    if (!package) PackageIDs::requireInstalled({options.package});
    // The listing returns before a plan exists, so it asks no question and --dry-run makes no
    // difference to it.
    if (options.add.empty() && options.remove.empty()) {
        std::vector<std::string> extras = PackageEdits::extras(*package);
        if (options.action.json) {
            // JSON is tested before the empty case, so a tool without extras gives a JSON value
            // and not the sentence meant for readers. OutputOptions is built by hand because the
            // command declares ActionOptions, whose json flag has already been read.
            OutputOptions{true, false}.printJSON(context, extras);
        } else if (extras.empty()) {
            printLine(context,
                      tr(package->id() + " has no extra packages.", package->id() + " hat keine Zusatzpakete."));
        } else {
            // The names go through text::forTerminal here, since they are printed directly. The
            // JSON branch passes them on unchanged.
            for (const auto& extra : extras) printLine(context, text::forTerminal(extra));
        }
        return;
    }
    // Added and removed names go into one plan, so `--add` and `--remove` in the same call are
    // confirmed with a single question.
    ActionPlanner::Plan plan = PackageEdits::planExtras(*package, options.add, options.remove, report);
    runEdit(
        context, plan, {}, options.dryRun, options.action,
        tr("Change the extra packages of " + package->name + "?", "Zusatzpakete von " + package->name + " ändern?"));
}

// ---- variants ----

struct VariantsOptions {
    std::string package;
    std::vector<std::string> set;
    bool dryRun = false;
    ActionOptions action;
};

// Tests the options without a scan, so a wrong ID or a badly written variant is refused before any
// slow work. runVariants relies on the first test, because it looks up the name under MacPorts
// without looking at the manager again.
void checkVariants(const VariantsOptions& options) {
    PackageName name = PackageIDs::parse(options.package);
    if (name.manager != ManagerKind::port)
        throw ValidationError("Only MacPorts ports have variants.", "Nur MacPorts-Ports haben Varianten.");
    for (const auto& change : options.set) {
        // The name reaches MacPorts, which may run with administrator rights: only MacPorts' own form of a
        // variant name passes.
        bool signed_ = change.size() >= 2 && (change.front() == '+' || change.front() == '-');
        // The length test in signed_ comes first, so front() is not called on an empty string and
        // a lone "+" is refused. For "+ssl" the name check sees "ssl"; "ssl" without a sign fails
        // before it. The sign has to be cut off because it is not part of the name.
        if (!signed_ || !PackageEdits::isVariantName(std::string_view(change).substr(1)))
            throw ValidationError("Write variants as +name or -name.", "Varianten als +name oder -name schreiben.");
    }
}

// Prints one row for each variant in the order given. The caller handles an empty list beforehand,
// so the table does not appear with a header alone.
void printVariants(const Context& context, const PortVariants& variants) {
    TextTable table({{tr("Variant", "Variante"), false, false, 4},
                     {"Status", false, false, 4},
                     {tr("Description", "Beschreibung"), false, true, 4, TextTable::Content::description}});
    for (const auto& variant : variants.variants) {
        // A variant can be active, default, both or neither, so the states are collected and
        // joined: "active, default", one word, or an empty cell.
        std::vector<std::string> states;
        if (variant.isActive) states.push_back(tr("active", "aktiv"));
        if (variant.isDefault) states.push_back(tr("default", "Standard"));
        std::string description = variant.description.value_or("");
        // Conflicts have no column of their own and are appended to the description, also when
        // there is none. A variant that excludes ssl and gnutls ends in "(conflicts with ssl,
        // gnutls)".
        if (!variant.conflicts.empty())
            description +=
                tr(" (conflicts with ", " (verträgt sich nicht mit ") + text::join(variant.conflicts, ", ") + ")";
        // An active variant gets a "+" and the others a blank of the same width, so the names stay
        // aligned and the state can be read without colours. The active ssl appears as "+ssl", the
        // inactive one as " ssl".
        table.addRow(
            {{(variant.isActive ? "+" : " ") + variant.name, variant.isActive ? TextStyle::green : TextStyle::plain},
             {text::join(states, ", "), TextStyle::dim},
             {description, TextStyle::plain}});
    }
    printTable(context, table);
}

// Lists the variants without --set and plans a rebuild with it. The scan is fixed to MacPorts,
// which fits because checkVariants has refused IDs of other managers.
void runVariants(Context& context, const VariantsOptions& options) {
    PackageName name = PackageIDs::parse(options.package);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{ManagerKind::port}, false, !options.action.json);
    auto package = PackfileService::installedPackage(report, ManagerKind::port, name.identifier);
    // Both branches below dereference package, so this call must not return when the port is not
    // installed.
    if (!package) PackageIDs::requireInstalled({options.package});
    if (options.set.empty()) {
        // The scan shows which ports are installed; the variants are read separately with the
        // reading runner, and only for this one port.
        PortVariants variants = PackageEdits::variants(*package, report, readingRunner(context));
        // As with the extras, JSON comes before the empty case, so a port without variants still
        // gives a JSON document.
        if (options.action.json)
            OutputOptions{true, false}.printJSON(context, variants);
        else if (variants.variants.empty())
            printLine(context, tr(package->name + " has no variants.", package->name + " hat keine Varianten."));
        else
            printVariants(context, variants);
        return;
    }
    // The planner with its adapters is needed only for a change, so it is built after the listing
    // has returned.
    ActionPlanner planner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context));
    ActionPlanner::Plan plan = PackageEdits::planVariants(*package, options.set, report, planner);
    runEdit(context, plan, {}, options.dryRun, options.action,
            tr("Rebuild " + package->name + " with these variants? This can take a while.",
               package->name + " mit diesen Varianten neu bauen? Das kann dauern."));
}

// ---- tap ----

struct TapChangeOptions {
    std::string name;
    // The add and remove commands share this struct, but only add declares a url argument. For
    // remove it stays empty, and for add an empty value means that no address was typed.
    std::optional<std::string> url;
    bool dryRun = false;
    ActionOptions action;
};

// The common start of the three tap commands. It returns the scan together with the taps, because
// the plans for adding and removing need both. The tap list is worked out first and the report is
// moved into the result afterwards; the other way round PackageEdits::taps would read a report
// that has been moved from.
std::pair<ScanReport, std::vector<HomebrewTap>> readTaps(Context& context, bool json) {
    ScanReport report =
        scanForAction(context, std::set<ManagerKind>{ManagerKind::brew, ManagerKind::cask}, false, !json);
    std::vector<HomebrewTap> taps = PackageEdits::taps(report, readingRunner(context));
    return {std::move(report), std::move(taps)};
}

void runTapList(Context& context, const OutputOptions& output) {
    auto [report, taps] = readTaps(context, output.json);
    // JSON carries the full tap data. The shortening to a few package names further down applies
    // only to the table.
    if (output.json) {
        output.printJSON(context, taps);
        return;
    }
    TextTable table({{"Tap", false, false, 4},
                     {tr("Formulae", "Formeln"), true, false, 4},
                     {"Casks", true, false, 4},
                     {tr("Installed from it", "Daraus installiert"), false, true, 4}});
    for (const auto& tap : taps) {
        // The dash stays for a tap from which nothing is installed, so the cell is not blank.
        std::string installed = "–";
        if (!tap.installedPackages.empty()) {
            // Copies at most the first five names. std::min keeps the end iterator inside the
            // vector when there are fewer: three packages give three names, and seven give "7: "
            // with five names and " …" behind them. The number in front is the full count, so the
            // shortening hides names but not how many there are.
            std::vector<std::string> first(
                tap.installedPackages.begin(),
                tap.installedPackages.begin() +
                    static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, tap.installedPackages.size())));
            installed = std::to_string(tap.installedPackages.size()) + ": " + text::join(first, ", ");
            if (tap.installedPackages.size() > 5) installed += " …";
        }
        // Official taps differ from others by bold type only, while a built-in tap is marked in
        // words, so that mark remains in output without colours.
        table.addRow({{tap.name + (tap.builtIn ? tr(" (built in)", " (fest)") : ""),
                       tap.official ? TextStyle::bold : TextStyle::plain},
                      {std::to_string(tap.formulaCount), TextStyle::dim},
                      {std::to_string(tap.caskCount), TextStyle::dim},
                      {installed, TextStyle::plain}});
    }
    printTable(context, table);
}

// Accepts a name only if it splits into two parts at the slash: me/tools passes, while tools with
// one part and a/b/c with three are refused. The address is optional and is tested only when
// given. Operand::address is called just for its exception, so its result is dropped.
void checkTapAdd(const TapChangeOptions& options) {
    if (text::split(options.name, "/", true).size() != 2)
        throw ValidationError("A tap is written user/repo.", "Ein Tap heißt user/repo.");
    // The address reaches `brew tap`; only a Git address passes.
    if (options.url) try {
            (void)Operand::address(*options.url);
        } catch (const LocalizedError& refused) {
            // Takes over the reason of the refusal in both languages, adds the accepted forms and
            // throws it again as a ValidationError, the same type that the other option checks
            // here use.
            throw ValidationError(refused.english() + ". Give the tap's Git URL (https://…, ssh://…, git@host:path).",
                                  refused.german() +
                                      ". Die Git-URL des Taps angeben (https://…, ssh://…, git@host:pfad).");
        }
}

void runTapAdd(Context& context, const TapChangeOptions& options) {
    auto [report, taps] = readTaps(context, options.action.json);
    // The plan gets the current taps and the scan besides the name, so it is made against what is
    // tapped now. The name has already passed the user/repo test in checkTapAdd.
    ActionPlanner::Plan plan = PackageEdits::planTap(options.name, options.url, taps, report);
    runEdit(context, plan, {}, options.dryRun, options.action,
            tr("Add the tap " + options.name + "? Its formulae and casks can then be installed.",
               "Tap " + options.name + " einbinden? Seine Formeln und Casks lassen sich dann installieren."));
}

// Unlike adding, removing has no check of its own at registration. The name is compared with the
// taps that were read, which also catches a badly written one.
void runTapRemove(Context& context, const TapChangeOptions& options) {
    auto [report, taps] = readTaps(context, options.action.json);
    // Tested before planning, so an unknown tap is answered in plain words and planUntap is not
    // asked about a tap that is absent from the list.
    if (!PackageEdits::installedTap(options.name, taps))
        MissingTargets::require({options.name}, {"{} is not tapped.", "{} ist nicht eingebunden.", "{} are not tapped.",
                                                 "{} sind nicht eingebunden."});
    ActionPlanner::Plan plan = PackageEdits::planUntap(options.name, taps, report);
    runEdit(context, plan, {}, options.dryRun, options.action,
            tr("Remove the tap " + options.name + "?", "Tap " + options.name + " entfernen?"));
}

// plural only chooses the help text and has no effect on the run. The reason and extras commands
// pass true, while variants, tap add and tap remove pass false.
void declareDryRun(cli::App& command, bool& dryRun, bool plural) {
    command.add_flag("--dry-run", dryRun, plural ? texts::onlyShowTheCommands() : texts::onlyShowTheCommand());
}

} // namespace

// Declares the reason command. The run callback and the check each hold the shared options, so the
// values the parser writes are the ones that both of them see after this function has returned.
void registerReasonCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ReasonOptions>();
    cli::App* command = commandLine.addCommand(
        root, "reason",
        tr("Change why Homebrew thinks a package is installed (on request or as a dependency).",
           "Ändern, warum Homebrew ein Paket für installiert hält (auf Wunsch oder als Abhängigkeit)."),
        [&commandLine, options] { runReason(commandLine.context(), *options); });
    command->footer(tr("Packages marked as a dependency are removed by Clean Up (brew autoremove) once "
                       "nothing needs them any "
                       "more; packages installed on request are kept. Uses `brew tab`.\n\nExamples:\n",
                       "Als Abhängigkeit markierte Pakete entfernt Aufräumen (brew autoremove), sobald sie "
                       "nichts mehr braucht; "
                       "auf Wunsch installierte bleiben. Nutzt `brew tab`.\n\nBeispiele:\n") +
                    "  brindlewick reason brew:openssl@3 --explicit\n"
                    "  brindlewick reason brew:libpng brew:jpeg-turbo --dependency --dry-run");
    command->add_option("packages", options->packages, tr("Homebrew package IDs.", "Homebrew-Paket-IDs."))->required();
    command->add_flag("--explicit", options->explicitly,
                      tr("Mark as installed on request (kept).", "Als auf Wunsch installiert markieren (bleibt)."));
    command->add_flag("--dependency", options->dependency,
                      tr("Mark as a dependency (Clean Up may remove it).",
                         "Als Abhängigkeit markieren (Aufräumen darf es entfernen)."));
    declareDryRun(*command, options->dryRun, true);
    options->action.declare(*command);
    commandLine.addCheck(*command, [options] {
        // One comparison covers both wrong uses: with neither flag both are false, and with both
        // flags both are true. Only unequal values, meaning exactly one flag, go on to runReason.
        if (options->explicitly == options->dependency)
            throw ValidationError("Pass --explicit or --dependency.", "--explicit oder --dependency angeben.");
    });
}

void registerExtrasCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ExtrasOptions>();
    cli::App* command = commandLine.addCommand(
        root, "extras",
        tr("Extra packages inside a pipx or uv tool's environment (plugins, optional dependencies).",
           "Zusatzpakete in der Umgebung eines pipx- oder uv-Tools (Plugins, optionale Abhängigkeiten)."),
        [&commandLine, options] { runExtras(commandLine.context(), *options); });
    command->footer(tr("pipx uses inject / uninject; uv reinstalls the tool with the complete --with "
                       "list.\n\nExamples:\n",
                       "pipx nutzt inject / uninject; uv installiert das Tool mit der vollständigen --with-Liste "
                       "neu.\n\nBeispiele:\n") +
                    "  brindlewick extras pipx:mkdocs\n"
                    "  brindlewick extras pipx:mkdocs --add mkdocs-material\n"
                    "  brindlewick extras uv:ruff --remove tomli --dry-run");
    command->add_option("package", options->package, tr("pipx or uv package ID.", "pipx- oder uv-Paket-ID."))
        ->required();
    // Neither list is required, because leaving out both is how the user asks for the listing.
    command->add_option("--add", options->add, tr("Packages to add.", "Hinzuzufügende Pakete."));
    command->add_option("--remove", options->remove, tr("Packages to remove.", "Zu entfernende Pakete."));
    declareDryRun(*command, options->dryRun, true);
    options->action.declare(*command);
    // The manager can be told from the ID alone, so the check parses it and refuses other managers
    // before a scan starts. runExtras parses the same text again and can rely on getting pipx or
    // uv.
    commandLine.addCheck(*command, [options] {
        PackageName name = PackageIDs::parse(options->package);
        if (name.manager != ManagerKind::pipx && name.manager != ManagerKind::uv)
            throw ValidationError("Only pipx and uv tools have extra packages.",
                                  "Nur pipx- und uv-Tools haben Zusatzpakete.");
    });
}

void registerVariantsCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<VariantsOptions>();
    cli::App* command =
        commandLine.addCommand(root, "variants",
                               tr("Show or change the build variants of a MacPorts port.",
                                  "Die Build-Varianten eines MacPorts-Ports zeigen oder ändern."),
                               [&commandLine, options] { runVariants(commandLine.context(), *options); });
    command->footer(tr("Changing variants rebuilds the port (port upgrade --enforce-variants) and keeps the other "
                       "variants it was built with.\n\nExamples:\n",
                       "Andere Varianten bauen den Port neu (port upgrade --enforce-variants); die übrigen "
                       "Varianten, mit denen er gebaut wurde, bleiben.\n\nBeispiele:\n") +
                    "  brindlewick variants port:ffmpeg\n"
                    "  brindlewick variants port:ffmpeg --set +nonfree -x11 --dry-run");
    command->add_option("package", options->package, tr("MacPorts package ID.", "MacPorts-Paket-ID."))->required();
    // The option is kept in a variable because acceptDashValues needs it. Unlike the other options
    // here, its values may begin with a dash.
    cli::Option* set =
        command->add_option("--set", options->set, tr("Changes like +ssl -gnutls.", "Änderungen wie +ssl -gnutls."));
    // Without this the "-x11" in `--set +nonfree -x11` would look like an option of its own to the
    // parser and not like a second value of --set.
    commandLine.acceptDashValues(*command, *set);
    declareDryRun(*command, options->dryRun, false);
    options->action.declare(*command);
    commandLine.addCheck(*command, [options] { checkVariants(*options); });
}

// Builds the tap group with "list" as its default, so a plain `brindlewick tap` lists the taps.
// The three commands have separate option structs, which keeps a value given to one from reaching
// another.
void registerTapCommand(CommandLine& commandLine, cli::App& root) {
    cli::App* group = commandLine.addGroup(
        root, "tap", tr("Homebrew taps: list, add, remove.", "Homebrew-Taps: auflisten, einbinden, entfernen."),
        "list");
    group->footer(tr("A tap is an extra source of formulae and casks (user/repo on GitHub or any Git URL). A tap from "
                     "which packages are installed is not removed.\n\nExamples:\n",
                     "Ein Tap ist eine zusätzliche Quelle für Formeln und Casks (user/repo auf GitHub oder eine "
                     "Git-URL). Ein Tap, aus dem Pakete installiert sind, wird nicht entfernt.\n\nBeispiele:\n") +
                  "  brindlewick tap\n"
                  "  brindlewick tap add homebrew/cask-fonts\n"
                  "  brindlewick tap add me/tools https://git.example.com/me/homebrew-tools.git\n"
                  "  brindlewick tap remove homebrew/cask-fonts");

    auto output = std::make_shared<OutputOptions>();
    cli::App* list = commandLine.addCommand(
        *group, "list", tr("List the taps and what comes from them.", "Die Taps auflisten und was daraus stammt."),
        [&commandLine, output] { runTapList(commandLine.context(), *output); });
    output->declare(*list);

    auto add = std::make_shared<TapChangeOptions>();
    cli::App* addCommand =
        commandLine.addCommand(*group, "add", tr("Add a tap (brew tap).", "Einen Tap einbinden (brew tap)."),
                               [&commandLine, add] { runTapAdd(commandLine.context(), *add); });
    addCommand->add_option("name", add->name, "user/repo")->required();
    // Both arguments of tap add are positional and are filled in the order of their declaration,
    // so the address has to be declared after the name. It is not required, which lets `tap add
    // homebrew/cask-fonts` work without one.
    addCommand->add_option("url", add->url, tr("Git URL, if not on GitHub.", "Git-URL, falls nicht auf GitHub."));
    declareDryRun(*addCommand, add->dryRun, false);
    add->action.declare(*addCommand);
    // Only add needs this check before its run, because its name and address may concern a tap
    // that is not yet known. runTapRemove compares its name with the installed taps instead.
    commandLine.addCheck(*addCommand, [add] { checkTapAdd(*add); });

    auto remove = std::make_shared<TapChangeOptions>();
    cli::App* removeCommand =
        commandLine.addCommand(*group, "remove", tr("Remove a tap (brew untap).", "Einen Tap entfernen (brew untap)."),
                               [&commandLine, remove] { runTapRemove(commandLine.context(), *remove); });
    removeCommand->add_option("name", remove->name)->required();
    declareDryRun(*removeCommand, remove->dryRun, false);
    remove->action.declare(*removeCommand);
}

} // namespace brindlewick
