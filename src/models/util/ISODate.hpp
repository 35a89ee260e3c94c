#pragma once
// The one reader of the ISO 8601 times registries and web services report, with or without fractional
// seconds. Stateless; callable from any thread.
#include <optional>
#include <string>

#include "models/util/Dates.hpp"

namespace brindlewick::ISODate {

// Removes every "." followed by digits (fractional seconds are cut, never rounded), then reads an RFC 3339
// date-time: date with dashes, "T", hh:mm:ss and "Z" or a signed offset with a colon. Nothing for any other
// text, a date without a time or a time without a zone.
std::optional<Date> parse(const std::string& text);

} // namespace brindlewick::ISODate
