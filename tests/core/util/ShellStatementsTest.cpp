/*
 * Checks which lines of a shell text count as complete statements outside any block, string or
 * here-document. Each text is turned into one letter per line and compared with the expected
 * letters, so a wrong result shows which line was misjudged.
 */
#include <gtest/gtest.h>

#include "core/util/ShellStatements.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;

namespace {

// "S" for a simple line, "-" for any other, one letter per line of the text.
std::string flags(const std::string& text) {
    std::string result;
    for (bool simple : ShellStatements::simpleLines(text)) result += simple ? 'S' : '-';
    return result;
}

} // namespace

TEST(ShellStatements, OnlyWholeTopLevelStatementsAreSimple) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A line that opens, continues or closes something longer is "-" too: an if block of three
    // lines followed by an export gives "---S", while the same if on one line is "S". A newline at
    // the very end adds an empty line, which is simple, so two statements give "SSS". Where a
    // block's start and end do not match up, as with a lone "fi", the lines after it stay "-",
    // even a plain export.
    const Case cases[] = {
        {"plain statements", "export PATH=/opt/local/bin:$PATH\n  alias ll='ls -l'\n", "SSS"},
        {"a one-line if is whole", "if [ -d /opt/local ]; then export A=1; fi\nexport B=2", "SS"},
        {"inside an if block", "if [ -d /opt/local ]; then\n  export PATH=/opt/local/bin:$PATH\nfi\nexport B=2",
         "---S"},
        {"inside loops and case",
         "for d in a b; do\n  echo $d\ndone\nwhile true; do\n break\ndone\ncase $x in\n  a) echo "
         "a;;\nesac\nexport Z=1",
         "---------S"},
        {"a function body", "f() {\n  export PATH=/opt/local/bin\n}\nexport Z=1", "---S"},
        {"a function body after the keyword", "function f {\n  export PATH=/opt/local/bin\n}\nexport Z=1", "---S"},
        {"the keyword with parentheses", "function f() {\n  export PATH=/opt/local/bin\n}\nexport Z=1", "---S"},
        {"continued lines", "export PATH=/opt/local/bin:\\\n$PATH\nexport Z=1", "--S"},
        {"a pipe or && at the end continues", "echo a |\n  grep a\n[ -d x ] &&\n  export Z=1\nexport Y=2", "----S"},
        {"a string over several lines", "export A=\"one\ntwo\"\nexport B=3", "--S"},
        {"a here-document", "cat <<EOF > x\nexport PATH=/opt/local\nEOF\nexport B=3", "---S"},
        {"a here-document with <<- and quotes", "cat <<-'END'\n\t/opt/local\n\tEND\nexport B=3", "---S"},
        {"a zsh array assignment", "path=(/opt/local/bin $path)\nexport B=3", "SS"},
        {"command substitution", "export P=$(brew --prefix)\nexport Q=\"$(dirname $(which port))\"", "SS"},
        {"an unmatched fi loses every later line", "fi\nexport B=3", "--"},
        {"a zsh short loop without done loses every later line", "for x (a b) print $x\nexport B=3", "--"},
        {"a comment with keywords changes nothing", "export A=1 # if then fi done\nexport B=2", "SS"},
        {"keywords as arguments are no blocks", "echo if for done\nexport B=2", "SS"},
    };
    for (const auto& c : cases) EXPECT_EQ(flags(c.text), c.expected) << c.name;
}
