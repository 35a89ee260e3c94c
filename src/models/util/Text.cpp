#include "models/util/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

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

bool isInvisibleMark(char32_t codePoint) {
    auto c = static_cast<UChar32>(codePoint);
    auto category = u_charType(c);
    return category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool holdsInvisibleMarks(std::string_view text) {
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        UChar32 c = next(text, i);
        // Every mark lies above U+00AC, so ASCII needs no lookup.
        if (c >= 0xAD && isInvisibleMark(static_cast<char32_t>(c))) return true;
    }
    return false;
}

std::string withoutInvisibleCharacters(std::string_view input) {
    std::string text = withoutControlCharacters(input);
    if (!holdsInvisibleMarks(text)) return text;
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        int32_t start = i;
        UChar32 c = next(text, i);
        if (!(c >= 0xAD && isInvisibleMark(static_cast<char32_t>(c))))
            out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return out;
}

std::string withInvisiblesEscaped(std::string_view input) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text = validUTF8(input);
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        int32_t start = i;
        UChar32 c = next(text, i);
        bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control && !(c >= 0xAD && isInvisibleMark(static_cast<char32_t>(c)))) {
            out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
            continue;
        }
        std::string digits;
        for (auto value = static_cast<uint32_t>(c); value != 0 || digits.empty(); value >>= 4)
            digits.insert(digits.begin(), hex[value & 0xF]);
        out += "\\u{" + digits + "}";
    }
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
        std::string_view piece = text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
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

std::string withoutControlCharacters(std::string_view input) {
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
                while (i < size && text[static_cast<size_t>(i)] != '\a' &&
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
        bool bidirectional = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069);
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
