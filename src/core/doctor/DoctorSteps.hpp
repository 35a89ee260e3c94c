#pragma once
// How the health checks make the steps of a finding: whether `doctor fix` may run a step on its own is
// decided here, once, from the step's kind and commands.
#include <optional>
#include <string>
#include <vector>

#include "models/DoctorReport.hpp"

namespace brindlewick::DoctorSteps {

// `runnable` absent: true exactly for a manual step with commands or a shell line, unless a command deletes
// system folders (see deletesSystemFolders). A given `runnable` is taken as it is, except that a step
// deleting system folders is never runnable.
DoctorReport::Step make(DoctorReport::Step::Kind kind, std::string title, std::vector<std::string> commands = {},
                        std::optional<std::string> packageId = std::nullopt,
                        std::optional<std::string> url = std::nullopt, std::optional<bool> runnable = std::nullopt,
                        std::optional<DoctorReport::ShellLine> shellEdit = std::nullopt);

} // namespace brindlewick::DoctorSteps
