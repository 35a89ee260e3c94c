/*
 * Finds a free name in the Trash, builds the arguments of the move and tells afterwards whether
 * the item left its place. path() tries the names choice() yields until taken() finds one neither
 * on disk nor reserved. Nothing holds that name until the move runs, which is why moveArguments()
 * passes "-n" and unmoved() checks the source once the command has ended.
 */
#include "core/util/TrashDestination.hpp"

#include <ctime>

#include "core/platform/FileNames.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself, so a link to nothing still takes its name. A look that is refused
// yields no known status and counts as free; "-n" then guards the move.
bool taken(const fs::path& candidate, const std::set<fs::path>* reserved) {
    if (reserved)
        for (const auto& name : *reserved)
            if (platform::sameFileName(name, candidate)) return true;
    std::error_code error;
    return fs::exists(fs::symlink_status(candidate, error));
}

} // namespace

std::string TrashDestination::choice(const fs::path& name, Date now, int counter) {
    // "archive.tar.gz" loses only its last extension: counter 2 gives "archive.tar <time> 2.gz".
    if (counter <= 0) return name.string();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    std::string stem = name.stem().string() + " " + stamp;
    if (counter > 1) stem += " " + std::to_string(counter);
    return stem + (name.has_extension() ? name.extension().string() : std::string());
}

fs::path TrashDestination::path(const fs::path& file, Date now, const fs::path& home, std::set<fs::path>* reserved) {
    fs::path trash = home / ".Trash";
    fs::path chosen = trash / file.filename();
    // The plain name is tested first; `now` stays fixed, so later candidates differ only by their
    // number.
    for (int counter = 1; taken(chosen, reserved); ++counter) chosen = trash / choice(file.filename(), now, counter);
    if (reserved) reserved->insert(chosen);
    return chosen;
}

CommandArguments TrashDestination::moveArguments(const fs::path& file, const fs::path& destination) {
    return {"-n", Operand::path(file), Operand::path(destination)};
}

std::string TrashDestination::takenMessage(const std::string& file, const std::string& destination) {
    return tr("“" + file + "” was not moved to the Trash: “" + destination + "” is taken.",
              "„" + file + "“ wurde nicht in den Papierkorb verschoben: „" + destination + "“ ist belegt.");
}

std::optional<std::string> TrashDestination::unmoved(const fs::path& executable, const CommandArguments& arguments) {
    // The size check also keeps the indexing below within bounds.
    if (executable != fs::path(mover) || arguments.size() != 3 || arguments[0] != "-n") return std::nullopt;
    // Only the item's own place is looked at: macOS may let this program write into the Trash but refuse every
    // look inside it, and a move that worked must not read as one that did not.
    std::error_code error;
    if (!fs::exists(fs::symlink_status(arguments[1], error))) return std::nullopt;
    return takenMessage(arguments[1], arguments[2]);
}

} // namespace brindlewick
