#include "models/BrindlewickJSON.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

#include "models/BrindlewickJSONWriter.hpp"
#include "models/util/Text.hpp"

namespace nlohmann {

void adl_serializer<brindlewick::Date>::to_json(json& j, const brindlewick::Date& date) {
    j = brindlewick::dates::iso8601(date);
}

void adl_serializer<brindlewick::Date>::from_json(const json& j, brindlewick::Date& date) {
    if (!j.is_string()) throw brindlewick::DecodingError("a date must be a string", "ein Datum muss ein Text sein");
    auto parsed = brindlewick::dates::parseISO8601(j.get<std::string>());
    if (!parsed)
        throw brindlewick::DecodingError("“" + j.get<std::string>() + "” is not an ISO 8601 date",
                                         "„" + j.get<std::string>() + "“ ist kein ISO-8601-Datum");
    date = *parsed;
}

} // namespace nlohmann

namespace brindlewick::BrindlewickJSON {

namespace {

// encode()'s own serializer (json::dump makes the same one), used directly for its `current_indent`: a value
// nested in a pretty document comes out already indented for its depth, so its text is neither copied nor
// searched for line breaks afterwards. The class sits in nlohmann's detail namespace; it has had this form
// since 3.0, and the indent it takes is the one dump() itself passes down to nested values.
using Serializer = nlohmann::detail::serializer<json>;

// The encoder's text: pieces appended by their length into a buffer of its own, where every member of
// std::string is a call into the C++ library (libc++ compiles them there once); a scan writes millions of pieces.
class Text {
  public:
    explicit Text(std::size_t capacity) : storage_(std::make_unique_for_overwrite<char[]>(capacity)) {
        begin_ = end_ = storage_.get();
        limit_ = begin_ + capacity;
    }
    void append(const char* data, std::size_t size) {
        if (size > static_cast<std::size_t>(limit_ - end_)) grow(size);
        std::memcpy(end_, data, size);
        end_ += size;
    }
    void append(std::string_view piece) { append(piece.data(), piece.size()); }
    void append(char c) {
        if (end_ == limit_) grow(1);
        *end_++ = c;
    }
    void append(std::size_t count, char c) {
        if (count > static_cast<std::size_t>(limit_ - end_)) grow(count);
        std::memset(end_, c, count);
        end_ += count;
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    const char* data() const { return begin_; }
    void clear() { end_ = begin_; }

  private:
    void grow(std::size_t more) {
        std::size_t size = this->size();
        std::size_t capacity = std::max(2 * static_cast<std::size_t>(limit_ - begin_), size + more);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(bigger.get(), begin_, size);
        storage_ = std::move(bigger);
        begin_ = storage_.get();
        end_ = begin_ + size;
        limit_ = begin_ + capacity;
    }

    std::unique_ptr<char[]> storage_;
    char* begin_;
    char* end_;
    char* limit_;
};

// Where the serializer writes: into the same text.
class TextOutput : public nlohmann::detail::output_adapter_protocol<char> {
  public:
    explicit TextOutput(Text& text) : text_(text) {}
    void write_character(char c) override { text_.append(c); }
    void write_characters(const char* s, std::size_t length) override { text_.append(s, length); }

  private:
    Text& text_;
};

Serializer serializerInto(Text& text) {
    return Serializer(std::make_shared<TextOutput>(text), ' ', json::error_handler_t::replace);
}

// Whether nlohmann's serializer writes `text` between its quotes exactly as it is: printable ASCII without a
// quote or a backslash (DEL included: only control characters are escaped when the output is not restricted
// to ASCII).
bool writtenAsIs(std::string_view text) {
    // Eight bytes at a time: a byte below 0x20, from 0x80 on, a quote or a backslash sets its high bit in `bad`
    // (the usual test for a zero byte, applied to the byte itself and to it xor the quote and the backslash).
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    auto zeroByte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        std::uint64_t bad =
            word | (word - 0x20 * ones) | zeroByte(word ^ ('"' * ones)) | zeroByte(word ^ ('\\' * ones));
        if (bad & highs) return false;
    }
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

// Appends `value` between quotes as the serializer writes it, byte for byte. Valid UTF-8 is copied with the
// escapes the serializer writes when its output is not restricted to ASCII: \" and \\, \b \t \n \f \r, the other
// control characters as \u00xx in lower case, everything else (DEL and every other character) as it is.
// Invalid UTF-8 goes to the serializer itself, whose repair (U+FFFD) decides; it decodes every byte of every
// text, which made it the largest cost of a big document.
void quoted(Text& text, Serializer& serializer, std::string_view value) {
    using namespace std::string_view_literals;
    if (writtenAsIs(value)) {
        text.append('"');
        text.append(value);
        text.append('"');
        return;
    }
    if (!text::isValidUTF8(value)) {
        serializer.dump(json(std::string(value)), false, false, 0);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    text.append('"');
    for (unsigned char c : value) {
        switch (c) {
        case '"':
            text.append("\\\""sv);
            break;
        case '\\':
            text.append("\\\\"sv);
            break;
        case '\b':
            text.append("\\b"sv);
            break;
        case '\t':
            text.append("\\t"sv);
            break;
        case '\n':
            text.append("\\n"sv);
            break;
        case '\f':
            text.append("\\f"sv);
            break;
        case '\r':
            text.append("\\r"sv);
            break;
        default:
            if (c < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                text.append(escape, sizeof escape);
            } else {
                text.append(static_cast<char>(c));
            }
        }
    }
    text.append('"');
}

// Appends to `text` what `serializer.dump(value, pretty, false, 2, indent)` appends, byte for byte: objects and
// arrays laid out as the serializer lays them out, texts as quoted() writes them, everything else (numbers,
// booleans, null) written by the serializer itself. `serializer` writes into `text`.
void write(Text& text, Serializer& serializer, const json& value, bool pretty, unsigned indent) {
    using namespace std::string_view_literals;
    const std::string_view separator = pretty ? ",\n"sv : ","sv;
    auto close = [&](char bracket) {
        if (pretty) {
            text.append("\n"sv);
            text.append(indent, ' ');
        }
        text.append(bracket);
    };
    switch (value.type()) {
    case json::value_t::object: {
        if (value.empty()) {
            text.append("{}"sv);
            return;
        }
        text.append(pretty ? "{\n"sv : "{"sv);
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!first) text.append(separator);
            first = false;
            if (pretty) text.append(indent + 2, ' ');
            quoted(text, serializer, member.key());
            text.append(pretty ? ": "sv : ":"sv);
            write(text, serializer, member.value(), pretty, indent + 2);
        }
        close('}');
        return;
    }
    case json::value_t::array: {
        if (value.empty()) {
            text.append("[]"sv);
            return;
        }
        text.append(pretty ? "[\n"sv : "["sv);
        bool first = true;
        for (const auto& element : value) {
            if (!first) text.append(separator);
            first = false;
            if (pretty) text.append(indent + 2, ' ');
            write(text, serializer, element, pretty, indent + 2);
        }
        close(']');
        return;
    }
    case json::value_t::string:
        quoted(text, serializer, value.get_ref<const std::string&>());
        return;
    case json::value_t::boolean:
        text.append(value.get<bool>() ? "true"sv : "false"sv);
        return;
    case json::value_t::null:
        text.append("null"sv);
        return;
    default:
        break;
    }
    serializer.dump(value, pretty, false, 2, indent);
}

// The text collected before it goes to the stream: a few large writes instead of one per member and line.
constexpr std::size_t writeSize = std::size_t{64} << 10;

// Whether the arrays and objects of `text` nest deeper than depthLimit anywhere. Brackets inside strings do
// not count; text that is not JSON at all is left to the parser, which refuses it.
bool nestsTooDeeply(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > depthLimit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

std::string encode(const json& value, bool pretty) {
    Text text(256);
    Serializer serializer = serializerInto(text);
    write(text, serializer, value, pretty, 0);
    return std::string(text.data(), text.size());
}

struct Writer::Output {
    Text& text;
    Serializer& serializer;
};

Writer::Writer(Output& output, bool pretty, unsigned indent) : output_(output), pretty_(pretty), indent_(indent) {}

// As nlohmann::json's serializer lays out an object and an array: pretty, "{\n", each member on a line of its
// own indented by two a level, `"key": value`, separated by ",\n", then "\n}" at the object's own indent, and an
// empty one as "{}"; compact, `{"key":value,...}` and `[a,b]`. `indent_` is the indent of the innermost open
// container (of the value itself while none is open).
void Writer::beforeValue() {
    if (levels_.empty() || !(levels_.back() & 1)) return;
    startLine();
}

// The separator and the indent before the current container's next member or element.
void Writer::startLine() {
    bool later = levels_.back() & 2;
    levels_.back() |= 2;
    Text& text = output_.text;
    if (!pretty_) {
        if (later) text.append(',');
        return;
    }
    // ",\n" and the spaces of an indent, cut from one line: one piece instead of three.
    static constexpr std::size_t widest = 126;
    static const auto starts = [] {
        std::array<char, 2 + widest> line;
        line.fill(' ');
        line[0] = ',';
        line[1] = '\n';
        return line;
    }();
    std::size_t spaces = indent_ + 2;
    std::size_t skip = later ? 0 : 1;
    if (spaces <= widest) {
        text.append(starts.data() + skip, 2 - skip + spaces);
    } else {
        text.append(starts.data() + skip, 2 - skip);
        text.append(spaces, ' ');
    }
}

void Writer::open(char bracket, bool array) {
    beforeValue();
    if (!levels_.empty()) indent_ += 2;
    output_.text.append(bracket);
    levels_.push_back(array ? 1 : 0);
}

void Writer::close(char bracket) {
    if (pretty_ && (levels_.back() & 2)) {
        output_.text.append('\n');
        output_.text.append(indent_, ' ');
    }
    output_.text.append(bracket);
    levels_.pop_back();
    if (!levels_.empty()) indent_ -= 2;
}

void Writer::beginObject() { open('{', false); }
void Writer::endObject() { close('}'); }
void Writer::beginArray() { open('[', true); }
void Writer::endArray() { close(']'); }

void Writer::key(std::string_view name) {
    startLine();
    Text& text = output_.text;
    quoted(text, output_.serializer, name);
    text.append(pretty_ ? std::string_view(": ") : std::string_view(":"));
}

void Writer::string(std::string_view value) {
    beforeValue();
    quoted(output_.text, output_.serializer, value);
}

void Writer::boolean(bool value) {
    beforeValue();
    output_.text.append(value ? "true" : "false");
}

void Writer::null() {
    beforeValue();
    output_.text.append("null");
}

void Writer::value(const json& value) {
    beforeValue();
    unsigned indent = levels_.empty() ? indent_ : indent_ + 2;
    write(output_.text, output_.serializer, value, pretty_, pretty_ ? indent : 0);
}

void encodeTo(std::ostream& out, const json& head, std::string_view key, std::size_t count,
              const std::function<void(std::size_t, Writer&)>& item, bool pretty) {
    const std::string keyText(key);
    Text text(writeSize + 4096);
    Serializer serializer = serializerInto(text);
    Writer::Output output{text, serializer};
    auto flush = [&] {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    // As encode() writes `value` at `depth` levels inside a pretty document (compact: as encode() writes it).
    auto writeNested = [&](const json& value, unsigned depth) {
        write(text, serializer, value, pretty, pretty ? 2 * depth : 0);
        if (text.size() >= writeSize) flush();
    };
    const std::string_view separator = pretty ? ",\n" : ",";
    auto writeKey = [&](const std::string& name) {
        if (pretty) text.append("  ");
        quoted(text, serializer, name);
        text.append(pretty ? ": " : ":");
    };
    auto writeArray = [&] {
        if (count == 0) {
            text.append("[]");
            return;
        }
        text.append(pretty ? "[\n" : "[");
        // An element stands two levels deep: the document's object, the array.
        Writer writer(output, pretty, pretty ? 4 : 0);
        for (std::size_t i = 0; i < count && out; ++i) {
            if (i > 0) text.append(separator);
            if (pretty) text.append("    ");
            item(i, writer);
            if (text.size() >= writeSize) flush();
        }
        text.append(pretty ? "\n  ]" : "]");
    };
    text.append(pretty ? "{\n" : "{");
    bool written = false;
    for (auto member = head.begin(); member != head.end() || !written;) {
        if (member != head.begin() || written) text.append(separator);
        if (!written && (member == head.end() || keyText < member.key())) {
            writeKey(keyText);
            writeArray();
            written = true;
            continue;
        }
        writeKey(member.key());
        writeNested(member.value(), 1);
        ++member;
    }
    text.append(pretty ? "\n}" : "}");
    flush();
}

json parse(std::string_view text) {
    if (nestsTooDeeply(text)) throw DecodingError::nestedTooDeep();
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        throw MalformedJSON(error.byte);
    } catch (const json::exception&) {
        throw DecodingError::malformed();
    }
}

std::optional<json> parseOrNothing(std::string_view text) {
    if (nestsTooDeeply(text)) return std::nullopt;
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

} // namespace brindlewick::BrindlewickJSON
