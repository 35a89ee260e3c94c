#pragma once
// How a failed expectation shows a point in time: its UTC date and time, "2024-05-01 12:00:00" (with the
// microseconds after a dot when there are any). Every test file sees this declaration (it is in the tests'
// precompiled headers), so GoogleTest prints dates through the one function in TimePrinting.cpp instead of
// building the standard library's printing of time points (std::format) in each file that compares them.
#include <chrono>
#include <iosfwd>

#include <gtest/gtest.h>

namespace testing::internal {

template <> class UniversalPrinter<std::chrono::system_clock::time_point> {
  public:
    static void Print(const std::chrono::system_clock::time_point& value, std::ostream* out);
};

} // namespace testing::internal
