/*
 * Checks the shape of the text first, then leaves the value and overflow to from_chars.
 */
#include "models/util/DecimalNumber.hpp"

#include <algorithm>
#include <charconv>

namespace brindlewick::numbers {

std::optional<std::int64_t> decimal(std::string_view text) {
    // One sign at most; from_chars takes "-" but not "+".
    std::string_view digits = !text.empty() && (text.front() == '+' || text.front() == '-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A minus stays for from_chars: "-9223372036854775808" fits, though its digits alone would
    // overflow. The text is not empty here, since it has digits.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace brindlewick::numbers
