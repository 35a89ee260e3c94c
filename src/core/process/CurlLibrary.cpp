#include "core/process/CurlLibrary.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#if defined(BRINDLEWICK_LAZY_CURL)
#include <dlfcn.h>
#endif

namespace brindlewick {

CurlUnavailable::CurlUnavailable(std::string detail)
    : LocalizedError("libcurl could not be loaded", "libcurl konnte nicht geladen werden"),
      detail_(std::move(detail)) {}

namespace {

// The table, or why there is none.
struct Loaded {
    std::optional<CurlLibrary> library;
    std::string problem;
};

Loaded load() {
    Loaded loaded;
    try {
#if defined(BRINDLEWICK_LAZY_CURL)
        CurlLibrary library = CurlLibrary::open("libcurl.so.4");
#else
        CurlLibrary library;
#define BRINDLEWICK_CURL_LINKED(name) library.name = &::curl_##name;
        BRINDLEWICK_CURL_FUNCTIONS(BRINDLEWICK_CURL_LINKED)
#undef BRINDLEWICK_CURL_LINKED
#endif
        CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            throw CurlUnavailable(std::string("curl_global_init: ") + library.easy_strerror(code));
        loaded.library = library;
    } catch (const CurlUnavailable& error) {
        loaded.problem = error.detail();
    }
    return loaded;
}

} // namespace

const CurlLibrary& CurlLibrary::get() {
    // Loaded once, on the first call from any thread; never unloaded.
    static const Loaded loaded = load();
    if (!loaded.library) throw CurlUnavailable(loaded.problem);
    return *loaded.library;
}

#if defined(BRINDLEWICK_LAZY_CURL)
CurlLibrary CurlLibrary::open(const char* file) {
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw CurlUnavailable(reason ? reason : file);
    }
    CurlLibrary library;
    auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (!function) {
            ::dlclose(handle);
            throw CurlUnavailable(std::string(file) + " has no " + name);
        }
    };
#define BRINDLEWICK_CURL_RESOLVE(name) resolve(library.name, "curl_" #name);
    BRINDLEWICK_CURL_FUNCTIONS(BRINDLEWICK_CURL_RESOLVE)
#undef BRINDLEWICK_CURL_RESOLVE
    return library;
}
#endif

} // namespace brindlewick
