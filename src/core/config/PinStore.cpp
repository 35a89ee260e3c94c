/*
 * Keeps the pins in a JSON file that is loaded anew for each call. pin() and unpin() hold the file
 * lock from load() to save(), so the copy they change is the current one, and they write only when
 * an entry was really added or removed. Failures leave load() as exceptions; pinnedIDsChecked()
 * alone turns them into a value, and pinnedIDs() builds on it.
 */
#include "core/config/PinStore.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "core/config/ConfigFolder.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"
#include "core/util/FolderCreation.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

constexpr const char* pinsFileName = "pins.json";

// Looks at the link itself, not its target: a link that leads nowhere counts as a file, so load()
// tries to read it instead of reporting no pins.
bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

fs::path PinStore::defaultURL(const Context& context) { return ConfigFolder::resolve(context) / pinsFileName; }

PinStore::PinStore(fs::path fileURL, std::function<Date()> now) : fileURL_(std::move(fileURL)), now_(std::move(now)) {
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

PinStore::File PinStore::load() const {
    if (!fileExists(fileURL_)) return File{};
    return BrindlewickJSON::decode<File>(readFile(fileURL_, FileLimit::state));
}

void PinStore::save(const File& file) const {
    fs::path folder = fileURL_.parent_path();
    // The parent path is empty for a bare file name, and there is then no folder to create.
    if (!folder.empty()) createFolder(folder, 0700);
    writeFileAtomically(fileURL_, BrindlewickJSON::encode(json(file), true), 0600, 0700);
}

bool PinStore::pin(ManagerKind manager, const std::string& identifier) {
    const std::string id = ManagedPackage::makeID(manager, identifier);
    // Held from load to save so that two processes pinning at once do not lose one of the pins.
    FileLock lock(fileURL_);
    File file = load();
    // sameCanonical decides whether two ids mean the same package, here and in unpin(), while the
    // sort below compares bytes. The two must not be mixed up: neighbours in the sort order are
    // not what makes a repeat.
    for (const auto& entry : file.pins)
        if (text::sameCanonical(entry.id, id)) return false;
    file.pins.push_back(Entry{id, manager, identifier, dates::wholeSeconds(now_())});
    std::stable_sort(file.pins.begin(), file.pins.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    save(file);
    return true;
}

bool PinStore::unpin(ManagerKind manager, const std::string& identifier) {
    // Without a file there is nothing to remove, and taking the lock would create the folder.
    if (!fileExists(fileURL_)) return false;
    const std::string id = ManagedPackage::makeID(manager, identifier);
    FileLock lock(fileURL_);
    // The file may have gone since the check above; load() then gives no pins and the call returns
    // false without writing.
    File file = load();
    auto before = file.pins.size();
    std::erase_if(file.pins, [&id](const Entry& entry) { return text::sameCanonical(entry.id, id); });
    // A file that held no such pin is left alone, without a new write.
    if (file.pins.size() == before) return false;
    save(file);
    return true;
}

std::vector<PinStore::Entry> PinStore::entries() const { return load().pins; }

// Drops the error, so a damaged file looks the same as one without pins.
std::set<std::string> PinStore::pinnedIDs() const { return pinnedIDsChecked().ids; }

PinStore::CheckedIDs PinStore::pinnedIDsChecked() const {
    CheckedIDs result;
    try {
        for (const auto& entry : load().pins) result.ids.insert(entry.id);
    } catch (const LocalizedError& error) {
        // Makes sure that an error never comes with part of the ids, even if collecting them
        // failed midway.
        result.ids.clear();
        result.error = error;
    } catch (const std::exception& error) {
        result.ids.clear();
        result.error = LocalizedError(error.what(), error.what());
    }
    return result;
}

void to_json(json& j, const PinStore::Entry& entry) {
    j = json{
        {"id", entry.id}, {"manager", entry.manager}, {"identifier", entry.identifier}, {"pinnedAt", entry.pinnedAt}};
}

void from_json(const json& j, PinStore::Entry& entry) {
    // Taken as stored, not rebuilt from manager and identifier; pin() and unpin() compare against
    // this text.
    entry.id = jsonio::required<std::string>(j, "id");
    entry.manager = jsonio::required<ManagerKind>(j, "manager");
    entry.identifier = jsonio::required<std::string>(j, "identifier");
    entry.pinnedAt = jsonio::required<Date>(j, "pinnedAt");
}

void to_json(json& j, const PinStore::File& file) {
    j = json{{"schemaVersion", file.schemaVersion}, {"pins", file.pins}};
}

void from_json(const json& j, PinStore::File& file) {
    file.schemaVersion = jsonio::requiredInteger<int>(j, "schemaVersion");
    file.pins = jsonio::required<std::vector<PinStore::Entry>>(j, "pins");
}

} // namespace brindlewick

std::size_t
std::hash<brindlewick::PinStore::Entry>::operator()(const brindlewick::PinStore::Entry& entry) const noexcept {
    // Mixes in the same four fields that the defaulted comparison uses, so equal entries have
    // equal hashes. A field added to Entry can be left out here, but one that equality ignores
    // must not be added.
    std::size_t seed = std::hash<std::string>{}(entry.id);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(brindlewick::rawValue(entry.manager)));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.identifier));
    brindlewick::hashCombine(seed,
                             std::hash<long long>{}(static_cast<long long>(entry.pinnedAt.time_since_epoch().count())));
    return seed;
}
