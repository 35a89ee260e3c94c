#include "models/BrindlewickJSON.hpp"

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
