#include "models/BrindlewickJSON.hpp"

#include <ostream>

namespace nlohmann {

void adl_serializer<brindlewick::Date>::to_json(json& j, const brindlewick::Date& date) {
    j = brindlewick::dates::iso8601(date);
}

void adl_serializer<brindlewick::Date>::from_json(const json& j, brindlewick::Date& date) {
    if (!j.is_string()) throw brindlewick::DecodingError("a date must be a string", "ein Datum muss ein Text sein");
    auto parsed = brindlewick::dates::parseISO8601(j.get<std::string>());
    if (!parsed) throw brindlewick::DecodingError("“" + j.get<std::string>() + "” is not an ISO 8601 date", "„" + j.get<std::string>() + "“ ist kein ISO-8601-Datum");
    date = *parsed;
}

} // namespace nlohmann

namespace brindlewick::BrindlewickJSON {

std::string encode(const json& value, bool pretty) {
    return value.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A value encoded as it is inside a pretty document `depth` levels deep: each of its lines after the first
// indented by two spaces a level. Every line break of encode()'s text is its own (strings escape theirs).
void writeNested(std::ostream& out, const json& value, bool pretty, std::size_t depth) {
    std::string text = encode(value, pretty);
    if (!pretty) {
        out << text;
        return;
    }
    std::string indent = "\n" + std::string(2 * depth, ' ');
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        out.write(text.data() + start, static_cast<std::streamsize>(at - start));
        out << indent;
        start = at + 1;
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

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

// As nlohmann::json's serializer lays out an object and an array: pretty, "{\n", each member on a line of its
// own indented by two a level, `"key": value`, separated by ",\n", then "\n}" at the object's own indent, and an
// empty array as "[]"; compact, `{"key":value,...}` and `[a,b]`. Members come in the order of the object's map.
void encodeTo(std::ostream& out, const json& head, std::string_view key, std::size_t count,
              const std::function<void(std::size_t, json&)>& item, bool pretty) {
    const std::string keyText(key);
    const char* separator = pretty ? ",\n" : ",";
    const char* colon = pretty ? ": " : ":";
    auto writeKey = [&](const std::string& name) {
        if (pretty) out << "  ";
        out << encode(json(name), false) << colon;
    };
    auto writeArray = [&] {
        if (count == 0) {
            out << "[]";
            return;
        }
        out << (pretty ? "[\n" : "[");
        json element;
        for (std::size_t i = 0; i < count && out; ++i) {
            element = nullptr;
            item(i, element);
            if (i > 0) out << separator;
            if (pretty) out << "    ";
            writeNested(out, element, pretty, 2);
        }
        out << (pretty ? "\n  ]" : "]");
    };
    out << (pretty ? "{\n" : "{");
    bool written = false;
    for (auto member = head.begin(); member != head.end() || !written;) {
        if (member != head.begin() || written) out << separator;
        if (!written && (member == head.end() || keyText < member.key())) {
            writeKey(keyText);
            writeArray();
            written = true;
            continue;
        }
        writeKey(member.key());
        writeNested(out, member.value(), pretty, 1);
        ++member;
    }
    out << (pretty ? "\n}" : "}");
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
