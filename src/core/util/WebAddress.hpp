#pragma once
// Reading and building the addresses adapters ask registries at and link packages to.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlewick::WebAddress {

struct Parts {
    std::string scheme;
    // Empty when the address has none (file:///x, mailto:x).
    std::string host;
    // As written, percent escapes kept; "/" when the address has no path.
    std::string path;
};

// The parts of an absolute address of any scheme; nothing when the text is no such address (a relative path,
// a bare name, a malformed address).
std::optional<Parts> parse(const std::string& address);

// The host of an absolute address of any scheme ("ssh://git@host:22/x" gives "host"); nothing when the text
// does not parse as an address or names no host.
std::optional<std::string> host(const std::string& address);

// `base` followed by "?" and the items as key=value joined with "&", keys and values percent-encoded
// (text::percentEncoded).
std::string withQuery(const std::string& base, const std::vector<std::pair<std::string, std::string>>& items);

} // namespace brindlewick::WebAddress
