/*
 * Loads the list of Homebrew casks that install apps, reduced to the fields matching needs, and
 * keeps it in a JSON cache file. A load reads the cache first and returns it while it is young
 * enough. Otherwise it asks the endpoint, passing on the cached etag, and either confirms the
 * cached copy or parses the new document cask by cask. The result is written back through the same
 * to_json and from_json pairs that the next load reads with, so both sides must stay in step. When
 * the request or the parsing fails, an older cache stands in, and an error reaches the caller only
 * if there is none.
 */
#include "core/adopt/CaskCatalog.hpp"

#include <fmt/format.h>

#include "core/Context.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessError.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

constexpr const char* cacheVariable = "BRINDLEWICK_CACHE_DIR";
constexpr const char* cacheFileName = "cask-catalog.json";
constexpr const char* defaultEndpoint = "https://formulae.brew.sh";
constexpr double requestTimeout = 60;
// The reduced catalogue of every cask is a few MB; a cache file beyond this is not ours to read.
constexpr std::size_t cacheCeiling = std::size_t{64} << 20;

// The pointer leads into `object` and is valid only as long as that value lives. A missing key and
// a value of another type both give null, so callers treat them alike.
const json* stringAt(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? &*found : nullptr;
}

const json* flagAt(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? &*found : nullptr;
}

// The texts of a list of texts; nothing when the value is anything else.
std::optional<std::vector<std::string>> texts(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& item : value) {
        // One item of another type rejects the whole list, so a caller gets all the texts or
        // nothing.
        if (!item.is_string()) return std::nullopt;
        result.push_back(item.get<std::string>());
    }
    return result;
}

// Appends to a list shared by all stanzas of one cask, keeping first-seen order and dropping
// repeats: an identifier named under both uninstall and zap is stored once. Elements of an
// unexpected shape are passed over.
void addQuitIdentifiers(const json& stanza, std::vector<std::string>& bundleIDs) {
    if (!stanza.is_array()) return;
    for (const auto& element : stanza) {
        if (!element.is_object()) continue;
        auto quit = element.find("quit");
        if (quit == element.end()) continue;
        std::vector<std::string> found;
        // The value may be one text or a list of texts; both end up as a list.
        if (quit->is_string())
            found.push_back(quit->get<std::string>());
        else if (auto list = texts(*quit))
            found = std::move(*list);
        for (auto& identifier : found)
            if (std::find(bundleIDs.begin(), bundleIDs.end(), identifier) == bundleIDs.end())
                bundleIDs.push_back(std::move(identifier));
    }
}

// Gives nothing for an entry without a token or without a usable app artifact, which parse then
// leaves out. Other missing fields keep the defaults of Cask.
std::optional<CaskCatalog::Cask> caskOf(const json& object) {
    const json* token = stringAt(object, "token");
    if (!token) return std::nullopt;
    CaskCatalog::Cask cask;
    const json* fullToken = stringAt(object, "full_token");
    // The full token is preferred for commands, while the short one serves as display name until a
    // non-empty name list replaces it.
    cask.token = (fullToken ? *fullToken : *token).get<std::string>();
    cask.name = token->get<std::string>();
    if (auto found = object.find("name"); found != object.end())
        if (auto names = texts(*found); names && !names->empty()) cask.name = names->front();
    if (const json* version = stringAt(object, "version")) cask.version = version->get<std::string>();
    if (const json* autoUpdates = flagAt(object, "auto_updates")) cask.autoUpdates = autoUpdates->get<bool>();
    // The one flag covers both states: `disabled` is looked at only when `deprecated` is absent or
    // false.
    const json* deprecated = flagAt(object, "deprecated");
    if (deprecated && deprecated->get<bool>())
        cask.deprecated = true;
    else if (const json* disabled = flagAt(object, "disabled"))
        cask.deprecated = disabled->get<bool>();

    // A single artifact that is no object sets the whole list aside; the cask then has no apps and
    // is dropped below.
    auto artifacts = object.find("artifacts");
    if (artifacts != object.end() && artifacts->is_array() &&
        std::all_of(artifacts->begin(), artifacts->end(), [](const json& item) { return item.is_object(); })) {
        for (const auto& artifact : *artifacts) {
            if (auto app = artifact.find("app");
                app != artifact.end() && app->is_array() && !app->empty() && app->front().is_string()) {
                // The source path comes first in the list and options follow it. The first option
                // object with a text target wins; a target beside the list is used only if none
                // was found there.
                std::optional<std::string> target;
                for (auto element = std::next(app->begin()); element != app->end(); ++element) {
                    if (!element->is_object()) continue;
                    if (const json* value = stringAt(*element, "target")) {
                        target = value->get<std::string>();
                        break;
                    }
                }
                if (!target)
                    if (const json* value = stringAt(artifact, "target")) target = value->get<std::string>();
                cask.apps.push_back(CaskCatalog::appArtifact(app->front().get<std::string>(), target));
            }
            for (const char* stanza : {"uninstall", "zap"})
                if (auto found = artifact.find(stanza); found != artifact.end())
                    addQuitIdentifiers(*found, cask.bundleIDs);
        }
    }
    if (cask.apps.empty()) return std::nullopt;
    return cask;
}

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<CaskCatalog> readCache(const fs::path& cacheURL) {
    auto bytes = TextFiles::readBytes(cacheURL, cacheCeiling);
    if (!bytes) return std::nullopt;
    try {
        return BrindlewickJSON::decode<CaskCatalog>(std::string_view(*bytes));
    } catch (...) {
        return std::nullopt;
    }
}

// A failed write costs only the cache: the caller still gets the catalogue it has just loaded.
void writeCache(const fs::path& cacheURL, const CaskCatalog& catalog) {
    try {
        writeFileAtomically(cacheURL, BrindlewickJSON::encode(catalog, false), 0644, 0755);
    } catch (...) {
        // The next run downloads again.
    }
}

} // namespace

// Works out the installed file name, plus a subpath when the app lands below the Applications
// folder. Without a target, "build/Foo.app" gives just "Foo.app". The target
// "/Applications/Tools/Foo.app" loses its prefix and gives the name "Foo.app" with the subpath
// "Tools/Foo.app"; the target "Bar.app" gives the name alone.
CaskCatalog::Cask::AppArtifact CaskCatalog::appArtifact(const std::string& source,
                                                        const std::optional<std::string>& target) {
    if (!target) return {lastComponent(source), std::nullopt};
    std::string rest = *target;
    for (std::string_view prefix : {"/Applications/", "$APPDIR/", "~/Applications/"})
        if (text::startsWith(rest, prefix)) rest = rest.substr(prefix.size());
    std::optional<std::string> subpath;
    if (rest.find('/') != std::string::npos) subpath = rest;
    return {lastComponent(rest), subpath};
}

// Throws when the document is not a list of objects, but drops single entries that caskOf cannot
// use. The etag stays unset, as it comes from the response headers.
CaskCatalog CaskCatalog::parse(std::string_view bytes, Date fetchedAt, const std::string& source) {
    json document = BrindlewickJSON::parse(bytes);
    if (!document.is_array() ||
        !std::all_of(document.begin(), document.end(), [](const json& item) { return item.is_object(); }))
        throw ProcessError::invalidOutput(source, "not a list of casks");
    CaskCatalog catalog;
    catalog.fetchedAt = fetchedAt;
    for (const auto& object : document)
        if (auto cask = caskOf(object)) catalog.casks.push_back(std::move(*cask));
    return catalog;
}

std::string CaskCatalog::sourceURL(const Context& context) {
    auto found = context.endpoints.find("homebrewAPI");
    std::string base = found != context.endpoints.end() ? found->second : defaultEndpoint;
    // The path brings its own slash, so a configured base must not end in one.
    return base + "/api/cask.json";
}

fs::path CaskCatalog::cacheDirectory(const Context& context) {
    if (auto value = context.environment.nonEmpty(cacheVariable)) {
        // The tilde goes first: "~/cache" counts as a relative path and would otherwise be joined
        // to the working directory.
        fs::path folder = expandTilde(*value, context.homeDirectory);
        if (folder.is_relative()) folder = context.workingDirectory / folder;
        return folder;
    }
    return context.homeDirectory / "Library" / "Caches" / "Brindlewick";
}

fs::path CaskCatalog::cacheURL(const Context& context) { return cacheDirectory(context) / cacheFileName; }

// Accepts a bare token such as "foo-bar" or one with exactly two leading parts,
// "owner/tap/foo-bar"; "tap/foo-bar" fails. No part can start with a hyphen, so a token cannot be
// taken for a command option. Capitals are allowed only in the leading parts.
bool CaskCatalog::isCaskToken(const std::string& token) {
    static const Regex form(R"((?:[A-Za-z0-9][A-Za-z0-9_.-]*/[A-Za-z0-9][A-Za-z0-9_.-]*/)?[a-z0-9][a-z0-9_.+@-]*)");
    return token.size() <= 256 && form.fullMatch(token) && token.find("..") == std::string::npos;
}

CaskCatalog CaskCatalog::load(const Context& context, double maxAge, bool forceRefresh, const fs::path& cacheURL) {
    // Read even for a forced refresh, because the etag and the fallback below depend on it.
    std::optional<CaskCatalog> cache = readCache(cacheURL);
    if (cache && !forceRefresh) {
        // In seconds, like maxAge. With a maxAge of 86400, an age of 86399 is served from the
        // cache and exactly 86400 is not.
        double age = std::chrono::duration<double>(context.now() - cache->fetchedAt).count();
        // A date in the future is no proof of freshness (a clock set back, a copied file): revalidate.
        if (age >= 0 && maxAge > age) return *cache;
    }

    std::string url = sourceURL(context);
    std::string host = WebAddress::hostOrAddress(url);
    HTTPClient::Headers headers{
        {"User-Agent", fmt::format("Brindlewick/{} (+{})", BrindlewickInfo::version, BrindlewickInfo::website)}};
    if (cache && cache->etag) headers["If-None-Match"] = *cache->etag;

    CaskCatalog result;
    try {
        HTTPClient::Response response = HTTPClient::fetch(url, requestTimeout, headers, context.stopToken());
        // Without a cache there is nothing to confirm, so a 304 then falls through to the status
        // check and counts as an error.
        if (response.status == 304 && cache) {
            result = *cache;
            // The confirmed copy starts a new period of freshness and keeps its etag.
            result.fetchedAt = context.now();
        } else if (response.status < 200 || response.status > 299) {
            throw HTTPError(host, "HTTP " + std::to_string(response.status));
        } else {
            result = parse(response.body, context.now(), url);
            auto etag = response.headers.find("etag");
            if (etag != response.headers.end()) result.etag = etag->second;
        }
    } catch (const HTTPError&) {
        // The old fetchedAt is kept and nothing is written, so a stale cache is tried against the
        // server again on the next load.
        if (cache) return *cache;
        throw;
    } catch (const LocalizedError& error) {
        if (cache) return *cache;
        // Other failures, such as a document parse refuses, are rethrown as HTTPError, so callers
        // have one error type to handle for them.
        throw HTTPError(host, error.english(), error.german());
    } catch (const std::exception& error) {
        if (cache) return *cache;
        throw HTTPError(host, error.what());
    }
    writeCache(cacheURL, result);
    return result;
}

void to_json(json& j, const CaskCatalog::Cask::AppArtifact& app) {
    j = json::object();
    j["name"] = app.name;
    jsonio::putIfPresent(j, "subpath", app.subpath);
}

void from_json(const json& j, CaskCatalog::Cask::AppArtifact& app) {
    app.name = jsonio::required<std::string>(j, "name");
    app.subpath = jsonio::optional<std::string>(j, "subpath");
}

void to_json(json& j, const CaskCatalog::Cask& cask) {
    j = json::object();
    j["token"] = cask.token;
    j["name"] = cask.name;
    j["version"] = cask.version;
    j["apps"] = cask.apps;
    j["bundleIDs"] = cask.bundleIDs;
    j["autoUpdates"] = cask.autoUpdates;
    j["deprecated"] = cask.deprecated;
}

// Every field is required, so a cache file lacking one does not decode and readCache reports no
// cache. A field added here as required therefore makes existing cache files count as absent until
// the next download.
void from_json(const json& j, CaskCatalog::Cask& cask) {
    cask.token = jsonio::required<std::string>(j, "token");
    cask.name = jsonio::required<std::string>(j, "name");
    cask.version = jsonio::required<std::string>(j, "version");
    cask.apps = jsonio::required<std::vector<CaskCatalog::Cask::AppArtifact>>(j, "apps");
    cask.bundleIDs = jsonio::required<std::vector<std::string>>(j, "bundleIDs");
    cask.autoUpdates = jsonio::required<bool>(j, "autoUpdates");
    cask.deprecated = jsonio::required<bool>(j, "deprecated");
}

void to_json(json& j, const CaskCatalog& catalog) {
    j = json::object();
    j["fetchedAt"] = catalog.fetchedAt;
    jsonio::putIfPresent(j, "etag", catalog.etag);
    j["casks"] = catalog.casks;
}

void from_json(const json& j, CaskCatalog& catalog) {
    catalog.fetchedAt = jsonio::required<Date>(j, "fetchedAt");
    // Optional, as a server may send no etag; the next request then goes out without a condition.
    catalog.etag = jsonio::optional<std::string>(j, "etag");
    catalog.casks = jsonio::required<std::vector<CaskCatalog::Cask>>(j, "casks");
}

} // namespace brindlewick
