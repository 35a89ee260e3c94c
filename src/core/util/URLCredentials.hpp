#pragma once
// Keeping secrets out of what we show and record: command lines, environment listings, errors, the history.
#include <string>

namespace brindlewick {

// Replaces the user information of every web address in text ("scheme://user:password@",
// "scheme://token@") by "***": a user part alone is often a token, and a user name can be one's own name.
std::string maskURLCredentials(const std::string& text);

} // namespace brindlewick
