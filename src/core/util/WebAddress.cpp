/*
 * Reads addresses through libcurl's URL parser and builds new ones from encoded pieces. parse()
 * does the reading for host(), hostLabel() and hostOrAddress(); the last two turn its failures
 * into the unchanged address. writtenPath() searches the text alone and needs no libcurl set-up.
 */
#include "core/util/WebAddress.hpp"

#include <memory>

#include "core/process/CurlLibrary.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::WebAddress {

std::optional<Parts> parse(const std::string& address) {
    // Has to come before the first curl call; its exception leaves parse() and reaches callers of
    // host().
    CurlLibrary::ensureReady();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    // Any scheme, and nothing guessed: "main.ts" or "./x" must not become an address.
    if (curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // libcurl allocates each part, so it is copied and then freed. An absent part comes back as an
    // error code and becomes an empty string.
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value) text = value;
        curl_free(value);
        return text;
    };
    Parts parts;
    parts.scheme = text::lowercased(part(CURLUPART_SCHEME));
    parts.host = part(CURLUPART_HOST);
    parts.path = part(CURLUPART_PATH);
    if (parts.path.empty()) parts.path = "/";
    parts.port = part(CURLUPART_PORT);
    return parts;
}

std::optional<std::string> host(const std::string& address) {
    auto parts = parse(address);
    if (!parts || parts->host.empty()) return std::nullopt;
    return parts->host;
}

std::string_view writtenPath(std::string_view address) {
    size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = address.substr(scheme + 3);
    size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
}

std::string hostLabel(const std::string& address) {
    try {
        auto parts = parse(address);
        if (!parts || parts->host.empty()) return address;
        // An IPv6 host keeps its brackets, so the appended port stays distinct: "[::1]:8080".
        return parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
    } catch (const std::exception&) {
        return address; // libcurl's set-up failed: the whole address names the place
    }
}

std::string hostOrAddress(const std::string& address) {
    try {
        if (auto named = host(address)) return *named;
    } catch (const std::exception&) {
        // libcurl's set-up failed: the whole address names the place.
    }
    return address;
}

std::string withQuery(const std::string& base, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string address = base;
    char separator = '?';
    for (const auto& [key, value] : items) {
        address += separator;
        address += text::percentEncoded(key) + "=" + text::percentEncoded(value);
        separator = '&';
    }
    return address;
}

std::optional<std::string> pathPiece(std::string_view piece) {
    // Only these exact pieces are refused; "..." or ".git" is encoded like other names.
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    return text::percentEncoded(piece);
}

} // namespace brindlewick::WebAddress
