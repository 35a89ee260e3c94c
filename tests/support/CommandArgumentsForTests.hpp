#pragma once
// Tests build canned commands and compare argument lists word by word; the product never makes an argument
// list from plain strings.
#include <iosfwd>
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

// The words of each list, in order. These three live in CommandArgumentsForTests.cpp: nearly every test file
// includes this header, and their bodies would build the containers' code in each of them.
std::vector<std::vector<std::string>> wordsOf(const std::vector<CommandArguments>& lists);

bool operator==(const std::vector<CommandArguments>& lists, const std::vector<std::vector<std::string>>& words);

// How GoogleTest prints an argument list in a failure.
void PrintTo(const CommandArguments& arguments, std::ostream* out);

} // namespace brindlewick
