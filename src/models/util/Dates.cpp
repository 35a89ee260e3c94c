#include "models/util/Dates.hpp"

#include <algorithm>
#include <cmath>

#include "models/util/DecimalNumber.hpp"
#include "models/util/Regex.hpp"

#include <fmt/format.h>

namespace brindlewick::dates {

using namespace std::chrono;

Date wholeSeconds(Date date) { return floor<seconds>(date); }

namespace {
// The whole seconds the clock can hold with any fraction after them: its own extremes cut to seconds, less
// one at the top (where a fraction would pass its end).
constexpr std::int64_t earliestSecond = duration_cast<seconds>(Date::duration::min()).count();
constexpr std::int64_t latestSecond = duration_cast<seconds>(Date::duration::max()).count() - 1;
} // namespace

std::optional<Date> fromWholeSeconds(std::int64_t count, std::int64_t nanoseconds) {
    if (count < earliestSecond || count > latestSecond || nanoseconds < 0 || nanoseconds >= 1'000'000'000)
        return std::nullopt;
    return Date(duration_cast<Date::duration>(seconds(count)) +
                duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

std::optional<Date> fromSeconds(double count) {
    // Compared as doubles before any conversion: a double beyond an integer's range converts to nothing
    // defined. NaN fails both comparisons.
    double whole = std::floor(count);
    if (!(whole >= static_cast<double>(earliestSecond) && whole <= static_cast<double>(latestSecond)))
        return std::nullopt;
    auto fraction = static_cast<std::int64_t>((count - whole) * 1e9);
    return fromWholeSeconds(static_cast<std::int64_t>(whole), std::min<std::int64_t>(fraction, 999'999'999));
}

std::string iso8601(Date date) {
    auto secs = floor<seconds>(date);
    auto day = floor<days>(secs);
    year_month_day ymd{day};
    hh_mm_ss<seconds> time{secs - day};
    int year = static_cast<int>(ymd.year());
    if (year >= 0 && year <= 9999) {
        // Written digit by digit: a scan report holds one date per package.
        char text[] = "0000-00-00T00:00:00Z";
        auto two = [&](int at, long value) {
            text[at] = static_cast<char>('0' + value / 10);
            text[at + 1] = static_cast<char>('0' + value % 10);
        };
        two(0, year / 100);
        two(2, year % 100);
        two(5, static_cast<long>(static_cast<unsigned>(ymd.month())));
        two(8, static_cast<long>(static_cast<unsigned>(ymd.day())));
        two(11, time.hours().count());
        two(14, time.minutes().count());
        two(17, static_cast<long>(time.seconds().count()));
        return std::string(text, sizeof text - 1);
    }
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                       time.minutes().count(), static_cast<long>(time.seconds().count()));
}

std::optional<Date> parseISO8601(const std::string& text) {
    // [0-9], not \d: a Unicode-aware \d also takes Arabic-Indic and fullwidth digits.
    static const Regex pattern(
        R"(([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?(Z|([+-])([0-9]{2}):?([0-9]{2})))");
    auto match = pattern.fullMatchGroups(text);
    if (!match) return std::nullopt;
    auto number = [&](size_t i) { return static_cast<int>(numbers::decimalIn(match->group(i), 0, 9999).value_or(-1)); };
    year_month_day ymd{year{number(1)}, month{static_cast<unsigned>(number(2))}, day{static_cast<unsigned>(number(3))}};
    if (!ymd.ok()) return std::nullopt;
    int h = number(4), m = number(5), s = number(6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return std::nullopt;
    auto result = sys_days{ymd} + hours{h} + minutes{m} + seconds{s};
    if (match->group(8) != "Z") {
        int sign = match->group(9) == "-" ? -1 : 1;
        result -= minutes{sign * (number(10) * 60 + number(11))};
    }
    // Four-digit years reach past the clock's end (2262): counted in seconds first, then checked.
    return fromSeconds(result.time_since_epoch().count());
}

std::optional<Date> parseWholeSecondsUTC(const std::string& text) {
    static const Regex form(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)");
    if (!form.fullMatch(text)) return std::nullopt;
    return parseISO8601(text);
}

} // namespace brindlewick::dates
