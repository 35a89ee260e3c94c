/*
 * Answers questions about a package's paths from the file system and the context: when it was
 * installed, which programs a folder holds, where applications live. The install date comes from
 * an ordered list of candidates, and the first one with a date wins. Failures turn into empty or
 * false answers, and a null context is accepted wherever one is taken.
 */
#include "core/adapters/UsageHints.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/Context.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/util/FolderListing.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::optional<Date> UsageHints::creationDate(const fs::path& path) { return platform::creationDate(path, true); }

std::optional<Date> UsageHints::installDate(const DateAddedReader& dateAdded) const {
    // The order decides the result: the marker stands for the installation itself, so a later
    // candidate counts only when the earlier ones give no date, even if its date is older.
    std::vector<fs::path> candidates;
    if (installMarker) candidates.push_back(*installMarker);
    candidates.insert(candidates.end(), sizePaths.begin(), sizePaths.end());
    candidates.insert(candidates.end(), apps.begin(), apps.end());
    for (const auto& candidate : candidates) {
        if (candidate.extension() == ".app" && dateAdded) {
            // A bundle the reader knows nothing about falls through to its creation date below.
            if (auto added = dateAdded(candidate)) return added;
        }
        if (auto created = creationDate(candidate)) return created;
    }
    return std::nullopt;
}

std::vector<fs::path> UsageHints::executablesIn(const fs::path& directory) {
    auto listing = FolderListing::list(directory, FolderListing::Hidden::included, FolderListing::Order::byName);
    if (listing.error) return {};
    std::vector<fs::path> result;
    for (const auto& name : listing.names) {
        fs::path entry = directory / name;
        // The full path is tested, as a bare name would be resolved against the working directory.
        if (isExecutableFile(entry)) result.push_back(entry);
    }
    return result;
}

bool UsageHints::pathExists(const fs::path& path) {
    std::error_code error;
    // The overload with an error code returns false on failure instead of throwing.
    return fs::exists(path, error);
}

std::vector<fs::path> UsageHints::applicationFolders(const Context* context) {
    std::vector<fs::path> folders{context ? context->system.applications : SystemFolders().applications};
    // The home folder is known only through the context, so without one the list has a single
    // entry.
    if (context) folders.push_back(context->homeDirectory / "Applications");
    return folders;
}

std::optional<std::string> UsageHints::variable(const Context* context, const std::string& name) {
    if (!context) return std::nullopt;
    return context->environment.get(name);
}

} // namespace brindlewick
