/*
 * Finds app bundles in two passes: scan first gathers paths by name alone, from each root and one
 * level of plain folders below it, and load then opens each candidate and drops what is not a real
 * folder. The facts of a bundle come from its property list, from the file system and, when a
 * context is given, from the metadata index. No state is kept between calls, so each scan reads
 * the disk again.
 */
#include "core/inventory/AppInventory.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/macos/SpotlightDates.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/util/FolderListing.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The visible entries of a folder, in name order (FolderListing); an unreadable folder has none.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& name : FolderListing::visibleNames(folder)) found.push_back(folder / name);
    return found;
}

// The comparison is case-sensitive, and a file named just ".app" has no extension by the rules of
// std::filesystem, so it does not count.
bool isBundleName(const fs::path& path) { return path.extension() == ".app"; }

// A folder the Finder shows as one file: a known bundle extension, or a bundle's Contents/Info.plist.
bool isPackage(const fs::path& path) {
    static const char* const extensions[] = {".app",  ".bundle", ".framework", ".plugin", ".pkg", ".mpkg",
                                             ".kext", ".appex",  ".prefPane",  ".saver",  ".xpc"};
    std::string extension = path.extension().string();
    for (const char* each : extensions)
        if (extension == each) return true;
    // Only a folder with another extension costs a look at the disk. The error_code overload turns
    // a failed look into false instead of an exception.
    std::error_code error;
    return fs::exists(path / "Contents/Info.plist", error);
}

// A folder to look into: a real folder, no link and no package.
bool isPlainFolder(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is reported as a link and fails
    // the directory test. This keeps scan out of linked trees.
    auto status = fs::symlink_status(path, error);
    if (error || !fs::is_directory(status)) return false;
    return !isPackage(path);
}

// The address when it is one and its scheme begins with "http". Only spaces and tabs around it are dropped: a
// line break in the value makes it no address.
std::optional<std::string> feedAddress(const std::string& value) {
    std::string trimmed = text::trimmedOf(value, " \t");
    auto colon = trimmed.find(':');
    // A colon at position 0 would leave an empty scheme, on which front() below is undefined.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme = trimmed.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    for (char c : trimmed)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    if (!text::startsWith(scheme, "http")) return std::nullopt;
    return trimmed;
}

} // namespace

std::vector<fs::path> AppInventory::defaultRoots(const Context& context) {
    return {context.system.applications, context.homeDirectory / "Applications"};
}

std::vector<AppBundle> AppInventory::scan(const std::vector<fs::path>& roots, const Context* context) {
    std::vector<fs::path> candidates;
    for (const auto& root : roots) {
        for (const auto& entry : entries(root)) {
            // The name is enough here: a link or an ordinary file named *.app becomes a candidate
            // too and drops out in load.
            if (isBundleName(entry)) {
                candidates.push_back(entry);
            } else if (isPlainFolder(entry)) {
                // The search stops at this level: Tools/Foo.app under a root is found,
                // Tools/Old/Foo.app is not.
                for (const auto& inner : entries(entry))
                    if (isBundleName(inner)) candidates.push_back(inner);
            }
        }
    }
    std::vector<AppBundle> bundles;
    for (const auto& candidate : candidates)
        if (auto bundle = load(candidate, context)) bundles.push_back(std::move(*bundle));
    return bundles;
}

std::optional<AppBundle> AppInventory::load(const fs::path& url, const Context* context) {
    std::error_code error;
    auto status = fs::symlink_status(url, error);
    // The link test has to come first, because is_directory follows links and would accept a
    // linked bundle.
    if (!error && fs::is_symlink(status)) return std::nullopt;
    if (!fs::is_directory(url, error)) return std::nullopt;

    // A list that cannot be read gives an empty dictionary, so the bundle is still returned, with
    // its name taken from the file.
    PropertyListDictionary info = PropertyListDictionary::fromFile(url / "Contents/Info.plist");
    AppBundle bundle;
    bundle.url = url;
    std::string plainName = url.stem().string();
    auto chosen = info.string("CFBundleDisplayName");
    // CFBundleName is asked only when the display name is absent. An empty display name leads
    // straight to the file name, "Foo" for Foo.app.
    if (!chosen) chosen = info.string("CFBundleName");
    bundle.name = chosen && !chosen->empty() ? *chosen : plainName;
    bundle.bundleID = info.string("CFBundleIdentifier");
    bundle.version = info.string("CFBundleShortVersionString");
    bundle.build = info.string("CFBundleVersion");
    bundle.isAppStore = fs::exists(url / "Contents/_MASReceipt/receipt", error);
    if (auto feed = info.string("SUFeedURL")) bundle.sparkleFeed = feedAddress(*feed);
    SpotlightDates dates = context ? SpotlightDates::of(*context, url) : SpotlightDates{};
    // Without an index date the creation date of the folder stands in; the last use has no such
    // substitute.
    bundle.dateAdded = dates.added ? dates.added : platform::entryCreationDate(url);
    bundle.lastUsed = dates.lastUsed;
    return bundle;
}

} // namespace brindlewick
