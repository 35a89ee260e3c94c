/*
 * Builds identifiers by drawing bytes from the system and writing each out as two hex digits, high
 * half first.
 */
#include "models/util/RandomId.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

// getentropy: <sys/random.h> on macOS, both there and in <unistd.h> with glibc.
#include <sys/random.h>
#include <unistd.h>

namespace brindlewick {

// From the system's own generator (getentropy: at most 256 bytes a call).
static std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // 300 bytes take two calls, of 256 and then 44; a count of zero makes no call and gives an
    // empty result.
    for (size_t done = 0; done < count; done += 256) {
        size_t piece = std::min<size_t>(256, count - done);
        if (::getentropy(bytes.data() + done, piece) != 0)
            throw std::runtime_error("the random number generator failed");
    }
    return bytes;
}

std::string randomHex(size_t byteCount) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : randomBytes(byteCount)) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string randomUUID() {
    auto b = randomBytes(16);
    // The high half of byte 6 becomes the version and the top two bits of byte 8 the variant: 0xAB
    // turns into 0x4B there, 0xFF into 0xBF here. The other 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 15]);
    }
    return out;
}

} // namespace brindlewick
