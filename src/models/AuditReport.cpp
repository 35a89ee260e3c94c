/*
 * Builds advisories, ranks severities, and gives the audit result its JSON form and its hashes.
 * Writing runs from the report through its findings to their vulnerabilities, because assigning a
 * vector to a json value calls the to_json of its elements; reading descends the same way. The
 * severity helpers compare positions in the enum, so its declaration has to stay ordered from most
 * to least severe. A field added to a vulnerability or a finding needs a line in that type's
 * to_json, from_json and hash, while the defaulted equality picks it up by itself.
 */
#include "models/AuditReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

// The constructor appends the id directly, so the trailing slash has to stay.
const char* const AuditReport::advisoryPageBase = "https://osv.dev/vulnerability/";

AuditReport::Vulnerability::Vulnerability(std::string id, std::vector<std::string> aliases,
                                          std::optional<std::string> summary, Severity severity,
                                          std::optional<double> score, std::optional<std::string> fixedVersion,
                                          std::optional<Date> published, std::optional<std::string> url)
    : id(std::move(id)), aliases(std::move(aliases)), summary(std::move(summary)), severity(severity), score(score),
      fixedVersion(std::move(fixedVersion)), published(published) {
    // The parameter `id` was moved from in the initialiser list, so the text has to come from the
    // member. Only an absent `url` gets the default; one that is present is kept even if it is
    // empty. With the id "X-1" and no url, the result is advisoryPageBase followed by X-1.
    this->url = url ? std::move(*url) : std::string(advisoryPageBase) + this->id;
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(AuditReport::Severity)

namespace AuditSeverity {

const std::vector<AuditReport::Severity>& allCases() {
    // Listed by hand, so a new case must be added here too. The vector is built at the first call
    // and lives until the program ends, which keeps the returned reference valid.
    static const std::vector<AuditReport::Severity> cases = {
        AuditReport::Severity::critical, AuditReport::Severity::high, AuditReport::Severity::medium,
        AuditReport::Severity::low, AuditReport::Severity::unknown};
    return cases;
}

// The qualifier selects the helper of the enclosing namespace; an unqualified call would find this
// function as well.
std::string rawValue(AuditReport::Severity severity) { return brindlewick::rawValue(severity); }

std::optional<AuditReport::Severity> fromRawValue(const std::string& raw) {
    return enumFromRaw<AuditReport::Severity>(raw);
}

std::string displayName(AuditReport::Severity severity) {
    switch (severity) {
    case AuditReport::Severity::critical:
        return tr("critical", "kritisch");
    case AuditReport::Severity::high:
        return tr("high", "hoch");
    case AuditReport::Severity::medium:
        return tr("medium", "mittel");
    case AuditReport::Severity::low:
        return tr("low", "niedrig");
    // Leaves the switch for the return below, which also serves a number that names no case.
    case AuditReport::Severity::unknown:
        break;
    }
    return tr("unknown", "unbekannt");
}

bool less(AuditReport::Severity a, AuditReport::Severity b) {
    // Declared from the most severe down: a later position is the lesser severity.
    return static_cast<int>(a) > static_cast<int>(b);
}

// For low (position 3) and high (position 1), less() finds 3 > 1 true, so `b`, the high one, is
// returned. Equal severities return `a`.
AuditReport::Severity higher(AuditReport::Severity a, AuditReport::Severity b) { return less(a, b) ? b : a; }

} // namespace AuditSeverity

void to_json(json& j, const AuditReport::Vulnerability& vulnerability) {
    j = json::object();
    j["id"] = vulnerability.id;
    j["aliases"] = vulnerability.aliases;
    jsonio::putNullable(j, "summary", vulnerability.summary);
    j["severity"] = vulnerability.severity;
    jsonio::putNullable(j, "score", vulnerability.score);
    jsonio::putNullable(j, "fixedVersion", vulnerability.fixedVersion);
    jsonio::putNullable(j, "published", vulnerability.published);
    j["url"] = vulnerability.url;
}

void from_json(const json& j, AuditReport::Vulnerability& vulnerability) {
    vulnerability.id = jsonio::required<std::string>(j, "id");
    vulnerability.aliases = jsonio::required<std::vector<std::string>>(j, "aliases");
    vulnerability.summary = jsonio::optional<std::string>(j, "summary");
    vulnerability.severity = jsonio::required<AuditReport::Severity>(j, "severity");
    // The conditional yields a copy, not a reference into `j`, because one branch is a temporary;
    // binding it to a const reference keeps it alive until the function ends. A missing key
    // becomes null here, so both cases are handled as one below.
    const json& score = j.contains("score") ? j.at("score") : json();
    // Integers and fractions both pass, so 7 is read as 7.0, while the text "7.5" is an error. By
    // this point the id, aliases, summary and severity of the target have already been
    // overwritten.
    if (!score.is_null() && !score.is_number()) throw DecodingError::wrongType("score");
    vulnerability.score = score.is_null() ? std::nullopt : std::optional<double>(score.get<double>());
    vulnerability.fixedVersion = jsonio::optional<std::string>(j, "fixedVersion");
    vulnerability.published = jsonio::optional<Date>(j, "published");
    vulnerability.url = jsonio::required<std::string>(j, "url");
}

void to_json(json& j, const AuditReport::Finding& finding) {
    j = json::object();
    j["packageId"] = finding.packageId;
    j["manager"] = finding.manager;
    j["name"] = finding.name;
    j["installedVersion"] = finding.installedVersion;
    j["severity"] = finding.severity;
    jsonio::putNullable(j, "fixedVersion", finding.fixedVersion);
    j["vulnerabilities"] = finding.vulnerabilities;
}

void from_json(const json& j, AuditReport::Finding& finding) {
    finding.packageId = jsonio::required<std::string>(j, "packageId");
    finding.manager = jsonio::required<ManagerKind>(j, "manager");
    finding.name = jsonio::required<std::string>(j, "name");
    finding.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    // Taken as stored, like fixedVersion below: neither is recomputed from the vulnerabilities or
    // checked against them.
    finding.severity = jsonio::required<AuditReport::Severity>(j, "severity");
    finding.fixedVersion = jsonio::optional<std::string>(j, "fixedVersion");
    finding.vulnerabilities = jsonio::required<std::vector<AuditReport::Vulnerability>>(j, "vulnerabilities");
}

void to_json(json& j, const AuditReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["checkedPackages"] = report.checkedPackages;
    // An empty map is written as an empty object, not as null, which from_json would refuse.
    j["notCovered"] = report.notCovered;
    j["findings"] = report.findings;
    jsonio::putNullable(j, "error", report.error);
}

void from_json(const json& j, AuditReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.checkedPackages = jsonio::requiredInteger<int>(j, "checkedPackages");
    const json& notCovered = jsonio::member(j, "notCovered");
    // items() walks arrays too, with the positions as keys: without this check, [3] would be
    // stored as 3 packages of a manager "0".
    if (!notCovered.is_object()) throw DecodingError::wrongType("notCovered");
    // The loop only adds or replaces entries, so counts already in the target would otherwise
    // survive.
    report.notCovered.clear();
    // The keys are kept as they are, without a check that they name a known manager.
    for (const auto& [manager, count] : notCovered.items())
        report.notCovered[manager] = jsonio::integerValue<int>(count, "notCovered");
    report.findings = jsonio::required<std::vector<AuditReport::Finding>>(j, "findings");
    report.error = jsonio::optional<std::string>(j, "error");
}

} // namespace brindlewick

namespace {
// An absent value gives the fixed 1, a present one its hash times 31 plus 7: a hash of 2 gives 69.
// The arithmetic is unsigned, so a large hash wraps around.
template <class T> std::size_t hashOptional(const std::optional<T>& value) {
    return value ? std::hash<T>{}(*value) * 31 + 7 : 1;
}
} // namespace

// Defined outside the brindlewick namespace because a member of a std template has to be defined
// in a scope that encloses std.
std::size_t std::hash<brindlewick::AuditReport::Vulnerability>::operator()(
    const brindlewick::AuditReport::Vulnerability& vulnerability) const noexcept {
    std::size_t seed = std::hash<std::string>{}(vulnerability.id);
    for (const auto& alias : vulnerability.aliases) brindlewick::hashCombine(seed, std::hash<std::string>{}(alias));
    // Marks the end of the aliases, so that the list's length counts as well as its texts.
    brindlewick::hashCombine(seed, vulnerability.aliases.size());
    brindlewick::hashCombine(seed, hashOptional(vulnerability.summary));
    brindlewick::hashCombine(seed,
                             std::hash<std::string>{}(brindlewick::AuditSeverity::rawValue(vulnerability.severity)));
    // Equal values must hash alike; std::hash<double> keeps to this even for 0.0 and -0.0, which
    // compare equal.
    brindlewick::hashCombine(seed, hashOptional(vulnerability.score));
    brindlewick::hashCombine(seed, hashOptional(vulnerability.fixedVersion));
    // The date goes in as its tick count since the epoch, and an absent one as 1, the value
    // hashOptional uses.
    brindlewick::hashCombine(seed, vulnerability.published
                                       ? std::hash<long long>{}(vulnerability.published->time_since_epoch().count())
                                       : 1);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(vulnerability.url));
    return seed;
}

std::size_t std::hash<brindlewick::AuditReport::Finding>::operator()(
    const brindlewick::AuditReport::Finding& finding) const noexcept {
    std::size_t seed = std::hash<std::string>{}(finding.packageId);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(brindlewick::ManagerKinds::rawValue(finding.manager)));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(finding.name));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(finding.installedVersion));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(brindlewick::AuditSeverity::rawValue(finding.severity)));
    brindlewick::hashCombine(seed, hashOptional(finding.fixedVersion));
    // Each vulnerability goes in as its own full hash, so its nested fields count towards the
    // finding's hash too.
    for (const auto& vulnerability : finding.vulnerabilities)
        brindlewick::hashCombine(seed, std::hash<brindlewick::AuditReport::Vulnerability>{}(vulnerability));
    brindlewick::hashCombine(seed, finding.vulnerabilities.size());
    return seed;
}
