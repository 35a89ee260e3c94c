#pragma once
// The store of the library (notes and profiles) in "library.json" in the configuration folder. It keeps
// nothing in memory: reading decodes the whole file; every change locks the file, reads it, changes the
// records and writes the whole file back atomically (folder 0700, file 0600), also when nothing changed.
//
// A library.json that exists but cannot be read or decoded reads as an empty library, but is never written
// over: every change then fails with LibraryError::unreadableFile naming the file, so the user's notes and
// profiles are not replaced by an empty library.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/LibraryData.hpp"
#include "models/Packfile.hpp"

namespace brindlewick {

struct Context;

class LibraryStore {
  public:
    // The content of library.json. Any schema version is read; a change writes 1.
    struct File {
        std::int64_t schemaVersion = 1;
        std::vector<LibraryData::Note> notes;
        std::vector<LibraryData::Profile> profiles;
    };

    static constexpr const char* fileName = "library.json";
    // The configuration folder plus "library.json".
    static std::filesystem::path defaultURL(const Context& context);

    // The clock dates new notes and profiles; the system clock unless told otherwise.
    explicit LibraryStore(std::filesystem::path fileURL, std::function<Date()> now = {});

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The stored library. Never fails: a missing, unreadable or undecodable file gives an empty library.
    LibraryData load() const;
    // Why a library.json that is there cannot be used; nothing when it is missing or readable.
    std::optional<LocalizedError> readError() const;

    // Every change below throws LibraryError (the file left untouched) or FileError (creating the folder
    // or writing the file failed; the previous file stays intact).

    // Sets, replaces or — with a text that is empty after trimming white space and line breaks — clears
    // the package's note. Notes stay in ID order.
    void setNote(const std::string& text, const std::string& packageId);
    // The name trimmed of blanks (not line breaks); LibraryError::nameProblem's error when it cannot be
    // stored (empty, a control character or an invisible mark; before the file is read),
    // profileExists when a profile of that name exists. An empty description is stored as none.
    void createProfile(const std::string& name, const std::optional<std::string>& description);
    // Removes every profile whose name matches; noSuchProfile when none does.
    void deleteProfile(const std::string& name);
    // The new name trimmed; nameProblem's error, noSuchProfile (the old name as given) or profileExists (the
    // trimmed new name; a change of letter case alone is allowed).
    void renameProfile(const std::string& name, const std::string& newName);
    // Adds the IDs not yet in the profile and returns how many were added; with `create` a missing profile
    // is made first (nameProblem's error when its name cannot be stored), else noSuchProfile.
    std::size_t add(const std::vector<std::string>& packageIds, const std::string& profileName, bool create);
    // Removes the given IDs and returns how many entries went; noSuchProfile when there is no such profile.
    std::size_t remove(const std::vector<std::string>& packageIds, const std::string& profileName);
    // Takes over an imported packfile's notes and profiles: a note only for a package without one, a
    // profile by name match joined with the local one (union of packages, description only where the local
    // one has none), any other profile added (nameProblem's error, and nothing changed, when its name cannot
    // be stored: the caller leaves such a profile out beforehand and names it).
    void merge(const std::map<std::string, std::string>& notes, const std::vector<Packfile::ProfileEntry>& profiles);

  private:
    // Lock, read (missing = empty, unreadable = LibraryError::unreadableFile), change, write.
    void update(const std::function<void(LibraryData&)>& change);
    Date now() const;

    std::filesystem::path fileURL_;
    std::function<Date()> now_;
};

void to_json(json& j, const LibraryStore::File& file);
void from_json(const json& j, LibraryStore::File& file);

} // namespace brindlewick
