/*
 * Quotes words for a POSIX shell and joins them into a line, leaving plain words bare.
 */
#include "core/util/ShellQuote.hpp"

namespace brindlewick {

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {
bool isSafe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '_':
    case '-':
        return true;
    default:
        return false;
    }
}
} // namespace

std::string shellQuoteIfNeeded(const std::string& text) {
    // Without quotes an empty word would vanish from the command line.
    if (text.empty()) return shellQuote(text);
    for (char c : text)
        if (!isSafe(static_cast<unsigned char>(c))) return shellQuote(text);
    return text;
}

std::string shellJoined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        // Comparing addresses, not texts, gives a later duplicate of the first word its blank too.
        if (&word != &words.front()) line += ' ';
        line += shellQuoteIfNeeded(word);
    }
    return line;
}

} // namespace brindlewick
