/*
 * Converts the conflicts report and its nested records to and from JSON, and builds suggested
 * fixes. The report's functions handle the outer keys and leave each list to the element type's
 * own pair, down to the provider inside a command conflict and the member inside a duplicate.
 * Writers and readers share only the key names, so both must change together. Most absent values
 * are written as null, but two flags of a shell edit are left out when false, and their reader
 * fills that gap.
 */
#include "models/ConflictReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

// Builds a complete fix from its parts, taking the strings and lists by value and moving them in,
// so a caller can hand over temporaries without a copy. Nothing checks that the optional parts
// suit the kind: a commentLine fix made without a line is built all the same.
ConflictReport::Fix ConflictReport::Fix::make(std::string id, Kind kind, std::string title, std::string detail,
                                              bool recommended, std::vector<std::string> resolves,
                                              std::optional<std::string> file, std::optional<std::int64_t> line,
                                              std::optional<std::string> lineText, std::optional<std::string> text,
                                              std::optional<std::string> packageId, std::vector<std::string> commands,
                                              std::optional<bool> runnable) {
    Fix fix;
    fix.id = std::move(id);
    fix.kind = kind;
    fix.title = std::move(title);
    fix.detail = std::move(detail);
    fix.recommended = recommended;
    fix.resolves = std::move(resolves);
    fix.file = std::move(file);
    fix.line = line;
    fix.lineText = std::move(lineText);
    fix.text = std::move(text);
    fix.packageId = std::move(packageId);
    fix.commands = std::move(commands);
    // Must come after the move above and must ask fix.commands, because the parameter has already
    // given up its content. An explicit runnable wins, even false. Without one, a manual fix with
    // one command gives true, a manual fix with no commands gives false, and an uninstall fix
    // gives false even if it has commands.
    fix.runnable = runnable.value_or(kind == Kind::manual && !fix.commands.empty());
    return fix;
}

// The runnable value is written as already settled by make or by the caller, so a consumer of the
// JSON need not derive it from kind and commands.
void to_json(json& j, const ConflictReport::Fix& fix) {
    j = json::object();
    j["id"] = fix.id;
    j["kind"] = fix.kind;
    j["title"] = fix.title;
    j["detail"] = fix.detail;
    j["recommended"] = fix.recommended;
    j["resolves"] = fix.resolves;
    jsonio::putNullable(j, "file", fix.file);
    jsonio::putNullable(j, "line", fix.line);
    jsonio::putNullable(j, "lineText", fix.lineText);
    jsonio::putNullable(j, "text", fix.text);
    jsonio::putNullable(j, "packageId", fix.packageId);
    j["commands"] = fix.commands;
    j["runnable"] = fix.runnable;
}

void from_json(const json& j, ConflictReport::Fix& fix) {
    fix.id = jsonio::required<std::string>(j, "id");
    fix.kind = jsonio::required<ConflictReport::Fix::Kind>(j, "kind");
    fix.title = jsonio::required<std::string>(j, "title");
    fix.detail = jsonio::required<std::string>(j, "detail");
    fix.recommended = jsonio::required<bool>(j, "recommended");
    fix.resolves = jsonio::required<std::vector<std::string>>(j, "resolves");
    fix.file = jsonio::optional<std::string>(j, "file");
    // A line number goes through the integer reader; missing or null leaves it absent, which stays
    // distinct from any real line.
    fix.line = jsonio::optionalInteger<std::int64_t>(j, "line");
    fix.lineText = jsonio::optional<std::string>(j, "lineText");
    fix.text = jsonio::optional<std::string>(j, "text");
    fix.packageId = jsonio::optional<std::string>(j, "packageId");
    fix.commands = jsonio::required<std::vector<std::string>>(j, "commands");
    // The rule in make is not applied here: a manual fix with commands but no runnable key reads
    // as not runnable. Only a document that says true yields true.
    fix.runnable = jsonio::optional<bool>(j, "runnable").value_or(false);
}

// The six keys set first are written for every edit, the two flags only when true. An edit with
// created set and pending clear therefore has seven keys, and an ordinary finished edit has six.
void to_json(json& j, const ConflictReport::ShellEdit& edit) {
    j = json::object();
    j["file"] = edit.file;
    j["backup"] = edit.backup;
    j["date"] = edit.date;
    j["fixId"] = edit.fixId;
    j["title"] = edit.title;
    j["contentHash"] = edit.contentHash;
    if (edit.pending) j["pending"] = true;
    if (edit.created) j["created"] = true;
}

void from_json(const json& j, ConflictReport::ShellEdit& edit) {
    edit.file = jsonio::required<std::string>(j, "file");
    edit.backup = jsonio::required<std::string>(j, "backup");
    edit.date = jsonio::required<Date>(j, "date");
    edit.fixId = jsonio::required<std::string>(j, "fixId");
    edit.title = jsonio::required<std::string>(j, "title");
    edit.contentHash = jsonio::required<std::string>(j, "contentHash");
    // A missing flag has to mean false, because the writer leaves it out in that case; a required
    // read would reject ordinary edits.
    edit.pending = jsonio::optional<bool>(j, "pending").value_or(false);
    edit.created = jsonio::optional<bool>(j, "created").value_or(false);
}

// Only stored facts are written. hasProblem and isActionable are worked out from exists,
// isDirectory, duplicateOf and isSystem, so they come out the same after a read and need no keys
// of their own.
void to_json(json& j, const ConflictReport::PathEntry& entry) {
    j = json::object();
    j["position"] = entry.position;
    j["directory"] = entry.directory;
    j["exists"] = entry.exists;
    j["isDirectory"] = entry.isDirectory;
    jsonio::putNullable(j, "duplicateOf", entry.duplicateOf);
    j["definedIn"] = entry.definedIn;
    j["isSystem"] = entry.isSystem;
}

void from_json(const json& j, ConflictReport::PathEntry& entry) {
    entry.position = jsonio::requiredInteger<std::int64_t>(j, "position");
    entry.directory = jsonio::required<std::string>(j, "directory");
    entry.exists = jsonio::required<bool>(j, "exists");
    entry.isDirectory = jsonio::required<bool>(j, "isDirectory");
    // Refers to another entry by its position value, not by its index in the list. Skipped empty
    // PATH components still count, so the two can differ; a first entry at position 2 has index 0.
    entry.duplicateOf = jsonio::optionalInteger<std::int64_t>(j, "duplicateOf");
    entry.definedIn = jsonio::required<std::vector<std::string>>(j, "definedIn");
    entry.isSystem = jsonio::required<bool>(j, "isSystem");
}

void to_json(json& j, const ConflictReport::Provider& provider) {
    j = json::object();
    j["path"] = provider.path;
    j["target"] = provider.target;
    j["owner"] = provider.owner;
    jsonio::putNullable(j, "packageId", provider.packageId);
    j["isSystem"] = provider.isSystem;
}

void from_json(const json& j, ConflictReport::Provider& provider) {
    provider.path = jsonio::required<std::string>(j, "path");
    provider.target = jsonio::required<std::string>(j, "target");
    provider.owner = jsonio::required<std::string>(j, "owner");
    provider.packageId = jsonio::optional<std::string>(j, "packageId");
    provider.isSystem = jsonio::required<bool>(j, "isSystem");
}

void to_json(json& j, const ConflictReport::CommandConflict& conflict) {
    j = json::object();
    j["command"] = conflict.command;
    j["kind"] = conflict.kind;
    j["winner"] = conflict.winner;
    j["shadowed"] = conflict.shadowed;
}

void from_json(const json& j, ConflictReport::CommandConflict& conflict) {
    conflict.command = jsonio::required<std::string>(j, "command");
    conflict.kind = jsonio::required<ConflictReport::CommandConflict::Kind>(j, "kind");
    // The winner is a single required object, so a conflict without one fails to load, whereas
    // shadowed may be an empty array. The order of shadowed is kept as written.
    conflict.winner = jsonio::required<ConflictReport::Provider>(j, "winner");
    conflict.shadowed = jsonio::required<std::vector<ConflictReport::Provider>>(j, "shadowed");
}

void to_json(json& j, const ConflictReport::Duplicate::Member& member) {
    j = json::object();
    j["packageId"] = member.packageId;
    j["manager"] = member.manager;
    j["version"] = member.version;
}

void from_json(const json& j, ConflictReport::Duplicate::Member& member) {
    member.packageId = jsonio::required<std::string>(j, "packageId");
    member.manager = jsonio::required<ManagerKind>(j, "manager");
    member.version = jsonio::required<std::string>(j, "version");
}

void to_json(json& j, const ConflictReport::Duplicate& duplicate) {
    j = json::object();
    j["name"] = duplicate.name;
    j["members"] = duplicate.members;
}

// Members are replaced as a whole list, and one member with an unknown manager fails the duplicate
// and with it the report around it.
void from_json(const json& j, ConflictReport::Duplicate& duplicate) {
    duplicate.name = jsonio::required<std::string>(j, "name");
    duplicate.members = jsonio::required<std::vector<ConflictReport::Duplicate::Member>>(j, "members");
}

void to_json(json& j, const ConflictReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["shell"] = report.shell;
    j["pathSource"] = report.pathSource;
    j["path"] = report.path;
    j["conflicts"] = report.conflicts;
    j["duplicates"] = report.duplicates;
    j["fixes"] = report.fixes;
    j["edits"] = report.edits;
}

// All eight keys are required, so a report with nothing found must still carry empty arrays.
// Fields are filled in turn, and a failure partway leaves the target with a mix of new and old
// values.
void from_json(const json& j, ConflictReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.shell = jsonio::required<std::string>(j, "shell");
    report.pathSource = jsonio::required<std::string>(j, "pathSource");
    report.path = jsonio::required<std::vector<ConflictReport::PathEntry>>(j, "path");
    report.conflicts = jsonio::required<std::vector<ConflictReport::CommandConflict>>(j, "conflicts");
    report.duplicates = jsonio::required<std::vector<ConflictReport::Duplicate>>(j, "duplicates");
    report.fixes = jsonio::required<std::vector<ConflictReport::Fix>>(j, "fixes");
    report.edits = jsonio::required<std::vector<ConflictReport::ShellEdit>>(j, "edits");
}

// Each enum has a matching BRINDLEWICK_JSON_ENUM line in the header. A new kind also needs a row
// in its EnumStrings table there, and the array size must grow with it.
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ConflictReport::Fix::Kind)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ConflictReport::CommandConflict::Kind)

} // namespace brindlewick
