/*
 * Turns ISO 8601 text into a Date: "2024-05-01T10:00:00.123Z" loses its fraction, must then match
 * the whole form, and goes to dates::parseISO8601.
 */
#include "core/versions/ISODate.hpp"

#include "models/util/Regex.hpp"

namespace brindlewick::ISODate {

std::optional<Date> parse(const std::string& text) {
    static const Regex fraction(R"(\.\d+)");
    static const Regex form(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)");
    std::string whole = fraction.replace(text, "");
    if (!form.fullMatch(whole)) return std::nullopt;
    return dates::parseISO8601(whole);
}

} // namespace brindlewick::ISODate
