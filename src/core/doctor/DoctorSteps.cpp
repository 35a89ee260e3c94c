/*
 * Builds a step from its parts and settles whether it is runnable, with the system folder check
 * having the last word.
 */
#include "core/doctor/DoctorSteps.hpp"

#include <utility>

#include "core/doctor/SystemFolderRemoval.hpp"

namespace brindlewick::DoctorSteps {

DoctorReport::Step make(DoctorReport::Step::Kind kind, std::string title, std::vector<std::string> commands,
                        std::optional<std::string> packageId, std::optional<std::string> url,
                        std::optional<bool> runnable, std::optional<DoctorReport::ShellLine> shellEdit) {
    DoctorReport::Step step;
    step.kind = kind;
    step.title = std::move(title);
    step.commands = std::move(commands);
    step.packageId = std::move(packageId);
    step.url = std::move(url);
    step.shellEdit = std::move(shellEdit);
    // Reads the step's members, since the parameters were moved from above. A manual step with
    // only a title stays not runnable.
    bool byDefault = kind == DoctorReport::Step::Kind::manual && (!step.commands.empty() || step.shellEdit.has_value());
    step.runnable = runnable.value_or(byDefault) && !deletesSystemFolders(step.commands);
    return step;
}

} // namespace brindlewick::DoctorSteps
