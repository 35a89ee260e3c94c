#include "core/actions/PlannedCommand.hpp"

#include <functional>

#include "core/process/ProcessResult.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

std::string PlannedCommand::commandLine() const {
    std::string line = displayCommand(executable.string(), arguments.words());
    if (privilege == PrivilegeRequirement::root) return "sudo " + line;
    return line;
}

std::size_t PlannedCommandHash::operator()(const PlannedCommand& command) const noexcept {
    std::size_t seed = 0;
    auto mix = [&seed](const std::string& text) {
        hashCombine(seed, std::hash<std::string>{}(text));
    };
    mix(ManagerKinds::rawValue(command.manager));
    mix(command.executable.string());
    mix(std::to_string(command.arguments.size()));
    for (const auto& argument : command.arguments)
        mix(argument);
    mix(rawValue(command.privilege));
    mix(std::to_string(command.packageIDs.size()));
    for (const auto& id : command.packageIDs)
        mix(id);
    mix(command.title);
    return seed;
}

bool CommandOutcome::succeeded() const {
    if (error || cancelled || exitCode != std::optional<std::int32_t>(0)) return false;
    for (const auto& warning : warnings)
        if (warning.isFailure) return false;
    return true;
}

} // namespace brindlewick
