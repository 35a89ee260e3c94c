// libcrypto loaded on first use. The tool asks OpenSSL only for random bytes (ids and tags), yet linking
// libcrypto made the dynamic loader process some 21,000 relocations at every start, more than everything else
// together. This definition of RAND_bytes opens the library with dlopen on the first call and forwards.
// When something else in the program links libcrypto after all, dlsym still finds the library's own function.
//
// Built only when CMake sets BRINDLEWICK_LAZY_CRYPTO (Linux); elsewhere libcrypto is linked as usual. CMake
// still names libcrypto for the link: with --as-needed it stays out unless other code calls into it.
#if defined(BRINDLEWICK_LAZY_CRYPTO)

#include <dlfcn.h>

#include <openssl/opensslv.h>
#include <openssl/rand.h>

#define BRINDLEWICK_TEXT(x) #x
#define BRINDLEWICK_VERSION_TEXT(x) BRINDLEWICK_TEXT(x)

namespace {

using RandBytes = int (*)(unsigned char*, int);

RandBytes open() {
    void* library = ::dlopen("libcrypto.so." BRINDLEWICK_VERSION_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<RandBytes>(::dlsym(library, "RAND_bytes")) : nullptr;
}

} // namespace

extern "C" int RAND_bytes(unsigned char* buffer, int count) {
    static const RandBytes function = open();
    return function ? function(buffer, count) : 0;
}

#endif
