#pragma once
// The advisories of the OSV database as the audit reads them: one document per advisory id becomes a
// Record, a record becomes the vulnerability of one installed package (severity, CVSS score, the version that
// fixes the installed one), advisories known under each other's ids are merged, and a package's merged
// vulnerabilities become its finding. Pure functions of their arguments; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/AuditReport.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick::OSV {

struct Record {
    struct Affected {
        std::string ecosystem;
        std::string name;
        // The (kind, version) events of the entry's ranges, range after range in document order; ranges of
        // type "GIT" (commit hashes, not versions) are left out.
        std::vector<std::pair<std::string, std::string>> events;
        friend bool operator==(const Affected&, const Affected&) = default;
    };

    std::string id;
    std::vector<std::string> aliases;
    // "summary" when not empty, else the first non-empty line of "details".
    std::optional<std::string> summary;
    // database_specific.severity: the database's own word (CRITICAL, HIGH, MODERATE …).
    std::optional<std::string> databaseSeverity;
    // The scores of the "severity" entries whose type begins with CVSS_V3, in order.
    std::vector<std::string> cvssVectors;
    std::optional<Date> published;
    // The advisory was withdrawn (its "withdrawn" member is a text): it no longer applies and is not counted.
    bool withdrawn = false;
    std::vector<Affected> affected;
    // The database named this id for the package but its document could not be read. The vulnerability
    // made of it has unknown severity and says so, so that an unreadable advisory is never silence.
    bool unreadable = false;

    friend bool operator==(const Record&, const Record&) = default;

    // One advisory document; nothing when it is not JSON, not an object, or has no text "id". Members of
    // another type than expected take their empty value.
    static std::optional<Record> parse(std::string_view document);
    // The stand-in of an advisory whose document could not be read.
    static Record unreadableAdvisory(const std::string& id);

    // The advisory as it applies to one installed package: `name` as sent to the database, its ecosystem
    // ("npm", "PyPI" …) and the installed version as scanned. The affected entries whose ecosystem is the
    // same (exactly) and whose name is the same after lower-casing (for PyPI also "_" and "." as "-") give
    // the fixed version; the database's word gives the severity, else the highest CVSS v3 score does.
    AuditReport::Vulnerability vulnerability(const std::string& name, const std::string& ecosystem,
                                             const std::string& installed) const;
};

// The severity of a CVSS base score: 9.0 critical, 7.0 high, 4.0 medium, 0.1 low, below or none unknown.
AuditReport::Severity severityOfScore(const std::optional<double>& score);

// The version that fixes `installed` among event lists (one list per affected entry): the fix of the first
// range that contains the installed version (its start "0" or not newer than it, its fix newer than it);
// without one, the oldest fix newer than the installed version; nothing when there is none. A range that
// ends in "last_affected" has no fix.
std::optional<std::string> fixedVersion(const std::string& installed,
                                        const std::vector<std::vector<std::pair<std::string, std::string>>>& events);

// Joins the vulnerabilities of one package that share an id or alias (also over several steps), each group
// named by its primary (a known severity before unknown, then a GHSA id before others), with the highest
// severity and score, the newest fix and all other ids as aliases. Sorted by severity, then score (none
// counts as 0), then id. Empty only for an empty argument.
std::vector<AuditReport::Vulnerability> merge(const std::vector<AuditReport::Vulnerability>& vulnerabilities);

// The finding of a package: its id, manager, display name and installed version, the highest severity, and
// the newest fixed version when every vulnerability has one.
AuditReport::Finding finding(const ManagedPackage& package, std::vector<AuditReport::Vulnerability> vulnerabilities);

} // namespace brindlewick::OSV
