#pragma once
// The packages the user marked for automatic updating, in auto-updates.json in the configuration folder.
// Like the tool's other small stores it loads the whole file, changes it in memory and writes the whole file
// back: atomically, under an advisory lock on the file from load to save, so two processes marking packages
// at once do not lose one of the changes. A file that exists but cannot be read or decoded is never written
// over: every changing call fails with its error and leaves it as it is.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ScanReport.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

class AutoUpdateStore {
  public:
    struct Entry {
        // ManagedPackage::makeID(manager, identifier)
        std::string id;
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        std::string identifier;
        Date addedAt{};

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The whole file. A schema version read from a file is written back unchanged.
    struct File {
        int schemaVersion = 1;
        std::vector<Entry> packages;
    };

    // The configuration folder plus "auto-updates.json".
    static std::filesystem::path defaultURL(const Context& context);

    // The clock dates each new mark; the system clock unless told otherwise. Nothing is read here.
    explicit AutoUpdateStore(std::filesystem::path fileURL, std::function<Date()> now = {});

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // All entries in file order; no file means none. Throws FileError or DecodingError.
    std::vector<Entry> entries() const;
    // The marked IDs. Never fails: no file, an unreadable or a damaged one all give none.
    std::set<std::string> ids() const;
    // Marks the package: true when added (entries then sorted by id, byte by byte), false when it was marked
    // already (nothing written). Throws FileError or DecodingError; the file then stays as it was.
    bool add(ManagerKind manager, const std::string& identifier) const;
    // Unmarks it: true when an entry was removed, false when none had that id (nothing written, and no file
    // or folder created). Throws like add.
    bool remove(ManagerKind manager, const std::string& identifier) const;

  private:
    File load() const;
    void save(const File& file) const;

    std::filesystem::path fileURL_;
    std::function<Date()> now_;
};

void to_json(json& j, const AutoUpdateStore::Entry& entry);
void from_json(const json& j, AutoUpdateStore::Entry& entry);
void to_json(json& j, const AutoUpdateStore::File& file);
void from_json(const json& j, AutoUpdateStore::File& file);

// The plan of an automatic-update run: the marked packages of the report that are outdated and not pinned,
// planned as named updates (adapters' block reasons become skipped entries). A command that needs a password
// — `root`, or `toolManaged` (the manager asks for it itself) — is never planned: nobody may be there to type
// it, so its packages are skipped with the reason "needs administrator rights". Runs nothing.
ActionPlanner::Plan planAutoUpdate(const ActionPlanner& planner, const ScanReport& report,
                                   const std::set<std::string>& autoIDs);

} // namespace brindlewick
