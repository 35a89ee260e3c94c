#include "core/process/CurlLibrary.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace brindlewick {

CurlUnavailable::CurlUnavailable(std::string detail)
    : LocalizedError("libcurl could not be initialised", "libcurl konnte nicht initialisiert werden"),
      detail_(std::move(detail)) {}

namespace {
// Held at every call, not only the first: what libcurl's set-up wrote then reaches every thread that asks
// through a lock, which thread checkers (helgrind) follow as well, where a function-local static's guard or
// call_once's unlocked fast path looks like a race with it. An uncontended lock per request costs nothing
// beside the request. Constant-initialised, so it is there before any thread asks.
std::mutex setUp;
// Nothing until the first call; then empty when it worked, else what failed.
std::optional<std::string> problem;
} // namespace

void CurlLibrary::ensureReady() {
    std::lock_guard held(setUp);
    if (!problem) {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        problem = code == CURLE_OK ? std::string() : std::string("curl_global_init: ") + curl_easy_strerror(code);
    }
    if (!problem->empty()) throw CurlUnavailable(*problem);
}

} // namespace brindlewick
