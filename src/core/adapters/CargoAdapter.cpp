/*
 * Turns the text of `cargo install --list` into packages and builds the argument lists that change
 * them. parse() joins a crate's executables into one metadata string, "apps", which usageHintsIn()
 * later splits again, so both must use the same ", " separator. The Cargo home is worked out once,
 * in the constructor taking a context, and usageHints() relies on it. Crate names go after "--" in
 * the install and uninstall commands, so cargo reads them as operands, while updates and version
 * checks of the tool itself go through rustup.
 */
#include "core/adapters/CargoAdapter.hpp"

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ToolReleases.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

CargoAdapter::CargoAdapter(const Context& context) : CargoAdapter() {
    cargoHome_ = cargoHome(context.environment, context.homeDirectory);
}

fs::path CargoAdapter::cargoHome(const Environment& environment, const fs::path& home) {
    // Set counts, even when empty: Cargo's own rule, and the one the usage hints must agree with.
    if (auto value = environment.get("CARGO_HOME")) return fs::path(*value);
    return home / ".cargo";
}

std::vector<ManagedPackage> CargoAdapter::parse(const std::string& text) {
    // The source in brackets is optional. "ripgrep v13.0.0:" gives name "ripgrep" and version
    // "13.0.0"; "mytool v0.1.0 (/src/mytool):" also gives the source "/src/mytool", kept as
    // metadata "spec". The colon at the end is required.
    static const Regex crateLine(R"(^(?<name>\S+) v(?<version>[^\s:]+)(?: \((?<source>[^)]*)\))?:$)");
    std::vector<ManagedPackage> crates;
    for (const auto& line : text::splitLines(text)) {
        if (line.empty()) continue;
        if (auto match = crateLine.firstMatch(line)) {
            std::map<std::string, std::string> metadata;
            if (auto source = match->named("source")) metadata["spec"] = *source;
            crates.emplace_back(ManagerKind::cargo, *match->named("name"), std::nullopt,
                                *match->named("version"), std::nullopt, false,
                                ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                                std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, false,
                                std::move(metadata));
        } else if (line.front() == ' ' && !crates.empty()) {
            // An indented line names an executable of the crate read last; before the first crate
            // it is ignored. Lines "    cargo-add" and "    cargo-rm" leave "cargo-add, cargo-rm"
            // in "apps".
            std::string executable = text::trimmed(line);
            auto& metadata = crates.back().metadata;
            auto apps = metadata.find("apps");
            if (apps == metadata.end())
                metadata["apps"] = executable;
            else
                apps->second += ", " + executable;
        }
    }
    return crates;
}

UsageHints CargoAdapter::usageHintsIn(const ManagedPackage& package,
                                      const std::optional<fs::path>& cargoHome) {
    UsageHints hints;
    auto apps = package.metadata.find("apps");
    // A crate without "apps" gets empty hints.
    if (apps == package.metadata.end()) return hints;
    hints.commands = text::split(apps->second, ", ", true);
    // Without a Cargo home the command names are still returned, but no paths and nothing to
    // measure.
    if (cargoHome) {
        for (const auto& command : hints.commands)
            hints.executables.push_back(*cargoHome / "bin" / command);
        hints.sizePaths = hints.executables;
    }
    return hints;
}

std::vector<ManagedPackage> CargoAdapter::scan(const ManagerContext& context) const {
    return parse(context.run({"install", "--list"}, {0}, {}).stdoutString());
}

std::vector<std::vector<std::string>>
CargoAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // One command per crate, in the order given, so each crate is installed by a run of its own.
    std::vector<std::vector<std::string>> lists;
    for (const auto& package : packages)
        lists.push_back({"install", "--", package.identifier()});
    return lists;
}

std::vector<std::string> CargoAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--", package.identifier()};
}

std::vector<std::string> CargoAdapter::installArguments(const std::string& identifier,
                                                        const std::optional<std::string>& version,
                                                        bool exactVersion) const {
    // Options go before "--", so the version moves in front of the crate name.
    if (exactVersion && version) return {"install", "--version", *version, "--", identifier};
    // Also reached when an exact version is asked for but none is given, or when one is given
    // without the flag; the version is then dropped.
    return {"install", "--", identifier};
}

std::optional<ToolUpdate> CargoAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{"rustup", {"update"}, PrivilegeRequirement::none};
}

// Gives nothing rather than failing: a missing runner, no rustup on the search path and any
// exception from the run all end as an empty result.
std::optional<std::string> CargoAdapter::latestToolVersion(const ManagerContext& context) const {
    try {
        if (!context.runner) return std::nullopt;
        ExecutableLocator locator(context.runner->environment, std::vector<std::string>{});
        auto rustup = locator.locate("rustup");
        if (!rustup) return std::nullopt;
        // Exit code 100 is accepted as well as 0, so the report is parsed in both cases.
        ProcessResult result =
            context.runner->run(*rustup, {"check"}, ProcessRunner::Duration(60), {0, 100}, {}, context.stop);
        return ToolReleases::parseRustupCheck(result.stdoutString());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> CargoAdapter::updateBlockReason(const ManagedPackage& package) const {
    // The identifier is checked because updateArguments() passes it to cargo as it stands.
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> CargoAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

UsageHints CargoAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    // The path argument is ignored: executables are looked for under the Cargo home, wherever
    // cargo itself lies.
    return usageHintsIn(package, cargoHome_);
}

} // namespace brindlewick
