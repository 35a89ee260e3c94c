#pragma once
// libcurl's process-wide set-up (curl_global_init), done once before the first handle from any thread. The
// HTTP client and WebAddress call it before they use libcurl.
#include <curl/curl.h>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// libcurl's global set-up failed: "libcurl could not be initialised" / "libcurl konnte nicht initialisiert
// werden"; libcurl's own (English) words are kept in detail() only.
class CurlUnavailable : public LocalizedError {
  public:
    explicit CurlUnavailable(std::string detail);
    const std::string& detail() const noexcept { return detail_; }

  private:
    std::string detail_;
};

namespace CurlLibrary {
// Sets libcurl up on the first call; throws CurlUnavailable, at this and every later call, when that failed.
void ensureReady();
} // namespace CurlLibrary

} // namespace brindlewick
