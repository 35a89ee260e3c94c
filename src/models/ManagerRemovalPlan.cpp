#include "models/ManagerRemovalPlan.hpp"

#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"

namespace brindlewick {

namespace {
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t ManagerRemovalPlanHash::operator()(const ManagerRemovalPlan::ShellLine& line) const noexcept {
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>()(line.file));
    combine(seed, std::hash<std::int64_t>()(line.line));
    combine(seed, std::hash<std::string>()(line.text));
    return seed;
}

std::size_t ManagerRemovalPlanHash::operator()(const ManagerRemovalPlan& plan) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> text;
    combine(seed, text(plan.target));
    combine(seed, text(plan.title));
    for (const auto& command : plan.commands)
        combine(seed, text(command));
    combine(seed, plan.commands.size());
    for (const auto& path : plan.paths)
        combine(seed, text(path));
    combine(seed, plan.paths.size());
    for (const auto& line : plan.shellLines)
        combine(seed, (*this)(line));
    combine(seed, plan.shellLines.size());
    combine(seed, plan.needsAdmin ? 3 : 5);
    combine(seed, plan.notInstalled ? 7 : 11);
    for (const auto& left : plan.left) {
        combine(seed, text(left.path));
        combine(seed, text(left.reason));
    }
    combine(seed, plan.left.size());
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
