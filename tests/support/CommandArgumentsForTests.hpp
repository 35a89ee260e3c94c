#pragma once
// Tests build canned commands and compare argument lists word by word; the product never makes an argument
// list from plain strings.
#include <ostream>
#include <string>
#include <vector>

#include "core/process/CommandArguments.hpp"

namespace brindlewick {

struct CommandArgumentsForTests {
    static CommandArguments from(std::vector<std::string> words) {
        CommandArguments arguments;
        arguments.words_ = std::move(words);
        return arguments;
    }
};

inline std::vector<std::vector<std::string>> wordsOf(const std::vector<CommandArguments>& lists) {
    std::vector<std::vector<std::string>> words;
    for (const auto& list : lists) words.push_back(list.words());
    return words;
}

inline bool operator==(const std::vector<CommandArguments>& lists, const std::vector<std::vector<std::string>>& words) {
    return wordsOf(lists) == words;
}

// How GoogleTest prints an argument list in a failure.
inline void PrintTo(const CommandArguments& arguments, std::ostream* out) {
    *out << "{";
    for (std::size_t i = 0; i < arguments.size(); ++i) *out << (i ? ", \"" : "\"") << arguments[i] << "\"";
    *out << "}";
}

} // namespace brindlewick
