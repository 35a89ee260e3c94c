/*
 * Puts words into single quotes for a POSIX shell, leaving plain ones as they are.
 */
#include "core/actions/ShellQuote.hpp"

namespace brindlewick {

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string shellQuoteIfNeeded(const std::string& text) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
    };
    // Unquoted, an empty word would vanish from the line; it is written as ''.
    if (text.empty()) return shellQuote(text);
    for (char c : text)
        if (!plain(c)) return shellQuote(text);
    return text;
}

} // namespace brindlewick
