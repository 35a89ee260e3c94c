#pragma once
// How a failed expectation shows a point in time: its UTC date and time, "2024-05-01 12:00:00" (with the
// microseconds after a dot when there are any). GoogleTest prints dates through the one function in
// TimePrinting.cpp instead of building the standard library's printing of time points (std::format) in each file
// that compares them. The declaration must be seen before a time point is printed, or the file builds the general
// printer instead (one template with two meanings in one program, which no compiler has to report): TestSupport.hpp
// includes it, and so does a test that compares time points without the test support. It is in the tests'
// precompiled headers too, which a build without them (CMAKE_DISABLE_PRECOMPILE_HEADERS) does not have.
#include <chrono>
#include <iosfwd>

#include <gtest/gtest.h>

namespace testing::internal {

template <> class UniversalPrinter<std::chrono::system_clock::time_point> {
  public:
    static void Print(const std::chrono::system_clock::time_point& value, std::ostream* out);
};

} // namespace testing::internal
