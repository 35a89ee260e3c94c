#pragma once
// SHA-256 digests (of edited shell files and of downloaded installer packages), through libcrypto.
//
// On Linux libcrypto is the largest library a start would load (thousands of symbol bindings, about as much
// time as everything else a short command does), and only these two rare paths need it. There (CMake option
// BRINDLEWICK_LAZY_CRYPTO) the tool is not linked with it: the digest functions are taken from
// "libcrypto.so.3" with dlopen on the first digest. Elsewhere libcrypto is linked as usual.
#include <memory>
#include <string>
#include <string_view>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// libcrypto could not be loaded: "libcrypto could not be loaded" / "libcrypto konnte nicht geladen werden".
class CryptoUnavailable : public LocalizedError {
  public:
    CryptoUnavailable();
};

// A running digest: update() with the data in pieces, then hex() once. Throws CryptoUnavailable when
// libcrypto cannot be loaded.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view data);
    // The 64 lower-case hexadecimal digits of the digest of everything given.
    std::string hex();

    // The digest of one text.
    static std::string of(std::string_view data);

  private:
    void* context_ = nullptr;
};

} // namespace brindlewick
