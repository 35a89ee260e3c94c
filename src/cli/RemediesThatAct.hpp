#pragma once
// The remedies of an action's summary as they fit this Mac. A manager's output only tells that a runtime is too
// old; whether the package that would bring a current one is installed already, and current, is known from a
// scan. An install remedy for a package that is installed becomes what acts there
// (OutputChecks::Remedies::forInstalled): its update, or where it is current already what puts it first.
#include "models/ActionSummary.hpp"

namespace brindlewick {

struct Context;

// The summary with each install remedy whose package is installed replaced by forInstalled's. The scan taken
// before the action answers when it covered the package's manager; otherwise that manager is listed once
// (without the outdated check). A manager that cannot be listed leaves its remedies as they are.
ActionSummary withRemediesThatAct(const Context& context, ActionSummary summary);

} // namespace brindlewick
