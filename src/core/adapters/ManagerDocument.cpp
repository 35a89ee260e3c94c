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
    return parser.parse_into_document(document, text.data(), text.size(), !padded).get(root);
}

} // namespace

std::optional<ManagerDocument::Value> ManagerDocument::field(Value object, std::string_view name) {
    return Fields(object, {name})[name];
}

ManagerDocument::Fields::Fields(Value object, std::initializer_list<std::string_view> names) {
    Object members;
    if (object.get_object().get(members)) throw DecodingError::expectedObject();
    // As ParseSupport::field: the member of exactly that name, else the plain snake-case form ("fullName" →
    // "full_name", what the managers print), else any member that converts to the name. A document that
    // repeats a member counts its last one.
    constexpr std::size_t longest = 64;
    char snakeText[capacity][longest];
    std::string_view snakeForms[capacity];
    bool exact[capacity] = {};
    for (std::string_view name : names) {
        if (count_ == capacity) break;
        names_[count_] = name;
        std::size_t length = 0;
        for (char c : name) {
            if (length + 2 > longest) break;
            if (c >= 'A' && c <= 'Z') {
                snakeText[count_][length++] = '_';
                snakeText[count_][length++] = static_cast<char>(c - 'A' + 'a');
            } else {
                snakeText[count_][length++] = c;
            }
        }
        snakeForms[count_] = std::string_view(snakeText[count_], length);
        ++count_;
    }
    // Which names (bit i: the exact name, bit capacity + i: its snake-case form) have a given length, so that
    // each member is compared only with the names of its own length: a formula has dozens of members.
    static_assert(2 * capacity <= 64);
    std::uint64_t withLength[longest + 1] = {};
    for (std::size_t i = 0; i < count_; ++i) {
        if (names_[i].size() <= longest) withLength[names_[i].size()] |= std::uint64_t{1} << i;
        withLength[snakeForms[i].size()] |= std::uint64_t{1} << (capacity + i);
    }
    for (auto member : members) {
        std::string_view key = member.key;
        if (key.size() > longest) continue;
        for (std::uint64_t candidates = withLength[key.size()]; candidates != 0; candidates &= candidates - 1) {
            auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
            if (bit < capacity) {
                if (key == names_[bit]) {
                    values_[bit] = member.value;
                    exact[bit] = true;
                }
            } else if (std::size_t i = bit - capacity; !exact[i] && key == snakeForms[i]) {
                values_[i] = member.value;
            }
        }
    }
    for (std::size_t i = 0; i < count_; ++i) {
        if (values_[i]) continue;
        for (auto member : members) {
            if (ParseSupport::convertsTo(member.key, names_[i])) {
                values_[i] = member.value;
                break;
            }
        }
    }
}

std::optional<ManagerDocument::Value> ManagerDocument::Fields::operator[](std::string_view name) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (names_[i] == name) {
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

void ManagerDocument::throwInvalidOutput(const std::string& command, const DecodingError& reason) {
    ParseSupport::throwInvalidOutput(command, reason);
}

} // namespace brindlewick
