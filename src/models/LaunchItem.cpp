/*
 * Derives the state of a launchd item from its stored facts, names scopes and states in the
 * current language, and converts items and their list to and from JSON. The derived state is used
 * for the problem count and written for readers of the JSON, but it is left out of reading and
 * hashing. A new stored field therefore belongs in both JSON functions and in the hash.
 */
#include "models/LaunchItem.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

// The order of the tests is the rule. A disabled item with pid 412 is still running, and an item
// that is not loaded never shows as failed, whatever its last exit status. A negative exit status
// gives idle, just like 0 or none.
LaunchItem::State LaunchItem::state() const {
    if (pid && *pid > 0) return State::running;
    if (disabled) return State::disabled;
    if (!loaded) return State::notLoaded;
    if (lastExitStatus && *lastExitStatus > 0) return State::failed;
    return State::idle;
}

// The last enumerator leaves the switch for the final return, so each path returns a text. Having
// no default lets the compiler warn about an enumerator added later.
std::string displayName(LaunchItem::Scope scope) {
    switch (scope) {
    case LaunchItem::Scope::user:
        return tr("your account", "dein Benutzer");
    case LaunchItem::Scope::allUsers:
        return tr("all users", "alle Benutzer");
    case LaunchItem::Scope::system:
        break;
    }
    return tr("system", "System");
}

std::string displayName(LaunchItem::State state) {
    switch (state) {
    case LaunchItem::State::running:
        return tr("running", "läuft");
    case LaunchItem::State::idle:
        return tr("waiting", "wartet");
    case LaunchItem::State::failed:
        return tr("error", "Fehler");
    case LaunchItem::State::notLoaded:
        return tr("not loaded", "nicht geladen");
    case LaunchItem::State::disabled:
        break;
    }
    return tr("off", "aus");
}

// One condition joins the three reasons, so an item with a missing program and a failed state adds
// 1, not 2. A disabled item counts as well when its program is missing, since that test does not
// look at the state.
std::size_t LaunchItemList::problemCount() const {
    std::size_t count = 0;
    for (const auto& item : items)
        if (item.programMissing || item.unreadable || item.state() == LaunchItem::State::failed) ++count;
    return count;
}

void to_json(json& j, const LaunchItem& item) {
    j = json::object();
    j["label"] = item.label;
    j["scope"] = item.scope;
    j["file"] = item.file;
    jsonio::putNullable(j, "program", item.program);
    j["arguments"] = item.arguments;
    j["programMissing"] = item.programMissing;
    j["unreadable"] = item.unreadable;
    j["runAtLoad"] = item.runAtLoad;
    j["keepAlive"] = item.keepAlive;
    jsonio::putNullable(j, "schedule", item.schedule);
    j["disabled"] = item.disabled;
    j["loaded"] = item.loaded;
    jsonio::putNullable(j, "pid", item.pid);
    jsonio::putNullable(j, "lastExitStatus", item.lastExitStatus);
    j["state"] = item.state();
    j["owner"] = item.owner;
    jsonio::putNullable(j, "appPath", item.appPath);
    jsonio::putNullable(j, "packageId", item.packageId);
    j["kind"] = item.kind;
    jsonio::putNullable(j, "logPath", item.logPath);
    jsonio::putNullable(j, "errorLogPath", item.errorLogPath);
}

// The order of the reads decides which key is reported first when several are bad, and the fields
// read before a failure keep their new values.
void from_json(const json& j, LaunchItem& item) {
    item.label = jsonio::required<std::string>(j, "label");
    item.scope = jsonio::required<LaunchItem::Scope>(j, "scope");
    item.file = jsonio::required<std::string>(j, "file");
    item.program = jsonio::optional<std::string>(j, "program");
    item.arguments = jsonio::required<std::vector<std::string>>(j, "arguments");
    item.programMissing = jsonio::required<bool>(j, "programMissing");
    item.unreadable = jsonio::optional<bool>(j, "unreadable").value_or(false);
    item.runAtLoad = jsonio::required<bool>(j, "runAtLoad");
    item.keepAlive = jsonio::required<bool>(j, "keepAlive");
    item.schedule = jsonio::optional<std::string>(j, "schedule");
    item.disabled = jsonio::required<bool>(j, "disabled");
    item.loaded = jsonio::required<bool>(j, "loaded");
    item.pid = jsonio::optionalInteger<std::int64_t>(j, "pid");
    item.lastExitStatus = jsonio::optionalInteger<std::int64_t>(j, "lastExitStatus");
    item.owner = jsonio::required<std::string>(j, "owner");
    item.appPath = jsonio::optional<std::string>(j, "appPath");
    item.packageId = jsonio::optional<std::string>(j, "packageId");
    item.kind = jsonio::required<LaunchItem::Kind>(j, "kind");
    item.logPath = jsonio::optional<std::string>(j, "logPath");
    item.errorLogPath = jsonio::optional<std::string>(j, "errorLogPath");
}

// The problem count is not written; whoever reads the document can get it from the items through
// problemCount.
void to_json(json& j, const LaunchItemList& list) {
    j = json::object();
    j["generatedAt"] = list.generatedAt;
    j["items"] = list.items;
    jsonio::putNullable(j, "error", list.error);
}

void from_json(const json& j, LaunchItemList& list) {
    list.generatedAt = jsonio::required<Date>(j, "generatedAt");
    list.items = jsonio::required<std::vector<LaunchItem>>(j, "items");
    list.error = jsonio::optional<std::string>(j, "error");
}

// Each of these enums has an EnumStrings table and a BRINDLEWICK_JSON_ENUM line in the header to
// match. A new enumerator needs an entry in its table, whose size is fixed and must grow with it.
BRINDLEWICK_JSON_ENUM_DEFINITIONS(LaunchItem::Scope)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(LaunchItem::Kind)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(LaunchItem::State)

} // namespace brindlewick

std::size_t std::hash<brindlewick::LaunchItem>::operator()(const brindlewick::LaunchItem& item) const noexcept {
    std::size_t seed = std::hash<std::string>{}(item.label);
    // Mixes in 1 for an absent text, so each optional adds exactly one value whether it is set or
    // not and the later fields keep their place in the sequence.
    auto text = [&seed](const std::optional<std::string>& value) {
        brindlewick::hashCombine(seed, value ? std::hash<std::string>{}(*value) : 1);
    };
    // Does the same for numbers, with 3 standing for absent. A real value that hashes to 3 only
    // causes a collision, which equality resolves.
    auto number = [&seed](const std::optional<std::int64_t>& value) {
        brindlewick::hashCombine(seed, value ? std::hash<std::int64_t>{}(*value) : 3);
    };
    // Uses the enumerator's position, not its JSON string, so reordering the enum changes the hash
    // but not the documents. Hash values should not be stored.
    brindlewick::hashCombine(seed, static_cast<std::size_t>(item.scope));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(item.file));
    text(item.program);
    for (const auto& argument : item.arguments) brindlewick::hashCombine(seed, std::hash<std::string>{}(argument));
    // The list adds as many values as it has elements; its length after them marks where it ends.
    brindlewick::hashCombine(seed, item.arguments.size());
    brindlewick::hashCombine(seed, item.programMissing);
    brindlewick::hashCombine(seed, item.unreadable);
    brindlewick::hashCombine(seed, item.runAtLoad);
    brindlewick::hashCombine(seed, item.keepAlive);
    text(item.schedule);
    brindlewick::hashCombine(seed, item.disabled);
    brindlewick::hashCombine(seed, item.loaded);
    number(item.pid);
    number(item.lastExitStatus);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(item.owner));
    text(item.appPath);
    text(item.packageId);
    brindlewick::hashCombine(seed, static_cast<std::size_t>(item.kind));
    text(item.logPath);
    text(item.errorLogPath);
    return seed;
}
