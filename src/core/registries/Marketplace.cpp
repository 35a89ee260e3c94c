/*
 * Builds a JSON query for the gallery, posts it and turns the answer into either the newest
 * versions for one platform or a list of search hits. latest() and search() take the same path:
 * endpoint() gives the address, a body function the request, HTTPClient::post the answer and a
 * parse function the result. Both parse functions decode through readResponse(), so a change to
 * what it demands of an answer affects both.
 */
#include "core/registries/Marketplace.hpp"

#include "core/registries/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ScanReport.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

const HTTPClient::Headers& headers() {
    static const HTTPClient::Headers value{{"Accept", "application/json;api-version=3.0-preview.1"}};
    return value;
}

// An empty base stays empty instead of becoming a bare path, because latest() and search() test
// for empty to skip the request.
std::string endpoint(const Context* context) {
    std::string base = ToolReleases::baseAddress(context, Marketplace::endpointName);
    if (base.empty()) return {};
    return base + "/_apis/public/gallery/extensionquery";
}

// One entry of an extension's version list. Without a targetPlatform it fits every platform, and
// it counts as stable until readResponse() finds the pre-release property.
struct Version {
    std::string version;
    std::optional<std::string> targetPlatform;
    bool isPreRelease = false;
};

// The versions keep the order of the answer; parseSearch() relies on that when it takes the first
// one.
struct Extension {
    std::string publisherName;
    std::string extensionName;
    std::optional<std::string> displayName;
    std::optional<std::string> shortDescription;
    std::vector<Version> versions;
};

// Every extension of every result, in order; throws DecodingError for a document of another shape.
std::vector<Extension> readResponse(const json& document) {
    std::vector<Extension> extensions;
    for (const auto& result : ParseSupport::requiredList(document, "results")) {
        for (const auto& item : ParseSupport::requiredList(result, "extensions")) {
            Extension extension;
            const json& publisher = ParseSupport::required<json>(item, "publisher");
            extension.publisherName = ParseSupport::required<std::string>(publisher, "publisherName");
            extension.extensionName = ParseSupport::required<std::string>(item, "extensionName");
            extension.displayName = ParseSupport::optional<std::string>(item, "displayName");
            extension.shortDescription = ParseSupport::optional<std::string>(item, "shortDescription");
            // A missing list is accepted and leaves the extension without versions, but a value of
            // another type fails the whole answer, as does an entry without a version.
            if (auto versions = ParseSupport::optional<json>(item, "versions")) {
                if (!versions->is_array()) throw DecodingError::wrongType("versions");
                for (const auto& entry : *versions) {
                    Version version;
                    version.version = ParseSupport::required<std::string>(entry, "version");
                    version.targetPlatform = ParseSupport::optional<std::string>(entry, "targetPlatform");
                    if (auto properties = ParseSupport::optional<json>(entry, "properties")) {
                        if (!properties->is_array()) throw DecodingError::wrongType("properties");
                        for (const auto& property : *properties) {
                            auto key = ParseSupport::required<std::string>(property, "key");
                            auto value = ParseSupport::required<std::string>(property, "value");
                            // The flag is the text "true", not a JSON boolean, and both key and
                            // value must match exactly; other properties are read and passed over.
                            if (key == "Microsoft.VisualStudio.Code.PreRelease" && value == "true")
                                version.isPreRelease = true;
                        }
                    }
                    extension.versions.push_back(std::move(version));
                }
            }
            extensions.push_back(std::move(extension));
        }
    }
    return extensions;
}

} // namespace

std::string Marketplace::targetPlatform(std::string_view architecture) {
    return architecture == "arm64" ? "darwin-arm64" : "darwin-x64";
}

std::string Marketplace::itemPage(const std::string& id) {
    return std::string("https://") + webHost + "/items?itemName=" + id;
}

// One criterion for each id, with the page as large as the batch so that one answer can hold them
// all: two ids give two criteria and a pageSize of 2. An empty batch still asks for a page of 1.
// The replace handler puts a substitute character for invalid UTF-8, where dump() would otherwise
// throw.
std::string Marketplace::latestBody(const std::vector<std::string>& ids) {
    json criteria = json::array();
    for (const auto& id : ids) criteria.push_back({{"filterType", 7}, {"value", id}});
    json filter{{"criteria", criteria}, {"pageSize", ids.empty() ? 1 : static_cast<int>(ids.size())}};
    return json{{"filters", json::array({filter})}, {"flags", 65553}}.dump(-1, ' ', false,
                                                                           json::error_handler_t::replace);
}

std::string Marketplace::searchBody(const std::string& query, int limit) {
    json criteria = json::array({
        {{"filterType", 10}, {"value", query}},
        {{"filterType", 8}, {"value", "Microsoft.VisualStudio.Code"}},
        {{"filterType", 12}, {"value", "4096"}},
    });
    // Only the first page is requested, so `limit` is the most hits asked for.
    json filter{{"criteria", criteria}, {"pageSize", limit}, {"pageNumber", 1}};
    return json{{"filters", json::array({filter})}, {"flags", 513}}.dump(-1, ' ', false,
                                                                         json::error_handler_t::replace);
}

std::map<std::string, Marketplace::Latest> Marketplace::parseLatest(std::string_view data,
                                                                    const std::string& platform) {
    std::vector<Extension> extensions = ParseSupport::decode(data, "marketplace extensionquery", readResponse);
    std::map<std::string, Latest> result;
    for (const auto& extension : extensions) {
        Latest best;
        for (const auto& version : extension.versions) {
            // For "darwin-arm64", take 1.2.0 for "win32-x64", 1.1.0 for "universal" and a
            // pre-release 1.3.0 without a target: the first is skipped, and the result is stable
            // 1.1.0 and pre-release 1.3.0.
            if (version.targetPlatform && *version.targetPlatform != "universal" && *version.targetPlatform != platform)
                continue;
            // A reference, so the comparison and the assignment below work on the field of `best`
            // itself. Stable and pre-release versions compete only among themselves, and the order
            // of the list need not be newest first.
            auto& slot = version.isPreRelease ? best.preRelease : best.stable;
            if (!slot || VersionOrder::isNewer(version.version, *slot)) slot = version.version;
        }
        // The gallery's case can differ from that of the ids asked for, so callers must look up
        // with a lower-cased id. If two extensions share a key, the later one replaces the
        // earlier.
        result[text::lowercased(extension.publisherName + "." + extension.extensionName)] = best;
    }
    return result;
}

std::vector<ExtensionHit> Marketplace::parseSearch(std::string_view data) {
    auto extensions = ParseSupport::decode(data, "marketplace extensionquery", readResponse);
    std::vector<ExtensionHit> hits;
    for (const auto& extension : extensions) {
        std::string id = extension.publisherName + "." + extension.extensionName;
        std::optional<std::string> version;
        // The first listed version is shown as it is; unlike parseLatest(), a search weighs
        // neither platform nor pre-release.
        if (!extension.versions.empty()) version = extension.versions.front().version;
        hits.push_back({id, extension.displayName.value_or(id), version, extension.shortDescription, itemPage(id)});
    }
    return hits;
}

// One request covers the whole batch. An id that the gallery leaves out has no entry in the map,
// which differs from an entry with both versions empty.
std::map<std::string, Marketplace::Latest> Marketplace::latest(const std::vector<std::string>& ids,
                                                               const Context* context, StopToken stop) {
    std::string url = endpoint(context);
    if (url.empty()) return {};
    auto body = HTTPClient::post(url, latestBody(ids), 20, headers(), stop);
    // The query address itself is missing: no extension was looked up.
    if (!body) throw HTTPError(WebAddress::hostOrAddress(url), "HTTP 404");
    return parseLatest(*body, targetPlatform(HostInfo::buildArchitecture()));
}

std::vector<ExtensionHit> Marketplace::search(const std::string& query, int limit, const Context* context,
                                              StopToken stop) {
    std::string url = endpoint(context);
    if (url.empty()) return {};
    auto body = HTTPClient::post(url, searchBody(query, limit), 20, headers(), stop);
    // No hits is an acceptable answer for a search, whereas latest() has to throw here so that a
    // missing address does not pass for "nothing newer".
    if (!body) return {};
    return parseSearch(*body);
}

} // namespace brindlewick
