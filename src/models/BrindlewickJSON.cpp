#include "models/BrindlewickJSON.hpp"

#include <ostream>
#include <string_view>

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

// Whether nlohmann's serializer writes `text` between its quotes exactly as it is: printable ASCII without a
// quote or a backslash (DEL included: only control characters are escaped when the output is not restricted
// to ASCII). Every other string goes through the serializer, which escapes and repairs it.
bool writtenAsIs(std::string_view text) {
    // Without an early exit the compiler tests many bytes at a time; the strings written are short.
    bool plain = true;
    for (unsigned char c : text) plain &= c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    return plain;
}

// Appends to `text` what `serializer.dump(value, pretty, false, 2, indent)` appends, byte for byte: objects and
// arrays laid out as the serializer lays them out, the strings it would copy unchanged copied here, everything
// else (numbers, booleans, null, strings to escape or repair) written by the serializer itself. The
// serializer's own walk decodes every byte of every string, which made it the largest cost of a big document.
// `serializer` writes into `text`.
void write(std::string& text, Serializer& serializer, const json& value, bool pretty, unsigned indent) {
    using namespace std::string_view_literals;
    // Pieces appended by their length (no strlen, no call per character).
    auto quoted = [&](const std::string& string) {
        text.append("\""sv);
        text.append(string);
        text.append("\""sv);
    };
    const std::string_view separator = pretty ? ",\n"sv : ","sv;
    auto close = [&](char bracket) {
        if (pretty) {
            text.append("\n"sv);
            text.append(indent, ' ');
        }
        text.append(1, bracket);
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
            if (writtenAsIs(member.key()))
                quoted(member.key());
            else
                serializer.dump(json(member.key()), false, false, 0);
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
        if (const auto& string = value.get_ref<const std::string&>(); writtenAsIs(string)) {
            quoted(string);
            return;
        }
        break;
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
    std::string text;
    Serializer serializer(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                          json::error_handler_t::replace);
    write(text, serializer, value, pretty, 0);
    return text;
}

// As nlohmann::json's serializer lays out an object and an array: pretty, "{\n", each member on a line of its
// own indented by two a level, `"key": value`, separated by ",\n", then "\n}" at the object's own indent, and an
// empty array as "[]"; compact, `{"key":value,...}` and `[a,b]`. Members come in the order of the object's map.
void encodeTo(std::ostream& out, const json& head, std::string_view key, std::size_t count,
              const std::function<void(std::size_t, json&)>& item, bool pretty) {
    const std::string keyText(key);
    std::string text;
    text.reserve(writeSize + 4096);
    Serializer serializer(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                          json::error_handler_t::replace);
    auto flush = [&] {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    // As encode() writes `value` at `depth` levels inside a pretty document (compact: as encode() writes it).
    auto writeNested = [&](const json& value, unsigned depth) {
        write(text, serializer, value, pretty, pretty ? 2 * depth : 0);
        if (text.size() >= writeSize) flush();
    };
    const char* separator = pretty ? ",\n" : ",";
    auto writeKey = [&](const std::string& name) {
        if (pretty) text += "  ";
        if (writtenAsIs(name)) {
            text += '"';
            text += name;
            text += '"';
        } else {
            serializer.dump(json(name), false, false, 0);
        }
        text += pretty ? ": " : ":";
    };
    auto writeArray = [&] {
        if (count == 0) {
            text += "[]";
            return;
        }
        text += pretty ? "[\n" : "[";
        // One value for every element: an item may reuse the room of what the last one left in it.
        json element;
        for (std::size_t i = 0; i < count && out; ++i) {
            item(i, element);
            if (i > 0) text += separator;
            if (pretty) text += "    ";
            writeNested(element, 2);
        }
        text += pretty ? "\n  ]" : "]";
    };
    text += pretty ? "{\n" : "{";
    bool written = false;
    for (auto member = head.begin(); member != head.end() || !written;) {
        if (member != head.begin() || written) text += separator;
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
    text += pretty ? "\n}" : "}";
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
