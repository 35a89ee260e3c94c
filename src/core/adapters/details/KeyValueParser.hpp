#pragma once
// The "Key: value" lines of a manager's text report as detail rows, the rest kept as text.
#include <string>
#include <string_view>
#include <vector>

#include "models/DetailSection.hpp"

namespace brindlewick {

namespace KeyValueParser {
struct Result {
    std::vector<DetailSection::Field> fields;
    // Every line that is not a "Key: value" line, joined with "\n" and trimmed at both ends.
    std::string rest;
};
// Lines of the whole form `Key: value` (a letter and up to 40 of letters, digits, " _-/()."; a colon; at least
// one white space; a non-empty value) become rows in line order; all other lines go to `rest`.
Result parse(std::string_view text);
} // namespace KeyValueParser

} // namespace brindlewick
