/*
 * Builds npm's argument lists and turns its JSON output into packages, search hits and version
 * catalogs. A scan runs the list, root and outdated queries together; parse joins the first and
 * last of them by package name, and scan then stores each package's folder under the metadata key
 * "path". The details and usage hints read that entry later and come back empty without it. Write
 * access to the global root decides the privilege flag that the scanned packages share. Reading a
 * package list or search hits throws on malformed JSON, whereas the version catalog and the
 * command names fall back to empty results.
 */
#include "core/adapters/managers/NpmAdapter.hpp"

#include "core/adapters/PartialScan.hpp"

#include <algorithm>
#include <map>

#include "core/registries/CatalogSupport.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/LicenseReader.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerDocument.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/registries/NpmRegistry.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/util/ISODate.hpp"
#include "models/L10n.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

NpmAdapter::NpmAdapter() : PackageManagerAdapter(ManagerKind::npm, "npm") {}

namespace fs = std::filesystem;

namespace {

bool npmIsBlank(const std::string& text) { return text.find_first_not_of(" \t\n\r") == std::string::npos; }

// The package's folder under the global root; a scoped name gives two folder levels. Joined as text so that
// a name from npm's output can never replace the root.
std::string packageFolder(const std::string& root, const std::string& identifier) {
    // Trailing slashes go first, so "/usr/local/lib/node_modules/" and "@a/b" give
    // "/usr/local/lib/node_modules/@a/b" without a doubled slash.
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + identifier;
}

// One entry of the "dependencies" object, whose key is the name. Both other fields may be absent:
// parse drops an entry without a version, and looks at the resolved address just to recognise a
// linked package.
struct Dependency {
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> resolved;
};

// The entries of `npm ls --json`, sorted by name (a name listed twice: the last entry counts).
std::vector<Dependency> readDependencies(const std::string& list) {
    namespace document = ManagerDocument;
    return document::decode(list, "npm ls --global --json", [](document::Value root) {
        std::map<std::string, Dependency, std::less<>> entries;
        // A list without "dependencies" is a valid answer and gives no packages.
        if (auto members = document::optional<document::Object>(root, "dependencies")) {
            for (auto [name, entry] : *members) {
                Dependency dependency{std::string(name), document::optional<std::string>(entry, "version"),
                                      document::optional<std::string>(entry, "resolved")};
                // A repeated name replaces the whole earlier entry, so fields of the two are not
                // mixed.
                entries.insert_or_assign(dependency.name, std::move(dependency));
            }
        }
        std::vector<Dependency> result;
        for (auto& [name, dependency] : entries) result.push_back(std::move(dependency));
        return result;
    });
}

} // namespace

std::vector<ManagedPackage> NpmAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    // npm ls exits with 1 when it finds problems in the tree, such as a missing peer dependency,
    // but still prints the list. Code 254 is let through here so that the check below can tell a
    // missing folder from a real failure.
    size_t list = runs.start({"ls", "--global", "--depth=0", "--json"}, {0, 1, 254});
    size_t root = runs.start({"root", "--global"}, {0});
    std::optional<size_t> outdated;
    // npm outdated exits with 1 as soon as one package is behind, so that code is a normal answer.
    if (context.options.checkOutdated) outdated = runs.start({"outdated", "--global", "--json"}, {0, 1});

    // The output ends in a line break, which would otherwise become part of each package's folder
    // and of the path tested for write access.
    std::string globalRoot = text::trimmed(runs.wait(root).stdoutString());
    ProcessResult listed = runs.wait(list);
    if (listed.exitCode == 254) {
        // npm says ENOENT when the global folder does not exist yet: nothing was ever installed globally.
        if (text::contains(listed.stderrString(), "ENOENT")) return {};
        throw ProcessError::nonZeroExit(listed.command, 254, listed.stderrString());
    }
    // A failed outdated query (offline, as a rule) keeps the listed packages.
    bool writable = WriteAccess::isWritable(globalRoot);
    // The first function builds the packages from whatever outdated text it is given, the second
    // supplies that text. Waiting for the outdated run inside the second one keeps its failure
    // within this call, apart from the list and root runs, whose failures have already ended the
    // scan above.
    return buildWithNewest(
        [&](const std::optional<std::string>& outdatedOutput) {
            auto packages = parse(listed.stdout_, outdatedOutput, writable);
            for (auto& package : packages) {
                // The folder is derived from the name and not asked from npm. It must be the real
                // package folder, because the license is read from it and usageHints climbs from
                // it to the prefix.
                std::string folder = packageFolder(globalRoot, package.identifier());
                package.metadata["path"] = folder;
                if (auto license = LicenseReader::npm(folder)) package.metadata["license"] = *license;
            }
            return packages;
        },
        [&]() -> std::optional<std::string> {
            // Nothing here means that no update check was asked for; parse then leaves the newest
            // version empty and the packages marked as not checked.
            if (!outdated) return std::nullopt;
            return runs.wait(*outdated).stdout_;
        });
}

std::vector<ManagedPackage> NpmAdapter::parse(const std::string& list, const std::optional<std::string>& outdated,
                                              bool globalRootWritable) {
    auto dependencies = readDependencies(list);

    // Package name → newest version (nothing when the entry has no "latest").
    std::optional<std::map<std::string, std::optional<std::string>>> table;
    if (outdated) {
        // The empty table is created before the blank test, so that a blank answer still counts as
        // a finished check.
        table.emplace();
        if (!npmIsBlank(*outdated)) {
            table = ParseSupport::decode(*outdated, "npm outdated --global --json", [](const json& document) {
                if (!document.is_object()) throw DecodingError::expectedObject();
                // npm reports a failed query (offline, as a rule) as {"error": {"code", "summary", …}}.
                if (auto error = document.find("error");
                    error != document.end() && error->is_object() && error->contains("code")) {
                    // Getting here takes an "error" object with a "code"; an entry called "error"
                    // without one is read as a package of that name. Code "E404" with summary "not
                    // found" reads "npm outdated: E404: not found"; without a summary the code
                    // stands alone.
                    std::string summary = error->value("summary", "");
                    std::string code = error->value("code", "");
                    std::string said = summary.empty() ? code : code + ": " + summary;
                    throw LocalizedError("npm outdated: " + said, "npm outdated: " + said);
                }
                std::map<std::string, std::optional<std::string>> entries;
                for (const auto& [name, entry] : document.items())
                    entries[name] = ParseSupport::optional<std::string>(entry, "latest");
                return entries;
            });
        }
    }

    std::vector<ManagedPackage> packages;
    for (const auto& dependency : dependencies) {
        // Without an installed version there is nothing to show or compare, so the entry is left
        // out even if the outdated table names it.
        if (!dependency.version) continue;
        const std::string& installed = *dependency.version;
        std::optional<std::string> latest;
        bool isOutdated = false;
        if (table) {
            auto found = table->find(dependency.name);
            if (found == table->end()) {
                latest = installed;
            } else {
                // An entry without "latest" counts as current. If 20.1.0 is installed and the tag
                // says 18.4.0, then 18.4.0 is kept as the newest version but the package is not
                // outdated.
                latest = found->second.value_or(installed);
                // npm lists every package whose "latest" differs from the installed one, also one the
                // registry's tag puts below it (the newest release for an older Node): only a newer one is an
                // update.
                isOutdated = found->second && VersionOrder::isNewer(*found->second, installed);
            }
        }
        // A "file:" address means the package came from a local path, not from the registry; the
        // address is kept under "linked".
        std::map<std::string, std::string> metadata;
        if (dependency.resolved && text::startsWith(*dependency.resolved, "file:"))
            metadata["linked"] = *dependency.resolved;
        packages.emplace_back(ManagerKind::npm, dependency.name, std::nullopt, installed, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, !globalRootWritable,
                              std::move(metadata));
        // The outdated list names the packages that are behind: any other one is current.
        packages.back().outdatedChecked = table.has_value();
    }
    return packages;
}

// Every operand follows "--", which ends npm's option parsing, so no name can act as an option.
std::vector<CommandArguments> NpmAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // A single command covers the whole selection, for example "install --global -- a@latest
    // b@latest".
    CommandArguments arguments{"install", "--global", "--"};
    for (const auto& package : packages)
        arguments.add(Operand::joined(Operand::name(package.identifier()), "@", Operand::name("latest")));
    return {arguments};
}

CommandArguments NpmAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--global", "--", Operand::name(package.identifier())};
}

CommandArguments NpmAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    if (exactVersion && entry.version)
        return {"install", "--global", "--", Operand::joined(name, "@", Operand::version(*entry.version))};
    return {"install", "--global", "--", name};
}

std::vector<CommandArguments> NpmAdapter::cleanupArguments(bool dryRun) const {
    // "cache verify" removes unneeded cache data as it runs, so a preview gets no command at all.
    if (dryRun) return {};
    return {{"cache", "verify"}};
}

PrivilegeRequirement NpmAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    // npm's cache belongs to the user by default, so write access to the global root does not
    // matter here, unlike for the packages.
    return PrivilegeRequirement::none;
}

std::optional<ToolUpdate> NpmAdapter::toolUpdate(const std::filesystem::path& executable) const {
    // npm is updated by installing it over itself. The privilege follows from the given
    // executable, not from the flag of a scanned package.
    return ToolUpdate{std::nullopt, {"install", "--global", "npm@latest"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> NpmAdapter::latestToolVersion(const ManagerContext& context) const {
    auto registry = NpmRegistry::baseAddress(context);
    // No registry address or no answer gives nothing instead of an error, so the newest version is
    // simply unknown.
    if (!registry) return std::nullopt;
    auto body = ToolReleases::fetchFrom(context, *registry, "/npm/latest");
    if (!body) return std::nullopt;
    return ToolReleases::parseVersionField(*body);
}

std::optional<std::string> NpmAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> NpmAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    // This test covers the program that the adapter's own commands run on: once npm had removed
    // itself, none of them would work.
    if (package.identifier() == "npm")
        return tr("npm itself – remove Node.js with its installer or Homebrew instead",
                  "npm selbst – Node.js über den Installer oder Homebrew entfernen");
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<CommandArguments> NpmAdapter::reinstallArguments(const ManagedPackage& package) const {
    // Naming the installed version keeps a reinstall from becoming an update: 4.17.20 is installed
    // again as 4.17.20 even when a newer release exists.
    return CommandArguments{
        "install", "--global", "--",
        Operand::joined(Operand::name(package.identifier()), "@", Operand::version(package.installedVersion))};
}

// ---- search ----

std::vector<SearchResult> NpmAdapter::parseSearch(const std::string& output) {
    // Blank text is not valid JSON and would fail to decode, so it is taken as "no hits" first.
    if (text::isAsciiBlank(output)) return {};
    return ParseSupport::decode(output, "npm search --json", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        if (!document.is_array()) throw DecodingError::expectedList();
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            // The name is the one field a hit cannot do without; the others may be missing.
            auto name = required<std::string>(entry, "name");
            std::optional<std::string> homepage;
            if (auto links = optional<json>(entry, "links")) {
                homepage = optional<std::string>(*links, "homepage");
                // Without a homepage of its own, the hit links to the package's page on npm.
                if (!homepage) homepage = optional<std::string>(*links, "npm");
            }
            hits.emplace_back(ManagerKind::npm, name, std::nullopt, optional<std::string>(entry, "version"),
                              optional<std::string>(entry, "description"), homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> NpmAdapter::search(const std::string& query, int limit, const ManagerContext& context) const {
    CommandArguments arguments{"search", "--json"};
    // A negative limit becomes 0 before the cast; -1 would otherwise turn into a huge unsigned
    // number. npm applies the limit itself, so the hits are not cut again afterwards.
    arguments.add("--searchlimit=", Operand::number(static_cast<unsigned>(std::max(limit, 0))));
    SearchSupport::appendQuery(arguments, query);
    return parseSearch(context.run(arguments, {0}, {}).stdoutString());
}

// ---- versions ----

VersionCatalog NpmAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                    const ManagerContext& context) const {
    // One query fetches the versions, their dates and the tags, so parseVersions can join them
    // without a second call. A failed command still throws; only unreadable output is tolerated.
    return parseVersions(
        context.run({"view", Operand::name(identifier), "versions", "time", "dist-tags", "--json"}, {0}, {})
            .stdoutString());
}

VersionCatalog NpmAdapter::parseVersions(std::string_view data) {
    using CatalogSupport::member;
    VersionCatalog catalog;
    auto parsed = BrindlewickJSON::parseOrNothing(data);
    if (!parsed) return catalog;
    json document = std::move(*parsed);
    // If the answer is a list of objects, just the first is used; an empty list or one of another
    // kind gives an empty catalog.
    if (document.is_array()) {
        if (document.empty() || !document.front().is_object()) return catalog;
        document = document.front();
    }
    if (!document.is_object()) return catalog;
    std::vector<std::string> texts;
    if (const json* versions = member(document, "versions")) {
        // npm may print a lone version as plain text instead of a list with one element. A list
        // holding anything but strings is ignored as a whole.
        if (versions->is_string()) {
            texts.push_back(versions->get<std::string>());
        } else if (versions->is_array() &&
                   std::all_of(versions->begin(), versions->end(), [](const json& v) { return v.is_string(); })) {
            for (const json& v : *versions) texts.push_back(v.get<std::string>());
        }
    }
    // The registry's "time" object also holds "created" and "modified". They do no harm, because
    // the loop below looks dates up by version and never walks this map.
    std::map<std::string, std::string> times;
    if (const json* time = member(document, "time"); time && time->is_object()) {
        for (auto it = time->begin(); it != time->end(); ++it)
            if (it->is_string()) times[it.key()] = it->get<std::string>();
    }
    // The newest version comes from the tag, not from the end of the list, since the last one
    // published can be a prerelease or a fix for an older line.
    if (const json* tags = member(document, "dist-tags"); tags && tags->is_object())
        catalog.latest = CatalogSupport::stringMember(*tags, "latest");
    for (const auto& version : texts) {
        auto time = times.find(version);
        // A version without a readable date stays in the catalog, just undated. npm's order is
        // kept.
        std::optional<Date> released = time == times.end() ? std::nullopt : ISODate::parse(time->second);
        catalog.versions.emplace_back(version, released, false, false, std::nullopt, false);
    }
    return catalog;
}

// ---- details ----

std::vector<DetailSection> NpmAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto path = package.metadataEntry("path");
    if (!path) return {};
    fs::path file = fs::path(*path) / "package.json";
    return DetailSections::jsonSection("package.json", file.string(), DetailSections::readFile(file),
                                       DetailSections::whole());
}

// ---- usage hints ----

std::vector<std::string> NpmAdapter::binNames(const fs::path& packageJSON, const std::string& package) {
    auto data = DetailSections::readFile(packageJSON);
    if (!data) return {};
    auto document = BrindlewickJSON::parseOrNothing(*data);
    if (!document || !document->is_object()) return {};
    auto bin = document->find("bin");
    if (bin == document->end()) return {};
    // In the object form the keys are the command names and the values are script paths, which are
    // not needed here. Sorting makes the result independent of the order in the file.
    if (bin->is_object()) {
        std::vector<std::string> names;
        for (auto it = bin->begin(); it != bin->end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        return names;
    }
    if (bin->is_string()) {
        // In the string form the command is named after the package without its scope, so "@a/b"
        // gives "b".
        auto parts = text::split(package, "/", true);
        return {parts.empty() ? package : parts.back()};
    }
    return {};
}

UsageHints NpmAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto path = package.metadataEntry("path");
    if (!path) return {};
    fs::path folder(*path);
    UsageHints hints;
    hints.commands = binNames(folder / "package.json", package.identifier());
    // Three levels up from "/usr/local/lib/node_modules/foo" is the prefix "/usr/local". From
    // ".../node_modules/@a/b" the same climb ends at "/usr/local/lib", so a scoped name needs one
    // level more. This expects the "lib/node_modules" layout under the prefix.
    fs::path up = folder.parent_path().parent_path().parent_path();
    if (text::startsWith(package.identifier(), "@")) up = up.parent_path();
    fs::path bin = up / "bin";
    // Declared commands remain listed as they are; only those that exist in the prefix's "bin"
    // folder also count as executables.
    for (const auto& name : hints.commands)
        if (UsageHints::pathExists(bin / name)) hints.executables.push_back(bin / name);
    hints.sizePaths.push_back(folder);
    return hints;
}

} // namespace brindlewick
