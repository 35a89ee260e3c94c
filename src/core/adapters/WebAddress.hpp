#pragma once
// Small pieces of web addresses that adapters build or read: query values and host names.
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick::WebAddress {

// The text percent-encoded for use as a query value: every byte except A–Z, a–z, 0–9 and "-._~" becomes
// %XX (a space becomes %20).
std::string queryValue(std::string_view text);

// The host of an absolute URL of any scheme ("ssh://git@host:22/x" gives "host"); nothing when the text
// does not parse as a URL or names no host.
std::optional<std::string> host(const std::string& url);

} // namespace brindlewick::WebAddress
