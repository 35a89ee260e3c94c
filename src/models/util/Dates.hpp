#pragma once
// Dates as the tool writes them: yyyy-MM-ddTHH:mm:ssZ, UTC, whole seconds.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// The one way from a count of seconds since 1970-01-01T00:00:00Z (a manager's install time, a file's
// modification time, a feed's date) to a Date. The clock counts nanoseconds on Linux and reaches only from
// 1677 to 2262 (microseconds on macOS, a wider span): a count beyond its reach, NaN or an infinity gives
// nothing, never a date wrapped round into another century. A fraction below the clock's unit is dropped.
std::optional<Date> fromSeconds(double seconds);
// Whole seconds and the nanoseconds after them (0 to 999,999,999, as a timespec holds them; anything else
// gives nothing).
std::optional<Date> fromWholeSeconds(std::int64_t seconds, std::int64_t nanoseconds = 0);
// Any integer type: the count is checked before it is narrowed.
template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
std::optional<Date> fromSeconds(Integer seconds, std::int64_t nanoseconds = 0) {
    if (!std::in_range<std::int64_t>(seconds)) return std::nullopt;
    return fromWholeSeconds(static_cast<std::int64_t>(seconds), nanoseconds);
}
} // namespace dates

} // namespace brindlewick
