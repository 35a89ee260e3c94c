// toml++ is compiled here, once for the whole program.
#define TOML_IMPLEMENTATION
#include "core/util/TOMLText.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "core/util/DocumentError.hpp"

namespace brindlewick {

namespace {

// The length of the run of `quote` characters at `at`.
std::size_t runLength(std::string_view text, std::size_t at, char quote) {
    std::size_t end = at;
    while (end < text.size() && text[end] == quote) ++end;
    return end - at;
}

// The position just past the string that opens at `at` (basic or literal, one line or several). A string
// left open ends with the line (one line) or the text (several lines); toml++ refuses both.
std::size_t pastString(std::string_view text, std::size_t at) {
    char quote = text[at];
    bool escapes = quote == '"';
    std::size_t i = at;
    if (runLength(text, at, quote) >= 3) {
        i += 3;
        while (i < text.size()) {
            if (escapes && text[i] == '\\') {
                i += 2;
            } else if (text[i] == quote) {
                // Up to two quotes before the closing three belong to the string.
                std::size_t run = runLength(text, i, quote);
                i += run;
                if (run >= 3) break;
            } else {
                ++i;
            }
        }
        return std::min(i, text.size());
    }
    for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i)
        if (escapes && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
    return i < text.size() && text[i] == quote ? i + 1 : std::min(i, text.size());
}

} // namespace

std::size_t TOMLText::nestingBound(std::string_view text) {
    std::size_t bound = 0, header = 0, statement = 0, open = 0;
    bool lineStart = true, inHeader = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            i = pastString(text, i);
            lineStart = false;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        ++i;
        if (c == '\n') {
            inHeader = false;
            lineStart = true;
            if (open == 0) statement = 0;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') continue;
        bool startsHeader = c == '[' && lineStart && open == 0;
        lineStart = false;
        if (startsHeader) {
            inHeader = true;
            header = 0;
        }
        if (inHeader) {
            if (c == '.' || c == '[') ++header;
        } else if (c == '.') {
            ++statement;
        } else if (c == '[' || c == '{') {
            ++statement;
            ++open;
        } else if ((c == ']' || c == '}') && open > 0) {
            --open;
        }
        bound = std::max(bound, header + statement);
    }
    return bound;
}

std::string TOMLText::readableByParser(std::string_view text, const std::string& source) {
    auto byteAt = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; };
    std::size_t line = 1, lineStart = 0;
    auto refuse = [&](std::size_t at, const std::string& description) {
        std::size_t column = 1;
        for (std::size_t i = lineStart; i < at; ++i)
            if ((byteAt(i) & 0xC0) != 0x80) ++column;
        throw DocumentError(source, "TOML", DocumentError::Position{line, column}, description);
    };
    auto lineBreakAt = [&](std::size_t at) {
        if (byteAt(at) == '\n') {
            ++line;
            lineStart = at + 1;
        }
    };
    std::string rewritten;
    std::size_t copied = 0; // text[0, copied) is in `rewritten`
    enum class State { outside, comment, basic, literal, multiBasic, multiLiteral };
    State state = State::outside;
    // toml++ skips a byte order mark itself.
    const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    std::size_t i = start;
    // Where a bare value (a number, a date, true …) is read: toml++ takes everything up to a value terminator as
    // part of it, "=" and quotes too, and asks about each character, so no string starts inside it. Arrays and
    // inline tables opened in values are stacked to tell a value's place from a key's.
    std::vector<char> brackets;
    bool valueNext = false, inBareValue = false;
    while (i < text.size()) {
        const unsigned char c = byteAt(i);
        switch (state) {
        case State::outside:
            if (inBareValue) {
                if (std::string_view(" \t\r\n\v\f,]}#").find(static_cast<char>(c)) != std::string_view::npos)
                    inBareValue = false;
                else if (c == '"' || c == '\'')
                    refuse(i, "a quote follows a bare value");
            }
            if (inBareValue) {
                if (c >= 0x80) refuse(i, "a character beyond ASCII stands outside a string or comment");
            } else if (c == '#') {
                state = State::comment;
            } else if (c == '"' || c == '\'') {
                // A string starts a line or follows a blank, "=", "[", "{", "," or a key's "."; glued to a bare
                // value (1"é") toml++ reads the quote as part of that value and asks about what follows it.
                const unsigned char before = i > start ? byteAt(i - 1) : '\n';
                if (std::string_view(" \t\r\n=[{,.").find(static_cast<char>(before)) == std::string_view::npos)
                    refuse(i, "a quote follows a bare value");
                bool multi = runLength(text, i, static_cast<char>(c)) >= 3;
                state = c == '"' ? (multi ? State::multiBasic : State::basic)
                                 : (multi ? State::multiLiteral : State::literal);
                if (multi) i += 2;
                valueNext = false;
            } else if (c >= 0x80) {
                refuse(i, "a character beyond ASCII stands outside a string or comment");
            } else if (c == '=') {
                valueNext = true;
            } else if (c == '[') {
                // An array where a value stands; a table header elsewhere.
                if (valueNext || (!brackets.empty() && brackets.back() == '[')) {
                    brackets.push_back('[');
                    valueNext = true;
                }
            } else if (c == '{') {
                brackets.push_back('{');
                valueNext = false;
            } else if (c == ',') {
                valueNext = !brackets.empty() && brackets.back() == '[';
            } else if (c == ']' || c == '}') {
                if (!brackets.empty()) brackets.pop_back();
                valueNext = false;
            } else if (c == '\n') {
                if (brackets.empty()) valueNext = false;
            } else if (c != ' ' && c != '\t' && c != '\r' && valueNext) {
                inBareValue = true;
                valueNext = false;
            }
            break;
        case State::comment:
            if (c == '\n') state = State::outside;
            break;
        case State::basic:
            if (c == '\\' && byteAt(i + 1) != '\n')
                ++i;
            else if (c == '"' || c == '\n')
                state = State::outside;
            break;
        case State::literal:
            if (c == '\'' || c == '\n') state = State::outside;
            break;
        case State::multiBasic:
        case State::multiLiteral: {
            const char quote = state == State::multiBasic ? '"' : '\'';
            if (c == static_cast<unsigned char>(quote)) {
                std::size_t run = runLength(text, i, quote);
                if (run >= 3) state = State::outside;
                i += run;
                continue;
            }
            if (state == State::multiLiteral || c != '\\') break;
            std::size_t next = i + 1;
            if (byteAt(next) >= 0x80) refuse(next, "a character beyond ASCII follows a backslash");
            if (byteAt(next) != ' ' && byteAt(next) != '\t' && byteAt(next) != '\r' && byteAt(next) != '\n') {
                i += 2; // an escape; its own characters are ASCII or refused by toml++
                continue;
            }
            // A line-ending backslash: blanks, the line break, then blanks and line breaks are skipped.
            while (byteAt(next) == ' ' || byteAt(next) == '\t') ++next;
            if (byteAt(next) >= 0x80) refuse(next, "a character beyond ASCII follows a backslash");
            while (byteAt(next) == ' ' || byteAt(next) == '\t' || byteAt(next) == '\r' || byteAt(next) == '\n')
                lineBreakAt(next++);
            if (byteAt(next) >= 0x80) {
                auto at = static_cast<std::int32_t>(next);
                UChar32 character = 0;
                U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()),
                        character);
                // Bytes that are not UTF-8 stay: toml++ refuses them before it asks anything of them.
                if (character >= 0) {
                    rewritten.append(text.substr(copied, next - copied));
                    rewritten += fmt::format("\\U{:08X}", static_cast<std::uint32_t>(character));
                    copied = static_cast<std::size_t>(at);
                }
            }
            i = next;
            continue;
        }
        }
        lineBreakAt(i);
        ++i;
    }
    if (copied == 0) return std::string(text);
    rewritten.append(text.substr(copied));
    return rewritten;
}

toml::table TOMLText::parse(std::string_view text, const std::string& source) {
    if (nestingBound(text) > maximumNesting)
        throw DocumentError(source, "TOML", std::nullopt,
                            "nested more than " + std::to_string(maximumNesting) + " levels deep");
    std::string readable = readableByParser(text, source);
    try {
        return toml::parse(readable, source);
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        throw DocumentError(source, "TOML", DocumentError::Position{begin.line, begin.column},
                            std::string(error.description()));
    }
}

std::vector<std::pair<std::string, const toml::node*>> TOMLText::membersInOrder(const toml::table& table) {
    struct Member {
        toml::source_position position;
        std::pair<std::string, const toml::node*> entry;
    };
    std::vector<Member> members;
    for (const auto& [key, node] : table) members.push_back({key.source().begin, {std::string(key.str()), &node}});
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.position < b.position; });
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (auto& member : members) entries.push_back(std::move(member.entry));
    return entries;
}

} // namespace brindlewick
