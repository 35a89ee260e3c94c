#pragma once
// Strict integer members. nlohmann::json turns true into 1 and 2.5 into 2 when asked for an int; the
// records that read integers want a document with such a value to fail, as one with a string there does.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "models/BrindlewickJSON.hpp"

namespace brindlewick::jsonio {

// The value as T when it is a JSON integer within T's range; DecodingError otherwise.
template <class T> T integerValue(const json& value, std::string_view key) {
    bool fits = false;
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    } else if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        fits = number >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
               (number < 0 ||
                static_cast<std::uint64_t>(number) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()));
    } else {
        throw DecodingError::expectedInteger(std::string(key));
    }
    if (!fits) throw DecodingError::integerOutOfRange(std::string(key));
    return value.get<T>();
}

template <class T> T requiredInteger(const json& object, std::string_view key) {
    return integerValue<T>(member(object, key), key);
}

// Missing or null: nothing.
template <class T> std::optional<T> optionalInteger(const json& object, std::string_view key) {
    if (!object.is_object()) throw DecodingError::expectedObject();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return integerValue<T>(*it, key);
}

} // namespace brindlewick::jsonio
