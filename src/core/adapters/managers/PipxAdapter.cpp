/*
 * Turns the output of `pipx list --json` into package records and builds the pipx commands that
 * upgrade, remove, install, reinstall or switch them. scan hands the text to parse, which keeps
 * the apps, the install spec and the injected packages as metadata; usageHints and
 * switchVersionArguments read those entries back, so keys and separators must agree on both sides.
 * Two names run through the code: the environment's, which is the identifier most commands
 * address, and the main package's, which the Python package index and version requirements use.
 */
#include "core/adapters/managers/PipxAdapter.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/registries/PyPI.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

PipxAdapter::PipxAdapter() : PackageManagerAdapter(ManagerKind::pipx, "pipx") {}

namespace fs = std::filesystem;

std::vector<ManagedPackage> PipxAdapter::scan(const ManagerContext& context) const {
    return parse(context.run({"list", "--json"}, {0}, {}).stdout_);
}

std::vector<ManagedPackage> PipxAdapter::parse(const std::string& list) {
    return ParseSupport::decode(list, "pipx list --json", [](const json& document) {
        const json venvs = ParseSupport::required<json>(document, "venvs");
        // An empty object is a valid answer and gives no packages. Anything else is refused here
        // because items() also walks arrays, with the index as key, so a list would be read as
        // environments named "0" and "1".
        if (!venvs.is_object()) throw DecodingError::wrongType("venvs");
        std::vector<ManagedPackage> packages;
        for (const auto& [venvName, venv] : venvs.items()) {
            const json metadataObject = ParseSupport::required<json>(venv, "metadata");
            const json main = ParseSupport::required<json>(metadataObject, "mainPackage");
            auto package = ParseSupport::required<std::string>(main, "package");
            auto version = ParseSupport::required<std::string>(main, "packageVersion");
            auto spec = ParseSupport::optional<std::string>(main, "packageOrUrl");
            auto apps = ParseSupport::optional<std::vector<std::string>>(main, "apps");
            auto python = ParseSupport::optional<std::string>(metadataObject, "pythonVersion");
            std::vector<std::string> injected;
            if (auto injectedPackages = ParseSupport::optional<json>(metadataObject, "injectedPackages")) {
                if (!injectedPackages->is_object()) throw DecodingError::wrongType("injectedPackages");
                for (const auto& [name, entry] : injectedPackages->items()) {
                    // Injected packages have the main package's shape; a broken one fails the document.
                    ParseSupport::required<std::string>(entry, "package");
                    ParseSupport::required<std::string>(entry, "packageVersion");
                    ParseSupport::optional<std::string>(entry, "packageOrUrl");
                    ParseSupport::optional<std::vector<std::string>>(entry, "apps");
                    // The object's key is what gets recorded; the values read from the entry above
                    // are dropped, as those calls serve only as checks.
                    injected.push_back(name);
                }
                // Sorting keeps the metadata text and the dependency list the same whatever order
                // the document's object is walked in.
                std::sort(injected.begin(), injected.end());
            }

            std::map<std::string, std::string> metadata;
            metadata["venv"] = venvName;
            // usageHints splits this text at ", " again, so the separator cannot change here
            // alone.
            if (apps && !apps->empty()) metadata["apps"] = text::join(*apps, ", ");
            if (python) metadata["python"] = *python;
            // The spec is stored only when it says more than the name: "black" for package black
            // leaves no entry, "black[d]" leaves one. isPlainVersionSpec relies on this and takes
            // a missing entry as a plain install.
            if (spec && *spec != package) metadata["spec"] = *spec;
            if (!injected.empty()) metadata["injected"] = text::join(injected, ", ");

            std::optional<std::vector<std::string>> dependencies;
            // Without injected packages the dependencies stay unset and do not become an empty
            // list.
            if (!injected.empty()) dependencies = injected;
            // The environment's name becomes the identifier and the main package's name the
            // display name. They differ for an install with a suffix: environment "black@next"
            // holds package "black". The newest version stays unset, as the list does not tell it.
            packages.emplace_back(ManagerKind::pipx, venvName, package, version, std::nullopt, false,
                                  ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                                  dependencies, std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
        }
        return packages;
    });
}

// Every operand follows "--", which ends pipx's option parsing, so no name can act as an option.
std::vector<CommandArguments> PipxAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> lists;
    // Each package gets a command of its own: two packages give two argument lists, an empty input
    // gives none.
    for (const auto& package : packages) lists.push_back({"upgrade", "--", Operand::name(package.identifier())});
    return lists;
}

CommandArguments PipxAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--", Operand::name(package.identifier())};
}

CommandArguments PipxAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    // The spec is what the application was installed from: a requirement ("black[d]==24.1") or an address.
    if (entry.spec) {
        // A recorded spec wins over exactVersion: entry.version is not looked at on this path.
        // Text that does not pass as a name is handed over as an address.
        auto requirement = Operand::tryName(*entry.spec);
        return {"install", "--", requirement ? *requirement : Operand::address(*entry.spec)};
    }
    // Without a spec the package's own name is installed, never an address standing in its place.
    Operand name = Operand::name(entry.name);
    // For name black and version 24.1.0 the operand is "black==24.1.0". An entry without a version
    // falls through to the bare name even when an exact version was asked for.
    if (exactVersion && entry.version)
        return {"install", "--", Operand::joined(name, "==", Operand::version(*entry.version))};
    return {"install", "--", name};
}

std::optional<std::string> PipxAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Checks the same identifier that updateArguments puts into its command, so the two must keep
    // using the same field.
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> PipxAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<CommandArguments> PipxAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"reinstall", "--", Operand::name(package.identifier())};
}

// An application installed from anything but its own name and a version (extras, an address, a folder)
// cannot be switched by name==version without losing that source.
std::optional<CommandArguments> PipxAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                    const std::string& version) const {
    if (!isPlainVersionSpec(package.metadataEntry("spec"), package.name)) return std::nullopt;
    // pipx leaves an application that is already installed as it is unless --force is given, so
    // the switch would change nothing without it.
    return CommandArguments{"install", "--force", "--",
                            Operand::joined(Operand::name(package.name), "==", Operand::version(version))};
}

bool PipxAdapter::isPlainVersionSpec(const std::optional<std::string>& spec, const std::string& name) {
    if (!spec) return true;
    // Exactly one clause fits: "black==23.1.0" matches, while "black[d]==24.1" fails at the
    // bracket, "black>=23,<24" at the comma and an address at its slashes. A bare name does not
    // match either, since the operator is required.
    static const Regex pattern(R"(^(?<name>[A-Za-z0-9._-]+)\s*(==|>=|<=|~=|!=|>|<)\s*[A-Za-z0-9.*+!-]+$)");
    std::optional<Regex::Match> match;
    try {
        match = pattern.firstMatch(*spec);
    } catch (...) {
        // A spec the expression cannot be run on counts as not plain, so no switch is offered for
        // it and the error goes no further.
        return false;
    }
    if (!match) return false;
    // Package names compare without regard to case or to the choice between "-", "_" and ".":
    // "Typing.Extensions" and "typing_extensions" both become "typing-extensions".
    auto normalise = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == '_' || c == '.') c = '-';
        }
        return text;
    };
    auto captured = match->named("name");
    return captured && normalise(*captured) == normalise(name);
}

// ---- search (Python package index) ----

std::vector<SearchResult> PipxAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    return PyPI::searchHit(ManagerKind::pipx, query, context);
}

// ---- versions ----

VersionCatalog PipxAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                     const ManagerContext& context) const {
    // The index knows packages, not environments, so "black@next" has to be looked up as "black".
    // Without an installed record the identifier is used as it is.
    return PyPI::releases(installed ? installed->name : identifier, context);
}

// ---- details ----

std::vector<DetailSection> PipxAdapter::nativeDetails(const ManagedPackage& package,
                                                      const ManagerContext& context) const {
    std::string identifier = package.identifier();
    // The list covers all environments; the function cuts it down to the one whose key is the
    // identifier, and gives nothing when the document or that entry is missing.
    return DetailSections::commandJSON("pipx", context, {"list", "--json"},
                                       [identifier](const json& value) -> std::optional<json> {
                                           if (!value.is_object()) return std::nullopt;
                                           auto venvs = value.find("venvs");
                                           if (venvs == value.end() || !venvs->is_object()) return std::nullopt;
                                           auto own = venvs->find(identifier);
                                           if (own == venvs->end()) return std::nullopt;
                                           return *own;
                                       });
}

// ---- usage hints ----

UsageHints PipxAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    if (auto apps = package.metadataEntry("apps")) hints.commands = text::split(*apps, ", ", true);
    // PIPX_BIN_DIR goes before ~/.local/bin. With neither the variable nor a context the folder
    // stays unset and no executables are reported.
    std::optional<fs::path> bin;
    if (auto folder = UsageHints::variable(context_, "PIPX_BIN_DIR"))
        bin = fs::path(*folder);
    else if (context_)
        bin = context_->homeDirectory / ".local/bin";
    // The order is the priority: the loop below stops at the first root that holds the
    // environment's folder, so at most one size path is reported.
    std::vector<fs::path> roots;
    if (auto home = UsageHints::variable(context_, "PIPX_HOME")) roots.push_back(fs::path(*home) / "venvs");
    if (context_) {
        roots.push_back(context_->homeDirectory / "Library/Application Support/pipx/venvs");
        roots.push_back(context_->homeDirectory / ".local/pipx/venvs");
    }
    for (const auto& root : roots) {
        if (UsageHints::pathExists(root / package.identifier())) {
            hints.sizePaths.push_back(root / package.identifier());
            break;
        }
    }
    // hints.commands must be filled by now; only commands with a file in the folder become
    // executables.
    if (bin)
        for (const auto& name : hints.commands)
            if (UsageHints::pathExists(*bin / name)) hints.executables.push_back(*bin / name);
    return hints;
}

} // namespace brindlewick
