#pragma once
// A moment described relative to another in words of the tool's language ("3 months ago", "vor 3 Monaten"):
// the largest calendar unit that fits (years, months, weeks, days, hours, minutes, seconds), always as a
// number with the unit written out, never "yesterday".
#include <string>

#include "models/util/Dates.hpp"

namespace brindlewick::RelativeTime {

// `german`: the German wording, else English. Never fails: falls back to the ISO 8601 date.
std::string describe(Date date, Date reference, bool german);

} // namespace brindlewick::RelativeTime
