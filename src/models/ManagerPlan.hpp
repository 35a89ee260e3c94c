#pragma once
// The --plan answer of `managers install` and `update-managers`: the commands that would install or update
// package managers, in running order, and the managers left out with the reason. No field is optional.
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct ManagerPlan {
    struct Item {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        // A display text, not an argument list; without "sudo ".
        std::string command;
        bool needsAdmin = false;

        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;
    // packageId names the manager by its id; reason is translated.
    std::vector<ActionSummary::Skipped> skipped;

    bool operator==(const ManagerPlan&) const = default;
};

void to_json(json& j, const ManagerPlan::Item& item);
void from_json(const json& j, ManagerPlan::Item& item);
void to_json(json& j, const ManagerPlan& plan);
void from_json(const json& j, ManagerPlan& plan);

} // namespace brindlewick
