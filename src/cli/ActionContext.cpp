/*
 * Keeps the state of one run of the tool and turns it into a history entry when the action ends. A
 * process-wide RunState holds the context, arguments, scanners and action lock; beginRun fills it
 * and drops the previous run's instance and lock, and shared() builds the ActionContext from it on
 * first use. An action takes the lock with holdActionLock and then calls scanForAction, whose
 * report becomes the state before; recordHistory scans again and stores the difference. RunState
 * and the instance each have their own mutex, and neither is held during a scan.
 */
#include "cli/ActionContext.hpp"

#include <algorithm>
#include <unistd.h>

#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionJournal.hpp"
#include "core/actions/ActionLock.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The context is borrowed, so the one given to beginRun must outlive the run. The scanners are the
// one part beginRun leaves alone: they are installed once and serve later runs too.
struct RunState {
    std::mutex lock;
    const Context* context = nullptr;
    std::vector<std::string> arguments;
    std::unique_ptr<ActionContext> instance;
    ActionScanners scanners;
    std::unique_ptr<ActionLock> actionLock;
};

// A static inside the function is built on the first call, so the state is ready even when another
// file's static initialiser calls setScanners.
RunState& runState() {
    static RunState state;
    return state;
}

} // namespace

void ActionContext::beginRun(const Context& context, std::vector<std::string> arguments) {
    RunState& state = runState();
    std::lock_guard guard(state.lock);
    state.context = &context;
    state.arguments = std::move(arguments);
    state.instance.reset();
    state.actionLock.reset();
}

// The reference stays valid until the next beginRun, which destroys the instance. Without a
// beginRun the context is null: the start time then comes from the system clock, and recordHistory
// records nothing.
ActionContext& ActionContext::shared() {
    RunState& state = runState();
    std::lock_guard guard(state.lock);
    if (!state.instance) state.instance.reset(new ActionContext(state.context, state.arguments));
    return *state.instance;
}

void ActionContext::setScanners(ActionScanners scanners) {
    RunState& state = runState();
    std::lock_guard guard(state.lock);
    state.scanners = std::move(scanners);
}

const ActionScanners& ActionContext::scanners() { return runState().scanners; }

ActionContext::ActionContext(const Context* context, std::vector<std::string> arguments)
    : context_(context), arguments_(std::move(arguments)),
      startedAt_(context ? context->now() : std::chrono::system_clock::now()) {}

void ActionContext::append(const LogEvent& event) {
    std::lock_guard guard(lock_);
    if (events_.size() < maximumEvents)
        events_.push_back(event);
    else if (event.type == LogEvent::Kind::result)
        events_.back() = event;
}

std::optional<ScanReport> ActionContext::before() const {
    std::lock_guard guard(lock_);
    return before_;
}

void ActionContext::setBeforeIfAbsent(const ScanReport& report) {
    std::lock_guard guard(lock_);
    if (!before_) before_ = report;
}

std::vector<LogEvent> ActionContext::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

std::string ActionContext::commandText(const std::vector<std::string>& arguments) {
    std::string text = "brindlewick";
    for (const auto& argument : arguments) {
        if (argument == "--json" || argument == "--compact") continue;
        text += " " + shellQuoteIfNeeded(argument);
    }
    return text;
}

void ActionContext::noteListedAs(const std::string& requested, const std::string& listed) {
    std::lock_guard guard(lock_);
    listedAs_[requested] = listed;
}

std::optional<LocalizedError> ActionContext::recordHistory(const ActionSummary& summary,
                                                           std::optional<std::int32_t> exitCode) {
    if (!context_) return std::nullopt;
    if (summary.succeeded.empty() && summary.failed.empty() && !summary.cancelled) return std::nullopt;
    // A dry run changed nothing, whatever its summary counts: its flag stands before any "--" that ends the
    // options.
    auto optionsEnd = std::find(arguments_.begin(), arguments_.end(), "--");
    if (std::find(arguments_.begin(), optionsEnd, "--dry-run") != optionsEnd) return std::nullopt;
    if (context_->environment.get("BRINDLEWICK_NO_HISTORY") == std::optional<std::string>("1")) return std::nullopt;
    fs::path folder = ConfigFolder::resolve(*context_) / "history";
    try {
        std::optional<ScanReport> before;
        std::vector<LogEvent> events;
        std::map<std::string, std::string> listedAs;
        {
            // Copied in a block of its own so that the mutex is free again before the scan below.
            // An append() during that scan takes the same mutex, which is not recursive, and would
            // block for good.
            std::lock_guard guard(lock_);
            before = before_;
            events = events_;
            listedAs = listedAs_;
        }
        std::vector<std::string> touched = summary.succeeded;
        touched.insert(touched.end(), summary.failed.begin(), summary.failed.end());
        for (const auto& [requested, listed] : listedAs)
            if (std::find(touched.begin(), touched.end(), listed) == touched.end()) touched.push_back(listed);

        // A stopped run does not scan again: its children are ended at once, and the person who stopped it
        // waits. The touched packages are recorded with their versions before the action.
        ActionScanners scan = scanners();
        if (context_->stopRequested()) scan = ActionScanners{};
        std::vector<HistoryEntry::Change> changes;
        using Action = ActionSummary::Action;
        // For this action the touched IDs are bare manager names, so the managers' own states are
        // compared and no packages are scanned. After a stop detectManagers is empty, and so is
        // the list compared with.
        if (summary.action == Action::tools && before) {
            std::set<ManagerKind> managers;
            for (const auto& id : touched)
                if (auto kind = ManagerKinds::fromRawValue(id)) managers.insert(*kind);
            std::vector<ManagerStatus> after;
            if (scan.detectManagers) after = scan.detectManagers(*context_, managers);
            changes = HistoryStore::managerChanges(before->managers, after, touched);
        } else if (summary.action != Action::service && summary.action != Action::fix &&
                   summary.action != Action::cleanup && summary.action != Action::tools && before) {
            std::set<ManagerKind> managers;
            for (const auto& id : touched) {
                // From brew:python the part before the colon, brew, picks the manager, so that
                // only managers with a touched package are scanned again. An ID without a colon or
                // with an unknown prefix adds no manager, but it stays in touched.
                auto colon = id.find(':');
                if (colon == std::string::npos) continue;
                if (auto kind = ManagerKinds::fromRawValue(id.substr(0, colon))) managers.insert(*kind);
            }
            // An adoption is looked for among the casks even when no touched ID starts with cask:.
            if (summary.action == Action::adopt) managers.insert(ManagerKind::cask);
            std::optional<ScanReport> after;
            // The false skips the outdated check, as only installed versions are compared. Without
            // a scanner, after stays absent, which differs from a report that lists no packages.
            if (scan.scan) after = scan.scan(*context_, managers, false);
            changes = HistoryStore::changes(before, after, touched);
            for (auto& change : changes)
                for (const auto& [requested, listed] : listedAs)
                    if (listed == change.packageId) change.requested = requested;
        }

        HistoryEntry entry;
        entry.id = HistoryStore::makeID(startedAt_);
        entry.action = summary.action;
        entry.command = commandText(arguments_);
        entry.origin =
            context_->environment.get("BRINDLEWICK_AUTH") == std::optional<std::string>("dialog") ? "app" : "terminal";
        entry.startedAt = startedAt_;
        entry.finishedAt = context_->now();
        entry.exitCode = exitCode.value_or(summary.exitCode());
        entry.summary = summary;
        entry.changes = std::move(changes);
        entry.logLines = static_cast<std::int64_t>(events.size());
        HistoryStore(folder, 1000).save(entry, events);
    } catch (const LocalizedError& error) {
        // A LocalizedError already carries its own text in both languages and is passed on as it
        // is. Other exceptions get a message that names the history folder.
        return error;
    } catch (const std::exception& error) {
        std::string path = folder.string();
        return LocalizedError("Could not write to " + path + ": " + error.what(),
                              "In " + path + " konnte nicht geschrieben werden: " + error.what());
    }
    return std::nullopt;
}

void holdActionLock(const Context& context, bool json, ActionSummary::Action action) {
    std::string message;
    {
        RunState& state = runState();
        std::lock_guard guard(state.lock);
        if (state.actionLock) return;
        auto lock = std::make_unique<ActionLock>(ConfigFolder::resolve(context));
        ActionLock::Holder self{static_cast<std::int32_t>(::getpid()), ActionContext::commandText(state.arguments)};
        if (lock->tryLock(self)) {
            state.actionLock = std::move(lock);
            return;
        }
        auto holder = lock->holder();
        // A note left by a holder that has ended belongs to no one; the one that holds the lock now has not
        // written its own yet.
        if (holder && holder->pid != self.pid && ActionJournal::isRunning(holder->pid)) {
            std::string command = text::forTerminal(holder->command);
            std::string pid = std::to_string(holder->pid);
            message =
                tr("Another action is running: " + command + " (process " + pid + "). Try again when it has finished.",
                   "Eine andere Aktion läuft gerade: " + command + " (Prozess " + pid +
                       "). Versuche es erneut, wenn sie fertig ist.");
        } else {
            message = tr("Another action of Brindlewick is running. Try again when it has finished.",
                         "Eine andere Aktion von Brindlewick läuft gerade. Versuche es erneut, wenn sie fertig ist.");
        }
    }
    // Reached only with the message set, after the block above has released the state's mutex;
    // refuseAction throws, so nothing after a failed lock attempt runs in the caller.
    refuseAction(context, json, action, message);
}

void refuseAction(const Context& context, bool json, ActionSummary::Action action, const std::string& message) {
    if (!json) throw CLIError(message);
    ActionSummary empty;
    empty.action = action;
    EventPrinter(context, true)
        .sink()(LogEvent(LogEvent::Kind::result, context.now(), std::nullopt, std::nullopt, message, 1, empty));
    throw ExitCodeError(1);
}

void releaseActionLock() {
    RunState& state = runState();
    std::lock_guard guard(state.lock);
    state.actionLock.reset();
}

ScanReport scanForAction(const Context& context, const std::optional<std::set<ManagerKind>>& managers,
                         bool checkOutdated, bool interactive, bool actsOnEveryManager) {
    const ActionScanners& scan = ActionContext::scanners();
    if (!scan.scan) throw CLIError(texts::noScannerAvailable());
    std::optional<Spinner> spinner;
    if (interactive && Terminal(context).stderrIsTTY()) {
        spinner.emplace(context);
        spinner->show(tr("Scanning…", "Scanne…"));
    }
    ScanReport report = scan.scan(context, managers, checkOutdated);
    if (spinner) spinner->stop();
    // Comes before the report is kept: if the run ends here, a scan that was cut short does not
    // become the state before. The spinner is stopped earlier still, because the warnings below go
    // to standard error as well.
    endIfStopped(context);
    ActionContext::shared().setBeforeIfAbsent(report);
    for (const auto& status : report.managers)
        Console::scanProblem(context, status, actsOnEveryManager || (managers && managers->count(status.kind)));
    return report;
}

} // namespace brindlewick
