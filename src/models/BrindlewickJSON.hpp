#pragma once
// The shared JSON coding of the tool's own documents: ISO 8601 dates (whole seconds, UTC), keys sorted in
// every object (nlohmann::json keeps objects in a sorted map), "/" never escaped, UTF-8 written as is,
// pretty or compact. Manager output is not read through here.
#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"

namespace nlohmann {
template <> struct adl_serializer<brindlewick::Date> {
    static void to_json(json& j, const brindlewick::Date& date) { j = brindlewick::dates::iso8601(date); }
    static void from_json(const json& j, brindlewick::Date& date) {
        if (!j.is_string()) throw brindlewick::DecodingError("a date must be a string", "ein Datum muss ein Text sein");
        auto parsed = brindlewick::dates::parseISO8601(j.get<std::string>());
        if (!parsed) throw brindlewick::DecodingError("“" + j.get<std::string>() + "” is not an ISO 8601 date", "„" + j.get<std::string>() + "“ ist kein ISO-8601-Datum");
        date = *parsed;
    }
};
} // namespace nlohmann

namespace brindlewick {

using nlohmann::json;

namespace BrindlewickJSON {
// Pretty: one member or element per line, indented by two. Compact: one line, no insignificant blanks.
// Invalid UTF-8 in strings is written as U+FFFD instead of failing.
std::string encode(const json& value, bool pretty);
// Parses text; malformed JSON throws DecodingError.
json parse(std::string_view text);

template <class T> std::string encode(const T& value, bool pretty) {
    json j = value;
    return encode(j, pretty);
}

// Decodes a record; every failure (malformed text, missing key, wrong type, unknown raw value) is a
// DecodingError.
template <class T> T decode(std::string_view text) {
    json j = parse(text);
    try {
        return j.get<T>();
    } catch (const DecodingError&) {
        throw;
    } catch (const json::exception& error) {
        throw DecodingError(error.what());
    }
}
// Only a json value itself comes here: a text (std::string, const char*) would otherwise convert to both
// json and string_view and make the call ambiguous.
template <class T, class J>
    requires std::same_as<J, json>
T decode(const J& j) {
    try {
        return j.template get<T>();
    } catch (const DecodingError&) {
        throw;
    } catch (const json::exception& error) {
        throw DecodingError(error.what());
    }
}
} // namespace BrindlewickJSON

// Strict readers and the two ways of writing an absent optional.
namespace jsonio {

inline const json& member(const json& object, std::string_view key) {
    if (!object.is_object()) throw DecodingError::expectedObject();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw DecodingError::missingKey(std::string(key));
    return *it;
}

template <class T> T required(const json& object, std::string_view key) {
    const json& value = member(object, key);
    try {
        return value.get<T>();
    } catch (const DecodingError&) {
        throw;
    } catch (const json::exception&) {
        throw DecodingError::wrongType(std::string(key));
    }
}

template <class T> std::optional<T> optional(const json& object, std::string_view key) {
    if (!object.is_object()) throw DecodingError::expectedObject();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    try {
        return it->get<T>();
    } catch (const DecodingError&) {
        throw;
    } catch (const json::exception&) {
        throw DecodingError::wrongType(std::string(key));
    }
}

// A required date in exactly the writer's form (whole seconds, UTC, "Z"); a fraction of a second or an offset
// fails the document.
inline Date requiredWholeSecondsDate(const json& object, std::string_view key) {
    const json& value = member(object, key);
    if (value.is_string())
        if (auto date = dates::parseWholeSecondsUTC(value.get<std::string>())) return *date;
    throw DecodingError::invalidDate(std::string(key));
}

// Writes the value, or null when absent.
template <class T> void putNullable(json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = *value;
    else
        object[key] = nullptr;
}

// Writes the value, or leaves the key out when absent.
template <class T> void putIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

} // namespace jsonio

// One table per enumeration maps each case to its raw string, which is also its JSON form.
template <class E> struct EnumStrings; // specialise with: static constexpr std::array<std::pair<E, const char*>, N> table

template <class E> std::string rawValue(E value) {
    for (const auto& [item, raw] : EnumStrings<E>::table)
        if (item == value) return raw;
    return {};
}

template <class E> std::optional<E> enumFromRaw(std::string_view raw) {
    for (const auto& [item, text] : EnumStrings<E>::table)
        if (raw == text) return item;
    return std::nullopt;
}

template <class E> void enumToJSON(json& j, E value) { j = rawValue(value); }

template <class E> void enumFromJSON(const json& j, E& value) {
    if (!j.is_string()) throw DecodingError("an enumeration value must be a string", "ein Aufzählungswert muss ein Text sein");
    auto parsed = enumFromRaw<E>(j.get<std::string>());
    if (!parsed) throw DecodingError::unknownValue(j.get<std::string>());
    value = *parsed;
}

} // namespace brindlewick

// Declares to_json/from_json for an enumeration with an EnumStrings table (use in the enum's namespace).
#define BRINDLEWICK_JSON_ENUM(E)                                                                                \
    inline void to_json(::nlohmann::json& j, E value) { ::brindlewick::enumToJSON(j, value); }                 \
    inline void from_json(const ::nlohmann::json& j, E& value) { ::brindlewick::enumFromJSON(j, value); }
