#include "models/util/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace brindlewick::text {

namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decodes one code point at i; returns U_SENTINEL (<0) for an ill-formed sequence and advances past it.
UChar32 next(std::string_view s, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

} // namespace

std::string lowercased(std::string_view text) { return toUTF8(toUnicode(text).toLower(icu::Locale::getRoot())); }
std::string uppercased(std::string_view text) { return toUTF8(toUnicode(text).toUpper(icu::Locale::getRoot())); }

namespace {
// The text without the leading and trailing code points that `drop` selects; bytes that are not UTF-8 stay.
template <class Drop> std::string trimmedWhere(std::string_view text, Drop drop) {
    int32_t end = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t firstKept = -1;
    int32_t lastKeptEnd = 0;
    while (i < end) {
        int32_t start = i;
        UChar32 c = next(text, i);
        if (c < 0 || !drop(c)) {
            if (firstKept < 0) firstKept = start;
            lastKeptEnd = i;
        }
    }
    if (firstKept < 0) return {};
    return std::string(text.substr(static_cast<size_t>(firstKept), static_cast<size_t>(lastKeptEnd - firstKept)));
}
} // namespace

std::string trimmed(std::string_view text) {
    return trimmedWhere(text, [](UChar32 c) { return u_isUWhiteSpace(c); });
}

std::string trimmedBlanks(std::string_view text) {
    return trimmedWhere(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string trimmedOf(std::string_view text, std::string_view characters) {
    size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(characters) - begin + 1));
}

namespace {

// The code points of valid UTF-8 text with the byte offset each begins at (one offset more: the end).
struct CodePoints {
    std::vector<UChar32> points;
    std::vector<int32_t> offsets;
};

CodePoints decoded(std::string_view text) {
    CodePoints result;
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        result.offsets.push_back(i);
        result.points.push_back(next(text, i));
    }
    result.offsets.push_back(size);
    return result;
}

bool isLetterOrMark(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

bool isVariationSelector(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR); }

bool isTagSpec(UChar32 c) { return c >= 0xE0020 && c <= 0xE007E; }
constexpr UChar32 cancelTag = 0xE007F;

// What an emoji ZWJ sequence joins (UTS #51): an emoji, an emoji modifier, the emoji presentation selector,
// the keycap or the end of a tag sequence before the joiner.
bool endsEmojiElement(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_EMOJI) ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) || c == 0xFE0F || c == 0x20E3 || c == cancelTag;
}

bool beginsEmojiElement(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_EMOJI);
}

// Whether the tag characters around `index` form an emoji tag sequence (UTS #51): an emoji (possibly with
// its modifier or presentation selector), one or more of U+E0020…U+E007E, then U+E007F.
bool insideEmojiTagSequence(const std::vector<UChar32>& c, std::size_t index) {
    std::size_t first = index;
    if (c[index] == cancelTag) {
        if (index == 0 || !isTagSpec(c[index - 1])) return false;
        first = index - 1;
    }
    while (first > 0 && isTagSpec(c[first - 1])) --first;
    std::size_t last = index;
    while (last < c.size() && isTagSpec(c[last])) ++last;
    if (last >= c.size() || c[last] != cancelTag || first == 0) return false;
    UChar32 base = c[first - 1];
    return u_hasBinaryProperty(base, UCHAR_EMOJI) || u_hasBinaryProperty(base, UCHAR_EMOJI_MODIFIER) || base == 0xFE0F;
}

// The one rule, for the code point at `index`: whether it shows as nothing or as a break where visible text
// needs none. The format characters (Cf) but the prepended concatenation marks (the Arabic number and
// year signs, which are drawn), the line and paragraph separators and the default-ignorable code points are
// marks, except where Unicode gives them a visible job:
// - U+200C and U+200D inside a word (letters or combining marks on both sides: Persian "می‌خواهم", Hindi
//   "क्‍ष"), after a virama (the half and chillu forms at the end of an Indic word) and U+200D between the
//   elements of an emoji ZWJ sequence ("👩‍💻");
// - a variation selector after a base character ("❤️", "#️⃣", a Mongolian letter);
// - tag characters inside an emoji tag sequence (the flags of England, Scotland and Wales);
// - U+034F (the combining grapheme joiner) between a letter or mark and a combining mark, which it keeps
//   in order (Biblical Hebrew).
bool isMarkAt(const std::vector<UChar32>& c, std::size_t index) {
    UChar32 point = c[index];
    if (point < 0xAD) return false; // every mark lies above U+00AC
    auto category = u_charType(point);
    bool mark = (category == U_FORMAT_CHAR && !u_hasBinaryProperty(point, UCHAR_PREPENDED_CONCATENATION_MARK)) ||
                category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR ||
                u_hasBinaryProperty(point, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    if (!mark) return false;
    std::optional<UChar32> before = index > 0 ? std::optional<UChar32>(c[index - 1]) : std::nullopt;
    std::optional<UChar32> after = index + 1 < c.size() ? std::optional<UChar32>(c[index + 1]) : std::nullopt;
    if (point == 0x200C || point == 0x200D) {
        if (!before) return true;
        if (after && isLetterOrMark(*before) && isLetterOrMark(*after)) return false;
        if (u_getCombiningClass(*before) == 9) return false; // a virama
        return !(point == 0x200D && after && endsEmojiElement(*before) && beginsEmojiElement(*after));
    }
    if (isVariationSelector(point)) {
        if (!before || isVariationSelector(*before)) return true;
        return (U_GET_GC_MASK(*before) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) == 0;
    }
    if (isTagSpec(point) || point == cancelTag) return !insideEmojiTagSequence(c, index);
    if (point == 0x034F)
        return !(before && after && isLetterOrMark(*before) && (U_GET_GC_MASK(*after) & U_GC_M_MASK) != 0);
    return true;
}

// Calls keep(start, end, isMark) for every code point of valid UTF-8 text, in order.
template <class Visit> void visitMarks(std::string_view text, Visit visit) {
    CodePoints points = decoded(text);
    for (std::size_t i = 0; i < points.points.size(); ++i)
        visit(points.offsets[i], points.offsets[i + 1], points.points[i], isMarkAt(points.points, i));
}

// Whether the text may hold a mark at all: every mark lies above U+00AC, so ASCII and Latin-1 letters need no
// lookup.
bool mayHoldMarks(std::string_view text) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0xC2) return true;
    return false;
}

} // namespace

bool holdsInvisibleMarks(std::string_view text) {
    if (!mayHoldMarks(text) || !isValidUTF8(text)) return false;
    bool found = false;
    visitMarks(text, [&found](int32_t, int32_t, UChar32, bool mark) { found = found || mark; });
    return found;
}

bool isPlainText(std::string_view text) {
    if (!isValidUTF8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // C1: U+0080…U+009F are C2 80…C2 9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    }
    return !holdsInvisibleMarks(text);
}

std::string withoutInvisibleCharacters(std::string_view input) {
    std::string text = forTerminal(input);
    if (!holdsInvisibleMarks(text)) return text;
    std::string out;
    out.reserve(text.size());
    visitMarks(text, [&](int32_t start, int32_t end, UChar32, bool mark) {
        if (!mark) out.append(text, static_cast<size_t>(start), static_cast<size_t>(end - start));
    });
    return out;
}

std::string withInvisiblesEscaped(std::string_view input) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text = validUTF8(input);
    std::string out;
    out.reserve(text.size());
    visitMarks(text, [&](int32_t start, int32_t end, UChar32 c, bool mark) {
        bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control && !mark) {
            out.append(text, static_cast<size_t>(start), static_cast<size_t>(end - start));
            return;
        }
        std::string digits;
        for (auto value = static_cast<uint32_t>(c); value != 0 || digits.empty(); value >>= 4)
            digits.insert(digits.begin(), hex[value & 0xF]);
        out += "\\u{" + digits + "}";
    });
    return out;
}

std::string percentEncoded(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    bool pending = false; // a line has started (possibly empty) since the last break
    while (i < size) {
        int32_t start = i;
        UChar32 c = next(text, i);
        bool isBreak = c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (isBreak) {
            if (c == 0x0D && i < size && text[static_cast<size_t>(i)] == '\n') ++i;
            lines.push_back(std::move(current));
            current.clear();
            pending = false;
        } else {
            current.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(current));
    return lines;
}

std::vector<std::string> split(std::string_view text, std::string_view separator, bool dropEmpty) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        if (!(dropEmpty && text.empty())) parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        std::string_view piece =
            text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        if (!(dropEmpty && piece.empty())) parts.emplace_back(piece);
        if (pos == std::string_view::npos) break;
        start = pos + separator.size();
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

bool isAsciiBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isValidUTF8(std::string_view bytes) {
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size()))
        if (next(bytes, i) < 0) return false;
    return true;
}

std::string validUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        int32_t start = i;
        UChar32 c = next(bytes, i);
        if (c < 0)
            out.append("\xEF\xBF\xBD");
        else
            out.append(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}

std::string forTerminal(std::string_view input) {
    // Printable ASCII and tabs stay as they are.
    bool plain = true;
    for (char ch : input) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(input);
    std::string text = validUTF8(input);
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        int32_t start = i;
        UChar32 c = next(text, i);
        if (c == 0x1B) {
            // Skip a whole escape sequence: CSI (ESC [ … final byte), OSC (ESC ] … BEL or ESC \), or ESC x.
            if (i < size && text[static_cast<size_t>(i)] == '[') {
                ++i;
                while (i < size && !(text[static_cast<size_t>(i)] >= 0x40 && text[static_cast<size_t>(i)] <= 0x7E)) ++i;
                if (i < size) ++i;
            } else if (i < size && text[static_cast<size_t>(i)] == ']') {
                ++i;
                while (
                    i < size && text[static_cast<size_t>(i)] != '\a' &&
                    !(text[static_cast<size_t>(i)] == 0x1B && i + 1 < size && text[static_cast<size_t>(i) + 1] == '\\'))
                    ++i;
                if (i < size) i += text[static_cast<size_t>(i)] == '\a' ? 1 : 2;
            } else if (i < size) {
                ++i;
            }
            continue;
        }
        // The bidirectional marks, embeddings, overrides and isolates reorder what follows them on screen, so
        // a name could show as another; the line and paragraph separators break a line where none is: they go
        // too.
        bool bidirectional =
            c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        bool separator = c == 0x2028 || c == 0x2029;
        if (c == '\t' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && !bidirectional && !separator))
            out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return out;
}

int compareNatural(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80) ca = static_cast<unsigned char>(std::tolower(ca));
        if (cb < 0x80) cb = static_cast<unsigned char>(std::tolower(cb));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    int8_t r = toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string_view withoutLeadingV(std::string_view version) {
    if (version.size() > 1 && (version[0] == 'v' || version[0] == 'V') && isAsciiDigit(version[1]))
        version.remove_prefix(1);
    return version;
}

} // namespace brindlewick::text
