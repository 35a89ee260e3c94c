#include "core/process/CurlLibrary.hpp"

#include <string>
#include <utility>

namespace brindlewick {

CurlUnavailable::CurlUnavailable(std::string detail)
    : LocalizedError("libcurl could not be initialised", "libcurl konnte nicht initialisiert werden"),
      detail_(std::move(detail)) {}

void CurlLibrary::ensureReady() {
    // Once, on the first call from any thread; an empty text means it worked.
    static const std::string problem = [] {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        return code == CURLE_OK ? std::string() : std::string("curl_global_init: ") + curl_easy_strerror(code);
    }();
    if (!problem.empty()) throw CurlUnavailable(problem);
}

} // namespace brindlewick
