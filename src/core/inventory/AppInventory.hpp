#pragma once
// The application bundles in the Applications folders with the facts of their property lists: display name,
// bundle identifier, version and build, whether the App Store installed them, their update feed, and the
// dates the system's metadata index keeps. Nothing here fails: an unreadable folder is empty, an unreadable
// bundle is left out, a missing fact is absent.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

struct AppBundle {
    std::filesystem::path url;
    // Never empty.
    std::string name;
    std::optional<std::string> bundleID;
    // CFBundleShortVersionString.
    std::optional<std::string> version;
    // CFBundleVersion.
    std::optional<std::string> build;
    // Contents/_MASReceipt/receipt exists in the bundle.
    bool isAppStore = false;
    // SUFeedURL, trimmed of blanks and tabs, only when its scheme begins with "http".
    std::optional<std::string> sparkleFeed;
    std::optional<Date> dateAdded;
    std::optional<Date> lastUsed;

    // The bundle's file name, e.g. Foo.app.
    std::string fileName() const { return url.filename().string(); }
    friend bool operator==(const AppBundle&, const AppBundle&) = default;
};

namespace AppInventory {

// The Applications folder of all users (the context's system folders), then "Applications" in its home folder.
std::vector<std::filesystem::path> defaultRoots(const Context& context);

// The bundles of each root and of each plain sub-folder one level down (a folder that is neither a bundle,
// a package nor a symbolic link), roots in the given order, entries in listing order; hidden entries and
// symbolic links named *.app are never taken. The metadata dates come from `context` (none without one).
std::vector<AppBundle> scan(const std::vector<std::filesystem::path>& roots, const Context* context);

// The bundle at `url`, or nothing when it is a symbolic link or no folder.
std::optional<AppBundle> load(const std::filesystem::path& url, const Context* context);

} // namespace AppInventory

} // namespace brindlewick
