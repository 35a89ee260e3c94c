#pragma once
// Reading managers' and registries' JSON.
//
// Managers print snake-case member names (full_name, installed_time); the tool's records name their fields in
// camel case. Readers therefore ask for a field by its camel-case name and `field()` finds the member whose
// snake-case name converts to it. Keys of string-keyed maps are read as they stand (iterate the object), so a
// package named my_pkg keeps its name.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

namespace ParseSupport {

// The standard snake-case conversion: leading and trailing underscores stay; a name without an inner
// underscore is unchanged; otherwise the words between inner underscores are joined, the first lower-cased,
// every further one with an upper-case first letter and a lower-case rest.
std::string convertFromSnakeCase(std::string_view name);
// Whether the member `key` fills the camel-case field `name` by that conversion (not by being the same name).
bool convertsTo(std::string_view key, std::string_view name);

// The member of `object` that fills the camel-case field `name`: the member of exactly that name, else the
// member whose snake-case name converts to it. Nothing when absent or null. Throws DecodingError when `object`
// is not an object.
const json* field(const json& object, std::string_view name);

// A required field: missing, null or of the wrong type throws DecodingError naming the field. Values are
// converted as jsonio converts the tool's own documents (jsonio::convert).
template <class T> T required(const json& object, std::string_view name);
// An optional field: missing or null gives nothing; a value of the wrong type throws DecodingError.
template <class T> std::optional<T> optional(const json& object, std::string_view name);
// A required list: the array itself, a part of `object` (no copy). Missing or null throws
// DecodingError::missingKey, any other type DecodingError::wrongType, both naming the field.
const json& requiredList(const json& object, std::string_view name);

// Parses the text and hands the document to `read`. Malformed JSON and every DecodingError or JSON error of
// `read` becomes ProcessError::invalidOutput for `command` with the reader's own description; nothing partial
// is ever returned.
template <class Read> auto decode(std::string_view data, const std::string& command, Read&& read)
    -> decltype(read(std::declval<const json&>()));

// A piece of an outside answer to show in a message: its first line without control characters and
// invisible marks, at most 200 bytes of it (cut at a character boundary, "…" added).
std::string excerpt(std::string_view answer);

// For readers of line-based answers: `line` is of no form that `command` prints (an error text, a page of
// HTML where the list belongs), so the answer tells nothing. Throws ProcessError::invalidOutput for
// `command` that shows the line's excerpt.
[[noreturn]] void throwUnreadableLine(const std::string& command, std::string_view line);

// Implementation details of the templates.
[[noreturn]] void throwInvalidOutput(const std::string& command, const DecodingError& reason);

} // namespace ParseSupport

// ---- templates ----

template <class T> T ParseSupport::required(const json& object, std::string_view name) {
    const json* value = field(object, name);
    if (!value) throw DecodingError::missingKey(std::string(name));
    return jsonio::convert<T>(*value, name);
}

template <class T> std::optional<T> ParseSupport::optional(const json& object, std::string_view name) {
    const json* value = field(object, name);
    if (!value) return std::nullopt;
    return jsonio::convert<T>(*value, name);
}

template <class Read> auto ParseSupport::decode(std::string_view data, const std::string& command, Read&& read)
    -> decltype(read(std::declval<const json&>())) {
    std::optional<DecodingError> reason;
    try {
        json document = BrindlewickJSON::parse(data);
        return read(static_cast<const json&>(document));
    } catch (const DecodingError& error) {
        reason = error;
    } catch (const json::exception& error) {
        // The library's own description is English only; the message says what the tool knows.
        reason = DecodingError(error.what());
    }
    throwInvalidOutput(command, *reason);
}

} // namespace brindlewick
