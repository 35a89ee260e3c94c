#pragma once
// Dates as the tool writes them: yyyy-MM-ddTHH:mm:ssZ, UTC, whole seconds.
#include <chrono>
#include <optional>
#include <string>

namespace brindlewick {

using Date = std::chrono::system_clock::time_point;

namespace dates {
// The fraction of a second is dropped (not rounded).
std::string iso8601(Date date);
// Accepts exactly the form above, also with a fraction of a second or a numeric offset; anything else gives
// nothing.
std::optional<Date> parseISO8601(const std::string& text);
// Only the form the tool writes: yyyy-MM-ddTHH:mm:ssZ, no fraction, no offset. Stores whose Parts reject
// anything else (the journal, the version store) read their dates with this.
std::optional<Date> parseWholeSecondsUTC(const std::string& text);
// The same instant cut to whole seconds, as a written and re-read date would be.
Date wholeSeconds(Date date);
} // namespace dates

} // namespace brindlewick
