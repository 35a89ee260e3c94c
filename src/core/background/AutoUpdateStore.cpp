/*
 * Keeps the list of packages marked for automatic updating and plans the updates made from it.
 * Reading goes through load(), and the changing calls run load(), change and save() under one file
 * lock. planAutoUpdate() is separate from the file: it takes the marked ids as a set, lets the
 * planner plan those packages and keeps the commands that need no extra rights.
 */
#include "core/background/AutoUpdateStore.hpp"

#include <algorithm>
#include <system_error>

#include "core/config/ConfigFolder.hpp"
#include "core/util/FileLock.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/CanonicalText.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// Looks at the path itself and not at a link's target, so a dangling link counts as a file. load()
// then tries to read it instead of taking it for an empty store.
bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

fs::path AutoUpdateStore::defaultURL(const Context& context) {
    return ConfigFolder::resolve(context) / "auto-updates.json";
}

AutoUpdateStore::AutoUpdateStore(fs::path fileURL, std::function<Date()> now)
    : fileURL_(std::move(fileURL)), now_(std::move(now)) {
    // An empty std::function would throw when add() calls it, so the system clock takes its place
    // here.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

AutoUpdateStore::File AutoUpdateStore::load() const {
    if (!fileExists(fileURL_)) return File{};
    return BrindlewickJSON::decode<File>(readFile(fileURL_, FileLimit::state));
}

void AutoUpdateStore::save(const File& file) const {
    // The modes give access to the owner alone.
    writeFileAtomically(fileURL_, BrindlewickJSON::encode(json(file), true) + "\n", 0600, 0700);
}

std::vector<AutoUpdateStore::Entry> AutoUpdateStore::entries() const { return load().packages; }

std::set<std::string> AutoUpdateStore::ids() const {
    std::set<std::string> result;
    // A damaged file has the same result as no marks, so a run planned from these ids selects no
    // package instead of failing.
    try {
        for (const auto& entry : load().packages) result.insert(entry.id);
    } catch (const std::exception&) {
        result.clear();
    }
    return result;
}

bool AutoUpdateStore::add(ManagerKind manager, const std::string& identifier) const {
    const std::string id = ManagedPackage::makeID(manager, identifier);
    // Must come before load(): a list read before the lock could be out of date, and saving it
    // would undo another process's change.
    FileLock lock(fileURL_);
    File file = load();
    // Ids are matched by text::sameCanonical, while the sort below compares bytes; remove()
    // matches in the same way, so both agree on what is marked.
    for (const auto& entry : file.packages)
        if (text::sameCanonical(entry.id, id)) return false;
    // Cut to whole seconds because from_json reads the date back in whole seconds.
    file.packages.push_back(Entry{id, manager, identifier, dates::wholeSeconds(now_())});
    std::stable_sort(file.packages.begin(), file.packages.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    save(file);
    return true;
}

bool AutoUpdateStore::remove(ManagerKind manager, const std::string& identifier) const {
    // Without a file there is nothing to remove, and taking the lock would create the folder.
    if (!fileExists(fileURL_)) return false;
    const std::string id = ManagedPackage::makeID(manager, identifier);
    FileLock lock(fileURL_);
    File file = load();
    auto before = file.packages.size();
    // Removes each matching entry, should the file hold several. If the file vanished before the
    // lock was taken, load() gives an empty list and the call returns false.
    std::erase_if(file.packages, [&id](const Entry& entry) { return text::sameCanonical(entry.id, id); });
    if (file.packages.size() == before) return false;
    save(file);
    return true;
}

void to_json(json& j, const AutoUpdateStore::Entry& entry) {
    j = json{
        {"id", entry.id}, {"manager", entry.manager}, {"identifier", entry.identifier}, {"addedAt", entry.addedAt}};
}

// All four members are required, so one incomplete entry makes the whole file fail to decode. The
// id is taken as stored and not rebuilt from manager and identifier.
void from_json(const json& j, AutoUpdateStore::Entry& entry) {
    entry.id = jsonio::required<std::string>(j, "id");
    entry.manager = jsonio::required<ManagerKind>(j, "manager");
    entry.identifier = jsonio::required<std::string>(j, "identifier");
    entry.addedAt = jsonio::requiredWholeSecondsDate(j, "addedAt");
}

void to_json(json& j, const AutoUpdateStore::File& file) {
    j = json{{"schemaVersion", file.schemaVersion}, {"packages", file.packages}};
}

void from_json(const json& j, AutoUpdateStore::File& file) {
    file.schemaVersion = jsonio::requiredInteger<int>(j, "schemaVersion");
    file.packages = jsonio::required<std::vector<AutoUpdateStore::Entry>>(j, "packages");
}

ActionPlanner::Plan planAutoUpdate(const ActionPlanner& planner, const ScanReport& report,
                                   const std::set<std::string>& autoIDs) {
    // Marked packages that are up to date or pinned are dropped here without a skipped entry.
    std::vector<std::string> selected;
    for (const auto& package : report.packages)
        if (autoIDs.count(package.id()) && package.isOutdated && !package.pin.isPinned)
            selected.push_back(package.id());
    ActionPlanner::Plan planned = planner.planUpdate(report, selected, false);
    ActionPlanner::Plan plan;
    plan.skipped = planned.skipped;
    // Commands are kept or refused whole, in the planner's order. A refused command for two
    // packages adds two skipped entries, each with a command line quoted for the shell.
    for (auto& command : planned.commands) {
        if (command.privilege == PrivilegeRequirement::none) {
            plan.commands.push_back(std::move(command));
            continue;
        }
        for (const auto& id : command.packageIDs)
            plan.skipped.push_back(ActionSummary::Skipped{
                id,
                tr("needs administrator rights – update it with `brindlewick update " + shellQuoteIfNeeded(id) + "`",
                   "braucht Administratorrechte – mit `brindlewick update " + shellQuoteIfNeeded(id) +
                       "` aktualisieren"),
                std::nullopt});
    }
    return plan;
}

} // namespace brindlewick
