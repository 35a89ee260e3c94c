// Reading shell lines: words with the shell's quotes, and a line cut into its simple commands.
#include <gtest/gtest.h>

#include "core/util/ShellWords.hpp"

using namespace brindlewick;
using Words = std::vector<std::string>;

namespace {

std::vector<Words> listed(const ShellWords::Commands& commands) {
    std::vector<Words> result;
    for (auto words : commands)
        result.emplace_back(words.begin(), words.end());
    return result;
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
    for (const auto& [line, words] : cases)
        EXPECT_EQ(ShellWords::split(line), words) << line;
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
    };
    ShellWords::Commands reused;
    for (const auto& [line, commands] : cases) {
        EXPECT_EQ(listed(ShellWords::Commands(line)), commands) << line;
        reused.read(line);
        EXPECT_EQ(listed(reused), commands) << "read again: " << line;
    }
}
