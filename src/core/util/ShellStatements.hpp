#pragma once
// Which lines of a shell start-up file are whole simple statements at the top level: lines that can be
// turned into a comment without changing how the rest of the file parses. A line inside an if/for/while/
// case block, a function body, a brace or parenthesis group, a multi-line string or a here-document, and a
// line that continues another or is continued (a trailing "\", "|", "&&" or "||") is not one.
//
// The reading is deliberately cautious: whatever it does not understand (an unmatched "fi", a zsh short
// loop without "done") makes every later line not simple, so an unusual file loses candidates, never its
// structure. The caller still checks the edited file with the shell's own parser.
#include <string_view>
#include <vector>

namespace brindlewick::ShellStatements {

// One flag per line of `text` split at "\n" (the pieces numbered from 1 are flags[0], flags[1] …).
std::vector<bool> simpleLines(std::string_view text);

} // namespace brindlewick::ShellStatements
