#pragma once
// Prints the plan of commands that would install or update package managers (`--plan`): for the app as one
// compact JSON object, for a person as one line per command and per manager left out.
#include "models/ManagerPlan.hpp"

namespace brindlewick {

struct Context;

namespace ManagerPlanOutput {
// json: the ManagerPlan as one compact JSON object and a line feed. Otherwise "<manager>: <command>" per
// item (with "  (administrator rights)" when it needs them), then "– <manager id>: <reason>" per skipped
// entry, dimmed when standard output takes colours. Throws only when the plan cannot be encoded, before
// anything is written.
void print(const Context& context, const ManagerPlan& plan, bool json);
} // namespace ManagerPlanOutput

} // namespace brindlewick
