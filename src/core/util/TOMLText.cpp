// toml++ is compiled here, once for the whole program.
#define TOML_IMPLEMENTATION
#include "core/util/TOMLText.hpp"

#include <algorithm>

#include "core/util/DocumentError.hpp"

namespace brindlewick {

namespace {

// The length of the run of `quote` characters at `at`.
std::size_t runLength(std::string_view text, std::size_t at, char quote) {
    std::size_t end = at;
    while (end < text.size() && text[end] == quote)
        ++end;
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
            while (i < text.size() && text[i] != '\n')
                ++i;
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

toml::table TOMLText::parse(std::string_view text, const std::string& source) {
    if (nestingBound(text) > maximumNesting)
        throw DocumentError(source, "TOML", std::nullopt,
                            "nested more than " + std::to_string(maximumNesting) + " levels deep");
    try {
        return toml::parse(text, source);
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
    for (const auto& [key, node] : table)
        members.push_back({key.source().begin, {std::string(key.str()), &node}});
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.position < b.position; });
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (auto& member : members)
        entries.push_back(std::move(member.entry));
    return entries;
}

} // namespace brindlewick
