#pragma once
// Texts laid out in columns of a fixed number of characters, as the plain cache and npx lines are.
#include <cstddef>
#include <string>
#include <string_view>

namespace brindlewick {

// The first `count` user-perceived characters of the text (all of it when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);
// The text cut to `count` characters, or filled with blanks on the right up to `count`.
std::string fixedWidth(std::string_view text, std::size_t count);

} // namespace brindlewick
