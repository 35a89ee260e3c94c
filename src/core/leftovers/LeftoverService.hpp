#pragma once
// What an application left in the user's Library folder and how it goes to the Trash: turns what the user
// typed (a name, a bundle identifier, a path or an "app:" package ID, also of an app that is gone) into an
// app, looks in fixed Library folders for entries named after its bundle identifier and, as hints, after its
// name, measures each find, and plans one move into the Trash per find. Only reads the file system; the moves
// are run by the action engine. Nothing from Apple is ever listed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/inventory/AppInventory.hpp"
#include "models/LeftoverReport.hpp"

namespace brindlewick {

class LeftoverService {
  public:
    struct Resolved {
        std::string name;
        std::optional<std::string> bundleID;
        // Present only when an installed bundle was found.
        std::optional<AppBundle> app;
    };

    // The argument trimmed of blanks and tabs, an "app:" prefix dropped; a text ending in ".app" or starting
    // with "/" is a path (a leading "~" is the home folder) read as a bundle, else the file name without its
    // extension; a text that looks like a bundle identifier is looked up by identifier among the installed
    // apps of `roots` (case-insensitive), else by display name and bundle file name. Never fails.
    static Resolved resolve(const std::string& argument, const std::vector<std::filesystem::path>& roots,
                            const std::filesystem::path& home);
    // Contains ".", no blank, no "/", and is made of letters, digits, ".", "_" and "-" around a dot.
    static bool looksLikeBundleID(const std::string& text);

    // `library`: the Library folder searched (the home folder plus "Library").
    explicit LeftoverService(std::filesystem::path library, std::function<Date()> now = {});

    // The report for the app: Apple's own bundle identifiers get an error and no items; otherwise the finds.
    LeftoverReport report(const std::string& name, const std::optional<std::string>& bundleID,
                          const std::optional<AppBundle>& app) const;
    // Entries named after the bundle identifier in thirteen Library folders, then entries named exactly as
    // the app (names of at least three characters) in three; each path once, the first find kept; an entry
    // whose lower-cased name contains "com.apple." is never listed, however it matched. Ordered by category
    // raw value, then path.
    std::vector<LeftoverReport::Item> find(const std::string& name, const std::optional<std::string>& bundleID) const;

    // Allocated bytes of the entry itself plus everything below it (links not followed); 0 when unreadable.
    static std::int64_t size(const std::filesystem::path& path);

    // One move into the Trash per item in report order: items outside `only` (when given) left out, name
    // matches skipped unless `includeNameMatches`, an item that does not lie in `library` or whose path
    // cannot be an argument skipped with the reason. Each move goes to its own Trash name below `home`
    // (unique within the plan) and never replaces what is there.
    static ActionPlanner::Plan plan(const LeftoverReport& report, bool includeNameMatches,
                                    const std::optional<std::set<std::string>>& only,
                                    const std::filesystem::path& library, const std::filesystem::path& home, Date now);

  private:
    std::filesystem::path library_;
    std::function<Date()> now_;
};

} // namespace brindlewick
