/*
 * Reads Composer's JSON output for globally required packages, joins the installed list with the
 * outdated list, and builds the commands that change those packages. Both lists share one reader,
 * and the join is by package name. Search hits come from the composer program, while version lists
 * and Composer's own newest release come over HTTP. Failures are handled by their weight: a broken
 * package list throws, whereas missing version data only leaves a result emptier.
 */
#include "core/adapters/managers/ComposerAdapter.hpp"

#include <map>

#include "core/Context.hpp"
#include "core/registries/CatalogSupport.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessError.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

ComposerAdapter::ComposerAdapter() : PackageManagerAdapter(ManagerKind::composer, "composer") {}

namespace fs = std::filesystem;

namespace {

// One entry of either list. `latest` and `latestStatus` are used only when the entry comes from
// the outdated document; parse ignores them in the installed one.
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
    // Absent and malformed are kept apart: no "installed" key means an empty list, but a key
    // holding something other than an array is an error.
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

// Tells a machine without any global Composer project from a real failure. scan relies on it,
// because both cases end with exit code 1 and differ only in the error text.
bool ComposerAdapter::saysNoGlobalManifest(std::string_view stderrText) {
    // "Composer could not find a composer.json file in /Users/me/.composer"
    static const Regex missing(R"(could not find a composer\.json file|no composer\.json (?:file )?(?:present|found))",
                               true);
    return missing.matches(stderrText);
}

// Joins the two documents. If a/x 1.0 and a/y 2.0 are installed and the outdated list names a/x
// with latest 1.1, then a/x is outdated with newest 1.1, and a/y is current with its own 2.0 as
// newest. Without an outdated document both have no newest version and count as not checked.
std::vector<ManagedPackage> ComposerAdapter::parse(std::string_view list, const std::optional<std::string>& outdated) {
    // Blank output means no packages; it is caught here because it is not valid JSON. The outdated
    // text is then not looked at.
    if (text::isAsciiBlank(list)) return {};
    auto installed = ParseSupport::decode(list, "composer global show", readOutput);

    // The outdated document always holds its "installed" list (empty when everything is current): one without
    // it, or no document at all, tells no newest version.
    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        // The required look-up is there for its error alone, and its value is dropped. readOutput
        // accepts a missing list as empty, which would make every package look current.
        auto entries = ParseSupport::decode(*outdated, "composer global outdated", [](const json& document) {
            ParseSupport::required<json>(document, "installed");
            return readOutput(document);
        });
        // Created even when no entry follows. An empty map means "checked, nothing is behind",
        // whereas no map means "not checked", and the loop below depends on that difference.
        newest.emplace();
        for (const auto& entry : entries)
            if (entry.latest && entry.latestStatus != "up-to-date") newest->emplace(entry.name, *entry.latest);
    }

    std::vector<ManagedPackage> packages;
    for (const auto& entry : installed) {
        std::optional<std::string> latest;
        bool isOutdated = false;
        // A package that the outdated list does not name gets its installed version as the newest
        // one, so a checked package always has a newest version to show.
        if (newest) {
            auto found = newest->find(entry.name);
            isOutdated = found != newest->end();
            latest = isOutdated ? found->second : entry.version;
        }
        packages.emplace_back(ManagerKind::composer, entry.name, std::nullopt, entry.version, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, entry.description, std::nullopt, std::nullopt, false,
                              std::map<std::string, std::string>{});
        // The outdated document names the packages that are behind: any other one is current.
        packages.back().outdatedChecked = newest.has_value();
    }
    return packages;
}

// Starts both commands before waiting for either, so the slower outdated check overlaps with the
// listing. The outdated run is waited for inside the callback given to buildWithNewest, so its
// failure surfaces there and not in the middle of this method; a failed listing, by contrast, ends
// the scan.
std::vector<ManagedPackage> ComposerAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t list = runs.start({"global", "show", "--direct", "--format=json", "--no-interaction"}, {0, 1});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated)
        outdated = runs.start({"global", "outdated", "--direct", "--format=json", "--no-interaction"}, {0, 1});

    ProcessResult listed = runs.wait(list);
    // Exit code 1 is let through by the runner only so that its error text can be read here. A
    // missing global project is an empty result; any other cause is thrown as the ordinary exit
    // error.
    if (listed.exitCode == 1) {
        std::string errors = listed.stderrString();
        if (saysNoGlobalManifest(errors)) return {};
        throw ProcessError::nonZeroExit(listed.command, 1, errors);
    }
    std::string listing = listed.stdoutString();
    if (!outdated) return parse(listing, std::nullopt);
    // Newest versions are an addition: when the outdated list fails or cannot be read, the packages are still
    // listed, not checked, with its error.
    return buildWithNewest([&](const std::optional<std::string>& outdatedText) { return parse(listing, outdatedText); },
                           [&] { return std::optional<std::string>(runs.wait(*outdated).stdoutString()); });
}

// Puts all packages into a single command, so that Composer resolves their dependencies together.
// With an empty vector the command names no package, which Composer takes as a request to update
// everything; callers need at least one package for a limited update.
std::vector<CommandArguments> ComposerAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"global", "update", "--no-interaction", "--"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments ComposerAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"global", "remove", "--no-interaction", "--", Operand::name(package.identifier())};
}

// Composer expects name and version in one argument, such as "vendor/package:1.2.0". The two parts
// are made into operands separately and then joined, so each is built by the rule for its own
// kind.
CommandArguments ComposerAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    if (exactVersion && entry.version)
        return {"global", "require", "--no-interaction", "--",
                Operand::joined(name, ":", Operand::version(*entry.version))};
    return {"global", "require", "--no-interaction", "--", name};
}

// Self-update replaces the Composer file in place, so the privilege needed follows from where the
// executable lies.
std::optional<ToolUpdate> ComposerAdapter::toolUpdate(const fs::path& executable) const {
    return ToolUpdate{std::nullopt, {"self-update"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> ComposerAdapter::latestToolVersion(const ManagerContext& context) const {
    // Like every release look-up: no context, no request.
    if (!context.context) return std::nullopt;
    // An empty address from the look-up falls back to the default site. This happens outside the
    // try block, which covers only the request and the reading of its answer; there, any error
    // means "newest version unknown".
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

// No version is passed, since Composer's reinstall puts back the version that is already
// installed.
std::optional<CommandArguments> ComposerAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"global", "reinstall", "--no-interaction", "--", Operand::name(package.identifier())};
}

// ---- search ----

std::vector<SearchResult> ComposerAdapter::parseSearch(std::string_view output) {
    // As with the package list, blank output counts as no result and does not reach the JSON
    // decoder.
    if (text::isAsciiBlank(output)) return {};
    return ParseSupport::decode(output, "composer search", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        // The search document is a bare array at the top level, without a key around it as in the
        // package lists.
        if (!document.is_array()) throw DecodingError::expectedList();
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            auto name = required<std::string>(entry, "name");
            // The source repository is preferred as the homepage, and "url" is used only when
            // there is none. If both are missing the hit is kept without a homepage.
            auto homepage = optional<std::string>(entry, "repository");
            if (!homepage) homepage = optional<std::string>(entry, "url");
            hits.emplace_back(ManagerKind::composer, name, std::nullopt, std::nullopt,
                              SearchSupport::nonEmpty(optional<std::string>(entry, "description")), homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> ComposerAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    CommandArguments arguments{"search", "--format=json", "--no-interaction"};
    SearchSupport::appendQuery(arguments, query);
    // The command line carries no limit, so the complete answer is parsed first and shortened
    // afterwards.
    return SearchSupport::firstHits(parseSearch(context.run(arguments, {0}, {}).stdoutString()), limit);
}

// ---- versions (Packagist) ----

VersionCatalog ComposerAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                         const ManagerContext& context) const {
    std::string base = RegistryLookup::baseAddress(context.context, "packagist", "https://repo.packagist.org");
    // vendor/package: the one "/" separates two path parts; everything else is encoded.
    std::string path;
    // Only the first slash separates: "vendor/package" keeps it, while "a/b/c" becomes "a/b%2Fc".
    // Encoding the whole identifier at once would turn the separator into "%2F" as well and change
    // the requested path.
    auto slash = identifier.find('/');
    if (slash == std::string::npos)
        path = text::percentEncoded(identifier);
    else
        path = text::percentEncoded(identifier.substr(0, slash)) + "/" +
               text::percentEncoded(identifier.substr(slash + 1));
    auto body = HTTPClient::get(base + "/p2/" + path + ".json", RegistryLookup::timeout, {}, context.stop);
    if (!body) return CatalogSupport::notFound("Not found on Packagist.", "Auf Packagist nicht gefunden.");
    return parseVersions(*body, identifier);
}

// More lenient than the other parsers here: unreadable JSON, a missing "packages" object or no
// array under the name gives an empty catalog instead of an error. The caller thus cannot tell a
// damaged document from a package without versions.
VersionCatalog ComposerAdapter::parseVersions(std::string_view data, const std::string& name) {
    using CatalogSupport::isoDate;
    using CatalogSupport::member;
    using CatalogSupport::newestWhere;
    using CatalogSupport::stringMember;
    VersionCatalog catalog;
    auto document = BrindlewickJSON::parseOrNothing(data);
    if (!document) return catalog;
    const json* packages = member(*document, "packages");
    if (!packages || !packages->is_object()) return catalog;
    // The list is looked up under the exact identifier that was requested, so a name spelled
    // differently from the key finds nothing.
    const json* entries = member(*packages, name.c_str());
    if (!entries || !entries->is_array()) return catalog;
    for (const json& entry : *entries) {
        auto version = stringMember(entry, "version");
        // One entry without a version is passed over, and the others are still listed.
        if (!version) continue;
        catalog.versions.emplace_back(*version, isoDate(stringMember(entry, "time")), false, false, std::nullopt,
                                      false);
    }
    // Pre-releases remain in the list but are not offered as the latest. If there are only
    // pre-releases, no version meets the condition.
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease; });
    return catalog;
}

// ---- details ----

std::vector<DetailSection> ComposerAdapter::nativeDetails(const ManagedPackage& package,
                                                          const ManagerContext& context) const {
    // A name that cannot serve as an operand gives no section, and no command is run for it.
    auto name = Operand::tryName(package.identifier());
    if (!name) return {};
    return DetailSections::commandJSON(
        "Composer", context, {"global", "show", *name, "--format=json", "--no-interaction"}, DetailSections::whole());
}

// ---- usage hints ----

UsageHints ComposerAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    // The order of the candidates is the order of preference: COMPOSER_HOME first, then the two
    // usual folders below the home directory.
    std::vector<fs::path> homes;
    if (auto home = UsageHints::variable(context_, "COMPOSER_HOME")) homes.emplace_back(*home);
    if (context_) {
        homes.push_back(context_->homeDirectory / ".composer");
        homes.push_back(context_->homeDirectory / ".config/composer");
    }
    UsageHints hints;
    for (const auto& home : homes) {
        // A global package lies in the "vendor" folder of Composer's home, under its two-part
        // name, for example ".composer/vendor/acme/tool". The first existing folder ends the
        // search, so a second copy in another home is not counted towards the size.
        fs::path candidate = home / "vendor" / package.identifier();
        if (UsageHints::pathExists(candidate)) {
            hints.sizePaths.push_back(candidate);
            break;
        }
    }
    return hints;
}

} // namespace brindlewick
