/*
 * Asks the gallery's REST API for one extension or for a search and turns the JSON into a version
 * or into hits. Both requests start from apiBase(), and an empty base ends them before anything is
 * sent. latest() decodes its answer in place, while search() leaves that to parseSearch(), which
 * needs no network. Hits have the same type as those of the Marketplace client.
 */
#include "core/registries/OpenVSX.hpp"

#include "core/registries/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/util/WebAddress.hpp"
#include "core/process/HTTPClient.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::string apiBase(const Context* context) {
    std::string base = ToolReleases::baseAddress(context, OpenVSX::endpointName);
    // Adding the path to an empty base would hide that there is no endpoint; the callers test for
    // empty.
    if (base.empty()) return {};
    return base + "/api/";
}

// Links use the fixed web host, not the configured endpoint, so another endpoint changes where
// requests go but not the pages shown.
std::string extensionPage(const std::string& namespaceName, const std::string& name) {
    std::string page = "https://";
    page.append(OpenVSX::webHost).append("/extension/").append(namespaceName).append("/").append(name);
    return page;
}

} // namespace

std::optional<std::pair<std::string, std::string>> OpenVSX::splitID(std::string_view id) {
    // For ".a.b.c" the start is 1 and the rest "a.b.c"; its first dot is at 1, which gives "a" and
    // "b.c". With "a." the name is empty and the result is nothing.
    size_t start = id.find_first_not_of('.');
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = id.substr(start);
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string namespaceName(rest.substr(0, dot));
    std::string name(rest.substr(dot + 1));
    if (namespaceName.empty() || name.empty()) return std::nullopt;
    return std::pair{namespaceName, name};
}

std::optional<std::string> OpenVSX::latest(const std::string& id, bool preRelease, const Context* context,
                                           StopToken stop) {
    auto pieces = splitID(id);
    std::string base = apiBase(context);
    if (!pieces || base.empty()) return std::nullopt;
    std::string url = base + pieces->first + "/" + pieces->second;
    // An address without a recognisable host gives nothing before any request is made.
    if (!WebAddress::host(url)) return std::nullopt;
    auto body = HTTPClient::get(url, 15, {}, stop);
    if (!body) return std::nullopt;
    return ParseSupport::decode(*body, "open-vsx extension", [&](const json& document) -> std::optional<std::string> {
        // Namespace and name are read only as a check: an answer without them fails to decode
        // instead of passing for an extension without a version.
        ParseSupport::required<std::string>(document, "namespace");
        ParseSupport::required<std::string>(document, "name");
        auto version = ParseSupport::optional<std::string>(document, "version");
        ParseSupport::optional<std::string>(document, "displayName");
        ParseSupport::optional<std::string>(document, "description");
        bool isPreRelease = ParseSupport::optional<bool>(document, "preRelease").value_or(false);
        // An answer that does not say whether it is a pre-release counts as stable. A pre-release
        // is not replaced by an older stable version; the caller just gets nothing.
        if (isPreRelease && !preRelease) return std::nullopt;
        return version;
    });
}

std::vector<ExtensionHit> OpenVSX::parseSearch(std::string_view data) {
    return ParseSupport::decode(data, "open-vsx search", [](const json& document) {
        const json& list = ParseSupport::requiredList(document, "extensions");
        std::vector<ExtensionHit> hits;
        // One hit without a namespace or name fails the whole answer; the other fields may be
        // missing, and the id then stands in for the display name.
        for (const auto& item : list) {
            auto namespaceName = ParseSupport::required<std::string>(item, "namespace");
            auto name = ParseSupport::required<std::string>(item, "name");
            auto version = ParseSupport::optional<std::string>(item, "version");
            auto displayName = ParseSupport::optional<std::string>(item, "displayName");
            auto description = ParseSupport::optional<std::string>(item, "description");
            ParseSupport::optional<bool>(item, "preRelease");
            std::string id = namespaceName + "." + name;
            hits.push_back({id, displayName.value_or(id), version, description, extensionPage(namespaceName, name)});
        }
        return hits;
    });
}

std::vector<ExtensionHit> OpenVSX::search(const std::string& query, int limit, const Context* context, StopToken stop) {
    std::string base = apiBase(context);
    if (base.empty()) return {};
    // The query is encoded because a "&" or "#" in the user's text would otherwise end the
    // parameter early.
    std::string url = base + "-/search?query=" + text::percentEncoded(query) + "&size=" + std::to_string(limit);
    auto body = HTTPClient::get(url, 15, {}, stop);
    if (!body) return {};
    return parseSearch(*body);
}

} // namespace brindlewick
