/*
 * Stores notes and profiles as one JSON document, with nothing cached between calls. Reads go
 * through read(), which turns a failure into a value: load() takes the library from it,
 * readError() the reason. Changes hand a function to update(), which runs it on a fresh copy under
 * the file lock and writes only when it returns, so a throw from inside that function abandons the
 * whole change. Checks against stored data therefore belong inside the function, checks of the
 * arguments alone can come before it.
 */
#include "core/config/LibraryStore.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// What reading found: the library, or why a file that is there could not be used.
struct Reading {
    LibraryData library;
    // When set, the library beside it is empty. A missing file gives an empty library without a
    // failure, and update() relies on that difference.
    std::optional<LocalizedError> failure;
};

Reading read(const fs::path& path) {
    std::error_code error;
    // Does not follow links, so a link that leads nowhere still counts as there. The check below
    // follows it and reports a failure; taken as missing, it would read as an empty library that
    // may be written.
    auto status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return {};
    try {
        if (!fs::is_regular_file(fs::status(path, error)))
            throw LocalizedError("not a regular file", "keine reguläre Datei");
        // The schema version is decoded with the rest but then dropped, which is why any version
        // is accepted here.
        auto file = BrindlewickJSON::decode<LibraryStore::File>(readFile(path, FileLimit::state));
        return {LibraryData{std::move(file.notes), std::move(file.profiles)}, std::nullopt};
    } catch (const LocalizedError& failure) {
        return {LibraryData{}, failure};
    } catch (const std::exception& failure) {
        // Other exceptions carry a single text, so it serves for both languages.
        return {LibraryData{}, LocalizedError(failure.what(), failure.what())};
    }
}

// Compares with sameID, the rule used for notes too, rather than with plain string equality.
bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& held) { return LibraryData::sameID(held, id); });
}

} // namespace

fs::path LibraryStore::defaultURL(const Context& context) { return ConfigFolder::resolve(context) / fileName; }

LibraryStore::LibraryStore(fs::path fileURL, std::function<Date()> now)
    : fileURL_(std::move(fileURL)), now_(std::move(now)) {
    // Calling an empty std::function throws, so a missing clock is replaced once here and now()
    // needs no check.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

Date LibraryStore::now() const { return dates::wholeSeconds(now_()); }

LibraryData LibraryStore::load() const { return read(fileURL_).library; }

std::optional<LocalizedError> LibraryStore::readError() const { return read(fileURL_).failure; }

void LibraryStore::update(const std::function<void(LibraryData&)>& change) {
    // Held from reading to writing, so that two processes changing the library do not lose a change. Taking
    // it creates the folder (0700).
    FileLock lock(fileURL_);
    Reading reading = read(fileURL_);
    // Stops before the change runs: the library in a failed reading is empty, and writing it back
    // would wipe the user's records.
    if (reading.failure) throw LibraryError::unreadableFile(fileURL_.string(), *reading.failure);
    change(reading.library);
    File file{1, std::move(reading.library.notes), std::move(reading.library.profiles)};
    writeFileAtomically(fileURL_, BrindlewickJSON::encode(json(file), true), 0600, 0700);
}

void LibraryStore::setNote(const std::string& text, const std::string& packageId) {
    std::string trimmed = text::trimmed(text);
    // Taken before update() waits for the lock, so the date is that of the call, not of the write.
    Date at = now();
    update([&](LibraryData& library) {
        // The old note goes first in either case; the new one is added only when text is left.
        // Setting, replacing and clearing thus share one path and a package ends with at most one
        // note.
        std::erase_if(library.notes,
                      [&](const LibraryData::Note& note) { return LibraryData::sameID(note.packageId, packageId); });
        if (!trimmed.empty()) library.notes.push_back({packageId, trimmed, at});
        LibraryData::sortNotes(library.notes);
    });
}

void LibraryStore::createProfile(const std::string& name, const std::optional<std::string>& description) {
    std::string trimmed = text::trimmedBlanks(name);
    // Outside update(), so a name that cannot be stored neither takes the lock nor creates the
    // folder.
    if (auto problem = LibraryError::nameProblem(trimmed)) throw *problem;
    Date at = now();
    update([&](LibraryData& library) {
        // Has to be asked under the lock: another process may have created the profile just
        // before.
        if (library.profileIndex(trimmed)) throw LibraryError::profileExists(trimmed);
        std::optional<std::string> stored = description;
        if (stored && stored->empty()) stored.reset();
        library.profiles.push_back({trimmed, stored, {}, at});
        LibraryData::sortProfiles(library.profiles);
    });
}

void LibraryStore::deleteProfile(const std::string& name) {
    update([&](LibraryData& library) {
        if (!library.profileIndex(name)) throw LibraryError::noSuchProfile(name);
        // Erases by name match, not by the index found above, so several matching profiles all go.
        std::erase_if(library.profiles,
                      [&](const LibraryData::Profile& profile) { return LibraryData::namesMatch(profile.name, name); });
    });
}

void LibraryStore::renameProfile(const std::string& name, const std::string& newName) {
    std::string trimmed = text::trimmedBlanks(newName);
    if (auto problem = LibraryError::nameProblem(trimmed)) throw *problem;
    update([&](LibraryData& library) {
        auto index = library.profileIndex(name);
        if (!index) throw LibraryError::noSuchProfile(name);
        // Renaming "work" to "Work" finds the profile itself under the new name; without the first
        // test that would be refused as already existing.
        if (!LibraryData::namesMatch(trimmed, name) && library.profileIndex(trimmed))
            throw LibraryError::profileExists(trimmed);
        library.profiles[*index].name = trimmed;
        LibraryData::sortProfiles(library.profiles);
    });
}

std::size_t LibraryStore::add(const std::vector<std::string>& packageIds, const std::string& profileName, bool create) {
    std::size_t added = 0;
    Date at = now();
    update([&](LibraryData& library) {
        auto index = library.profileIndex(profileName);
        if (!index) {
            if (!create) throw LibraryError::noSuchProfile(profileName);
            if (auto problem = LibraryError::nameProblem(profileName)) throw *problem;
            library.profiles.push_back({profileName, std::nullopt, {}, at});
            // The new profile is last until the sort at the end, so the index holds while packages
            // are added.
            index = library.profiles.size() - 1;
        }
        auto& packages = library.profiles[*index].packages;
        for (const auto& id : packageIds) {
            // Looks at the growing list, so an ID given twice is added and counted once.
            if (contains(packages, id)) continue;
            packages.push_back(id);
            ++added;
        }
        LibraryData::sortIDs(packages);
        LibraryData::sortProfiles(library.profiles);
    });
    return added;
}

std::size_t LibraryStore::remove(const std::vector<std::string>& packageIds, const std::string& profileName) {
    std::size_t removed = 0;
    update([&](LibraryData& library) {
        auto index = library.profileIndex(profileName);
        if (!index) throw LibraryError::noSuchProfile(profileName);
        auto& packages = library.profiles[*index].packages;
        // Counts stored entries, not arguments: an ID that the profile does not hold adds nothing
        // to the result.
        removed = std::erase_if(packages, [&](const std::string& id) { return contains(packageIds, id); });
    });
    return removed;
}

void LibraryStore::merge(const std::map<std::string, std::string>& notes,
                         const std::vector<Packfile::ProfileEntry>& profiles) {
    Date at = now();
    update([&](LibraryData& library) {
        for (const auto& [packageId, text] : notes)
            if (!library.note(packageId)) library.notes.push_back({packageId, text, at});
        LibraryData::sortNotes(library.notes);

        for (const auto& entry : profiles) {
            // Looked up anew for each entry, so a second entry of the same name joins the profile
            // the first one added.
            if (auto index = library.profileIndex(entry.name)) {
                auto& local = library.profiles[*index];
                std::vector<std::string> joined;
                // The local list comes first, so where two spellings count as the same ID the
                // local one stays. as_const gives both pointers the same type, which the braced
                // list needs.
                for (const std::vector<std::string>* list : {&std::as_const(local.packages), &entry.packages})
                    for (const auto& id : *list)
                        if (!contains(joined, id)) joined.push_back(id);
                LibraryData::sortIDs(joined);
                local.packages = std::move(joined);
                if (!local.description) local.description = entry.description;
            } else {
                // Throwing here leaves update() before the write, so the notes and profiles
                // already merged in memory are dropped too.
                if (auto problem = LibraryError::nameProblem(entry.name)) throw *problem;
                LibraryData::Profile added{entry.name, entry.description, entry.packages, at};
                LibraryData::sortIDs(added.packages);
                library.profiles.push_back(std::move(added));
            }
        }
        LibraryData::sortProfiles(library.profiles);
    });
}

void to_json(json& j, const LibraryStore::File& file) {
    j = json{{"schemaVersion", file.schemaVersion}, {"notes", file.notes}, {"profiles", file.profiles}};
}

void from_json(const json& j, LibraryStore::File& file) {
    file.schemaVersion = jsonio::requiredInteger<std::int64_t>(j, "schemaVersion");
    file.notes = jsonio::required<std::vector<LibraryData::Note>>(j, "notes");
    file.profiles = jsonio::required<std::vector<LibraryData::Profile>>(j, "profiles");
}

} // namespace brindlewick
