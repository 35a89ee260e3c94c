#pragma once
// The outcome of a whole action: what succeeded, failed or was skipped, whether it was cancelled, and the
// warnings. It travels in the last event of an action, is stored in every history entry and decides the
// process exit code. Every list is always written; only "warnings" may be missing when read.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

// A suggested fix for a warning or a skipped package. A type of its own rather than nested in ActionSummary:
// Clang decides whether a nested type with member initialisers is default-constructible before the enclosing
// type is complete, and keeps that "no", so the JSON library would not decode it.
struct ActionRemedy {
    enum class Kind { install, run, manual };

    Kind kind = Kind::manual;
    // Translated one-line description the user sees.
    std::string title;
    // The package an install remedy installs, e.g. "brew:python". Key left out when absent.
    std::optional<std::string> packageId;
    // The id under which the remedy command runs the fix, e.g. "rustup-update". Key left out when absent.
    std::optional<std::string> actionId;
    // Always written, also when empty.
    std::vector<std::string> commands;

    bool operator==(const ActionRemedy&) const = default;
};

struct ActionSummary {
    enum class Action {
        update,
        uninstall,
        cleanup,
        import,
        install,
        reinstall,
        rollback,
        link,
        adopt,
        migrate,
        service,
        fix,
        edit,
        tools,
        // Taking back the newest shell-file change of a fix.
        undo
    };

    using Remedy = ActionRemedy;

    // A package that was left out, or a warning (then reason is the warning text; a warning about no
    // single package carries the manager's id as packageId).
    struct Skipped {
        std::string packageId;
        std::string reason;
        // Key left out when absent.
        std::optional<Remedy> remedy;

        bool operator==(const Skipped&) const = default;
    };

    Action action = Action::update;
    std::vector<std::string> succeeded;
    std::vector<std::string> failed;
    std::vector<Skipped> skipped;
    bool cancelled = false;
    std::vector<Skipped> warnings;
    // Why the failed ones failed: one entry per failed ID whose reason is known (the manager's own error line,
    // the planner's reason for leaving it out, a check afterwards), remedy absent. Key "failures", left out
    // when empty, so that summaries stored before it read as they were.
    std::vector<Skipped> failures;

    // Notes the reason for a failed ID; the first reason of an ID is kept.
    void addFailureReason(const std::string& id, const std::string& reason);
    // The reason noted for the ID; nothing when none was.
    std::optional<std::string> failureReason(const std::string& id) const;

    // 4 when cancelled, else 1 when anything failed, else 0; skipped entries and warnings never count.
    std::int32_t exitCode() const;
    // The remedies of the warnings (not of skipped entries), each once, in order of first occurrence.
    std::vector<Remedy> remedies() const;

    bool operator==(const ActionSummary&) const = default;
};

template <> struct EnumStrings<ActionSummary::Action> {
    static constexpr std::array<std::pair<ActionSummary::Action, const char*>, 15> table{{
        {ActionSummary::Action::update, "update"},
        {ActionSummary::Action::uninstall, "uninstall"},
        {ActionSummary::Action::cleanup, "cleanup"},
        {ActionSummary::Action::import, "import"},
        {ActionSummary::Action::install, "install"},
        {ActionSummary::Action::reinstall, "reinstall"},
        {ActionSummary::Action::rollback, "rollback"},
        {ActionSummary::Action::link, "link"},
        {ActionSummary::Action::adopt, "adopt"},
        {ActionSummary::Action::migrate, "migrate"},
        {ActionSummary::Action::service, "service"},
        {ActionSummary::Action::fix, "fix"},
        {ActionSummary::Action::edit, "edit"},
        {ActionSummary::Action::tools, "tools"},
        {ActionSummary::Action::undo, "undo"},
    }};
};

template <> struct EnumStrings<ActionSummary::Remedy::Kind> {
    static constexpr std::array<std::pair<ActionSummary::Remedy::Kind, const char*>, 3> table{{
        {ActionSummary::Remedy::Kind::install, "install"},
        {ActionSummary::Remedy::Kind::run, "run"},
        {ActionSummary::Remedy::Kind::manual, "manual"},
    }};
};

BRINDLEWICK_JSON_ENUM(ActionSummary::Action)
BRINDLEWICK_JSON_ENUM(ActionSummary::Remedy::Kind)

void to_json(json& j, const ActionSummary::Remedy& remedy);
void from_json(const json& j, ActionSummary::Remedy& remedy);
void to_json(json& j, const ActionSummary::Skipped& skipped);
void from_json(const json& j, ActionSummary::Skipped& skipped);
void to_json(json& j, const ActionSummary& summary);
void from_json(const json& j, ActionSummary& summary);

} // namespace brindlewick
