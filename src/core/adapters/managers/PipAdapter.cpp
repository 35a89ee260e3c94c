/*
 * Turns the answers of pip3 into packages and builds the argument lists that change them. A scan
 * starts its listings together, and parse joins them on normalised names, adding the writability
 * of each location and the licence. The metadata parse stores steers later calls: "installer"
 * decides whether updating and removing are blocked, and "location" is where usageHints looks for
 * the install marker. Questions about the package index go to PyPI and ToolReleases, except for
 * the outdated listing, which pip3 answers itself.
 */
#include "core/adapters/managers/PipAdapter.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "core/process/ExecutableLocator.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/util/FolderListing.hpp"
#include "core/adapters/LicenseReader.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerDocument.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/registries/PyPI.hpp"
#include "core/registries/ToolReleases.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

PipAdapter::PipAdapter() : PackageManagerAdapter(ManagerKind::pip, "pip3") {}

namespace fs = std::filesystem;

namespace {

// One shape serves all three listings. Only name and version are required, so a listing without
// the other keys still decodes and leaves those fields empty.
struct Entry {
    std::string name;
    std::string version;
    std::optional<std::string> latestVersion;
    std::optional<std::string> location;
    std::optional<std::string> installer;
    std::optional<std::string> editableProjectLocation;
};

// The label names the pip3 command the data came from. A root that is not an array is an error,
// whereas an empty array is a valid answer and gives no entries.
std::vector<Entry> decodeEntries(const std::string& data, const std::string& label) {
    namespace document = ManagerDocument;
    return document::decode(data, label, [](document::Value root) {
        document::Array list;
        if (root.get_array().get(list)) throw DecodingError::expectedList();
        std::vector<Entry> entries;
        for (document::Value object : list) {
            entries.push_back({document::required<std::string>(object, "name"),
                               document::required<std::string>(object, "version"),
                               document::optional<std::string>(object, "latestVersion"),
                               document::optional<std::string>(object, "location"),
                               document::optional<std::string>(object, "installer"),
                               document::optional<std::string>(object, "editableProjectLocation")});
        }
        return entries;
    });
}

} // namespace

// Works character by character, so "Zope.Interface" and "zope_interface" both become
// "zope-interface", and two separators in a row stay two. Both sides of a join must go through
// here. The result is only a key; packages keep the spelling pip printed.
std::string PipAdapter::normalisedName(const std::string& name) {
    std::string result = text::lowercased(name);
    for (char& c : result)
        if (c == '_' || c == '.') c = '-';
    return result;
}

std::vector<ManagedPackage> PipAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    // All runs are started before the first wait, so the scan takes about as long as its slowest
    // listing rather than the sum of them.
    size_t list = runs.start({"list", "--verbose", "--format=json"}, {0});
    size_t notRequired = runs.start({"list", "--not-required", "--format=json"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"list", "--outdated", "--format=json"}, {0});

    // These two waits stand outside buildWithNewest, so an exception from either one ends the
    // scan. Only the outdated answer, fetched in the second callback below, may be missing.
    std::string listOutput = runs.wait(list).stdout_;
    std::string notRequiredOutput = runs.wait(notRequired).stdout_;
    // A failed outdated query (offline, as a rule) keeps the listed packages.
    return buildWithNewest(
        [&](const std::optional<std::string>& outdatedOutput) {
            return parse(listOutput, outdatedOutput, notRequiredOutput,
                         [](const std::filesystem::path& path) { return WriteAccess::isWritable(path); });
        },
        [&]() -> std::optional<std::string> {
            // Nothing here means no check was made: parse then leaves the newest version empty and
            // outdatedChecked false.
            if (!outdated) return std::nullopt;
            ProcessResult answer = runs.wait(*outdated);
            // Has to come before the output is used. An empty list that went on to parse would
            // mark every package as checked and current, with its installed version as the newest.
            if (auto unreachable = indexUnreachable(answer.stderrString())) {
                std::string said = "pip3 list --outdated: " + ParseSupport::excerpt(*unreachable);
                // The message quotes pip's own line, which has no translation, so the same text
                // serves for both arguments.
                throw LocalizedError(said, said);
            }
            return answer.stdout_;
        });
}

std::optional<std::string> PipAdapter::indexUnreachable(std::string_view standardError) {
    static constexpr std::string_view lastRetry = "WARNING: Retrying (Retry(total=0,";
    static constexpr std::string_view notFetched = "Could not fetch URL ";
    std::optional<std::string> found;
    // A later match replaces an earlier one, so the last telling line is returned. Given a warning
    // with total=1, one with total=0 and then a "Could not fetch URL" line, the first is ignored
    // and the third is the result. Lines are trimmed first because the retry text must stand at
    // the very start.
    for (const auto& line : text::splitLines(standardError)) {
        std::string trimmed = text::trimmedOf(line, " \t\r");
        if (text::startsWith(trimmed, lastRetry) || text::contains(trimmed, notFetched)) found = trimmed;
    }
    return found;
}

std::vector<ManagedPackage> PipAdapter::parse(const std::string& list, const std::optional<std::string>& outdated,
                                              const std::optional<std::string>& notRequired,
                                              const std::function<bool(const std::filesystem::path&)>& isWritable) {
    auto entries = decodeEntries(list, "pip3 list --format=json");

    // Absent and empty differ: no table means nothing is known about newer versions, while an
    // empty table means no package is behind.
    std::optional<std::map<std::string, Entry>> outdatedTable;
    if (outdated) {
        outdatedTable.emplace();
        for (auto& entry : decodeEntries(*outdated, "pip3 list --outdated"))
            outdatedTable->try_emplace(normalisedName(entry.name), entry); // the first entry wins
    }
    // The names that no other installed distribution requires. Without this listing every install
    // reason stays unknown.
    std::optional<std::set<std::string>> topLevel;
    if (notRequired) {
        topLevel.emplace();
        for (const auto& entry : decodeEntries(*notRequired, "pip3 list --not-required"))
            topLevel->insert(normalisedName(entry.name));
    }

    std::map<std::string, bool> writable; // location → writability, tested once per location
    std::vector<ManagedPackage> packages;
    for (const auto& entry : entries) {
        std::string key = normalisedName(entry.name);
        std::optional<std::string> latest;
        bool isOutdated = false;
        // With 1.0 installed, a table entry whose latestVersion is 1.2 gives newest 1.2 and
        // outdated. No entry, or one without latestVersion, gives newest 1.0 and not outdated.
        // Without a table the newest version stays empty.
        if (outdatedTable) {
            auto found = outdatedTable->find(key);
            if (found != outdatedTable->end() && found->second.latestVersion) {
                latest = found->second.latestVersion;
                isOutdated = true;
            } else {
                latest = entry.version;
            }
        }

        std::map<std::string, std::string> metadata;
        bool requiresPrivileges = false;
        // A package without a location gets no licence and is taken to need no administrator
        // rights.
        if (entry.location) {
            metadata["location"] = *entry.location;
            auto known = writable.find(*entry.location);
            // The lookup comes first because the arguments of emplace are evaluated even when the
            // key exists, which would test the folder again for every package in it.
            if (known == writable.end()) known = writable.emplace(*entry.location, isWritable(*entry.location)).first;
            requiresPrivileges = !known->second;
            if (auto license = LicenseReader::python(*entry.location, entry.name, entry.version))
                metadata["license"] = *license;
        }
        if (entry.installer) metadata["installer"] = *entry.installer;
        if (entry.editableProjectLocation) metadata["editable"] = *entry.editableProjectLocation;

        // The reason is derived from the dependency graph, not from a record of what the user
        // typed: a package installed on request counts as a dependency once another installed one
        // requires it.
        auto reason = ManagedPackage::InstallReason::unknown;
        if (topLevel)
            reason = topLevel->count(key) ? ManagedPackage::InstallReason::explicit_
                                          : ManagedPackage::InstallReason::dependency;

        // The identifier is the name as pip printed it, not the join key, and later commands pass
        // that spelling back to pip.
        packages.emplace_back(ManagerKind::pip, entry.name, std::nullopt, entry.version, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, requiresPrivileges, std::move(metadata));
        // The outdated list names the packages that are behind: any other one is current.
        packages.back().outdatedChecked = outdatedTable.has_value();
    }
    return packages;
}

std::vector<std::string> PipAdapter::parseRequiredBy(const std::string& output) {
    static constexpr std::string_view prefix = "Required-by:";
    // The first line that starts with the prefix decides. "Required-by: black, flask" gives
    // "black" and "flask"; a line with nothing after the colon gives an empty list, because blank
    // pieces are dropped.
    for (const auto& line : text::splitLines(output)) {
        if (!text::startsWith(line, prefix)) continue;
        std::vector<std::string> names;
        for (const auto& piece : text::split(std::string_view(line).substr(prefix.size()), ",", true)) {
            std::string name = text::trimmed(piece);
            if (!name.empty()) names.push_back(std::move(name));
        }
        return names;
    }
    return {};
}

// Every operand follows "--", which ends pip's option parsing, so no name can act as an option.
std::vector<CommandArguments> PipAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // All packages go into one command, so pip resolves their requirements together.
    CommandArguments arguments{"install", "--upgrade", "--"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

// The ignoreDependencies flag has no effect here. "--yes" keeps pip from waiting for a
// confirmation.
CommandArguments PipAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--yes", "--", Operand::name(package.identifier())};
}

CommandArguments PipAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    // Name and version form a single operand, such as "black==24.1.0". If the entry has no
    // version, the exact request falls back to the plain name and pip chooses the version.
    if (exactVersion && entry.version)
        return {"install", "--", Operand::joined(name, "==", Operand::version(*entry.version))};
    return {"install", "--", name};
}

std::vector<CommandArguments> PipAdapter::cleanupArguments(bool dryRun) const {
    // The dry run only reports on the cache; the purge empties it.
    if (dryRun) return {{"cache", "info"}};
    return {{"cache", "purge"}};
}

PrivilegeRequirement PipAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<ToolUpdate> PipAdapter::toolUpdate(const std::filesystem::path& executable) const {
    return ToolUpdate{std::nullopt, {"install", "--upgrade", "pip"}, ownFolderPrivilege(executable)};
}

std::optional<std::string> PipAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::pyPI("pip", context);
}

std::optional<std::string> PipAdapter::managedElsewhere(const ManagedPackage& package) {
    // The key is present only when the listing named an installer. A missing one, or another value
    // such as "pip", does not block the package.
    auto installer = package.metadata.find("installer");
    if (installer == package.metadata.end() || installer->second != "brew") return std::nullopt;
    return tr("installed by Homebrew – update or remove it with brew",
              "von Homebrew installiert – mit brew aktualisieren oder entfernen");
}

std::optional<std::string> PipAdapter::updateBlockReason(const ManagedPackage& package) const {
    // The Homebrew reason comes first, so it is the one shown even if the name is also unfit as an
    // operand.
    if (auto reason = managedElsewhere(package)) return reason;
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> PipAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return updateBlockReason(package);
}

std::vector<std::string> PipAdapter::dependents(const ManagedPackage& package, const ManagerContext& context) const {
    return parseRequiredBy(context.run({"show", "--", Operand::name(package.identifier())}, {0}, {}).stdoutString());
}

// Pinning the installed version keeps a reinstall from becoming an upgrade, and "--no-deps" leaves
// the packages it depends on untouched.
std::optional<CommandArguments> PipAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{
        "install", "--force-reinstall", "--no-deps", "--",
        Operand::joined(Operand::name(package.identifier()), "==", Operand::version(package.installedVersion))};
}

// ---- search (Python package index) ----

bool PipAdapter::isExternallyManaged(const fs::path& pip, const ProcessRunner& runner) {
    try {
        std::error_code failure;
        // Links are resolved so that the python3 tested is the one beside the real pip. If
        // /usr/local/bin/pip3 links to /opt/python/bin/pip3, the interpreter looked for is
        // /opt/python/bin/python3.
        fs::path resolved = fs::canonical(pip, failure);
        if (failure) return false;
        fs::path python = resolved.parent_path() / "python3";
        if (!isExecutableFile(python)) return false;
        // The interpreter is asked because only it knows its own prefix and standard library
        // folder. Inside a virtual environment the two prefixes differ, so it prints False even
        // when the base Python carries the marker.
        ProcessResult result =
            runner.run(python,
                       {"-c", "import os, sys, sysconfig; print(sys.prefix == sys.base_prefix and "
                              "os.path.exists(os.path.join(sysconfig.get_path('stdlib'), 'EXTERNALLY-MANAGED')))"},
                       ProcessRunner::Duration(10), {0});
        return text::trimmed(result.stdoutString()) == "True";
    } catch (...) {
        return false;
    }
}

std::vector<SearchResult> PipAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    auto hits = PyPI::searchHit(ManagerKind::pip, query, context);
    // The interpreter check comes last because it starts a process; a search without hits never
    // pays for it.
    if (!hits.empty() && context.runner && isExternallyManaged(context.executable, *context.runner))
        hits.front().note =
            tr("This Python is managed by Homebrew or the system (PEP 668) and refuses pip installs – install "
               "tools with pipx or uv instead.",
               "Dieses Python wird von Homebrew bzw. dem System verwaltet (PEP 668) und lehnt pip-Installationen "
               "ab – Tools besser mit pipx oder uv installieren.");
    return hits;
}

// ---- versions ----

VersionCatalog PipAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                    const ManagerContext& context) const {
    return PyPI::releases(identifier, context);
}

// ---- details ----

std::vector<DetailSection> PipAdapter::nativeDetails(const ManagedPackage& package,
                                                     const ManagerContext& context) const {
    // Uses tryName because details must not fail: a name that cannot be an operand simply gives no
    // sections.
    auto name = Operand::tryName(package.identifier());
    if (!name) return {};
    return DetailSections::commandText("pip", context, {"show", "--verbose", "--files", *name});
}

// ---- usage hints ----

UsageHints PipAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto location = package.metadataEntry("location");
    if (!location) return {};
    // Folder names may spell separators differently from the package, so both sides are folded to
    // underscores. "zope.interface" becomes "zope_interface-", which matches
    // "zope.interface-5.4.dist-info" once that is folded to "zope_interface-5_4_dist-info". The
    // closing "-" keeps "foo" from matching "foo_bar-1.0.dist-info".
    std::string key = text::lowercased(package.identifier());
    std::replace_if(key.begin(), key.end(), [](char c) { return c == '.' || c == '-'; }, '_');
    key += "-";
    UsageHints hints;
    for (const auto& name : FolderListing::visibleNames(*location)) {
        // The suffix is tested on the original name, since folding turns its leading dot into an
        // underscore.
        if (!text::endsWith(name, ".dist-info") && !text::endsWith(name, ".egg-info")) continue;
        std::string folded = text::lowercased(name);
        std::replace(folded.begin(), folded.end(), '.', '_');
        if (text::startsWith(folded, key)) {
            // The marker path uses the name as it is on disk, not the folded one, which may not
            // exist. The first match ends the search.
            hints.installMarker = fs::path(*location) / name;
            break;
        }
    }
    return hints;
}

} // namespace brindlewick
