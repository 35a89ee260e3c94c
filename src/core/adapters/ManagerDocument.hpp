#pragma once
// The reader of the managers' big JSON documents (Homebrew's formulae and casks, npm's and pip's lists).
// simdjson's DOM parser checks the whole document (grammar, numbers, escapes, UTF-8) and builds it in one
// pass; the readers then take the members they need from it. Members are found as ParseSupport finds them: a
// reader asks for the camel-case field name, and the member of exactly that name, else a snake-case member
// that converts to it, fills the field (the last one when a document repeats a member).
//
// A document that does not parse is the command's invalid output, as is a required field that is missing or a
// field of the wrong type, named as ParseSupport names it. Invalid UTF-8 is read as U+FFFD (text::validUTF8),
// as everywhere else in the tool.
//
// simdjson reads up to SIMDJSON_PADDING bytes past the end of the text. A child's collected output arrives
// with that room already allocated (OutputRoom.hpp) and is read where it lies; other text is copied first.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "models/LocalizedError.hpp"

namespace brindlewick::ManagerDocument {

using Value = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

// The member of `object` that fills the camel-case field `name`; nothing when absent or null. Throws
// DecodingError when `object` is not an object.
std::optional<Value> field(Value object, std::string_view name);

// A value as T: bool, double, std::int64_t (whole numbers only: 2 and 2.0, not 2.5), std::string,
// std::vector<std::string>, Object or Array. Anything else throws DecodingError::wrongType(name).
template <class T> T convert(Value value, std::string_view name);

// A required field: missing, null or of the wrong type throws DecodingError naming the field.
template <class T> T required(Value object, std::string_view name) {
    auto value = field(object, name);
    if (!value) throw DecodingError::missingKey(std::string(name));
    return convert<T>(*value, name);
}
// An optional field: missing or null gives nothing; a value of the wrong type throws DecodingError.
template <class T> std::optional<T> optional(Value object, std::string_view name) {
    auto value = field(object, name);
    if (!value) return std::nullopt;
    return convert<T>(*value, name);
}

// The lookup tables of a fixed list of field names, made once for every object read with them (a static of
// the reader): each name, its plain snake-case form ("fullName" → "full_name") and which of them have a given
// length. At most 32 names; the names must outlive the tables (string literals).
class FieldNames {
  public:
    FieldNames(std::initializer_list<std::string_view> names);

    // Whether a member of that key may fill one of the names: the name itself, its snake-case form, or a key
    // that converts to it.
    bool fills(std::string_view key) const;

  private:
    friend class Fields;
    static constexpr std::size_t capacity = 32;
    static constexpr std::size_t longest = 64;
    std::string_view names_[capacity];
    char snakeText_[capacity][longest];
    std::string_view snakeForms_[capacity];
    // Bit i: name i has that length (starts with that byte); bit capacity + i: its snake-case form has. A member
    // is compared only with the names of its length and first byte: a formula has dozens of members.
    std::uint64_t withLength_[longest + 1] = {};
    std::uint64_t startingWith_[64] = {};
    // Bit i: name i has that many letters (begins with that letter, in lower case); for the keys that may
    // convert to a name, whose other characters are underscores.
    std::uint32_t withLetters_[longest + 1] = {};
    std::uint32_t beginningWith_[64] = {};
    std::size_t count_ = 0;

    // The names and snake-case forms (bits as above) that `key` may equal, and the names it may convert to.
    std::uint64_t candidates(std::string_view key) const;
    std::uint32_t conversionCandidates(std::string_view key) const;
};

// The members of one object that fill the named fields, found as field() finds them but in one pass over its
// members: a formula has dozens of members, of which a reader wants a few.
class Fields {
  public:
    // Throws DecodingError when `object` is not an object. The tables must outlive the Fields.
    Fields(Value object, const FieldNames& names);
    // The same with tables made for this object alone. At most 32 names, which must outlive it.
    Fields(Value object, std::initializer_list<std::string_view> names);
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    // As ManagerDocument::required and optional, for one of the names given.
    template <class T> T required(std::string_view name) const {
        auto value = (*this)[name];
        if (!value) throw DecodingError::missingKey(std::string(name));
        return convert<T>(*value, name);
    }
    template <class T> std::optional<T> optional(std::string_view name) const {
        auto value = (*this)[name];
        if (!value) return std::nullopt;
        return convert<T>(*value, name);
    }
    // The member that fills the field; nothing when absent or null.
    std::optional<Value> operator[](std::string_view name) const;

  private:
    void find(Value object);

    std::optional<FieldNames> own_;
    const FieldNames* names_;
    std::optional<Value> values_[FieldNames::capacity];
};

// A member read by its exact name (no other spelling); nothing when absent or when `object` is no object.
std::optional<Value> exactMember(Value object, std::string_view name);

// Parses the text and hands the document's root to `read`, which reads what it needs before it returns.
// Malformed JSON and every DecodingError of `read` become ProcessError::invalidOutput for `command`; nothing
// partial is ever returned. The std::string forms read a child's output where it lies (see above); the one
// that takes the text over frees it once parsed, before `read` runs (the document holds its own copies).
template <class Read> auto decode(const std::string& text, const std::string& command, Read&& read);
template <class Read> auto decode(std::string&& text, const std::string& command, Read&& read);
template <class Read> auto decode(std::string_view text, const std::string& command, Read&& read);

// Reads the elements of the array `name`, a member of the document's root object, one at a time, each handed to
// `each` as an object of only its members that may fill one of the names of `members` (as Fields finds them: the
// name, its snake-case form or a key that converts to it), in their order, repeats included. `each` reads what
// it needs before it returns; the object is parsed into a small document that the next one reuses. The whole
// text is checked as decode() checks it (every member and element in full, the structure around them as it is
// walked), but never held as one parsed tree: for a big document most of the cost of that tree is the fresh
// memory it takes, and the members nobody reads are checked where they lie, never copied or parsed twice. Needs
// SIMDJSON_PADDING bytes allocated past the text.
// Gives true for a clean read. Gives false, perhaps after `each` has taken some elements, for anything else: text
// that does not parse or is not valid UTF-8, a root that is no object, no member of exactly that name or more than
// one, a member whose name only converts to it, a member that is no array, an element that is no object, a
// DecodingError of `each`, and nesting deeper than the depth limit. The caller then reads the text with
// decode(), which gives what such a document gives, its error included. `count`, when given, learns before the
// first element is handed on about how many elements the array holds, guessed from the first one's size (twice
// as many as the text holds of that size, at most one for every 256 bytes): a reader reserves its records, and
// room never used is only address space, while counting would walk the whole array once more.
bool forEachElement(std::string_view text, std::size_t allocated, std::string_view name, const FieldNames& members,
                    const std::function<void(Value)>& each, const std::function<void(std::size_t)>& count = {});

// ---- implementation ----

// Parses the text into `document` and gives its root. The parser's index of the text is freed before this
// returns; only the document stays. Throws DecodingError::malformed() for anything but one valid JSON value.
Value parse(simdjson::dom::document& document, std::string_view text, std::size_t allocated);
[[noreturn]] void throwInvalidOutput(const std::string& command, const DecodingError& reason);

template <class Read> auto decodeAllocated(std::string_view text, std::size_t allocated, std::string* release,
                                           const std::string& command, Read&& read) {
    std::optional<DecodingError> reason;
    try {
        simdjson::dom::document document;
        Value root = parse(document, text, allocated);
        if (release) std::string().swap(*release);
        return read(root);
    } catch (const DecodingError& error) {
        reason = error;
    }
    throwInvalidOutput(command, *reason);
}

// A std::string owns capacity() + 1 bytes (the terminator's place included).
template <class Read> auto decode(const std::string& text, const std::string& command, Read&& read) {
    return decodeAllocated(text, text.capacity() + 1, nullptr, command, std::forward<Read>(read));
}

template <class Read> auto decode(std::string&& text, const std::string& command, Read&& read) {
    return decodeAllocated(text, text.capacity() + 1, &text, command, std::forward<Read>(read));
}

template <class Read> auto decode(std::string_view text, const std::string& command, Read&& read) {
    return decodeAllocated(text, text.size(), nullptr, command, std::forward<Read>(read));
}

} // namespace brindlewick::ManagerDocument
