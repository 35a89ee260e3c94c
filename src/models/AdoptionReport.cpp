/*
 * Converts adoption reports to JSON and back, and supplies hashes for the app and Python tool
 * records. The report's conversions rely on those of the two record types for its lists, and each
 * key name appears once in the writer and once in the reader, so both must change together. The
 * hashes stand outside the brindlewick namespace because they specialise std::hash. They mix in
 * the same fields that the defaulted equality compares, so equal records get equal hashes.
 */
#include "models/AdoptionReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

BRINDLEWICK_JSON_ENUM_DEFINITIONS(AdoptionReport::App::Match)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(AdoptionReport::App::Verdict)

void to_json(json& j, const AdoptionReport::App& app) {
    // Starts from an empty object, so nothing that j held before can reach the output.
    j = json::object();
    j["packageId"] = app.packageId;
    j["name"] = app.name;
    j["path"] = app.path;
    jsonio::putNullable(j, "bundleID", app.bundleID);
    j["installedVersion"] = app.installedVersion;
    j["cask"] = app.cask;
    j["caskName"] = app.caskName;
    j["caskVersion"] = app.caskVersion;
    j["autoUpdates"] = app.autoUpdates;
    j["match"] = app.match;
    j["verdict"] = app.verdict;
    j["otherCasks"] = app.otherCasks;
}

// Fields are assigned one after another straight into app, so when a later key fails with an
// exception, the earlier ones already hold new values.
void from_json(const json& j, AdoptionReport::App& app) {
    app.packageId = jsonio::required<std::string>(j, "packageId");
    app.name = jsonio::required<std::string>(j, "name");
    app.path = jsonio::required<std::string>(j, "path");
    app.bundleID = jsonio::optional<std::string>(j, "bundleID");
    app.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    app.cask = jsonio::required<std::string>(j, "cask");
    app.caskName = jsonio::required<std::string>(j, "caskName");
    app.caskVersion = jsonio::required<std::string>(j, "caskVersion");
    app.autoUpdates = jsonio::required<bool>(j, "autoUpdates");
    app.match = jsonio::required<AdoptionReport::App::Match>(j, "match");
    app.verdict = jsonio::required<AdoptionReport::App::Verdict>(j, "verdict");
    app.otherCasks = jsonio::required<std::vector<std::string>>(j, "otherCasks");
}

void to_json(json& j, const AdoptionReport::PythonTool& tool) {
    j = json::object();
    j["packageId"] = tool.packageId;
    j["name"] = tool.name;
    j["installedVersion"] = tool.installedVersion;
    j["commands"] = tool.commands;
    j["targets"] = tool.targets;
    j["externallyManaged"] = tool.externallyManaged;
}

void from_json(const json& j, AdoptionReport::PythonTool& tool) {
    tool.packageId = jsonio::required<std::string>(j, "packageId");
    tool.name = jsonio::required<std::string>(j, "name");
    tool.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    tool.commands = jsonio::required<std::vector<std::string>>(j, "commands");
    tool.targets = jsonio::required<std::vector<ManagerKind>>(j, "targets");
    tool.externallyManaged = jsonio::required<bool>(j, "externallyManaged");
}

void to_json(json& j, const AdoptionReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    jsonio::putNullable(j, "catalogDate", report.catalogDate);
    j["apps"] = report.apps;
    j["pythonTools"] = report.pythonTools;
    j["unmatchedApps"] = report.unmatchedApps;
    j["uncheckedApps"] = report.uncheckedApps;
    jsonio::putNullable(j, "catalogError", report.catalogError);
}

void from_json(const json& j, AdoptionReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.catalogDate = jsonio::optional<Date>(j, "catalogDate");
    report.apps = jsonio::required<std::vector<AdoptionReport::App>>(j, "apps");
    report.pythonTools = jsonio::required<std::vector<AdoptionReport::PythonTool>>(j, "pythonTools");
    report.unmatchedApps = jsonio::requiredInteger<std::int64_t>(j, "unmatchedApps");
    report.uncheckedApps = jsonio::requiredInteger<std::int64_t>(j, "uncheckedApps");
    report.catalogError = jsonio::optional<std::string>(j, "catalogError");
}

} // namespace brindlewick

namespace {
// Placed at file level rather than inside brindlewick, since the std::hash members below are
// defined outside that namespace.
std::size_t hashText(const std::string& text) { return std::hash<std::string>{}(text); }
} // namespace

// Being noexcept, this operator would end the process if an exception escaped from it.
std::size_t
std::hash<brindlewick::AdoptionReport::App>::operator()(const brindlewick::AdoptionReport::App& app) const noexcept {
    using brindlewick::rawValue;
    std::size_t seed = hashText(app.packageId);
    // The loop runs over pointers, so the strings themselves are not copied.
    for (const auto* text : {&app.name, &app.path}) brindlewick::hashCombine(seed, hashText(*text));
    // An absent bundleID mixes in a fixed value and a present one its altered text hash, because
    // equality tells an absent ID from an empty one.
    brindlewick::hashCombine(seed, app.bundleID ? hashText(*app.bundleID) ^ 0x5bd1e995U : std::size_t{0x2545f491U});
    for (const auto* text : {&app.installedVersion, &app.cask, &app.caskName, &app.caskVersion})
        brindlewick::hashCombine(seed, hashText(*text));
    brindlewick::hashCombine(seed, app.autoUpdates ? 1 : 2);
    // Enums are hashed by the text rawValue gives for them, not by their number, so reordering the
    // enumerators leaves this part unchanged.
    brindlewick::hashCombine(seed, hashText(rawValue(app.match)));
    brindlewick::hashCombine(seed, hashText(rawValue(app.verdict)));
    // An empty list adds nothing to the seed.
    for (const auto& other : app.otherCasks) brindlewick::hashCombine(seed, hashText(other));
    return seed;
}

// A field left out here would still give equal tools equal hashes, but tools differing only in
// that field would then collide. A field that equality ignores must not be mixed in.
std::size_t std::hash<brindlewick::AdoptionReport::PythonTool>::operator()(
    const brindlewick::AdoptionReport::PythonTool& tool) const noexcept {
    std::size_t seed = hashText(tool.packageId);
    brindlewick::hashCombine(seed, hashText(tool.name));
    brindlewick::hashCombine(seed, hashText(tool.installedVersion));
    for (const auto& command : tool.commands) brindlewick::hashCombine(seed, hashText(command));
    // No length or separator is mixed in between commands and targets, so different splits may
    // collide; operator== then tells such tools apart.
    for (auto target : tool.targets) brindlewick::hashCombine(seed, hashText(brindlewick::rawValue(target)));
    brindlewick::hashCombine(seed, tool.externallyManaged ? 1 : 2);
    return seed;
}
