#include "core/adapters/managers/MasAdapter.hpp"

#include <map>

#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

std::vector<std::string> masLines(const std::string& text) {
    std::vector<std::string> lines;
    for (auto& line : text::splitLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

std::string MasAdapter::appStoreURL(const std::string& identifier) {
    return "https://apps.apple.com/app/id" + identifier;
}

std::vector<ManagedPackage> MasAdapter::parse(const std::string& list,
                                              const std::optional<std::string>& outdated) {
    static const Regex listLine(R"(^\s*(?<id>\d+)\s+(?<name>.+?)\s+\((?<version>[^()]*)\)\s*$)");
    static const Regex outdatedLine(
        R"(^\s*(?<id>\d+)\s+(?<name>.+?)\s+\((?<current>.+?)\s*->\s*(?<latest>.+?)\)\s*$)");

    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        newest.emplace();
        for (const auto& line : masLines(*outdated))
            if (auto match = outdatedLine.firstMatch(line))
                (*newest)[*match->named("id")] = *match->named("latest");
    }

    std::vector<ManagedPackage> apps;
    for (const auto& line : masLines(list)) {
        auto match = listLine.firstMatch(line);
        if (!match) continue;
        std::string identifier = *match->named("id");
        std::string version = *match->named("version");
        std::optional<std::string> latest;
        bool isOutdated = false;
        if (newest) {
            auto found = newest->find(identifier);
            isOutdated = found != newest->end();
            latest = isOutdated ? found->second : version;
        }
        apps.emplace_back(ManagerKind::mas, identifier, *match->named("name"), version, latest, isOutdated,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, true,
                          std::map<std::string, std::string>{{"appStoreURL", appStoreURL(identifier)}});
    }
    return apps;
}

std::vector<ManagedPackage> MasAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"list"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"outdated"}, {0});

    std::string listText = runs.wait(list).stdoutString();
    std::optional<std::string> outdatedText;
    if (outdated) outdatedText = runs.wait(*outdated).stdoutString();
    return parse(listText, outdatedText);
}

std::vector<std::vector<std::string>>
MasAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<std::string> arguments{"upgrade"};
    for (const auto& package : packages)
        arguments.push_back(package.identifier());
    return {arguments};
}

std::vector<std::string> MasAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", package.identifier()};
}

std::vector<std::string> MasAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", entry.identifier};
}

std::optional<std::string> MasAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> MasAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

} // namespace brindlewick
