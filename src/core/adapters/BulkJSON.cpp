#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/BulkList.hpp"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/process/OutputRoom.hpp"

namespace brindlewick::BulkJSON {

static_assert(outputRoom >= simdjson::SIMDJSON_PADDING,
              "a child's output must leave simdjson room to read past its end");

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key's letters equal the field's, ignoring case and underscores (the reference reader's pre-test for a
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
// Returns the closing quote. Control characters and invalid UTF-8 were refused when the document was
// indexed. The padding after the text makes reading ahead safe, so the text is searched many bytes at a time
// for a quote or a backslash.
const char* checkString(const char* c) {
    for (c = quoteOrBackslash(c); *c == '\\'; c = quoteOrBackslash(c)) c = escape(c, nullptr);
    return c;
}

// The grammar of one value's text as the document holds it, checked as strictly as the reference reader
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

thread_local TokenScope* innermostScope = nullptr;

// The parser's index of tokens, as the parser holds it after indexing a tiny document. It stays where it is
// while the parser's capacity suffices, so it is the index of the next document of that size too.
const std::uint32_t* tokenIndex(od::parser& parser) {
    static const simdjson::padded_string tiny(std::string_view(R"("")"));
    auto iterator = parser.iterate_raw(tiny);
    if (iterator.error() != simdjson::SUCCESS) return nullptr;
    return iterator.value_unsafe().position();
}

// The grammar between tokens as a table: what a token (by its first byte) leads to in each state. A text
// token is a plain step here (its escapes are checked elsewhere); a number or a literal is checked on its text.
namespace grammar {

enum : std::uint8_t {
    // states: what may come next
    start,           // the value: an array or an object
    objectValue,     // a value in an object (after its colon)
    arrayValue,      // a value in an array (after a comma)
    arrayValueOrEnd, // the first value of an array, or its end
    key,             // a member's name (after a comma)
    keyOrEnd,        // the first member's name, or the object's end
    colon,           // after a member's name
    objectNext,      // after a value in an object: a comma or its end
    arrayNext,       // after a value in an array: a comma or its end
    // actions
    openObject = 16,
    openArray,
    close,
    objectScalar, // a number or literal in an object
    arrayScalar,  // a number or literal in an array
    refused,
};

// Tokens by their first byte.
enum : std::uint8_t { braceOpen, bracketOpen, braceClose, bracketClose, colonToken, comma, quote, scalar };

constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(scalar);
    table['{'] = braceOpen;
    table['['] = bracketOpen;
    table['}'] = braceClose;
    table[']'] = bracketClose;
    table[':'] = colonToken;
    table[','] = comma;
    table['"'] = quote;
    return table;
}();

constexpr std::uint8_t R = refused;
//                                 {           [          }      ]      :           ,           "           other
constexpr std::uint8_t steps[9][8] = {
    /* start           */ {openObject, openArray, R, R, R, R, R, R},
    /* objectValue     */ {openObject, openArray, R, R, R, R, objectNext, objectScalar},
    /* arrayValue      */ {openObject, openArray, R, R, R, R, arrayNext, arrayScalar},
    /* arrayValueOrEnd */ {openObject, openArray, R, close, R, R, arrayNext, arrayScalar},
    /* key             */ {R, R, R, R, R, R, colon, R},
    /* keyOrEnd        */ {R, R, close, R, R, R, colon, R},
    /* colon           */ {R, R, R, R, objectValue, R, R, R},
    /* objectNext      */ {R, R, close, R, R, key, R, R},
    /* arrayNext       */ {R, R, R, close, R, arrayValue, R, R},
};

} // namespace grammar

// Checks the array or object `value` (its text, where it lies in the scope's document) through the scope's
// index, exactly as TextChecker would check its text.
void checkTokens(TokenScope& scope, std::string_view value) {
    // Texts are only checked for their escapes, and most values have none; one that has is walked whole.
    if (std::memchr(value.data(), '\\', value.size()) != nullptr) {
        TextChecker(value.data(), value.data() + value.size()).whole();
        return;
    }
    const std::uint32_t* offsets = scope.offsets;
    const char* text = scope.text;
    const std::size_t begin = static_cast<std::size_t>(value.data() - text);
    const std::size_t end = begin + value.size();
    // The index holds at most a token a byte, then the document's length: the search for the value's first
    // token ends there at the latest.
    const std::size_t last = scope.length + 1;
    std::size_t k = scope.next;
    while (k < last && offsets[k] < begin) ++k;
    if (k >= last || offsets[k] != begin) throw Unsure{};

    // The open arrays and objects: one bit a level, set for an object. A word is cleared when its first level
    // opens (most values never reach a second one).
    constexpr int deepest = 1024;
    std::uint64_t objects[deepest / 64];
    int depth = 0;
    std::uint8_t state = grammar::start;
    for (;; ++k) {
        if (k >= last || offsets[k] >= end) throw Unsure{};
        const char* token = text + offsets[k];
        std::uint8_t step = grammar::steps[state][grammar::classes[static_cast<unsigned char>(*token)]];
        if (step < grammar::openObject) {
            state = step;
            continue;
        }
        switch (step) {
        case grammar::openObject:
        case grammar::openArray: {
            if (depth == deepest) throw Unsure{};
            bool object = step == grammar::openObject;
            std::uint64_t bit = std::uint64_t{1} << (depth % 64);
            std::uint64_t word = depth % 64 == 0 ? 0 : objects[depth / 64];
            objects[depth / 64] = object ? word | bit : word & ~bit;
            ++depth;
            state = object ? grammar::keyOrEnd : grammar::arrayValueOrEnd;
            break;
        }
        case grammar::close:
            if (--depth == 0) {
                scope.next = k + 1;
                return;
            }
            state = (objects[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1 ? grammar::objectNext : grammar::arrayNext;
            break;
        case grammar::objectScalar:
        case grammar::arrayScalar:
            // It runs to the next token (white space after it included).
            if (k + 1 >= last || offsets[k + 1] > end) throw Unsure{};
            TextChecker(token, text + offsets[k + 1]).whole();
            state = step == grammar::objectScalar ? grammar::objectNext : grammar::arrayNext;
            break;
        default: throw Unsure{};
        }
    }
}

} // namespace

TokenScope::TokenScope(od::parser& parser, simdjson::padded_string_view document) : outer_(innermostScope) {
    innermostScope = this;
    // Room for the document first: reading it must not move the index.
    if (parser.capacity() < document.length() && parser.allocate(document.length()) != simdjson::SUCCESS) return;
    offsets = tokenIndex(parser);
    if (!offsets) return;
    text = document.data();
    length = document.length();
}

TokenScope::~TokenScope() { innermostScope = outer_; }

TokenScope* TokenScope::current() { return innermostScope; }

void validate(od::value value) {
    std::string_view text;
    switch (value.type().value()) {
    case od::json_type::array: text = od::array(value.get_array()).raw_json(); break;
    case od::json_type::object: text = od::object(value.get_object()).raw_json(); break;
    default: // up to the next token: spaces or stray letters included
        text = value.raw_json_token();
        TextChecker(text.data(), text.data() + text.size()).whole();
        return;
    }
    TokenScope* scope = TokenScope::current();
    bool inDocument = scope && scope->offsets && text.data() >= scope->text &&
                      text.data() + text.size() <= scope->text + scope->length;
    if (inDocument) return checkTokens(*scope, text);
    TextChecker(text.data(), text.data() + text.size()).whole();
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

std::size_t ListText::lastCut(std::string_view text, std::size_t from, Cut cut) {
    std::string key = "\"" + std::string(cut.first) + "\"";
    std::string second = "\"" + std::string(cut.second) + "\"";
    for (std::size_t at = text.rfind(key); at != std::string_view::npos && at > from;
         at = at == 0 ? std::string_view::npos : text.rfind(key, at - 1)) {
        // Back from the key: `{`, `,` and `}`, white space between.
        std::size_t i = at;
        auto back = [&](char wanted) {
            while (i > from && isSpace(text[i - 1])) --i;
            if (i <= from || text[i - 1] != wanted) return false;
            --i;
            return true;
        };
        if (!back('{') || !back(',')) continue;
        std::size_t comma = i;
        if (!back('}')) continue;
        // On from the key: `:`, a text without escapes, `,` and the second key, all within the text so far.
        std::size_t j = at + key.size();
        auto on = [&](char wanted) {
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j >= text.size() || text[j] != wanted) return false;
            ++j;
            return true;
        };
        if (!on(':') || !on('"')) continue;
        std::size_t close = text.find_first_of("\"\\", j);
        if (close == std::string_view::npos || text[close] != '"') continue;
        j = close + 1;
        if (!on(',')) continue;
        while (j < text.size() && isSpace(text[j])) ++j;
        if (text.substr(j, second.size()) != second) continue;
        return comma;
    }
    return std::string_view::npos;
}

ListText::ListText(std::string_view list, Cut cut, std::size_t pieceSize)
    : list_(list), cut_(cut), pieceSize_(pieceSize) {}

std::span<char> ListText::room(std::size_t bytes) {
    // simdjson reads a little past the end of a piece: that room stays allocated too. The store grows by
    // doubling; only its first used_ bytes are text.
    std::size_t needed = used_ + bytes + outputRoom;
    if (needed > allocated_) allocate(std::max(needed, 2 * allocated_));
    return {text_.get() + used_, allocated_ - outputRoom - used_};
}

void ListText::took(std::size_t bytes) {
    used_ += bytes;
    if (state_ == State::undecided) decide();
}

void ListText::reserve(std::size_t bytes) {
    if (allocated_ < bytes + outputRoom) allocate(bytes + outputRoom);
}

void ListText::allocate(std::size_t bytes) {
    // Not cleared: that would write every page of it once more, and the pages the text never reaches at all.
    auto store = std::make_unique_for_overwrite<char[]>(bytes);
    if (used_ > 0) std::memcpy(store.get(), text_.get(), used_);
    text_ = std::move(store);
    allocated_ = bytes;
}

void ListText::decide() {
    // `{`, `"<list>"`, `:` and `[`, white space between.
    std::string name = "\"" + list_ + "\"";
    std::size_t i = 0;
    bool more = false;
    auto take = [&](std::string_view wanted) {
        while (i < used_ && isSpace(text_[i])) ++i;
        std::string_view left = view().substr(i);
        if (left.size() < wanted.size()) {
            more = wanted.substr(0, left.size()) == left;
            return false;
        }
        if (left.substr(0, wanted.size()) != wanted) return false;
        i += wanted.size();
        return true;
    };
    if (take("{") && take(name) && take(":") && take("[")) {
        prefix_ = i;
        // A piece holds more than the beginning written in front of the next one.
        state_ = pieceSize_ > 2 * prefix_ + 64 ? State::cutting : State::kept;
    } else if (!more || used_ > 4096) {
        state_ = State::kept;
    }
}

void ListText::letGo() {
    if (pending_ == std::string::npos) return;
    text_[pending_ + 1] = saved_;
    // The next piece begins with the document's beginning, its `[` where the cut's comma was.
    std::size_t gone = pending_ + 1 - prefix_;
    std::memmove(text_.get() + prefix_, text_.get() + pending_ + 1, used_ - (pending_ + 1));
    used_ -= gone;
    pending_ = std::string::npos;
    ++released_;
}

Input ListText::endAt(std::size_t comma) {
    // `]}` over the comma and the byte after it (white space or the next element's `{`).
    pending_ = comma;
    saved_ = text_[comma + 1];
    text_[comma] = ']';
    text_[comma + 1] = '}';
    return Input{std::string_view(text_.get(), comma + 2), allocated_};
}

void ListText::putBack() {
    if (pending_ == std::string::npos) return;
    text_[pending_] = ',';
    text_[pending_ + 1] = saved_;
    pending_ = std::string::npos;
}

std::optional<Input> ListText::nextPiece() {
    letGo();
    if (state_ != State::cutting || used_ < prefix_ + pieceSize_) return std::nullopt;
    std::size_t comma = lastCut(view(), prefix_, cut_);
    if (comma == std::string::npos) return std::nullopt;
    return endAt(comma);
}

Input ListText::rest() {
    letGo();
    room(0);
    // What simdjson may read past the end is cleared, so that it reads the same whatever came before.
    std::memset(text_.get() + used_, 0, outputRoom);
    return {view(), allocated_};
}

std::optional<Input> ListText::retreat() {
    if (pending_ == std::string::npos) return std::nullopt;
    std::size_t comma = pending_;
    putBack();
    std::size_t earlier = lastCut(view().substr(0, comma), prefix_, cut_);
    if (earlier == std::string::npos) return std::nullopt;
    return endAt(earlier);
}

void ListText::stopCutting() {
    putBack();
    if (state_ == State::cutting) state_ = State::kept;
}

// Linked with the library, it is there from the start. The tool's own build replaces this with the
// definition that opens it.
__attribute__((weak)) bool libraryReady() { return true; }

void prepare(od::parser& parser, std::size_t length) {
    constexpr std::size_t big = std::size_t{4} << 20;
    if (length < big) return;
    // The token index takes four bytes per byte of capacity (plus a few). A capacity 64 bytes short of a
    // multiple of 512 KB makes it a whole number of large pages with the allocator's bookkeeping: the system
    // then places it on a large-page boundary, and its first 2 MB are taken in one fault as well.
    constexpr std::size_t quarterOfLargePage = std::size_t{512} << 10;
    std::size_t capacity = (length + 64 + quarterOfLargePage - 1) / quarterOfLargePage * quarterOfLargePage - 64;
    if (parser.allocate(capacity) != simdjson::SUCCESS) return; // iterate reports a failure itself
    // (The parser's buffer for decoded strings stays in small pages: the readers copy texts from the document
    // itself and leave it untouched.)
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
