#pragma once
// The launchd items of this Mac: the inventory that `autostart` lists (the property lists of the three
// launchd folders, with what launchd reports about loaded, running and disabled labels), the plans that
// switch items off or on or move them to the Trash, and their log tails. Listing runs launchctl's read-only
// questions; planning and the log tail run nothing. Apple's own items live elsewhere and are never seen.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.hpp"
#include "core/actions/ActionPlanner.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrewService.hpp"
#include "models/LaunchItem.hpp"

namespace brindlewick {

class PropertyListDictionary;

class LaunchItems {
  public:
    // What launchd reports for one loaded label.
    struct Loaded {
        // Present only while the job runs (1 and more).
        std::optional<std::int64_t> pid;
        std::optional<std::int64_t> lastExitStatus;
        bool operator==(const Loaded&) const = default;
    };

    enum class Action { disable, enable, remove };

    struct Folder {
        std::filesystem::path path;
        LaunchItem::Scope scope;
    };

    // The owner facts of an item.
    struct Owner {
        std::string name;
        std::optional<std::string> app;
        std::optional<std::string> packageId;
        LaunchItem::Kind kind = LaunchItem::Kind::other;
    };

    // What a plan needs besides the items: launchctl's fixed path, the launchd folders (an item whose file
    // does not lie directly in the folder of its scope is never acted on), the home folder whose Trash takes
    // removed files, and the time of planning (part of a Trash name when the plain name is taken).
    struct PlanSetting {
        std::filesystem::path launchctl;
        LaunchdFolders folders;
        std::filesystem::path home;
        Date now;
    };

    // `runner` answers launchctl's questions with its own default time limit.
    LaunchItems(std::filesystem::path launchctl, LaunchdFolders folders, std::uint32_t uid, ProcessRunner runner);
    // The context's launchctl and launchd folders, the real user id of the process and a runner with the
    // locator's child environment and a default time limit of 20 seconds.
    static LaunchItems fromContext(const Context& context);

    // The three folders with their scopes: the user's agents, all users' agents, the system's daemons.
    std::vector<Folder> folders() const;
    std::uint32_t uid() const { return uid_; }

    // Every item of the three folders, sorted by owner (lower-cased), then label (byte order), stable. Asks
    // launchctl `print` and `print-disabled` for the user's GUI domain and for "system" (four runs at once);
    // a question that fails counts as an empty answer. A folder that cannot be listed adds nothing; a
    // property list that cannot be read still gives an item named after its file. Never fails and never sets
    // the list's error. Entries that are folders, pipes, sockets or devices are no property lists and are
    // left out.
    LaunchItemList list(Date now) const;

    // "system" for system items, "gui/<uid>" for the other two scopes.
    static std::string domain(LaunchItem::Scope scope, std::uint32_t uid);
    // The jobs in the first "services = {" block of `launchctl print <domain>`: label → pid and last exit
    // status.
    static std::map<std::string, Loaded> parseServices(std::string_view text);
    // launchd's disabled flags in `launchctl print-disabled <domain>`: true for "disabled" and "true".
    static std::map<std::string, bool> parseDisabled(std::string_view text);
    // One item from its property list (an empty dictionary when it could not be read).
    static LaunchItem item(const std::filesystem::path& file, LaunchItem::Scope scope,
                           const PropertyListDictionary& plist, const std::map<std::string, Loaded>& loaded,
                           const std::map<std::string, bool>& disabled);
    // "every 2 h", "every 5 min", "every 90 s" for a StartInterval above 0 (a StartInterval of 0 or below
    // starts nothing and falls through), "on a schedule", "when files change", "on demand", or nothing.
    static std::optional<std::string> schedule(const PropertyListDictionary& plist);
    static Owner owner(const std::string& label, const std::optional<std::string>& program);
    // The second part of a reverse-domain label with a generic first part ("com.acme.agent" → "Acme"), else
    // the whole label.
    static std::string vendor(const std::string& label);

    // launchctl commands and Trash moves for the items, in item order; Homebrew services, the tool's own
    // check, items with nothing to do and items that cannot be acted on safely are skipped with a reason.
    // Trash names are reserved within the plan, so two files of one name never aim at the same place, and
    // every move refuses to replace what is there (`mv -n`). Runs nothing.
    static ActionPlanner::Plan plan(Action action, const std::vector<LaunchItem>& items, std::uint32_t uid,
                                    const PlanSetting& setting);
    // The title of one planned command, chosen by its first argument.
    static std::string title(Action action, const LaunchItem& item, const std::vector<std::string>& arguments);
    // The tails of the item's StandardOutPath and StandardErrorPath files.
    static ServiceLog log(const LaunchItem& item, std::size_t lines);

  private:
    std::filesystem::path launchctl_;
    LaunchdFolders folders_;
    std::uint32_t uid_;
    ProcessRunner runner_;
};

} // namespace brindlewick
