/*
 * Lets tests compare argument lists with plain strings and read them in a failure. Equality goes
 * through wordsOf, so the number and order of both lists and words count.
 */
#include "CommandArgumentsForTests.hpp"

#include <ostream>

namespace brindlewick {

std::vector<std::vector<std::string>> wordsOf(const std::vector<CommandArguments>& lists) {
    std::vector<std::vector<std::string>> words;
    for (const auto& list : lists) words.push_back(list.words());
    return words;
}

bool operator==(const std::vector<CommandArguments>& lists, const std::vector<std::vector<std::string>>& words) {
    return wordsOf(lists) == words;
}

void PrintTo(const CommandArguments& arguments, std::ostream* out) {
    *out << "{";
    // The words a and b print as {"a", "b"}, and an empty list as {}.
    for (std::size_t i = 0; i < arguments.size(); ++i) *out << (i ? ", \"" : "\"") << arguments[i] << "\"";
    *out << "}";
}

} // namespace brindlewick
