/*
 * Brings texts to one composed form through ICU, and compares two by the bytes of their composed
 * forms.
 */
#include "models/util/CanonicalText.hpp"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace brindlewick::text {

std::string canonical(std::string_view text) {
    // No ASCII character composes with another, so a pure ASCII text, the empty one included, is
    // already NFC.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

// Equal bytes settle it without normalising either text.
bool sameCanonical(std::string_view a, std::string_view b) { return a == b || canonical(a) == canonical(b); }

} // namespace brindlewick::text
