/*
 * Converts packfiles and the records declared with them to nlohmann JSON and back. nlohmann picks
 * the free to_json and from_json functions by argument type, so writing a packfile also runs the
 * converters of its entries and profiles. Packfile itself is read through fromJSON and an
 * adl_serializer specialisation, because its default constructor is private. Key names are spelled
 * out once for writing and once for reading, and the two must change together. The hash at the end
 * has to agree with the equality of Packfile::Entry.
 */
#include "models/Packfile.hpp"

#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

// For brew and homebrew/core/wget this gives brew:homebrew/core/wget. Nothing is escaped, so the
// last colon is no place to split it again.
std::string Packfile::Entry::id() const { return rawValue(manager) + ":" + identifier; }

// For a packfile made by this tool, as opposed to one read from JSON. The strings and lists arrive
// by value and are moved into the members; inside the parentheses a name such as host means the
// parameter, not the member.
Packfile::Packfile(Date exportedAt, HostInfo host, std::vector<Entry> packages, std::vector<std::string> pins,
                   std::optional<std::map<std::string, std::string>> notes,
                   std::optional<std::vector<ProfileEntry>> profiles)
    : format(formatIdentifier), schemaVersion(currentSchemaVersion), exportedAt(exportedAt), tool(ToolInfo::current()),
      host(std::move(host)), packages(std::move(packages)), pins(std::move(pins)), notes(std::move(notes)),
      profiles(std::move(profiles)) {}

Packfile Packfile::fromJSON(const json& j) {
    Packfile packfile;
    // format and schemaVersion keep what the file says, even where it differs from the constants:
    // a file with schemaVersion 1 gives 1, not 2, so the packfile reader can still judge it.
    packfile.format = jsonio::required<std::string>(j, "format");
    packfile.schemaVersion = jsonio::requiredInteger<std::int64_t>(j, "schemaVersion");
    packfile.exportedAt = jsonio::required<Date>(j, "exportedAt");
    packfile.tool = jsonio::required<ToolInfo>(j, "tool");
    packfile.host = jsonio::required<HostInfo>(j, "host");
    packfile.packages = jsonio::required<std::vector<Entry>>(j, "packages");
    packfile.pins = jsonio::required<std::vector<std::string>>(j, "pins");
    packfile.notes = jsonio::optional<std::map<std::string, std::string>>(j, "notes");
    packfile.profiles = jsonio::optional<std::vector<ProfileEntry>>(j, "profiles");
    return packfile;
}

void to_json(json& j, const Packfile::Entry& entry) {
    // Starting from a fresh object drops whatever j held before, so no stale key survives.
    j = json::object();
    j["manager"] = entry.manager;
    j["identifier"] = entry.identifier;
    j["name"] = entry.name;
    // putNullable keeps the key: an entry without a version has "version": null. The profiles
    // below use putIfPresent instead, where the key itself disappears.
    jsonio::putNullable(j, "version", entry.version);
    jsonio::putNullable(j, "spec", entry.spec);
}

void from_json(const json& j, Packfile::Entry& entry) {
    entry.manager = jsonio::required<ManagerKind>(j, "manager");
    entry.identifier = jsonio::required<std::string>(j, "identifier");
    entry.name = jsonio::required<std::string>(j, "name");
    entry.version = jsonio::optional<std::string>(j, "version");
    entry.spec = jsonio::optional<std::string>(j, "spec");
}

void to_json(json& j, const Packfile::ProfileEntry& profile) {
    j = json::object();
    j["name"] = profile.name;
    jsonio::putIfPresent(j, "description", profile.description);
    j["packages"] = profile.packages;
}

void from_json(const json& j, Packfile::ProfileEntry& profile) {
    profile.name = jsonio::required<std::string>(j, "name");
    profile.description = jsonio::optional<std::string>(j, "description");
    profile.packages = jsonio::required<std::vector<std::string>>(j, "packages");
}

// Writes the members, not the constants, so a packfile read with an older schemaVersion is written
// with that same number.
void to_json(json& j, const Packfile& packfile) {
    j = json::object();
    j["format"] = packfile.format;
    j["schemaVersion"] = packfile.schemaVersion;
    j["exportedAt"] = packfile.exportedAt;
    j["tool"] = packfile.tool;
    j["host"] = packfile.host;
    j["packages"] = packfile.packages;
    j["pins"] = packfile.pins;
    jsonio::putIfPresent(j, "notes", packfile.notes);
    jsonio::putIfPresent(j, "profiles", packfile.profiles);
}

void to_json(json& j, const ImportPlan& plan) {
    j = json::object();
    j["source"] = plan.source;
    j["toInstall"] = plan.toInstall;
    j["alreadyInstalled"] = plan.alreadyInstalled;
    jsonio::putIfPresent(j, "profile", plan.profile);
    j["missingManagers"] = plan.missingManagers;
    j["pins"] = plan.pins;
    jsonio::putIfPresent(j, "format", plan.format);
    jsonio::putIfPresent(j, "ignored", plan.ignored);
}

void from_json(const json& j, ImportPlan& plan) {
    plan.source = jsonio::required<std::string>(j, "source");
    plan.toInstall = jsonio::required<std::vector<Packfile::Entry>>(j, "toInstall");
    // Counts go through requiredInteger with the member's type named; a new count should be read
    // the same way.
    plan.alreadyInstalled = jsonio::requiredInteger<std::int64_t>(j, "alreadyInstalled");
    plan.profile = jsonio::optional<std::string>(j, "profile");
    plan.missingManagers = jsonio::required<std::vector<ManagerKind>>(j, "missingManagers");
    plan.pins = jsonio::required<std::vector<std::string>>(j, "pins");
    plan.format = jsonio::optional<std::string>(j, "format");
    plan.ignored = jsonio::optional<std::vector<std::string>>(j, "ignored");
}

void to_json(json& j, const ExportResult& result) {
    j = json::object();
    j["path"] = result.path;
    j["packageCount"] = result.packageCount;
    j["pinCount"] = result.pinCount;
}

void from_json(const json& j, ExportResult& result) {
    result.path = jsonio::required<std::string>(j, "path");
    result.packageCount = jsonio::requiredInteger<std::int64_t>(j, "packageCount");
    result.pinCount = jsonio::requiredInteger<std::int64_t>(j, "pinCount");
}

void to_json(json& j, const DependentsReport& report) {
    j = json::object();
    j["packageId"] = report.packageId;
    j["name"] = report.name;
    j["dependents"] = report.dependents;
    j["requiresPrivileges"] = report.requiresPrivileges;
    // A reader needs error as well as dependents: an empty list means that nothing depends on the
    // package only while error is null.
    jsonio::putNullable(j, "blockedReason", report.blockedReason);
    jsonio::putNullable(j, "error", report.error);
}

void from_json(const json& j, DependentsReport& report) {
    report.packageId = jsonio::required<std::string>(j, "packageId");
    report.name = jsonio::required<std::string>(j, "name");
    report.dependents = jsonio::required<std::vector<std::string>>(j, "dependents");
    report.requiresPrivileges = jsonio::required<bool>(j, "requiresPrivileges");
    report.blockedReason = jsonio::optional<std::string>(j, "blockedReason");
    report.error = jsonio::optional<std::string>(j, "error");
}

} // namespace brindlewick

// Returns the packfile by value, the form nlohmann uses for types it cannot default-construct; the
// usual from_json(j, value) would need an empty Packfile first.
brindlewick::Packfile nlohmann::adl_serializer<brindlewick::Packfile>::from_json(const json& j) {
    return brindlewick::Packfile::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::Packfile>::to_json(json& j, const brindlewick::Packfile& packfile) {
    // The namespace must be named: a plain to_json would find this member function first and call
    // itself without end.
    brindlewick::to_json(j, packfile);
}

// Takes in the same five fields that the defaulted equality compares, so equal entries hash alike.
// std::hash is only promised to be consistent within one run of the program, so the result is not
// for storing.
std::size_t
std::hash<brindlewick::Packfile::Entry>::operator()(const brindlewick::Packfile::Entry& entry) const noexcept {
    std::size_t seed = static_cast<std::size_t>(entry.manager);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.identifier));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.name));
    // An absent text counts as 1. A text that happened to hash to 1 would merely collide, since
    // equality still tells the two apart.
    brindlewick::hashCombine(seed, entry.version ? std::hash<std::string>{}(*entry.version) : 1);
    brindlewick::hashCombine(seed, entry.spec ? std::hash<std::string>{}(*entry.spec) : 1);
    return seed;
}
