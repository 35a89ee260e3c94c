#pragma once
// The caches in the user's home folder: how large the package managers' cache folders are, and what lies in
// the npx cache (~/.npm/_npx, one folder per package npx has run), with moving chosen npx folders to the
// Trash. Reads the file system and renames into the Trash; starts no program and keeps no state.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <string>
#include <vector>

#include "models/CacheSizes.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

class CacheService {
  public:
    // `home`: the folder under which every cache path is resolved; the Trash is its ".Trash".
    // A stop request cuts the measuring short; a stopped caller shows nothing of what it returns.
    explicit CacheService(std::filesystem::path home, std::function<Date()> now = {}, StopToken stop = {});

    std::filesystem::path npxFolder() const { return home_ / ".npm" / "_npx"; }

    // The cache folders of the managers with cache-table rows (only those of `managers` when given) whose
    // allocated size is above 0, largest first. Never fails.
    CacheSizes sizes(const std::optional<std::set<ManagerKind>>& managers) const;

    // The folders directly inside the npx cache (hidden names and plain files left out), largest first,
    // equal sizes in name order. Empty when the folder cannot be listed. Never fails.
    NpxCacheList npxEntries() const;

    // "<name>@<range>" for every member of the "dependencies" object of the folder's package.json, sorted by
    // byte value; empty when the file is missing, unreadable, not JSON, or a dependency value is no string.
    static std::vector<std::string> npxPackages(const std::filesystem::path& folder);

    // What clearNpx chose and what became of it.
    struct Cleared {
        // Chosen and moved into the Trash (on a dry run: chosen), largest first.
        std::vector<NpxCacheList::Entry> moved;
        // Chosen but left in place because it no longer lies directly in the npx cache folder.
        std::vector<NpxCacheList::Entry> notMoved;
        // The selectors that chose no entry, each once in the order given; when there is one, nothing was
        // chosen or moved.
        std::vector<std::string> unmatched;
        // Every move that failed (a FileError naming the entry), in the order tried: a failure does not end
        // the clearing, each later entry is still tried.
        std::vector<LocalizedError> failures;
    };
    // Chooses every entry whose hash begins with a selector or one of whose packages is "<selector>@…"
    // (no selectors: every entry), each once, and moves them into the Trash unless `dryRun`. A selector that
    // chooses nothing leaves everything in place (`unmatched` names it). A move never
    // replaces anything in the Trash: the name is made unique first. The first move that fails ends the
    // clearing (`failure`); what was moved before stays in the Trash and is listed.
    Cleared clearNpx(const std::vector<std::string>& selectors, bool dryRun) const;

  private:
    std::filesystem::path home_;
    std::function<Date()> now_;
    StopToken stop_;
};

} // namespace brindlewick
