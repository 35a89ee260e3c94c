/*
 * Drives the gem program and the RubyGems web API and turns their answers into package, search and
 * version records. A scan starts its gem queries side by side, hands the texts to the static
 * parser and then adds to each package's metadata what only the scan knows. That metadata is the
 * state the later methods share: the uninstall block, reinstall, version marking and usage hints
 * read it back instead of asking gem again. Methods that build commands run nothing themselves and
 * return argument lists with gem names wrapped as Operand. Search and version lists come over HTTP
 * without starting gem.
 */
#include "core/util/FolderListing.hpp"
#include "core/adapters/managers/GemAdapter.hpp"

#include "core/adapters/PartialScan.hpp"

#include <algorithm>
#include <set>

#include "core/registries/CatalogSupport.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/util/WebAddress.hpp"
#include "core/registries/ToolReleases.hpp"
#include "models/L10n.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

GemAdapter::GemAdapter() : PackageManagerAdapter(ManagerKind::gem, "gem") {}

namespace fs = std::filesystem;

namespace {

std::string withoutBlanks(std::string_view text) {
    size_t begin = text.find_first_not_of(' ');
    // A text of nothing but spaces ends here; substr would throw if it were given npos as its
    // start. Tabs and line ends are not cut.
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// "nokogiri-1.15.4-arm64-darwin" → "nokogiri"; a text that is not "<name>-<version>[-<platform>]" stays.
std::string stripVersion(const std::string& fullName) {
    // The lazy name grows until what follows is a hyphen, a digit and a valid rest.
    // "net-http-0.3.2" gives "net-http", since "http" does not begin with a digit; "foo-2bar-1.0"
    // gives "foo-2bar", since the dot in "1.0" cannot belong to a platform.
    static const Regex stripper(R"(^(?<name>.+?)-\d[^-]*(?:-[a-z0-9_]+(?:-[a-z0-9_]+)*)?$)");
    if (auto match = stripper.fullMatchGroups(fullName)) return *match->named("name");
    return fullName;
}

} // namespace

std::vector<ManagedPackage> GemAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"list", "--local"}, {0});
    size_t gemDirRun = runs.start({"environment", "gemdir"}, {0});
    // Stays empty when no check is asked for, which keeps "not checked" apart from "nothing
    // outdated" all the way into parse.
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"outdated"}, {0});

    // Nothing here catches an error from these two waits, so without the gem folder or the list
    // the scan fails as a whole. Trimming removes the line end, which would otherwise become part
    // of the path.
    std::string gemDir = text::trimmed(runs.wait(gemDirRun).stdoutString());
    std::string listOutput = runs.wait(list).stdoutString();
    // An outdated query that fails (offline, as a rule) or answers something else keeps the listed packages,
    // not checked.
    bool writable = WriteAccess::isWritable(gemDir);
    // Tests the path as it was given, with links not resolved: "/usr/bin/gem" counts as the
    // system's Ruby, "/usr/local/bin/gem" does not.
    bool systemRuby = text::startsWith(context.executable.string(), "/usr/bin/");
    return buildWithNewest(
        [&](const std::optional<std::string>& outdatedOutput) {
            // Parses the list text afresh on each call, so a result without a report carries
            // nothing over from a call with one.
            auto packages = parse(listOutput, outdatedOutput, writable);
            for (auto& package : packages) {
                package.metadata["gemDir"] = gemDir;
                // The key is written only when it applies; its absence means another Ruby.
                if (systemRuby) package.metadata["systemRuby"] = "true";
            }
            return packages;
        },
        [&]() -> std::optional<std::string> {
            // Nothing means that no check was asked for: parse then leaves the newest version
            // unset and the packages marked as not checked.
            if (!outdated) return std::nullopt;
            return runs.wait(*outdated).stdoutString();
        });
}

std::vector<ManagedPackage> GemAdapter::parse(const std::string& list, const std::optional<std::string>& outdated,
                                              bool gemDirWritable) {
    // The heading gem prints above its list has no parenthesis after its first word and so fails
    // this pattern.
    static const Regex listLine(R"(^(?<name>\S+) \((?<versions>.*)\)\s*$)");
    static const Regex outdatedLine(R"(^(?<name>\S+) \((?<current>\S+) < (?<latest>\S+)\)\s*$)");

    // gem prints one line per outdated gem and nothing when all are current (its warnings go to standard
    // error); a line of anything else (an error text, a page of HTML) means the answer is no such report.
    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        // The map must exist before the loop: an empty report then yields an empty map, meaning
        // checked and nothing behind, while no map at all means not checked.
        newest.emplace();
        for (const auto& line : text::splitLines(*outdated)) {
            if (text::isAsciiBlank(line)) continue;
            auto match = outdatedLine.firstMatch(line);
            // Skipping the line would let its gem pass as current, because a gem missing from the
            // map is taken as up to date.
            if (!match) ParseSupport::throwUnreadableLine("gem outdated", line);
            (*newest)[*match->named("name")] = *match->named("latest");
        }
    }

    std::vector<ManagedPackage> packages;
    for (const auto& line : text::splitLines(list)) {
        auto match = listLine.firstMatch(line);
        if (!match) continue;
        std::string name = *match->named("name");
        std::vector<std::string> versions;
        std::optional<size_t> defaultIndex;
        for (const auto& rawPiece : text::split(*match->named("versions"), ",", true)) {
            std::string piece = withoutBlanks(rawPiece);
            bool isDefault = text::startsWith(piece, "default:");
            // 8 is the length of "default:". "default: 13.0.6" leaves " 13.0.6", which is then
            // trimmed to "13.0.6".
            if (isDefault) piece = withoutBlanks(std::string_view(piece).substr(8));
            std::string version = piece.substr(0, piece.find(' ')); // "1.15.4 arm64-darwin" → "1.15.4"
            if (version.empty()) continue;
            // Taken before the push, so it is the position this version is about to get. For
            // "13.1.0, default: 13.0.6" it is 1.
            if (isDefault) defaultIndex = versions.size();
            versions.push_back(std::move(version));
        }
        // The code below takes versions.front() as the installed version, so a line such as "name
        // ()" must not get that far.
        if (versions.empty()) continue;

        std::map<std::string, std::string> metadata;
        // Present only with two or more versions. uninstallBlockReason relies on that, and
        // parseVersions splits the text again at the same ", ".
        if (versions.size() > 1) metadata["installedVersions"] = text::join(versions, ", ");
        // Set only when the default version comes first and thus counts as the installed one;
        // without a default the empty optional does not equal 0.
        if (defaultIndex == 0u) metadata["defaultGem"] = "true";

        std::optional<std::string> latest;
        bool isOutdated = false;
        if (newest) {
            auto found = newest->find(name);
            isOutdated = found != newest->end();
            // After a check, a gem that the report does not name gets its own installed version as
            // the newest one.
            latest = isOutdated ? found->second : versions.front();
        }
        packages.emplace_back(ManagerKind::gem, name, std::nullopt, versions.front(), latest, isOutdated,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, !gemDirWritable, std::move(metadata));
        // The outdated list names the gems that are behind: any other one is current.
        packages.back().outdatedChecked = newest.has_value();
    }
    return packages;
}

// Walks the lines with two flags: whether the current block belongs to the gem, and whether its
// "Used by" list has begun. Under "Gem rack-2.2.8", the entry "    sinatra-3.1.0 (rack (~> 2.2))"
// yields "sinatra".
std::vector<std::string> GemAdapter::parseReverseDependencies(const std::string& output, const std::string& gem) {
    static const Regex header(R"(^Gem (?<full>\S+))");
    bool inBlock = false;
    bool inUsedBy = false;
    std::vector<std::string> result;
    for (const auto& line : text::splitLines(output)) {
        if (auto match = header.firstMatch(line); match && match->position() == 0) {
            // The exact comparison after stripping keeps out "rack-test-2.1.0" when the gem is
            // "rack". Blocks for several versions of the gem all add to the same result.
            inBlock = stripVersion(*match->named("full")) == gem;
            inUsedBy = false;
            continue;
        }
        if (!inBlock) continue;
        std::string trimmed = text::trimmed(line);
        if (trimmed == "Used by") {
            inUsedBy = true;
            continue;
        }
        // Looks at the raw line, because the four leading spaces that mark an entry are gone from
        // the trimmed one.
        bool indented = text::startsWith(line, "    ");
        if (inUsedBy && indented) {
            auto pieces = text::split(trimmed, " ", true);
            if (!pieces.empty()) {
                std::string dependent = stripVersion(pieces.front());
                // Two versions of one dependent give the same name once stripped, so the second is
                // dropped here.
                if (std::find(result.begin(), result.end(), dependent) == result.end())
                    result.push_back(std::move(dependent));
            }
            continue;
        }
        // A line indented less, or an empty one, ends the list, so later indented lines of the
        // block are not taken for dependents.
        if (!indented) inUsedBy = false;
    }
    return result;
}

// gem takes everything after "--" as build options of the gem, not as gem names, so gem's operands cannot be
// protected that way; every name is an Operand, which never begins with "-".
std::vector<CommandArguments> GemAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"update"};
    // All gems go into one command. With an empty list only "update" remains, which gem
    // understands as all installed gems.
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments GemAdapter::uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const {
    // "--all" removes each installed version and "--executables" the gem's programs; without them
    // gem may stop to ask.
    CommandArguments arguments{"uninstall", Operand::name(package.identifier()), "--all", "--executables"};
    if (ignoreDependencies) arguments.add("--ignore-dependencies");
    return arguments;
}

CommandArguments GemAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    CommandArguments arguments{"install", Operand::name(entry.identifier)};
    // The version is pinned only when it is asked for and the entry holds one; otherwise the
    // choice is left to gem.
    if (exactVersion && entry.version) arguments.add({"--version", Operand::version(*entry.version)});
    return arguments;
}

std::vector<CommandArguments> GemAdapter::cleanupArguments(bool dryRun) const {
    if (dryRun) return {{"cleanup", "--dryrun"}};
    return {{"cleanup"}};
}

std::optional<ToolUpdate> GemAdapter::toolUpdate(const std::filesystem::path& executable) const {
    // The right needed here follows from the program's own folder, not from the gem folder that
    // decides it for packages.
    return ToolUpdate{std::nullopt, {"update", "--system"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> GemAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::rubyGems(context);
}

std::optional<std::string> GemAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> GemAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    auto defaultGem = package.metadata.find("defaultGem");
    // "json (default: 2.6.3)" is blocked. "json (default: 2.7.1, 2.6.3)" is not, because
    // installedVersions shows that there is another version to remove.
    if (defaultGem != package.metadata.end() && defaultGem->second == "true" &&
        !package.metadata.count("installedVersions"))
        return tr("default gem shipped with Ruby – cannot be uninstalled",
                  "Standard-Gem von Ruby – kann nicht deinstalliert werden");
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<std::string> GemAdapter::dependents(const ManagedPackage& package, const ManagerContext& context) const {
    auto result = context.run({"dependency", Operand::name(package.identifier()), "--reverse-dependencies"}, {0}, {});
    return parseReverseDependencies(result.stdoutString(), package.identifier());
}

// A default gem ships with Ruby itself; `gem pristine` cannot restore it from a cached gem file.
std::optional<CommandArguments> GemAdapter::reinstallArguments(const ManagedPackage& package) const {
    // Refuses even when further versions are installed, since the command would name
    // installedVersion, which for such a gem is the default one.
    if (package.metadataEntry("defaultGem") == std::optional<std::string>("true")) return std::nullopt;
    return CommandArguments{"pristine", Operand::name(package.identifier()), "--version",
                            Operand::version(package.installedVersion)};
}

// ---- search ----

std::vector<SearchResult> GemAdapter::parseSearch(std::string_view body, const std::string& host) {
    return ParseSupport::decode(body, host + " search", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        if (!document.is_array()) throw DecodingError::expectedList();
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            auto name = required<std::string>(entry, "name");
            std::optional<std::string> description;
            if (auto info = optional<std::string>(entry, "info")) description = text::trimmed(*info);
            auto homepage = optional<std::string>(entry, "homepageUri");
            if (!homepage) homepage = optional<std::string>(entry, "projectUri");
            hits.emplace_back(ManagerKind::gem, name, std::nullopt, optional<std::string>(entry, "version"),
                              description, homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> GemAdapter::search(const std::string& query, int limit, const ManagerContext& context) const {
    std::string base = RegistryLookup::baseAddress(context.context, registryEndpoint, defaultRegistryAddress);
    auto body =
        HTTPClient::get(base + "/api/v1/search.json?query=" + text::percentEncoded(query), 15, {}, context.stop);
    // No body stands for a 404, which is an answer without hits and not a failure.
    if (!body) return {};
    return SearchSupport::bestHits(parseSearch(*body, WebAddress::hostLabel(base)), query, limit);
}

// ---- versions ----

VersionCatalog GemAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                    const ManagerContext& context) const {
    std::string base = RegistryLookup::baseAddress(context.context, registryEndpoint, defaultRegistryAddress);
    std::string host = WebAddress::hostLabel(base);
    auto body = HTTPClient::get(base + "/api/v1/versions/" + text::percentEncoded(identifier) + ".json",
                                RegistryLookup::timeout, {}, context.stop);
    if (!body) return CatalogSupport::notFoundOn(host);
    return parseVersions(*body, host, installed);
}

// The decoder only reads the document; picking the newest version and marking the installed ones
// follow once the list is complete.
VersionCatalog GemAdapter::parseVersions(std::string_view data, const std::string& host,
                                         const ManagedPackage* installed) {
    using CatalogSupport::isoDate;
    using CatalogSupport::newestWhere;
    VersionCatalog catalog = ParseSupport::decode(data, host + " versions", [](const json& document) {
        if (!document.is_array()) throw DecodingError::wrongType("versions");
        VersionCatalog read;
        std::set<std::string> seen;
        for (const json& entry : document) {
            auto number = ParseSupport::required<std::string>(entry, "number");
            auto created = ParseSupport::optional<std::string>(entry, "createdAt");
            auto prerelease = ParseSupport::optional<bool>(entry, "prerelease");
            // The registry repeats a number for each platform: after 1.15.4 for plain Ruby, a
            // 1.15.4 for arm64-darwin is dropped.
            if (!seen.insert(number).second) continue;
            read.versions.emplace_back(number, isoDate(created), false, false, prerelease, false);
        }
        return read;
    });
    // Prereleases stay in the list but cannot become the newest version.
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease; });
    std::set<std::string> installedVersions;
    if (installed) {
        // With several versions installed the metadata names them all: "13.1.0, 13.0.6" marks
        // both. Otherwise the key is absent and installedVersion is the only one.
        if (auto list = installed->metadataEntry("installedVersions"))
            for (const auto& version : text::split(*list, ", ")) installedVersions.insert(version);
        else
            installedVersions.insert(installed->installedVersion);
    }
    // Only marks entries the registry listed; an installed version it does not know is not added.
    for (auto& version : catalog.versions)
        if (installedVersions.count(version.version)) version.isInstalled = true;
    catalog.note = tr("RubyGems installs other versions alongside the current one.",
                      "RubyGems installiert andere Versionen neben der aktuellen.");
    return catalog;
}

// ---- details ----

std::vector<DetailSection> GemAdapter::nativeDetails(const ManagedPackage& package,
                                                     const ManagerContext& context) const {
    auto name = Operand::tryName(package.identifier());
    auto version = Operand::tryVersion(package.installedVersion);
    // A name or version that cannot serve as an operand gives no details, in keeping with the
    // promise never to fail.
    if (!name || !version) return {};
    return DetailSections::commandText("RubyGems", context, {"spec", *name, "--version", *version});
}

// ---- usage hints ----

UsageHints GemAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto gemDir = package.metadataEntry("gemDir");
    // The folder is known only from a scan's metadata; a package without it gets no hints.
    if (!gemDir) return {};
    std::string key = package.identifier() + "-" + package.installedVersion;
    auto lookup = [&key, &gemDir](const std::string& folder) -> std::optional<fs::path> {
        fs::path base = fs::path(*gemDir) / folder;
        // Accepts "rake-13.1.0", "rake-13.1.0.gemspec" and names with a platform such as
        // "nokogiri-1.15.4-arm64-darwin". Requiring the hyphen keeps "foo-1.1" from matching
        // "foo-1.10".
        for (const auto& name : FolderListing::visibleNames(base))
            if (name == key || text::startsWith(name, key + "-") || name == key + ".gemspec") return base / name;
        return std::nullopt;
    };
    UsageHints hints;
    if (auto gem = lookup("gems")) hints.sizePaths.push_back(*gem);
    // Each installed gem has its specification file here, so that file serves as the marker; it
    // stays empty when none is found.
    hints.installMarker = lookup("specifications");
    return hints;
}

} // namespace brindlewick
