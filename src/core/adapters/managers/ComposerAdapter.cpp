#include "core/adapters/managers/ComposerAdapter.hpp"

#include <map>

#include "core/Context.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessError.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

struct ComposerPackage {
    std::string name;
    std::string version;
    std::optional<std::string> description;
    std::optional<std::string> latest;
    std::optional<std::string> latestStatus;
};

// The "installed" list of either document; absent means no packages.
std::vector<ComposerPackage> readOutput(const json& document) {
    std::vector<ComposerPackage> packages;
    auto installed = ParseSupport::optional<json>(document, "installed");
    if (!installed) return packages;
    if (!installed->is_array()) throw DecodingError::wrongType("installed");
    for (const auto& entry : *installed) {
        ComposerPackage package;
        package.name = ParseSupport::required<std::string>(entry, "name");
        package.version = ParseSupport::required<std::string>(entry, "version");
        package.description = ParseSupport::optional<std::string>(entry, "description");
        package.latest = ParseSupport::optional<std::string>(entry, "latest");
        package.latestStatus = ParseSupport::optional<std::string>(entry, "latest-status");
        packages.push_back(std::move(package));
    }
    return packages;
}

} // namespace

bool ComposerAdapter::saysNoGlobalManifest(std::string_view stderrText) {
    // "Composer could not find a composer.json file in /Users/me/.composer"
    static const Regex missing(
        R"(could not find a composer\.json file|no composer\.json (?:file )?(?:present|found))", true);
    return missing.matches(stderrText);
}

std::vector<ManagedPackage> ComposerAdapter::parse(std::string_view list,
                                                   const std::optional<std::string>& outdated) {
    if (text::isAsciiBlank(list)) return {};
    auto installed = ParseSupport::decode(list, "composer global show", readOutput);

    std::optional<std::map<std::string, std::string>> newest;
    if (outdated && !text::isAsciiBlank(*outdated)) {
        try {
            auto entries = ParseSupport::decode(*outdated, "composer global outdated", readOutput);
            newest.emplace();
            for (const auto& entry : entries)
                if (entry.latest && entry.latestStatus != "up-to-date")
                    newest->emplace(entry.name, *entry.latest);
        } catch (const ProcessError&) {
            // An unreadable outdated list only means that no newest versions are known.
        }
    }

    std::vector<ManagedPackage> packages;
    for (const auto& entry : installed) {
        std::optional<std::string> latest;
        bool isOutdated = false;
        if (newest) {
            auto found = newest->find(entry.name);
            isOutdated = found != newest->end();
            latest = isOutdated ? found->second : entry.version;
        }
        packages.emplace_back(ManagerKind::composer, entry.name, std::nullopt, entry.version, latest,
                              isOutdated, ManagedPackage::PinState::unpinned,
                              ManagedPackage::InstallReason::explicit_, std::nullopt, entry.description,
                              std::nullopt, std::nullopt, false, std::map<std::string, std::string>{});
    }
    return packages;
}

std::vector<ManagedPackage> ComposerAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"global", "show", "--direct", "--format=json", "--no-interaction"}, {0, 1});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated)
        outdated =
            runs.start({"global", "outdated", "--direct", "--format=json", "--no-interaction"}, {0, 1});

    ProcessResult listed = runs.wait(list);
    if (listed.exitCode == 1) {
        std::string errors = listed.stderrString();
        if (saysNoGlobalManifest(errors)) return {};
        throw ProcessError::nonZeroExit(listed.command, 1, errors);
    }
    std::optional<std::string> outdatedText;
    if (outdated) {
        try {
            outdatedText = runs.wait(*outdated).stdoutString();
        } catch (...) {
            // Newest versions are an addition: without them the packages are still listed.
        }
    }
    return parse(listed.stdoutString(), outdatedText);
}

std::vector<std::vector<std::string>>
ComposerAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<std::string> arguments{"global", "update", "--no-interaction", "--"};
    for (const auto& package : packages)
        arguments.push_back(package.identifier());
    return {arguments};
}

std::vector<std::string> ComposerAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"global", "remove", "--no-interaction", "--", package.identifier()};
}

std::vector<std::string> ComposerAdapter::installArguments(const Packfile::Entry& entry,
                                                           bool exactVersion) const {
    return {"global", "require", "--no-interaction", "--",
            exactVersion && entry.version ? entry.identifier + ":" + *entry.version : entry.identifier};
}

std::optional<ToolUpdate> ComposerAdapter::toolUpdate(const fs::path& executable) const {
    return ToolUpdate{std::nullopt, {"self-update"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> ComposerAdapter::latestToolVersion(const ManagerContext& context) const {
    // Like every release look-up: no context, no request.
    if (!context.context) return std::nullopt;
    std::string base = ToolReleases::baseAddress(context.context, siteEndpoint);
    if (base.empty()) base = defaultSiteAddress;
    try {
        auto body = HTTPClient::get(base + "/versions", 15, {}, context.stop);
        if (!body) return std::nullopt;
        return ToolReleases::parseComposerVersions(*body);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> ComposerAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> ComposerAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::vector<std::string>> ComposerAdapter::reinstallArguments(const ManagedPackage& package) const {
    return std::vector<std::string>{"global", "reinstall", "--no-interaction", "--", package.identifier()};
}

} // namespace brindlewick
