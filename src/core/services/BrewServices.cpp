/*
 * Turns Homebrew's JSON listing of background services into sorted records, and turns an action on
 * such records into commands that someone else runs. list() locates brew, runs it and hands the
 * output to parse(), which builds one record per array entry. plan() later takes records of that
 * kind, leaves out those the action would not change and builds arguments, privilege and title for
 * the rest. A failed listing ends up as text in the result instead of as an exception. The stored
 * locator and runner serve brew() and list(); the static functions work on their arguments alone.
 */
#include "core/services/BrewServices.hpp"

#include <algorithm>

#include "core/registries/ParseSupport.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/services/LogTail.hpp"
#include "core/versions/VersionError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Label for decoding errors in parse(); list() builds the arguments it really runs itself.
const char* const listingCommand = "brew services info --json";

// Ties the reason to the packageId, the same key that planned commands carry in packageIDs.
ActionSummary::Skipped skip(const BrewService& service, std::string reason) {
    return ActionSummary::Skipped{service.packageId, std::move(reason), std::nullopt};
}

// The action's word as an option of our own.
CommandArguments arguments(BrewServices::Action action, const Operand& name) {
    // Kill leaves the switch and is returned after it, so every path returns a value. A new action
    // needs its own case here, since whatever falls out of the switch becomes kill.
    switch (action) {
    case BrewServices::Action::start:
        return {"services", "start", name};
    case BrewServices::Action::stop:
        return {"services", "stop", name};
    case BrewServices::Action::restart:
        return {"services", "restart", name};
    case BrewServices::Action::run:
        return {"services", "run", name};
    case BrewServices::Action::kill:
        break;
    }
    return {"services", "kill", name};
}

// Builds one record from one array entry. Only "name" is required; a field of the wrong type
// throws and so ends the whole parse.
BrewService service(const json& entry) {
    // Stays empty when the entry has no status, which becomes Status::unknown below; a status that
    // is not text is an error.
    std::optional<BrewService::Status> status;
    if (const json* word = ParseSupport::field(entry, "status")) {
        if (!word->is_string()) throw DecodingError::wrongType("status");
        status = BrewServiceStatuses::fromWord(word->get<std::string>());
    }
    // Kept optional to tell a missing field from false: without it, a status of started counts as
    // running and anything else, an empty status included, does not.
    auto running = ParseSupport::optional<bool>(entry, "running");
    std::optional<std::string> schedule;
    // An interval wins over a cron text. It is shown in plain seconds, so 300 gives "every 300 s";
    // a cron text is passed on as it stands.
    if (auto interval = ParseSupport::optional<std::int64_t>(entry, "interval")) {
        std::string seconds = std::to_string(*interval);
        schedule = tr("every " + seconds + " s", "alle " + seconds + " s");
    } else {
        schedule = ParseSupport::optional<std::string>(entry, "cron");
    }
    return BrewService(
        ParseSupport::required<std::string>(entry, "name"), status.value_or(BrewService::Status::unknown),
        running.value_or(status == BrewService::Status::started),
        ParseSupport::optional<bool>(entry, "registered").value_or(false),
        ParseSupport::optional<std::int64_t>(entry, "pid"), ParseSupport::optional<std::int64_t>(entry, "exitCode"),
        ParseSupport::optional<std::string>(entry, "user"), ParseSupport::optional<std::string>(entry, "file"),
        ParseSupport::optional<std::string>(entry, "command"), ParseSupport::optional<std::string>(entry, "logPath"),
        ParseSupport::optional<std::string>(entry, "errorLogPath"),
        ParseSupport::optional<std::string>(entry, "workingDir"), schedule);
}

} // namespace

// Compares against rawValue(), so both directions share one spelling. The match is exact: "Start"
// finds nothing. A new action must join this list as well.
std::optional<BrewServices::Action> BrewServices::action(std::string_view raw) {
    for (Action candidate : {Action::start, Action::stop, Action::restart, Action::run, Action::kill})
        if (raw == rawValue(candidate)) return candidate;
    return std::nullopt;
}

std::string BrewServices::rawValue(Action action) {
    switch (action) {
    case Action::start:
        return "start";
    case Action::stop:
        return "stop";
    case Action::restart:
        return "restart";
    case Action::run:
        return "run";
    case Action::kill:
        break;
    }
    return "kill";
}

// The runner is built from the member, as the parameter has already been moved from. This relies
// on locator_ being declared before runner_.
BrewServices::BrewServices(ExecutableLocator locator)
    : locator_(std::move(locator)), runner_(locator_, ProcessRunner::Duration(60)) {}

std::optional<std::filesystem::path> BrewServices::brew() const { return locator_.locate("brew"); }

ServiceList BrewServices::list(const std::function<Date()>& now) const {
    ServiceList result;
    auto program = brew();
    // A missing Homebrew is an ordinary result with a date and a message, not an exception.
    if (!program) {
        result.generatedAt = now();
        result.error = VersionError::managerMissing(ManagerKind::brew).message();
        return result;
    }
    try {
        auto output = runner_.run(*program, CommandArguments{"services", "info", "--all", "--json"});
        result.services = parse(output.stdout_);
    } catch (const LocalizedError& error) {
        // Reached by failures of the run and of parse() alike; an error is reported without
        // services.
        result.services.clear();
        result.error = error.message();
    } catch (const std::exception& error) {
        // The system refused what the run needs (pipes, threads): the program could not be started.
        result.services.clear();
        result.error = ProcessError::launchFailed("brew services info --all --json", error.what()).message();
    }
    // Taken after the run, so the date tells when the answer was there and not when it was asked
    // for.
    result.generatedAt = now();
    return result;
}

std::vector<BrewService> BrewServices::parse(std::string_view output) {
    // Checked before decoding, because empty text is not valid JSON.
    if (text::isAsciiBlank(output)) return {};
    auto services = ParseSupport::decode(output, listingCommand, [](const json& document) {
        if (!document.is_array()) throw DecodingError::wrongType("services");
        std::vector<BrewService> read;
        for (const auto& entry : document) read.push_back(service(entry));
        return read;
    });
    // The order follows the language of the interface at the time of the call.
    NameCollation collation(AppLanguages::rawValue(L10n::language()));
    std::stable_sort(services.begin(), services.end(), [&collation](const BrewService& a, const BrewService& b) {
        // Names the collation holds equal are ordered by their bytes, which gives a fixed order;
        // fully identical names are left to the stable sort.
        if (int order = collation.compare(a.name, b.name); order != 0) return order < 0;
        return a.name < b.name;
    });
    return services;
}

// Each service ends up either as one command or as one skipped entry, judged by the state in its
// record, which is not asked for again.
ActionPlanner::Plan BrewServices::plan(Action action, const std::vector<BrewService>& services,
                                       const std::filesystem::path& brew) {
    ActionPlanner::Plan plan;
    for (const auto& service : services) {
        std::optional<std::string> reason;
        switch (action) {
        case Action::start:
            // Start also sets up the launch at login, so a service that runs without it still gets
            // a command here, while run would skip it.
            if (service.running && service.startsAtLogin) reason = tr("already running", "läuft bereits");
            break;
        case Action::stop:
            // A service that is not running but starts at login is still stopped, as that takes
            // the login start away.
            if (!service.running && !service.startsAtLogin) reason = tr("not running", "läuft nicht");
            break;
        case Action::restart:
            break;
        case Action::run:
            if (service.running) reason = tr("already running", "läuft bereits");
            break;
        case Action::kill:
            if (!service.running) reason = tr("not running", "läuft nicht");
            break;
        }
        if (reason) {
            plan.skipped.push_back(skip(service, *reason));
            continue;
        }
        // Tested after the state, so a service with nothing to do reports that reason rather than
        // its name.
        auto name = Operand::tryName(service.name);
        if (!name) {
            plan.skipped.push_back(skip(service, tr("its name cannot be handed to Homebrew safely",
                                                    "sein Name kann Homebrew nicht sicher übergeben werden")));
            continue;
        }
        PlannedCommand command;
        command.manager = ManagerKind::brew;
        command.executable = brew;
        command.arguments = arguments(action, *name);
        command.privilege = service.needsRoot() ? PrivilegeRequirement::root : PrivilegeRequirement::none;
        command.packageIDs = {service.packageId};
        command.title = title(action, service.name);
        plan.commands.push_back(std::move(command));
    }
    return plan;
}

std::string BrewServices::title(Action action, const std::string& name) {
    switch (action) {
    case Action::start:
        return tr("Starting " + name + " (and at login)", "Starte " + name + " (auch beim Anmelden)");
    case Action::stop:
        return tr("Stopping " + name + " (not at login any more)",
                  "Stoppe " + name + " (auch nicht mehr beim Anmelden)");
    case Action::restart:
        return tr("Restarting " + name, "Starte " + name + " neu");
    case Action::run:
        return tr("Starting " + name + " once (not at login)", "Starte " + name + " einmalig (nicht beim Anmelden)");
    case Action::kill:
        break;
    }
    return tr("Stopping " + name + " for now (still starts at login)",
              "Stoppe " + name + " vorerst (startet weiter beim Anmelden)");
}

// The log comes before the error log; a path the record lacks is left out.
ServiceLog BrewServices::log(const BrewService& service, std::size_t lines) {
    std::vector<std::string> paths;
    if (service.logPath) paths.push_back(*service.logPath);
    if (service.errorLogPath) paths.push_back(*service.errorLogPath);
    return ServiceLog{service.name, LogTail::files(paths, lines)};
}

} // namespace brindlewick
