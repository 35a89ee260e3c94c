/*
 * Keeps one small JSON record on disk that says which command line is running, under which process
 * ID and since when. begin() writes the record, addChild() and removeChild() edit a list inside
 * it, and end() deletes it again. The reading side, interrupted() and waiting(), judges from that
 * record, the boot time and a process check whether an action was cut off. The object holds
 * nothing but the path, so every call reads the file afresh, and the process ID in the record
 * decides who may change or end it.
 */
#include "core/actions/ActionJournal.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "core/platform/BootTime.hpp"
#include "core/platform/ProcessGroups.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FolderCreation.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

ActionJournal::ActionJournal(const std::filesystem::path& configDirectory)
    : url_(configDirectory / "running-action.json") {}

// For example, {"update", "--json", "x"} is stored as {"update", "x"}, while {"update",
// "--dry-run"} and {"managers"} alone give nothing.
std::optional<std::vector<std::string>> ActionJournal::resumableArguments(const std::vector<std::string>& arguments) {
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

namespace {

// Takes its argument by value, so the caller's list keeps its confirmation flag and only the
// compared copy loses it.
std::vector<std::string> withoutYes(std::vector<std::string> arguments) {
    std::erase_if(arguments, [](const std::string& argument) { return argument == "--yes" || argument == "-y"; });
    return arguments;
}

} // namespace

bool ActionJournal::begin(const std::vector<std::string>& arguments, std::int32_t pid, Date now) const {
    std::error_code error;
    // symlink_status looks at the link itself, so even a link that points nowhere counts as a
    // journal in the way.
    if (std::filesystem::exists(std::filesystem::symlink_status(url_, error))) {
        if (readError()) return false;
        auto existing = read();
        // read() makes its own check of startedAt besides decoding, so a record it rejects stays
        // in place even when readError() had nothing to report.
        if (!existing) return false;
        // With {"update", "--yes"} stored under process 400, a new {"update"} from process 512
        // passes and takes the record over, but {"cleanup"} from 512 is turned away.
        if (existing->pid != pid && withoutYes(existing->arguments) != withoutYes(arguments)) return false;
    }
    removeLeftoverTemporaries();
    InterruptedAction record{arguments, now, pid, false};
    createFolder(url_.parent_path());
    writeFileAtomically(url_, BrindlewickJSON::encode(record, true));
    return true;
}

void ActionJournal::removeLeftoverTemporaries() const {
    // The atomic writer's temporary files are named ".<file>.tmp-<hex>"; only the holder of the action lock
    // writes the journal, so one found now was left by a process that died while writing.
    const std::string prefix = "." + url_.filename().string() + ".tmp-";
    // A missing folder sets the error and the loop is skipped, so this can run before begin()
    // creates the folder.
    std::error_code error;
    std::filesystem::directory_iterator entries(url_.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        std::error_code ignored;
        // The status is taken without following links, so a link or a folder with a matching name
        // stays.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(entries->path(), ignored)))
            std::filesystem::remove(entries->path(), ignored);
    }
}

std::optional<InterruptedAction> ActionJournal::waiting(const std::vector<std::string>& arguments,
                                                        std::optional<Date> bootTime,
                                                        const std::function<bool(std::int32_t)>& isRunning) const {
    auto found = interrupted(bootTime, isRunning);
    // Only --yes and -y are ignored in the comparison. A list that still holds --json would not
    // match the stored one, so pass what resumableArguments() returned.
    if (!found || withoutYes(found->arguments) == withoutYes(arguments)) return std::nullopt;
    return found;
}

// A missing, oversized or damaged file all end as nothing; readError() is there to tell a missing
// file from an unreadable one.
std::optional<InterruptedAction> ActionJournal::read() const {
    try {
        json document = BrindlewickJSON::parse(readFile(url_, FileLimit::state));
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

std::optional<LocalizedError> ActionJournal::readError() const {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(url_, error))) return std::nullopt;
    try {
        BrindlewickJSON::decode<InterruptedAction>(BrindlewickJSON::parse(readFile(url_, FileLimit::state)));
    } catch (const LocalizedError& failure) {
        // Caught ahead of the general case to keep its separate texts for each language; any other
        // exception has one text, which is used for both.
        return failure;
    } catch (const std::exception& failure) {
        return LocalizedError(failure.what(), failure.what());
    }
    return std::nullopt;
}

// If another process has taken the record over by repeating the command, the IDs differ and its
// journal stays.
void ActionJournal::end(std::int32_t pid) const {
    auto record = read();
    if (record && record->pid == pid) discard();
}

std::optional<LocalizedError> ActionJournal::discardRefusal() const {
    std::error_code error;
    // A folder is no journal the tool wrote: what it holds is the user's to look at, and it stays.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(url_, error)))
        return LocalizedError("it is a folder, not a journal of Brindlewick",
                              "sie ist ein Ordner, keine Journaldatei von Brindlewick");
    return std::nullopt;
}

std::optional<LocalizedError> ActionJournal::discard() const {
    std::error_code error;
    auto status = std::filesystem::symlink_status(url_, error);
    if (!std::filesystem::exists(status)) return std::nullopt;
    // This must come before the removal, because std::filesystem::remove would delete an empty
    // folder.
    if (auto refusal = discardRefusal()) return refusal;
    // A false result without an error means the file vanished after the check above, which is as
    // good as having removed it.
    if (std::filesystem::remove(url_, error) || !error) return std::nullopt;
    return FileError::fromErrno(url_, error.value());
}

std::optional<Date> ActionJournal::bootTime() { return platform::bootTime(); }

bool ActionJournal::isRunning(std::int32_t pid) {
    // Signal 0 delivers nothing and only asks whether the process could be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;
}

namespace {

// Skips malformed entries one by one, so a single bad entry does not hide the other children. A
// missing command leaves that text empty.
std::vector<ActionJournal::Child> childrenOf(const json& document) {
    std::vector<ActionJournal::Child> children;
    auto list = document.find("children");
    if (list == document.end() || !list->is_array()) return children;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        auto group = item.find("processGroup");
        auto command = item.find("command");
        if (group == item.end() || !group->is_number_integer()) continue;
        ActionJournal::Child child;
        child.processGroup = group->get<std::int32_t>();
        if (command != item.end() && command->is_string()) child.command = command->get<std::string>();
        // To kill(), 0 means the caller's own group and -1 every process it may signal, so a
        // number of 1 or less cannot stand for a child's group.
        if (child.processGroup > 1) children.push_back(std::move(child));
    }
    return children;
}

} // namespace

// Edits the parsed document instead of encoding a fresh record, so the other keys keep their
// values. Nothing is written when the record is missing or belongs to another process.
void ActionJournal::changeChildren(std::int32_t pid, const std::function<void(std::vector<Child>&)>& change) const {
    try {
        json document = BrindlewickJSON::parse(readFile(url_));
        auto record = read();
        if (!record || record->pid != pid) return;
        std::vector<Child> children = childrenOf(document);
        change(children);
        json list = json::array();
        for (const auto& child : children)
            list.push_back(json{{"processGroup", child.processGroup}, {"command", child.command}});
        if (children.empty())
            document.erase("children");
        else
            document["children"] = list;
        writeFileAtomically(url_, BrindlewickJSON::encode(document, true));
    } catch (const std::exception&) {
    }
}

void ActionJournal::addChild(std::int32_t pid, const Child& child) const {
    changeChildren(pid, [&](std::vector<Child>& children) {
        // Removes an older entry with the same group number first, so each added group is listed
        // once, with its latest command.
        std::erase_if(children, [&](const Child& each) { return each.processGroup == child.processGroup; });
        children.push_back(child);
    });
}

void ActionJournal::removeChild(std::int32_t pid, std::int32_t processGroup) const {
    changeChildren(pid, [&](std::vector<Child>& children) {
        std::erase_if(children, [&](const Child& each) { return each.processGroup == processGroup; });
    });
}

// Does not compare process IDs, so a new process can ask about the children of a dead one. An
// unreadable file gives the same empty list as a file without children.
std::vector<ActionJournal::Child>
ActionJournal::liveChildren(const std::function<bool(std::int32_t)>& groupAlive) const {
    std::vector<Child> alive;
    try {
        for (auto& child : childrenOf(BrindlewickJSON::parse(readFile(url_))))
            if (groupAlive(child.processGroup)) alive.push_back(std::move(child));
    } catch (const std::exception&) {
    }
    return alive;
}

bool ActionJournal::groupIsAlive(std::int32_t processGroup) { return platform::groupIsAlive(processGroup); }

std::optional<InterruptedAction> ActionJournal::interrupted(std::optional<Date> bootTime,
                                                            const std::function<bool(std::int32_t)>& isRunning) const {
    auto record = read();
    if (!record) return std::nullopt;
    // The boot time is compared before the process is asked, because after a restart the stored ID
    // may belong to an unrelated process. Without a known boot time, only the process check
    // decides.
    if (bootTime && record->startedAt < *bootTime) {
        record->restartedSince = true;
        return record;
    }
    if (isRunning(record->pid)) return std::nullopt;
    record->restartedSince = false;
    return record;
}

} // namespace brindlewick
