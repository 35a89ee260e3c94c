#include "core/actions/ActionJournal.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "core/platform/BootTime.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

ActionJournal::ActionJournal(const std::filesystem::path& configDirectory)
    : url_(configDirectory / "running-action.json") {}

std::optional<std::vector<std::string>>
ActionJournal::resumableArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    static const std::vector<std::string> resumable = {"update", "install", "reinstall",
                                                       "import", "cleanup", "update-managers"};
    const std::string& first = arguments.front();
    bool isResumable = std::find(resumable.begin(), resumable.end(), first) != resumable.end() ||
                       (first == "managers" && arguments.size() > 1 && arguments[1] == "install");
    if (!isResumable) return std::nullopt;
    for (const auto& argument : arguments)
        if (argument == "--dry-run" || argument == "--help" || argument == "-h" || argument == "--version")
            return std::nullopt;
    std::vector<std::string> stored;
    for (const auto& argument : arguments)
        if (argument != "--json" && argument != "--compact") stored.push_back(argument);
    return stored;
}

void ActionJournal::begin(const std::vector<std::string>& arguments, std::int32_t pid, Date now) const {
    InterruptedAction record{arguments, now, pid, false};
    try {
        createFolder(url_.parent_path());
    } catch (const std::exception&) {
    }
    try {
        writeFileAtomically(url_, BrindlewickJSON::encode(record, true));
    } catch (const std::exception&) {
    }
}

std::optional<InterruptedAction> ActionJournal::read() const {
    try {
        json document = BrindlewickJSON::parse(readFile(url_));
        // Only the writer's own date form (whole seconds, UTC) counts; anything else is no journal.
        auto startedAt = document.is_object() ? document.find("startedAt") : document.end();
        if (startedAt == document.end() || !startedAt->is_string() ||
            !dates::parseWholeSecondsUTC(startedAt->get<std::string>()))
            return std::nullopt;
        return BrindlewickJSON::decode<InterruptedAction>(document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ActionJournal::end(std::int32_t pid) const {
    auto record = read();
    if (record && record->pid == pid) discard();
}

void ActionJournal::discard() const {
    std::error_code error;
    std::filesystem::remove(url_, error);
}

std::optional<Date> ActionJournal::bootTime() {
    return platform::bootTime();
}

bool ActionJournal::isRunning(std::int32_t pid) {
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;
}

std::optional<InterruptedAction>
ActionJournal::interrupted(std::optional<Date> bootTime,
                           const std::function<bool(std::int32_t)>& isRunning) const {
    auto record = read();
    if (!record) return std::nullopt;
    if (bootTime && record->startedAt < *bootTime) {
        record->restartedSince = true;
        return record;
    }
    if (isRunning(record->pid)) return std::nullopt;
    record->restartedSince = false;
    return record;
}

} // namespace brindlewick
