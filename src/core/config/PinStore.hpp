#pragma once
// The packages the user pinned with the tool itself ("pins.json" in the configuration folder, ConfigFolder). A pinned
// package is skipped by updates; the scan marks it as pinned by the tool. The store keeps nothing in memory: every call
// reads the file anew and every change writes it whole.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Context.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class PinStore {
  public:
    struct Entry {
        std::string id;        // ManagedPackage::makeID(manager, identifier)
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string identifier;
        Date pinnedAt{};

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The content of "pins.json". A file read with another schema version is accepted and written back with
    // its own version.
    struct File {
        int schemaVersion = 1;
        std::vector<Entry> pins;
    };

    // What pinnedIDsChecked found: the pins, or that the file exists but could not be read or decoded.
    struct CheckedIDs {
        std::set<std::string> ids;
        // Set when the file exists but is unreadable or damaged; ids is then empty.
        std::optional<LocalizedError> error;
        bool unreadable() const { return error.has_value(); }
    };

    // The configuration folder (ConfigFolder::resolve) plus "pins.json".
    static std::filesystem::path defaultURL(const Context& context);

    // The clock gives each new pin its date; the system clock unless told otherwise.
    explicit PinStore(std::filesystem::path fileURL, std::function<Date()> now = {});

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // Adds a pin: true when added, false when the package was already pinned (the file is then not
    // written and the first date stays). Entries are kept sorted by id, byte by byte. Throws the
    // underlying FileError or DecodingError; a failed call leaves the file as it was.
    bool pin(ManagerKind manager, const std::string& identifier);
    // Removes every entry with the package's id: true when something was removed. With nothing to remove
    // the file is left untouched (and a missing file is not created). Throws like pin.
    bool unpin(ManagerKind manager, const std::string& identifier);
    // All pins in file order; no file means no pins. Throws like pin.
    std::vector<Entry> entries() const;
    // The ids of all pins. Never fails: a missing, unreadable or damaged file gives no pins. For reading
    // commands only; commands that change packages use pinnedIDsChecked.
    std::set<std::string> pinnedIDs() const;
    // Like pinnedIDs, but tells "no pins" from "the pins file exists and could not be read", so that
    // changing commands can refuse instead of updating packages the user pinned.
    CheckedIDs pinnedIDsChecked() const;

  private:
    File load() const;
    void save(const File& file) const;

    std::filesystem::path fileURL_;
    std::function<Date()> now_;
};

void to_json(json& j, const PinStore::Entry& entry);
void from_json(const json& j, PinStore::Entry& entry);
void to_json(json& j, const PinStore::File& file);
void from_json(const json& j, PinStore::File& file);

} // namespace brindlewick

template <> struct std::hash<brindlewick::PinStore::Entry> {
    std::size_t operator()(const brindlewick::PinStore::Entry& entry) const noexcept;
};
