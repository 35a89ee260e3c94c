#pragma once
// Concatenated JSON objects, as `go list -json` prints them, split into one buffer per top-level object.
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::JSONStream {

// The top-level objects in order. Braces inside strings do not count; an object still open at the end is
// left out. Works on bytes: any encoding that keeps ASCII bytes for JSON punctuation will do.
std::vector<std::string> objects(std::string_view bytes);

} // namespace brindlewick::JSONStream
