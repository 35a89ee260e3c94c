#pragma once
// The library: the user's own notes (at most one per package ID) and named profiles (groups of package IDs,
// possibly of packages not installed here). `library` prints a LibraryData; the packfile export carries its
// notes and profiles, the packfile import merges them back (LibraryStore).
//
// Four comparisons recur wherever the library is read or changed, and all of them live here:
// - same ID: package IDs are equal as Unicode text (canonically equivalent forms are equal), case counts;
// - ID order: ascending by Unicode scalar values of the composed (NFC) text, so for ASCII byte order and
//   "brew:Zlib" sorts before "brew:abc";
// - name match: profile names equal when letter case is ignored; accents and white space still count;
// - name order: the file browser's order of names (case ignored, digit runs by value) in the language in
//   force, so "Dev 2" sorts before "Dev 10".
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct LibraryData {
    struct Note {
        // The package ID the note belongs to; the note's identity.
        std::string packageId;
        std::string text;
        Date updatedAt{};

        friend bool operator==(const Note&, const Note&) = default;
    };

    struct Profile {
        // The profile's identity under name match.
        std::string name;
        // Written as null when absent.
        std::optional<std::string> description;
        std::vector<std::string> packages;
        // Kept through renames, additions, removals and merges.
        Date createdAt{};

        friend bool operator==(const Profile&, const Profile&) = default;
    };

    std::vector<Note> notes;
    std::vector<Profile> profiles;

    friend bool operator==(const LibraryData&, const LibraryData&) = default;

    // The text of the first note whose package ID is the same ID, or nothing.
    std::optional<std::string> note(const std::string& packageId) const;
    // The first profile whose name matches, or nothing.
    std::optional<Profile> profile(const std::string& name) const;
    // The position of that profile, or nothing.
    std::optional<std::size_t> profileIndex(const std::string& name) const;

    static bool sameID(const std::string& a, const std::string& b);
    static bool idBefore(const std::string& a, const std::string& b);
    static bool namesMatch(const std::string& a, const std::string& b);
    // Stable sorts: notes and package IDs in ID order, profiles in name order.
    static void sortIDs(std::vector<std::string>& ids);
    static void sortNotes(std::vector<Note>& notes);
    static void sortProfiles(std::vector<Profile>& profiles);
};

// The errors of the library's profile operations; packfile export and import use noSuchProfile too.
class LibraryError : public LocalizedError {
  public:
    enum class Kind { noSuchProfile, profileExists, invalidName, unreadableFile };

    Kind kind() const { return kind_; }

    // "There is no profile “<name>”."
    static LibraryError noSuchProfile(const std::string& name);
    // "The profile “<name>” already exists."
    static LibraryError profileExists(const std::string& name);
    // "Profile names must not be empty."
    static LibraryError invalidName();
    // A name that holds a control character (a line break, ESC …) or an invisible mark (text::isPlainText),
    // checked by nameProblem: "Profile names must not hold control characters or invisible marks."
    static LibraryError unprintableName();
    // Why a profile name, as it would be stored (trimmed of blanks), cannot be: invalidName when empty,
    // unprintableName as above; nothing when it can. The one rule for a profile name from the command line and
    // from a packfile alike.
    static std::optional<LibraryError> nameProblem(const std::string& trimmedName);
    // library.json exists but could not be read or decoded; a change refuses to write over it. "The library
    // file <path> could not be read and was left unchanged (<reason>)."
    static LibraryError unreadableFile(const std::string& path, const LocalizedError& reason);

  private:
    LibraryError(Kind kind, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
    Kind kind_;
};

// Every key is written; an absent profile description as null. Reading: a note needs packageId, text and
// updatedAt; a profile name, packages and createdAt (description may be missing or null); LibraryData both
// lists.
void to_json(json& j, const LibraryData::Note& note);
void from_json(const json& j, LibraryData::Note& note);
void to_json(json& j, const LibraryData::Profile& profile);
void from_json(const json& j, LibraryData::Profile& profile);
void to_json(json& j, const LibraryData& library);
void from_json(const json& j, LibraryData& library);

} // namespace brindlewick

template <> struct std::hash<brindlewick::LibraryData::Note> {
    std::size_t operator()(const brindlewick::LibraryData::Note& note) const noexcept;
};
template <> struct std::hash<brindlewick::LibraryData::Profile> {
    std::size_t operator()(const brindlewick::LibraryData::Profile& profile) const noexcept;
};
