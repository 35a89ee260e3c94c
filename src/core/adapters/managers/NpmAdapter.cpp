#include "core/adapters/managers/NpmAdapter.hpp"

#include <algorithm>

#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/LicenseReader.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/NpmRegistry.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

bool npmIsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

// The package's folder under the global root; a scoped name gives two folder levels. Joined as text so that
// a name from npm's output can never replace the root.
std::string packageFolder(const std::string& root, const std::string& identifier) {
    std::string base = root;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + identifier;
}

struct Dependency {
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> resolved;
};

// The fast reader of `npm ls --json` (see BulkJSON.hpp): the general reader's entries, sorted by name as
// its object keeps them, or Unsure.
std::vector<Dependency> quickDependencies(BulkJSON::od::document& document) {
    namespace od = BulkJSON::od;
    static constexpr BulkJSON::Name documentNames[] = {{"dependencies", "dependencies"}};
    static constexpr BulkJSON::Name entryNames[] = {{"version", "version"}, {"resolved", "resolved"}};
    std::vector<Dependency> result;
    BulkJSON::forEachMember(document.get_object(), documentNames, [&](int, od::value members) {
        for (od::field member : members.get_object()) {
            Dependency dependency{std::string(BulkJSON::key(member)), {}, {}};
            BulkJSON::forEachMember(member.value().get_object(), entryNames, [&](int index, od::value value) {
                (index == 0 ? dependency.version : dependency.resolved) = BulkJSON::string(value);
            });
            result.push_back(std::move(dependency));
        }
    });
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    auto repeated = std::adjacent_find(result.begin(), result.end(),
                                       [](const auto& a, const auto& b) { return a.name == b.name; });
    if (repeated != result.end()) throw BulkJSON::Unsure{};
    return result;
}

} // namespace

std::vector<ManagedPackage> NpmAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"ls", "--global", "--depth=0", "--json"}, {0, 1, 254});
    size_t root = runs.start({"root", "--global"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"outdated", "--global", "--json"}, {0, 1});

    std::string globalRoot = text::trimmed(runs.wait(root).stdoutString());
    ProcessResult listed = runs.wait(list);
    if (listed.exitCode == 254) {
        // npm says ENOENT when the global folder does not exist yet: nothing was ever installed globally.
        if (text::contains(listed.stderrString(), "ENOENT")) return {};
        throw ProcessError::nonZeroExit(listed.command, 254, listed.stderrString());
    }
    std::optional<std::string> outdatedOutput;
    if (outdated) outdatedOutput = runs.wait(*outdated).stdout_;

    auto packages = parse(listed.stdout_, outdatedOutput, ParseSupport::isWritable(globalRoot));
    for (auto& package : packages) {
        std::string folder = packageFolder(globalRoot, package.identifier());
        package.metadata["path"] = folder;
        if (auto license = LicenseReader::npm(folder)) package.metadata["license"] = *license;
    }
    return packages;
}

std::vector<ManagedPackage> NpmAdapter::parse(const std::string& list,
                                              const std::optional<std::string>& outdated,
                                              bool globalRootWritable) {
    auto dependencies = BulkJSON::tryRead(BulkJSON::of(list), quickDependencies);
    if (!dependencies)
        dependencies = ParseSupport::decode(list, "npm ls --global --json", [](const json& document) {
            std::vector<Dependency> result;
            auto members = ParseSupport::optional<json>(document, "dependencies");
            if (!members) return result;
            if (!members->is_object()) throw DecodingError::wrongType("dependencies");
            for (const auto& [name, entry] : members->items())
                result.push_back({name, ParseSupport::optional<std::string>(entry, "version"),
                                  ParseSupport::optional<std::string>(entry, "resolved")});
            return result;
        });

    // Package name → newest version (nothing when the entry has no "latest").
    std::optional<std::map<std::string, std::optional<std::string>>> table;
    if (outdated) {
        table.emplace();
        if (!npmIsBlank(*outdated)) {
            table = ParseSupport::decode(*outdated, "npm outdated --global --json", [](const json& document) {
                if (!document.is_object()) throw DecodingError::expectedObject();
                std::map<std::string, std::optional<std::string>> entries;
                for (const auto& [name, entry] : document.items())
                    entries[name] = ParseSupport::optional<std::string>(entry, "latest");
                return entries;
            });
        }
    }

    std::vector<ManagedPackage> packages;
    for (const auto& dependency : *dependencies) {
        if (!dependency.version) continue;
        const std::string& installed = *dependency.version;
        std::optional<std::string> latest;
        bool isOutdated = false;
        if (table) {
            auto found = table->find(dependency.name);
            if (found == table->end()) {
                latest = installed;
            } else {
                latest = found->second.value_or(installed);
                isOutdated = found->second && *found->second != installed;
            }
        }
        std::map<std::string, std::string> metadata;
        if (dependency.resolved && text::startsWith(*dependency.resolved, "file:"))
            metadata["linked"] = *dependency.resolved;
        packages.emplace_back(ManagerKind::npm, dependency.name, std::nullopt, installed, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, !globalRootWritable,
                              std::move(metadata));
    }
    return packages;
}

// Every operand follows "--", which ends npm's option parsing, so no name can act as an option.
std::vector<std::vector<std::string>>
NpmAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<std::string> arguments = {"install", "--global", "--"};
    for (const auto& package : packages)
        arguments.push_back(package.identifier() + "@latest");
    return {arguments};
}

std::vector<std::string> NpmAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--global", "--", package.identifier()};
}

std::vector<std::string> NpmAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    return {"install", "--global", "--",
            exactVersion && entry.version ? entry.identifier + "@" + *entry.version : entry.identifier};
}

std::vector<std::vector<std::string>> NpmAdapter::cleanupArguments(bool dryRun) const {
    if (dryRun) return {};
    return {{"cache", "verify"}};
}

PrivilegeRequirement NpmAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<ToolUpdate> NpmAdapter::toolUpdate(const std::filesystem::path& executable) const {
    return ToolUpdate{std::nullopt, {"install", "--global", "npm@latest"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> NpmAdapter::latestToolVersion(const ManagerContext& context) const {
    auto registry = NpmRegistry::baseAddress(context);
    if (!registry) return std::nullopt;
    auto body = ToolReleases::fetchFrom(context, *registry, "/npm/latest");
    if (!body) return std::nullopt;
    return ToolReleases::parseVersionField(*body);
}

std::optional<std::string> NpmAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> NpmAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    if (package.identifier() == "npm")
        return tr("npm itself – remove Node.js with its installer or Homebrew instead",
                  "npm selbst – Node.js über den Installer oder Homebrew entfernen");
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::vector<std::string>> NpmAdapter::reinstallArguments(const ManagedPackage& package) const {
    return std::vector<std::string>{"install", "--global", "--", package.identifier() + "@" + package.installedVersion};
}

} // namespace brindlewick
