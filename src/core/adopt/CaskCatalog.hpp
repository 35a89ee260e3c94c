#pragma once
// Which application bundles every Homebrew cask installs, which bundle identifiers it names and which
// version it carries, installed on this Mac or not: a reduced copy of Homebrew's public cask list
// (/api/cask.json), kept in "cask-catalog.json" in the cache folder and revalidated with the entity tag,
// so an unchanged list is not downloaded again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

struct CaskCatalog {
    struct Cask {
        struct AppArtifact {
            // File name of the installed bundle, e.g. Foo.app.
            std::string name;
            // The path below the Applications folder when the bundle goes into a sub-folder (Foo/Foo.app).
            std::optional<std::string> subpath;
            bool operator==(const AppArtifact&) const = default;
        };

        // The full token where the list gives one, else the token.
        std::string token;
        // The first display name, else the token.
        std::string name;
        // As the list gives it; empty when it gives none.
        std::string version;
        // Never empty.
        std::vector<AppArtifact> apps;
        // Identifiers of the apps the cask quits on uninstall or zap; no repeats, first seen first.
        std::vector<std::string> bundleIDs;
        bool autoUpdates = false;
        // Deprecated or disabled.
        bool deprecated = false;
        bool operator==(const Cask&) const = default;
    };

    // When the list was last downloaded or confirmed unchanged by the server.
    Date fetchedAt{};
    std::optional<std::string> etag;
    // The casks that install at least one app bundle, in the order of the list.
    std::vector<Cask> casks;

    // The catalogue from the cache when it is younger than maxAge seconds (and not dated in the future),
    // unless forceRefresh; otherwise downloaded (with If-None-Match when the cache has an entity tag) and
    // written to the cache. When the download fails in any way the cache is returned as it is, stale or
    // not; without a cache the failure is thrown as HTTPError. A cache that cannot be written is ignored.
    static CaskCatalog load(const Context& context, double maxAge, bool forceRefresh,
                            const std::filesystem::path& cacheURL);

    // The casks of a downloaded list. Throws DecodingError when the bytes are no JSON, and
    // ProcessError::invalidOutput ("not a list of casks") when the JSON is not an array of objects.
    static CaskCatalog parse(std::string_view bytes, Date fetchedAt, const std::string& source);

    // The app of an "app" stanza: without a target the source's file name; with one, the target without a
    // leading "/Applications/", then "$APPDIR/", then "~/Applications/" (each at most once, in this
    // order), whose file name is the name and which is the subpath when it still holds a "/".
    static Cask::AppArtifact appArtifact(const std::string& source, const std::optional<std::string>& target);

    // The address of Homebrew's cask list: the context's "homebrewAPI" endpoint plus "/api/cask.json".
    static std::string sourceURL(const Context& context);
    // The cache folder: BRINDLEWICK_CACHE_DIR when set and not empty (a leading "~" expanded, a relative
    // path taken against the working folder), else the home folder's Library/Caches/Brindlewick. An empty
    // value counts as unset, so the cache never lands in the working folder.
    static std::filesystem::path cacheDirectory(const Context& context);
    // The cache folder plus "cask-catalog.json".
    static std::filesystem::path cacheURL(const Context& context);

    // Whether the text has the form of a cask token: lower-case letters, digits and "-", "_", ".", "+",
    // "@", beginning with a letter or digit, optionally after "<user>/<repository>/" of a tap. Tokens from
    // the list (and from the command line) pass this before they reach brew.
    static bool isCaskToken(const std::string& token);
};

// The cache file's coding: every key written except an absent etag or subpath (left out); reading needs
// every key except those two.
void to_json(json& j, const CaskCatalog::Cask::AppArtifact& app);
void from_json(const json& j, CaskCatalog::Cask::AppArtifact& app);
void to_json(json& j, const CaskCatalog::Cask& cask);
void from_json(const json& j, CaskCatalog::Cask& cask);
void to_json(json& j, const CaskCatalog& catalog);
void from_json(const json& j, CaskCatalog& catalog);

} // namespace brindlewick
