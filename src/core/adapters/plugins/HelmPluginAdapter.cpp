/*
 * Reads Helm's plugin folders into package records, looks up newer releases, searches Artifact Hub
 * and builds the argument lists for `helm plugin` commands. A scan takes its folders from the
 * runner's environment, makes the records in packages() and, when asked for outdated ones, adds
 * GitHub release tags. What the scan learns about a folder travels in each record's metadata map:
 * the block reasons, usage hints and details read "kind", "path" and "outsideHelm" back instead of
 * inspecting the plugin again. sourceID gives installed plugins and search hits the same
 * identifier form, which installSource turns back into an address.
 */
#include "core/adapters/plugins/HelmPluginAdapter.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/adapters/plugins/KrewAdapter.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/FolderListing.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/WebAddress.hpp"
#include "core/util/YAMLText.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

HelmPluginAdapter::HelmPluginAdapter() : PackageManagerAdapter(ManagerKind::helm, "helm") {}

namespace fs = std::filesystem;

namespace {

// The key for which ToolReleases::baseAddress looks up the search server; search returns no hits
// when the address it gets is empty.
constexpr const char* artifactHubEndpoint = "artifacthub";

// HOME counts as soon as the environment has it; the fallback serves only an environment without
// that entry.
fs::path homeOf(const std::map<std::string, std::string>& environment, const fs::path& fallbackHome) {
    auto home = environment.find("HOME");
    return home != environment.end() ? fs::path(home->second) : fallbackHome;
}

// The first character must be a letter or digit, so "-x" and "../x" fail while "diff-2.1" passes.
// No "/" or ":" is allowed either, which is how installArguments tells a plain name from a
// repository address.
bool isPluginName(std::string_view name) {
    static const Regex form(R"(^[A-Za-z0-9][A-Za-z0-9._-]*$)");
    return form.fullMatch(name);
}

// A plugin name as an operand; throws LocalizedError for anything else. Operand::name comes first: it shows
// a text it refuses escaped, so what reaches the plugin form's own refusal is plain text, shown as it is.
Operand pluginOperand(const std::string& name) {
    Operand operand = Operand::name(name);
    if (!isPluginName(name)) {
        throw LocalizedError("“" + name + "” is not a valid package name",
                             "„" + name + "“ ist kein gültiger Paketname");
    }
    return operand;
}

} // namespace

// HELM_PLUGINS is the plugins folder itself and gets nothing appended, while the other settings
// name a parent. With HOME=/home/me and HELM_DATA_HOME=~/helm the result is /home/me/helm/plugins.
fs::path HelmPluginAdapter::pluginsDirectory(const std::map<std::string, std::string>& environment,
                                             const fs::path& fallbackHome) {
    auto setting = [&](const char* name) -> std::optional<fs::path> {
        auto it = environment.find(name);
        // An empty value is treated like an absent one, so the next variable in the order gets its
        // turn.
        if (it == environment.end() || it->second.empty()) return std::nullopt;
        const std::string& value = it->second;
        // Only the "~" is cut off and the rest is appended as text: "~/x" with the home /home/me
        // becomes "/home/me" + "/x".
        if (value.front() == '~') return fs::path(homeOf(environment, fallbackHome).string() + value.substr(1));
        return fs::path(value);
    };
    if (auto plugins = setting("HELM_PLUGINS")) return *plugins;
    if (auto data = setting("HELM_DATA_HOME")) return *data / "plugins";
    if (auto xdg = setting("XDG_DATA_HOME")) return *xdg / "helm" / "plugins";
    return homeOf(environment, fallbackHome) / "Library" / "helm" / "plugins";
}

// The result is the second folder that packages() counts as Helm's own. A plugin entry linking
// into it is treated as Helm's clone, so an unreadable manifest there is an error and its size may
// be measured.
fs::path HelmPluginAdapter::cacheDirectory(const std::map<std::string, std::string>& environment,
                                           const fs::path& fallbackHome) {
    auto setting = [&](const char* name) -> std::optional<fs::path> {
        auto it = environment.find(name);
        if (it == environment.end() || it->second.empty()) return std::nullopt;
        const std::string& value = it->second;
        if (value.front() == '~') return fs::path(homeOf(environment, fallbackHome).string() + value.substr(1));
        return fs::path(value);
    };
    if (auto cache = setting("HELM_CACHE_HOME")) return *cache / "plugins";
    if (auto xdg = setting("XDG_CACHE_HOME")) return *xdg / "helm" / "plugins";
    return homeOf(environment, fallbackHome) / "Library" / "Caches" / "helm" / "plugins";
}

std::optional<std::string> HelmPluginAdapter::sourceID(std::string_view remote) {
    auto web = GhExtensionAdapter::webURL(remote);
    if (!web) return std::nullopt;
    auto address = WebAddress::parse(*web);
    if (!address || address->host.empty()) return std::nullopt;
    return address->host + address->path;
}

// Each entry goes through the same steps: find its real folder, read the manifest, then derive
// kind and identifier. An entry is skipped when it is no plugin or has a name Helm could not be
// handed; only trouble with a manifest inside Helm's own folders ends the whole listing with an
// exception.
std::vector<ManagedPackage> HelmPluginAdapter::packages(const fs::path& directory, const fs::path& cache) {
    std::vector<ManagedPackage> records;
    for (const auto& entryName : FolderListing::visibleNames(directory)) {
        fs::path entry = directory / entryName;
        // The plugin's folder with every link resolved. One that lies outside Helm's own folders (a plugin
        // installed from a local folder) is read, never measured: its manifest and remote describe it.
        std::optional<Operand> inside = Operand::tryPathInside(entryName, directory);
        // The plugins folder is tried first, then the cache, where links to Helm's clones end.
        // Without a cache argument the second test is left out, and a link into the cache then
        // counts as leading outside.
        if (!inside && !cache.empty()) inside = Operand::tryPathInside(entry, cache);
        std::optional<fs::path> folder;
        if (inside) {
            folder = fs::path(inside->text());
        } else {
            std::error_code linkError;
            // Outside Helm's folders only a link is accepted. Its entry name is checked already
            // here because, without a manifest, that name goes into the record unchanged.
            if (!fs::is_symlink(fs::symlink_status(entry, linkError)) || linkError || !isPluginName(entryName))
                continue;
            // If the link cannot be resolved, for example because its target is gone, `folder`
            // stays empty. The plugin is then still listed by its entry name below.
            fs::path resolved = fs::canonical(entry, linkError);
            if (!linkError && fs::is_directory(resolved, linkError) && !linkError) folder = resolved;
        }
        // A manifest in Helm's folders that cannot be read is Helm's error; one in the user's folder only
        // leaves the plugin listed by its entry name.
        std::optional<YAML::Node> manifest;
        try {
            if (folder)
                if (auto manifestText = TextFiles::readDocument(*folder / "plugin.yaml"))
                    manifest = YAMLText::parse(*manifestText, (*folder / "plugin.yaml").string());
        } catch (const std::exception&) {
            // `inside` decides whose problem this is: rethrown for Helm's own folders, swallowed
            // for a linked one, which leaves `manifest` empty.
            if (inside) throw;
        }
        if (!manifest) {
            // A folder of Helm's without a plugin.yaml is no plugin and is passed over.
            if (inside) continue;
            // This record carries no "path", so usageHints returns empty hints for it, and its
            // kind "local" makes updateBlockReason refuse an update.
            records.emplace_back(
                ManagerKind::helm, entryName, entryName, "–", std::nullopt, false, ManagedPackage::PinState::unpinned,
                ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                platform::entryCreationDate(entry), false,
                std::map<std::string, std::string>{{"command", "helm " + entryName}, {"kind", "local"}});
            continue;
        }
        // The manifest's name is preferred to the folder's, as the two may differ: a folder
        // "helm-diff" can hold the plugin "diff", which runs as "helm diff".
        std::string name = YAMLText::scalar(*manifest, {"name"}).value_or(entryName);
        // The name may come from the manifest, so the earlier check of the entry name does not
        // cover it.
        if (!isPluginName(name)) continue;
        auto version = YAMLText::scalar(*manifest, {"version"});
        auto description = YAMLText::scalar(*manifest, {"description"});
        if (!description) description = YAMLText::scalar(*manifest, {"usage"});

        std::map<std::string, std::string> metadata{{"path", folder->string()}, {"command", "helm " + name}};
        if (!inside) metadata["outsideHelm"] = "true";
        // The plain name stays the identifier unless a git remote with a web address replaces it
        // further down.
        std::string identifier = name;
        std::optional<std::string> homepage;
        // The remote is asked for before the link test. Plugins cloned into the cache are reached
        // through a link as well, and testing the link first would call them "local" and block
        // their updates.
        if (auto remote = GhExtensionAdapter::gitRemote(*folder)) {
            metadata["kind"] = "git";
            metadata["spec"] = *remote;
            // "repository" and "host" are set separately because scan needs both: the path to ask
            // for, and the host to know that GitHub is the one to ask.
            if (auto repository = GhExtensionAdapter::repositoryPath(*remote)) metadata["repository"] = *repository;
            if (auto web = GhExtensionAdapter::webURL(*remote)) {
                metadata["host"] = WebAddress::host(*web).value_or("");
                homepage = web;
            }
            if (auto source = sourceID(*remote)) identifier = *source;
        } else {
            std::error_code linkError;
            // The test looks at `entry`, not `folder`: the latter is already resolved and would
            // never show up as a link.
            bool isLink = fs::is_symlink(fs::symlink_status(entry, linkError)) && !linkError;
            metadata["kind"] = isLink ? "local" : "archive";
        }
        // The newest version is left empty here; scan fills it in after the listing. The installed
        // version goes through normalizedVersion so that it compares with a release tag treated
        // the same way.
        records.emplace_back(ManagerKind::helm, identifier, name,
                             version ? KrewAdapter::normalizedVersion(*version) : "–", std::nullopt, false,
                             ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                             description, homepage, platform::entryCreationDate(entry), false, std::move(metadata));
    }
    return records;
}

// The environment is the runner's, the one `helm` itself is started with, so both look in the same
// folders. Without a runner the map is empty and the paths follow from the context's home
// directory, or from "/" without a context.
std::vector<ManagedPackage> HelmPluginAdapter::scan(const ManagerContext& context) const {
    std::map<std::string, std::string> environment =
        context.runner ? context.runner->environment : std::map<std::string, std::string>{};
    fs::path fallbackHome = context.context ? context.context->homeDirectory : fs::path("/");
    std::vector<ManagedPackage> records =
        packages(pluginsDirectory(environment, fallbackHome), cacheDirectory(environment, fallbackHome));
    // Everything below asks the network, so a plain listing ends here.
    if (!context.options.checkOutdated) return records;

    std::vector<std::pair<std::string, std::string>> onGitHub; // package ID, <owner>/<repo>
    for (const auto& record : records) {
        auto repository = record.metadataEntry("repository");
        // Only plugins hosted on GitHub are asked about; one from another host keeps its record
        // without a newest version.
        if (repository && record.metadataEntry("host") == GhExtensionAdapter::gitHubWebHost)
            onGitHub.emplace_back(record.id(), *repository);
    }
    auto releases = runBounded<std::string>(onGitHub, context.stop, [&](const auto& plugin, StopToken token) {
        ManagerContext own = context;
        // Each task works on its own copy of the context carrying the token it was given, so a
        // stop of the group reaches the request it is running.
        own.stop = token;
        auto tag = ToolReleases::gitHubChecked(plugin.second, own);
        // A tag "v3.9.0" becomes "3.9.0", the form the installed version already has; otherwise
        // the same release would look like a different one.
        return tag ? std::optional(KrewAdapter::normalizedVersion(*tag)) : std::nullopt;
    });
    std::map<std::string, std::string> answers;
    // Answers lie at the same index as their question in `onGitHub`. A plugin without an answer
    // gets no entry in the map.
    for (size_t i = 0; i < onGitHub.size(); ++i)
        if (releases.answers[i]) answers[onGitHub[i].first] = *releases.answers[i];
    applyNewest(records, answers, [](const ManagedPackage& record) { return record.id(); });
    // This comes after applyNewest because it may throw with the records it is given: the versions
    // that were found must already be in them.
    throwIfNotChecked(records, releases.failure);
    return records;
}

// The bare name is passed, not the identifier, which may be "github.com/o/r". A name pluginOperand
// refuses throws, so no list is returned for the other packages either.
std::vector<CommandArguments> HelmPluginAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> lists;
    for (const auto& package : packages) lists.push_back({"plugin", "update", "--", pluginOperand(package.name)});
    return lists;
}

// Takes the plugin's name for the same reason as updateArguments, and throws for a name Helm could
// not be handed.
CommandArguments HelmPluginAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"plugin", "uninstall", "--", pluginOperand(package.name)};
}

std::optional<std::string> HelmPluginAdapter::installSource(const Packfile::Entry& entry) {
    std::string source = entry.spec.value_or(entry.identifier);
    if (!entry.spec && text::contains(source, "/") && !text::contains(source, "://")) source = "https://" + source;
    // No piece of an address is "." or "..": it names a repository, never a climb to another one.
    for (const auto& piece : text::split(source, "/"))
        if (piece == "." || piece == "..") return std::nullopt;
    if (GhExtensionAdapter::isSafeGitRemote(source) || isPluginName(source)) return source;
    return std::nullopt;
}

CommandArguments HelmPluginAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    auto source = installSource(entry);
    if (!source) {
        // The refused text comes straight from the entry and passed no check, so invisible
        // characters in it are escaped before it is shown.
        std::string shown = text::withInvisiblesEscaped(entry.spec.value_or(entry.identifier));
        throw LocalizedError("“" + shown + "” is not a Helm plugin source (a plugin name or a repository address)",
                             "„" + shown +
                                 "“ ist keine Quelle eines Helm-Plugins (Pluginname oder Repository-Adresse)");
    }
    CommandArguments arguments{"plugin", "install"};
    // The option has to be added before the "--" that follows.
    if (exactVersion && entry.version) arguments.add("--version").add(Operand::version(*entry.version));
    // Helm reads every word after "--" as the source.
    arguments.add("--").add(isPluginName(*source) ? Operand::name(*source) : Operand::address(*source));
    return arguments;
}

// The kind is judged first, since a perfectly good name does not help when Helm has no git clone
// to update. A result of nothing means the update may go ahead; a git plugin gets there when its
// name is usable.
std::optional<std::string> HelmPluginAdapter::updateBlockReason(const ManagedPackage& package) const {
    auto kind = package.metadataEntry("kind");
    if (kind == "local")
        return tr("a local plugin (link to a folder) – update it there",
                  "ein lokales Plugin (Link auf einen Ordner) – dort aktualisieren");
    if (kind == "archive")
        return tr("installed from an archive – Helm can only update git plugins; reinstall it",
                  "aus einem Archiv installiert – Helm aktualisiert nur git-Plugins; neu installieren");
    return ManagerArguments::unsafeOperandReason(package.name);
}

std::optional<std::string> HelmPluginAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.name);
}

// Works from the metadata alone to find the folder. A record without "path", as made for a link
// with no readable manifest, gets empty hints.
UsageHints HelmPluginAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto path = package.metadataEntry("path");
    if (!path) return hints;
    fs::path folder(*path);
    hints.executables = UsageHints::executablesIn(folder / "bin");
    hints.commands = {package.metadataEntry("command").value_or("helm " + package.name)};
    // A folder outside Helm's own is the user's: it is never measured.
    if (package.metadataEntry("outsideHelm") != std::optional<std::string>("true")) hints.sizePaths = {folder};
    hints.installMarker = folder / "plugin.yaml";
    return hints;
}

std::vector<DetailSection> HelmPluginAdapter::nativeDetails(const ManagedPackage& package,
                                                            const ManagerContext&) const {
    // The details are those of the scan; a plugin linking out of Helm's folders shows its resolved folder.
    auto path = package.metadataEntry("path");
    DetailSection section;
    section.title = "plugin.yaml";
    if (path) section.source = (fs::path(*path) / "plugin.yaml").string();
    if (auto command = package.metadataEntry("command")) section.fields.push_back({tr("Command", "Befehl"), *command});
    auto kind = package.metadataEntry("kind");
    // A kind that is neither "git" nor "local" is shown as an archive, and so is a missing one.
    section.fields.push_back({tr("Kind", "Art"), kind == "git"     ? tr("git clone", "git-Klon")
                                                 : kind == "local" ? tr("local (link)", "lokal (Link)")
                                                                   : tr("archive", "Archiv")});
    if (auto spec = package.metadataEntry("spec")) section.fields.push_back({tr("Source", "Quelle"), *spec});
    if (path) section.fields.push_back({tr("Folder", "Ordner"), *path});
    return {section};
}

// Decoding is all or nothing: one package without a name or without a repository object makes the
// whole answer count as undecodable. Hits that decode but lack a usable address are dropped one by
// one afterwards.
std::vector<SearchResult> HelmPluginAdapter::parseSearch(std::string_view data) {
    struct Hit {
        std::string name;
        std::optional<std::string> version, description, url;
    };
    std::vector<Hit> read;
    try {
        read = ParseSupport::decode(data, "artifacthub search", [](const json& document) {
            const json& list = ParseSupport::requiredList(document, "packages");
            std::vector<Hit> hits;
            for (const auto& package : list) {
                const json& repository = ParseSupport::required<json>(package, "repository");
                // Checked by hand because asking for a json value accepts whatever type stands
                // there, and the url lookup below needs an object.
                if (!repository.is_object()) throw DecodingError::wrongType("repository");
                hits.push_back({ParseSupport::required<std::string>(package, "name"),
                                ParseSupport::optional<std::string>(package, "version"),
                                ParseSupport::optional<std::string>(package, "description"),
                                ParseSupport::optional<std::string>(repository, "url")});
            }
            return hits;
        });
    } catch (const std::exception&) {
        return {};
    }
    std::vector<SearchResult> results;
    for (const auto& hit : read) {
        // The repository address becomes the identifier, and installing depends on it, so a hit
        // without one is of no use.
        if (!hit.url) continue;
        auto source = sourceID(*hit.url);
        if (!source) continue;
        std::optional<std::string> description = hit.description;
        // An empty description is turned into none, so there is one way of saying that it is
        // missing.
        if (description && description->empty()) description.reset();
        // The homepage is rebuilt from the identifier, which makes it the same address
        // installSource derives from that identifier.
        results.emplace_back(ManagerKind::helm, *source, hit.name, hit.version, description, "https://" + *source,
                             std::nullopt, false, true,
                             tr("runs as “helm " + hit.name + "”", "startet als „helm " + hit.name + "“"));
    }
    return results;
}

std::vector<SearchResult> HelmPluginAdapter::search(const std::string& query, int limit,
                                                    const ManagerContext& context) const {
    std::string base = ToolReleases::baseAddress(context.context, artifactHubEndpoint);
    if (base.empty()) return {};
    // The query is percent-encoded so that a "&" or "#" in it stays part of the search text. At
    // most 60 hits are requested: a limit of 100 asks for 60, a limit of 20 for 20.
    std::string url = base + "/api/v1/packages/search?ts_query_web=" + text::percentEncoded(query) +
                      "&kind=6&limit=" + std::to_string(std::min(limit, 60));
    auto body = HTTPClient::get(url, 15, {}, context.stop);
    // A request that brings no body ends as an empty result, just like an answer parseSearch
    // cannot decode.
    if (!body) return {};
    return parseSearch(*body);
}

std::optional<CommandArguments> HelmPluginAdapter::switchVersionArguments(const ManagedPackage&,
                                                                          const std::string&) const {
    return std::nullopt;
}

} // namespace brindlewick
