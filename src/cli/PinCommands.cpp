/*
 * Pins and unpins packages and lists the pins. Without --native the commands change the tool's own
 * PinStore and print the result; with it they scan the installed package, plan a `brew pin` or
 * `brew unpin` and pass the plan to runPlan. Both ways start from the same PackageReference,
 * resolved during parsing and again when the command runs. Access to the store by pin and unpin
 * goes through changePins, which turns a failure into an error naming the file. The options sit
 * behind shared pointers, since the parser fills them and the callbacks read them later.
 */
#include "cli/PinCommands.hpp"

#include <memory>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/StateFiles.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/PlanRunner.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/config/PinStore.hpp"
#include "core/output/LocalDates.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextTable.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Shared by pin and unpin. `yes` is read only on the --native path, where runPlan receives it;
// changing the tool's own store asks nothing.
struct PinOptions {
    PackageReference package;
    bool native = false;
    bool yes = false;
    bool json = false;
};

// A pins file that exists but cannot be read or decoded is never written over: the command ends with the
// file named, and the file stays as it was.
template <class Change> bool changePins(const PinStore& store, Change&& change) {
    // The result of the change is passed through: true when the store was changed, false when
    // there was nothing to do. Only a LocalizedError is reworded; other exceptions leave as they
    // are.
    try {
        return change();
    } catch (const LocalizedError& error) {
        std::string file = store.fileURL().string();
        throw CLIError(tr("The pins file “" + file + "” could not be read or written; nothing was changed (" +
                              error.message() + ")",
                          "Die Pin-Datei „" + file +
                              "“ konnte nicht gelesen oder geschrieben werden; nichts wurde "
                              "geändert (" +
                              error.message() + ")"));
    }
}

// Homebrew's own pin or its release, planned for the installed package and run as an action.
void runNativePin(Context& context, const PinOptions& options, bool pin) {
    // Taken before the scan, so the plan below is built and run under the same lock.
    holdActionLock(context, options.json, ActionSummary::Action::edit);
    PackageName name = options.package.resolve();
    PackageIDs::checkForManager(name); // `unpin` takes any stored ID; Homebrew gets only a valid one

    // Only the manager of the named package is scanned, as the plan needs nothing from the others.
    ScanReport report = scanForAction(context, std::set<ManagerKind>{name.manager}, false, !options.json);
    auto installed = PackfileService::installedPackage(report, name.manager, name.identifier);
    // The list passed here is never empty, so this call throws and `installed` can be used without
    // a check from here on.
    if (!installed) PackageIDs::requireInstalled({ManagedPackage::makeID(name.manager, name.identifier)});
    ActionPlanner::Plan plan;
    // A refusal becomes a skipped entry in the plan and not an exception, so runPlan reports it in
    // the same way as in other actions, as text or as events.
    auto skip = [&](std::string reason) {
        plan.skipped.push_back(ActionSummary::Skipped{installed->id(), std::move(reason), std::nullopt});
    };
    bool homebrew = installed->manager() == ManagerKind::brew || installed->manager() == ManagerKind::cask;
    // A pin counts here only if its source is Homebrew itself. A package pinned just in the tool's
    // own store can therefore still be pinned natively.
    bool pinned = installed->pin.isPinned && installed->pin.source == ManagedPackage::PinState::Source::native;
    auto brew = ActionPlanner::executable(installed->manager(), report);
    // The order decides which reason is given: first what can never work (another manager, a
    // cask), then a pin that already has the wanted state, then a missing brew. For npm:typescript
    // the first case applies, and the plan holds one skipped entry and no command.
    if (!homebrew) {
        skip(tr("only Homebrew has its own pins – use a Brindlewick pin",
                "nur Homebrew hat eigene Pins – einen Brindlewick-Pin verwenden"));
    } else if (installed->manager() == ManagerKind::cask) {
        // `brew pin` takes formulae only; a cask is never pinned in Homebrew.
        skip(tr("Homebrew cannot pin casks – use a Brindlewick pin",
                "Homebrew kann Casks nicht pinnen – einen Brindlewick-Pin verwenden"));
    } else if (pin && pinned) {
        skip(tr("already pinned in Homebrew", "bereits in Homebrew gepinnt"));
    } else if (!pin && !pinned) {
        skip(tr("not pinned in Homebrew", "nicht in Homebrew gepinnt"));
    } else if (!brew) {
        // Tested before the last branch, which dereferences `brew`.
        skip(tr("Homebrew is not installed", "Homebrew ist nicht installiert"));
    } else {
        PlannedCommand command;
        command.manager = installed->manager();
        command.executable = *brew;
        // The verb comes first and the name is added after it, so pinning brew:wget runs `brew pin
        // wget`.
        command.arguments = {pin ? Option("pin") : Option("unpin")};
        if (installed->manager() == ManagerKind::cask) command.arguments.add("--cask");
        try {
            // The name reported by the scan is turned into an operand here; one that is refused
            // throws, and the package is skipped with that reason.
            command.arguments.add(Operand::name(installed->identifier()));
        } catch (const LocalizedError& error) {
            skip(error.message());
            // Emptied arguments are the sign for the test further down that this command must not
            // be queued. Without it, brew would be called with the verb and no package.
            command.arguments = {};
        }
        command.privilege = PrivilegeRequirement::none;
        command.packageIDs = {installed->id()};
        command.title =
            pin ? tr("Pinning " + installed->name + " in Homebrew", "Pinne " + installed->name + " in Homebrew")
                : tr("Releasing the Homebrew pin of " + installed->name,
                     "Löse den Homebrew-Pin von " + installed->name);
        // Filled arguments mean that the operand was accepted; a plan thus holds either one
        // command or one skipped entry.
        if (!command.arguments.empty()) plan.commands.push_back(std::move(command));
    }
    PlanRun run;
    run.summary.action = ActionSummary::Action::edit;
    run.options = ActionOptions{options.json, options.yes};
    // The question is set even when the plan holds no command; whether to ask is left to runPlan.
    run.question = pin ? tr("Pin " + installed->name + " in Homebrew?", installed->name + " in Homebrew pinnen?")
                       : tr("Release the Homebrew pin of " + installed->name + "?",
                            "Homebrew-Pin von " + installed->name + " lösen?");
    runPlan(context, plan, run);
}

// The package's pin as the `pins --json` form: an array holding its entry, empty once it is unpinned.
void printPinJSON(const Context& context, const PinStore& store, const std::string& id) {
    std::vector<PinStore::Entry> entries;
    // Nothing is changed here. The wrapper is used for its error, and the returned true only
    // satisfies its signature.
    changePins(store, [&] {
        entries = store.entries();
        return true;
    });
    // Compared with the ID built by makeID and not with the text made for the terminal, which may
    // differ from it.
    std::erase_if(entries, [&id](const PinStore::Entry& entry) { return entry.id != id; });
    // The values are `json` and `compact`, so this prints the indented form.
    OutputOptions{true, false}.printJSON(context, entries);
}

// Pinning twice is no error: the second call changes nothing and says that the package is already
// pinned.
void runPin(Context& context, const PinOptions& options) {
    if (options.native) return runNativePin(context, options, true);
    PackageName name = options.package.resolve();
    std::string id = ManagedPackage::makeID(name.manager, name.identifier);
    PinStore store(PinStore::defaultURL(context), context.now);
    bool added = changePins(store, [&] { return store.pin(name.manager, name.identifier); });
    // Printed whether the pin is new or was there before, so a script gets the entry in both
    // cases.
    if (options.json) return printPinJSON(context, store, id);
    std::string shown = text::forTerminal(id);
    context.output() << (added ? tr("📌 Pinned " + shown, "📌 " + shown + " gepinnt")
                               : tr(shown + " is already pinned", shown + " ist bereits gepinnt"))
                     << "\n"
                     << std::flush;
}

// Whether the formula is pinned by Homebrew's own pin, which only `--native` releases. Listing Homebrew is
// only worth it once the tool's own pin was not there; a listing that fails answers no.
bool homebrewPinned(const Context& context, const PackageName& name) {
    // Casks and other managers are answered without a scan, as `brew pin` takes formulae only.
    if (name.manager != ManagerKind::brew) return false;
    const ActionScanners& scanners = ActionContext::scanners();
    // The scanner is a replaceable function that may be unset, and calling an empty one would
    // throw.
    if (!scanners.scan) return false;
    try {
        ScanReport report = scanners.scan(context, std::set<ManagerKind>{name.manager}, false);
        auto installed = PackfileService::installedPackage(report, name.manager, name.identifier);
        // The package may not be installed at all, so the result is tested before its pin is read.
        return installed && installed->pin.isPinned &&
               installed->pin.source == ManagedPackage::PinState::Source::native;
    } catch (const std::exception&) {
        // The answer only chooses between two error messages, so a failed scan must not hide that
        // the package had no pin.
        return false;
    }
}

// Unlike pinning, removing a pin that is not there is an error, so a mistyped name does not look
// like success.
void runUnpin(Context& context, const PinOptions& options) {
    if (options.native) return runNativePin(context, options, false);
    PackageName name = options.package.resolve();
    std::string id = ManagedPackage::makeID(name.manager, name.identifier);
    PinStore store(PinStore::defaultURL(context), context.now);
    bool removed = changePins(store, [&] { return store.unpin(name.manager, name.identifier); });
    std::string shown = text::forTerminal(id);
    // The scan of Homebrew is slow and sits behind `!removed`, so a successful unpin never waits
    // for it. When the formula is pinned there, the message gives the full command that releases
    // it.
    if (!removed && homebrewPinned(context, name))
        throw CLIError(tr(shown + " has no Brindlewick pin; it is pinned in Homebrew itself: brindlewick unpin " +
                              shellQuoteIfNeeded(shown) + " --native",
                          shown + " hat keinen Brindlewick-Pin; es ist in Homebrew selbst gepinnt: brindlewick unpin " +
                              shellQuoteIfNeeded(shown) + " --native"));
    if (!removed) throw CLIError(tr(shown + " was not pinned", shown + " war nicht gepinnt"));
    // Reached only after a pin was removed, so the filtered list is expected to be empty and a
    // script reads an empty array.
    if (options.json) return printPinJSON(context, store, id);
    context.output() << tr("Unpinned " + shown, "Pin von " + shown + " entfernt") << "\n" << std::flush;
}

// Declares the same arguments for both commands; `pin` changes only the help of --native. What the
// command does is decided by the callback given at registration.
void declarePin(CommandLine& commandLine, cli::App& command, const std::shared_ptr<PinOptions>& options, bool pin) {
    // Called on the object behind the shared pointer, because the package's check keeps its
    // address.
    options->package.declare(commandLine, command);
    command.add_flag("--native", options->native,
                     pin ? tr("Pin in Homebrew itself (brew pin).", "In Homebrew selbst pinnen (brew pin).")
                         : tr("Release the Homebrew pin (brew unpin).", "Den Homebrew-Pin lösen (brew unpin)."));
    addYesFlag(command, options->yes);
    command.add_flag("--json", options->json,
                     tr("Print the package's pin as JSON; with --native: stream NDJSON log events.",
                        "Den Pin des Pakets als JSON ausgeben; mit --native: NDJSON-Log-Events streamen."));
}

} // namespace

// The callback holds its own copy of the shared pointer, which keeps the options alive after this
// function returns.
void registerPinCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<PinOptions>();
    cli::App* command = commandLine.addCommand(
        root, "pin",
        tr("Pin a package so \"update --all\" skips it.", "Paket pinnen, damit \"update --all\" es überspringt."),
        [&commandLine, options] { runPin(commandLine.context(), *options); });
    command->footer(tr("--native uses Homebrew's own pin (brew pin), which also stops `brew upgrade` in Terminal.",
                       "--native nutzt Homebrews eigenen Pin (brew pin), der auch `brew upgrade` im Terminal stoppt."));
    declarePin(commandLine, *command, options, true);
}

void registerUnpinCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<PinOptions>();
    // Lets unpin take a stored ID that today's name rule would refuse. With --native the name is
    // still checked in runNativePin before it reaches Homebrew.
    options->package.removesStoredEntry = true;
    cli::App* command = commandLine.addCommand(
        root, "unpin",
        tr("Remove a pin (--native: Homebrew's own pin).", "Pin entfernen (--native: Homebrews eigenen Pin)."),
        [&commandLine, options] { runUnpin(commandLine.context(), *options); });
    declarePin(commandLine, *command, options, false);
}

// Reads the store only, so neither a lock nor a scan is needed, and native Homebrew pins do not
// appear in the list.
void registerPinsCommand(CommandLine& commandLine, cli::App& root) {
    auto output = std::make_shared<OutputOptions>();
    cli::App* command = commandLine.addCommand(
        root, "pins",
        tr("List Brindlewick pins (native `brew pin`s show up in `scan --pinned-only`).",
           "Brindlewick-Pins auflisten (native `brew pin`s zeigt `scan --pinned-only`)."),
        [&commandLine, output] {
            Context& context = commandLine.context();
            // Opened inside the callback, so the file is looked up when `pins` runs and not while
            // commands are being registered.
            PinStore store(PinStore::defaultURL(context));
            std::vector<PinStore::Entry> entries;
            try {
                entries = store.entries();
            } catch (const LocalizedError& error) {
                // Worded as an unreadable file and not through changePins, whose message speaks of
                // a change that this command never attempts.
                throw CLIError(StateFile::pins().unreadable(store.fileURL(), error) + ".");
            }
            // Stands before the test for an empty list, so without pins a script gets an empty
            // array and not a sentence.
            if (output->json) {
                output->printJSON(context, entries);
                return;
            }
            if (entries.empty()) {
                // The path is shown so that the user can tell which store was read.
                std::string path = store.fileURL().string();
                context.output() << tr("No pins. Store: " + path, "Keine Pins. Speicherort: " + path) << "\n"
                                 << std::flush;
                return;
            }
            TextTable table({{tr("Manager", "Manager"), false, false, 4},
                             {tr("Package", "Paket"), false, true, 4},
                             {tr("Pinned at", "Gepinnt am"), false, false, 4}});
            for (const auto& entry : entries)
                table.addRow({{ManagerKinds::rawValue(entry.manager), TextStyle::dim},
                              {entry.identifier, TextStyle::plain},
                              {LocalDates::moment(entry.pinnedAt, context.environment), TextStyle::dim}});
            // Width and colors are asked of the terminal only now, as the JSON form and the empty
            // list do not need them.
            Terminal terminal(context);
            std::string rendered = table.render(terminal.width(), terminal.colorsEnabled(), terminal.colorDepth());
            // Adds the final line break only if the table did not end with one, so the prompt
            // starts on a new line without a blank one before it.
            if (rendered.empty() || rendered.back() != '\n') rendered += "\n";
            context.output() << rendered << std::flush;
        });
    output->declare(*command);
}

} // namespace brindlewick
