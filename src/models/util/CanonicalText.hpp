#pragma once
// Canonically equivalent Unicode texts ("é" precomposed, or "e" plus a combining accent) as the same bytes.
#include <string>
#include <string_view>

namespace brindlewick::text {

// The canonically composed form (NFC), so that comparing the results compares the texts by Unicode scalar
// values (UTF-8 byte order). ASCII comes back unchanged; a text ICU cannot normalise comes back as it is.
std::string canonical(std::string_view text);
// Whether two texts are canonically equivalent: the same in NFC. A stored ID and a typed one are compared so,
// as macOS file names come in both forms ("Café.app" decomposed on disk, composed as typed).
bool sameCanonical(std::string_view a, std::string_view b);

} // namespace brindlewick::text
