#pragma once
// The result of one vulnerability check of installed packages against the OSV database: how many packages
// were looked up, how many per manager could not be, one finding per vulnerable package with its
// advisories, and the reason when the check itself failed. `audit --json` prints it and the background
// check reads it, so its JSON form is an external interface: every key is always written, an absent
// optional as null.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct AuditReport {
    // Declared from the most to the least severe; that position is the order (`unknown` < `low` < … <
    // `critical`), so the greatest of a list is its most severe one.
    enum class Severity { critical, high, medium, low, unknown };

    struct Vulnerability {
        // The advisory id chosen as primary.
        std::string id;
        // The other ids of the same advisory (CVE ids among them).
        std::vector<std::string> aliases;
        std::optional<std::string> summary;
        Severity severity = Severity::unknown;
        // The CVSS v3 base score, when one is known.
        std::optional<double> score;
        // The version that fixes this advisory for the installed version.
        std::optional<std::string> fixedVersion;
        std::optional<Date> published;
        // The advisory's web page.
        std::string url;

        Vulnerability() = default;
        // Without `url` the page of the advisory on the database's website: advisoryPageBase + the id as
        // it is (not percent-encoded).
        Vulnerability(std::string id, std::vector<std::string> aliases, std::optional<std::string> summary,
                      Severity severity, std::optional<double> score = std::nullopt,
                      std::optional<std::string> fixedVersion = std::nullopt,
                      std::optional<Date> published = std::nullopt, std::optional<std::string> url = std::nullopt);

        friend bool operator==(const Vulnerability&, const Vulnerability&) = default;
    };

    struct Finding {
        // "<manager>:<identifier>".
        std::string packageId;
        ManagerKind manager = ManagerKind::npm;
        // The display name.
        std::string name;
        std::string installedVersion;
        // The highest severity among the vulnerabilities.
        Severity severity = Severity::unknown;
        // The newest of the vulnerabilities' fixed versions; only when every one of them has one.
        std::optional<std::string> fixedVersion;
        std::vector<Vulnerability> vulnerabilities;

        friend bool operator==(const Finding&, const Finding&) = default;
    };

    // "https://osv.dev/vulnerability/": the start of an advisory's page address.
    static const char* const advisoryPageBase;

    Date generatedAt{};
    // The installed packages that were looked up in the database.
    int checkedPackages = 0;
    // Manager id → number of its packages the database cannot assess.
    std::map<std::string, int> notCovered;
    std::vector<Finding> findings;
    // Why the check failed; absent when it went through. A failed check has no findings and 0 checked
    // packages, while notCovered is filled as usual.
    std::optional<std::string> error;
};

template <> struct EnumStrings<AuditReport::Severity> {
    static constexpr std::array<std::pair<AuditReport::Severity, const char*>, 5> table{{
        {AuditReport::Severity::critical, "critical"},
        {AuditReport::Severity::high, "high"},
        {AuditReport::Severity::medium, "medium"},
        {AuditReport::Severity::low, "low"},
        {AuditReport::Severity::unknown, "unknown"},
    }};
};

BRINDLEWICK_JSON_ENUM(AuditReport::Severity)

namespace AuditSeverity {
// critical, high, medium, low, unknown.
const std::vector<AuditReport::Severity>& allCases();
std::string rawValue(AuditReport::Severity severity);
// Exact, case-sensitive raw value; nothing otherwise.
std::optional<AuditReport::Severity> fromRawValue(const std::string& raw);
// "critical" / "kritisch" … in the language in force.
std::string displayName(AuditReport::Severity severity);
// True when `a` is less severe than `b` (`unknown` is the least, `critical` the greatest).
bool less(AuditReport::Severity a, AuditReport::Severity b);
// The more severe of the two.
AuditReport::Severity higher(AuditReport::Severity a, AuditReport::Severity b);
} // namespace AuditSeverity

// Reading requires generatedAt, checkedPackages, notCovered and findings of a report; packageId, manager,
// name, installedVersion, severity and vulnerabilities of a finding; id, aliases, severity and url of a
// vulnerability. The optional keys may be missing or null. A stored url is required: the page default is not
// applied when reading.
void to_json(json& j, const AuditReport::Vulnerability& vulnerability);
void from_json(const json& j, AuditReport::Vulnerability& vulnerability);
void to_json(json& j, const AuditReport::Finding& finding);
void from_json(const json& j, AuditReport::Finding& finding);
void to_json(json& j, const AuditReport& report);
void from_json(const json& j, AuditReport& report);

} // namespace brindlewick

// Hashing covers the same fields as equality, in declaration order.
template <> struct std::hash<brindlewick::AuditReport::Vulnerability> {
    std::size_t operator()(const brindlewick::AuditReport::Vulnerability& vulnerability) const noexcept;
};
template <> struct std::hash<brindlewick::AuditReport::Finding> {
    std::size_t operator()(const brindlewick::AuditReport::Finding& finding) const noexcept;
};
