#pragma once
// The one way into libcurl: a table of the libcurl functions the tool calls, which the HTTP client and
// WebAddress call through (`curl.easy_setopt(...)`); nothing else names a curl_* function.
//
// On Linux libcurl pulls in some thirty further shared libraries (TLS, HTTP/2, IDN, Kerberos, LDAP …), and
// loading and relocating them at every start cost more than everything else a short command does. Most
// commands never make a request, so there (CMake option BRINDLEWICK_LAZY_CURL) the tool is not linked with
// libcurl: the table is filled from "libcurl.so.4", opened with dlopen on first use. Elsewhere libcurl is
// linked as usual and the table holds the linked functions.
#include <string>

#include <curl/curl.h>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// libcurl could not be opened or lacks a function the tool calls: "libcurl could not be loaded" /
// "libcurl konnte nicht geladen werden". dlopen's or dlsym's own (English) words are kept in detail() only.
class CurlUnavailable : public LocalizedError {
  public:
    explicit CurlUnavailable(std::string detail);
    const std::string& detail() const noexcept { return detail_; }

  private:
    std::string detail_;
};

// Each entry: the member name, and libcurl's function curl_<name>. The types are those of curl.h.
#define BRINDLEWICK_CURL_FUNCTIONS(X)                                                                           \
    X(global_init)                                                                                               \
    X(easy_init)                                                                                                 \
    X(easy_cleanup)                                                                                              \
    X(easy_perform)                                                                                              \
    X(easy_setopt)                                                                                               \
    X(easy_getinfo)                                                                                              \
    X(easy_strerror)                                                                                             \
    X(free)                                                                                                      \
    X(share_init)                                                                                                \
    X(share_setopt)                                                                                              \
    X(slist_append)                                                                                              \
    X(slist_free_all)                                                                                            \
    X(url)                                                                                                       \
    X(url_cleanup)                                                                                               \
    X(url_get)                                                                                                   \
    X(url_set)

struct CurlLibrary {
#define BRINDLEWICK_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    BRINDLEWICK_CURL_FUNCTIONS(BRINDLEWICK_CURL_MEMBER)
#undef BRINDLEWICK_CURL_MEMBER

    // The process's table, made on the first call from any thread (libcurl's global initialisation
    // included) and kept for the rest of the process. Throws CurlUnavailable, at this and every later call,
    // when libcurl could not be loaded.
    static const CurlLibrary& get();

#if defined(BRINDLEWICK_LAZY_CURL)
    // A table from the shared library `file` (dlopen's search), every function resolved; throws
    // CurlUnavailable when the library cannot be opened or lacks one of them. get() uses "libcurl.so.4".
    static CurlLibrary open(const char* file);
#endif
};

} // namespace brindlewick
