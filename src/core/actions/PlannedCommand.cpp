/*
 * Gives a planned command its display line and hash, and reads from an outcome whether it
 * succeeded and, if not, why. Success is more than exit code 0, and failureReason relies on the
 * same test, so the two cannot disagree.
 */
#include "core/actions/PlannedCommand.hpp"

#include <functional>

#include "core/process/ProcessResult.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/HashCombine.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string PlannedCommand::commandLine() const {
    std::string line = displayCommand(executable.string(), arguments.words());
    if (privilege == PrivilegeRequirement::root) return "sudo " + line;
    return line;
}

std::size_t PlannedCommandHash::operator()(const PlannedCommand& command) const noexcept {
    std::size_t seed = 0;
    auto mix = [&seed](const std::string& text) { hashCombine(seed, std::hash<std::string>{}(text)); };
    mix(ManagerKinds::rawValue(command.manager));
    mix(command.executable.string());
    // The count goes in before the elements, so a word moved from the arguments to the package IDs
    // changes what is mixed. The field actsOn is not mixed in: commands that differ only there
    // share a hash and are told apart by ==.
    mix(std::to_string(command.arguments.size()));
    for (const auto& argument : command.arguments) mix(argument);
    mix(rawValue(command.privilege));
    mix(std::to_string(command.packageIDs.size()));
    for (const auto& id : command.packageIDs) mix(id);
    mix(command.title);
    return seed;
}

bool CommandOutcome::succeeded() const {
    // An absent exit code is unequal to 0 and so counts as a failure.
    if (error || cancelled || exitCode != std::optional<std::int32_t>(0)) return false;
    for (const auto& warning : warnings)
        if (warning.isFailure) return false;
    return true;
}

std::optional<std::string> CommandOutcome::failureReason() const {
    if (succeeded()) return std::nullopt;
    if (error) {
        // Only the first line is used; when it is blank, the search goes on with the warnings.
        std::string first = error->substr(0, error->find('\n'));
        if (!text::trimmed(first).empty()) return first;
    }
    for (const auto& warning : warnings)
        if (warning.isFailure) return warning.text;
    if (lastErrorLine) {
        std::string line = text::trimmed(*lastErrorLine);
        // Each prefix is tried once, in this order, on the line as already shortened: "Error:
        // error: no space" becomes "no space".
        for (const char* prefix : {"Error: ", "error: ", "ERROR: "})
            if (text::startsWith(line, prefix)) line = text::trimmed(line.substr(std::string(prefix).size()));
        if (!line.empty()) return line;
    }
    if (exitCode) {
        std::string code = std::to_string(*exitCode);
        return tr("exited with code " + code, "beendet mit Code " + code);
    }
    return std::nullopt;
}

} // namespace brindlewick
