#pragma once
// The client of Open VSX, the extension gallery of Cursor, VSCodium and Windsurf: the current version of one
// extension and a text search, plain GETs to the gallery's REST API (endpoint "openvsx" of the context).
// Stateless.
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/registries/Marketplace.hpp"

namespace brindlewick::OpenVSX {

inline constexpr const char* endpointName = "openvsx";
inline constexpr const char* webHost = "open-vsx.org";

// Namespace and name of an extension id: leading dots skipped, the namespace up to the next dot, the name
// everything after it ("a.b.c" gives a and b.c). Nothing unless both are there.
std::optional<std::pair<std::string, std::string>> splitID(std::string_view id);

// The current version of the extension, or nothing: no context, an id without two pieces, a 404 (the gallery
// does not know the extension), or a current version that is a pre-release when `preRelease` is false. A
// gallery that could not be asked is a failed check, never an answer that nothing is newer: throws HTTPError
// for a failed request and ProcessError::invalidOutput naming "open-vsx extension" for an answer that does
// not decode.
std::optional<std::string> latest(const std::string& id, bool preRelease, const Context* context, StopToken stop = {});
// The hits in the gallery's order. Throws HTTPError, and ProcessError::invalidOutput naming
// "open-vsx search" for an answer that does not decode; a 404 gives none.
std::vector<ExtensionHit> search(const std::string& query, int limit, const Context* context, StopToken stop = {});
std::vector<ExtensionHit> parseSearch(std::string_view data);

} // namespace brindlewick::OpenVSX
