#include "core/adapters/managers/MacPortsAdapter.hpp"

#include <map>
#include <set>

#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ProcessError.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    for (auto& line : text::splitLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The first word of a line cut at blanks; leading blanks are skipped.
std::optional<std::string> macPortsFirstWord(const std::string& line) {
    auto words = text::split(line, " ", true);
    if (words.empty()) return std::nullopt;
    return words.front();
}

} // namespace

MacPortsAdapter::MacPortsError::MacPortsError(Case which)
    : LocalizedError(
          std::string("MacPorts must be migrated after the macOS upgrade – see ") + migrationGuideURL,
          std::string("MacPorts muss nach dem macOS-Upgrade migriert werden – siehe ") + migrationGuideURL),
      which_(which) {}

void MacPortsAdapter::throwIfMigrationNeeded(const ProcessError& error) {
    if (error.kind() == ProcessError::Kind::nonZeroExit &&
        text::contains(error.detail(), "platform mismatch"))
        throw MacPortsError::migrationNeeded();
}

fs::path MacPortsAdapter::prefix(const fs::path& executable) {
    std::error_code failure;
    fs::path resolved = fs::canonical(executable, failure);
    if (failure) resolved = executable;
    return resolved.parent_path().parent_path();
}

std::vector<ManagedPackage> MacPortsAdapter::parse(const std::string& installed, const std::string& requested,
                                                   const std::optional<std::string>& outdated,
                                                   bool prefixWritable) {
    std::set<std::string> requestedNames;
    for (const auto& line : nonEmptyLines(requested))
        if (auto word = macPortsFirstWord(line)) requestedNames.insert(*word);

    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        static const Regex outdatedLine(R"(^(?<name>\S+)\s+(?<current>\S+)\s+<\s+(?<latest>\S+))");
        newest.emplace();
        for (const auto& line : nonEmptyLines(*outdated))
            if (auto match = outdatedLine.firstMatch(line))
                (*newest)[*match->named("name")] = *match->named("latest");
    }

    static const Regex installedLine(
        R"(^\s*(?<name>\S+)\s+@(?<version>[^+\s]+)(?<variants>\+\S*)?\s+\(active\))");
    std::vector<ManagedPackage> packages;
    for (const auto& line : nonEmptyLines(installed)) {
        auto match = installedLine.firstMatch(line);
        if (!match) continue;
        std::string name = *match->named("name");
        std::string version = *match->named("version");

        std::optional<std::string> latest;
        bool isOutdated = false;
        if (newest) {
            auto found = newest->find(name);
            isOutdated = found != newest->end();
            latest = isOutdated ? found->second : version;
        }
        auto reason = requestedNames.empty()           ? ManagedPackage::InstallReason::unknown
                      : requestedNames.count(name) > 0 ? ManagedPackage::InstallReason::explicit_
                                                       : ManagedPackage::InstallReason::dependency;
        std::map<std::string, std::string> metadata;
        if (auto variants = match->named("variants")) metadata["variants"] = *variants;

        packages.emplace_back(ManagerKind::port, name, std::nullopt, version, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, !prefixWritable, std::move(metadata));
    }
    return packages;
}

std::vector<std::string> MacPortsAdapter::parseDependents(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& line : nonEmptyLines(text)) {
        std::string trimmedLine = text::trimmed(line);
        if (trimmedLine.empty() || text::contains(trimmedLine, " has no dependents")) continue;
        if (auto word = macPortsFirstWord(trimmedLine)) names.push_back(*word);
    }
    return names;
}

std::vector<ManagedPackage> MacPortsAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t installed = runs.start({"-q", "installed"}, {0});
    size_t requested = runs.start({"-q", "echo", "requested"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"-q", "outdated"}, {0});

    auto await = [&](size_t handle) {
        try {
            return runs.wait(handle).stdoutString();
        } catch (const ProcessError& error) {
            throwIfMigrationNeeded(error);
            throw;
        }
    };
    std::string installedText = await(installed);
    std::string requestedText = await(requested);
    std::optional<std::string> outdatedText;
    if (outdated) outdatedText = await(*outdated);

    bool writable = ParseSupport::isWritable(prefix(context.executable));
    return parse(installedText, requestedText, outdatedText, writable);
}

std::vector<std::vector<std::string>>
MacPortsAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<std::string> arguments{"upgrade"};
    for (const auto& package : packages)
        arguments.push_back(package.identifier());
    return {arguments};
}

std::vector<std::string> MacPortsAdapter::uninstallArguments(const ManagedPackage& package,
                                                             bool ignoreDependencies) const {
    if (ignoreDependencies) return {"-f", "uninstall", package.identifier()};
    return {"uninstall", package.identifier()};
}

std::vector<std::string> MacPortsAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", entry.identifier};
}

std::vector<std::vector<std::string>> MacPortsAdapter::cleanupArguments(bool dryRun) const {
    if (dryRun) return {};
    return {{"-N", "reclaim"}};
}

std::optional<ToolUpdate> MacPortsAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{std::nullopt, {"selfupdate"}, PrivilegeRequirement::root};
}

std::optional<std::string> MacPortsAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::gitHub("macports/macports-base", context);
}

PrivilegeRequirement MacPortsAdapter::installPrivilege(const std::vector<ManagedPackage>& existing) const {
    if (existing.empty() || existing.front().requiresPrivileges) return PrivilegeRequirement::root;
    return PrivilegeRequirement::none;
}

PrivilegeRequirement MacPortsAdapter::cleanupPrivilege(const std::vector<ManagedPackage>& existing) const {
    return installPrivilege(existing);
}

std::optional<std::string> MacPortsAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> MacPortsAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<std::string> MacPortsAdapter::dependents(const ManagedPackage& package,
                                                     const ManagerContext& context) const {
    ManagerArguments::requireSafeOperand(package.identifier());
    return parseDependents(context.run({"-q", "dependents", package.identifier()}, {0}, {}).stdoutString());
}

std::optional<std::vector<std::string>> MacPortsAdapter::reinstallArguments(const ManagedPackage& package) const {
    return std::vector<std::string>{"-n", "upgrade", "--force", package.identifier()};
}

// MacPorts activates installed versions only; each of them carries its revision ("2.1_0", "2.1_0+universal"),
// while a bare version such as the port's current one cannot be activated.
std::optional<std::vector<std::string>> MacPortsAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                                const std::string& version) const {
    if (version.find('_') == std::string::npos) return std::nullopt;
    return std::vector<std::string>{"activate", package.identifier(), "@" + version};
}

} // namespace brindlewick
