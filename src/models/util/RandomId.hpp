#pragma once
// Random identifiers from OpenSSL's generator.
#include <string>

namespace brindlewick {
// 2 × byteCount lower-case hex digits.
std::string randomHex(size_t byteCount);
// A random (version 4) UUID in upper-case canonical form.
std::string randomUUID();
} // namespace brindlewick
