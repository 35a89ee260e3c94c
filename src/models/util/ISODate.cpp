/*
 * Cuts fractions, then passes only the narrower form on to dates::parseISO8601.
 */
#include "models/util/ISODate.hpp"

#include "models/util/Regex.hpp"

namespace brindlewick::ISODate {

std::optional<Date> parse(const std::string& text) {
    static const Regex fraction(R"(\.[0-9]+)");
    static const Regex form(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$)");
    std::string whole = fraction.replace(text, "");
    // Needed because parseISO8601 also takes an offset without a colon, such as "+0200".
    if (!form.fullMatch(whole)) return std::nullopt;
    return dates::parseISO8601(whole);
}

} // namespace brindlewick::ISODate
