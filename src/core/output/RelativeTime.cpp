/*
 * Expresses the gap between two dates as a whole count of one unit and lets ICU word it in German
 * or English. If ICU reports an error, the date itself is returned as ISO 8601 text.
 */
#include "core/output/RelativeTime.hpp"

#include <chrono>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace brindlewick::RelativeTime {

std::string describe(Date date, Date reference, bool german) {
    using namespace std::chrono;
    long long seconds = duration_cast<std::chrono::seconds>(date - reference).count();
    long long magnitude = std::llabs(seconds);
    constexpr long long day = 86400;
    struct Step {
        long long length;
        URelativeDateTimeUnit unit;
    };
    // The order must stay longest first, because the first unit that fits wins. Months and years
    // have fixed lengths: 45 days give 45 / 30 = 1 month, and 364 days give 12 months, not a year.
    const Step steps[] = {{365 * day, UDAT_REL_UNIT_YEAR}, {30 * day, UDAT_REL_UNIT_MONTH},
                          {7 * day, UDAT_REL_UNIT_WEEK},   {day, UDAT_REL_UNIT_DAY},
                          {3600, UDAT_REL_UNIT_HOUR},      {60, UDAT_REL_UNIT_MINUTE}};
    long long count = magnitude;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& step : steps)
        if (magnitude >= step.length) {
            count = magnitude / step.length;
            unit = step.unit;
            break;
        }
    // The sign carries the direction: a date before the reference is negative and reads as past.
    double offset = seconds < 0 ? -static_cast<double>(count) : static_cast<double>(count);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(german ? "de" : "en"), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    // The numeric form keeps the number, as in "1 day ago" where the other form would say
    // "yesterday".
    if (U_SUCCESS(status)) formatter.formatNumeric(offset, unit, text, status);
    if (U_FAILURE(status)) return dates::iso8601(date);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace brindlewick::RelativeTime
