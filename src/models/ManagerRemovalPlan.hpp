#pragma once
// The printable form of a complete removal of a package manager (`managers remove --plan --json`): what
// runs, which files and folders go, which start-up lines are commented out, whether administrator rights are
// needed, and whether there is anything to remove at all.
#include <cstdint>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct ManagerRemovalPlan {
    struct ShellLine {
        // Home-relative: "~/.zshrc".
        std::string file;
        // Counted from 1.
        std::int64_t line = 0;
        // Exactly as read, leading blanks included.
        std::string text;
        bool operator==(const ShellLine&) const = default;
    };
    // A path of the manager the removal leaves where it is, and why.
    struct LeftPath {
        std::string path;
        // In the current language.
        std::string reason;
        bool operator==(const LeftPath&) const = default;
    };

    // "port", "brew-intel" or "pipx".
    std::string target;
    // The target's name in the current language.
    std::string title;
    // The commands as shell-style lines, in run order, without the deletions (those are `paths`).
    std::vector<std::string> commands;
    // Everything deleted: system paths first, then paths in the home folder.
    std::vector<std::string> paths;
    std::vector<ShellLine> shellLines;
    // One of the commands, the deletions included, runs with administrator rights.
    bool needsAdmin = false;
    // Nothing to run, nothing to comment out and nothing left.
    bool notInstalled = false;
    // What the removal found and leaves where it is (behind a link); while any of it is there, the removal
    // does not succeed.
    std::vector<LeftPath> left;

    bool operator==(const ManagerRemovalPlan&) const = default;
};

struct ManagerRemovalPlanHash {
    std::size_t operator()(const ManagerRemovalPlan& plan) const noexcept;
    std::size_t operator()(const ManagerRemovalPlan::ShellLine& line) const noexcept;
};

// Every key written and every key required (none may be null); unknown keys are ignored.
void to_json(json& j, const ManagerRemovalPlan::ShellLine& line);
void from_json(const json& j, ManagerRemovalPlan::ShellLine& line);
void to_json(json& j, const ManagerRemovalPlan::LeftPath& left);
void from_json(const json& j, ManagerRemovalPlan::LeftPath& left);
void to_json(json& j, const ManagerRemovalPlan& plan);
void from_json(const json& j, ManagerRemovalPlan& plan);

} // namespace brindlewick
