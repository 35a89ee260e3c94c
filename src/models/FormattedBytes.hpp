#pragma once
// The one way a byte count is written for people (unused, disk, cleanup, npx-cache, leftovers, package
// details).
#include <cstdint>
#include <string>

namespace brindlewick {

// Decimal units (1 KB = 1,000 bytes) with adaptive precision: whole numbers up to kilobytes, one fraction
// digit for megabytes, two from gigabytes on, trailing zeros of a fraction dropped. Zero is "0 bytes"
// (German "0 Byte"), never a word; one is "1 byte". A value that rounds up to 1,000 of a unit is written in the next
// unit
// ("1 MB", not "1,000 KB"). Always in English notation: the program has no system locale to follow here.
std::string formattedBytes(std::int64_t bytes);
// The same, as "at least …" when not everything could be counted: the count is then the least there is.
std::string formattedBytes(std::int64_t bytes, bool complete);

} // namespace brindlewick
