#pragma once
// Dates shown to a person: one form for a moment and one for a day, in the user's time zone. A moment is
// written in the tool's language (English or German, as every other text) by the locale data.
#include <string>

#include "models/util/Dates.hpp"

namespace brindlewick {

class Environment;

namespace LocalDates {

// A moment, date and time of day: "Jul 22, 2026, 1:41 PM" / "22. Juli 2026, 13:41" (the skeleton
// "yMMMdjm"). The zone is TZ of the environment, else the system's. Never fails: falls back to the
// ISO 8601 text.
std::string moment(Date date, const Environment& environment);
// As above in the process's time zone.
std::string moment(Date date);
// A day: "2026-07-22" in both languages, the form the scan table gives its install dates. Never fails:
// falls back to the ISO 8601 date in UTC.
std::string day(Date date, const Environment& environment);
std::string day(Date date);

} // namespace LocalDates
} // namespace brindlewick
