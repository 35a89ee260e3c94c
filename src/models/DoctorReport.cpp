/*
 * Orders the severities, counts findings, converts the health-check report to and from JSON and
 * hashes its parts. Encoding and decoding run down the same tree: the report hands its lists to
 * the converters for checks and findings, a finding does so for its steps, and a step for its
 * optional shell line. The hashes at the end follow the fields that the defaulted equality
 * operators compare, and a finding's hash builds on the hashes of its steps. A field added to one
 * of these structs needs a matching change in both converters to survive a round trip.
 */
#include "models/DoctorReport.hpp"

#include <algorithm>
#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

BRINDLEWICK_JSON_ENUM_DEFINITIONS(DoctorReport::Severity)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(DoctorReport::Check::Status)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(DoctorReport::Step::Kind)

namespace {

// Rests on the enumerators having no explicit values: error is 0, warning 1, info 2. Reordering
// them would change each comparison below and any sort that uses it.
int position(DoctorReport::Severity severity) { return static_cast<int>(severity); }

} // namespace

// Smaller means more serious: error < warning holds because 0 < 1, so `severity <= warning`
// selects errors and warnings but not infos.
bool operator<(DoctorReport::Severity a, DoctorReport::Severity b) { return position(a) < position(b); }
bool operator<=(DoctorReport::Severity a, DoctorReport::Severity b) { return position(a) <= position(b); }
bool operator>(DoctorReport::Severity a, DoctorReport::Severity b) { return position(a) > position(b); }
bool operator>=(DoctorReport::Severity a, DoctorReport::Severity b) { return position(a) >= position(b); }

// The array is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::array<DoctorReport::Severity, 3>& DoctorSeverities::allCases() {
    static const std::array<DoctorReport::Severity, 3> cases{
        DoctorReport::Severity::error, DoctorReport::Severity::warning, DoctorReport::Severity::info};
    // Stops the build when enumCount no longer equals the three entries above, so that a severity
    // counted there is not forgotten here.
    static_assert(cases.size() == enumCount<DoctorReport::Severity>, "every severity is one of the cases");
    return cases;
}

// Walks all findings on each call and does not depend on their order; a report without findings
// gives 0.
std::size_t DoctorReport::count(Severity severity) const {
    return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                  [severity](const Finding& f) { return f.severity == severity; }));
}

void to_json(json& j, const DoctorReport::Check& check) {
    j = json::object();
    j["id"] = check.id;
    jsonio::putNullable(j, "manager", check.manager);
    j["title"] = check.title;
    j["status"] = check.status;
    jsonio::putNullable(j, "detail", check.detail);
    jsonio::putNullable(j, "durationMs", check.durationMs);
}

void from_json(const json& j, DoctorReport::Check& check) {
    check.id = jsonio::required<std::string>(j, "id");
    check.manager = jsonio::optional<ManagerKind>(j, "manager");
    check.title = jsonio::required<std::string>(j, "title");
    check.status = jsonio::required<DoctorReport::Check::Status>(j, "status");
    check.detail = jsonio::optional<std::string>(j, "detail");
    check.durationMs = jsonio::optionalInteger<std::int64_t>(j, "durationMs");
}

// The JSON library turns a braced list of pairs that each start with a string into an object, so
// this gives an object with two keys and not an array of arrays.
void to_json(json& j, const DoctorReport::ShellLine& line) { j = json{{"file", line.file}, {"line", line.line}}; }

void from_json(const json& j, DoctorReport::ShellLine& line) {
    line.file = jsonio::required<std::string>(j, "file");
    line.line = jsonio::required<std::string>(j, "line");
}

void to_json(json& j, const DoctorReport::Step& step) {
    j = json::object();
    j["kind"] = step.kind;
    j["title"] = step.title;
    j["commands"] = step.commands;
    jsonio::putNullable(j, "packageId", step.packageId);
    jsonio::putNullable(j, "url", step.url);
    jsonio::putNullable(j, "shellEdit", step.shellEdit);
    j["runnable"] = step.runnable;
}

void from_json(const json& j, DoctorReport::Step& step) {
    step.kind = jsonio::required<DoctorReport::Step::Kind>(j, "kind");
    step.title = jsonio::required<std::string>(j, "title");
    step.commands = jsonio::required<std::vector<std::string>>(j, "commands");
    step.packageId = jsonio::optional<std::string>(j, "packageId");
    step.url = jsonio::optional<std::string>(j, "url");
    step.shellEdit = jsonio::optional<DoctorReport::ShellLine>(j, "shellEdit");
    // Missing and null both end as false, so a step counts as runnable only when its JSON says so
    // outright.
    step.runnable = jsonio::optional<bool>(j, "runnable").value_or(false);
}

// Empty packageIds and steps are written as empty arrays. They must not be left out, because the
// reader below requires both keys.
void to_json(json& j, const DoctorReport::Finding& finding) {
    j = json::object();
    j["id"] = finding.id;
    j["check"] = finding.check;
    jsonio::putNullable(j, "manager", finding.manager);
    j["severity"] = finding.severity;
    j["title"] = finding.title;
    j["detail"] = finding.detail;
    j["packageIds"] = finding.packageIds;
    j["steps"] = finding.steps;
}

void from_json(const json& j, DoctorReport::Finding& finding) {
    finding.id = jsonio::required<std::string>(j, "id");
    finding.check = jsonio::required<std::string>(j, "check");
    finding.manager = jsonio::optional<ManagerKind>(j, "manager");
    finding.severity = jsonio::required<DoctorReport::Severity>(j, "severity");
    finding.title = jsonio::required<std::string>(j, "title");
    // An empty detail is a value; only a missing or null one fails.
    finding.detail = jsonio::required<std::string>(j, "detail");
    finding.packageIds = jsonio::required<std::vector<std::string>>(j, "packageIds");
    finding.steps = jsonio::required<std::vector<DoctorReport::Step>>(j, "steps");
}

// The counts per severity are not written; after decoding, count() works them out again from the
// findings.
void to_json(json& j, const DoctorReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["durationMs"] = report.durationMs;
    j["checks"] = report.checks;
    j["findings"] = report.findings;
}

// Each element is decoded by its own from_json above, so one bad step deep inside a finding makes
// the whole report fail to decode.
void from_json(const json& j, DoctorReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.durationMs = jsonio::requiredInteger<std::int64_t>(j, "durationMs");
    report.checks = jsonio::required<std::vector<DoctorReport::Check>>(j, "checks");
    report.findings = jsonio::required<std::vector<DoctorReport::Finding>>(j, "findings");
}

} // namespace brindlewick

namespace {
// Updates the seed in place, so each call builds on the fields mixed in before it. These helpers
// stand outside the project's namespace because the std::hash members that use them are defined at
// global scope, hence the qualified names.
void mixText(std::size_t& seed, const std::string& text) {
    brindlewick::hashCombine(seed, std::hash<std::string>{}(text));
}
// An absent text mixes in a fixed number instead of being skipped, so the field contributes a step
// of its own either way.
void mixOptional(std::size_t& seed, const std::optional<std::string>& text) {
    brindlewick::hashCombine(seed, text ? std::hash<std::string>{}(*text) : 0x51ed);
}
} // namespace

// Covers all six fields that operator== compares. Equal checks must give equal hashes, so nothing
// that equality ignores may be mixed in here.
std::size_t
std::hash<brindlewick::DoctorReport::Check>::operator()(const brindlewick::DoctorReport::Check& check) const noexcept {
    std::size_t seed = std::hash<std::string>{}(check.id);
    // Adding 1 keeps absent apart from the first kind: brew has the value 0 and mixes in 1, while
    // no manager mixes in 0.
    brindlewick::hashCombine(seed, check.manager ? static_cast<std::size_t>(*check.manager) + 1 : 0);
    mixText(seed, check.title);
    brindlewick::hashCombine(seed, static_cast<std::size_t>(check.status));
    mixOptional(seed, check.detail);
    brindlewick::hashCombine(seed, check.durationMs ? static_cast<std::size_t>(*check.durationMs) : 0x7fff);
    return seed;
}

// Starts from the kind's position and then mixes in the remaining fields, with the commands in
// their listed order.
std::size_t
std::hash<brindlewick::DoctorReport::Step>::operator()(const brindlewick::DoctorReport::Step& step) const noexcept {
    std::size_t seed = static_cast<std::size_t>(step.kind);
    mixText(seed, step.title);
    for (const auto& command : step.commands) mixText(seed, command);
    mixOptional(seed, step.packageId);
    mixOptional(seed, step.url);
    // Unlike the optional texts above, an absent shell line mixes in nothing. Equal steps still
    // agree, since both have the line or both lack it.
    if (step.shellEdit) {
        mixText(seed, step.shellEdit->file);
        mixText(seed, step.shellEdit->line);
    }
    brindlewick::hashCombine(seed, step.runnable ? 1 : 2);
    return seed;
}

// The defaulted operator== picks up a new member of Finding by itself, but this list does not.
// Leaving one out keeps equal findings equal in hash and only makes collisions likelier.
std::size_t std::hash<brindlewick::DoctorReport::Finding>::operator()(
    const brindlewick::DoctorReport::Finding& finding) const noexcept {
    std::size_t seed = std::hash<std::string>{}(finding.id);
    mixText(seed, finding.check);
    brindlewick::hashCombine(seed, finding.manager ? static_cast<std::size_t>(*finding.manager) + 1 : 0);
    brindlewick::hashCombine(seed, static_cast<std::size_t>(finding.severity));
    mixText(seed, finding.title);
    mixText(seed, finding.detail);
    for (const auto& id : finding.packageIds) mixText(seed, id);
    std::hash<brindlewick::DoctorReport::Step> stepHash;
    for (const auto& step : finding.steps) brindlewick::hashCombine(seed, stepHash(step));
    return seed;
}
