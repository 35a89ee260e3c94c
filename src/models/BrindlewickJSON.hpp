#pragma once
// The shared JSON coding of the tool's own documents: ISO 8601 dates (whole seconds, UTC), keys sorted in
// every object (nlohmann::json keeps objects in a sorted map), "/" never escaped, UTF-8 written as is,
// pretty or compact. Manager output is not read through here.
//
// The whole of nlohmann::json, for source files that build, read or convert json values. Headers include
// models/BrindlewickJSONFwd.hpp instead (json declared only, the record conversions declared).
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

namespace BrindlewickJSON {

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

// A value as T, or DecodingError::wrongType(key). Strict where nlohmann::json converts: a bool is only true or
// false, a number only a number, a whole number only a whole number (2 and 2.0, not 2.5), a text only a text.
template <class T> T convert(const json& value, std::string_view key) {
    auto wrongType = [&] { return DecodingError::wrongType(std::string(key)); };
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) throw wrongType();
        return value.get<bool>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) throw wrongType();
        return value.get<T>();
    } else if constexpr (std::is_integral_v<T>) {
        // Only a number that T holds: a wider one is no value of this key, never a wrapped or cut one (and a
        // double outside T's range has no conversion at all).
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            if (std::in_range<T>(number)) return static_cast<T>(number);
        } else if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (std::in_range<T>(number)) return static_cast<T>(number);
        } else if (value.is_number_float()) {
            double number = value.get<double>();
            // T's range as doubles: [lowest, 2^digits), both exact; a NaN fails every comparison.
            const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double lower = std::is_signed_v<T> ? -upper : 0.0;
            if (number >= lower && number < upper && number == std::trunc(number)) return static_cast<T>(number);
        }
        throw wrongType();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw wrongType();
        return value.get<std::string>();
    } else {
        try {
            return value.get<T>();
        } catch (const DecodingError&) {
            throw;
        } catch (const json::exception&) {
            throw wrongType();
        }
    }
}

template <class T> T required(const json& object, std::string_view key) { return convert<T>(member(object, key), key); }

template <class T> std::optional<T> optional(const json& object, std::string_view key) {
    if (!object.is_object()) throw DecodingError::expectedObject();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return convert<T>(*it, key);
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

template <class E> void enumToJSON(json& j, E value) { j = rawValue(value); }

template <class E> void enumFromJSON(const json& j, E& value) {
    if (!j.is_string())
        throw DecodingError("an enumeration value must be a string", "ein Aufzählungswert muss ein Text sein");
    auto parsed = enumFromRaw<E>(j.get<std::string>());
    if (!parsed) throw DecodingError::unknownValue(j.get<std::string>());
    value = *parsed;
}

} // namespace brindlewick

// Defines the to_json/from_json that BRINDLEWICK_JSON_ENUM(E) declares (in one source file, in the enum's
// namespace).
#define BRINDLEWICK_JSON_ENUM_DEFINITIONS(E)                                                                           \
    void to_json(::nlohmann::json& j, E value) { ::brindlewick::enumToJSON(j, value); }                                \
    void from_json(const ::nlohmann::json& j, E& value) { ::brindlewick::enumFromJSON(j, value); }
