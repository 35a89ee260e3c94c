#pragma once
// The record of running-action.json: the command line of an action that changes packages, kept while it
// runs so that an action cut off by a stop, power loss or restart can be found and repeated.
#include <cstdint>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct InterruptedAction {
    // The command line without the program name, --json and --compact; the first element is the command.
    std::vector<std::string> arguments;
    Date startedAt;
    std::int32_t pid = 0;
    // The Mac has been restarted since startedAt; false when written, set when the journal is examined.
    bool restartedSince = false;

    // A short readable name in the current language, e.g. "Update 2 package(s)"; the arguments joined with
    // spaces for a command without its own title; empty without arguments.
    std::string title() const;

    bool operator==(const InterruptedAction&) const = default;
};

// All four keys are written and required.
void to_json(json& j, const InterruptedAction& action);
void from_json(const json& j, InterruptedAction& action);

} // namespace brindlewick

template <> struct std::hash<brindlewick::InterruptedAction> {
    std::size_t operator()(const brindlewick::InterruptedAction& action) const noexcept;
};
