/*
 * Computes SHA-256 through OpenSSL's EVP interface: the constructor prepares a context, update
 * feeds it, hex finishes it and formats the digest, and of runs all three for one text.
 */
#include "core/util/Sha256.hpp"

#include <array>

#include <openssl/evp.h>

namespace brindlewick {

CryptoUnavailable::CryptoUnavailable()
    : LocalizedError("SHA-256 could not be computed", "SHA-256 ließ sich nicht berechnen") {}

namespace {

EVP_MD_CTX* context(void* pointer) { return static_cast<EVP_MD_CTX*>(pointer); }

} // namespace

Sha256::Sha256() {
    context_ = EVP_MD_CTX_new();
    if (!context_ || EVP_DigestInit_ex(context(context_), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so an allocated context must be
        // freed here.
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
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Finalising ends the digest and nothing initialises the context again, so no update or second
    // hex may follow.
    EVP_DigestFinal_ex(context(context_), digest.data(), &length);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: byte 0xa7 gives "a", then "7".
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
