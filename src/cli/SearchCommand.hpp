#pragma once
// `search <word>…`: asks every package manager that can search at once and prints one ranked table of hits
// with the package IDs `install` accepts, or the whole report as one JSON document. A manager that fails
// does not fail the command: its error is a warning (and stays in the JSON report).
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "cli/OutputOptions.hpp"
#include "core/output/Terminal.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/SearchResult.hpp"

namespace brindlewick {

class CommandLine;
class SearchService;
struct Context;

struct SearchCommand {
    std::vector<std::string> query;
    std::vector<ManagerKind> managers;
    int limit = 10;
    OutputOptions output;

    void declare(cli::App& command);
    // The words joined by one blank, blanks and tabs at both ends removed (line breaks stay).
    std::string term() const;
    // Throws ValidationError (a usage error) for an empty term, a limit outside 1…100, a manager that
    // cannot be searched, or a term beginning with "-" that a chosen manager cannot take.
    void validate(const SearchService& service) const;
    // Searches and prints; exit code 0 whatever the managers did.
    void run(Context& context) const;
};

namespace SearchRenderer {
// The table of hits, an empty line, the adapters' notes (each once, followed by an empty line) and the
// footer with the counts per manager; no final line break.
std::string render(const SearchReport& report, std::optional<int> width, bool colors, Terminal::ColorDepth depth);
} // namespace SearchRenderer

// Registers `search` under the root.
void registerSearchCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
