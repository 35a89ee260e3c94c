#include "cli/ImportCommand.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ListedAfterwards.hpp"
#include "cli/ManagerInstallRunner.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PlanRunner.hpp"
#include "cli/Prompt.hpp"
#include "cli/ScanFailures.hpp"
#include "core/Context.hpp"
#include "core/actions/ImportRunner.hpp"
#include "core/actions/Brewfile.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/config/LibraryStore.hpp"
#include "core/config/PinStore.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/TextTable.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/util/HomePaths.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LibraryData.hpp"
#include "models/Packfile.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

struct ImportOptions {
    std::string file = Packfile::defaultFileName;
    std::vector<ManagerKind> managers;
    bool exactVersions = false;
    bool dryRun = false;
    std::optional<std::string> profile;
    bool installManagers = false;
    ActionOptions action;
};

std::string cleanImportText(const std::string& value) {
    return text::withoutInvisibleCharacters(text::validUTF8(value));
}

// The plan of the loaded file. For a Brewfile it says so and carries the lines that were not taken over,
// cleaned of control characters: they are the file's own text and get printed. With `last` nothing plans from
// the file's entries again, so they are moved into the plan instead of copied.
ImportPlan plan(PackfileService::Source& source, const ScanReport& report, const std::string& path,
                const std::optional<std::set<ManagerKind>>& managers, const std::optional<std::string>& profile,
                bool last) {
    ImportPlan result = last
                            ? PackfileService::planImportTakingEntries(source.packfile, report, path, managers, profile)
                            : PackfileService::planImport(source.packfile, report, path, managers, profile);
    if (source.brewfileIgnored) {
        result.format = "brewfile";
        std::vector<std::string> ignored;
        for (const auto& line : *source.brewfileIgnored) ignored.push_back(cleanImportText(line));
        result.ignored = std::move(ignored);
    }
    return result;
}

// The entries the loading refused that this import would have taken: those of the selected managers and, with
// --profile, of that profile of the packfile.
std::vector<ActionSummary::Skipped> refusedEntries(const PackfileService::Source& source,
                                                   const std::optional<std::set<ManagerKind>>& managers,
                                                   const std::optional<std::string>& profile) {
    std::optional<std::set<std::string>> members;
    if (profile && source.packfile.profiles)
        for (const auto& entry : *source.packfile.profiles)
            if (LibraryData::namesMatch(entry.name, *profile)) {
                members = std::set<std::string>(entry.packages.begin(), entry.packages.end());
                break;
            }
    std::vector<ActionSummary::Skipped> kept;
    for (const auto& entry : source.rejected) {
        auto split = PackfileService::splitID(entry.packageId);
        if (managers && (!split || !managers->count(split->first))) continue;
        if (members && !members->count(entry.packageId)) continue;
        kept.push_back(entry);
    }
    return kept;
}

// "Not imported: <text>" for a Brewfile line or an entry the loading refused.
std::string notImported(const std::string& what) { return tr("Not imported: " + what, "Nicht übernommen: " + what); }

std::string rejectedText(const ActionSummary::Skipped& entry) {
    return cleanImportText(entry.packageId) + " – " + cleanImportText(entry.reason);
}

// The Name column: the entry's name, and what is really installed where that differs from it (a tapped
// formula, an App Store number), so a name chosen by whoever wrote the file cannot hide what runs.
std::string nameCell(const Packfile::Entry& entry) {
    std::string name = cleanImportText(entry.name);
    std::string installed = PackfileService::installText(entry);
    if (name.empty()) return installed;
    return installed == name ? name : name + " (" + installed + ")";
}

void printPlan(const Context& context, bool json, const ImportPlan& plan,
               const std::vector<ActionSummary::Skipped>& rejected) {
    if (json) {
        // The entries the loading refused are not imported either: the plan names them with the lines it
        // did not take.
        if (rejected.empty()) {
            context.output() << BrindlewickJSON::encode(plan, false) << "\n" << std::flush;
            return;
        }
        ImportPlan shown = plan;
        if (!shown.ignored) shown.ignored.emplace();
        for (const auto& entry : rejected) shown.ignored->push_back(rejectedText(entry));
        context.output() << BrindlewickJSON::encode(shown, false) << "\n" << std::flush;
        return;
    }
    std::string source = cleanImportText(plan.source);
    std::string out = plan.format == std::optional<std::string>("brewfile")
                          ? "Brewfile: " + source
                          : tr("Packfile: " + source, "Packdatei: " + source);
    std::string already = std::to_string(plan.alreadyInstalled);
    std::string n = std::to_string(plan.toInstall.size());
    out += "\n" +
           tr(already + " already installed · " + n + " to install · ",
              already + " bereits installiert · " + n + " zu installieren · ") +
           trCount(static_cast<long long>(plan.pins.size()), "pin", "pins", "Pin", "Pins");
    context.output() << out << "\n" << std::flush;

    if (!plan.missingManagers.empty()) {
        std::vector<std::string> names;
        for (ManagerKind kind : plan.missingManagers) names.push_back(ManagerKinds::displayName(kind));
        std::string joined = text::join(names, ", ");
        Console::warning(
            context, tr("Not installed right now: " + joined +
                            " – may be provided by the Homebrew section, or add --install-managers.",
                        "Derzeit nicht installiert: " + joined +
                            " – wird evtl. vom Homebrew-Abschnitt nachgeliefert, oder --install-managers angeben."));
    }
    if (plan.ignored)
        for (const auto& line : *plan.ignored) Console::warning(context, notImported(line));
    for (const auto& entry : rejected) Console::warning(context, notImported(rejectedText(entry)));

    if (plan.toInstall.empty()) return;
    Terminal terminal(context);
    TextTable table({{"Manager", false, false, 4},
                     {"Name", false, true, 4},
                     {"Version", false, false, 4, TextTable::Content::version}});
    // A packfile may list hundreds of thousands of packages: their lines are written as they are made.
    auto row = [&plan](std::size_t index) -> std::vector<TextTable::Cell> {
        const Packfile::Entry& entry = plan.toInstall[index];
        return {{ManagerKinds::rawValue(entry.manager), TextStyle::dim},
                {nameCell(entry), TextStyle::plain},
                {entry.version ? cleanImportText(*entry.version) : "–", TextStyle::dim}};
    };
    context.output() << "\n";
    table.write(context.output(), plan.toInstall.size(), row, terminal.width(), terminal.colorsEnabled(),
                terminal.colorDepth());
    context.output() << std::flush;
}

// What of the packfile's notes and profiles (with --profile only the profiles of that name) library.json takes.
// Package IDs of notes and profiles and the profiles' names are checked as typed ones are (and kept in the same
// form); one that does not pass is left out and named in `refused`, in a form that shows which one it was.
struct LibraryPart {
    bool given = false; // the packfile has notes or profiles
    std::map<std::string, std::string> notes;
    std::vector<Packfile::ProfileEntry> profiles;
    std::vector<ActionSummary::Skipped> refused;
};

LibraryPart libraryPart(const Packfile& packfile, const std::optional<std::string>& profile) {
    LibraryPart part;
    part.given = packfile.notes || packfile.profiles;
    auto checked = [&](const std::string& id) -> std::optional<std::string> {
        try {
            return PackageIDs::normalizeForManager({id}).front();
        } catch (const ValidationError& error) {
            part.refused.push_back({text::withInvisiblesEscaped(id), cleanImportText(error.what()), std::nullopt});
            return std::nullopt;
        }
    };
    for (const auto& [id, text] : packfile.notes.value_or(std::map<std::string, std::string>{}))
        if (auto normalized = checked(id)) part.notes.emplace(*normalized, text);
    if (packfile.profiles)
        for (const auto& entry : *packfile.profiles)
            if (!profile || LibraryData::namesMatch(entry.name, *profile)) {
                if (auto problem = LibraryError::nameProblem(entry.name)) {
                    part.refused.push_back({text::withInvisiblesEscaped(entry.name), problem->message(), std::nullopt});
                    continue;
                }
                Packfile::ProfileEntry kept = entry;
                kept.packages.clear();
                for (const auto& id : entry.packages)
                    if (auto normalized = checked(id)) kept.packages.push_back(*normalized);
                part.profiles.push_back(std::move(kept));
            }
    return part;
}

// Merges the part into library.json. A failure — above all a library.json that exists but cannot be read,
// which the store never writes over — comes back as a warning for the summary.
std::optional<ActionSummary::Skipped> mergeLibrary(const Context& context, const LibraryPart& part) {
    if (!part.given) return std::nullopt;
    LibraryStore store(LibraryStore::defaultURL(context), context.now);
    try {
        store.merge(part.notes, part.profiles);
    } catch (const std::exception& error) {
        std::string message = cleanImportText(error.what());
        return ActionSummary::Skipped{LibraryStore::fileName,
                                      tr("notes and profiles were not merged: " + message,
                                         "Notizen und Profile wurden nicht übernommen: " + message),
                                      std::nullopt};
    }
    return std::nullopt;
}

void runImport(Context& context, const ImportOptions& options) {
    fs::path path = expandTilde(options.file, context.homeDirectory);
    if (path.is_relative()) path = context.workingDirectory / path;
    path = path.lexically_normal();
    PackfileService::Source source = PackfileService::loadAny(path);

    std::optional<std::set<ManagerKind>> managers = managerSelection(options.managers);
    ScanReport report = scanForAction(context, managers, false, !options.action.json);
    // Once managers are installed the Mac is planned again, from the same entries.
    bool mayPlanAgain = options.installManagers && !options.dryRun;
    ImportPlan importPlan = plan(source, report, path.string(), managers, options.profile, !mayPlanAgain);
    // Entries of a manager whose scan failed may well be installed: they are not installed again, and the
    // import fails for them.
    std::vector<std::string> unscanned;
    auto setAsideUnscanned = [&] {
        ScanFailures failures(report, false);
        unscanned.clear();
        std::erase_if(importPlan.toInstall, [&](const Packfile::Entry& entry) {
            if (!failures.contains(entry.manager)) return false;
            unscanned.push_back(entry.id());
            return true;
        });
        return failures;
    };
    ScanFailures failures = setAsideUnscanned();
    std::vector<ActionSummary::Skipped> refused = refusedEntries(source, managers, options.profile);
    LibraryPart library = libraryPart(source.packfile, options.profile);
    // A plan names all that the import would refuse: its notes and profiles as well.
    std::vector<ActionSummary::Skipped> planned = refused;
    planned.insert(planned.end(), library.refused.begin(), library.refused.end());

    EventPrinter printer(context, options.action.json);
    auto sink = printer.sink();

    // The package managers the packfile needs and this Mac lacks are installed first; when that installed
    // any, the Mac is scanned and planned again, so their packages can follow in the same run.
    std::optional<ActionSummary> managerSummary;
    if (options.installManagers && !importPlan.missingManagers.empty()) {
        std::vector<ManagerKind> installable;
        for (ManagerKind kind : importPlan.missingManagers)
            if (ManagerKinds::isInstallable(kind)) installable.push_back(kind);
        ManagerInstallRunner installer{context, false, true, options.dryRun, options.action, printer};
        managerSummary = installer.run(installable);
        if (!options.dryRun && !managerSummary->succeeded.empty()) {
            report = scanForAction(context, managers, false, !options.action.json);
            importPlan = plan(source, report, path.string(), managers, options.profile, true);
            failures = setAsideUnscanned();
        }
    }

    if (options.dryRun) {
        printPlan(context, options.action.json, importPlan, planned);
        if (!unscanned.empty()) throw ExitCodeError(1);
        return;
    }
    // Only the managers the import needs: a failed scan elsewhere does not concern it.
    std::set<ManagerKind> needed;
    for (const auto& id : unscanned)
        if (auto split = PackfileService::splitID(id)) needed.insert(split->first);
    ActionSummary unscannedSummary;
    unscannedSummary.failed = unscanned;
    failures.record(context, printer, unscannedSummary, needed);

    // What the summary says besides the runner's outcome: the entries the loading refused and the Brewfile
    // lines that were not taken over (with --yes the plan that lists them is never shown).
    auto complete = [&](ActionSummary& summary) {
        summary.failed.insert(summary.failed.begin(), unscannedSummary.failed.begin(), unscannedSummary.failed.end());
        for (const auto& failure : unscannedSummary.failures)
            summary.addFailureReason(failure.packageId, failure.reason);
        summary.skipped.insert(summary.skipped.begin(), refused.begin(), refused.end());
        if (importPlan.ignored)
            for (const auto& line : *importPlan.ignored)
                summary.warnings.push_back(
                    ActionSummary::Skipped{Brewfile::sourceOf(line), notImported(line), std::nullopt});
    };

    // An entry its manager does not list once the installs have run was not installed, whatever the command's
    // exit status said: it fails (its pin is still applied, for when it is there). The others are pinned under
    // the IDs their manager lists them by.
    auto listedAfterwards = [&](ActionSummary& summary) {
        return ListedAfterwards::failWhereNot(
            context, printer, summary, [](const std::string&, const ManagedPackage* listed) {
                return listed ? std::nullopt
                              : std::optional<std::string>(
                                    tr("not installed after the import", "nach dem Import nicht installiert"));
            });
    };
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    ImportRunner runner(ActionPlanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context)),
                        actionExecutor(context), PinStore(PinStore::defaultURL(context), context.now), locator,
                        context.now);
    // Merges the library unless the action was cancelled (a failed package does not stop it) and ends the
    // action; a merge that failed is a failure of the import.
    auto finish = [&](ActionSummary& summary, const std::optional<std::string>& message) {
        complete(summary);
        std::optional<std::int32_t> failure;
        if (!summary.cancelled) {
            if (auto problem = mergeLibrary(context, library)) {
                summary.warnings.push_back(*problem);
                failure = 1;
            }
            summary.warnings.insert(summary.warnings.end(), library.refused.begin(), library.refused.end());
        }
        printer.finish(summary, message, failure);
    };

    if (importPlan.toInstall.empty()) {
        // Nothing to install, but the pins still belong to this Mac: the runner only applies them.
        ActionSummary summary =
            runner.run(importPlan, report, options.exactVersions, ActionSummary::Action::import, sink);
        std::optional<std::string> message;
        if (unscannedSummary.failed.empty())
            message = tr("Everything in the packfile is already installed.",
                         "Alles aus der Packdatei ist bereits installiert.");
        finish(summary, message);
        return;
    }

    if (!options.action.yes) {
        if (options.action.json || !context.terminal.stdinIsTerminal || !Prompt::terminalAvailable())
            confirmationRequired(context, options.action.json, ActionSummary::Action::import);
        printPlan(context, false, importPlan, planned);
        context.output() << "\n" << std::flush;
        std::string n = std::to_string(importPlan.toInstall.size());
        if (!askToGoOn(context, tr("Install " + n + " packages?", n + " Pakete installieren?"))) return;
    }

    ActionSummary summary =
        runner.run(importPlan, report, options.exactVersions, ActionSummary::Action::import, sink, listedAfterwards);
    // The managers installed (or not) on the way count as part of the import.
    if (managerSummary) {
        summary.succeeded.insert(summary.succeeded.begin(), managerSummary->succeeded.begin(),
                                 managerSummary->succeeded.end());
        summary.failed.insert(summary.failed.begin(), managerSummary->failed.begin(), managerSummary->failed.end());
        for (const auto& failure : managerSummary->failures)
            summary.addFailureReason(failure.packageId, failure.reason);
    }
    finish(summary, std::nullopt);
}

} // namespace

void registerImportCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ImportOptions>();
    cli::App* command =
        commandLine.addCommand(root, "import",
                               tr("Install everything listed in a packfile or Brewfile that is not installed yet.",
                                  "Alles aus einer Packdatei oder einem Brewfile installieren, was noch fehlt."),
                               [&commandLine, options] { runImport(commandLine.context(), *options); });
    command->footer(
        tr("Managers are processed in order brew → cask → npm → pip → pipx → gem → mas, so tools installed by Homebrew "
           "(node, pipx, mas …) are available for the later sections.\n\nExamples:\n"
           "  brindlewick import Brindlewick.json --dry-run\n"
           "  brindlewick import Brindlewick.json --yes\n"
           "  brindlewick import Brindlewick.json -m brew -m cask --exact-versions\n"
           "  brindlewick import ~/dotfiles/Brewfile --dry-run",
           "Die Manager werden in der Reihenfolge brew → cask → npm → pip → pipx → gem → mas abgearbeitet, damit von "
           "Homebrew installierte Tools (node, pipx, mas …) für die späteren Abschnitte bereitstehen.\n\nBeispiele:\n"
           "  brindlewick import Brindlewick.json --dry-run\n"
           "  brindlewick import Brindlewick.json --yes\n"
           "  brindlewick import Brindlewick.json -m brew -m cask --exact-versions\n"
           "  brindlewick import ~/dotfiles/Brewfile --dry-run"));
    command
        ->add_option("file", options->file,
                     tr("Packfile or Brewfile to import (recognised by its content).",
                        "Zu importierende Packdatei oder Brewfile (am Inhalt erkannt)."))
        ->check(fileNames());
    addManagerOption(*command, options->managers);
    command->add_flag("--exact-versions", options->exactVersions,
                      tr("Install the exported versions where the manager supports it (npm, pip, pipx, gem).",
                         "Die exportierten Versionen installieren, wo der Manager das kann (npm, pip, pipx, gem)."));
    command->add_flag("--dry-run", options->dryRun, texts::onlyShowWhatWouldBeInstalled());
    command->add_option(
        "--profile", options->profile,
        tr("Only the packages of this profile in the packfile.", "Nur die Pakete dieses Profils aus der Packdatei."));
    command->add_flag("--install-managers", options->installManagers,
                      tr("First install package managers the packfile needs but this Mac lacks (Homebrew included).",
                         "Zuerst Paketmanager installieren, die die Packdatei braucht und die hier fehlen (auch "
                         "Homebrew)."));
    options->action.declare(*command);
}

} // namespace brindlewick
