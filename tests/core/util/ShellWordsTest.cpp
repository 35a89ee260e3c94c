// Reading shell lines: words with the shell's quotes, and a line cut into its simple commands.
#include <gtest/gtest.h>

#include "core/util/ShellWords.hpp"

using namespace brindlewick;
using Words = std::vector<std::string>;

namespace {

std::vector<Words> listed(const ShellWords::Commands& commands) {
    std::vector<Words> result;
    for (auto words : commands) result.emplace_back(words.begin(), words.end());
    return result;
}

// "$(" `depth` times, then "x".
std::string nested(std::size_t depth) {
    std::string line;
    for (std::size_t i = 0; i < depth; ++i) line += "$(";
    return line + "x";
}

// The commands of nested(depth): each level's text as one word, the innermost "x" too, but no more than 64
// levels deep; the 64th keeps the rest of the line as its word.
std::vector<Words> nestedCommands(std::size_t depth) {
    std::string line = nested(depth);
    std::vector<Words> commands;
    for (std::size_t level = 0; level <= depth && level < 64; ++level) commands.push_back({line.substr(2 * level)});
    return commands;
}

} // namespace

TEST(ShellWordsTest, SplitsLikeAPosixShellWithoutExpanding) {
    const std::pair<std::string, Words> cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"a  \t b", {"a", "b"}},
        {"'a b' c", {"a b", "c"}},
        {"''", {""}},
        {"a''b", {"ab"}},
        {R"("a\"b")", {"a\"b"}},
        {R"("a\b")", {"ab"}},
        {R"('a\b')", {"a\\b"}},
        {R"(a\ b)", {"a b"}},
        {"a \\", {"a"}},
        {"a 'b c", {"a", "b c"}},
        {R"(exec deno run "$@")", {"exec", "deno", "run", "$@"}},
        {"a;b|c", {"a;b|c"}},
        // A quote followed by a combining mark is one ordinary character, not a quote.
        {"'\u0301 b", {"'\u0301", "b"}},
        {"a\r\nb", {"a\r\nb"}},
        {"a\xFF 'b\xE2\x82'", {"a\uFFFD", "b\uFFFD"}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(ShellWords::split(line), words) << line;
}

TEST(ShellWordsTest, CutsALineIntoSimpleCommands) {
    const std::pair<std::string, std::vector<Words>> cases[] = {
        {"", {}},
        {"a  \t b", {{"a", "b"}}},
        {"a;b|c&d", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"a && b || c", {{"a"}, {"b"}, {"c"}}},
        {"a\nb", {{"a"}, {"b"}}},
        {"a \\\nb", {{"a", "b"}}},
        {";; a ;; ; b & |", {{"a"}, {"b"}}},
        {"(cd x && make)", {{"cd", "x"}, {"make"}}},
        // Quoted and escaped operators are ordinary characters.
        {R"(echo 'a; b' "c | d" e\;f "g && h")", {{"echo", "a; b", "c | d", "e;f", "g && h"}}},
        {R"(a "" b''c "d\"e")", {{"a", "", "bc", "d\"e"}}},
        {"echo 'open; x", {{"echo", "open; x"}}},
        {"echo \"open | x\\", {{"echo", "open | x"}}},
        {"a \\", {{"a"}}},
        {"$HOME ${x} a$b", {{"$HOME", "${x}", "a$b"}}},
        // Redirections keep their "&" and "|".
        {"cmd 2>&1 <&3 &>log >|f | less", {{"cmd", "2>&1", "<&3", "&>log", ">|f"}, {"less"}}},
        // A substitution stays in its word; its commands follow the command that holds it.
        {"echo $(git rev-parse HEAD) | pbcopy",
         {{"echo", "$(git rev-parse HEAD)"}, {"git", "rev-parse", "HEAD"}, {"pbcopy"}}},
        {"echo \"x $(date +%s) y\" 'z $(no)'", {{"echo", "x $(date +%s) y", "z $(no)"}, {"date", "+%s"}}},
        {"a `b c` d", {{"a", "`b c`", "d"}, {"b", "c"}}},
        {"a $(b $(c) \")\") e", {{"a", "$(b $(c) \")\")", "e"}, {"b", "$(c)", ")"}, {"c"}}},
        {"v=$(x) w", {{"v=$(x)", "w"}, {"x"}}},
        {"echo $(open | x", {{"echo", "$(open | x"}, {"open"}, {"x"}}},
        // Followed by a combining mark, a quote or an operator is an ordinary character.
        {"'\u0301;b", {{"'\u0301"}, {"b"}}},
        {"a;\u0301b", {{"a;\u0301b"}}},
        // Each level of nesting is a level of recursion: the stack would not hold 40,000.
        {nested(3), nestedCommands(3)},
        {nested(63), nestedCommands(63)},
        {nested(64), nestedCommands(64)},
        {nested(40000), nestedCommands(40000)},
    };
    ShellWords::Commands reused;
    for (const auto& [line, commands] : cases) {
        EXPECT_EQ(listed(ShellWords::Commands(line)), commands) << line;
        reused.read(line);
        EXPECT_EQ(listed(reused), commands) << "read again: " << line;
    }
}

TEST(ShellWordsTest, QuotingTellsCodeFromQuotedTextAcrossLines) {
    struct Case {
        std::string text;
        // The bytes read as code, in order.
        std::string code;
        // The quote the text ends in.
        char quote;
    };
    const Case cases[] = {
        {"a 'b' \"c\\\"d\" \\e f", "a    f", 0},
        {"x `y #z` #w", "x  #w", 0},
        {"'a\\'b", "b", 0},
        {"\"a\nb\" c", " c", 0},
        {"\\\nx", "x", 0},
        {"\"\\\n\"x", "x", 0},
        {"a 'b\nc", "a ", '\''},
    };
    for (const auto& c : cases) {
        ShellWords::Quoting quoting;
        std::string code;
        for (char byte : c.text)
            if (quoting.read(byte)) code += byte;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(quoting.quote(), c.quote) << c.text;
    }
}
