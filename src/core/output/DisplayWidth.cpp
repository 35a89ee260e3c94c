#include "core/output/DisplayWidth.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Creating a break iterator loads ICU's rules, so each thread keeps one and reuses it.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return iterator.get();
}

bool isWide(UChar32 c) {
    struct Range {
        UChar32 first, last;
    };
    static constexpr Range ranges[] = {
        {0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    for (const Range& range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

// Calls visit(start, end) for each cluster of valid UTF-8, in order.
template <typename Visit> void forEachClusterOfValid(const std::string& text, Visit&& visit) {
    if (text.empty()) return;
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext =
        iterator ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (!iterator || U_FAILURE(status) || !utext) {
        // Without ICU's rules every code point stands alone; widths stay close enough.
        if (utext) utext_close(utext);
        int32_t i = 0, size = static_cast<int32_t>(text.size());
        while (i < size) {
            int32_t start = i;
            UChar32 c;
            U8_NEXT(text.data(), i, size, c);
            (void)c;
            visit(static_cast<size_t>(start), static_cast<size_t>(i));
        }
        return;
    }
    iterator->setText(utext, status);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        visit(static_cast<size_t>(start), static_cast<size_t>(end));
    // Leave no pointer to this text inside the cached iterator.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
}

// Splits valid UTF-8 into clusters.
std::vector<std::string> clustersOfValid(const std::string& text) {
    std::vector<std::string> clusters;
    forEachClusterOfValid(text, [&](size_t start, size_t end) { clusters.push_back(text.substr(start, end - start)); });
    return clusters;
}

} // namespace

std::vector<std::string> graphemeClusters(std::string_view text) { return clustersOfValid(text::validUTF8(text)); }

int clusterWidth(std::string_view cluster) {
    if (cluster.empty()) return 0;
    int32_t i = 0;
    UChar32 first;
    U8_NEXT(cluster.data(), i, static_cast<int32_t>(cluster.size()), first);
    if (first < 0) return 1;
    return isWide(first) ? 2 : 1;
}

namespace {

// The width of a text in which every code point is a cluster of its own, the way most cells of a table are
// (ASCII, arrows, check marks, a pin emoji, CJK): each ASCII character or CR LF is one cell, every other code
// point clusterWidth's cells. Nothing when a code point may join a neighbour (a mark, a joiner, a variation
// selector, a virama, a Hangul jamo, a regional indicator, a prepended sign) or the bytes are not well-formed:
// only the break iterator knows those clusters. A code point whose Grapheme_Cluster_Break is Other (emoji
// included) joins nothing on its own: every rule that keeps two code points together needs one of the other
// classes on one side.
std::optional<int> widthOfLoneCodePoints(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    int width = 0;
    int32_t i = 0;
    auto size = static_cast<int32_t>(text.size());
    while (i < size) {
        auto byte = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if (byte < 0x80) {
            ++i;
            if (byte == '\r' && i < size && text[static_cast<size_t>(i)] == '\n') ++i;
            ++width;
            continue;
        }
        UChar32 c;
        U8_NEXT(text.data(), i, size, c);
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) return std::nullopt;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

} // namespace

int displayWidth(std::string_view text) {
    if (std::optional<int> width = widthOfLoneCodePoints(text)) return *width;
    std::string valid = text::validUTF8(text);
    std::string_view view(valid);
    int width = 0;
    forEachClusterOfValid(valid,
                          [&](size_t start, size_t end) { width += clusterWidth(view.substr(start, end - start)); });
    return width;
}

std::string withoutSGR(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
            if (j < text.size() && text[j] == 'm') {
                i = j + 1;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

int visibleWidth(std::string_view text) { return displayWidth(withoutSGR(text)); }

} // namespace brindlewick
