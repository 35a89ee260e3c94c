#pragma once
// Dates shown to a person in the styles of the user's locale and time zone (not the tool's language): the
// locale comes from LC_ALL, LC_TIME or LANG of the context's environment, the zone from TZ, else the
// system's. The exact texts are the locale data's.
#include <string>

#include "models/util/Dates.hpp"

namespace brindlewick {

class Environment;

namespace LocalDates {

enum class Style {
    // numeric date and short time, e.g. 11/7/2026, 9:30 AM
    numeric,
    // abbreviated date and short time, e.g. Nov 7, 2026, 9:30 AM
    abbreviated,
    // long date and standard time, e.g. November 7, 2026 at 9:30:12 AM
    full,
};

// Never fails: falls back to the ISO 8601 text when the locale data cannot format.
std::string format(Date date, Style style, const Environment& environment);

// The date in the tool's language (English or German, not the user's locale) and the process's time zone,
// laid out by the locale data for an ICU skeleton such as "yMd" or "yMMMdjm". Never fails: falls back to the
// ISO 8601 text, only its date part when the skeleton has no time fields.
std::string inToolLanguage(Date date, const char* skeleton);

} // namespace LocalDates
} // namespace brindlewick
