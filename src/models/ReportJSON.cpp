/*
 * Writes a scan report as JSON straight to a stream, without building a nlohmann object first.
 * ReportJSON::print creates the writer and starts the report, whose function calls the overloads
 * for each manager status and each package. They share that one writer, so each must leave it
 * balanced: one value after each key, and an end for each begin. Keys are written in byte order,
 * the order of nlohmann's default sorted object, and a new key should go in at its sorted place.
 */
#include "models/ReportJSON.hpp"

#include <string_view>

#include "models/ManagerState.hpp"

namespace brindlewick {

namespace {

// The raw value of an enumeration case, as enumToJSON writes it, without a copy.
template <class E> std::string_view raw(E value) {
    // A linear search through the table of cases and texts; the first match wins. The view borrows
    // its text from the table and owns nothing.
    for (const auto& [item, text] : EnumStrings<E>::table)
        if (item == value) return text;
    // Reached by a value that has no row in the table; the caller then gets an empty text.
    return {};
}

// Tests whether a value is present, not whether it is zero: a count of 0 is written as 0 and an
// absent one as null. The auto parameter lets optionals of different integer types share it.
void nullableInteger(JSONWriter& writer, const auto& value) {
    if (value)
        writer.integer(*value);
    else
        writer.null();
}

} // namespace

// Byte order puts capitals before small letters, which is why installReason comes before
// installedAt: R sorts before e.
void writeJSON(JSONWriter& writer, const ManagedPackage& package) {
    writer.beginObject();
    writer.key("dependencies");
    // Absent and empty stay distinct: no list gives null, a list without elements gives an empty
    // array.
    if (package.dependencies) {
        writer.beginArray();
        for (const auto& dependency : *package.dependencies) writer.string(dependency);
        writer.endArray();
    } else {
        writer.null();
    }
    writer.key("description");
    writer.nullableString(package.description);
    writer.key("homepage");
    writer.nullableString(package.homepage);
    writer.key("id");
    writer.string(package.id());
    writer.key("identifier");
    writer.string(package.identifier());
    writer.key("installReason");
    writer.string(raw(package.installReason));
    writer.key("installedAt");
    if (package.installedAt)
        writer.string(dates::iso8601(*package.installedAt));
    else
        writer.null();
    writer.key("installedVersion");
    writer.string(package.installedVersion);
    writer.key("isOutdated");
    writer.boolean(package.isOutdated);
    writer.key("latestVersion");
    writer.nullableString(package.latestVersion);
    writer.key("manager");
    writer.string(raw(package.manager()));
    writer.key("metadata");
    writer.beginObject();
    // These keys come from the data, so they follow the order in which metadata is iterated, and
    // their values are always strings.
    for (const auto& [key, value] : package.metadata) {
        writer.key(key);
        writer.string(value);
    }
    writer.endObject();
    writer.key("name");
    writer.string(package.name);
    writer.key("pin");
    writer.beginObject();
    writer.key("isPinned");
    writer.boolean(package.pin.isPinned);
    writer.key("source");
    // Written independently of isPinned: source is null whenever none is set. The else branch is
    // needed because the key is already out and must get a value.
    if (package.pin.source)
        writer.string(raw(*package.pin.source));
    else
        writer.null();
    writer.endObject();
    writer.key("requiresPrivileges");
    writer.boolean(package.requiresPrivileges);
    writer.endObject();
}

void writeJSON(JSONWriter& writer, const ManagerStatus& status) {
    writer.beginObject();
    writer.key("available");
    writer.boolean(status.available);
    writer.key("displayName");
    writer.string(status.displayName);
    writer.key("durationMs");
    nullableInteger(writer, status.durationMs);
    writer.key("error");
    writer.nullableString(status.error);
    writer.key("executablePath");
    writer.nullableString(status.executablePath);
    writer.key("kind");
    writer.string(raw(status.kind));
    writer.key("latestVersion");
    writer.nullableString(status.latestVersion);
    writer.key("origin");
    if (status.origin)
        writer.string(raw(*status.origin));
    else
        writer.null();
    writer.key("outdatedCount");
    nullableInteger(writer, status.outdatedCount);
    writer.key("packageCount");
    nullableInteger(writer, status.packageCount);
    writer.key("state");
    // state is worked out from the status while writing, as is updateAvailable below.
    writer.string(raw(ManagerStates::of(status)));
    writer.key("updateAvailable");
    writer.boolean(status.updateAvailable());
    writer.key("version");
    writer.nullableString(status.version);
    writer.endObject();
}

void writeJSON(JSONWriter& writer, const ScanReport& report) {
    writer.beginObject();
    writer.key("durationMs");
    writer.integer(report.durationMs);
    writer.key("generatedAt");
    writer.string(dates::iso8601(report.generatedAt));
    writer.key("host");
    writer.beginObject();
    writer.key("architecture");
    writer.string(report.host.architecture);
    writer.key("hostname");
    writer.string(report.host.hostname);
    writer.key("osVersion");
    writer.string(report.host.osVersion);
    writer.endObject();
    writer.key("managers");
    writer.beginArray();
    // Overload resolution picks the function for ManagerStatus here and the one for ManagedPackage
    // in the packages loop. Each writes one complete object, so the loops only open and close the
    // array.
    for (const auto& status : report.managers) writeJSON(writer, status);
    writer.endArray();
    writer.key("outdatedChecked");
    writer.boolean(report.outdatedChecked);
    writer.key("packages");
    writer.beginArray();
    for (const auto& package : report.packages) writeJSON(writer, package);
    writer.endArray();
    writer.key("schemaVersion");
    writer.integer(report.schemaVersion);
    writer.key("tool");
    writer.beginObject();
    writer.key("name");
    writer.string(report.tool.name);
    writer.key("version");
    writer.string(report.tool.version);
    writer.endObject();
    writer.endObject();
}

// pretty is handed to the writer and changes nothing else here; the closing newline is written
// either way.
void ReportJSON::print(std::ostream& out, const ScanReport& report, bool pretty) {
    JSONWriter writer(pretty, &out);
    writeJSON(writer, report);
    // Must come before the newline, so that text the writer still holds reaches the stream first.
    // The std::flush after it then empties the stream's own buffer.
    writer.flush();
    out << "\n" << std::flush;
}

} // namespace brindlewick
