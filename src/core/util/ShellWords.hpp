#pragma once
// Splitting one command line into words the way a POSIX shell quotes them: single and double quotes,
// backslash escapes, blanks and tabs between words. Nothing is expanded and no operator is known: $@, ";"
// and "|" are ordinary characters. Used to read the exec line of Deno's wrapper scripts and the install specs
// recorded from them.
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::ShellWords {

// The words of the line, walked by user-perceived characters (a quote followed by a combining mark is an
// ordinary character). Inside double quotes a backslash escapes any following character; inside single quotes
// it is an ordinary character. An empty pair of quotes is an empty word; a quote still open at the end keeps
// what it collected; a trailing lone backslash is dropped. Never fails.
std::vector<std::string> split(std::string_view line);

} // namespace brindlewick::ShellWords
