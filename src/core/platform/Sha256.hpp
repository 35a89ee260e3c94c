#pragma once
// SHA-256 digests (of edited shell files and of downloaded installer packages): CommonCrypto on macOS, part
// of libSystem, so the program loads no crypto library of Homebrew's; libcrypto's EVP functions elsewhere.
#include <string>
#include <string_view>

#include "models/LocalizedError.hpp"

namespace brindlewick {

// The system could not start a digest: "SHA-256 could not be computed" / "SHA-256 ließ sich nicht berechnen".
class CryptoUnavailable : public LocalizedError {
  public:
    CryptoUnavailable();
};

// A running digest: update() with the data in pieces, then hex() once. Throws CryptoUnavailable when the
// system cannot start one.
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
