/*
 * Turns the stored command line of an action into a readable title, and converts and hashes the
 * record that holds it. The title is worked out from the arguments on each call and is neither
 * stored nor written to JSON, so it follows the language in force at that moment.
 */
#include "models/InterruptedAction.hpp"

#include <functional>

#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

// Leaves early without arguments because front() below needs at least one element.
std::string InterruptedAction::title() const {
    if (arguments.empty()) return {};
    // Package IDs such as brew:wget; an option value with a colon counts too, an option name never does.
    std::size_t count = 0;
    // Starts at 1 because element 0 is the command itself. For update, brew:wget, brew:git the
    // count is 2 and the title "Update 2 package(s)".
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!text::startsWith(arguments[i], "-") && text::contains(arguments[i], ":")) ++count;
    const std::string n = std::to_string(count);
    const std::string& command = arguments.front();
    // Only update has a separate text for a count of 0; install and reinstall would show the 0.
    if (command == "update")
        return count > 0 ? tr("Update " + n + " package(s)", n + " Paket(e) aktualisieren")
                         : tr("Update all", "Alle aktualisieren");
    if (command == "install") return tr("Install " + n + " package(s)", n + " Paket(e) installieren");
    if (command == "reinstall") return tr("Reinstall " + n + " package(s)", n + " Paket(e) neu installieren");
    if (command == "import") return tr("Restore from a packfile", "Aus einer Packdatei wiederherstellen");
    if (command == "cleanup") return tr("Clean up", "Aufräumen");
    if (command == "update-managers") return tr("Update package managers", "Paketmanager aktualisieren");
    // A journal is a file anyone may write: only what it holds names it ("managers remove …" is no install).
    if (command == "managers" && arguments.size() > 1 && arguments[1] == "install")
        return tr("Install package managers", "Paketmanager installieren");
    // Any other command is shown as it was typed: managers, remove, x gives "managers remove x".
    return text::join(arguments, " ");
}

void to_json(json& j, const InterruptedAction& action) {
    j = json::object();
    j["arguments"] = action.arguments;
    j["startedAt"] = action.startedAt;
    j["pid"] = action.pid;
    j["restartedSince"] = action.restartedSince;
}

void from_json(const json& j, InterruptedAction& action) {
    action.arguments = jsonio::required<std::vector<std::string>>(j, "arguments");
    action.startedAt = jsonio::required<Date>(j, "startedAt");
    action.pid = jsonio::requiredInteger<std::int32_t>(j, "pid");
    action.restartedSince = jsonio::required<bool>(j, "restartedSince");
}

} // namespace brindlewick

// Mixes in the four fields that equality compares, so equal records get equal hashes.
std::size_t
std::hash<brindlewick::InterruptedAction>::operator()(const brindlewick::InterruptedAction& action) const noexcept {
    // The start time enters as its raw tick count, since the standard library need not offer a
    // hash for a time point.
    std::size_t seed = std::hash<std::int64_t>{}(action.startedAt.time_since_epoch().count());
    for (const auto& argument : action.arguments) brindlewick::hashCombine(seed, std::hash<std::string>{}(argument));
    brindlewick::hashCombine(seed, std::hash<std::int32_t>{}(action.pid));
    brindlewick::hashCombine(seed, std::hash<bool>{}(action.restartedSince));
    return seed;
}
