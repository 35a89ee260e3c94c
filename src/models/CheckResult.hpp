#pragma once
// What the background check produces and what the user can ask about it.
//
// CheckResult: the outcome of one update check — the package updates, vulnerable packages and self-updates of
// package managers found, the part of each that is new since the previous check, what failed, and whether a
// notification was shown. The latest one is kept as last-check.json in the configuration folder.
//
// BackgroundStatus: the state of the daily check — whether its launch agent is in place and loaded, when it
// runs, whether it audits, which program it starts, where its files are, and the last stored CheckResult.
//
// JSON: every key is written; an absent optional is written as null. Reading: every key is required (a
// missing key, null, a wrong type, a date not in the whole-second UTC form, an unknown manager id or severity
// fails the whole document) except the optional fields of BackgroundStatus (missing or null: absent) and
// managerUpdates / newManagerUpdates / notRunning of CheckResult (missing or null: empty). Unknown keys are ignored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/AuditReport.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct CheckResult {
    // One available package update. Identified by its packageId.
    struct Update {
        std::string packageId;
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string name;
        std::string installedVersion;
        std::string latestVersion;

        const std::string& id() const { return packageId; }
        friend bool operator==(const Update&, const Update&) = default;
    };

    // One installed package with known vulnerabilities. Identified by its packageId.
    struct Vulnerable {
        std::string packageId;
        std::string name;
        std::string installedVersion;
        AuditReport::Severity severity = AuditReport::Severity::unknown;
        std::vector<std::string> vulnerabilityIds;

        const std::string& id() const { return packageId; }
        friend bool operator==(const Vulnerable&, const Vulnerable&) = default;
    };

    // One package manager with a newer version of itself. Identified by its manager.
    struct ManagerUpdate {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string installedVersion;
        std::string latestVersion;

        ManagerKind id() const { return manager; }
        friend bool operator==(const ManagerUpdate&, const ManagerUpdate&) = default;
    };

    Date checkedAt{};
    std::int64_t durationMs = 0;
    // The vulnerability lists come from an audit (this check's, or the previous one's when this audit
    // failed).
    bool audited = false;
    std::vector<Update> updates;
    std::vector<Update> newUpdates;
    std::vector<Vulnerable> vulnerable;
    std::vector<Vulnerable> newVulnerable;
    // One message per thing that failed during the check.
    std::vector<std::string> errors;
    bool notified = false;
    std::vector<ManagerUpdate> managerUpdates;
    std::vector<ManagerUpdate> newManagerUpdates;
    // One message per manager whose daemon or service was not running (Docker), as the scan shows it: a state
    // of the Mac, not a failure, so it is not among `errors`. Like a failed manager it keeps its previous
    // updates.
    std::vector<std::string> notRunning;

    friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

struct BackgroundStatus {
    // The agent's property list is in place and readable.
    bool enabled = false;
    // launchd has the agent loaded; false without a property list; absent when launchd is left alone.
    std::optional<bool> loaded;
    // As the property list says, whole (keys "hour" and "minute"; both null when they are no time of day):
    // a number out of range is never narrowed into one that looks valid.
    std::int64_t hour = 9;
    std::int64_t minute = 0;
    bool audit = false;
    // The program the agent starts (the first of its program arguments).
    std::optional<std::string> executable;
    bool executableExists = false;
    std::string plistPath;
    std::string logPath;

    // Whether hour and minute are a time launchd can keep (0–23, 0–59): a hand-edited property list may hold
    // anything.
    bool hasValidTime() const;
    std::optional<CheckResult> lastCheck;

    friend bool operator==(const BackgroundStatus&, const BackgroundStatus&) = default;
};

void to_json(json& j, const CheckResult::Update& update);
void from_json(const json& j, CheckResult::Update& update);
void to_json(json& j, const CheckResult::Vulnerable& vulnerable);
void from_json(const json& j, CheckResult::Vulnerable& vulnerable);
void to_json(json& j, const CheckResult::ManagerUpdate& update);
void from_json(const json& j, CheckResult::ManagerUpdate& update);
void to_json(json& j, const CheckResult& result);
void from_json(const json& j, CheckResult& result);
void to_json(json& j, const BackgroundStatus& status);
void from_json(const json& j, BackgroundStatus& status);

} // namespace brindlewick

// Hashes over all fields (a manager and a severity by their raw values).
template <> struct std::hash<brindlewick::CheckResult::Update> {
    std::size_t operator()(const brindlewick::CheckResult::Update& update) const noexcept;
};
template <> struct std::hash<brindlewick::CheckResult::Vulnerable> {
    std::size_t operator()(const brindlewick::CheckResult::Vulnerable& vulnerable) const noexcept;
};
template <> struct std::hash<brindlewick::CheckResult::ManagerUpdate> {
    std::size_t operator()(const brindlewick::CheckResult::ManagerUpdate& update) const noexcept;
};
