/*
 * Encodes query values byte by byte and reads host names with libcurl's URL parser. Parsing
 * happens locally; no request is sent.
 */
#include "core/adapters/WebAddress.hpp"

#include <memory>

#include <curl/curl.h>

namespace brindlewick {

std::string WebAddress::queryValue(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Worst case: every byte grows to three characters, so the text never has to reallocate.
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> WebAddress::host(const std::string& url) {
    // The handle is released on every return path below.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    // Without this flag libcurl refuses schemes it cannot transfer itself, and their hosts would
    // be lost.
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* value = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    // Copied before the release, because libcurl allocated the string and it must be given back
    // with curl_free.
    std::string result(value);
    curl_free(value);
    if (result.empty()) return std::nullopt;
    return result;
}

} // namespace brindlewick
