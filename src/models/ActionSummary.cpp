/*
 * Derives the exit code and the list of remedies from an action's outcome, keeps the reasons for
 * failures, and converts the summary to and from JSON. The conversions nest: a summary holds
 * skipped entries, warnings and failures of one shared type, and each of these may hold a remedy.
 * A key written by one direction must therefore be read under the same name by the other.
 */
#include "models/ActionSummary.hpp"

#include <algorithm>

#include "models/BrindlewickJSON.hpp"
#include "models/CLIExitCode.hpp"

namespace brindlewick {

std::int32_t ActionSummary::exitCode() const {
    // Cancellation is tested first, so a run cancelled after two failures still reports cancelled.
    if (cancelled) return CLIExitCode::cancelled;
    if (!failed.empty()) return CLIExitCode::failure;
    return CLIExitCode::success;
}

std::vector<ActionSummary::Remedy> ActionSummary::remedies() const {
    std::vector<Remedy> result;
    // Duplicates are found by comparing whole remedies, so two with the same title but different
    // commands both stay.
    for (const auto& warning : warnings)
        if (warning.remedy && std::find(result.begin(), result.end(), *warning.remedy) == result.end())
            result.push_back(*warning.remedy);
    return result;
}

void to_json(json& j, const ActionSummary::Remedy& remedy) {
    j = json::object();
    j["kind"] = remedy.kind;
    j["title"] = remedy.title;
    jsonio::putIfPresent(j, "packageId", remedy.packageId);
    jsonio::putIfPresent(j, "actionId", remedy.actionId);
    j["commands"] = remedy.commands;
}

void from_json(const json& j, ActionSummary::Remedy& remedy) {
    remedy.kind = jsonio::required<ActionSummary::Remedy::Kind>(j, "kind");
    remedy.title = jsonio::required<std::string>(j, "title");
    remedy.packageId = jsonio::optional<std::string>(j, "packageId");
    remedy.actionId = jsonio::optional<std::string>(j, "actionId");
    remedy.commands = jsonio::required<std::vector<std::string>>(j, "commands");
}

void to_json(json& j, const ActionSummary::Skipped& skipped) {
    j = json::object();
    j["packageId"] = skipped.packageId;
    j["reason"] = skipped.reason;
    jsonio::putIfPresent(j, "remedy", skipped.remedy);
}

void from_json(const json& j, ActionSummary::Skipped& skipped) {
    skipped.packageId = jsonio::required<std::string>(j, "packageId");
    skipped.reason = jsonio::required<std::string>(j, "reason");
    skipped.remedy = jsonio::optional<ActionSummary::Remedy>(j, "remedy");
}

void to_json(json& j, const ActionSummary& summary) {
    j = json::object();
    j["action"] = summary.action;
    j["succeeded"] = summary.succeeded;
    j["failed"] = summary.failed;
    j["skipped"] = summary.skipped;
    j["cancelled"] = summary.cancelled;
    j["warnings"] = summary.warnings;
    if (!summary.failures.empty()) j["failures"] = summary.failures;
}

void from_json(const json& j, ActionSummary& summary) {
    summary.action = jsonio::required<ActionSummary::Action>(j, "action");
    summary.succeeded = jsonio::required<std::vector<std::string>>(j, "succeeded");
    summary.failed = jsonio::required<std::vector<std::string>>(j, "failed");
    summary.skipped = jsonio::required<std::vector<ActionSummary::Skipped>>(j, "skipped");
    summary.cancelled = jsonio::required<bool>(j, "cancelled");
    // A document without this list reads as an empty one, and the assignment replaces whatever the
    // summary held before.
    summary.warnings = jsonio::optional<std::vector<ActionSummary::Skipped>>(j, "warnings")
                           .value_or(std::vector<ActionSummary::Skipped>{});
    summary.failures = jsonio::optional<std::vector<ActionSummary::Skipped>>(j, "failures")
                           .value_or(std::vector<ActionSummary::Skipped>{});
}

// An empty reason is ignored. After "timed out" is noted for an ID, a later "no network" for it
// changes nothing. The ID is not checked against the failed list, and noting a reason does not add
// it there.
void ActionSummary::addFailureReason(const std::string& id, const std::string& reason) {
    if (reason.empty() || failureReason(id)) return;
    failures.push_back(Skipped{id, reason, std::nullopt});
}

// Returns a copy of the text, so the result stays valid when failures grows.
std::optional<std::string> ActionSummary::failureReason(const std::string& id) const {
    for (const auto& failure : failures)
        if (failure.packageId == id) return failure.reason;
    return std::nullopt;
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(ActionSummary::Action)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ActionSummary::Remedy::Kind)

} // namespace brindlewick
