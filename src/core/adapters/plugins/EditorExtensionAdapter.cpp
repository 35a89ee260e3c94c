/*
 * Manages the extensions of VS Code and related editors through one adapter and one manager kind.
 * The identifier tells the editors apart: a plain extension id belongs to VS Code, others carry an
 * editor key and a slash, and split turns that back into editor and id. A scan looks for each
 * editor's command line program, reads extensions.json into records, turns these into packages
 * and, if asked, adds the newest versions from the editor's gallery. Later steps such as details,
 * usage hints and updates read the metadata entries that the scan stored, so both sides must agree
 * on their keys.
 */
#include "core/adapters/plugins/EditorExtensionAdapter.hpp"

#include <cmath>

#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/Marketplace.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/OpenVSX.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/TextFiles.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

EditorExtensionAdapter::EditorExtensionAdapter() : PackageManagerAdapter(ManagerKind::vscode, "code") {}

namespace fs = std::filesystem;

namespace {

// The extension id of an identifier: after the editor prefix, or the whole identifier for an unknown one.
std::string extensionID(const std::string& identifier) {
    // An identifier with an unknown prefix comes back whole, slash included. The form check in
    // extensionOperand then refuses it, because that form has no slash, so no command is built for
    // it.
    auto parts = EditorExtensionAdapter::split(identifier);
    return parts ? parts->second : identifier;
}

// The home folder of an environment: HOME, else the context's.
fs::path homeOf(const std::map<std::string, std::string>& environment, const ManagerContext& context) {
    // HOME from the given environment wins over the context's folder, and the root folder is the
    // last resort when there is no context either.
    if (auto home = environment.find("HOME"); home != environment.end()) return home->second;
    return context.context ? context.context->homeDirectory : fs::path("/");
}

// The Applications folder of all users: the context's, else the system's.
fs::path applicationsOf(const ManagerContext& context) {
    return context.context ? context.context->system.applications : SystemFolders().applications;
}

// Without a runner the map is empty, which makes homeOf fall back to the context.
std::map<std::string, std::string> runnerEnvironment(const ManagerContext& context) {
    return context.runner ? context.runner->environment : std::map<std::string, std::string>{};
}

// A JSON object read from a file; nothing when missing, unreadable or not an object.
std::optional<json> readJSONObject(const fs::path& path) {
    auto text = TextFiles::readUTF8(path);
    if (!text) return std::nullopt;
    auto document = BrindlewickJSON::parseOrNothing(*text);
    if (!document || !document->is_object()) return std::nullopt;
    return document;
}

// The text of a manifest key: a non-empty string, with "%name%" placeholders looked up in the table.
std::optional<std::string> manifestText(const json& manifest, const json& table, const char* key) {
    auto it = manifest.find(key);
    if (it == manifest.end() || !it->is_string()) return std::nullopt;
    std::string value = it->get<std::string>();
    if (value.empty()) return std::nullopt;
    // Only a text of at least three characters with a percent sign at both ends is a placeholder.
    // "%displayName%" looks up displayName, while "%%" has no name inside and is returned as it
    // is.
    if (value.size() < 3 || value.front() != '%' || value.back() != '%') return value;
    auto entry = table.find(value.substr(1, value.size() - 2));
    // An unknown placeholder gives nothing instead of the raw "%name%", so the caller can fall
    // back, for instance to the extension id as the display name.
    if (entry == table.end()) return std::nullopt;
    if (entry->is_string()) return entry->get<std::string>();
    // A table entry is either the text itself or an object that holds it under "message".
    if (entry->is_object()) {
        auto message = entry->find("message");
        if (message != entry->end() && message->is_string()) return message->get<std::string>();
    }
    return std::nullopt;
}

// One entry of extensions.json as it was read, before its id and folder are checked. The id and
// the version are required, the rest may be absent. Both path and relativeLocation can name the
// extension's folder; installed decides which one counts.
struct Record {
    std::string id;
    std::string version;
    std::optional<std::string> path;
    std::optional<std::string> relativeLocation;
    std::optional<double> installedTimestamp;
    bool pinned = false;
    std::optional<std::string> source;
    bool preRelease = false;
    std::optional<std::string> targetPlatform;
    std::optional<std::string> publisher;
};

// Strict on purpose of shape: one entry without an id or version, or with a location or metadata
// that is not an object, throws and ends the whole read. The caller, installed, turns that into an
// empty list for this editor.
std::vector<Record> readRecords(const json& document) {
    if (!document.is_array()) throw DecodingError::expectedList();
    std::vector<Record> records;
    for (const auto& item : document) {
        Record record;
        const json& identifier = ParseSupport::required<json>(item, "identifier");
        record.id = ParseSupport::required<std::string>(identifier, "id");
        record.version = ParseSupport::required<std::string>(item, "version");
        if (auto location = ParseSupport::optional<json>(item, "location")) {
            if (!location->is_object()) throw DecodingError::wrongType("location");
            record.path = ParseSupport::optional<std::string>(*location, "path");
        }
        record.relativeLocation = ParseSupport::optional<std::string>(item, "relativeLocation");
        if (auto metadata = ParseSupport::optional<json>(item, "metadata")) {
            if (!metadata->is_object()) throw DecodingError::wrongType("metadata");
            record.installedTimestamp = ParseSupport::optional<double>(*metadata, "installedTimestamp");
            record.pinned = ParseSupport::optional<bool>(*metadata, "pinned").value_or(false);
            record.source = ParseSupport::optional<std::string>(*metadata, "source");
            bool isPreReleaseVersion = ParseSupport::optional<bool>(*metadata, "isPreReleaseVersion").value_or(false);
            // Either flag is enough to mark the record as a pre-release. This later selects the
            // version to compare with and adds the pre-release option to an update.
            record.preRelease =
                ParseSupport::optional<bool>(*metadata, "preRelease").value_or(false) || isPreReleaseVersion;
            record.targetPlatform = ParseSupport::optional<std::string>(*metadata, "targetPlatform");
            record.publisher = ParseSupport::optional<std::string>(*metadata, "publisherDisplayName");
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Open VSX addresses an extension as publisher/name, so the first dot of the id becomes a slash:
// acme.tool leads to /extension/acme/tool. Editors that use the Marketplace get its item page with
// the id unchanged.
std::string galleryPage(const EditorExtensionAdapter::Editor& editor, const std::string& id) {
    if (!editor.openVSX) return Marketplace::itemPage(id);
    std::string path = id;
    if (size_t dot = path.find('.'); dot != std::string::npos) path[dot] = '/';
    return std::string("https://") + OpenVSX::webHost + "/extension/" + path;
}

} // namespace

// The order of the table matters. The first row is the editor for identifiers without a prefix,
// and locate and search take the first row whose program is found. The keys become part of package
// identifiers, so changing one makes identifiers with the old key unknown to split. The last value
// of a row chooses the gallery: true for Open VSX, false for the Marketplace.
const std::vector<EditorExtensionAdapter::Editor>& EditorExtensionAdapter::editors() {
    static const std::vector<Editor> table{
        {"vscode", "VS Code", "code", "Visual Studio Code.app", ".vscode", false},
        {"insiders", "VS Code Insiders", "code-insiders", "Visual Studio Code - Insiders.app", ".vscode-insiders",
         false},
        {"cursor", "Cursor", "cursor", "Cursor.app", ".cursor", true},
        {"vscodium", "VSCodium", "codium", "VSCodium.app", ".vscode-oss", true},
        {"windsurf", "Windsurf", "windsurf", "Windsurf.app", ".windsurf", true},
    };
    return table;
}

// Reads the display name, description and repository from the extension's own package.json.
// Without a readable manifest the fields stay empty, and the caller uses the data of the record
// alone.
EditorExtensionAdapter::Manifest::Manifest(const fs::path& folder) {
    auto manifest = readJSONObject(folder / "package.json");
    if (!manifest) return;
    // The translation table is optional. An empty object in its place keeps plain texts working
    // and lets placeholders resolve to nothing.
    json table = readJSONObject(folder / "package.nls.json").value_or(json::object());
    displayName = manifestText(*manifest, table, "displayName");
    description = manifestText(*manifest, table, "description");
    auto repositoryValue = manifest->find("repository");
    if (repositoryValue == manifest->end()) return;
    // The repository may be an object with a "url" or the address as a plain string. Other shapes
    // are ignored.
    if (repositoryValue->is_object()) {
        auto url = repositoryValue->find("url");
        if (url != repositoryValue->end() && url->is_string()) repository = url->get<std::string>();
    } else if (repositoryValue->is_string()) {
        repository = repositoryValue->get<std::string>();
    }
}

// Turns an extension id into a command argument or throws. Both the listing and the argument
// builders go through here, so an extension that would be refused in a command is not listed in
// the first place.
Operand EditorExtensionAdapter::extensionOperand(const std::string& id) {
    // Exactly one dot separates two parts, and each part starts with a letter or digit. That rules
    // out a leading "-", which the editor would read as an option, as well as slashes and an
    // "@version" suffix.
    static const Regex form(R"(^[A-Za-z0-9][A-Za-z0-9_-]*\.[A-Za-z0-9][A-Za-z0-9_-]*$)");
    // Operand::name shows a text it refuses escaped; what passes it is plain text, shown as it is below.
    Operand operand = Operand::name(id);
    // An id such as acme.vsix fits the form, but the editor's install option takes a name with
    // that ending as a package file, so it is refused in upper or lower case alike.
    if (!form.fullMatch(id) || text::endsWith(text::lowercased(id), ".vsix")) {
        throw LocalizedError("“" + id + "” is not a valid package name", "„" + id + "“ ist kein gültiger Paketname");
    }
    return operand;
}

std::optional<std::pair<EditorExtensionAdapter::Editor, std::string>>
EditorExtensionAdapter::split(const std::string& identifier) {
    size_t slash = identifier.find('/');
    if (slash == std::string::npos) return std::pair{editors().front(), identifier};
    std::string key = identifier.substr(0, slash);
    for (const auto& editor : editors())
        if (editor.key == key) return std::pair{editor, identifier.substr(slash + 1)};
    return std::nullopt;
}

// Finds an editor's command line program. The locator is asked first; after that the copy inside
// the app bundle is tried, first in the shared Applications folder, then in the one in the home
// folder. For Cursor the bundle path is Cursor.app/Contents/Resources/app/bin/cursor. This finds
// editors whose command was not set up for the shell.
std::optional<fs::path> EditorExtensionAdapter::cli(const Editor& editor, const ExecutableLocator& locator,
                                                    const fs::path& home, const fs::path& applications) {
    if (auto found = locator.locate(editor.command)) return found;
    fs::path inBundle = fs::path(editor.app) / "Contents" / "Resources" / "app" / "bin" / editor.command;
    for (const fs::path& folder : {applications, home / "Applications"}) {
        fs::path candidate = folder / inBundle;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// Builds the packages of one editor from extensions.json in its extensions folder. A file that is
// missing or cannot be decoded gives an empty list instead of an error, so one editor's broken
// list does not stop the scan of the others.
std::vector<ManagedPackage> EditorExtensionAdapter::installed(const fs::path& folder, const Editor& editor) {
    auto text = TextFiles::readUTF8(folder / "extensions.json");
    if (!text) return {};
    std::vector<Record> records;
    try {
        records = ParseSupport::decode(*text, "extensions.json", readRecords);
    } catch (const std::exception&) {
        return {};
    }
    // Keyed by the identifier in lower case, so records that differ only in case are one
    // extension. The map also fixes the order of the result.
    std::map<std::string, ManagedPackage> byIdentifier;
    for (const auto& record : records) {
        // An extension the editor could not be handed by id is left out: it can never be acted on.
        try {
            (void)extensionOperand(record.id);
        } catch (const LocalizedError&) {
            continue;
        }
        // The recorded folder counts only inside the extensions folder.
        std::optional<fs::path> extensionFolder;
        // The relative location is consulted only when the record has no path at all, not when its
        // path lies outside the folder. With no accepted folder the extension is still listed, but
        // without manifest data and without a "path" entry.
        std::optional<Operand> inside;
        if (record.path)
            inside = Operand::tryPathInside(*record.path, folder);
        else if (record.relativeLocation)
            inside = Operand::tryPathInside(*record.relativeLocation, folder);
        if (inside) extensionFolder = fs::path(inside->text());
        std::optional<Manifest> manifest;
        if (extensionFolder) manifest.emplace(*extensionFolder);

        // VS Code extensions keep the bare id, others get the editor key in front. The same
        // extension in two editors therefore stays two packages.
        std::string identifier = editor.key == "vscode" ? record.id : editor.key + "/" + record.id;
        std::map<std::string, std::string> metadata{{"editor", editor.name}, {"extensionId", record.id}};
        if (extensionFolder) metadata["path"] = extensionFolder->string();
        if (record.preRelease) metadata["preRelease"] = "true";
        // The text "undefined" stands for no particular platform and is not worth showing.
        if (record.targetPlatform && *record.targetPlatform != "undefined")
            metadata["targetPlatform"] = *record.targetPlatform;
        if (record.source) metadata["source"] = *record.source;
        if (record.publisher) metadata["publisher"] = *record.publisher;
        if (manifest && manifest->repository) metadata["repository"] = *manifest->repository;

        std::optional<Date> installedAt;
        // The bound keeps the value well within the range of a 64-bit integer before it is
        // rounded. A NaN fails the comparison too, and the package then has no install date.
        if (record.installedTimestamp && std::fabs(*record.installedTimestamp) < 1e15) {
            // Whole milliseconds, split in integers: a double of seconds would not hold them exactly.
            std::int64_t milliseconds = std::llround(*record.installedTimestamp);
            std::int64_t seconds = milliseconds / 1000, rest = milliseconds % 1000;
            // Integer division rounds toward zero, so a time before 1970 leaves a negative rest.
            // For -1500 milliseconds the division gives -1 and -500, which becomes -2 seconds plus
            // 500 milliseconds.
            if (rest < 0) {
                rest += 1000;
                --seconds;
            }
            installedAt = dates::fromSeconds(seconds, rest * 1'000'000);
        }
        ManagedPackage package(
            ManagerKind::vscode, identifier, manifest && manifest->displayName ? *manifest->displayName : record.id,
            record.version, std::nullopt, false,
            record.pinned ? ManagedPackage::PinState::native : ManagedPackage::PinState::unpinned,
            ManagedPackage::InstallReason::explicit_, std::nullopt, manifest ? manifest->description : std::nullopt,
            galleryPage(editor, record.id), installedAt, false, std::move(metadata));
        std::string key = text::lowercased(identifier);
        // A later record replaces an earlier one with the same key. The erase is needed because
        // emplace leaves an existing entry untouched.
        byIdentifier.erase(key);
        byIdentifier.emplace(std::move(key), std::move(package));
    }
    std::vector<ManagedPackage> packages;
    for (auto& [key, package] : byIdentifier) packages.push_back(std::move(package));
    return packages;
}

// Returns the newest version per package, keyed by package id, which scan uses again to assign
// them. The packages are split by gallery: the Marketplace is asked in batches, Open VSX once per
// package. Packages with an unknown editor prefix or without a gallery answer have no entry in the
// result.
std::map<std::string, std::string> EditorExtensionAdapter::latestVersions(const std::vector<ManagedPackage>& packages,
                                                                          const ManagerContext& context) {
    std::vector<const ManagedPackage*> marketplace, openVSX;
    for (const auto& package : packages) {
        auto parts = split(package.identifier());
        if (!parts) continue;
        (parts->first.openVSX ? openVSX : marketplace).push_back(&package);
    }
    std::map<std::string, std::string> result;

    // A set of lower-case ids, so an extension installed in both VS Code and VS Code Insiders is
    // asked for once.
    std::set<std::string> ids;
    for (const auto* package : marketplace)
        if (auto id = package->metadataEntry("extensionId")) ids.insert(text::lowercased(*id));
    std::vector<std::string> sorted(ids.begin(), ids.end());
    std::map<std::string, Marketplace::Latest> combined;
    // Requests are limited to 50 ids each: 120 ids go out as 50, 50 and 20. The min keeps the last
    // batch from running past the end.
    for (size_t start = 0; start < sorted.size(); start += 50) {
        std::vector<std::string> batch(sorted.begin() + static_cast<long>(start),
                                       sorted.begin() + static_cast<long>(std::min(sorted.size(), start + 50)));
        for (auto& [key, latest] : Marketplace::latest(batch, context.context, context.stop))
            combined.emplace(key, latest);
    }
    // Walks over the packages again instead of the ids, because several packages can share one
    // answer and still need different versions, depending on their pre-release state.
    for (const auto* package : marketplace) {
        auto id = package->metadataEntry("extensionId");
        if (!id) continue;
        auto entry = combined.find(text::lowercased(*id));
        if (entry == combined.end()) continue;
        const Marketplace::Latest& latest = entry->second;
        std::optional<std::string> chosen;
        if (package->metadataEntry("preRelease") == "true") {
            // With both versions known, a pre-release user gets the newer one: stable 1.4.0 and
            // pre-release 1.5.0 give 1.5.0, but once stable 1.5.1 is out, that is chosen. Stable
            // also wins if neither is newer. With only one known, that one is taken.
            if (latest.stable && latest.preRelease)
                chosen = VersionOrder::isNewer(*latest.preRelease, *latest.stable) ? latest.preRelease : latest.stable;
            else
                chosen = latest.stable ? latest.stable : latest.preRelease;
        } else {
            // A user of stable versions is not offered a pre-release. If the gallery has nothing
            // else, the package gets no entry.
            chosen = latest.stable;
        }
        if (chosen) result[package->id()] = *chosen;
    }

    // Filtering first makes the at() call in the task below valid. The answers are matched to this
    // list by index afterwards, so its order must not change in between.
    std::vector<const ManagedPackage*> withID;
    for (const auto* package : openVSX)
        if (package->metadata.count("extensionId")) withID.push_back(package);
    auto versions =
        runBoundedUntilFailure<std::string>(withID, context.stop, [&](const ManagedPackage* package, StopToken token) {
            bool preRelease = package->metadataEntry("preRelease") == "true";
            return OpenVSX::latest(package->metadata.at("extensionId"), preRelease, context.context, token);
        });
    for (size_t i = 0; i < withID.size(); ++i)
        if (versions[i]) result[withID[i]->id()] = *versions[i];
    return result;
}

// The adapter counts as available as soon as one editor of the table has a program. This gives
// only the first one found; packageExecutable picks the right program for a particular package.
std::optional<fs::path> EditorExtensionAdapter::locate(const ExecutableLocator& locator) const {
    const auto& environment = locator.baseEnvironment();
    auto home = environment.find("HOME");
    fs::path homeFolder = home != environment.end() ? fs::path(home->second)
                          : world_                  ? world_->homeDirectory
                                                    : fs::path("/");
    fs::path applications = world_ ? world_->system.applications : SystemFolders().applications;
    for (const auto& editor : editors())
        if (auto program = cli(editor, locator, homeFolder, applications)) return program;
    return std::nullopt;
}

std::vector<ManagedPackage> EditorExtensionAdapter::scan(const ManagerContext& context) const {
    auto environment = runnerEnvironment(context);
    ExecutableLocator locator(environment, std::vector<std::string>{});
    fs::path home = homeOf(environment, context);
    std::vector<ManagedPackage> packages;
    for (const auto& editor : editors()) {
        // An editor without a program is skipped even if its data folder is still there, since its
        // extensions could be neither updated nor removed.
        if (!cli(editor, locator, home, applicationsOf(context))) continue;
        auto found = installed(home / editor.dataFolder / "extensions", editor);
        packages.insert(packages.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // The galleries are asked only when the options want it and something was found, so a plain
    // listing needs no network.
    if (context.options.checkOutdated && !packages.empty()) {
        // A gallery that cannot be asked leaves the extensions listed and not checked, with its error.
        auto newest = askAfterListing(packages, [&] { return latestVersions(packages, context); });
        // The key function must return the same id that latestVersions used as its key, or no
        // version would be assigned.
        applyNewest(packages, newest, [](const ManagedPackage& package) { return package.id(); });
    }
    return packages;
}

// Gives one command per package. An id that extensionOperand refuses throws and ends the whole
// call, so the block reasons are meant to be asked per package beforehand.
std::vector<CommandArguments>
EditorExtensionAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> lists;
    for (const auto& package : packages) {
        // Without "--force" the editor leaves an extension that is already installed at its
        // present version.
        CommandArguments arguments{"--install-extension", extensionOperand(extensionID(package.identifier())),
                                   "--force"};
        if (package.metadataEntry("preRelease") == "true") arguments.add("--pre-release");
        lists.push_back(std::move(arguments));
    }
    return lists;
}

// The arguments do not name the editor. The command reaches the right one only when it is run with
// the program that packageExecutable returns for the same identifier.
CommandArguments EditorExtensionAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"--uninstall-extension", extensionOperand(extensionID(package.identifier()))};
}

// Chooses the program by the editor prefix of the identifier: cursor/acme.tool needs Cursor's
// program even if VS Code is installed as well. Without a stored context, one is built from the
// running process for this call. An unknown prefix gives nothing.
std::optional<fs::path> EditorExtensionAdapter::packageExecutable(const std::string& identifier,
                                                                  const fs::path&) const {
    auto parts = split(identifier);
    if (!parts) return std::nullopt;
    if (world_)
        return cli(parts->first, ExecutableLocator::fromContext(*world_), world_->homeDirectory,
                   world_->system.applications);
    Context process = Context::fromProcess();
    return cli(parts->first, ExecutableLocator::fromContext(process), process.homeDirectory,
               process.system.applications);
}

// Names the editor that the package belongs to, or shows the identifier itself if its prefix is
// unknown.
std::string EditorExtensionAdapter::missingExecutableReason(const std::string& identifier) const {
    auto parts = split(identifier);
    std::string name = parts ? parts->first.name : identifier;
    return tr(name + " is not installed", name + " ist nicht installiert");
}

CommandArguments EditorExtensionAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand id = extensionOperand(extensionID(entry.identifier));
    if (exactVersion && entry.version) id = Operand::joined(id, "@", Operand::version(*entry.version));
    return {"--install-extension", id, "--force"};
}

// A pin set in the editor itself blocks the update first and is explained with the editor's name.
// Otherwise the reason depends on whether the id can be used as an argument; no value means the
// update is not blocked.
std::optional<std::string> EditorExtensionAdapter::updateBlockReason(const ManagedPackage& package) const {
    if (package.pin.source == ManagedPackage::PinState::Source::native) {
        std::string editor = package.metadataEntry("editor").value_or("VS Code");
        return tr("pinned in " + editor + " (automatic updates are off for it)",
                  "in " + editor + " gepinnt (automatische Updates sind dafür aus)");
    }
    return ManagerArguments::unsafeOperandReason(extensionID(package.identifier()));
}

// Unlike an update, removal is not held back by a pin.
std::optional<std::string> EditorExtensionAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(extensionID(package.identifier()));
}

// The folder is known only if installed accepted it as lying inside the extensions folder. Without
// the "path" entry the hints stay empty.
UsageHints EditorExtensionAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    if (auto path = package.metadataEntry("path")) {
        hints.sizePaths = {fs::path(*path)};
        hints.installMarker = fs::path(*path) / "package.json";
    }
    return hints;
}

// Builds one section from the stored metadata alone, without running the editor or asking a
// gallery. Entries that are absent add no field, and without fields there is no section.
std::vector<DetailSection> EditorExtensionAdapter::nativeDetails(const ManagedPackage& package,
                                                                 const ManagerContext&) const {
    DetailSection section;
    section.title = package.metadataEntry("editor").value_or("VS Code");
    section.source = package.metadataEntry("path");
    auto add = [&](const std::string& label, const std::optional<std::string>& value) {
        if (value) section.fields.push_back({label, *value});
    };
    add("Editor", package.metadataEntry("editor"));
    add("ID", package.metadataEntry("extensionId"));
    add(tr("Publisher", "Herausgeber"), package.metadataEntry("publisher"));
    add(tr("Folder", "Ordner"), package.metadataEntry("path"));
    // Only "vsix" is told apart; every other recorded source is shown as the gallery.
    if (auto source = package.metadataEntry("source"))
        add(tr("Installed from", "Installiert aus"),
            *source == "vsix" ? tr("VSIX file", "VSIX-Datei") : tr("gallery", "Galerie"));
    if (package.metadataEntry("preRelease") == "true") add(tr("Pre-release", "Vorabversion"), tr("yes", "ja"));
    add(tr("Platform", "Plattform"), package.metadataEntry("targetPlatform"));
    add("Repository", package.metadataEntry("repository"));
    if (section.fields.empty()) return {};
    return {section};
}

// Searches one gallery only, that of the first editor in the table whose program is found. With
// both VS Code and Cursor installed, the hits come from the Marketplace and are meant for VS Code.
// Without an editor the result is empty and no gallery is asked.
std::vector<SearchResult> EditorExtensionAdapter::search(const std::string& query, int limit,
                                                         const ManagerContext& context) const {
    auto environment = runnerEnvironment(context);
    ExecutableLocator locator(environment, std::vector<std::string>{});
    fs::path home = context.context ? context.context->homeDirectory : homeOf(environment, context);
    for (const auto& editor : editors()) {
        if (!cli(editor, locator, home, applicationsOf(context))) continue;
        std::vector<ExtensionHit> hits = editor.openVSX
                                             ? OpenVSX::search(query, limit, context.context, context.stop)
                                             : Marketplace::search(query, limit, context.context, context.stop);
        std::vector<SearchResult> results;
        // The identifiers take the same form as in installed, so split later leads an install to
        // the editor for which the hit was found.
        for (const auto& hit : hits)
            results.emplace_back(ManagerKind::vscode, editor.key == "vscode" ? hit.id : editor.key + "/" + hit.id,
                                 hit.name, hit.version, hit.description, hit.homepage, std::nullopt, false, true,
                                 tr("for " + editor.name, "für " + editor.name));
        return results;
    }
    return {};
}

std::optional<CommandArguments> EditorExtensionAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"--install-extension",
                            Operand::joined(extensionOperand(extensionID(package.identifier())), "@",
                                            Operand::version(package.installedVersion)),
                            "--force"};
}

} // namespace brindlewick
