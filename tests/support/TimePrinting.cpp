/*
 * Splits a time point into whole seconds, which the C library formats as UTC, and a remainder in
 * microseconds that is appended only when it is not zero.
 */
#include "TimePrinting.hpp"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace testing::internal {

void UniversalPrinter<std::chrono::system_clock::time_point>::Print(const std::chrono::system_clock::time_point& value,
                                                                    std::ostream* out) {
    // Floor rounds down before 1970 too, so the remainder is never negative: -0.25 s becomes
    // second -1 and 750000 microseconds.
    auto seconds = std::chrono::floor<std::chrono::seconds>(value);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(value - seconds).count();
    std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm parts{};
    char text[64] = "?";
    if (::gmtime_r(&time, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    *out << text;
    if (micros != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        *out << fraction;
    }
}

} // namespace testing::internal
