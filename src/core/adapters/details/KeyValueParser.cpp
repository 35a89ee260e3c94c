/*
 * Sorts the lines of a report into key-value rows and leftover text, testing each line as a whole
 * against one pattern.
 */
#include "core/adapters/details/KeyValueParser.hpp"

#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

KeyValueParser::Result KeyValueParser::parse(std::string_view input) {
    static const Regex pattern(R"(^(?<key>[A-Za-z][A-Za-z0-9 _\-\/().]{0,40}):\s+(?<value>.+)$)");
    Result result;
    std::vector<std::string> rest;
    for (auto& line : text::split(input, "\n")) {
        if (auto match = pattern.fullMatchGroups(line)) {
            result.fields.push_back({*match->named("key"), *match->named("value")});
        } else {
            rest.push_back(std::move(line));
        }
    }
    result.rest = text::trimmed(text::join(rest, "\n"));
    return result;
}

} // namespace brindlewick
