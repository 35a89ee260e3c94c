/*
 * Turns a plan and its items into JSON and back; the plan's lists go through the item coders
 * element by element, and reading assigns field by field, so an exception midway leaves the target
 * partly filled.
 */
#include "models/ManagerPlan.hpp"

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

void to_json(json& j, const ManagerPlan::Item& item) {
    j = json::object();
    // Stored as the kind's raw value, such as "brew", not its number.
    j["manager"] = item.manager;
    j["command"] = item.command;
    j["needsAdmin"] = item.needsAdmin;
}

void from_json(const json& j, ManagerPlan::Item& item) {
    item.manager = jsonio::required<ManagerKind>(j, "manager");
    item.command = jsonio::required<std::string>(j, "command");
    item.needsAdmin = jsonio::required<bool>(j, "needsAdmin");
}

void to_json(json& j, const ManagerPlan& plan) {
    j = json::object();
    j["items"] = plan.items;
    j["skipped"] = plan.skipped;
}

void from_json(const json& j, ManagerPlan& plan) {
    plan.items = jsonio::required<std::vector<ManagerPlan::Item>>(j, "items");
    plan.skipped = jsonio::required<std::vector<ActionSummary::Skipped>>(j, "skipped");
}

} // namespace brindlewick
