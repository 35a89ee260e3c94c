#pragma once
// The shell form of words that are shown to a person or recorded for later (install specs). Nothing here
// runs a shell; quoting only has to survive a later split into the same words.
#include <string>

namespace brindlewick {

// The text between single quotes, every single quote inside written as '\''.
std::string shellQuote(const std::string& text);

// The text unchanged when it is not empty and consists only of a-z, A-Z, 0-9 and @ % + = : , . / _ -;
// otherwise shellQuote(text).
std::string shellQuoteIfNeeded(const std::string& text);

} // namespace brindlewick
