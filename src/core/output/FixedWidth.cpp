/*
 * Cuts and fills by grapheme cluster, so a combining mark stays with its letter, but a wide
 * character counts as one although it takes two cells.
 */
#include "core/output/FixedWidth.hpp"

#include <vector>

#include "core/output/DisplayWidth.hpp"

namespace brindlewick {

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::vector<std::string> characters = graphemeClusters(text);
    std::string result;
    for (std::size_t i = 0; i < characters.size() && i < count; ++i) result += characters[i];
    return result;
}

std::string fixedWidth(std::string_view text, std::size_t count) {
    std::size_t characters = graphemeClusters(text).size();
    std::string result = firstCharacters(text, count);
    // The subtraction is unsigned and would wrap for a longer text.
    if (characters < count) result.append(count - characters, ' ');
    return result;
}

} // namespace brindlewick
