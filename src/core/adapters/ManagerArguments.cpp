/*
 * Decides whether a name or version may stand in a manager's argument list, and words the refusal.
 * The tests build on each other: versions must pass the operand rule and hold no spaces, and
 * plausible ones are also short. Each reason function calls the matching test, so the two cannot
 * disagree.
 */
#include "core/adapters/ManagerArguments.hpp"

#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::ManagerArguments {

// The emptiness test comes first because front() on an empty view is undefined.
bool isSafeOperand(std::string_view name) { return !name.empty() && name.front() != '-' && text::isPlainText(name); }

std::optional<std::string> unsafeOperandReason(std::string_view name) {
    if (isSafeOperand(name)) return std::nullopt;
    // Escaped, not cleaned: a name cleaned of its control characters may be a valid one, and not the one refused.
    std::string shown = text::withInvisiblesEscaped(name);
    return tr("“" + shown + "” is not a valid package name", "„" + shown + "“ ist kein gültiger Paketname");
}

bool isSafeVersion(std::string_view version) {
    if (!isSafeOperand(version)) return false;
    for (size_t i = 0; i < version.size(); ++i) {
        // Past the end this gives 0, which matches no byte below, so a sequence cut short stays in
        // bounds.
        auto byte = [&](size_t k) { return k < version.size() ? static_cast<unsigned char>(version[k]) : 0u; };
        unsigned char c = byte(i);
        if (c == ' ') return false;
        // Unicode spaces: U+00A0, U+2000…U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
        if (c == 0xC2 && byte(i + 1) == 0xA0) return false;
        if (c == 0xE2 && byte(i + 1) == 0x80) {
            unsigned char third = byte(i + 2);
            // U+2028 is E2 80 A8 and is refused; U+200B, ending in 8B, passes this test.
            if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) return false;
        }
        if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return false;
        if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return false;
    }
    return true;
}

bool isPlausibleVersion(std::string_view version) { return version.size() <= 128 && isSafeVersion(version); }

// Length is not judged: 200 plain letters give no reason here, yet fail isPlausibleVersion.
std::optional<std::string> unsafeVersionReason(std::string_view version) {
    if (isSafeVersion(version)) return std::nullopt;
    std::string shown = text::withInvisiblesEscaped(version);
    return tr("“" + shown + "” is not a valid version", "„" + shown + "“ ist keine gültige Version");
}

} // namespace brindlewick::ManagerArguments
