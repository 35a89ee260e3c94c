/*
 * Drives conda, mamba or micromamba through their command line and reads installed packages
 * straight from the JSON records in each environment's conda-meta folder. A scan lists the
 * environments, turns their records into packages and, when asked, runs a dry-run update per
 * environment to learn newer versions. The metadata stored with a package (environment, prefix,
 * package, record) steers later calls: commands are aimed by prefix, and details reopen the
 * record. Identifiers are split at the last slash, so package names containing one are refused. A
 * failed dry run ends in a partial scan that still carries the packages.
 */
#include "core/adapters/ecosystems/CondaAdapter.hpp"

#include <algorithm>
#include <deque>

#include "core/SystemFolders.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TextFiles.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

CondaAdapter::CondaAdapter() : PackageManagerAdapter(ManagerKind::conda, "conda") {}

namespace fs = std::filesystem;

namespace {

// Environment part and package part of an identifier "<environment>/<package>"; "base" without "/".
std::pair<std::string, std::string> splitIdentifier(const std::string& identifier) {
    // The last slash is the cut because an environment may itself be a path: "/srv/tools/numpy"
    // gives "/srv/tools" and "numpy", while plain "numpy" gives "base" and "numpy".
    size_t slash = identifier.rfind('/');
    if (slash == std::string::npos) return {"base", identifier};
    return {identifier.substr(0, slash), identifier.substr(slash + 1)};
}

// Prefers the name stored by the scan and falls back to the identifier, so a package without that
// metadata still has a name.
std::string packageName(const ManagedPackage& package) {
    if (auto name = package.metadataEntry("package")) return *name;
    return splitIdentifier(package.identifier()).second;
}

// An empty result makes target() fall back to the environment part of the identifier.
std::optional<std::string> prefixOf(const ManagedPackage& package) {
    if (auto prefix = package.metadataEntry("prefix")) return *prefix;
    return std::nullopt;
}

// The last non-empty "/" piece of an environment name ("" when there is none).
std::string lastSegment(const std::string& name) {
    auto pieces = text::split(name, "/", true);
    return pieces.empty() ? std::string() : pieces.back();
}

// For numpy this gives "numpy" in base, "numpy (ml)" in ml and "numpy (tools)" in "/srv/tools";
// the full environment stays in the identifier.
std::string displayName(const std::string& recordName, const std::string& environment) {
    if (environment == "base") return recordName;
    return recordName + " (" + lastSegment(environment) + ")";
}

// The .json entries of a conda-meta folder in listing order; nothing when it cannot be listed.
std::optional<std::vector<fs::path>> recordFiles(const fs::path& folder) {
    auto listing = FolderListing::list(folder, FolderListing::Hidden::included, FolderListing::Order::asListed);
    // Callers need "cannot be listed" kept apart from "no records": packages() treats both as no
    // packages, but dependents() throws on the first.
    if (!listing.opened) return std::nullopt;
    std::vector<fs::path> files;
    for (const auto& name : listing.names)
        if (text::endsWith(name, ".json")) files.push_back(folder / name);
    return files;
}

} // namespace

// The order is a preference that locate() follows: conda before mamba, mamba before micromamba.
// The list is static, so the returned reference stays valid.
const std::vector<std::string>& CondaAdapter::executableNames() {
    static const std::vector<std::string> names{"conda", "mamba", "micromamba"};
    return names;
}

// Order matters, since locate() takes the first executable it meets. Each root contributes
// condabin before bin, so ~/miniforge3/condabin, ~/miniforge3/bin and ~/mambaforge/condabin are
// tried in that sequence. The two folders added at the end have no condabin partner.
std::vector<fs::path> CondaAdapter::installDirectories(const fs::path& home) {
    const std::string h = home.string();
    const SystemFolders system;
    const std::string homebrew = system.homebrew.string(), usrLocal = system.usrLocal.string();
    const std::vector<std::string> roots{
        h + "/miniforge3",
        h + "/mambaforge",
        h + "/miniconda3",
        h + "/anaconda3",
        homebrew + "/Caskroom/miniforge/base",
        homebrew + "/Caskroom/miniconda/base",
        usrLocal + "/Caskroom/miniforge/base",
        usrLocal + "/Caskroom/miniconda/base",
        "/opt/miniconda3",
        "/opt/anaconda3",
        homebrew + "/anaconda3",
    };
    std::vector<fs::path> folders;
    for (const auto& root : roots) {
        folders.emplace_back(root + "/condabin");
        folders.emplace_back(root + "/bin");
    }
    folders.emplace_back(h + "/micromamba/bin");
    folders.emplace_back(h + "/.local/share/mamba/bin");
    return folders;
}

// Goes through all search paths before the fixed install folders and returns the first executable
// found; finding none is an empty result, not an error.
std::optional<fs::path> CondaAdapter::locate(const ExecutableLocator& locator) const {
    // On the search paths the name comes first: a conda late on PATH wins over an earlier mamba.
    for (const auto& name : executableNames())
        for (const auto& folder : locator.searchPaths())
            if (fs::path candidate = fs::path(folder) / name; isExecutableFile(candidate)) return candidate;
    // In the fixed folders the folder comes first.
    for (const auto& folder : installDirectories(ManagerEnvironment::home(locator.baseEnvironment())))
        for (const auto& name : executableNames())
            if (fs::path candidate = folder / name; isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

// Derives a name for each prefix in the "envs" array. For /opt/miniforge3, /opt/miniforge3/envs/ml
// and /srv/tools, in that order, the names are "base", "ml" and "/srv/tools": the second sits in
// an envs folder, and the third keeps its full path because base is already given.
std::vector<CondaAdapter::Environment> CondaAdapter::environments(std::string_view listOutput) {
    std::vector<std::string> prefixes;
    try {
        json document = BrindlewickJSON::parse(listOutput);
        prefixes = jsonio::required<std::vector<std::string>>(document, "envs");
    } catch (const std::exception&) {
        // Output that is not JSON or lacks the "envs" list counts as no environments, so a scan of
        // it ends empty.
        return {};
    }
    std::vector<Environment> result;
    std::set<std::string> seen;
    bool baseNamed = false;
    for (const auto& prefix : prefixes) {
        // A prefix listed twice is taken once; a second entry would repeat its packages under the
        // same identifiers.
        if (!seen.insert(prefix).second) continue;
        fs::path path(prefix);
        // With a trailing "/" the last path piece is empty, which would spoil both the envs test
        // and the name taken from filename().
        if (!path.has_filename()) path = path.parent_path(); // a trailing "/"
        std::error_code error;
        std::string name;
        if (path.parent_path().filename() == "envs") {
            name = path.filename().string();
        } else if (!baseNamed && (fs::exists(fs::symlink_status(path / "envs", error)) || result.empty())) {
            // An installation without an envs folder still becomes base when nothing has been
            // accepted before it. The flag lets this branch run only once.
            name = "base";
            baseNamed = true;
        } else {
            // The full prefix serves as the name; target() recognises it by its leading "/" and
            // passes it with -p.
            name = prefix;
        }
        // An environment that no command could name is left out: its packages could never be acted on.
        try {
            (void)Operand::path(path);
            if (!text::startsWith(name, "/")) (void)Operand::environmentName(name);
        } catch (const LocalizedError&) {
            continue;
        }
        result.push_back({name, prefix});
    }
    return result;
}

// Replays the history in file order, so the last action on a name decides: installing numpy and
// later removing it leaves it unrequested. Names come back lower-cased, without channel or
// version, and record() looks them up in that form.
std::set<std::string> CondaAdapter::requestedSpecs(std::string_view history) {
    std::set<std::string> requested;
    for (const auto& line : text::splitLines(history)) {
        bool adds = text::startsWith(line, "# install specs:") || text::startsWith(line, "# update specs:");
        bool removes = text::startsWith(line, "# remove specs:");
        if (!adds && !removes) continue;
        size_t bracket = line.find('[');
        if (bracket == std::string::npos) continue;
        // For "# update specs: ['numpy>=1.20', 'conda-forge::scipy']" the outer brackets go first,
        // the comma splits the list, and quotes, channel and version are cut from each piece,
        // leaving numpy and scipy.
        std::string list = text::trimmedOf(std::string_view(line).substr(bracket), "[] ");
        for (const auto& rawPiece : text::split(list, ",", true)) {
            std::string piece = text::trimmedOf(rawPiece, " '\"");
            if (size_t channel = piece.find("::"); channel != std::string::npos) piece = piece.substr(channel + 2);
            std::string name = piece.substr(0, piece.find_first_of(" =<>!~["));
            if (name.empty()) continue;
            name = text::lowercased(name);
            if (adds)
                requested.insert(name);
            else
                requested.erase(name);
        }
    }
    return requested;
}

std::optional<std::string> CondaAdapter::channelName(const std::optional<std::string>& source) {
    if (!source || source->empty()) return std::nullopt;
    // The rule works on the text's pieces rather than on a parsed address: a local channel "file:///srv/chan/x"
    // has no host, and its pieces are what conda itself shows as the channel.
    auto pieces = text::split(*source, "/", true);
    if (text::contains(*source, "://")) {
        if (pieces.size() < 3) return std::nullopt;
        // Returning here also keeps pieces[3] below within bounds when "pkgs" is the only piece
        // after the host.
        if (pieces.size() == 3) return pieces[2];
        // The default channels live under "pkgs" on their host.
        if (pieces[2] == "pkgs") return "pkgs/" + pieces[3];
        return pieces[2];
    }
    if (pieces.empty()) return std::nullopt;
    return pieces.front();
}

// Turns one conda-meta record into a package, or into nothing when the JSON is malformed or name
// or version is missing. packages() skips such a record, so one damaged file does not stop the
// scan.
std::optional<ManagedPackage> CondaAdapter::record(std::string_view data, const Environment& environment,
                                                   const std::set<std::string>& requested, bool writable,
                                                   const std::optional<fs::path>& file) {
    std::string name, version;
    std::optional<std::string> build, channel, requestedSpec, url, license;
    try {
        json document = BrindlewickJSON::parse(data);
        name = jsonio::required<std::string>(document, "name");
        version = jsonio::required<std::string>(document, "version");
        build = jsonio::optional<std::string>(document, "build");
        channel = jsonio::optional<std::string>(document, "channel");
        requestedSpec = jsonio::optional<std::string>(document, "requested_spec");
        url = jsonio::optional<std::string>(document, "url");
        license = jsonio::optional<std::string>(document, "license");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A name no command could take is left out of the scan.
    if (!Operand::tryName(name) || name.find('/') != std::string::npos) return std::nullopt;

    // Two sources mark a package as explicit: the environment's history and the record's own
    // requested_spec. Either is enough, so the second still works when the history could not be
    // read.
    bool isExplicit = requested.count(text::lowercased(name)) || (requestedSpec && !requestedSpec->empty());
    // An empty channel field still counts as the channel: the address is not used then.
    std::optional<std::string> channelNameValue = channelName(channel ? channel : url);

    // Later calls rely on these entries: prefixOf() and packageName() read prefix and package,
    // updateBlockReason() reads environment, and dependents() throws without a prefix.
    std::map<std::string, std::string> metadata{
        {"environment", environment.name}, {"prefix", environment.prefix}, {"package", name}};
    if (build) metadata["build"] = *build;
    if (channelNameValue) metadata["channel"] = *channelNameValue;
    if (license && !license->empty()) metadata["license"] = *license;
    std::optional<Date> installedAt;
    if (file) {
        // The path is kept so that usageHints() and nativeDetails() can return to the same record.
        // The file's creation date serves as the install date.
        metadata["record"] = file->string();
        installedAt = UsageHints::creationDate(*file);
    }
    // Without a known channel the page is looked for under conda-forge.
    std::string homepage = std::string(packageSite) + "/" + channelNameValue.value_or("conda-forge") + "/" + name;
    return ManagedPackage(ManagerKind::conda, environment.name + "/" + name, displayName(name, environment.name),
                          version, std::nullopt, false, ManagedPackage::PinState::unpinned,
                          isExplicit ? ManagedPackage::InstallReason::explicit_
                                     : ManagedPackage::InstallReason::dependency,
                          std::nullopt, std::nullopt, homepage, installedAt, !writable, std::move(metadata));
}

std::vector<ManagedPackage> CondaAdapter::packages(const Environment& environment) {
    fs::path meta = fs::path(environment.prefix) / "conda-meta";
    auto files = recordFiles(meta);
    if (!files) return {};
    std::set<std::string> requested;
    // A missing or unreadable history leaves the set empty; packages are then explicit only
    // through their requested_spec.
    if (auto history = TextFiles::readBytes(meta / "history")) requested = requestedSpecs(*history);
    // Checked once on the folder that holds the records, and the answer applies to each package of
    // the environment.
    bool writable = WriteAccess::isWritable(meta);

    // The lower-cased name is kept beside each package so that sorting does not rebuild it per
    // comparison. It is computed before the package is moved into the pair.
    std::vector<std::pair<std::string, ManagedPackage>> keyed;
    for (const auto& file : *files) {
        auto data = TextFiles::readBytes(file);
        if (!data) continue;
        if (auto package = record(*data, environment, requested, writable, file))
            keyed.emplace_back(text::lowercased(package->name), std::move(*package));
    }
    // Records arrive in listing order, so this sort is what puts them in order by name, ignoring
    // case.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ManagedPackage> result;
    result.reserve(keyed.size());
    for (auto& [key, package] : keyed) result.push_back(std::move(package));
    return result;
}

// Maps package names to the versions the dry run would link. scan() reads an empty map as "nothing
// to update" and marks the packages as checked, so a reported failure throws instead of returning
// one.
std::map<std::string, std::string> CondaAdapter::parseUpdates(std::string_view output) {
    const std::string command = "conda update --all --dry-run --json";
    return ParseSupport::decode(output, command, [&](const json& document) {
        if (!document.is_object()) throw DecodingError::expectedObject();
        // A solve that failed (offline, a channel that cannot be reached …) is a document with conda's error.
        if (auto error = document.find("error"); error != document.end()) {
            // A string error is quoted as it is, and another kind of value is dumped as compact
            // JSON. The replace handler keeps invalid UTF-8 in it from raising a second error.
            std::string said =
                ParseSupport::excerpt(error->is_string() ? error->get<std::string>()
                                                         : error->dump(-1, ' ', false, json::error_handler_t::replace));
            throw LocalizedError(command + ": " + said, command + ": " + said);
        }
        std::map<std::string, std::string> updates;
        auto actions = jsonio::optional<json>(document, "actions");
        if (!actions) {
            // Nothing to update is conda's success document without actions; anything else tells nothing.
            if (jsonio::optional<bool>(document, "success") != true) throw DecodingError::missingKey("actions");
            // Reached by a document such as {"success": true}; with success false or absent the
            // line above has thrown.
            return updates;
        }
        if (!actions->is_object()) throw DecodingError::wrongType("actions");
        auto link = jsonio::optional<json>(*actions, "LINK");
        // Actions without LINK would put no package in place, so there is no version to report.
        if (!link) return updates;
        if (!link->is_array()) throw DecodingError::wrongType("LINK");
        for (const auto& element : *link) {
            auto name = jsonio::required<std::string>(element, "name");
            auto version = jsonio::required<std::string>(element, "version");
            updates.emplace(name, version); // the first entry of a name wins
        }
        return updates;
    });
}

// Understands two shapes, {"result": {"pkgs": [hit, …]}} and {"numpy": [hit, …]}, where a hit
// carries name and version. Repeated pairs are kept, and reducing them is left to search() and
// versions(). Text that is not JSON gives no pairs rather than an error.
std::vector<std::pair<std::string, std::string>> CondaAdapter::parseSearch(std::string_view output) {
    std::vector<std::pair<std::string, std::string>> pairs;
    json document;
    try {
        document = BrindlewickJSON::parse(output);
    } catch (const std::exception&) {
        return pairs;
    }
    if (!document.is_object()) return pairs;
    auto take = [&](const json& hit) {
        // Unsuitable hits are passed over one by one, so the rest of the list still counts.
        if (!hit.is_object()) return;
        auto name = hit.find("name");
        auto version = hit.find("version");
        if (name != hit.end() && version != hit.end() && name->is_string() && version->is_string())
            pairs.emplace_back(name->get<std::string>(), version->get<std::string>());
    };
    auto result = document.find("result");
    if (result != document.end() && result->is_object()) {
        auto pkgs = result->find("pkgs");
        if (pkgs != result->end() && pkgs->is_array())
            for (const auto& hit : *pkgs) take(hit);
        return pairs;
    }
    // In this shape the package name comes from each hit, not from the key. Members that are not
    // arrays, such as an error text, are passed over.
    for (const auto& [name, value] : document.items()) {
        if (!value.is_array()) continue;
        for (const auto& hit : value) take(hit);
    }
    return pairs;
}

// Chooses how a command names its environment. A known prefix wins; otherwise a name beginning
// with "/" becomes -p after a check on disk, and other names go by -n, so "ml" gives "-n ml".
CommandArguments CondaAdapter::target(const std::string& environment, const std::optional<std::string>& prefix) {
    if (prefix) return {"-p", Operand::path(*prefix)};
    if (text::startsWith(environment, "/")) {
        // An environment outside an envs folder is named by its folder: only a conda environment's own.
        fs::path folder(environment);
        std::error_code error;
        // A ".." piece could lead to a different folder than the text suggests, and the conda-meta
        // test refuses ordinary folders. The error_code overload turns an unreadable path into
        // "not a directory" instead of a filesystem exception.
        bool climbs = std::any_of(folder.begin(), folder.end(), [](const fs::path& piece) { return piece == ".."; });
        if (climbs || !fs::is_directory(folder / "conda-meta", error)) {
            std::string shown = text::withInvisiblesEscaped(environment);
            throw LocalizedError("“" + shown + "” is not a valid environment name",
                                 "„" + shown + "“ ist kein gültiger Umgebungsname");
        }
        return {"-p", Operand::path(folder)};
    }
    return {"-n", Operand::environmentName(environment)};
}

// Handles the environments one after another; a failed dry run in one does not keep the next from
// being read and checked.
std::vector<ManagedPackage> CondaAdapter::scan(const ManagerContext& context) const {
    ProcessResult listed = context.run({"env", "list", "--json"}, {0}, {});
    std::vector<ManagedPackage> all;
    std::optional<std::string> warning;
    for (const auto& environment : environments(listed.stdoutString())) {
        auto found = packages(environment);
        // Environments without packages skip the dry run, which makes conda solve the whole
        // environment and can take long.
        if (context.options.checkOutdated && !found.empty()) {
            try {
                ProcessResult dryRun = context.run(
                    {"update", "-p", Operand::path(environment.prefix), "--all", "--dry-run", "--json", "--yes"},
                    {0, 1}, {});
                auto updates = parseUpdates(dryRun.stdoutString());
                // The dry run names what an update would change: every other package of the environment is
                // current.
                for (auto& package : found) {
                    package.outdatedChecked = true;
                    // A package in the map may keep its version: if 1.2.0 would be relinked as
                    // another build of 1.2.0, latestVersion is set but isOutdated is false.
                    auto it = updates.find(packageName(package));
                    if (it == updates.end()) continue;
                    package.latestVersion = it->second;
                    package.isOutdated = it->second != package.installedVersion;
                }
            } catch (const CancellationError&) {
                // Cancelling must end the whole scan, so it is rethrown here rather than recorded
                // as a warning by the next handler.
                throw;
            } catch (const std::exception& error) {
                // The packages stay without newest versions; the failure is shown, never hidden.
                if (!warning) warning = error.what();
            }
        }
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Thrown only after the last environment, so the error carries the packages of all
    // environments along with the first warning.
    if (warning) throw PartialScanError(std::move(all), *warning);
    return all;
}

std::vector<CommandArguments> CondaAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // One command per environment, in the order the environments first appear.
    std::vector<CommandArguments> targets;
    // names[i] holds the packages for targets[i], and both grow together. With ml/numpy, base/pip
    // and ml/scipy the result is two commands: the first updates numpy and scipy in ml, the second
    // pip in base.
    std::vector<std::vector<Operand>> names;
    for (const auto& package : packages) {
        CommandArguments where = target(splitIdentifier(package.identifier()).first, prefixOf(package));
        Operand name = Operand::name(packageName(package));
        // Packages share a command only when their target arguments are equal, so one aimed by
        // prefix and one aimed by name stay apart.
        auto it = std::find(targets.begin(), targets.end(), where);
        if (it == targets.end()) {
            targets.push_back(std::move(where));
            names.push_back({name});
        } else {
            names[static_cast<size_t>(it - targets.begin())].push_back(name);
        }
    }
    std::vector<CommandArguments> commands;
    for (size_t i = 0; i < targets.size(); ++i) {
        CommandArguments arguments{"update"};
        arguments.append(targets[i]).add("--yes").add(names[i]);
        commands.push_back(std::move(arguments));
    }
    return commands;
}

CommandArguments CondaAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    auto [environment, name] = splitIdentifier(package.identifier());
    CommandArguments arguments{"remove"};
    arguments.append(target(environment, prefixOf(package))).add("--yes").add(Operand::name(name));
    return arguments;
}

// An entry brings no prefix, so its identifier alone decides: "ml/numpy" goes to "-n ml", "numpy"
// to "-n base", and "/srv/tools/numpy" to "-p /srv/tools" if that folder has a conda-meta.
CommandArguments CondaAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    auto [environment, name] = splitIdentifier(entry.identifier);
    Operand package = Operand::name(name);
    CommandArguments arguments{"install"};
    arguments.append(target(environment, std::nullopt)).add("--yes");
    // Version 1.26.4 gives the single operand numpy==1.26.4. An entry without a version falls back
    // to the plain name even when an exact one was asked for.
    if (exactVersion && entry.version)
        arguments.add(Operand::joined(package, "==", Operand::version(*entry.version)));
    else
        arguments.add(package);
    return arguments;
}

// Changing a version is an ordinary install of name==version, which has conda replace the present
// one, whether the new one is higher or lower.
std::optional<CommandArguments> CondaAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                     const std::string& version) const {
    auto [environment, name] = splitIdentifier(package.identifier());
    CommandArguments arguments{"install"};
    arguments.append(target(environment, prefixOf(package)))
        .add("--yes")
        .add(Operand::joined(Operand::name(name), "==", Operand::version(version)));
    return arguments;
}

std::vector<CommandArguments> CondaAdapter::cleanupArguments(bool dryRun) const {
    // The real command deletes, so a dry run gets an empty list and has nothing to execute.
    if (dryRun) return {};
    return {{"clean", "--all", "--yes"}};
}

// The executable's file name decides. micromamba updates itself, while conda and mamba are updated
// as packages of the base environment; a file name other than these is treated as conda.
std::optional<ToolUpdate> CondaAdapter::toolUpdate(const fs::path& executable) const {
    std::string name = executable.filename().string();
    if (name == "micromamba") return ToolUpdate{std::nullopt, {"self-update"}, PrivilegeRequirement::none};
    return ToolUpdate{std::nullopt,
                      {"update", "-n", "base", "--yes", name == "mamba" ? Option("mamba") : Option("conda")},
                      PrivilegeRequirement::none};
}

PrivilegeRequirement CondaAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

// Blocks python, conda and mamba only in base and only as dependencies: base/python is refused,
// but ml/python or a base/python that was explicitly requested is not refused by this rule. After
// it, the check covers the same name that updateArguments() would pass.
std::optional<std::string> CondaAdapter::updateBlockReason(const ManagedPackage& package) const {
    auto environment = package.metadataEntry("environment");
    auto name = package.metadataEntry("package");
    if (package.installReason == ManagedPackage::InstallReason::dependency && environment && *environment == "base" &&
        name && (*name == "python" || *name == "conda" || *name == "mamba"))
        return tr("part of conda itself – update it with Update Package Managers",
                  "Teil von conda selbst – über „Paketmanager aktualisieren“ aktualisieren");
    return ManagerArguments::unsafeOperandReason(packageName(package));
}

// Checks the name from the identifier, not from the metadata, because that is the one
// uninstallArguments() passes on.
std::optional<std::string> CondaAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(splitIdentifier(package.identifier()).second);
}

// Builds a reverse map from the depends lists of the environment's records and walks it
// breadth-first. If scipy needs numpy and a third package needs scipy, asking about numpy gives
// both. It throws when the records cannot be listed, so that an unknown answer is not taken for
// "no dependents".
std::vector<std::string> CondaAdapter::dependents(const ManagedPackage& package, const ManagerContext&) const {
    auto [environmentPart, name] = splitIdentifier(package.identifier());
    auto environment = package.metadataEntry("environment");
    std::string environmentName = environment ? *environment : environmentPart;
    std::optional<std::string> prefix = prefixOf(package);
    auto unknown = [&] {
        return LocalizedError("the packages that depend on " + name + " in " + environmentName + " are unknown",
                              "die Pakete, die in " + environmentName + " von " + name + " abhängen, sind unbekannt");
    };
    if (!prefix) throw unknown();
    auto files = recordFiles(fs::path(*prefix) / "conda-meta");
    if (!files) throw unknown();

    // Lower-cased dependency name → record names that depend on it.
    std::map<std::string, std::set<std::string>> neededBy;
    for (const auto& file : *files) {
        auto data = TextFiles::readBytes(file);
        if (!data) continue;
        try {
            json document = BrindlewickJSON::parse(*data);
            auto recordName = jsonio::required<std::string>(document, "name");
            auto depends = jsonio::optional<std::vector<std::string>>(document, "depends");
            for (const auto& spec : depends.value_or(std::vector<std::string>{})) {
                // Only the name in a spec matters: "numpy >=1.20,<2" is cut at the space to
                // "numpy". Keys are lower-cased for matching, while the stored record names keep
                // their spelling for display.
                std::string dependency = spec.substr(0, spec.find_first_of(" =<>!~["));
                if (!dependency.empty()) neededBy[text::lowercased(dependency)].insert(recordName);
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    // Everything that needs the package directly or through others goes with it.
    std::set<std::string> found;
    std::deque<std::string> queue{text::lowercased(name)};
    // A name enters the queue only once, so packages that depend on each other cannot keep the
    // walk going forever.
    std::set<std::string> visited{queue.front()};
    while (!queue.empty()) {
        std::string current = queue.front();
        queue.pop_front();
        for (const auto& dependent : neededBy[current]) {
            found.insert(dependent);
            if (visited.insert(text::lowercased(dependent)).second) queue.push_back(text::lowercased(dependent));
        }
    }
    // In a dependency cycle the package can turn up among its own dependents, so it is left out
    // here.
    std::vector<std::string> result;
    for (const auto& dependent : found)
        if (text::lowercased(dependent) != text::lowercased(name))
            result.push_back(displayName(dependent, environmentName));
    return result;
}

UsageHints CondaAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // Packages built without a record file have no such entry, and their hints stay as
    // constructed.
    if (auto record = package.metadataEntry("record")) hints.installMarker = fs::path(*record);
    return hints;
}

std::vector<DetailSection> CondaAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto record = package.metadataEntry("record");
    if (!record) return {};
    auto data = TextFiles::readBytes(*record);
    if (!data) return {};
    try {
        json document = BrindlewickJSON::parse(*data);
        // Checked before erase(), which throws when called with a key on an array or a scalar.
        if (!document.is_object()) return {};
        // These members can run to thousands of file entries and would bury the short fields.
        // Erasing an absent key is no error.
        for (const char* key : {"files", "paths_data", "link"}) document.erase(key);
        DetailSection section;
        section.title = "conda-meta";
        section.source = *record;
        section.text = text::validUTF8(BrindlewickJSON::encode(document, true));
        return {section};
    } catch (const std::exception&) {
        return {};
    }
}

// Runs one wildcard search and reduces its hits to one result per name with the newest version.
// The results carry a "base/" identifier, which installArguments() turns into an install into
// base.
std::vector<SearchResult> CondaAdapter::search(const std::string& query, int limit,
                                               const ManagerContext& context) const {
    std::string term = text::trimmedOf(query, " \t");
    // A blank inside would separate name and version in a conda spec, so such a query ends without
    // running a command, as an empty one does.
    if (term.empty() || term.find(' ') != std::string::npos) return {};
    // The term stands between wildcards, so even one that begins with "-" is never read as an option.
    (void)Term::checked(term);
    ProcessResult result = context.run({"search", "--json", Operand::name("*" + term + "*")}, {0, 1}, {});

    // The map sorts by name, so this list keeps the order of first appearance, which the stable
    // sort below retains between equally good matches.
    std::vector<std::string> order;
    std::map<std::string, std::string> newest;
    for (const auto& [name, version] : parseSearch(result.stdoutString())) {
        auto it = newest.find(name);
        if (it == newest.end()) {
            order.push_back(name);
            newest.emplace(name, version);
        } else if (VersionOrder::isNewer(version, it->second)) {
            it->second = version;
        }
    }
    std::string lowerTerm = text::lowercased(term);
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return RegistryLookup::nameMatchLess(a, b, lowerTerm);
    });
    // A negative limit means no limit, and 0 gives no results. Cutting after the sort keeps the
    // best matches.
    if (limit >= 0 && order.size() > static_cast<size_t>(limit)) order.resize(static_cast<size_t>(limit));
    std::vector<SearchResult> hits;
    for (const auto& name : order)
        hits.emplace_back(ManagerKind::conda, "base/" + name, name, newest[name], std::nullopt,
                          std::string(packageSite) + "/conda-forge/" + name, std::nullopt, false, true,
                          tr("installs into the base environment", "installiert in die Umgebung base"));
    return hits;
}

VersionCatalog CondaAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                      const ManagerContext& context) const {
    // An installed package names itself through its metadata; otherwise the identifier is cut, so
    // "ml/numpy" searches for numpy.
    std::string name = installed && installed->metadataEntry("package") ? *installed->metadataEntry("package")
                                                                        : splitIdentifier(identifier).second;
    ProcessResult result = context.run({"search", "--json", Operand::name(name)}, {0, 1}, {});
    std::vector<VersionList::Version> versions;
    std::set<std::string> seen;
    for (const auto& [hitName, version] : parseSearch(result.stdoutString())) {
        // conda lists each build as its own hit, so 1.26.4 in three builds would give three rows;
        // only the first passes the insert. Hits with another name are dropped.
        if (hitName != name || !seen.insert(version).second) continue;
        bool isInstalled = installed && installed->installedVersion == version;
        versions.emplace_back(version, std::nullopt, isInstalled, isInstalled, std::nullopt, false);
    }
    VersionCatalog catalog;
    catalog.versions = VersionOrder::newestFirst(std::move(versions));
    // Relies on the sort above putting the newest version first. The emptiness test is needed
    // because front() is undefined on an empty vector.
    if (!catalog.versions.empty()) catalog.latest = catalog.versions.front().version;
    catalog.note = tr("Versions in the configured channels; the solver may still refuse one that conflicts with "
                      "the environment.",
                      "Versionen in den eingestellten Kanälen; passt eine nicht zur Umgebung, lehnt der Solver sie "
                      "ab.");
    return catalog;
}

} // namespace brindlewick
