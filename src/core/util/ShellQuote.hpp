#pragma once
// The one quoting rule for POSIX shells (sh, bash, zsh): command lines shown to a person (dry runs,
// confirmations, the history, the announcement line of a run), the scripts the tool writes for /bin/sh (the
// administrator run, the askpass helper) and the sh, bash and zsh completion scripts. Planned commands
// themselves are started with their argument vector and never pass through a shell.
#include <string>
#include <vector>

namespace brindlewick {

// The text in single quotes; every single quote inside becomes '\'' so that a POSIX shell reads the
// original text back.
std::string shellQuote(const std::string& text);

// The text unchanged when it is not empty and consists only of ASCII letters, digits and the characters
// @ % + = : , . / _ - ; otherwise shellQuote(text). Anything else — a blank, a tilde, a glob or shell
// operator, a backquote, $, !, #, braces, quotes, any non-ASCII character — forces the quotes.
std::string shellQuoteIfNeeded(const std::string& text);

// The words through shellQuoteIfNeeded, joined by single blanks: words of a command line as a person reads
// and could paste them. Empty for no words.
std::string shellJoined(const std::vector<std::string>& words);

} // namespace brindlewick
