/*
 * Shows the packages of pixi's global environments and builds the commands that change them. A
 * scan reads the manifest, joins each declared dependency with the conda record in its
 * environment's folder, and then asks a web service for newer versions of those that are not
 * constrained. What it learns is stored as text in the metadata of each package, and the methods
 * for updating, removing, hints and details read it back from there, so the keys are a contract
 * between them. Identifiers have the form "environment/package", shortened to one name when both
 * are equal. Searching uses the same web service and never runs pixi.
 */
#include "core/adapters/ecosystems/PixiAdapter.hpp"

#include <algorithm>

#include "core/adapters/ecosystems/CondaAdapter.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/HTTPError.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/WebAddress.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

PixiAdapter::PixiAdapter() : PackageManagerAdapter(ManagerKind::pixi, "pixi") {}

namespace fs = std::filesystem;

namespace {

// Stands in the version field of a package that the manifest declares but no conda record
// confirms.
constexpr const char* notInstalledVersion = "\u2013";

// Flags are written to the metadata just when they hold, so a missing key means false.
bool isTrue(const ManagedPackage& package, const std::string& key) {
    auto value = package.metadataEntry(key);
    return value && *value == "true";
}

std::string environmentOf(const ManagedPackage& package) {
    // The metadata wins; the identifier is the fallback. "data/pandas" gives "data", and
    // "ripgrep", which has no slash, gives the whole text, since there the environment is named
    // like the package.
    if (auto environment = package.metadataEntry("environment")) return *environment;
    const std::string& identifier = package.identifier();
    return identifier.substr(0, identifier.find('/'));
}

std::string packageOf(const ManagedPackage& package) {
    // The counterpart of environmentOf: "data/pandas" gives "pandas", and an identifier without a
    // slash is the package name itself.
    if (auto name = package.metadataEntry("package")) return *name;
    const std::string& identifier = package.identifier();
    size_t slash = identifier.find('/');
    return slash == std::string::npos ? identifier : identifier.substr(slash + 1);
}

// The package part of an identifier or manifest: a package name without "/". Operand::name shows a text it
// refuses escaped; what passes it is plain text, shown as it is when it holds a "/".
Operand packageOperand(const std::string& name) {
    // This check has to come before the one for "/", whose message shows the name unescaped.
    Operand operand = Operand::name(name);
    if (name.find('/') != std::string::npos) {
        throw LocalizedError("“" + name + "” is not a valid package name",
                             "„" + name + "“ ist kein gültiger Paketname");
    }
    return operand;
}

// A command name of the manifest: one file name, so the program folder joined with it stays that folder.
bool isCommandName(const std::string& name) {
    return Operand::tryName(name) && name.find_first_of("/\\") == std::string::npos;
}

std::string manifestPath(const fs::path& home) { return (home / "manifests" / "pixi-global.toml").string(); }

} // namespace

fs::path PixiAdapter::home(const std::map<std::string, std::string>& environment) {
    // PIXI_HOME goes before HOME. An empty value counts as unset, which also keeps front() below
    // from reading an empty string.
    if (const auto* pixiHome = ManagerEnvironment::find(environment, "PIXI_HOME"); pixiHome && !pixiHome->empty()) {
        // The process gets the variable as it was written, with no shell to expand "~":
        // "~/tools/pixi" becomes the home folder followed by "/tools/pixi".
        if (pixiHome->front() == '~')
            return fs::path(ManagerEnvironment::home(environment).string() + pixiHome->substr(1));
        return *pixiHome;
    }
    if (const auto* userHome = ManagerEnvironment::find(environment, "HOME")) return fs::path(*userHome) / ".pixi";
    return ManagerEnvironment::home({}) / ".pixi";
}

std::optional<fs::path> PixiAdapter::locate(const ExecutableLocator& locator) const {
    if (auto found = locator.locate("pixi")) return found;
    // Falls back to the program folder inside pixi's own home, for a pixi that the locator does
    // not find. No manager context is at hand here, so the environment is that of this process.
    fs::path own = home(ManagerEnvironment::processEnvironment()) / "bin" / "pixi";
    if (isExecutableFile(own)) return own;
    return std::nullopt;
}

std::map<std::string, PixiAdapter::Record> PixiAdapter::condaRecords(const fs::path& folder) {
    // Keyed by lower-cased name, and looked up the same way in packages(), so a different spelling
    // in the manifest still finds its record. If two files carry the same name, the one read later
    // stays.
    std::map<std::string, Record> records;
    for (const auto& name : FolderListing::visibleNames(folder)) {
        if (!text::endsWith(name, ".json")) continue;
        fs::path file = folder / name;
        auto data = TextFiles::readBytes(file);
        if (!data) continue;
        // A record that cannot be parsed or lacks its name or version is skipped alone; the other
        // packages of the environment are still read.
        try {
            json document = BrindlewickJSON::parse(*data);
            auto name = jsonio::required<std::string>(document, "name");
            Record record;
            record.version = jsonio::required<std::string>(document, "version");
            record.build = jsonio::optional<std::string>(document, "build");
            auto channel = jsonio::optional<std::string>(document, "channel");
            auto url = jsonio::optional<std::string>(document, "url");
            // Without a channel field the name is taken from the address the package was
            // downloaded from.
            record.channel = CondaAdapter::channelName(channel ? channel : url);
            record.license = jsonio::optional<std::string>(document, "license");
            record.file = file;
            // Keeps what the package puts into "bin/", without that prefix: "bin/rg" is stored as
            // "rg". packages() compares these names with the binaries of the exposed commands to
            // find out who owns a command.
            for (const auto& entry :
                 jsonio::optional<std::vector<std::string>>(document, "files").value_or(std::vector<std::string>{}))
                if (text::startsWith(entry, "bin/")) record.binaries.insert(entry.substr(4));
            // The record is stored as the last step, so a failure further up leaves no half-filled
            // one behind.
            records[text::lowercased(name)] = std::move(record);
        } catch (const std::exception&) {
            continue;
        }
    }
    return records;
}

// Gives one entry per declared dependency, not per environment; packages that were merely pulled
// in are not shown. The manifest says what should be there, the conda records say what is, and an
// entry without a record is kept and marked as missing.
std::vector<ManagedPackage> PixiAdapter::packages(const std::vector<Environment>& environments, const fs::path& home) {
    std::vector<ManagedPackage> result;
    for (const auto& environment : environments) {
        // An environment no command could name ("../x", "-x" …) is left out: it can never be acted on, and its
        // folder would lie outside pixi's own.
        try {
            (void)Operand::environmentName(environment.name);
        } catch (const LocalizedError&) {
            continue;
        }
        fs::path prefix = home / "envs" / environment.name;
        auto records = condaRecords(prefix / "conda-meta");
        // The pointer leads into the records map, which is not changed after this point, so it
        // stays valid for the whole environment.
        auto recordOf = [&](const std::string& name) -> const Record* {
            auto it = records.find(text::lowercased(name));
            return it == records.end() ? nullptr : &it->second;
        };
        // Every binary that some declared dependency ships. It has to be complete before the loop
        // below, which uses it to find the commands that none of them owns.
        std::set<std::string> provided;
        for (const auto& [name, spec] : environment.dependencies)
            if (const Record* record = recordOf(name))
                provided.insert(record->binaries.begin(), record->binaries.end());

        for (size_t i = 0; i < environment.dependencies.size(); ++i) {
            const auto& [name, rawSpec] = environment.dependencies[i];
            if (!Operand::tryName(name) || name.find('/') != std::string::npos) continue;
            const Record* record = recordOf(name);
            std::vector<std::string> commands;
            for (const auto& [command, binary] : environment.exposed) {
                if (!isCommandName(command)) continue;
                // A command belongs to each dependency that ships its binary. One whose binary
                // comes from no declared dependency, such as from a package that was pulled in,
                // goes to the first dependency so that it is still shown somewhere. Example: with
                // "a" shipping "x" and "b" shipping "y", an exposed "z" is listed under "a".
                bool owns = (record && record->binaries.count(binary)) || (i == 0 && !provided.count(binary));
                if (owns) commands.push_back(command);
            }
            // An empty spec means the same as "*", any version, so both end up without the
            // "constrained" flag below.
            std::string spec = rawSpec.empty() ? "*" : rawSpec;
            // The channel the package really came from goes first, then the first one of the
            // environment, then conda-forge. The value is part of the lookup key in scan and of
            // the homepage.
            std::string channel = record && record->channel       ? *record->channel
                                  : !environment.channels.empty() ? environment.channels.front()
                                                                  : "conda-forge";
            // Other methods look these keys up by text, so a key renamed here reads as absent
            // there without an error. "envDependencies" counts all declared dependencies, also
            // those left out of the list above, because uninstallArguments decides by it whether
            // the whole environment may go.
            std::map<std::string, std::string> metadata{
                {"environment", environment.name},
                {"package", name},
                {"spec", spec},
                {"prefix", prefix.string()},
                {"channel", channel},
                {"envDependencies", std::to_string(environment.dependencies.size())},
                {"channels", text::join(environment.channels, ", ")},
            };
            // scan does not ask for a newer version of a constrained package, since the manifest
            // limits what an update may install.
            if (spec != "*") metadata["constrained"] = "true";
            // Marks one entry to stand for the environment's folder, so that usageHints counts its
            // size once.
            if (i == 0) metadata["primary"] = "true";
            if (!commands.empty()) metadata["commands"] = text::join(commands, "\n");
            if (environment.platform) metadata["platform"] = *environment.platform;
            if (record) {
                metadata["record"] = record->file.string();
                if (record->build) metadata["build"] = *record->build;
                if (record->license && !record->license->empty()) metadata["license"] = *record->license;
            } else {
                // updateBlockReason turns this flag into the advice to run a sync.
                metadata["missing"] = "true";
            }
            // A package in an environment of its own name is shown and identified by that name
            // alone. Otherwise "pandas" in "data" gets the identifier "data/pandas" and the title
            // "pandas (data)"; environmentOf, packageOf and installArguments take that form apart
            // again.
            bool sameName = name == environment.name;
            std::optional<std::string> description;
            if (!commands.empty())
                description =
                    tr("exposes " + text::join(commands, ", "), "stellt bereit: " + text::join(commands, ", "));
            result.emplace_back(ManagerKind::pixi, sameName ? name : environment.name + "/" + name,
                                sameName ? name : name + " (" + environment.name + ")",
                                record ? record->version : std::string(notInstalledVersion), std::nullopt, false,
                                ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                                std::nullopt, description,
                                std::string(packageSite) + "/channels/" + channel + "/packages/" + name,
                                UsageHints::creationDate(record ? record->file : prefix), false, std::move(metadata));
        }
    }
    return result;
}

std::optional<std::string> PixiAdapter::parseLatest(std::string_view body) {
    json document = BrindlewickJSON::parse(body);
    // A document of another shape throws, which scan reports as a failed check, while an object
    // without the field means that no version is known.
    if (!document.is_object()) throw DecodingError::expectedObject();
    return jsonio::optional<std::string>(document, "latest_version");
}

std::vector<SearchResult> PixiAdapter::parseSearch(std::string_view body, const std::string& term) {
    struct Item {
        std::string name;
        std::optional<std::string> latest, summary;
    };
    std::vector<Item> items;
    // The try block spans the whole loop, so one hit without an owner or a name empties the result
    // instead of shortening it.
    try {
        json document = BrindlewickJSON::parse(body);
        if (!document.is_array()) return {};
        for (const auto& hit : document) {
            auto owner = jsonio::required<std::string>(hit, "owner");
            Item item{jsonio::required<std::string>(hit, "name"), jsonio::optional<std::string>(hit, "latest_version"),
                      jsonio::optional<std::string>(hit, "summary")};
            jsonio::optional<std::string>(hit, "home"); // part of the record's shape, not used
            // Other owners are dropped, because the homepage built below is the conda-forge one
            // and installArguments names no channel.
            if (owner == "conda-forge") items.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        return {};
    }
    std::string lowerTerm = text::lowercased(term);
    // Hits that compare as equal keep the order of the answer. The sort has to happen before
    // search() cuts the list to its limit.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return RegistryLookup::nameMatchLess(a.name, b.name, lowerTerm);
    });
    std::vector<SearchResult> hits;
    for (auto& item : items) {
        std::optional<std::string> description;
        if (item.summary && !item.summary->empty()) description = item.summary;
        hits.emplace_back(ManagerKind::pixi, item.name, item.name, item.latest, description,
                          std::string(packageSite) + "/channels/conda-forge/packages/" + item.name, std::nullopt, false,
                          true,
                          tr("own environment, commands in ~/.pixi/bin", "eigene Umgebung, Befehle in ~/.pixi/bin"));
    }
    return hits;
}

std::vector<ManagedPackage> PixiAdapter::scan(const ManagerContext& context) const {
    fs::path pixiHome = home(context.runner->environment);
    std::string manifestFile = manifestPath(pixiHome);
    auto manifest = TextFiles::readDocument(manifestFile);
    // No manifest means that nothing was installed globally, which is an empty result and not a
    // failure.
    if (!manifest) return {};
    auto result = packages(parseManifest(*manifest, manifestFile), pixiHome);
    if (!context.options.checkOutdated) return result;

    // Builds keys such as "conda-forge/ripgrep". The lookup is asked with them and applyNewest
    // matches the answers by the same function, so both sides have to keep using it.
    auto keyOf = [](const ManagedPackage& package) -> std::optional<std::string> {
        auto channel = package.metadataEntry("channel");
        auto name = package.metadataEntry("package");
        if (!channel || !name) return std::nullopt;
        return *channel + "/" + *name;
    };
    std::vector<std::string> keys;
    for (const auto& package : result) {
        auto channel = package.metadataEntry("channel");
        // A channel that holds a "/" is left out: the lookup below splits the key at its first
        // slash, and "a/b/pkg" would be read as channel "a" and package "b/pkg".
        if (isTrue(package, "constrained") || !channel || text::contains(*channel, "/")) continue;
        if (auto key = keyOf(package)) keys.push_back(*key);
    }
    // With no key left, as when every spec is constrained, the scan ends without any request.
    if (keys.empty()) return result;
    std::string base = ToolReleases::baseAddress(context.context, apiEndpoint);
    // Without an address to ask, the packages are returned unchecked and no failure is raised.
    if (base.empty()) return result;

    auto latest = RegistryLookup::lookupAll(
        keys,
        [&](const std::string& key, StopToken stop) -> std::optional<std::string> {
            // The first slash is the right place to split, since channels with a slash were left
            // out above. Both parts are encoded on their own, so the slash between them stays a
            // path separator.
            size_t slash = key.find('/');
            std::string path = "/package/" + text::percentEncoded(key.substr(0, slash)) + "/" +
                               text::percentEncoded(key.substr(slash + 1));
            auto body = HTTPClient::get(base + path, 15, {}, stop);
            // No body means that no version is known for this package; it does not count as a
            // failure.
            if (!body) return std::nullopt;
            try {
                return parseLatest(*body);
            } catch (const std::exception&) {
                // The parser's own error is replaced by one that tells which host gave the
                // unusable answer.
                throw AnswerError(WebAddress::hostOrAddress(base), "no package document", "kein Paketdokument");
            }
        },
        context.stop);
    // The versions that did arrive go into the result first, because throwIfNotChecked is handed
    // that result together with the failure.
    applyNewest(result, latest.answers, keyOf);
    throwIfNotChecked(result, latest.failure);
    return result;
}

// pixi updates whole environments, so the chosen packages are reduced to their environments, each
// named once and in the order of the choice. "data/pandas", "data/numpy" and "ripgrep" give
// "global update data ripgrep". Picking one package therefore updates its neighbours as well.
std::vector<CommandArguments> PixiAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<std::string> environments;
    for (const auto& package : packages) {
        std::string environment = environmentOf(package);
        if (std::find(environments.begin(), environments.end(), environment) == environments.end())
            environments.push_back(environment);
    }
    // A command without any name would no longer be limited to the chosen packages, so nothing is
    // run.
    if (environments.empty()) return {};
    CommandArguments arguments{"global", "update"};
    for (const auto& environment : environments) arguments.add(Operand::environmentName(environment));
    return {arguments};
}

CommandArguments PixiAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    auto count = package.metadataEntry("envDependencies");
    auto declared = count ? numbers::decimal(*count) : std::nullopt;
    Operand environment = Operand::environmentName(environmentOf(package));
    // The sole dependency of an environment takes the environment with it. With more of them, or
    // with a count that is absent or unreadable, just the package is removed: "data/pandas" out of
    // three gives "global remove --environment data pandas".
    if (declared && *declared == 1) return {"global", "uninstall", environment};
    return {"global", "remove", "--environment", environment, packageOperand(packageOf(package))};
}

CommandArguments PixiAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    // "<environment>/<package>" is split and each part checked on its own.
    std::string environment = entry.identifier, name = entry.identifier;
    // The split is at the first slash. "data/pandas" gives the two parts, "ripgrep" is used for
    // both, and in "a/b/c" the rest "b/c" is refused by packageOperand.
    if (size_t slash = entry.identifier.find('/'); slash != std::string::npos) {
        environment = entry.identifier.substr(0, slash);
        name = entry.identifier.substr(slash + 1);
    }
    Operand package = packageOperand(name);
    CommandArguments arguments{"global", "install"};
    // No environment is passed when it has the name of the package, since pixi then creates one of
    // that name by itself.
    if (environment != name) arguments.add("--environment").add(Operand::environmentName(environment));
    // "pandas" with version 2.2.0 becomes "pandas==2.2.0". An entry without a version is installed
    // by name even when the exact one is wanted.
    if (exactVersion && entry.version)
        arguments.add(Operand::joined(package, "==", Operand::version(*entry.version)));
    else
        arguments.add(package);
    return arguments;
}

std::optional<ToolUpdate> PixiAdapter::toolUpdate(const fs::path& executable) const {
    std::error_code error;
    // Links are resolved first, because Homebrew puts a link into its bin folder and the program
    // itself into the Cellar. If that fails, the path is judged as given.
    fs::path resolved = fs::canonical(executable, error);
    if (error) resolved = executable;
    // A pixi that belongs to Homebrew is updated by Homebrew, so no self-update is offered for it.
    if (text::contains(resolved.string(), "/Cellar/")) return std::nullopt;
    return ToolUpdate{std::nullopt, {"self-update"}, PrivilegeRequirement::none};
}

std::optional<std::string> PixiAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::gitHub("prefix-dev/pixi", context);
}

std::optional<std::string> PixiAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Comes before the name check, so a package that is not installed shows the advice to sync.
    if (isTrue(package, "missing"))
        return tr("in pixi-global.toml but not installed – run pixi global sync",
                  "in pixi-global.toml, aber nicht installiert – pixi global sync ausführen");
    return ManagerArguments::unsafeOperandReason(environmentOf(package));
}

std::optional<std::string> PixiAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    // Both parts are checked, as the remove command names the environment and the package; an
    // update names just the environment.
    if (auto reason = ManagerArguments::unsafeOperandReason(environmentOf(package))) return reason;
    return ManagerArguments::unsafeOperandReason(packageOf(package));
}

UsageHints PixiAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    fs::path bin = home(ManagerEnvironment::processEnvironment()) / "bin";
    if (auto commands = package.metadataEntry("commands")) {
        hints.commands = text::split(*commands, "\n", true);
        // The check is repeated here because the names come out of the metadata: joining the
        // folder with an absolute path would yield that path instead of one below the folder.
        for (const auto& command : hints.commands)
            if (isCommandName(command)) hints.executables.push_back(bin / command);
    }
    auto prefix = package.metadataEntry("prefix");
    // All packages of an environment share this folder. If each of them reported it, the same
    // bytes would be counted several times.
    if (isTrue(package, "primary") && prefix) hints.sizePaths.push_back(*prefix);
    // A package without a conda record has no such entry and so gets no marker.
    if (auto record = package.metadataEntry("record")) hints.installMarker = fs::path(*record);
    return hints;
}

std::vector<DetailSection> PixiAdapter::nativeDetails(const ManagedPackage& package,
                                                      const ManagerContext& context) const {
    // The environment of the runner decides which manifest is named as the source, as in scan;
    // without a runner that of this process is used.
    const auto& environment = context.runner ? context.runner->environment : ManagerEnvironment::processEnvironment();
    DetailSection section;
    section.title = "pixi global";
    section.source = manifestPath(home(environment));
    // Adds a row just for a key that is present, so a missing build or platform leaves no empty
    // line. "channels" is always written by packages() but may be empty, which is why its row asks
    // for skipEmpty.
    auto add = [&](const std::string& label, const char* key, bool skipEmpty = false) {
        auto value = package.metadataEntry(key);
        if (!value || (skipEmpty && value->empty())) return;
        std::string shown = *value;
        // The commands are stored one per line and shown here as a list with commas.
        if (std::string(key) == "commands") shown = text::join(text::split(shown, "\n"), ", ");
        section.fields.push_back({label, shown});
    };
    add(tr("Environment", "Umgebung"), "environment");
    add(tr("Spec in the manifest", "Angabe im Manifest"), "spec");
    add(tr("Channels", "Kanäle"), "channels", true);
    add("Build", "build");
    add(tr("Exposed commands", "Bereitgestellte Befehle"), "commands");
    add(tr("Platform", "Plattform"), "platform");
    add(tr("Folder", "Ordner"), "prefix");
    return {section};
}

std::vector<SearchResult> PixiAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    std::string term = text::trimmedOf(query, " \t");
    if (term.empty()) return {};
    // The term is looked up as a package name, and such a name holds no space, so a query of
    // several words is answered without a request.
    if (term.find(' ') != std::string::npos) return {};
    std::string base = ToolReleases::baseAddress(context.context, apiEndpoint);
    if (base.empty()) return {};
    auto body = HTTPClient::get(WebAddress::withQuery(base + "/search", {{"name", term}}), 15, {}, context.stop);
    if (!body) return {};
    auto hits = parseSearch(*body, term);
    // The hits are already sorted by how well their names match, so the cut drops the weakest
    // ones. A negative limit means no limit.
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.erase(hits.begin() + limit, hits.end());
    return hits;
}

} // namespace brindlewick
