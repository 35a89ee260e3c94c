#include "core/output/LocalDates.hpp"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/Context.hpp"
#include "models/L10n.hpp"

namespace brindlewick::LocalDates {

namespace {

icu::Locale userLocale(const Environment& environment) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        auto value = environment.nonEmpty(name);
        if (!value) continue;
        std::string id = value->substr(0, value->find_first_of(".@"));
        if (id == "C" || id == "POSIX") return icu::Locale("en_US_POSIX");
        return icu::Locale(id.c_str());
    }
    return icu::Locale("en_US_POSIX");
}

} // namespace

std::string format(Date date, Style style, const Environment& environment) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = userLocale(environment);
    std::unique_ptr<icu::DateFormat> formatter;
    switch (style) {
    case Style::numeric:
        formatter.reset(icu::DateFormat::createInstanceForSkeleton("yMdjm", locale, status));
        break;
    case Style::abbreviated:
        formatter.reset(icu::DateFormat::createInstanceForSkeleton("yMMMdjm", locale, status));
        break;
    case Style::full:
        formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong,
                                                                icu::DateFormat::kMedium, locale));
        break;
    }
    if (U_FAILURE(status) || !formatter) return dates::iso8601(date);
    if (auto zone = environment.nonEmpty("TZ")) {
        std::string id = zone->front() == ':' ? zone->substr(1) : *zone;
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    // Some locale data put narrow no-break spaces before AM/PM; plain blanks read the same everywhere.
    for (std::string narrow : {"\u202F", "\u00A0"}) {
        for (size_t at = result.find(narrow); at != std::string::npos; at = result.find(narrow, at))
            result.replace(at, narrow.size(), " ");
    }
    return result;
}

std::string inToolLanguage(Date date, const char* skeleton) {
    std::string_view fields(skeleton);
    bool hasTime = fields.find_first_of("jhHkKms") != std::string_view::npos;
    std::string fallback = hasTime ? dates::iso8601(date) : dates::iso8601(date).substr(0, 10);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = L10n::language() == AppLanguage::de ? icu::Locale("de_DE") : icu::Locale("en_US");
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createInstanceForSkeleton(skeleton, locale, status));
    if (U_FAILURE(status) || !formatter) return fallback;
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace brindlewick::LocalDates
