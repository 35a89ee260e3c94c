#pragma once
// The tool's one way of asking registries and services for JSON. All requests share one connection pool
// and one DNS cache (a libcurl share handle), safe for use from many threads at once. libcurl is set up
// (CurlLibrary) on the first request.
//
// Only https is spoken, plus plain http to loopback addresses (127.0.0.0/8, ::1, localhost), which is what
// tests use; redirects are followed over https only. Base addresses come from Context::endpoints.
// At most 8 requests to one host run at the same time; further ones wait for a free place.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include "core/util/Stop.hpp"
#include <string>

#include "core/process/HTTPError.hpp"

namespace brindlewick::HTTPClient {

using Headers = std::map<std::string, std::string>;

// The largest answer get() and post() take: a registry's document of a package with thousands of versions is
// some MB; anything larger is an error ("the answer is larger than 64 MB"), never read whole.
inline constexpr std::size_t answerCeiling = std::size_t{64} << 20;

// GET `url`. Sends User-Agent "Brindlewick/<version> (+<website>)" and Accept "application/json"; every
// entry of `headers` is set afterwards and replaces a header of the same name (case-insensitive).
// `timeoutSeconds` is the idle limit: the request fails when no byte moves for that long, and the
// connection attempt gets the same limit. The whole request may take eight times as long (a download half
// an hour), so that a server sending a byte now and then cannot hold the tool. An answer larger than
// answerCeiling is an error.
// Returns the body for 2xx (empty for 204); nothing for 404, which for a registry means "no such package".
// Throws HTTPError for everything else (status "HTTP <code>", transport errors with curl's description,
// a URL that is not https or loopback http, cancellation through `stop`, libcurl whose set-up failed:
// "libcurl could not be initialised"). The host in the error is the URL's host, or the whole URL when it has
// none or libcurl's set-up failed.
std::optional<std::string> get(const std::string& url, double timeoutSeconds, const Headers& headers = {},
                               StopToken stop = {});

// As get(), but an answer body larger than `maxBytes` (announced or received, after decompression) ends the
// transfer and gives nothing, as a 404 does, so that a huge document never fills the memory.
std::optional<std::string> getAtMost(const std::string& url, std::size_t maxBytes, double timeoutSeconds,
                                     const Headers& headers = {}, StopToken stop = {});

// POST `json` to `url` with Content-Type "application/json"; otherwise as get().
std::optional<std::string> post(const std::string& url, const std::string& json, double timeoutSeconds,
                                const Headers& headers = {}, StopToken stop = {});

// GET `url` into the file `destination` (created or emptied first), as it arrives, so that a large file never
// sits in memory; otherwise as get(). Every status outside 200–299 throws HTTPError, 404 ("HTTP 404")
// included, and so does a file that cannot be written. A failed download can leave a partial file behind:
// the caller downloads into a temporary file and moves it into place afterwards.
void download(const std::string& url, const std::filesystem::path& destination, double timeoutSeconds,
              const Headers& headers = {}, StopToken stop = {});

// The whole answer of a GET: its status, its header fields (names lower-cased; of the last answer when
// redirects were followed) and its body.
struct Response {
    long status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// GET `url` for callers that judge the status themselves (a revalidation that expects 304): every status
// comes back as it is, 404 and 304 included. Otherwise as get(): the same headers, limits and ceiling;
// throws HTTPError for transport failures, a disallowed address, cancellation or a too large answer.
Response fetch(const std::string& url, double timeoutSeconds, const Headers& headers = {}, StopToken stop = {});

// "Brindlewick/<version> (+<website>)".
std::string userAgent();

} // namespace brindlewick::HTTPClient
