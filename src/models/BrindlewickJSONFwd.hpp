#pragma once
// What a header needs to declare the JSON coding of its records without nlohmann::json's definition:
// `json` (declared only), the Date serializer's declaration, the enumeration tables and BRINDLEWICK_JSON_ENUM.
// A source file that builds, reads or converts json values includes models/BrindlewickJSON.hpp (the whole
// library, the strict readers and the encode/decode helpers); every other file gets by with this one.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"
#include "models/util/EnumCount.hpp"

// Dates as ISO 8601 strings (whole seconds, UTC); defined in BrindlewickJSON.cpp.
namespace nlohmann {
template <> struct adl_serializer<brindlewick::Date> {
    static void to_json(json& j, const brindlewick::Date& date);
    static void from_json(const json& j, brindlewick::Date& date);
};
} // namespace nlohmann

namespace brindlewick {

using nlohmann::json;

namespace BrindlewickJSON {
// Pretty: one member or element per line, indented by two. Compact: one line, no insignificant blanks.
// Invalid UTF-8 in strings is written as U+FFFD instead of failing.
std::string encode(const json& value, bool pretty);
// Writes one value of an array straight into a document's text (models/BrindlewickJSONWriter.hpp, with
// encodeTo, which writes such a document); declared here so that a record's header can name it.
class Writer;

// The one way the tool reads JSON text with nlohmann::json (the big manager documents have their simdjson
// reader). Text that is not exactly one JSON value (empty, cut off, followed by more than blanks) or holds a
// number beyond a double's range is malformed: `parse` throws DecodingError::malformed() (a MalformedJSON
// where the grammar broke), `parseOrNothing` gives nothing. So is text whose arrays and objects nest deeper
// than `depthLimit`: counted in one pass before parsing, never by recursion, so that a hostile answer is that
// answer's error and never a crash (what walks a parsed value may recurse to the limit). `parse` throws
// DecodingError::nestedTooDeep() for it. The simdjson reader keeps the same limit.
inline constexpr std::size_t depthLimit = 256;
json parse(std::string_view text);
std::optional<json> parseOrNothing(std::string_view text);

// DecodingError::malformed() for text that breaks the grammar, with the byte at which reading stopped (counted
// from 1).
class MalformedJSON : public DecodingError {
  public:
    explicit MalformedJSON(std::size_t byte) : DecodingError(DecodingError::malformed()), byte_(byte) {}
    std::size_t byte() const noexcept { return byte_; }

  private:
    std::size_t byte_;
};
} // namespace BrindlewickJSON

// One table per enumeration maps each case to its raw string, which is also its JSON form.
template <class E>
struct EnumStrings; // specialise with: static constexpr std::array<std::pair<E, const char*>, N> table

// Whether E's table holds each case of E exactly once, each with a raw string of its own that is not empty.
// Every use of a table checks it, so a case added to an enumeration and not to its table stops the build.
template <class E> constexpr bool enumStringsMatchEnum() {
    const auto& table = EnumStrings<E>::table;
    if (table.size() != enumCount<E>) return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].first) >= table.size()) return false;
        if (table[i].second == nullptr || std::string_view(table[i].second).empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[j].first == table[i].first || std::string_view(table[j].second) == table[i].second) return false;
    }
    return true;
}

template <class E> std::string rawValue(E value) {
    static_assert(enumStringsMatchEnum<E>(), "the EnumStrings table needs one row with its own raw string per case");
    for (const auto& [item, raw] : EnumStrings<E>::table)
        if (item == value) return raw;
    return {};
}

template <class E> std::optional<E> enumFromRaw(std::string_view raw) {
    static_assert(enumStringsMatchEnum<E>(), "the EnumStrings table needs one row with its own raw string per case");
    for (const auto& [item, text] : EnumStrings<E>::table)
        if (raw == text) return item;
    return std::nullopt;
}

} // namespace brindlewick

// Declares to_json/from_json for an enumeration with an EnumStrings table (use in the enum's namespace). One
// source file defines them with BRINDLEWICK_JSON_ENUM_DEFINITIONS(E) (models/BrindlewickJSON.hpp).
#define BRINDLEWICK_JSON_ENUM(E)                                                                                       \
    void to_json(::nlohmann::json& j, E value);                                                                        \
    void from_json(const ::nlohmann::json& j, E& value);
