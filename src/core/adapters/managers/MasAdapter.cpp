#include "core/adapters/managers/MasAdapter.hpp"

#include <map>

#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

MasAdapter::MasAdapter() : PackageManagerAdapter(ManagerKind::mas, "mas") {}

namespace fs = std::filesystem;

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

std::vector<ManagedPackage> MasAdapter::parse(const std::string& list, const std::optional<std::string>& outdated) {
    static const Regex listLine(R"(^\s*(?<id>[0-9]+)\s+(?<name>.+?)\s+\((?<version>[^()]*)\)\s*$)");
    static const Regex outdatedLine(
        R"(^\s*(?<id>[0-9]+)\s+(?<name>.+?)\s+\((?<current>.+?)\s*->\s*(?<latest>.+?)\)\s*$)");

    // mas prints one line per pending update and nothing when there is none (its warnings go to standard
    // error); a line of anything else (an error text, a page of HTML) means the answer is no such list.
    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        newest.emplace();
        for (const auto& line : masLines(*outdated)) {
            if (text::isAsciiBlank(line)) continue;
            auto match = outdatedLine.firstMatch(line);
            if (!match) ParseSupport::throwUnreadableLine("mas outdated", line);
            (*newest)[*match->named("id")] = *match->named("latest");
        }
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
            // mas names an app whose store version differs from the installed one, also one that is older
            // (the store's build for an older macOS): only a newer one is an update.
            auto found = newest->find(identifier);
            isOutdated = found != newest->end() && VersionOrder::isNewer(found->second, version);
            latest = found != newest->end() ? found->second : version;
        }
        apps.emplace_back(ManagerKind::mas, identifier, *match->named("name"), version, latest, isOutdated,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, true,
                          std::map<std::string, std::string>{{"appStoreURL", appStoreURL(identifier)}});
        // The outdated list names the apps that are behind: any other one is current.
        apps.back().outdatedChecked = newest.has_value();
    }
    return apps;
}

std::vector<ManagedPackage> MasAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"list"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"outdated"}, {0});

    std::string listText = runs.wait(list).stdoutString();
    if (!outdated) return parse(listText, std::nullopt);
    std::string outdatedText = runs.wait(*outdated).stdoutString();
    // An outdated list that cannot be read leaves the apps listed and not checked.
    return buildWithNewest([&](const std::optional<std::string>& answer) { return parse(listText, answer); },
                           [&] { return std::optional<std::string>(outdatedText); });
}

std::vector<CommandArguments> MasAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"upgrade"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments MasAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", Operand::name(package.identifier())};
}

CommandArguments MasAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", Operand::name(entry.identifier)};
}

std::optional<std::string> MasAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> MasAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

// ---- search ----

std::vector<SearchResult> MasAdapter::parseSearch(const std::string& output) {
    using SearchSupport::nonEmpty;
    // "<id>  <name>  (<version>)", read from both ends in one pass: a pattern with a lazy name before the
    // last parenthesis took quadratic time on a long line full of parentheses.
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<SearchResult> hits;
    for (const auto& text : text::splitLines(output)) {
        std::string_view line(text);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits == 0 || digits == line.size() || !isBlank(line[digits]) || line.back() != ')') continue;
        // The version is what stands in the last parentheses; it holds no ")" but may hold "(", so it opens at
        // the first blank-preceded "(" after the line's second-to-last ")".
        size_t lastClose = line.substr(0, line.size() - 1).rfind(')');
        size_t from = lastClose == std::string_view::npos ? digits : std::max(digits, lastClose + 1);
        size_t open = std::string_view::npos;
        for (size_t i = from; i < line.size() - 1; ++i)
            if (line[i] == '(' && i > digits && isBlank(line[i - 1])) {
                open = i;
                break;
            }
        if (open == std::string_view::npos) continue;
        std::string_view version = line.substr(open + 1, line.size() - open - 2);
        std::string_view name = line.substr(digits, open - digits);
        while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
        while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
        if (name.empty()) continue;
        std::string id(line.substr(0, digits));
        hits.emplace_back(ManagerKind::mas, id, std::string(name), nonEmpty(std::string(version)), std::nullopt,
                          appStoreURL(id));
    }
    return hits;
}

std::vector<SearchResult> MasAdapter::search(const std::string& query, int limit, const ManagerContext& context) const {
    CommandArguments arguments{"search"};
    SearchSupport::appendQuery(arguments, query);
    return SearchSupport::firstHits(parseSearch(context.run(arguments, {0, 1}, {}).stdoutString()), limit);
}

// ---- details ----

std::vector<DetailSection> MasAdapter::nativeDetails(const ManagedPackage& package,
                                                     const ManagerContext& context) const {
    std::vector<DetailSection> sections;
    if (auto id = Operand::tryName(package.identifier()))
        sections = DetailSections::commandText("Mac App Store", context, {"info", *id});
    UsageHints hints = context.context ? MasAdapter(*context.context).usageHints(package, context.executable)
                                       : usageHints(package, context.executable);
    for (const auto& bundle : hints.apps) {
        auto plist = DetailSections::plistSection("Info.plist", bundle / "Contents/Info.plist");
        sections.insert(sections.end(), plist.begin(), plist.end());
    }
    return sections;
}

// ---- usage hints ----

UsageHints MasAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    for (const auto& folder : UsageHints::applicationFolders(context_)) {
        fs::path bundle = folder / (package.name + ".app");
        if (UsageHints::pathExists(bundle)) hints.apps.push_back(bundle);
    }
    hints.sizePaths = hints.apps;
    return hints;
}

} // namespace brindlewick
