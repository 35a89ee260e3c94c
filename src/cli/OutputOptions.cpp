/*
 * Declares the flags that several commands share and turns their text into typed values. The
 * declare and add functions bind options to variables owned by the caller, which must therefore
 * live until the command line has been parsed and the command has run. Values are checked by the
 * parser, so the callbacks here only convert them.
 */
#include "cli/OutputOptions.hpp"

#include <algorithm>

#include "cli/CommandLine.hpp"
#include "models/L10n.hpp"
#include "models/ScanReport.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

void OutputOptions::declare(cli::App& command) {
    command.add_flag(
        "--json", json,
        tr("Print machine-readable JSON instead of tables.", "Maschinenlesbares JSON statt Tabellen ausgeben."));
    command.add_flag(
        "--compact", compact,
        tr("With --json: print compact single-line JSON.", "Mit --json: kompaktes einzeiliges JSON ausgeben."));
}

// The report is encoded straight into the output stream; the newline and the flush come after the
// last package.
void OutputOptions::printScanJSON(const Context& context, const ScanReport& report) const {
    std::ostream& out = context.output();
    encodeTo(out, report, !compact);
    out << "\n" << std::flush;
}

void ActionOptions::declare(cli::App& command) {
    command.add_flag("--json", json,
                     tr("Stream NDJSON log events instead of human-readable output.",
                        "NDJSON-Log-Events statt lesbarer Ausgabe streamen."));
    addYesFlag(command, yes);
}

void addYesFlag(cli::App& command, bool& yes) {
    command.add_flag("-y,--yes", yes, tr("Do not ask for confirmation.", "Nicht nachfragen."));
}

std::string managerOptionHelp() {
    return tr("Only this manager (repeatable).", "Nur dieser Manager (mehrfach möglich).");
}

// A set drops repeats, so npm, npm, brew gives two managers. No option gives nullopt and not an
// empty set, which would read as "no manager at all".
std::optional<std::set<ManagerKind>> managerSelection(const std::vector<ManagerKind>& managers) {
    if (managers.empty()) return std::nullopt;
    return std::set<ManagerKind>(managers.begin(), managers.end());
}

// The accepted values are built from the list of managers, so a new manager kind becomes a valid
// value without a change here.
cli::Option* addManagerOption(cli::App& command, std::vector<ManagerKind>& managers, const std::string& help) {
    std::vector<std::string> ids;
    for (ManagerKind kind : ManagerKinds::allCases()) ids.push_back(ManagerKinds::rawValue(kind));
    cli::Option* option = command.add_option_function<std::vector<std::string>>(
        "-m,--manager",
        [&managers](const std::vector<std::string>& values) {
            // Emptied first, so the callback replaces the earlier content and a second call cannot
            // store the values twice.
            managers.clear();
            for (const auto& value : values)
                if (auto kind = ManagerKinds::fromRawValue(value)) managers.push_back(*kind);
        },
        help);
    // Each -m takes a single value; a word after it is left for the command's other arguments.
    option->allow_extra_args(false);
    option->check(valueChoice(ids));
    return option;
}

// Text that cannot be read becomes 0, which lies outside the accepted range of 1 to 86,400. The
// text "120" is only given to the option here; the variable's own starting value is set by the
// caller.
cli::Option* addTimeoutOption(cli::App& command, int& timeout) {
    // Whole decimal seconds only: the parser's own number reading would take "0x3" as hex and "010" as octal.
    return command
        .add_option_function<std::string>(
            "--timeout",
            [&timeout](const std::string& value) { timeout = static_cast<int>(numbers::decimal(value).value_or(0)); },
            tr("Timeout per package-manager command, in seconds.", "Zeitlimit pro Paketmanager-Befehl in Sekunden."))
        ->check(wholeNumberIn(1, 86400))
        ->default_str("120");
}

} // namespace brindlewick
