#pragma once
// `info <package-id>`: everything the tool knows about one installed package – its record, dependents,
// usage and size, its files with their signature and what its manager reports – as a sectioned text or as
// one JSON document. Reads only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindlewick::cli {
class App;
class Option;
} // namespace brindlewick::cli

#include "cli/OutputOptions.hpp"
#include "core/output/Terminal.hpp"
#include "models/PackageDetails.hpp"

namespace brindlewick {

class CommandLine;
struct Context;

struct InfoCommand {
    std::string package;
    OutputOptions output;

    void declare(cli::App& command);
    // Throws ValidationError for an ID that is not <manager>:<name>.
    void validate() const;
    // Throws CLIError "<id> is not installed." when the scan does not hold the package.
    void run(Context& context) const;
};

namespace PackageFieldList {
// The rows of the Overview section: ID, manager (with its version), identifier, versions, outdated, pinned,
// homepage.
std::vector<std::pair<std::string, std::string>> overview(const ManagedPackage& package,
                                                          const std::optional<ManagerStatus>& manager);
} // namespace PackageFieldList

namespace DetailsRenderer {
// The sectioned text, lines joined with "\n" and no final line break. Text that came from outside (names,
// descriptions, metadata, the manager's report) is shown without terminal control characters.
std::string render(const PackageDetails& details, bool colors, Terminal::ColorDepth depth);
} // namespace DetailsRenderer

// Registers `info` under the root.
void registerInfoCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
