#pragma once
// Canonically equivalent Unicode texts ("é" precomposed, or "e" plus a combining accent) as the same bytes.
#include <string>
#include <string_view>

namespace brindlewick::text {

// The canonically composed form (NFC), so that comparing the results compares the texts by Unicode scalar
// values (UTF-8 byte order). ASCII comes back unchanged; a text ICU cannot normalise comes back as it is.
std::string canonical(std::string_view text);

} // namespace brindlewick::text
