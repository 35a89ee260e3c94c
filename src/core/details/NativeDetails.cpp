// What the core managers themselves report about one installed package: Homebrew's JSON record, `gem
// specification`, `port info`, `pip show`, pipx's and Cargo's bookkeeping, Composer's JSON, the package's
// package.json, uv's receipt, `mas info` and the app's Info.plist. Every command runs through the manager
// context (its time limit, exit code 0 only); anything that fails only leaves its section out.
#include <nlohmann/json.hpp>

#include "core/Context.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/details/SectionBuilders.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace DetailSections;

namespace {

// An identifier from a scan that could read as an option never reaches an argument list.
bool safeOperand(const std::string& identifier) {
    // The empty test has to come first, since front() on an empty string is undefined. The last
    // test compares the identifier with its own cleaned form, so "wget" passes while "-wget" and a
    // "wget" followed by a line break are refused.
    return !identifier.empty() && identifier.front() != '-' && text::withoutControlCharacters(identifier) == identifier;
}

// The command's standard output, or nothing when it could not run, timed out or exited with another code.
std::optional<std::string> output(const ManagerContext& context, const std::vector<std::string>& arguments) {
    try {
        return context.run(arguments, {0}, {}).stdoutString();
    } catch (...) {
        // Every failure ends as an absent value here, so one broken manager command costs its own
        // section and not the other details of the package.
        return std::nullopt;
    }
}

// The command line shown as the section's source is built from the same executable and arguments
// that are run, so the two cannot drift apart.
std::vector<DetailSection> commandText(const std::string& title, const ManagerContext& context,
                                       const std::vector<std::string>& arguments) {
    return textSection(title, commandLine(context.executable, arguments), output(context, arguments));
}

// Like commandText, but the output goes on as JSON and `pick` selects the part of the document
// worth showing; a picker that returns nothing has found no matching record.
std::vector<DetailSection> commandJSON(const std::string& title, const ManagerContext& context,
                                       const std::vector<std::string>& arguments, const Picker& pick) {
    return jsonSection(title, commandLine(context.executable, arguments), output(context, arguments), pick);
}

} // namespace

// Homebrew's v2 JSON wraps its answer in an object with one array for formulae and one for casks,
// so the record of the single package asked for is the first element of "formulae".
std::vector<DetailSection> HomebrewFormulaAdapter::nativeDetails(const ManagedPackage& package,
                                                                 const ManagerContext& context) const {
    if (!safeOperand(package.identifier())) return {};
    return commandJSON("Homebrew", context, {"info", "--json=v2", package.identifier()}, first("formulae"));
}

std::vector<DetailSection> HomebrewCaskAdapter::nativeDetails(const ManagedPackage& package,
                                                              const ManagerContext& context) const {
    // The --cask switch is needed because a formula and a cask may share a name; without it
    // Homebrew could answer for the formula and leave "casks" empty.
    if (!safeOperand(package.identifier())) return {};
    return commandJSON("Homebrew Cask", context, {"info", "--json=v2", "--cask", package.identifier()}, first("casks"));
}

std::vector<DetailSection> GemAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext& context) const {
    if (!safeOperand(package.identifier())) return {};
    // Several versions of a gem can be installed side by side, so the version is named to get the
    // specification of the one this package stands for.
    return commandText("RubyGems", context,
                       {"specification", package.identifier(), "--version", package.installedVersion});
}

std::vector<DetailSection> MacPortsAdapter::nativeDetails(const ManagedPackage& package,
                                                          const ManagerContext& context) const {
    if (!safeOperand(package.identifier())) return {};
    return commandText("MacPorts", context, {"info", package.identifier()});
}

std::vector<DetailSection> PipAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext& context) const {
    if (!safeOperand(package.identifier())) return {};
    return commandText("pip", context, {"show", "--verbose", "--files", package.identifier()});
}

// The command lists all of pipx's environments, and the package's own is looked up in the result
// afterwards. The identifier serves only as a JSON key and never becomes an argument, which is why
// it isn't tested with safeOperand.
std::vector<DetailSection> PipxAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext& context) const {
    std::string identifier = package.identifier();
    return commandJSON("pipx", context, {"list", "--json"}, [identifier](const json& value) -> std::optional<json> {
        // Each level is tested before it is entered, so output of another shape gives no record
        // instead of an exception from the JSON library.
        if (!value.is_object()) return std::nullopt;
        auto venvs = value.find("venvs");
        if (venvs == value.end() || !venvs->is_object()) return std::nullopt;
        auto own = venvs->find(identifier);
        if (own == venvs->end()) return std::nullopt;
        return *own;
    });
}

std::vector<DetailSection> ComposerAdapter::nativeDetails(const ManagedPackage& package,
                                                          const ManagerContext& context) const {
    if (!safeOperand(package.identifier())) return {};
    // "global" asks about Composer's global project instead of one in the current directory, and
    // --no-interaction keeps a question from holding the command until its time limit.
    return commandJSON("Composer", context,
                       {"global", "show", package.identifier(), "--format=json", "--no-interaction"}, whole());
}

std::vector<DetailSection> NpmAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    // Runs no command: the package's folder comes from the scan's metadata, and without that entry
    // there is no file to look for.
    auto path = package.metadataEntry("path");
    if (!path) return {};
    fs::path file = fs::path(*path) / "package.json";
    return jsonSection("package.json", file.string(), readFile(file), whole());
}

std::vector<DetailSection> UvToolAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto path = package.metadataEntry("path");
    if (!path) return {};
    fs::path file = fs::path(*path) / "uv-receipt.toml";
    auto bytes = readFile(file);
    // The receipt is TOML and is shown as plain text without being parsed, so bytes that are not
    // valid UTF-8 are refused before they reach the section.
    if (!bytes || !text::isValidUTF8(*bytes)) return {};
    return textSection("uv-receipt.toml", file.string(), bytes);
}

std::vector<DetailSection> CargoAdapter::nativeDetails(const ManagedPackage& package,
                                                       const ManagerContext& context) const {
    // The environment and home folder needed to find Cargo's files come from the outer context, so
    // without one there is nothing to read.
    if (!context.context) return {};
    const Context& outside = *context.context;
    // CARGO_HOME takes precedence when it is set, as it does for Cargo itself; ".cargo" in the
    // home folder is the default.
    fs::path home = outside.environment.has("CARGO_HOME") ? fs::path(*outside.environment.get("CARGO_HOME"))
                                                         : outside.homeDirectory / ".cargo";
    fs::path file = home / ".crates2.json";
    // Cargo's keys hold name, version and source, such as "ripgrep 14.1.0 (registry+…)". The
    // trailing space ends the name, so "cargo-edit" does not match a key that starts with
    // "cargo-edit-extra ".
    std::string prefix = package.identifier() + " ";
    return jsonSection("Cargo", file.string(), readFile(file), [prefix](const json& value) -> std::optional<json> {
        if (!value.is_object()) return std::nullopt;
        auto installs = value.find("installs");
        if (installs == value.end() || !installs->is_object()) return std::nullopt;
        // The match is returned as an object with its one key kept, because the version and source
        // stand in the key and not in the value.
        for (auto it = installs->begin(); it != installs->end(); ++it)
            if (text::startsWith(it.key(), prefix)) return json{{it.key(), it.value()}};
        return std::nullopt;
    });
}

std::vector<DetailSection> MasAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext& context) const {
    std::vector<DetailSection> sections;
    // An unusable identifier drops only the command's section; the app's Info.plist is found
    // through the usage hints and can still be shown.
    if (safeOperand(package.identifier())) sections = commandText("Mac App Store", context, {"info", package.identifier()});
    // With an outer context the hints come from an adapter built on that context, so they follow
    // its settings; otherwise this adapter answers itself.
    UsageHints hints = context.context ? MasAdapter(*context.context).usageHints(package, context.executable)
                                       : usageHints(package, context.executable);
    for (const auto& bundle : hints.apps) {
        auto plist = plistSection("Info.plist", bundle / "Contents/Info.plist");
        sections.insert(sections.end(), plist.begin(), plist.end());
    }
    return sections;
}

} // namespace brindlewick
