/*
 * Moves the service values to and from JSON, names their status for display and hashes them. A
 * status word passes through fromWord on reading, which never fails on a text it does not know but
 * yields `other`; the writer then turns `other` into "unknown". A status can therefore change over
 * one round trip: "paused" is read as `other`, written as "unknown" and read back as `unknown`.
 * The structs are otherwise copied field by field, with no check that the fields agree with each
 * other.
 */
#include "models/BrewService.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/HashCombine.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

BrewService::BrewService(std::string name, Status status, bool running, bool startsAtLogin,
                         std::optional<std::int64_t> pid, std::optional<std::int64_t> exitCode,
                         std::optional<std::string> user, std::optional<std::string> file,
                         std::optional<std::string> command, std::optional<std::string> logPath,
                         std::optional<std::string> errorLogPath, std::optional<std::string> workingDirectory,
                         std::optional<std::string> schedule)
    : name(std::move(name)), status(status), running(running), startsAtLogin(startsAtLogin), pid(pid),
      exitCode(exitCode), user(std::move(user)), file(std::move(file)), command(std::move(command)),
      logPath(std::move(logPath)), errorLogPath(std::move(errorLogPath)), workingDirectory(std::move(workingDirectory)),
      schedule(std::move(schedule)) {
    // The parameter `name` has been moved from by now, so the member must be used. The name
    // "redis" gives "brew:redis".
    packageId = "brew:" + this->name;
}

std::string displayName(BrewService::Status status) {
    switch (status) {
    case BrewService::Status::started:
        return tr("running", "läuft");
    case BrewService::Status::stopped:
        return tr("stopped", "gestoppt");
    case BrewService::Status::none:
        return tr("not set up", "nicht eingerichtet");
    case BrewService::Status::error:
        return tr("error", "Fehler");
    case BrewService::Status::scheduled:
        return tr("scheduled", "geplant");
    // Both cases share the return below, so a reader cannot tell a word that was not recognised
    // from a reported "unknown".
    case BrewService::Status::unknown:
    case BrewService::Status::other:
        break;
    }
    return tr("unknown", "unbekannt");
}

BrewService::Status BrewServiceStatuses::fromWord(const std::string& word) {
    // The table also holds "other", so that word itself is found there; every word missing from
    // the table ends at the same case through the fallback.
    return enumFromRaw<BrewService::Status>(word).value_or(BrewService::Status::other);
}

void to_json(json& j, BrewService::Status status) {
    // `other` must not reach rawValue, which would expose the internal word "other" in the output.
    j = status == BrewService::Status::other ? std::string("unknown") : rawValue(status);
}

void from_json(const json& j, BrewService::Status& status) {
    // Only the word is treated leniently, not the type: "paused" becomes `other`, while a number
    // or null is an error.
    if (!j.is_string()) throw DecodingError::wrongType("status");
    status = BrewServiceStatuses::fromWord(j.get<std::string>());
}

void to_json(json& j, const BrewService& service) {
    j = json::object();
    j["name"] = service.name;
    j["packageId"] = service.packageId;
    // Goes through the status overload above; nlohmann's default for an enum would be its number.
    j["status"] = service.status;
    j["running"] = service.running;
    j["startsAtLogin"] = service.startsAtLogin;
    jsonio::putNullable(j, "pid", service.pid);
    jsonio::putNullable(j, "exitCode", service.exitCode);
    jsonio::putNullable(j, "user", service.user);
    jsonio::putNullable(j, "file", service.file);
    jsonio::putNullable(j, "command", service.command);
    jsonio::putNullable(j, "logPath", service.logPath);
    jsonio::putNullable(j, "errorLogPath", service.errorLogPath);
    jsonio::putNullable(j, "workingDirectory", service.workingDirectory);
    jsonio::putNullable(j, "schedule", service.schedule);
}

void from_json(const json& j, BrewService& service) {
    service.name = jsonio::required<std::string>(j, "name");
    // Kept as read and not rebuilt from the name, so the two can differ if the JSON says so.
    service.packageId = jsonio::required<std::string>(j, "packageId");
    service.status = jsonio::required<BrewService::Status>(j, "status");
    // Independent of the status: a service may be read as "stopped" and running at once, and both
    // values are kept.
    service.running = jsonio::required<bool>(j, "running");
    service.startsAtLogin = jsonio::required<bool>(j, "startsAtLogin");
    service.pid = jsonio::optionalInteger<std::int64_t>(j, "pid");
    service.exitCode = jsonio::optionalInteger<std::int64_t>(j, "exitCode");
    service.user = jsonio::optional<std::string>(j, "user");
    service.file = jsonio::optional<std::string>(j, "file");
    service.command = jsonio::optional<std::string>(j, "command");
    service.logPath = jsonio::optional<std::string>(j, "logPath");
    service.errorLogPath = jsonio::optional<std::string>(j, "errorLogPath");
    service.workingDirectory = jsonio::optional<std::string>(j, "workingDirectory");
    service.schedule = jsonio::optional<std::string>(j, "schedule");
}

void to_json(json& j, const ServiceList& list) {
    j = json::object();
    j["generatedAt"] = list.generatedAt;
    j["services"] = list.services;
    jsonio::putNullable(j, "error", list.error);
}

void from_json(const json& j, ServiceList& list) {
    list.generatedAt = jsonio::required<Date>(j, "generatedAt");
    // Required even beside an error: a failed listing carries an empty array, not a missing key.
    list.services = jsonio::required<std::vector<BrewService>>(j, "services");
    list.error = jsonio::optional<std::string>(j, "error");
}

void to_json(json& j, const ServiceLog::File& file) {
    j = json::object();
    j["path"] = file.path;
    j["lines"] = file.lines;
    j["exists"] = file.exists;
}

void from_json(const json& j, ServiceLog::File& file) {
    file.path = jsonio::required<std::string>(j, "path");
    file.lines = jsonio::required<std::vector<std::string>>(j, "lines");
    // Not compared with the lines: a file marked as missing keeps any lines that were stored with
    // it.
    file.exists = jsonio::required<bool>(j, "exists");
}

void to_json(json& j, const ServiceLog& log) {
    j = json::object();
    j["name"] = log.name;
    j["files"] = log.files;
}

void from_json(const json& j, ServiceLog& log) {
    log.name = jsonio::required<std::string>(j, "name");
    log.files = jsonio::required<std::vector<ServiceLog::File>>(j, "files");
}

} // namespace brindlewick

namespace {
// Takes the seed by value and returns the combined one, whereas hashCombine changes its argument
// in place. Callers must therefore assign the result, or the value is lost.
std::size_t mixed(std::size_t seed, std::size_t value) {
    brindlewick::hashCombine(seed, value);
    return seed;
}
} // namespace

// Covers the same fourteen fields as the defaulted equality, so equal services hash alike. A field
// added to the struct needs a line here to count. The result is meant for containers in memory, as
// std::hash promises the same value only within one run of the program.
std::size_t std::hash<brindlewick::BrewService>::operator()(const brindlewick::BrewService& service) const noexcept {
    std::size_t seed = std::hash<std::string>{}(service.name);
    // Both lambdas hold the seed by reference and continue the one chain, so their calls below can
    // be mixed with direct ones. An absent text goes in as 1.
    auto text = [&seed](const std::optional<std::string>& value) {
        seed = mixed(seed, value ? std::hash<std::string>{}(*value) : 1);
    };
    // An absent number goes in as 3, so it differs from the mark of an absent text.
    auto number = [&seed](const std::optional<std::int64_t>& value) {
        seed = mixed(seed, value ? std::hash<std::int64_t>{}(*value) : 3);
    };
    seed = mixed(seed, std::hash<std::string>{}(service.packageId));
    // Uses the position in the enum, not the raw word. `other` and `unknown` therefore count as
    // different here, as they do for equality, although both are written as "unknown".
    seed = mixed(seed, static_cast<std::size_t>(service.status));
    seed = mixed(seed, service.running);
    seed = mixed(seed, service.startsAtLogin);
    number(service.pid);
    number(service.exitCode);
    text(service.user);
    text(service.file);
    text(service.command);
    text(service.logPath);
    text(service.errorLogPath);
    text(service.workingDirectory);
    text(service.schedule);
    return seed;
}

std::size_t
std::hash<brindlewick::ServiceLog::File>::operator()(const brindlewick::ServiceLog::File& file) const noexcept {
    std::size_t seed = std::hash<std::string>{}(file.path);
    for (const auto& line : file.lines) seed = mixed(seed, std::hash<std::string>{}(line));
    // The number of lines closes the list, so its length counts as well as its texts.
    seed = mixed(seed, file.lines.size());
    // Two fixed values tell a file that was opened but had no lines from one that could not be
    // opened.
    return mixed(seed, file.exists ? 7 : 11);
}
