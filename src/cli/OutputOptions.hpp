#pragma once
// The option groups that several commands share, so the same flags mean the same everywhere:
// - OutputOptions (--json, --compact) of the commands that print a report, with the printing of one JSON
//   document;
// - ActionOptions (--json as an event stream, -y/--yes) of the commands that change something;
// - the repeatable manager filter -m/--manager, whose values are manager ids (exact raw values).
// Help texts are chosen in the language in force when the option is declared.
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "core/Context.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct ScanReport;

struct OutputOptions {
    bool json = false;
    bool compact = false;

    void declare(cli::App& command);

    // Writes the value as one JSON document (pretty unless --compact) and a newline to standard output.
    // Does not look at `json`. An encoding failure is thrown before anything is written.
    // printJSON for a scan report, whose packages are written one by one as they are encoded (ScanReport's
    // encodeTo): the same text, never held whole. An encoding failure can then come after a part was written.
    void printScanJSON(const Context& context, const ScanReport& report) const;
    template <class T> void printJSON(const Context& context, const T& value) const {
        std::string document = BrindlewickJSON::encode(value, !compact) + "\n";
        context.output() << document << std::flush;
    }
};

struct ActionOptions {
    bool json = false;
    bool yes = false;

    void declare(cli::App& command);
};

// The -y/--yes flag with the shared help, for commands that declare it without ActionOptions.
void addYesFlag(cli::App& command, bool& yes);

// "Only this manager (repeatable)." in the current language.
std::string managerOptionHelp();
// Declares -m/--manager: every occurrence takes one manager id, stored in order (repeats kept); any other
// text is a usage error.
cli::Option* addManagerOption(cli::App& command, std::vector<ManagerKind>& managers,
                              const std::string& help = managerOptionHelp());
// The managers named with -m/--manager as a set, or nothing (every manager) when the option was not given.
std::optional<std::set<ManagerKind>> managerSelection(const std::vector<ManagerKind>& managers);

// Declares --timeout <seconds>, the time limit per package-manager command: a whole number from 1 to 86,400
// (one day), default 120. Zero or a negative number would end every command at once, so any other value,
// or one too large to read, is a usage error naming the option.
cli::Option* addTimeoutOption(cli::App& command, int& timeout);

} // namespace brindlewick
