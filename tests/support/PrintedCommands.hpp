#pragma once
// The command lines the tool prints for a person to type or paste ("Update with: brindlewick update-managers -m
// npm", "`brindlewick resume --discard`"), and whether each one does, when typed, what a command line does: a
// POSIX shell reads it without a syntax error, and the tool's own parser takes the words the shell hands over
// without a usage error. Every run of the built binary in the suite (runBinary, runConfined) checks the
// commands its output offers, so that a hint that cannot run as printed fails the test that printed it.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::testing {

// The command lines an output offers: each "brindlewick" word that starts a line or follows a blank, a colon,
// an opening bracket or a backquote, and is followed by a blank and a command word, up to the closing backquote
// when one opened it, else to the end of its line or a " · " or " – " that goes on with other text (a full stop
// or an unopened bracket at its end is the sentence's). Usage lines, templates with placeholders and "$ " lines
// (a command that ran, shown as it ran) offer nothing. Text in a help page, a handbook chapter or a completion
// script describes commands rather than offering one (its placeholders such as <id> are no words to type), and
// a JSON document is checked by its own schema: the arguments name those runs, which offer nothing here.
std::vector<std::string> printedCommands(const std::string& output);
bool offersCommands(const std::vector<std::string>& arguments);

// Why the command line would fail when typed: the shell's syntax error, or the parser's message with its exit
// code. Nothing when it parses as printed. The command is parsed, never run.
std::optional<std::string> whyPrintedCommandFails(const std::string& commandLine,
                                                  const std::map<std::string, std::string>& environment);

// Adds a test failure for each command of the output that fails as typed, naming the run that printed it.
void expectPrintedCommandsParse(const std::vector<std::string>& arguments, const std::string& output,
                                const std::map<std::string, std::string>& environment);

} // namespace brindlewick::testing
