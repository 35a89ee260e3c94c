/*
 * Converts the outcome of an update check and the state of the daily background check to and from
 * JSON, and hashes the three item types a check lists. Each writer starts a new object and sets
 * its keys by hand; the matching reader fetches the same keys by name. The conversions nest: a
 * BackgroundStatus may hold a CheckResult, whose lists are converted element by element through
 * the item functions. A key renamed on one side must be renamed on the other, or data written
 * before or after the change is rejected or read as absent.
 */
#include "models/CheckResult.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace {

// A list that reads as empty when its key is missing or null.
template <class T> std::vector<T> listOrEmpty(const json& j, const char* key) {
    // The new vector replaces what the target held, so reading into a reused result leaves no old
    // entries behind.
    return jsonio::optional<std::vector<T>>(j, key).value_or(std::vector<T>{});
}

} // namespace

void to_json(json& j, const CheckResult::Update& update) {
    j = json::object();
    j["packageId"] = update.packageId;
    j["manager"] = update.manager;
    j["name"] = update.name;
    j["installedVersion"] = update.installedVersion;
    j["latestVersion"] = update.latestVersion;
}

// Fields are assigned one after another, so a failure at a later key leaves the earlier ones
// already overwritten; use the target only after a complete read.
void from_json(const json& j, CheckResult::Update& update) {
    update.packageId = jsonio::required<std::string>(j, "packageId");
    update.manager = jsonio::required<ManagerKind>(j, "manager");
    update.name = jsonio::required<std::string>(j, "name");
    update.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    update.latestVersion = jsonio::required<std::string>(j, "latestVersion");
}

void to_json(json& j, const CheckResult::Vulnerable& vulnerable) {
    j = json::object();
    j["packageId"] = vulnerable.packageId;
    j["name"] = vulnerable.name;
    j["installedVersion"] = vulnerable.installedVersion;
    j["severity"] = vulnerable.severity;
    j["vulnerabilityIds"] = vulnerable.vulnerabilityIds;
}

void from_json(const json& j, CheckResult::Vulnerable& vulnerable) {
    vulnerable.packageId = jsonio::required<std::string>(j, "packageId");
    vulnerable.name = jsonio::required<std::string>(j, "name");
    vulnerable.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    vulnerable.severity = jsonio::required<AuditReport::Severity>(j, "severity");
    // An empty array is accepted here, but a missing key is not: a package without ids must still
    // carry the list.
    vulnerable.vulnerabilityIds = jsonio::required<std::vector<std::string>>(j, "vulnerabilityIds");
}

void to_json(json& j, const CheckResult::ManagerUpdate& update) {
    j = json::object();
    j["manager"] = update.manager;
    j["installedVersion"] = update.installedVersion;
    j["latestVersion"] = update.latestVersion;
}

void from_json(const json& j, CheckResult::ManagerUpdate& update) {
    update.manager = jsonio::required<ManagerKind>(j, "manager");
    update.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    update.latestVersion = jsonio::required<std::string>(j, "latestVersion");
}

// The new... lists are written out in full beside the complete ones, not as references into them,
// so an item that stands in both appears twice in the document.
void to_json(json& j, const CheckResult& result) {
    j = json::object();
    j["checkedAt"] = result.checkedAt;
    j["durationMs"] = result.durationMs;
    j["audited"] = result.audited;
    j["updates"] = result.updates;
    j["newUpdates"] = result.newUpdates;
    j["vulnerable"] = result.vulnerable;
    j["newVulnerable"] = result.newVulnerable;
    j["errors"] = result.errors;
    j["notified"] = result.notified;
    j["managerUpdates"] = result.managerUpdates;
    j["newManagerUpdates"] = result.newManagerUpdates;
    j["notRunning"] = result.notRunning;
}

void from_json(const json& j, CheckResult& result) {
    // Stricter than a plain date read: a timestamp that is not in the whole-second UTC form fails
    // the document.
    result.checkedAt = jsonio::requiredWholeSecondsDate(j, "checkedAt");
    result.durationMs = jsonio::requiredInteger<std::int64_t>(j, "durationMs");
    result.audited = jsonio::required<bool>(j, "audited");
    result.updates = jsonio::required<std::vector<CheckResult::Update>>(j, "updates");
    result.newUpdates = jsonio::required<std::vector<CheckResult::Update>>(j, "newUpdates");
    result.vulnerable = jsonio::required<std::vector<CheckResult::Vulnerable>>(j, "vulnerable");
    result.newVulnerable = jsonio::required<std::vector<CheckResult::Vulnerable>>(j, "newVulnerable");
    result.errors = jsonio::required<std::vector<std::string>>(j, "errors");
    result.notified = jsonio::required<bool>(j, "notified");
    // These three keys may be missing or null, so a document without them still loads; the
    // required reader used above would reject it.
    result.managerUpdates = listOrEmpty<CheckResult::ManagerUpdate>(j, "managerUpdates");
    result.newManagerUpdates = listOrEmpty<CheckResult::ManagerUpdate>(j, "newManagerUpdates");
    result.notRunning = listOrEmpty<std::string>(j, "notRunning");
}

// Both parts must fit: 23 and 59 pass, while 24 and 0 fail on the hour. The -1 that from_json
// stores for an absent number fails the lower bound, so a status read without a time is recognised
// here.
bool BackgroundStatus::hasValidTime() const { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

// Writing drops an impossible time: hour 25 with minute 30 becomes two nulls, which from_json
// turns into -1 and -1. Such a status does not compare equal to itself after a round trip.
void to_json(json& j, const BackgroundStatus& status) {
    j = json::object();
    j["enabled"] = status.enabled;
    jsonio::putNullable(j, "loaded", status.loaded);
    // A time read from a file someone else may have written: one launchd cannot keep is no time of day, and
    // both numbers are null.
    if (status.hasValidTime()) {
        j["hour"] = status.hour;
        j["minute"] = status.minute;
    } else {
        j["hour"] = nullptr;
        j["minute"] = nullptr;
    }
    j["audit"] = status.audit;
    jsonio::putNullable(j, "executable", status.executable);
    j["executableExists"] = status.executableExists;
    j["plistPath"] = status.plistPath;
    j["logPath"] = status.logPath;
    jsonio::putNullable(j, "lastCheck", status.lastCheck);
}

void from_json(const json& j, BackgroundStatus& status) {
    status.enabled = jsonio::required<bool>(j, "enabled");
    status.loaded = jsonio::optional<bool>(j, "loaded");
    // An absent number becomes -1 and not the struct's default of 9 or 0, which would look like a
    // real schedule. The two are read separately, so hour 9 with a null minute gives 9 and -1,
    // which hasValidTime rejects as a whole.
    status.hour = jsonio::optionalInteger<std::int64_t>(j, "hour").value_or(-1);
    status.minute = jsonio::optionalInteger<std::int64_t>(j, "minute").value_or(-1);
    status.audit = jsonio::required<bool>(j, "audit");
    status.executable = jsonio::optional<std::string>(j, "executable");
    status.executableExists = jsonio::required<bool>(j, "executableExists");
    status.plistPath = jsonio::required<std::string>(j, "plistPath");
    status.logPath = jsonio::required<std::string>(j, "logPath");
    // A stored check that is present goes through CheckResult's own reader, so one bad required
    // key inside it fails the whole status.
    status.lastCheck = jsonio::optional<CheckResult>(j, "lastCheck");
}

} // namespace brindlewick

namespace {

std::size_t hashText(const std::string& text) { return std::hash<std::string>{}(text); }

} // namespace

// Mixes in the same five fields that the defaulted operator== compares, so equal updates get equal
// hashes, as unordered containers require. A field taken out of the comparison must also leave
// this function.
std::size_t
std::hash<brindlewick::CheckResult::Update>::operator()(const brindlewick::CheckResult::Update& update) const noexcept {
    std::size_t seed = hashText(update.packageId);
    brindlewick::hashCombine(seed, hashText(brindlewick::rawValue(update.manager)));
    brindlewick::hashCombine(seed, hashText(update.name));
    brindlewick::hashCombine(seed, hashText(update.installedVersion));
    brindlewick::hashCombine(seed, hashText(update.latestVersion));
    return seed;
}

std::size_t std::hash<brindlewick::CheckResult::Vulnerable>::operator()(
    const brindlewick::CheckResult::Vulnerable& vulnerable) const noexcept {
    std::size_t seed = hashText(vulnerable.packageId);
    brindlewick::hashCombine(seed, hashText(vulnerable.name));
    brindlewick::hashCombine(seed, hashText(vulnerable.installedVersion));
    brindlewick::hashCombine(seed, hashText(brindlewick::rawValue(vulnerable.severity)));
    // Ids are mixed in one by one in list order, in step with operator==, which also compares the
    // lists in order. An empty list leaves the seed as it is.
    for (const auto& id : vulnerable.vulnerabilityIds) brindlewick::hashCombine(seed, hashText(id));
    return seed;
}

std::size_t std::hash<brindlewick::CheckResult::ManagerUpdate>::operator()(
    const brindlewick::CheckResult::ManagerUpdate& update) const noexcept {
    std::size_t seed = hashText(brindlewick::rawValue(update.manager));
    brindlewick::hashCombine(seed, hashText(update.installedVersion));
    brindlewick::hashCombine(seed, hashText(update.latestVersion));
    return seed;
}
