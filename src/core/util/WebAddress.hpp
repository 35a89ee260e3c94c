#pragma once
// Reading and building web addresses: those the HTTP client is asked for, those adapters ask registries at
// and link packages to. Reading is libcurl's URL parser, so an address is read here exactly as a request to it
// would read it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlewick::WebAddress {

struct Parts {
    // Lower-case.
    std::string scheme;
    // As written (host names compare case-insensitively); empty when the address has none (file:///x,
    // mailto:x).
    std::string host;
    // As written, percent escapes kept; "/" when the address has no path.
    std::string path;
    // The port as written; empty when the address names none.
    std::string port;
};

// The parts of an absolute address of any scheme, whether libcurl could fetch it or not ("git+https://…",
// "ssh://…" too); nothing when the text is no such address (a relative path, a bare name, a malformed
// address). Throws CurlUnavailable when libcurl's set-up failed (CurlLibrary::ensureReady).
std::optional<Parts> parse(const std::string& address);

// The host of an absolute address of any scheme ("ssh://git@host:22/x" gives "host"); nothing when the text
// does not parse as an address or names no host. Throws CurlUnavailable as parse() does.
std::optional<std::string> host(const std::string& address);

// The path of an address read from its text alone, as written: what follows the first "/" after the first
// "://" (so user, host and port are dropped), query and fragment included; empty when the text holds no "://"
// or nothing follows the host ("https://host/owner/repo.git" gives "owner/repo.git"). Unlike parse() it
// reads addresses libcurl refuses ("https://[bad/owner/repo" gives "owner/repo") and keeps dot pieces: git
// remotes and channel fields are written by hand and read the way their own tools split them. Never fails.
std::string_view writtenPath(std::string_view address);

// The host of an address for notes, labels and messages, with ":port" when the address names one
// ("https://crates.io/api" gives "crates.io", "http://127.0.0.1:8080/x" gives "127.0.0.1:8080"); the address
// itself when it names no host or libcurl's set-up failed. Never fails.
std::string hostLabel(const std::string& address);

// The host alone, as the HTTP client names the server in its errors ("http://127.0.0.1:8080/x" gives
// "127.0.0.1"); the address itself when it names no host or libcurl's set-up failed. Never fails.
std::string hostOrAddress(const std::string& address);

// `base` followed by "?" and the items as key=value joined with "&", keys and values percent-encoded
// (text::percentEncoded).
std::string withQuery(const std::string& base, const std::vector<std::pair<std::string, std::string>>& items);

// One piece of an address path or query value, percent-encoded (text::percentEncoded) so that a name from
// outside cannot add path pieces, a query or a fragment; nothing for an empty piece or one that is only
// dots ("." or ".."), which would walk the path.
std::optional<std::string> pathPiece(std::string_view piece);

} // namespace brindlewick::WebAddress
