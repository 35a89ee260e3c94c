#pragma once
// Whole numbers read from text we did not write: a manager's output, a registry's date, a file's field.
// Only ASCII digits count. A Unicode-aware "\d" (and std::stoi after it) also takes Arabic-Indic or fullwidth
// digits and then throws or reads another number, so every such read comes through here instead.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace brindlewick::numbers {

// The value of a text that is, as a whole, an optional "+" or "-" followed by ASCII digits "0"–"9" (no blanks,
// no "0x", no fraction, no other script's digits). Nothing when it is not one or does not fit in 64 bits.
std::optional<std::int64_t> decimal(std::string_view text);

// The same within [min, max]: nothing for a value outside it.
template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
std::optional<Integer> decimalIn(std::string_view text, Integer min, Integer max) {
    auto value = decimal(text);
    if (!value || std::cmp_less(*value, min) || std::cmp_greater(*value, max)) return std::nullopt;
    return static_cast<Integer>(*value);
}

} // namespace brindlewick::numbers
