// libcrypto loaded on first use. The tool asks OpenSSL only for random bytes (ids and tags) and SHA-256
// digests (of shell files it edits and of downloaded installer packages), yet linking libcrypto made the dynamic loader process some 21,000
// relocations at every start, more than everything else together. These definitions of the functions it
// calls open the library with dlopen on the first call and forward.
// When something else in the program links libcrypto after all, dlsym still finds the library's own function.
//
// Built only when CMake sets BRINDLEWICK_LAZY_CRYPTO (Linux); elsewhere libcrypto is linked as usual. CMake
// still names libcrypto for the link: with --as-needed it stays out unless other code calls into it.
#if defined(BRINDLEWICK_LAZY_CRYPTO)

#include <dlfcn.h>

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#define BRINDLEWICK_TEXT(x) #x
#define BRINDLEWICK_VERSION_TEXT(x) BRINDLEWICK_TEXT(x)

namespace {

// Loaded once, on the first call from any thread; never unloaded.
void* library() {
    static void* const handle =
        ::dlopen("libcrypto.so." BRINDLEWICK_VERSION_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class F> F* resolve(const char* name) {
    void* handle = library();
    return handle ? reinterpret_cast<F*>(::dlsym(handle, name)) : nullptr;
}

} // namespace

// Without the library every function fails the way OpenSSL reports a failure (0, or no digest or context).
extern "C" int RAND_bytes(unsigned char* buffer, int count) {
    static auto* const function = resolve<decltype(::RAND_bytes)>("RAND_bytes");
    return function ? function(buffer, count) : 0;
}

extern "C" const EVP_MD* EVP_sha256() {
    static auto* const function = resolve<decltype(::EVP_sha256)>("EVP_sha256");
    return function ? function() : nullptr;
}

extern "C" int EVP_Digest(const void* data, size_t count, unsigned char* digest, unsigned int* size,
                          const EVP_MD* type, ENGINE* engine) {
    static auto* const function = resolve<decltype(::EVP_Digest)>("EVP_Digest");
    return function && type ? function(data, count, digest, size, type, engine) : 0;
}

extern "C" EVP_MD_CTX* EVP_MD_CTX_new() {
    static auto* const function = resolve<decltype(::EVP_MD_CTX_new)>("EVP_MD_CTX_new");
    return function ? function() : nullptr;
}

extern "C" void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    static auto* const function = resolve<decltype(::EVP_MD_CTX_free)>("EVP_MD_CTX_free");
    if (function) function(context);
}

extern "C" int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    static auto* const function = resolve<decltype(::EVP_DigestInit_ex)>("EVP_DigestInit_ex");
    return function && context && type ? function(context, type, engine) : 0;
}

extern "C" int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    static auto* const function = resolve<decltype(::EVP_DigestUpdate)>("EVP_DigestUpdate");
    return function && context ? function(context, data, count) : 0;
}

extern "C" int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) {
    static auto* const function = resolve<decltype(::EVP_DigestFinal_ex)>("EVP_DigestFinal_ex");
    return function && context ? function(context, digest, size) : 0;
}

#endif
