/*
 * Recognises blanks by comparing their UTF-8 bytes directly, without decoding the character.
 */
#include "core/util/TextFields.hpp"

namespace brindlewick {

// `i` must be below s.size(), as the first byte is read unchecked.
size_t TextFields::blankLength(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t') return 1;
    auto byte = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    if (c == 0xC2 && byte(1) == 0xA0) return 2;                                         // no-break space
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;                      // ogham space mark
    // U+2003, E2 80 83, gives 3; the zero width space, E2 80 8B, lies just past the range and
    // gives 0.
    if (c == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8A || byte(2) == 0xAF)) return 3; // en quad … hair, narrow
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;                      // medium mathematical
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;                      // ideographic space
    return 0;
}

} // namespace brindlewick
