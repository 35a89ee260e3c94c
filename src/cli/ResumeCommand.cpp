/*
 * Reads the journal of an action that was cut off and then reports it, forgets it or repeats it in
 * a child process. An unreadable journal is settled first, then `--check`, then `--discard`, and
 * the repeat comes last. Before a repeat, the stored words are checked against the registered
 * commands, the journal is asked for processes that still live, and the flags of this call are
 * merged in. Problems leave as exceptions with a message for the user, and a child's failure
 * leaves as its exit code.
 */
#include "cli/StateFiles.hpp"
#include "cli/ResumeCommand.hpp"

#include <algorithm>
#include <memory>
#include <ostream>
#include <system_error>
#include <unistd.h>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionJournal.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/output/LocalDates.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// The flags are bound to these fields and read when the command runs. With both flags set
// `--check` wins and nothing is removed, except with an unreadable journal, where `--discard`
// decides.
struct ResumeOptions {
    bool check = false;
    bool discard = false;
    ActionOptions action;
};

std::string nothingCutOff() { return tr("No action was cut off.", "Keine Aktion wurde unterbrochen."); }

// Runs this same program again with the given words, waits for it and returns its exit code. It
// throws before starting anything when the program's own path cannot be found.
int runChild(const Context& context, const std::vector<std::string>& arguments) {
    auto self = platform::ownExecutable();
    if (!self)
        throw CLIError(tr("Brindlewick cannot tell where its own program is.",
                          "Brindlewick kann nicht feststellen, wo sein eigenes Programm liegt."));
    SpawnRequest request;
    request.executable = *self;
    request.arguments = arguments;
    // Environment and folder come from the context of this call; the journal contributes only the
    // words of the command line.
    request.environment = context.environment.variables();
    request.workingDirectory = context.workingDirectory;
    // The repeat is the user's own run: same terminal, same foreground group, same streams.
    request.ownProcessGroup = false;
    // Standard input stays connected, so the repeated command can still read what the user types.
    request.stdinFromNull = false;
    request.captureStdout = false;
    request.captureStderr = false;
    request.stdoutTarget = STDOUT_FILENO;
    request.stderrTarget = STDERR_FILENO;
    try {
        // Both output callbacks are empty because nothing is captured: the child writes straight
        // to the two descriptors set above.
        ChildProcess child(request);
        auto outcome = child.supervise(
            std::nullopt, -1, std::chrono::seconds(2), [](std::string_view) {}, [](std::string_view) {});
        return exitCodeOf(outcome.status);
    } catch (const std::system_error& error) {
        // A system error from starting or supervising the child is reported as a launch failure
        // that shows the command line; exceptions of other types pass through unchanged.
        throw ProcessError::launchFailed(displayCommand(request.executable.string(), arguments),
                                         error.code().message());
    }
}

// Removes the journal, and says so only once it is gone: what is at its path and cannot be removed (a folder
// put there, a file the user may not delete) is named with what to do, and the command fails.
void forget(const Context& context, const ActionJournal& journal, bool json) {
    if (auto failure = journal.discard()) {
        std::string path = journal.fileURL().string();
        throw CLIError(tr("The journal “" + path + "” could not be removed (" + failure->message() +
                              "). Nothing was forgotten; move it out of the way yourself, then run: brindlewick "
                              "resume --check",
                          "Die Journaldatei „" + path + "“ konnte nicht entfernt werden (" + failure->message() +
                              "). Nichts wurde vergessen; räume sie selbst beiseite, dann ausführen: brindlewick "
                              "resume --check"));
    }
    // With `--json` a successful removal prints nothing.
    if (!json) context.output() << tr("Forgotten.", "Vergessen.") << "\n" << std::flush;
}

// Each branch ends the function itself, so the repeat at the bottom is reached only with a
// readable journal, a found action and neither `--check` nor `--discard`.
void run(CommandLine& commandLine, Context& context, const ResumeOptions& options) {
    ActionJournal journal(ConfigFolder::resolve(context));
    bool json = options.action.json;
    // A journal that is there but cannot be read is never taken for "nothing was cut off".
    if (auto damaged = journal.readError()) {
        // --discard is offered only where it would remove what is there; a folder it leaves alone.
        if (!options.discard)
            throw CLIError(StateFile::journal().unreadable(journal.fileURL(), *damaged) +
                           (journal.discardRefusal()
                                ? tr(". Move it out of the way yourself.", ". Räume sie selbst beiseite.")
                                : tr(". Remove it with: brindlewick resume --discard",
                                     ". Entfernen mit: brindlewick resume --discard")));
        // There is no action to look up in a journal that cannot be read, so the removal runs
        // without the steps below. It still throws when the path cannot be cleared.
        forget(context, journal, json);
        return;
    }
    // One lookup serves all three uses. An empty result means there is nothing to show, forget or
    // repeat, and each branch below has to handle that before it dereferences `found`.
    auto found = journal.interrupted(ActionJournal::bootTime());
    if (options.check) {
        // The JSON form prints exactly one value, the action or the bare word null, and leaves out
        // the hint and the refusal, so the output stays parseable.
        if (json) {
            context.output() << (found ? BrindlewickJSON::encode(*found, false) : std::string("null")) << "\n"
                             << std::flush;
            return;
        }
        if (!found) {
            context.output() << nothingCutOff() << "\n" << std::flush;
            return;
        }
        Terminal terminal(context);
        // `resume` is offered only for an action it would repeat; for one it refuses (a removal of a manager),
        // its refusal is shown instead, and forgetting is what is left.
        auto refusal = Resume::refusal(found->arguments, commandLine.root());
        std::string hint =
            refusal ? *refusal + "\n" +
                          tr("Forget it: brindlewick resume --discard", "Vergessen: brindlewick resume --discard")
                    : tr("Continue: brindlewick resume · forget: brindlewick resume --discard",
                         "Fortsetzen: brindlewick resume · vergessen: brindlewick resume --discard");
        context.output() << Resume::describe(*found, context.environment) << "\n"
                         << TextStyles::apply(TextStyle::dim, hint, terminal.colorsEnabled(), terminal.colorDepth())
                         << "\n"
                         << std::flush;
        return;
    }
    // Both `--discard` and a plain `resume` end here without an error when there is no action, so
    // running either of them again does no harm. With `--json` they print nothing.
    if (!found) {
        if (!json) context.output() << nothingCutOff() << "\n" << std::flush;
        return;
    }
    // This stands before the refusal and the check for live processes on purpose: an action that
    // may not be repeated must still be possible to forget.
    if (options.discard) {
        forget(context, journal, json);
        return;
    }
    // The journal is a file: what it holds is checked as if typed before it runs again. Only the commands
    // that can be resumed, and only their own options.
    if (auto problem = Resume::refusal(found->arguments, commandLine.root())) throw CLIError(*problem);
    // A child of the cut-off action that lives on (its tool was killed) may still be changing the very
    // packages the repeat would touch: the repeat waits for it.
    auto alive = journal.liveChildren();
    // The command fails at once instead of blocking. Only the first live process is named, so with
    // two of them left the user can meet this message again after the first has ended.
    if (!alive.empty()) {
        const auto& child = alive.front();
        std::string named = std::to_string(child.processGroup) + " (" + text::forTerminal(child.command) + ")";
        throw CLIError(tr("A process of the interrupted action is still running: " + named +
                              ". Wait for it to finish, then resume.",
                          "Ein Prozess der unterbrochenen Aktion läuft noch: " + named +
                              ". Warte, bis er fertig ist, dann setze fort."));
    }
    auto arguments = Resume::rerunArguments(found->arguments, options.action.yes, json);
    // Flushed before the child starts, because both write to the same terminal and buffered text
    // could otherwise appear after the child's output. With `--json` the description is left out,
    // so only the child's own output follows.
    if (!json) context.output() << Resume::describe(*found, context.environment) << "\n" << std::flush;
    int status = runChild(context, arguments);
    // A child that ends with 3 makes this command end with 3 as well. The journal is not touched
    // here after the repeat, whatever the status was.
    if (status != 0) throw ExitCodeError(status);
}

} // namespace

// Builds the text without printing it, so `--check` and the repeat show the same description.
// Title and arguments come from the journal file and are prepared for the terminal first.
std::string Resume::describe(const InterruptedAction& action, const Environment& environment) {
    std::string reason = action.restartedSince ? tr("the Mac was switched off or restarted",
                                                    "der Mac wurde ausgeschaltet oder neu gestartet")
                                               : tr("Brindlewick was stopped", "Brindlewick wurde beendet");
    std::string time = LocalDates::moment(action.startedAt, environment);
    std::string title = text::forTerminal(action.title());
    std::vector<std::string> shown;
    for (const auto& argument : action.arguments) shown.push_back(text::forTerminal(argument));
    std::string second = "\n  $ brindlewick " + shellJoined(shown);
    return tr("Cut off (" + reason + "): " + title + ", started " + time,
              "Unterbrochen (" + reason + "): " + title + ", gestartet " + time) +
           second;
}

// Checks in two stages: first the journal's own filter, then the commands and options registered
// under the root. The message names one offending word, and an empty result means the list may
// run.
std::optional<std::string> Resume::refusal(const std::vector<std::string>& stored, const cli::App& root) {
    auto refuse = [](const std::string& word) {
        std::string shown = text::forTerminal(word);
        return tr("The interrupted action cannot be resumed: “" + shown +
                      "” is not part of a command that can be resumed.",
                  "Die unterbrochene Aktion kann nicht fortgesetzt werden: „" + shown +
                      "“ gehört zu keinem fortsetzbaren Befehl.");
    };
    auto resumable = ActionJournal::resumableArguments(stored);
    // The filter has to hand the list back unchanged; a single dropped or altered word is enough
    // to refuse. The message then names the first word, even when a later one made the difference.
    if (!resumable || *resumable != stored) return refuse(stored.empty() ? "" : stored.front());
    const cli::App* command = root.get_subcommand(stored.front());
    if (command == nullptr) return refuse(stored.front());
    std::size_t index = 1;
    // `managers` is only a group, so its options belong to the nested command. For `managers
    // install x` the lookup moves on to `install` and the loop starts at index 2, at `x`.
    if (stored.front() == "managers" && stored.size() > 1) {
        command = command->get_subcommand(stored[1]);
        if (command == nullptr) return refuse(stored[1]);
        index = 2;
    }
    for (; index < stored.size(); ++index) {
        const std::string& word = stored[index];
        if (word == "--") break;
        if (!word.starts_with("-")) {
            // An operand (a package ID, a file, an option's value): the command checks it as typed; control
            // characters never are.
            if (text::forTerminal(word) != word) return refuse(word);
            continue;
        }
        // An option written as `--name=value` is looked up as `--name`. Without an equals sign
        // `find` returns npos and `substr` keeps the whole word.
        std::string name = word.substr(0, word.find('='));
        if (!command->has_option(name)) return refuse(word);
    }
    return std::nullopt;
}

// Works on its own copy of the list. With `yes` and `json` set, {"install", "--", "x"} becomes
// {"install", "--yes", "--json", "--", "x"}.
std::vector<std::string> Resume::rerunArguments(std::vector<std::string> stored, bool yes, bool json) {
    std::vector<std::string> added;
    bool hasYes = std::find(stored.begin(), stored.end(), "--yes") != stored.end() ||
                  std::find(stored.begin(), stored.end(), "-y") != stored.end();
    if (yes && !hasYes) added.push_back("--yes");
    if (json) added.push_back("--json");
    auto separator = std::find(stored.begin(), stored.end(), "--");
    // Without a stored "--" the search ends at `end()`, and the insertion simply appends the new
    // flags.
    stored.insert(separator, added.begin(), added.end());
    return stored;
}

// The callback holds a share of the options object, which keeps the fields alive that the flags
// write to. The context is fetched only when the command runs, not while it is being registered.
void registerResumeCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ResumeOptions>();
    cli::App* command = commandLine.addCommand(
        root, "resume",
        tr("Continue an action that was cut off by a power loss, a restart or a killed process.",
           "Eine Aktion fortsetzen, die ein Stromausfall, ein Neustart oder ein beendeter Prozess "
           "unterbrochen hat."),
        [&commandLine, options] { run(commandLine, commandLine.context(), *options); });
    command->footer(
        tr("Brindlewick notes every update, install, reinstall, import and clean-up while it runs. When the "
           "Mac loses "
           "power or restarts in between, `resume` runs the same command again – what is done already is up "
           "to "
           "date or installed and gets skipped. Sleep does not cut actions off: they wait and continue after "
           "waking "
           "(a command that broke off meanwhile is tried once more).\n\nExamples:\n",
           "Brindlewick merkt sich jedes Aktualisieren, Installieren, Neuinstallieren, Wiederherstellen und "
           "Aufräumen, "
           "solange es läuft. Geht dem Mac zwischendurch der Strom aus oder startet er neu, führt `resume` "
           "denselben "
           "Befehl noch einmal aus – Erledigtes ist dann aktuell bzw. installiert und wird übersprungen. Der "
           "Ruhezustand unterbricht nichts: Aktionen warten und laufen nach dem Aufwachen weiter (ein "
           "zwischendurch "
           "abgebrochener Befehl wird noch einmal versucht).\n\nBeispiele:\n") +
        "  brindlewick resume --check\n  brindlewick resume --yes\n  brindlewick resume --discard");
    command->add_flag("--check", options->check,
                      tr("Only show whether an action was cut off (with --json: the action or null).",
                         "Nur zeigen, ob eine Aktion unterbrochen wurde (mit --json: die Aktion oder null)."));
    command->add_flag("--discard", options->discard,
                      tr("Forget the cut-off action.", "Die unterbrochene Aktion vergessen."));
    options->action.declare(*command);
}

} // namespace brindlewick
