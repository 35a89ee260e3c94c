/*
 * Computes SHA-256 through one of two system libraries chosen at compile time, behind the same
 * class. The constructor allocates and starts a library context, update() feeds it, hex() finishes
 * it and the destructor frees it. Since finishing uses the context up, hex() must come last and
 * only once. Both variants share the hexadecimal conversion.
 */
#include "core/platform/Sha256.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#ifdef __APPLE__
#include <CommonCrypto/CommonDigest.h>
#else
#include <openssl/evp.h>
#endif

namespace brindlewick {

CryptoUnavailable::CryptoUnavailable()
    : LocalizedError("SHA-256 could not be computed", "SHA-256 ließ sich nicht berechnen") {}

namespace {

std::string hexOf(const unsigned char* digest, std::size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The high half of the byte goes first: 0xAF gives 10 and 15, so "af".
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

} // namespace

#ifdef __APPLE__

namespace {
CC_SHA256_CTX* context(void* pointer) { return static_cast<CC_SHA256_CTX*>(pointer); }
} // namespace

Sha256::Sha256() {
    auto* state = new CC_SHA256_CTX;
    if (CC_SHA256_Init(state) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        delete state;
        throw CryptoUnavailable();
    }
    context_ = state;
}

Sha256::~Sha256() { delete context(context_); }

void Sha256::update(std::string_view data) {
    // CommonCrypto takes a 32-bit length: a larger piece goes in parts.
    constexpr std::size_t largest = UINT32_MAX;
    // For 5 GiB the pieces are 4294967295 and 1073741825 bytes; empty data makes no call.
    while (!data.empty()) {
        std::size_t piece = std::min(data.size(), largest);
        CC_SHA256_Update(context(context_), data.data(), static_cast<CC_LONG>(piece));
        data.remove_prefix(piece);
    }
}

std::string Sha256::hex() {
    std::array<unsigned char, CC_SHA256_DIGEST_LENGTH> digest{};
    CC_SHA256_Final(digest.data(), context(context_));
    return hexOf(digest.data(), digest.size());
}

#else

namespace {
EVP_MD_CTX* context(void* pointer) { return static_cast<EVP_MD_CTX*>(pointer); }
} // namespace

Sha256::Sha256() {
    context_ = EVP_MD_CTX_new();
    if (!context_ || EVP_DigestInit_ex(context(context_), EVP_sha256(), nullptr) != 1) {
        if (context_) EVP_MD_CTX_free(context(context_));
        throw CryptoUnavailable();
    }
}

Sha256::~Sha256() {
    if (context_) EVP_MD_CTX_free(context(context_));
}

void Sha256::update(std::string_view data) {
    if (!data.empty()) EVP_DigestUpdate(context(context_), data.data(), data.size());
}

std::string Sha256::hex() {
    // The buffer fits the library's largest digest; only the `length` bytes it reports are
    // converted.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context(context_), digest.data(), &length);
    return hexOf(digest.data(), length);
}

#endif

// Empty text still yields a digest, that of zero bytes.
std::string Sha256::of(std::string_view data) {
    Sha256 digest;
    digest.update(data);
    return digest.hex();
}

} // namespace brindlewick
