#pragma once
// `changes <package> [--full]`: what changed between the installed and the newest version of one installed
// package — the release notes the release-notes service finds, as a short text report or, with --json, as
// the ReleaseNotes record. Only reads.
#include <optional>
#include <string>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "cli/OutputOptions.hpp"
#include "core/output/Terminal.hpp"
#include "models/ReleaseNotes.hpp"

namespace brindlewick {

class CommandLine;
struct Context;
class ManagedPackage;

struct ChangesCommand {
    // Body lines shown per release without --full.
    static constexpr std::size_t shortBodyLines = 12;

    std::string package;
    bool full = false;
    OutputOptions output;

    void declare(cli::App& command);
    // Throws the package ID's ValidationError before scanning, and CLIError when the scan does not list
    // the package. Failures of the release sources never end the command: they are the record's note.
    void run(Context& context) const;

    // The text report: header, up-to-date line, releases (bodies cut to shortBodyLines unless `full`), note
    // and links. Text from outside is printed without terminal control characters. Ends with a line feed.
    static std::string report(const ReleaseNotes& notes, const ManagedPackage& package, bool full, bool colors,
                              Terminal::ColorDepth depth);
    // A release's day as every day is shown ("2025-03-02"), in the process's time zone.
    static std::string releaseDay(Date date);
};

// Registers `changes` under the root.
void registerChangesCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
