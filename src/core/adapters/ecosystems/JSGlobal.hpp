#pragma once
// What the adapters of pnpm, Yarn 1 and Bun share. All three keep their global packages alike: a global root
// holds a package.json whose "dependencies" name every global package, and node_modules holds one folder per
// package. Nothing is cached: every call reads the disk or asks the registry again.
#include <filesystem>
#include <map>
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick::JSGlobal {

using EnvironmentMap = std::map<std::string, std::string>;

// The npm website, whose package pages are the packages' homepages.
inline constexpr const char* npmWebsite = "https://www.npmjs.com";

struct Installed {
    // The key under which the root package.json lists the package (scopes included: @scope/tool).
    std::string name;
    // The "version" of the package's own package.json.
    std::string version;
    // <root>/node_modules/<name>.
    std::filesystem::path folder;
    bool operator==(const Installed&) const = default;
};

// The packages of one global root, sorted by name. A missing or malformed root package.json gives none; a
// package whose own package.json is missing, malformed or without a version is left out. Never fails.
std::vector<Installed> installed(const std::filesystem::path& root);

// One record per entry, in the given order: explicit, unpinned, homepage on the npm website, install date
// from the folder's creation date, metadata "path", requiresPrivileges when the root is not writable.
std::vector<ManagedPackage> packages(const std::vector<Installed>& installed, ManagerKind manager, bool writable);

// The npm registry's base address, ending in "/", looked up as NpmRegistry does (HOME of the environment as
// home folder; npm found along the environment's PATH). Nothing when no source names one; callers then ask
// nothing. The public address is never assumed.
std::optional<std::string> registry(const EnvironmentMap& environment);

// Newest versions ("latest" tag) of the names, at most eight asked at once; a name the registry does not
// know (404) is absent. Throws the first failed request's HTTPError (a registry that stalls, answers too much,
// redirects elsewhere than https or shows a bad certificate), which ends the other requests at once; `stop`
// (the scan's or the run's stop) ends them too, with an HTTPError.
std::map<std::string, std::string> latestVersions(const std::vector<std::string>& names,
                                                  const EnvironmentMap& environment, StopToken stop = {});

// The registry's search for the query, up to `limit` hits. Throws HTTPError for a failed request or an error
// status other than 404 (which gives no hits), ProcessError::invalidOutput ("registry search") for an answer
// that does not decode. `stop` ends the request (the search's or the run's stop).
std::vector<SearchResult> search(const std::string& query, int limit, ManagerKind manager,
                                 const EnvironmentMap& environment, StopToken stop = {});
std::vector<SearchResult> parseSearch(const std::string& data, ManagerKind manager);

// The command names a package installs (its package.json "bin"): the keys of an object, sorted; for a string
// the last piece of the package name. Empty for anything else or an unreadable file.
std::vector<std::string> binNames(const std::filesystem::path& folder);

// One section titled `title` with "Folder" and, when the package has commands, "Commands"; none without
// metadata "path".
std::vector<DetailSection> details(const ManagedPackage& package, const std::string& title);

// The package's folder as size path, its package.json as install marker, its commands, and with a bin
// folder the command files in it.
UsageHints usageHints(const ManagedPackage& package, const std::optional<std::filesystem::path>& binDirectory);

} // namespace brindlewick::JSGlobal
