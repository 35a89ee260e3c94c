#pragma once
// The fast reader of the managers' big JSON documents (Homebrew's formulae and casks, npm's and pip's lists):
// simdjson's on-demand parser walks the document once and only the members a reader asks for are decoded,
// straight into its records. Only simdjson's public API is used.
//
// It is the one reader of those documents; the general reader (ParseSupport and nlohmann::json) is only its
// fallback, on the same bytes. The fast reader reads the plain form the managers print (members named exactly
// in snake case, each once, of the expected types). Whenever it meets anything else (a syntax error, invalid
// UTF-8, a wrong type, a missing field, a member spelled in another case, a repeated member) it gives up, and
// the caller hands the same bytes to the general reader, which alone decides about errors, so their texts
// stay the same. Invalid UTF-8 reaches it as U+FFFD (decodeUTF8Lossy), as everywhere else in the tool.
//
// simdjson reads up to SIMDJSON_PADDING bytes past the end of the text. A child's collected output arrives
// with that room already allocated (OutputRoom.hpp); other text is copied into a padded buffer first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

namespace brindlewick::BulkJSON {

namespace od = simdjson::ondemand;

// Text and the number of bytes from its start that are allocated and may be read.
struct Input {
    std::string_view text;
    std::size_t allocated = 0;
};
// A std::string owns capacity() + 1 bytes (the terminator's place included).
inline Input of(const std::string& text) { return {text, text.capacity() + 1}; }
inline Input of(std::string_view text) { return {text, text.size()}; }

// Thrown by fast readers for a document they leave to the general reader.
struct Unsure {};

// A member a reader wants: its name as the managers print it (snake case) and the field name the general
// reader asks for (camel case; the same for one-word names).
struct Name {
    std::string_view printed;
    std::string_view field;
};

// A reader's wanted members, with what lets most other keys be passed over at once: bit n of
// `printedLengths` is set when a printed name is n bytes long, bit n of `fieldLetters` when a field name has n
// letters (63 and more share bit 63). Built once per object read.
struct Names {
    std::span<const Name> list;
    std::uint64_t printedLengths = 0;
    std::uint64_t fieldLetters = 0;

    static constexpr std::uint64_t bit(std::size_t n) { return std::uint64_t{1} << (n < 63 ? n : 63); }
    constexpr Names(std::span<const Name> names) : list(names) {
        for (const auto& name : names) {
            printedLengths |= bit(name.printed.size());
            fieldLetters |= bit(name.field.size());
        }
    }
    template <std::size_t N> constexpr Names(const Name (&names)[N]) : Names(std::span<const Name>(names)) {}
};

// The index in `names` of the member `key`, or -1 for a member nobody reads. Throws Unsure for a key that
// the general reader could take for a wanted field in another spelling (the camel-case name itself, or the
// same letters with other underscores or case), because its choice among such spellings is its own.
int indexOf(std::string_view key, const Names& names);

// The first quote or backslash from `text` on, searched many bytes at a time: one must follow within the
// document, whose padding makes reading ahead of it safe.
const char* quoteOrBackslash(const char* text);

// The member's name as written (the managers never escape a character of a name; one that does is Unsure).
// Read where it lies in the document, without the copy an unescaped name needs.
inline std::string_view key(od::field& member) {
    const char* start = member.key().raw();
    const char* end = quoteOrBackslash(start);
    if (*end == '\\') throw Unsure{};
    return {start, static_cast<std::size_t>(end - start)};
}

// Checks a value nobody reads as strictly as the general reader checks everything (simdjson would otherwise
// skip it unchecked): its text, where it lies in the document, is walked for the grammar, numbers, literals and
// escapes. simdjson already refused invalid UTF-8, raw control characters in texts and unclosed texts while
// indexing the document. Throws (simdjson_error or Unsure) for anything malformed.
void validate(od::value value);

// Calls body(index, value) for every member of `object` named in `names` whose value is not null, in the
// order of the document; every other member is validated. A member that appears twice throws Unsure. At most 64 names.
template <class Body> void forEachMember(od::object object, const Names& names, Body&& body) {
    std::uint64_t seen = 0;
    for (od::field member : object) {
        int index = indexOf(key(member), names);
        if (index < 0) {
            validate(member.value());
            continue;
        }
        std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) throw Unsure{};
        seen |= bit;
        od::value value = member.value();
        if (value.is_null()) continue;
        body(index, value);
    }
}

// A text, copied once from where it lies in the document (decoded here when it has escapes).
std::string string(od::value value);
std::vector<std::string> strings(od::value value);
// A whole number as the general reader accepts it; anything else (2.5, out of range) is Unsure.
std::int64_t wholeNumber(od::value value);

// Runs `read` over the parsed document. Nothing when the fast reader gave up (see above) or when anything
// but white space follows the value `read` consumed.
template <class Read>
auto tryRead(Input input, Read&& read) -> std::optional<decltype(read(std::declval<od::document&>()))> {
    try {
        simdjson::padded_string copy;
        simdjson::padded_string_view view;
        if (input.allocated >= input.text.size() + simdjson::SIMDJSON_PADDING) {
            view = simdjson::padded_string_view(input.text.data(), input.text.size(), input.allocated);
        } else {
            copy = simdjson::padded_string(input.text);
            view = simdjson::padded_string_view(copy);
        }
        od::parser parser;
        od::document document = parser.iterate(view);
        auto result = read(document);
        // A location still in bounds after the value means more text follows it.
        if (document.current_location().error() == simdjson::SUCCESS) return std::nullopt;
        return result;
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

} // namespace brindlewick::BulkJSON
