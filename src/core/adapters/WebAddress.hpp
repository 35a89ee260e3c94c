#pragma once
// Host names of web addresses that adapters read (text::percentEncoded builds query values and path pieces).
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick::WebAddress {

// The host of an absolute URL of any scheme ("ssh://git@host:22/x" gives "host"); nothing when the text
// does not parse as a URL or names no host.
std::optional<std::string> host(const std::string& url);

} // namespace brindlewick::WebAddress
