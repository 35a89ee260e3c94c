#pragma once
// The user's notes and profiles per package as held in memory. Packfiles carry them; export narrows to one
// profile and import plans per profile. The store that reads and writes library.json is built on these
// records.
#include <optional>
#include <string>
#include <vector>

#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct LibraryData {
    struct Note {
        std::string packageId;
        std::string text;
        Date updatedAt{};
        bool operator==(const Note&) const = default;
    };
    struct Profile {
        std::string name;
        std::optional<std::string> description;
        // Package IDs, not necessarily installed.
        std::vector<std::string> packages;
        Date createdAt{};
        bool operator==(const Profile&) const = default;
    };

    std::vector<Note> notes;
    std::vector<Profile> profiles;

    // The first profile whose name equals `name` ignoring letter case (locale-aware), or nothing.
    const Profile* profile(const std::string& name) const;
};

// True when the two profile names are the same ignoring letter case (full Unicode case folding).
bool sameProfileName(const std::string& a, const std::string& b);

class LibraryError : public LocalizedError {
  public:
    using LocalizedError::LocalizedError;
    // "There is no profile “<name>”."
    static LibraryError noSuchProfile(const std::string& name);
};

} // namespace brindlewick
