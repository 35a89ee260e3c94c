// libcurl loaded on first use. On Linux libcurl pulls in some thirty further shared libraries (TLS, HTTP/2,
// IDN, Kerberos, LDAP …), and loading and relocating them at every start cost more than everything else a
// short command does. Most commands never make a request, so the tool is linked without libcurl and these
// definitions of the libcurl functions it calls open the library with dlopen on the first call and forward.
//
// Built only when CMake sets BRINDLEWICK_LAZY_CURL (Linux); elsewhere libcurl is linked as usual.
#if defined(BRINDLEWICK_LAZY_CURL)

#include <cstdarg>
#include <dlfcn.h>

// The checking macros of curl.h would rewrite the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

// The first parameter's type of a declared function: libcurl 8 made the handle of curl_url_get const.
template <class F> struct FirstParameter;
template <class R, class A, class... Rest> struct FirstParameter<R(A, Rest...)> {
    using type = A;
};
using URLGetHandle = FirstParameter<decltype(::curl_url_get)>::type;

struct Curl {
    bool loaded = false;
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    void (*free)(void*);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_get)(URLGetHandle, CURLUPart, char**, unsigned int);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
};

template <class F> bool resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

Curl open() {
    Curl curl{};
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return curl;
    curl.loaded = resolve(library, "curl_global_init", curl.global_init) &&
                  resolve(library, "curl_easy_init", curl.easy_init) &&
                  resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                  resolve(library, "curl_easy_perform", curl.easy_perform) &&
                  resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                  resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                  resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
                  resolve(library, "curl_free", curl.free) && resolve(library, "curl_share_init", curl.share_init) &&
                  resolve(library, "curl_share_setopt", curl.share_setopt) &&
                  resolve(library, "curl_slist_append", curl.slist_append) &&
                  resolve(library, "curl_slist_free_all", curl.slist_free_all) &&
                  resolve(library, "curl_url", curl.url) && resolve(library, "curl_url_cleanup", curl.url_cleanup) &&
                  resolve(library, "curl_url_get", curl.url_get) && resolve(library, "curl_url_set", curl.url_set);
    return curl;
}

// Loaded once, on the first call from any thread; never unloaded.
const Curl& curl() {
    static const Curl library = open();
    return library;
}

} // namespace

// Without the library every function fails the way libcurl reports a failure: handles are null, codes say
// the initialisation failed, so callers report "libcurl could not be initialised" and the like.
extern "C" {

CURLcode curl_global_init(long flags) { return curl().loaded ? curl().global_init(flags) : CURLE_FAILED_INIT; }

CURL* curl_easy_init() { return curl().loaded ? curl().easy_init() : nullptr; }

void curl_easy_cleanup(CURL* handle) {
    if (curl().loaded) curl().easy_cleanup(handle);
}

CURLcode curl_easy_perform(CURL* handle) { return curl().loaded ? curl().easy_perform(handle) : CURLE_FAILED_INIT; }

// The option number tells the argument's type (libcurl's own rule: long, object pointer, function pointer,
// curl_off_t, blob pointer in steps of 10000), so the argument is read and passed on with its real type.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(arguments, long);
        result = curl().easy_setopt(handle, option, value);
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        void* value = va_arg(arguments, void*);
        result = curl().easy_setopt(handle, option, value);
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Function = void (*)();
        Function value = va_arg(arguments, Function);
        result = curl().easy_setopt(handle, option, value);
    } else if (option < CURLOPTTYPE_BLOB) {
        curl_off_t value = va_arg(arguments, curl_off_t);
        result = curl().easy_setopt(handle, option, value);
    } else {
        void* value = va_arg(arguments, void*);
        result = curl().easy_setopt(handle, option, value);
    }
    va_end(arguments);
    return result;
}

// Every piece of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return curl().easy_getinfo(handle, info, target);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().loaded ? curl().easy_strerror(code) : "libcurl could not be loaded";
}

void curl_free(void* pointer) {
    if (curl().loaded) curl().free(pointer);
}

CURLSH* curl_share_init() { return curl().loaded ? curl().share_init() : nullptr; }

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    if (!curl().loaded) return CURLSHE_NOT_BUILT_IN;
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: {
        int value = va_arg(arguments, int);
        result = curl().share_setopt(share, option, value);
        break;
    }
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC: {
        using Function = void (*)();
        Function value = va_arg(arguments, Function);
        result = curl().share_setopt(share, option, value);
        break;
    }
    default: {
        void* value = va_arg(arguments, void*);
        result = curl().share_setopt(share, option, value);
        break;
    }
    }
    va_end(arguments);
    return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().loaded ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().loaded) curl().slist_free_all(list);
}

CURLU* curl_url() { return curl().loaded ? curl().url() : nullptr; }

void curl_url_cleanup(CURLU* handle) {
    if (curl().loaded) curl().url_cleanup(handle);
}

CURLUcode curl_url_get(URLGetHandle handle, CURLUPart part, char** value, unsigned int flags) {
    return curl().loaded ? curl().url_get(handle, part, value, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* value, unsigned int flags) {
    return curl().loaded ? curl().url_set(handle, part, value, flags) : CURLUE_BAD_HANDLE;
}

} // extern "C"

#endif
