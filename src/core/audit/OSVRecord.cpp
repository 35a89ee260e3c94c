/*
 * Reads advisory documents and reduces them to what the audit reports about a package.
 * Record::parse turns JSON into a Record, vulnerability() matches its affected entries to one
 * installed package and passes their events to fixedVersion(), merge() joins the results that
 * share identifiers, and finding() sums up a package's list. Each step works on the output of the
 * one before and keeps no state between calls. Parsing is lenient: apart from a missing id, a
 * malformed member costs its own value and not the whole advisory.
 */
#include "core/audit/OSVRecord.hpp"

#include <algorithm>

#include "core/audit/CVSS.hpp"
#include "models/util/ISODate.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::OSV {

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;
using Severity = AuditReport::Severity;

// A missing member and one of another type look the same to the caller, so a number or null where
// a text belongs never throws.
std::optional<std::string> textMember(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool isArrayOfObjects(const json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_object(); });
}

// An array of objects whose members are all texts.
bool isArrayOfTextObjects(const json& value) {
    // One bad item rejects the whole array, while an empty array passes. The callers can therefore
    // read each member as a text without checking again.
    if (!isArrayOfObjects(value)) return false;
    for (const auto& item : value)
        for (const auto& member : item)
            if (!member.is_string()) return false;
    return true;
}

std::optional<std::string> summaryOf(const json& document) {
    if (auto summary = textMember(document, "summary"); summary && !summary->empty()) return summary;
    // Blank lines at the start of the details are passed over, so details of "\nHeap
    // overflow\nMore" give "Heap overflow". Details without a non-empty line give no summary, not
    // an empty one.
    if (auto details = textMember(document, "details"))
        for (auto& line : text::splitLines(*details))
            if (!line.empty()) return line;
    return std::nullopt;
}

std::vector<std::string> cvssVectorsOf(const json& document) {
    std::vector<std::string> vectors;
    auto severity = document.find("severity");
    // A single entry with a non-text member drops the complete list. The severity then rests on
    // the database's word alone, or stays unknown.
    if (severity == document.end() || !isArrayOfTextObjects(*severity)) return vectors;
    for (const auto& entry : *severity) {
        auto type = textMember(entry, "type");
        auto score = textMember(entry, "score");
        if (type && score && text::startsWith(*type, "CVSS_V3")) vectors.push_back(*score);
    }
    return vectors;
}

// Without a package name and ecosystem the entry cannot be matched to anything and is dropped.
// Missing or malformed ranges only leave it without events: it is kept, but yields no fixed
// version.
std::optional<Record::Affected> affectedOf(const json& entry) {
    auto package = entry.find("package");
    if (package == entry.end() || !package->is_object()) return std::nullopt;
    auto name = textMember(*package, "name");
    auto ecosystem = textMember(*package, "ecosystem");
    if (!name || !ecosystem) return std::nullopt;
    Record::Affected affected{*ecosystem, *name, {}};
    auto ranges = entry.find("ranges");
    if (ranges == entry.end() || !isArrayOfObjects(*ranges)) return affected;
    for (const auto& range : *ranges) {
        // A range without a type compares unequal to "GIT" and is read like a version range.
        if (textMember(range, "type") == "GIT") continue;
        auto events = range.find("events");
        if (events == range.end() || !isArrayOfTextObjects(*events)) continue;
        for (const auto& event : *events) {
            // The schema gives every event exactly one member; of more, the first in key order counts.
            if (event.empty()) continue;
            affected.events.emplace_back(event.begin().key(), event.begin()->get<std::string>());
        }
    }
    return affected;
}

// The lookup key of a package name: lower-cased; in the Python index "_" and "." are "-" as well.
std::string nameKey(const std::string& name, const std::string& ecosystem) {
    // Both sides of a comparison must go through this function with the same ecosystem. For PyPI
    // "Foo_Bar.baz" becomes "foo-bar-baz"; for npm it becomes "foo_bar.baz".
    std::string key = text::lowercased(name);
    if (ecosystem == "PyPI")
        for (char& c : key)
            if (c == '_' || c == '.') c = '-';
    return key;
}

// An unfamiliar word gives nothing instead of Severity::unknown, so that vulnerability() falls
// back to the score.
std::optional<Severity> databaseWord(const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    std::string upper = text::uppercased(*word);
    if (upper == "CRITICAL") return Severity::critical;
    if (upper == "HIGH") return Severity::high;
    if (upper == "MODERATE" || upper == "MEDIUM") return Severity::medium;
    if (upper == "LOW") return Severity::low;
    return std::nullopt;
}

bool newer(const std::string& a, const std::string& than) { return VersionOrder::isNewer(a, than); }

// The newest of the texts; of equal ones the first.
std::optional<std::string> newest(const std::vector<std::string>& versions) {
    std::optional<std::string> best;
    for (const auto& version : versions)
        if (!best || newer(version, *best)) best = version;
    return best;
}

bool isGHSA(const std::string& id) { return text::startsWith(id, "GHSA"); }

// The primary order: a known severity before an unknown one; then a GHSA id before others.
bool primaryBefore(const AuditReport::Vulnerability& a, const AuditReport::Vulnerability& b) {
    // Both tests together form a strict ordering, as std::stable_sort requires. Members that tie
    // in both keep the order in which they stood.
    bool aKnown = a.severity != Severity::unknown;
    bool bKnown = b.severity != Severity::unknown;
    if (aKnown != bKnown) return aKnown;
    return isGHSA(a.id) && !isGHSA(b.id);
}

std::vector<std::string> identifiers(const AuditReport::Vulnerability& vulnerability) {
    std::vector<std::string> ids{vulnerability.id};
    ids.insert(ids.end(), vulnerability.aliases.begin(), vulnerability.aliases.end());
    return ids;
}

// Compares every id and alias of one side with every one of the other, character for character.
// Two advisories that name only the same third id as an alias therefore match too.
bool sharesIdentifier(const AuditReport::Vulnerability& a, const AuditReport::Vulnerability& b) {
    auto mine = identifiers(a);
    auto theirs = identifiers(b);
    return std::any_of(mine.begin(), mine.end(), [&theirs](const std::string& id) {
        return std::find(theirs.begin(), theirs.end(), id) != theirs.end();
    });
}

// Expects a non-empty group already sorted by primaryBefore: the front gives the id, the
// publication date and, if it has one, the summary. Severity and score are raised independently,
// so they may come from different members.
AuditReport::Vulnerability mergedGroup(const std::vector<AuditReport::Vulnerability>& group) {
    AuditReport::Vulnerability merged = group.front();
    for (const auto& member : group) {
        merged.severity = AuditSeverity::higher(merged.severity, member.severity);
        if (member.score && (!merged.score || *member.score > *merged.score)) merged.score = member.score;
        if (!merged.summary && member.summary) merged.summary = member.summary;
    }
    std::vector<std::string> fixes;
    for (const auto& member : group)
        if (member.fixedVersion) fixes.push_back(*member.fixedVersion);
    // Members without a fix are ignored here, so one known fix is enough for the group. With fixes
    // 1.2.5 and 1.3.0 the group gets 1.3.0, which is not older than either.
    merged.fixedVersion = newest(fixes);
    // The primary's own aliases are cleared first and come back through identifiers(), which puts
    // them through the same duplicate check as the other members' ids.
    merged.aliases.clear();
    for (const auto& member : group)
        for (const auto& id : identifiers(member))
            if (id != merged.id && std::find(merged.aliases.begin(), merged.aliases.end(), id) == merged.aliases.end())
                merged.aliases.push_back(id);
    return merged;
}

} // namespace

std::optional<Record> Record::parse(std::string_view documentText) {
    auto object = BrindlewickJSON::parseOrNothing(documentText);
    if (!object || !object->is_object()) return std::nullopt;
    const json& document = *object;
    auto id = textMember(document, "id");
    if (!id) return std::nullopt;
    Record record;
    record.id = *id;
    // The list is taken whole or not at all: one alias that is not a text leaves it empty, since
    // the conversion to a vector of strings would throw on it.
    if (auto aliases = document.find("aliases");
        aliases != document.end() && aliases->is_array() &&
        std::all_of(aliases->begin(), aliases->end(), [](const json& alias) { return alias.is_string(); }))
        record.aliases = aliases->get<std::vector<std::string>>();
    record.summary = summaryOf(document);
    if (auto specific = document.find("database_specific"); specific != document.end() && specific->is_object())
        record.databaseSeverity = textMember(*specific, "severity");
    record.cvssVectors = cvssVectorsOf(document);
    if (auto published = textMember(document, "published")) record.published = ISODate::parse(*published);
    // An empty text does not count as withdrawn.
    if (auto withdrawn = textMember(document, "withdrawn")) record.withdrawn = !withdrawn->empty();
    if (auto affected = document.find("affected"); affected != document.end() && isArrayOfObjects(*affected))
        for (const auto& entry : *affected)
            if (auto parsed = affectedOf(entry)) record.affected.push_back(std::move(*parsed));
    return record;
}

Record Record::unreadableAdvisory(const std::string& id) {
    Record record;
    record.id = id;
    record.unreadable = true;
    return record;
}

AuditReport::Severity severityOfScore(const std::optional<double>& score) {
    if (!score) return Severity::unknown;
    if (*score >= 9.0) return Severity::critical;
    if (*score >= 7.0) return Severity::high;
    if (*score >= 4.0) return Severity::medium;
    if (*score >= 0.1) return Severity::low;
    return Severity::unknown;
}

AuditReport::Vulnerability Record::vulnerability(const std::string& name, const std::string& ecosystem,
                                                 const std::string& installed) const {
    // An unreadable record carries nothing but its id, so the matching and scoring below have
    // nothing to work on.
    if (unreadable)
        return AuditReport::Vulnerability(id, {},
                                          tr("The advisory could not be read; see its page.",
                                             "Die Meldung konnte nicht gelesen werden; siehe ihre Seite."),
                                          Severity::unknown);
    std::string key = nameKey(name, ecosystem);
    // Each matching entry keeps its own list, so that a range left open in one entry is not closed
    // by a fix in the next.
    std::vector<Events> events;
    for (const auto& entry : affected)
        if (entry.ecosystem == ecosystem && nameKey(entry.name, ecosystem) == key) events.push_back(entry.events);

    std::optional<double> score;
    // Vectors without a computable score are skipped. Of 7.5 and 9.8 the result is 9.8.
    for (const auto& vector : cvssVectors)
        if (auto value = CVSS::baseScore(vector); value && (!score || *value > *score)) score = value;
    // The word decides the severity even against the score: "LOW" beside a score of 9.8 gives low,
    // with 9.8 still reported as the score.
    Severity severity = databaseWord(databaseSeverity).value_or(severityOfScore(score));
    return AuditReport::Vulnerability(id, aliases, summary, severity, score, OSV::fixedVersion(installed, events),
                                      published);
}

// Walks the events in order, with start holding the open range. For introduced 0, fixed 1.2.5,
// introduced 2.0.0, fixed 2.1.0 and installed 2.0.3, the first fix is not newer than the installed
// version and is passed over; the second range contains 2.0.3, so 2.1.0 is returned at once. With
// 1.2.5 installed no range contains it, and 2.1.0 is returned as the oldest candidate.
std::optional<std::string> fixedVersion(const std::string& installed, const std::vector<Events>& eventLists) {
    std::vector<std::string> candidates;
    for (const auto& events : eventLists) {
        std::optional<std::string> start;
        for (const auto& [kind, version] : events) {
            if (kind == "introduced") {
                start = version;
            } else if (kind == "fixed") {
                bool contains = start && (*start == "0" || !newer(*start, installed)) && newer(version, installed);
                if (contains) return version;
                if (newer(version, installed)) candidates.push_back(version);
                // A fix closes its range. Another fix without a new "introduced" cannot contain
                // the installed version, though it can still become a candidate.
                start.reset();
            } else if (kind == "last_affected") {
                start.reset();
            }
        }
    }
    if (candidates.empty()) return std::nullopt;
    std::string oldest = candidates.front();
    for (const auto& candidate : candidates)
        if (newer(oldest, candidate)) oldest = candidate;
    return oldest;
}

// Between rounds no two groups share an identifier, so only the new vulnerability has to be
// compared. It may link groups that were separate: after CVE-1 and CVE-2, an advisory with both as
// aliases pulls all three into one group.
std::vector<AuditReport::Vulnerability> merge(const std::vector<AuditReport::Vulnerability>& vulnerabilities) {
    std::vector<std::vector<AuditReport::Vulnerability>> groups;
    for (const auto& vulnerability : vulnerabilities) {
        std::vector<AuditReport::Vulnerability> joined;
        std::vector<std::vector<AuditReport::Vulnerability>> kept;
        for (auto& group : groups) {
            bool shares = std::any_of(group.begin(), group.end(), [&vulnerability](const auto& member) {
                return sharesIdentifier(member, vulnerability);
            });
            if (shares)
                joined.insert(joined.end(), group.begin(), group.end());
            else
                kept.push_back(std::move(group));
        }
        joined.push_back(vulnerability);
        // Sorted after each join because mergedGroup() takes the front as the primary.
        std::stable_sort(joined.begin(), joined.end(), primaryBefore);
        kept.push_back(std::move(joined));
        groups = std::move(kept);
    }
    std::vector<AuditReport::Vulnerability> merged;
    for (const auto& group : groups) merged.push_back(mergedGroup(group));
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        // The arguments are swapped to put the higher severity first. The id comes last so that
        // equal severity and score still give a fixed order.
        if (a.severity != b.severity) return AuditSeverity::less(b.severity, a.severity);
        double scoreA = a.score.value_or(0), scoreB = b.score.value_or(0);
        if (scoreA != scoreB) return scoreA > scoreB;
        return a.id < b.id;
    });
    return merged;
}

AuditReport::Finding finding(const ManagedPackage& package, std::vector<AuditReport::Vulnerability> vulnerabilities) {
    AuditReport::Finding result;
    result.packageId = package.id();
    result.manager = package.manager();
    result.name = package.name;
    result.installedVersion = package.installedVersion;
    for (const auto& vulnerability : vulnerabilities)
        result.severity = AuditSeverity::higher(result.severity, vulnerability.severity);
    // The empty check is needed because std::all_of is true for an empty list. One vulnerability
    // without a fix leaves the finding without one, as no known version would settle them all.
    bool allFixed =
        !vulnerabilities.empty() && std::all_of(vulnerabilities.begin(), vulnerabilities.end(),
                                                [](const auto& each) { return each.fixedVersion.has_value(); });
    if (allFixed) {
        std::vector<std::string> fixes;
        for (const auto& vulnerability : vulnerabilities) fixes.push_back(*vulnerability.fixedVersion);
        result.fixedVersion = newest(fixes);
    }
    // Moved only now, since the severity and the fixes above are read from the same list.
    result.vulnerabilities = std::move(vulnerabilities);
    return result;
}

} // namespace brindlewick::OSV
