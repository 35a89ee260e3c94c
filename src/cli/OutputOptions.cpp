#include "cli/OutputOptions.hpp"

#include <algorithm>

#include "cli/CommandLine.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

void OutputOptions::declare(CLI::App& command) {
    command.add_flag("--json", json,
                     tr("Print machine-readable JSON instead of tables.",
                        "Maschinenlesbares JSON statt Tabellen ausgeben."));
    command.add_flag("--compact", compact,
                     tr("With --json: print compact single-line JSON.",
                        "Mit --json: kompaktes einzeiliges JSON ausgeben."));
}

void ActionOptions::declare(CLI::App& command) {
    command.add_flag("--json", json,
                     tr("Stream NDJSON log events instead of human-readable output.",
                        "NDJSON-Log-Events statt lesbarer Ausgabe streamen."));
    addYesFlag(command, yes);
}

void addYesFlag(CLI::App& command, bool& yes) {
    command.add_flag("-y,--yes", yes, tr("Do not ask for confirmation.", "Nicht nachfragen."));
}

std::string managerOptionHelp() {
    return tr("Only this manager (repeatable).", "Nur dieser Manager (mehrfach möglich).");
}

CLI::Option* addManagerOption(CLI::App& command, std::vector<ManagerKind>& managers,
                              const std::string& help) {
    std::vector<std::string> ids;
    for (ManagerKind kind : ManagerKinds::allCases())
        ids.push_back(ManagerKinds::rawValue(kind));
    CLI::Option* option = command.add_option_function<std::vector<std::string>>(
        "-m,--manager",
        [&managers](const std::vector<std::string>& values) {
            managers.clear();
            for (const auto& value : values)
                if (auto kind = ManagerKinds::fromRawValue(value)) managers.push_back(*kind);
        },
        help);
    option->allow_extra_args(false);
    option->check(valueChoice(ids));
    return option;
}

CLI::Option* addTimeoutOption(CLI::App& command, int& timeout) {
    // Whole decimal seconds only: the parser's own number reading would take "0x3" as hex and "010" as octal.
    return command
        .add_option_function<std::string>(
            "--timeout", [&timeout](const std::string& value) { timeout = std::stoi(value); },
            tr("Timeout per package-manager command, in seconds.", "Zeitlimit pro Paketmanager-Befehl in Sekunden."))
        ->check(CLI::Validator(
            [](std::string& input) -> std::string {
                bool digits = !input.empty() && input.size() <= 9 &&
                              std::all_of(input.begin(), input.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (digits) {
                    int seconds = std::stoi(input);
                    if (seconds >= 1 && seconds <= 86400) return {};
                }
                return "Value " + input + " not in range [1 - 86400]";
            },
            "INT in [1 - 86400]"))
        ->type_name("INT")
        ->default_str("120");
}

} // namespace brindlewick
