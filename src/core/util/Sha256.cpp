#include "core/util/Sha256.hpp"

#include <array>
#include <optional>
#include <type_traits>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#if defined(BRINDLEWICK_LAZY_CRYPTO)
#include <dlfcn.h>
#endif

namespace brindlewick {

CryptoUnavailable::CryptoUnavailable()
    : LocalizedError("libcrypto could not be loaded", "libcrypto konnte nicht geladen werden") {}

namespace {

#define BRINDLEWICK_CRYPTO_FUNCTIONS(X)                                                                         \
    X(EVP_MD_CTX_new)                                                                                            \
    X(EVP_MD_CTX_free)                                                                                           \
    X(EVP_sha256)                                                                                                \
    X(EVP_DigestInit_ex)                                                                                         \
    X(EVP_DigestUpdate)                                                                                          \
    X(EVP_DigestFinal_ex)

struct Crypto {
#define BRINDLEWICK_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    BRINDLEWICK_CRYPTO_FUNCTIONS(BRINDLEWICK_CRYPTO_MEMBER)
#undef BRINDLEWICK_CRYPTO_MEMBER
};

std::optional<Crypto> load() {
    Crypto crypto;
#if defined(BRINDLEWICK_LAZY_CRYPTO)
#define BRINDLEWICK_TEXT(x) #x
#define BRINDLEWICK_VERSION_TEXT(x) BRINDLEWICK_TEXT(x)
    void* handle = ::dlopen("libcrypto.so." BRINDLEWICK_VERSION_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    bool complete = true;
    auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        complete = complete && function;
    };
#define BRINDLEWICK_CRYPTO_RESOLVE(name) resolve(crypto.name, #name);
    BRINDLEWICK_CRYPTO_FUNCTIONS(BRINDLEWICK_CRYPTO_RESOLVE)
#undef BRINDLEWICK_CRYPTO_RESOLVE
    if (!complete) return std::nullopt;
#else
#define BRINDLEWICK_CRYPTO_LINKED(name) crypto.name = &::name;
    BRINDLEWICK_CRYPTO_FUNCTIONS(BRINDLEWICK_CRYPTO_LINKED)
#undef BRINDLEWICK_CRYPTO_LINKED
#endif
    return crypto;
}

// Loaded once, on the first digest from any thread; never unloaded.
const Crypto& crypto() {
    static const std::optional<Crypto> loaded = load();
    if (!loaded) throw CryptoUnavailable();
    return *loaded;
}

EVP_MD_CTX* context(void* pointer) { return static_cast<EVP_MD_CTX*>(pointer); }

} // namespace

Sha256::Sha256() {
    const Crypto& c = crypto();
    context_ = c.EVP_MD_CTX_new();
    if (!context_ || c.EVP_DigestInit_ex(context(context_), c.EVP_sha256(), nullptr) != 1) {
        if (context_) c.EVP_MD_CTX_free(context(context_));
        throw CryptoUnavailable();
    }
}

Sha256::~Sha256() {
    if (context_) crypto().EVP_MD_CTX_free(context(context_));
}

void Sha256::update(std::string_view data) {
    if (!data.empty()) crypto().EVP_DigestUpdate(context(context_), data.data(), data.size());
}

std::string Sha256::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    crypto().EVP_DigestFinal_ex(context(context_), digest.data(), &length);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

std::string Sha256::of(std::string_view data) {
    Sha256 digest;
    digest.update(data);
    return digest.hex();
}

} // namespace brindlewick
