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
    // Each member is compared only with the names of its own length: a formula has dozens of members.
    static_assert(2 * capacity <= 64);
    for (std::size_t i = 0; i < count_; ++i) {
        if (names_[i].size() <= longest) withLength_[names_[i].size()] |= std::uint64_t{1} << i;
        withLength_[snakeForms_[i].size()] |= std::uint64_t{1} << (capacity + i);
    }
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
        if (key.empty() || key.size() > FieldNames::longest) continue;
        for (std::uint64_t candidates = names.withLength_[key.size()]; candidates != 0; candidates &= candidates - 1) {
            auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
            // The first letters differ for most members of the same length: compared before the rest.
            if (bit < capacity) {
                if (key[0] == names.names_[bit][0] && key == names.names_[bit]) {
                    values_[bit] = member.value;
                    exact[bit] = true;
                }
            } else if (std::size_t i = bit - capacity;
                       !exact[i] && key[0] == names.snakeForms_[i][0] && key == names.snakeForms_[i]) {
                values_[i] = member.value;
            }
        }
    }
    // The names still without a member take the first member that converts to them. Only a key with an
    // underscore and as many other characters as the name has can convert to it: counted once a member, that
    // answers most keys before any comparison (a formula lacks a few of the names and has dozens of members).
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < names.count_; ++i)
        if (!values_[i]) missing |= std::uint64_t{1} << i;
    for (auto member = members.begin(); missing != 0 && member != members.end(); ++member) {
        std::string_view key = member.key();
        std::size_t underscores = 0;
        for (char c : key) underscores += c == '_';
        if (underscores == 0) continue;
        for (std::uint64_t left = missing; left != 0; left &= left - 1) {
            auto i = static_cast<std::size_t>(std::countr_zero(left));
            if (key.size() - underscores == names.names_[i].size() && ParseSupport::convertsTo(key, names.names_[i])) {
                values_[i] = member.value();
                missing &= ~(std::uint64_t{1} << i);
            }
        }
    }
}

std::optional<ManagerDocument::Value> ManagerDocument::Fields::operator[](std::string_view name) const {
    for (std::size_t i = 0; i < names_->count_; ++i)
        if (names_->names_[i] == name) {
            if (!values_[i] || values_[i]->is_null()) return std::nullopt;
            return values_[i];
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

bool ManagerDocument::forEachElement(std::string_view text, std::size_t allocated, std::string_view name,
                                     const std::function<void(Value)>& each,
                                     const std::function<void(std::size_t)>& count) {
    if (allocated < text.size() + simdjson::SIMDJSON_PADDING) return false;
    namespace ondemand = simdjson::ondemand;
    // Both parsers refuse what nests deeper than any JSON we read may (a later, larger text keeps the limit).
    ondemand::parser outline;
    if (outline.allocate(4096, BrindlewickJSON::depthLimit)) return false;
    ondemand::document document;
    if (outline.iterate(simdjson::padded_string_view(text.data(), text.size(), allocated)).get(document)) return false;
    // The root object must be the whole text: its own text reaches to the end (blanks after it included).
    ondemand::object root;
    std::string_view whole;
    if (document.get_object().get(root) || root.raw_json().get(whole)) return false;
    if (whole.data() + whole.size() != text.data() + text.size()) return false;
    document.rewind();
    if (document.get_object().get(root)) return false;

    simdjson::dom::parser pieces;
    if (pieces.allocate(4096, BrindlewickJSON::depthLimit)) return false;
    // One value's text parsed on its own; the text lies inside `text`, whose padding follows it.
    auto parsePiece = [&](std::string_view piece, Value& parsed) {
        return pieces.parse(piece.data(), piece.size(), false).get(parsed) == simdjson::SUCCESS;
    };
    bool found = false;
    try {
        for (auto result : root) {
            ondemand::field member;
            std::string_view key;
            if (std::move(result).get(member) || member.unescaped_key().get(key)) return false;
            ondemand::value value = member.value();
            Value parsed;
            if (key == name) {
                if (found) return false;
                found = true;
                ondemand::array elements;
                if (value.get_array().get(elements)) return false;
                if (count) {
                    // Counting walks the array once more and leaves it at its start.
                    std::size_t elementCount = 0;
                    if (elements.count_elements().get(elementCount)) return false;
                    count(elementCount);
                }
                for (auto element : elements) {
                    ondemand::object object;
                    std::string_view piece;
                    if (element.get_object().get(object) || object.raw_json().get(piece)) return false;
                    if (!parsePiece(piece, parsed)) return false;
                    each(parsed);
                }
                continue;
            }
            if (ParseSupport::convertsTo(key, name)) return false;
            // Any other member is only checked.
            ondemand::json_type type;
            if (value.type().get(type)) return false;
            std::string_view piece;
            simdjson::error_code error;
            if (type == ondemand::json_type::array) {
                ondemand::array items;
                error = value.get_array().get(items);
                if (!error) error = items.raw_json().get(piece);
            } else if (type == ondemand::json_type::object) {
                ondemand::object items;
                error = value.get_object().get(items);
                if (!error) error = items.raw_json().get(piece);
            } else {
                piece = value.raw_json_token();
                error = simdjson::SUCCESS;
            }
            if (error || !parsePiece(piece, parsed)) return false;
        }
    } catch (const DecodingError&) {
        return false;
    }
    return found;
}

void ManagerDocument::throwInvalidOutput(const std::string& command, const DecodingError& reason) {
    ParseSupport::throwInvalidOutput(command, reason);
}

} // namespace brindlewick
