#include "core/adapters/ManagerDocument.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "core/registries/ParseSupport.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

simdjson::error_code parseInto(simdjson::dom::document& document, std::string_view text, std::size_t allocated,
                               ManagerDocument::Value& root) {
    bool padded = allocated >= text.size() + simdjson::SIMDJSON_PADDING;
    simdjson::dom::parser parser;
    // The depth limit of every JSON document from outside (a deeper one is DEPTH_ERROR, malformed here); the
    // capacity grows to the text's as it is parsed.
    if (auto error = parser.allocate(text.size() + 1, BrindlewickJSON::depthLimit)) return error;
    return parser.parse_into_document(document, text.data(), text.size(), !padded).get(root);
}

} // namespace

std::optional<ManagerDocument::Value> ManagerDocument::field(Value object, std::string_view name) {
    return Fields(object, {name})[name];
}

ManagerDocument::FieldNames::FieldNames(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (count_ == capacity) break;
        names_[count_] = name;
        std::size_t length = 0;
        for (char c : name) {
            if (length + 2 > longest) break;
            if (c >= 'A' && c <= 'Z') {
                snakeText_[count_][length++] = '_';
                snakeText_[count_][length++] = static_cast<char>(c - 'A' + 'a');
            } else {
                snakeText_[count_][length++] = c;
            }
        }
        snakeForms_[count_] = std::string_view(snakeText_[count_], length);
        ++count_;
    }
    static_assert(2 * capacity <= 64);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < count_; ++i) {
        std::uint64_t name = std::uint64_t{1} << i, snake = std::uint64_t{1} << (capacity + i);
        if (names_[i].empty()) continue;
        if (names_[i].size() <= longest) {
            withLength_[names_[i].size()] |= name;
            withLetters_[names_[i].size()] |= static_cast<std::uint32_t>(name);
        }
        withLength_[snakeForms_[i].size()] |= snake;
        startingWith_[names_[i][0] & 63] |= name;
        startingWith_[snakeForms_[i][0] & 63] |= snake;
        beginningWith_[lower(names_[i][0]) & 63] |= static_cast<std::uint32_t>(name);
    }
}

std::uint64_t ManagerDocument::FieldNames::candidates(std::string_view key) const {
    if (key.empty() || key.size() > longest) return 0;
    return withLength_[key.size()] & startingWith_[key[0] & 63];
}

std::uint32_t ManagerDocument::FieldNames::conversionCandidates(std::string_view key) const {
    // Only a key with an underscore and as many other characters as the name has can convert to it (and they
    // begin with the name's first letter in either case).
    std::size_t underscores = 0;
    char first = 0;
    for (char c : key) {
        if (c == '_')
            ++underscores;
        else if (first == 0)
            first = c;
    }
    if (underscores == 0 || key.size() - underscores > longest) return 0;
    if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
    return withLetters_[key.size() - underscores] & beginningWith_[first & 63];
}

bool ManagerDocument::FieldNames::fills(std::string_view key) const {
    for (std::uint64_t left = candidates(key); left != 0; left &= left - 1) {
        auto bit = static_cast<std::size_t>(std::countr_zero(left));
        if (key == (bit < capacity ? names_[bit] : snakeForms_[bit - capacity])) return true;
    }
    for (std::uint32_t left = conversionCandidates(key); left != 0; left &= left - 1)
        if (ParseSupport::convertsTo(key, names_[std::countr_zero(left)])) return true;
    return false;
}

ManagerDocument::Fields::Fields(Value object, const FieldNames& names) : names_(&names) { find(object); }

ManagerDocument::Fields::Fields(Value object, std::initializer_list<std::string_view> names)
    : own_(std::in_place, names), names_(&*own_) {
    find(object);
}

void ManagerDocument::Fields::find(Value object) {
    Object members;
    if (object.get_object().get(members)) throw DecodingError::expectedObject();
    // As ParseSupport::field: the member of exactly that name, else the plain snake-case form ("fullName" →
    // "full_name", what the managers print), else any member that converts to the name. A document that
    // repeats a member counts its last one.
    constexpr std::size_t capacity = FieldNames::capacity;
    const FieldNames& names = *names_;
    bool exact[capacity] = {};
    for (auto member : members) {
        std::string_view key = member.key;
        for (std::uint64_t candidates = names.candidates(key); candidates != 0; candidates &= candidates - 1) {
            auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
            if (bit < capacity) {
                if (key == names.names_[bit]) {
                    values_[bit] = member.value;
                    exact[bit] = true;
                }
            } else if (std::size_t i = bit - capacity; !exact[i] && key == names.snakeForms_[i]) {
                values_[i] = member.value;
            }
        }
    }
    // The names still without a member take the first member that converts to them.
    std::uint32_t missing = 0;
    for (std::size_t i = 0; i < names.count_; ++i)
        if (!values_[i]) missing |= std::uint32_t{1} << i;
    for (auto member = members.begin(); missing != 0 && member != members.end(); ++member) {
        std::string_view key = member.key();
        for (std::uint32_t left = names.conversionCandidates(key) & missing; left != 0; left &= left - 1) {
            auto i = static_cast<std::size_t>(std::countr_zero(left));
            if (ParseSupport::convertsTo(key, names.names_[i])) {
                values_[i] = member.value();
                missing &= ~(std::uint32_t{1} << i);
            }
        }
    }
}

std::optional<ManagerDocument::Value> ManagerDocument::Fields::operator[](std::string_view name) const {
    constexpr std::uint64_t namesOnly = (std::uint64_t{1} << FieldNames::capacity) - 1;
    for (std::uint64_t left = names_->candidates(name) & namesOnly; left != 0; left &= left - 1) {
        auto i = static_cast<std::size_t>(std::countr_zero(left));
        if (names_->names_[i] == name) {
            if (!values_[i] || values_[i]->is_null()) return std::nullopt;
            return values_[i];
        }
    }
    return std::nullopt;
}

std::optional<ManagerDocument::Value> ManagerDocument::exactMember(Value object, std::string_view name) {
    Object members;
    if (object.get_object().get(members)) return std::nullopt;
    std::optional<Value> found;
    for (auto member : members)
        if (member.key == name) found = member.value;
    return found;
}

template <class T> T ManagerDocument::convert(Value value, std::string_view name) {
    auto wrongType = [&] { return DecodingError::wrongType(std::string(name)); };
    if constexpr (std::is_same_v<T, bool>) {
        bool result;
        if (value.get_bool().get(result)) throw wrongType();
        return result;
    } else if constexpr (std::is_same_v<T, double>) {
        double result;
        if (value.get_double().get(result)) throw wrongType();
        return result;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        // Whole numbers only: 2 and 2.0 read as 2, 2.5 and numbers out of range do not.
        std::int64_t whole;
        if (!value.get_int64().get(whole)) return whole;
        double number;
        if (value.is_double() && !value.get_double().get(number) && std::trunc(number) == number &&
            number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
        throw wrongType();
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::string_view text;
        if (value.get_string().get(text)) throw wrongType();
        return std::string(text);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        Array items;
        if (value.get_array().get(items)) throw wrongType();
        std::vector<std::string> result;
        for (Value item : items) {
            std::string_view text;
            if (item.get_string().get(text)) throw wrongType();
            result.emplace_back(text);
        }
        return result;
    } else if constexpr (std::is_same_v<T, Object>) {
        Object result;
        if (value.get_object().get(result)) throw wrongType();
        return result;
    } else {
        static_assert(std::is_same_v<T, Array>);
        Array result;
        if (value.get_array().get(result)) throw wrongType();
        return result;
    }
}

template bool ManagerDocument::convert<bool>(Value, std::string_view);
template double ManagerDocument::convert<double>(Value, std::string_view);
template std::int64_t ManagerDocument::convert<std::int64_t>(Value, std::string_view);
template std::string ManagerDocument::convert<std::string>(Value, std::string_view);
template std::vector<std::string> ManagerDocument::convert<std::vector<std::string>>(Value, std::string_view);
template ManagerDocument::Object ManagerDocument::convert<ManagerDocument::Object>(Value, std::string_view);
template ManagerDocument::Array ManagerDocument::convert<ManagerDocument::Array>(Value, std::string_view);

ManagerDocument::Value ManagerDocument::parse(simdjson::dom::document& document, std::string_view text,
                                              std::size_t allocated) {
    Value root;
    auto error = parseInto(document, text, allocated, root);
    if (error == simdjson::UTF8_ERROR) {
        std::string repaired = text::validUTF8(text);
        error = parseInto(document, repaired, repaired.capacity() + 1, root);
    }
    if (error) throw DecodingError::malformed();
    return root;
}

namespace {

namespace ondemand = simdjson::ondemand;

// A member's key, unescaped; nothing when its escapes do not read. A key without an escape is read where it lies
// (most are): unescaping copies it into the parser's buffer of strings, fresh memory for every key of a big
// document. The structural index has found the key's closing quote, so the loop ends there at the latest.
std::optional<std::string_view> keyOf(ondemand::field& member) {
    const char* start = member.key().raw();
    const char* end = start;
    while (*end != '"' && *end != '\\') ++end;
    if (*end == '"') return std::string_view(start, static_cast<std::size_t>(end - start));
    std::string_view key;
    if (member.unescaped_key().get(key)) return std::nullopt;
    return key;
}

// Whether `value` is what simdjson's DOM parser accepts, walked in full: every member and element, each
// scalar read as its type reads it (a number in full, true, false and null exactly, a text's escapes decoded:
// a value left unread is skipped by the walk, without the check that a comma or the end follows it), and
// containers nested no deeper than the DOM parser takes them (BrindlewickJSON::depthLimit levels, the
// document's own object the first). The structure itself (commas, colons, brackets) is checked by the walk, the
// text's UTF-8 and the control characters inside its strings by the structural index before it. `depth` is the
// number of containers around the value. A text without an escape is read without being decoded: that would
// copy it into the parser's buffer of strings for nothing. On false the caller reads the text with the DOM
// parser, whose verdict is the one that counts.
bool checkedInFull(ondemand::value value, std::size_t depth) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
    case ondemand::json_type::object: {
        if (depth + 1 > BrindlewickJSON::depthLimit) return false;
        ondemand::object members;
        if (value.get_object().get(members)) return false;
        for (auto result : members) {
            ondemand::field member;
            if (std::move(result).get(member) || !keyOf(member)) return false;
            if (!checkedInFull(member.value(), depth + 1)) return false;
        }
        return true;
    }
    case ondemand::json_type::array: {
        if (depth + 1 > BrindlewickJSON::depthLimit) return false;
        ondemand::array elements;
        if (value.get_array().get(elements)) return false;
        for (auto result : elements) {
            ondemand::value element;
            if (std::move(result).get(element) || !checkedInFull(element, depth + 1)) return false;
        }
        return true;
    }
    case ondemand::json_type::string: {
        if (value.raw_json_token().find('\\') == std::string_view::npos) {
            ondemand::raw_json_string raw;
            return !value.get_raw_json_string().get(raw);
        }
        std::string_view text;
        return !value.get_string().get(text);
    }
    case ondemand::json_type::number: {
        ondemand::number number;
        if (value.get_number().get(number)) return false;
        // Only the kinds the DOM parser gives (a newer simdjson reads big integers as a kind of their own).
        auto kind = number.get_number_type();
        return kind == ondemand::number_type::signed_integer || kind == ondemand::number_type::unsigned_integer ||
               kind == ondemand::number_type::floating_point_number;
    }
    case ondemand::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
    }
    case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
    }
    }
    return false;
}

// The text of a container value from its opening bracket to its end (blanks after it included).
bool containerText(ondemand::value value, ondemand::json_type type, std::string_view& text) {
    if (type == ondemand::json_type::array) {
        ondemand::array items;
        return !value.get_array().get(items) && !items.raw_json().get(text);
    }
    ondemand::object items;
    return !value.get_object().get(items) && !items.raw_json().get(text);
}

} // namespace

bool ManagerDocument::forEachElement(std::string_view text, std::size_t allocated, std::string_view name,
                                     const FieldNames& members, const std::function<void(Value)>& each,
                                     const std::function<void(std::size_t)>& count) {
    if (allocated < text.size() + simdjson::SIMDJSON_PADDING) return false;
    ondemand::parser outline;
    if (outline.allocate(4096, BrindlewickJSON::depthLimit)) return false;
    ondemand::document document;
    if (outline.iterate(simdjson::padded_string_view(text.data(), text.size(), allocated)).get(document)) return false;
    ondemand::object root;
    if (document.get_object().get(root)) return false;

    // The members of one element that may fill a name, copied as they stand into an object of their own and
    // parsed there: the DOM parser checks and reads them as it reads any document. Its root stands where the
    // element stands, two containers deep (the root object, the array): it may nest two levels less.
    simdjson::dom::parser pieces;
    if (pieces.allocate(4096, BrindlewickJSON::depthLimit - 2)) return false;
    std::string wanted;
    wanted.reserve(4096);
    constexpr std::size_t elementDepth = 3;
    bool found = false;
    try {
        for (auto result : root) {
            ondemand::field member;
            if (std::move(result).get(member)) return false;
            auto key = keyOf(member);
            if (!key) return false;
            ondemand::value value = member.value();
            if (*key != name) {
                if (ParseSupport::convertsTo(*key, name)) return false;
                // Any other member is only checked.
                if (!checkedInFull(value, 1)) return false;
                continue;
            }
            if (found) return false;
            found = true;
            ondemand::array elements;
            if (value.get_array().get(elements)) return false;
            // Each element's keys and whether they may fill a name, in order: the elements of a manager's list
            // mostly repeat the last one's keys, which are then compared instead of looked up.
            std::vector<std::pair<std::string_view, bool>> lastKeys, keys;
            bool first = true;
            for (auto element : elements) {
                ondemand::value elementValue;
                ondemand::object object;
                if (std::move(element).get(elementValue)) return false;
                const char* start = elementValue.raw_json_token().data();
                if (elementValue.get_object().get(object)) return false;
                wanted.assign("{");
                keys.clear();
                for (auto fieldResult : object) {
                    ondemand::field field;
                    if (std::move(fieldResult).get(field)) return false;
                    // The member as it stands, from its key's opening quote (taken before keyOf() may unescape
                    // the key, which lets go of its text) to the end of its value.
                    const char* from = field.key().raw() - 1;
                    auto fieldKey = keyOf(field);
                    if (!fieldKey) return false;
                    std::size_t index = keys.size();
                    bool fills = index < lastKeys.size() && lastKeys[index].first == *fieldKey
                                     ? lastKeys[index].second
                                     : members.fills(*fieldKey);
                    keys.emplace_back(*fieldKey, fills);
                    ondemand::value fieldValue = field.value();
                    if (!fills) {
                        if (!checkedInFull(fieldValue, elementDepth)) return false;
                        continue;
                    }
                    ondemand::json_type type;
                    if (fieldValue.type().get(type)) return false;
                    std::string_view piece;
                    if (type == ondemand::json_type::array || type == ondemand::json_type::object) {
                        if (!containerText(fieldValue, type, piece)) return false;
                    } else {
                        // Read as well: a value left unread is skipped by the walk without the checks that follow
                        // a value read (that a comma or the end comes next).
                        piece = fieldValue.raw_json_token();
                        if (!checkedInFull(fieldValue, elementDepth)) return false;
                    }
                    if (wanted.size() > 1) wanted += ',';
                    wanted.append(from, static_cast<std::size_t>(piece.data() + piece.size() - from));
                }
                std::swap(lastKeys, keys);
                if (first && count) {
                    // About as many elements as the text holds of the first one's size, twice that to spare: a
                    // guess, never a walk of the whole array. Room reserved and never used is only address space;
                    // too little grows the records as they come. At most one for every 256 bytes of the text, so
                    // that a tiny first element never asks for room out of all proportion to the text (a formula
                    // with an installed keg takes several times that).
                    const char* end = nullptr;
                    if (document.current_location().get(end)) end = text.data() + text.size();
                    auto size = std::max<std::size_t>(static_cast<std::size_t>(end - start), 1);
                    count(std::min(text.size() / 256, 2 * (text.size() / size)) + 1);
                }
                first = false;
                wanted += '}';
                if (wanted.capacity() < wanted.size() + simdjson::SIMDJSON_PADDING)
                    wanted.reserve(wanted.size() + simdjson::SIMDJSON_PADDING);
                Value parsed;
                if (pieces.parse(wanted.data(), wanted.size(), false).get(parsed)) return false;
                each(parsed);
            }
        }
    } catch (const DecodingError&) {
        return false;
    }
    // The root object must be the whole text: nothing but blanks after it.
    return found && document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

void ManagerDocument::throwInvalidOutput(const std::string& command, const DecodingError& reason) {
    ParseSupport::throwInvalidOutput(command, reason);
}

} // namespace brindlewick
