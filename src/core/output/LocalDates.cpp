/*
 * All public functions end in one private function that formats a date with ICU, either as a
 * moment or as a day. The overloads with an environment pass its TZ value on; the others leave the
 * formatter in ICU's default zone. The fallback text is made first and returned when no formatter
 * can be created.
 */
#include "core/output/LocalDates.hpp"

#include <memory>
#include <optional>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/Context.hpp"
#include "models/L10n.hpp"

namespace brindlewick::LocalDates {

namespace {

// The moment: the tool language's best pattern for this skeleton. The day: one pattern for every language.
constexpr const char* momentSkeleton = "yMMMdjm";
constexpr const char* dayPattern = "yyyy-MM-dd";

std::string formatted(Date date, bool moment, const std::optional<std::string>& zone) {
    // The first 10 characters of the ISO text are the date, as in 2026-07-22.
    std::string fallback = moment ? dates::iso8601(date) : dates::iso8601(date).substr(0, 10);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (moment) {
        icu::Locale locale = L10n::language() == AppLanguage::de ? icu::Locale("de_DE") : icu::Locale("en_US");
        formatter.reset(icu::DateFormat::createInstanceForSkeleton(momentSkeleton, locale, status));
    } else {
        // A fixed locale keeps the digits and the calendar the same whatever the tool's language
        // is.
        formatter =
            std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(dayPattern), icu::Locale("en_US_POSIX"), status);
    }
    if (U_FAILURE(status) || !formatter) return fallback;
    if (zone) {
        // TZ may start with a colon, which ICU's zone IDs do not have: ":Europe/Berlin" becomes
        // "Europe/Berlin". front() needs at least one character, so an empty zone must not be
        // passed in.
        std::string id = zone->front() == ':' ? zone->substr(1) : *zone;
        // The formatter takes ownership of the zone. ICU answers an unknown ID with a zone that
        // behaves like GMT, not with an error.
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }
    // ICU's UDate counts milliseconds since 1970, so anything finer is dropped.
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    // Some locale data put narrow no-break spaces before AM/PM; plain blanks read the same everywhere.
    for (std::string narrow : {"\u202F", "\u00A0"})
        for (size_t at = result.find(narrow); at != std::string::npos; at = result.find(narrow, at))
            result.replace(at, narrow.size(), " ");
    return result;
}

} // namespace

std::string moment(Date date, const Environment& environment) {
    return formatted(date, true, environment.nonEmpty("TZ"));
}

std::string moment(Date date) { return formatted(date, true, std::nullopt); }

std::string day(Date date, const Environment& environment) {
    return formatted(date, false, environment.nonEmpty("TZ"));
}

std::string day(Date date) { return formatted(date, false, std::nullopt); }

} // namespace brindlewick::LocalDates
