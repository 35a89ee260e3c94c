/*
 * Hashes a removal plan and converts it, with its nested records, to and from JSON. The plan's
 * hash folds in that of each shell line, and its JSON coders reach the record coders through the
 * vectors. Both halves cover every field, so a field added to a record needs a place in the hash
 * and in both coders.
 */
#include "models/ManagerRemovalPlan.hpp"

#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace {} // namespace

std::size_t ManagerRemovalPlanHash::operator()(const ManagerRemovalPlan::ShellLine& line) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, std::hash<std::string>()(line.file));
    hashCombine(seed, std::hash<std::int64_t>()(line.line));
    hashCombine(seed, std::hash<std::string>()(line.text));
    return seed;
}

// Feeds in the same fields that operator== compares, in a fixed order, so equal plans hash alike.
// A field that equality ignored must not be added here, or equal plans could differ in hash.
std::size_t ManagerRemovalPlanHash::operator()(const ManagerRemovalPlan& plan) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> text;
    hashCombine(seed, text(plan.target));
    hashCombine(seed, text(plan.title));
    for (const auto& command : plan.commands) hashCombine(seed, text(command));
    // The length closes each list and so marks where the next begins: commands {a, b} with no
    // paths feeds a, b, 2, 0, while commands {a} with paths {b} feeds a, 1, b, 1.
    hashCombine(seed, plan.commands.size());
    for (const auto& path : plan.paths) hashCombine(seed, text(path));
    hashCombine(seed, plan.paths.size());
    for (const auto& line : plan.shellLines) hashCombine(seed, (*this)(line));
    hashCombine(seed, plan.shellLines.size());
    // The two flags use different numbers so that swapping them changes the input: true and false
    // feed 3, 11, while false and true feed 5, 7.
    hashCombine(seed, plan.needsAdmin ? 3 : 5);
    hashCombine(seed, plan.notInstalled ? 7 : 11);
    for (const auto& left : plan.left) {
        hashCombine(seed, text(left.path));
        hashCombine(seed, text(left.reason));
    }
    hashCombine(seed, plan.left.size());
    return seed;
}

void to_json(json& j, const ManagerRemovalPlan::ShellLine& line) {
    j = json::object();
    j["file"] = line.file;
    j["line"] = line.line;
    j["text"] = line.text;
}

void from_json(const json& j, ManagerRemovalPlan::ShellLine& line) {
    line.file = jsonio::required<std::string>(j, "file");
    line.line = jsonio::requiredInteger<std::int64_t>(j, "line");
    line.text = jsonio::required<std::string>(j, "text");
}

void to_json(json& j, const ManagerRemovalPlan::LeftPath& left) {
    j = json::object();
    j["path"] = left.path;
    j["reason"] = left.reason;
}

void from_json(const json& j, ManagerRemovalPlan::LeftPath& left) {
    left.path = jsonio::required<std::string>(j, "path");
    left.reason = jsonio::required<std::string>(j, "reason");
}

void to_json(json& j, const ManagerRemovalPlan& plan) {
    j = json::object();
    j["target"] = plan.target;
    j["title"] = plan.title;
    j["commands"] = plan.commands;
    j["paths"] = plan.paths;
    j["shellLines"] = plan.shellLines;
    j["needsAdmin"] = plan.needsAdmin;
    j["notInstalled"] = plan.notInstalled;
    j["left"] = plan.left;
}

// Fields are assigned one after another, so when a key fails the earlier ones already hold new
// values; discard the plan if this throws.
void from_json(const json& j, ManagerRemovalPlan& plan) {
    plan.target = jsonio::required<std::string>(j, "target");
    plan.title = jsonio::required<std::string>(j, "title");
    plan.commands = jsonio::required<std::vector<std::string>>(j, "commands");
    plan.paths = jsonio::required<std::vector<std::string>>(j, "paths");
    plan.shellLines = jsonio::required<std::vector<ManagerRemovalPlan::ShellLine>>(j, "shellLines");
    plan.needsAdmin = jsonio::required<bool>(j, "needsAdmin");
    plan.notInstalled = jsonio::required<bool>(j, "notInstalled");
    plan.left = jsonio::required<std::vector<ManagerRemovalPlan::LeftPath>>(j, "left");
}

} // namespace brindlewick
