#pragma once
// What a manager's Status column shows, written as the key `state` of a ManagerStatus's JSON form: not
// installed, installed and scanned, its scan failed, or its daemon is not running (a state of the Mac rather
// than a failure).
#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct ManagerStatus;

enum class ManagerState { ok, missing, error, notRunning };

template <> struct EnumStrings<ManagerState> {
    static constexpr std::array<std::pair<ManagerState, const char*>, 4> table{{
        {ManagerState::ok, "ok"},
        {ManagerState::missing, "missing"},
        {ManagerState::error, "error"},
        {ManagerState::notRunning, "notRunning"},
    }};
};
BRINDLEWICK_JSON_ENUM(ManagerState)

namespace ManagerStates {
// missing when the manager is not available; otherwise, with an error, notRunning or error; else ok.
ManagerState of(const ManagerStatus& status);
} // namespace ManagerStates

} // namespace brindlewick
