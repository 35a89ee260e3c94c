#include "core/adapters/BulkJSON.hpp"

#include <cctype>

#include "core/platform/Memory.hpp"
#include "core/process/OutputRoom.hpp"

namespace brindlewick::BulkJSON {

static_assert(outputRoom >= simdjson::SIMDJSON_PADDING,
              "a child's output must leave simdjson room to read past its end");

namespace {

// The key's letters equal the field's, ignoring case and underscores (the reference reader's pre-test for a
// snake-case spelling, with the camel-case name itself included).
bool sameLetters(std::string_view key, std::size_t letters, std::string_view field) {
    if (letters != field.size()) return false;
    std::size_t j = 0;
    for (char c : key) {
        if (c == '_') continue;
        if (std::tolower(static_cast<unsigned char>(c)) != std::tolower(static_cast<unsigned char>(field[j])))
            return false;
        ++j;
    }
    return true;
}

} // namespace

int indexOf(std::string_view key, std::span<const Name> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (key == names[i].printed) return static_cast<int>(i);
    std::size_t letters = 0;
    for (char c : key) letters += c != '_';
    for (const auto& name : names)
        if (sameLetters(key, letters, name.field)) throw Unsure{};
    return -1;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at text, or -1.
long unit(const char* text) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Checks the escapes of a string where it lies (the text after its opening quote), without copying it:
// known escapes only, and UTF-16 surrogates in pairs. Control characters and invalid UTF-8 were refused
// when the document was indexed. The padding after the text makes reading ahead safe.
void validateString(const char* text) {
    for (const char* c = text; *c != '"'; ++c) {
        if (*c != '\\') continue;
        ++c;
        switch (*c) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': {
            long first = unit(c + 1);
            if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) throw Unsure{};
            c += 4;
            if (first >= 0xD800 && first <= 0xDBFF) {
                if (c[1] != '\\' || c[2] != 'u') throw Unsure{};
                long second = unit(c + 3);
                if (second < 0xDC00 || second > 0xDFFF) throw Unsure{};
                c += 6;
            }
            break;
        }
        default: throw Unsure{};
        }
    }
}

} // namespace

void validate(od::value value) {
    switch (value.type().value()) {
    case od::json_type::array:
        for (od::value item : value.get_array()) validate(item);
        break;
    case od::json_type::object:
        for (od::field member : value.get_object()) {
            validateString(member.key().raw());
            validate(member.value());
        }
        break;
    case od::json_type::string: validateString(value.get_raw_json_string().value().raw()); break;
    case od::json_type::number: (void)value.get_number().value(); break;
    case od::json_type::boolean: (void)value.get_bool().value(); break;
    case od::json_type::null:
        if (!value.is_null().value()) throw Unsure{};
        break;
    }
}

void prepare(od::parser& parser, std::size_t length) {
    constexpr std::size_t big = std::size_t{4} << 20;
    if (length < big || parser.allocate(length) != simdjson::SUCCESS) return; // iterate reports a failure itself
    // Both buffers lie behind the parser's interface. A raw iterator over a tiny document points at the start
    // of the token index; the document's one (empty) string is decoded at the start of the string buffer.
    static const simdjson::padded_string tiny(std::string_view(R"("")"));
    auto iterator = parser.iterate_raw(tiny);
    if (iterator.error() != simdjson::SUCCESS) return;
    const std::uint32_t* index = iterator.value_unsafe().position();
    platform::adviseLargePages(const_cast<std::uint32_t*>(index), length * sizeof(std::uint32_t));
    auto document = parser.iterate(tiny);
    if (document.error() != simdjson::SUCCESS) return;
    auto text = document.value_unsafe().get_string();
    if (text.error() != simdjson::SUCCESS) return;
    // Strings are decoded there one after another; the document's length bounds what they can take.
    platform::adviseLargePages(const_cast<char*>(text.value_unsafe().data()), length);
}

std::vector<std::string> strings(od::value value) {
    std::vector<std::string> items;
    for (od::value item : value.get_array()) items.push_back(string(item));
    return items;
}

std::int64_t wholeNumber(od::value value) { return value.get_int64(); }

} // namespace brindlewick::BulkJSON
