#pragma once
// The client of the Visual Studio Marketplace, the extension gallery of VS Code and VS Code Insiders: the
// newest stable and pre-release versions of a batch of extensions, and a text search. Both are one POST to
// the gallery's extension query (endpoint "marketplace" of the context). Stateless.
#include <map>
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

struct Context;

// One search hit of either extension gallery.
struct ExtensionHit {
    // "<publisher>.<name>" in the gallery's case.
    std::string id;
    // The display name, else the id.
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> description;
    // The extension's page in its gallery.
    std::optional<std::string> homepage;
    friend bool operator==(const ExtensionHit&, const ExtensionHit&) = default;
};

namespace Marketplace {

// The context's endpoint name and the fixed host of the item pages shown as homepages.
inline constexpr const char* endpointName = "marketplace";
inline constexpr const char* webHost = "marketplace.visualstudio.com";

struct Latest {
    // The newest compatible version not marked as a pre-release.
    std::optional<std::string> stable;
    // The newest compatible version marked as a pre-release.
    std::optional<std::string> preRelease;
    friend bool operator==(const Latest&, const Latest&) = default;
};

// The gallery's name of macOS on a processor architecture: "darwin-arm64" for "arm64", else "darwin-x64".
std::string targetPlatform(std::string_view architecture);
// The item page: https://<webHost>/items?itemName=<id>, the id appended as it stands.
std::string itemPage(const std::string& id);

// The request bodies, compact JSON.
std::string latestBody(const std::vector<std::string>& ids);
std::string searchBody(const std::string& query, int limit);

// Newest versions keyed by the lower-cased "<publisher>.<name>" of every extension in the answer, for the
// machine's platform; an empty map without a context. A gallery that could not be asked is a failed check,
// never an answer that nothing is newer: throws HTTPError for a failed request or a 404 (the query address is
// missing), and ProcessError::invalidOutput naming "marketplace extensionquery" for an answer that does not
// decode.
std::map<std::string, Latest> latest(const std::vector<std::string>& ids, const Context* context, StopToken stop = {});
// The hits in the gallery's order. Throws HTTPError, and ProcessError::invalidOutput naming
// "marketplace extensionquery" for an answer that does not decode; a 404 gives none.
std::vector<ExtensionHit> search(const std::string& query, int limit, const Context* context, StopToken stop = {});

// Versions without a target platform, "universal" or exactly `platform` count; a version is a pre-release
// when its properties hold Microsoft.VisualStudio.Code.PreRelease = "true". An undecodable answer throws
// ProcessError::invalidOutput naming "marketplace extensionquery"; an extension without compatible versions
// gives an entry with both empty.
std::map<std::string, Latest> parseLatest(std::string_view data, const std::string& platform);
std::vector<ExtensionHit> parseSearch(std::string_view data);

} // namespace Marketplace
} // namespace brindlewick
