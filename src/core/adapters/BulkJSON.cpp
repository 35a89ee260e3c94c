#include "core/adapters/BulkJSON.hpp"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "core/process/OutputRoom.hpp"

namespace brindlewick::BulkJSON {

static_assert(outputRoom >= simdjson::SIMDJSON_PADDING,
              "a child's output must leave simdjson room to read past its end");

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key's letters equal the field's, ignoring case and underscores (the general reader's pre-test for a
// snake-case spelling, with the camel-case name itself included).
bool sameLetters(std::string_view key, std::size_t letters, std::string_view field) {
    if (letters != field.size()) return false;
    std::size_t j = 0;
    for (char c : key) {
        if (c == '_') continue;
        if (asciiLower(c) != asciiLower(field[j])) return false;
        ++j;
    }
    return true;
}

} // namespace

int indexOf(std::string_view key, const Names& names) {
    // Every member of a big document passes here: the lengths settle most keys at once, the first letter most
    // other comparisons.
    if (names.printedLengths & Names::bit(key.size())) {
        for (std::size_t i = 0; i < names.list.size(); ++i) {
            std::string_view printed = names.list[i].printed;
            if (printed.size() == key.size() && !key.empty() && printed[0] == key[0] && key == printed)
                return static_cast<int>(i);
        }
    }
    std::size_t letters = 0;
    for (char c : key) letters += c != '_';
    if (!(names.fieldLetters & Names::bit(letters))) return -1;
    for (const auto& name : names.list)
        if (sameLetters(key, letters, name.field)) throw Unsure{};
    return -1;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at text, or -1.
long unit(const char* text) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

const char* quoteOrBackslash(const char* text) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (;; text += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (hits != 0) return text + std::countr_zero(static_cast<unsigned>(hits));
    }
#else
    // Eight bytes as one word: the high bit of a byte that equals the one searched for is set, and the lowest
    // such bit is exact (higher ones can be false after a match).
    static_assert(std::endian::native == std::endian::little, "the search reads eight bytes as one word");
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    auto equal = [](std::uint64_t word, unsigned char byte) {
        std::uint64_t x = word ^ (ones * byte);
        return (x - ones) & ~x & (ones << 7);
    };
    for (;; text += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, text, sizeof word);
        std::uint64_t hits = equal(word, '"') | equal(word, '\\');
        if (hits != 0) return text + std::countr_zero(hits) / 8;
    }
#endif
}

namespace {

void appendUTF8(std::string& text, long code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The escape at `c` (its backslash): known escapes only, and UTF-16 surrogates in pairs. Appended to `text`
// decoded when there is one (else only checked); returns what follows it.
const char* escape(const char* c, std::string* text) {
    ++c;
    char plain;
    switch (*c) {
    case '"': case '\\': case '/': plain = *c; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
        long first = unit(c + 1);
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) throw Unsure{};
        c += 5;
        if (first < 0xD800 || first > 0xDBFF) {
            if (text) appendUTF8(*text, first);
            return c;
        }
        if (c[0] != '\\' || c[1] != 'u') throw Unsure{};
        long second = unit(c + 2);
        if (second < 0xDC00 || second > 0xDFFF) throw Unsure{};
        if (text) appendUTF8(*text, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        return c + 6;
    }
    default: throw Unsure{};
    }
    if (text) *text += plain;
    return c + 1;
}

// Checks the escapes of a string where it lies (the text after its opening quote), without copying it.
// Returns the closing quote. Control characters and invalid UTF-8 were refused when simdjson indexed the
// document. The padding after the text makes reading ahead safe, so the text is searched many bytes at a time
// for a quote or a backslash.
const char* checkString(const char* c) {
    for (c = quoteOrBackslash(c); *c == '\\'; c = quoteOrBackslash(c)) c = escape(c, nullptr);
    return c;
}

// The grammar of one value's text as the document holds it, checked as strictly as the general reader
// checks it: structure, literals, numbers and string escapes. Walking the text itself is much quicker than
// asking the parser for every value nobody reads.
class TextChecker {
  public:
    TextChecker(const char* begin, const char* end) : at_(begin), end_(end) {}

    void whole() {
        value(0);
        space();
        need(at_ == end_);
    }

  private:
    static constexpr int deepest = 1024;
    const char* at_;
    const char* end_;

    static void need(bool condition) {
        if (!condition) throw Unsure{};
    }
    void space() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool next(char c) {
        space();
        if (at_ < end_ && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void string() {
        need(at_ < end_ && *at_ == '"');
        at_ = checkString(at_ + 1) + 1;
        need(at_ <= end_);
    }
    void literal(std::string_view word) {
        need(static_cast<std::size_t>(end_ - at_) >= word.size() && std::string_view(at_, word.size()) == word);
        at_ += word.size();
    }
    bool digit() const { return at_ < end_ && *at_ >= '0' && *at_ <= '9'; }
    void digits() {
        need(digit());
        while (digit()) ++at_;
    }
    void number() {
        if (at_ < end_ && *at_ == '-') ++at_;
        if (at_ < end_ && *at_ == '0')
            ++at_;
        else
            digits();
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            digits();
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            digits();
        }
    }
    void value(int depth) {
        space();
        need(at_ < end_ && depth < deepest);
        switch (*at_) {
        case '{':
            ++at_;
            if (next('}')) return;
            do {
                space();
                string();
                need(next(':'));
                value(depth + 1);
            } while (next(','));
            need(next('}'));
            return;
        case '[':
            ++at_;
            if (next(']')) return;
            do value(depth + 1);
            while (next(','));
            need(next(']'));
            return;
        case '"': string(); return;
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        default: number(); return;
        }
    }
};

} // namespace

void validate(od::value value) {
    std::string_view text;
    switch (value.type().value()) {
    case od::json_type::array: text = od::array(value.get_array()).raw_json(); break;
    case od::json_type::object: text = od::object(value.get_object()).raw_json(); break;
    default: text = value.raw_json_token(); break; // up to the next token: spaces or stray letters included
    }
    TextChecker(text.data(), text.data() + text.size()).whole();
}

// Nearly every text the managers print has no escape: it is the bytes between the quotes, which the
// document's indexing already checked (UTF-8, no control characters). Copied from there, it needs neither the
// parser's decoding nor its buffer.
std::string string(od::value value) {
    const char* start = value.get_raw_json_string().value().raw();
    const char* stop = quoteOrBackslash(start);
    std::string text(start, stop);
    while (*stop == '\\') {
        const char* rest = escape(stop, &text);
        stop = quoteOrBackslash(rest);
        text.append(rest, stop);
    }
    return text;
}

std::vector<std::string> strings(od::value value) {
    std::vector<std::string> items;
    for (od::value item : value.get_array()) items.push_back(string(item));
    return items;
}

std::int64_t wholeNumber(od::value value) { return value.get_int64(); }

} // namespace brindlewick::BulkJSON
