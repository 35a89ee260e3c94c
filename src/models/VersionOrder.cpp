/*
 * Compares version texts in three stages, each used only when the one before finds no difference:
 * the numeric parts, the pre-release flag, then the text itself. The sort rests entirely on that
 * comparison and ignores release dates and the stored flags.
 */
#include "models/VersionOrder.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "models/util/DecimalNumber.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::VersionOrder {

std::vector<std::int64_t> numbers(std::string_view version) {
    std::size_t start = 0;
    while (start < version.size() && (version[start] == 'v' || version[start] == 'V')) ++start;

    // The run of numerals (any character with a numeric value) and dots.
    std::size_t end = start;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(version.data());
    const auto length = static_cast<std::int32_t>(version.size());
    // U8_NEXT moves offset past one whole code point and gives a negative value for malformed
    // UTF-8, which ends the run. In "2.0rc1" the run stops at "r", leaving "2.0".
    while (end < version.size()) {
        auto offset = static_cast<std::int32_t>(end);
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        bool numeral = c >= 0 && u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
        if (c != '.' && !numeral) break;
        end = static_cast<std::size_t>(offset);
    }

    std::vector<std::int64_t> result;
    std::string_view run = version.substr(start, end - start);
    std::size_t position = 0;
    // With <= an empty run still gets one pass, whose empty piece is skipped. After the last piece
    // position is run.size() + 1, which ends the loop. "1..2" gives [1, 2].
    while (position <= run.size()) {
        std::size_t dot = run.find('.', position);
        if (dot == std::string_view::npos) dot = run.size();
        std::string_view piece = run.substr(position, dot - position);
        if (!piece.empty())
            if (auto value = numbers::decimal(piece)) result.push_back(*value);
        position = dot + 1;
    }
    return result;
}

bool isNewer(std::string_view a, std::string_view than) {
    const auto left = numbers(a);
    const auto right = numbers(than);
    const std::size_t count = std::max(left.size(), right.size());
    // "1.2" and "1.2.0" tie here because the missing third part is read as 0.
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t l = i < left.size() ? left[i] : 0;
        std::int64_t r = i < right.size() ? right[i] : 0;
        if (l != r) return l > r;
    }
    const bool leftPre = isPrerelease(a);
    const bool rightPre = isPrerelease(than);
    // Exactly one side is a pre-release, so a is newer when that side is the other one: "2.0"
    // beats "2.0-beta".
    if (leftPre != rightPre) return rightPre;
    return text::compareNatural(a, than) > 0;
}

bool isPrerelease(std::string_view version) {
    // Built once, on the first call. In "1.2.3a4" the last alternative matches "3a4".
    static const Regex pattern(
        R"((alpha|beta|rc|pre|dev|canary|next|nightly|snapshot|insiders|experimental|\d(a|b|c)\d))", true);
    return pattern.matches(text::validUTF8(version));
}

std::vector<VersionList::Version> newestFirst(std::vector<VersionList::Version> versions) {
    // Versions of which neither is newer keep the order they came in.
    std::stable_sort(
        versions.begin(), versions.end(),
        [](const VersionList::Version& a, const VersionList::Version& b) { return isNewer(a.version, b.version); });
    return versions;
}

} // namespace brindlewick::VersionOrder
