#include "models/ConflictReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

ConflictReport::Fix ConflictReport::Fix::make(std::string id, Kind kind, std::string title, std::string detail,
                                              bool recommended, std::vector<std::string> resolves,
                                              std::optional<std::string> file, std::optional<std::int64_t> line,
                                              std::optional<std::string> lineText, std::optional<std::string> text,
                                              std::optional<std::string> packageId,
                                              std::vector<std::string> commands, std::optional<bool> runnable) {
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
    fix.runnable = runnable.value_or(kind == Kind::manual && !fix.commands.empty());
    return fix;
}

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
    fix.line = jsonio::optionalInteger<std::int64_t>(j, "line");
    fix.lineText = jsonio::optional<std::string>(j, "lineText");
    fix.text = jsonio::optional<std::string>(j, "text");
    fix.packageId = jsonio::optional<std::string>(j, "packageId");
    fix.commands = jsonio::required<std::vector<std::string>>(j, "commands");
    fix.runnable = jsonio::optional<bool>(j, "runnable").value_or(false);
}

void to_json(json& j, const ConflictReport::ShellEdit& edit) {
    j = json::object();
    j["file"] = edit.file;
    j["backup"] = edit.backup;
    j["date"] = edit.date;
    j["fixId"] = edit.fixId;
    j["title"] = edit.title;
    j["contentHash"] = edit.contentHash;
}

void from_json(const json& j, ConflictReport::ShellEdit& edit) {
    edit.file = jsonio::required<std::string>(j, "file");
    edit.backup = jsonio::required<std::string>(j, "backup");
    edit.date = jsonio::required<Date>(j, "date");
    edit.fixId = jsonio::required<std::string>(j, "fixId");
    edit.title = jsonio::required<std::string>(j, "title");
    edit.contentHash = jsonio::required<std::string>(j, "contentHash");
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(ConflictReport::Fix::Kind)

} // namespace brindlewick
