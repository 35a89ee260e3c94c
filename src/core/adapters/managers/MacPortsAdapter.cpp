/*
 * Runs the port program and turns its plain text into packages, dependents, search hits and
 * version lists. A scan reads the installed, the requested and, if asked for, the outdated ports
 * side by side, and the static parser joins the lists by port name. Scan, search and version list
 * share a special case: a report of "platform mismatch" becomes a MacPortsError pointing to the
 * migration guide instead of a plain process error. Whether the installation prefix is writable is
 * found out in the scan, kept in each package and read back when the rights for installing or
 * cleaning up are decided.
 */
#include "core/adapters/managers/MacPortsAdapter.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

MacPortsAdapter::MacPortsAdapter() : PackageManagerAdapter(ManagerKind::port, "port") {}

namespace fs = std::filesystem;

namespace {

// Drops only lines of length zero. A line of blanks stays, so callers still have to trim it or
// match it against a pattern.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    for (auto& line : text::splitLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The first word of a line cut at blanks; leading blanks are skipped.
std::optional<std::string> macPortsFirstWord(const std::string& line) {
    auto words = text::split(line, " ", true);
    // A line of blanks has no word, and front() on the empty list would be undefined.
    if (words.empty()) return std::nullopt;
    return words.front();
}

} // namespace

MacPortsAdapter::MacPortsError::MacPortsError(Case which)
    : LocalizedError("MacPorts must be migrated after the macOS upgrade – see " + std::string(migrationGuideURL),
                     "MacPorts muss nach dem macOS-Upgrade migriert werden – siehe " + std::string(migrationGuideURL)),
      which_(which) {}

// Returns normally for any other error, so a caller inside a catch block must rethrow the original
// itself afterwards.
void MacPortsAdapter::throwIfMigrationNeeded(const ProcessError& error) {
    if (error.kind() == ProcessError::Kind::nonZeroExit && text::contains(error.detail(), "platform mismatch"))
        throw MacPortsError::migrationNeeded();
}

// Goes up two levels from the resolved program: "/opt/local/bin/port" gives "/opt/local".
// Resolving first matters when the program was reached through a link in some other folder.
fs::path MacPortsAdapter::prefix(const fs::path& executable) {
    std::error_code failure;
    fs::path resolved = fs::canonical(executable, failure);
    // If the path cannot be resolved, it is used as given; the error_code overload reports the
    // failure without throwing.
    if (failure) resolved = executable;
    return resolved.parent_path().parent_path();
}

// The installed list decides which ports appear and in what order. The other two only add to them,
// so a name found only there creates no package.
std::vector<ManagedPackage> MacPortsAdapter::parse(const std::string& installed, const std::string& requested,
                                                   const std::optional<std::string>& outdated, bool prefixWritable) {
    std::set<std::string> requestedNames;
    for (const auto& line : nonEmptyLines(requested))
        if (auto word = macPortsFirstWord(line)) requestedNames.insert(*word);

    // The outdated list holds one line per outdated port, under its heading or after the line that says none
    // is (both left out by -q); its warnings and errors go to standard error. A line of anything else (an
    // error text, a page of HTML) means the answer is no such list.
    std::optional<std::map<std::string, std::string>> newest;
    if (outdated) {
        // "curl 8.4.0_0 < 8.5.0_0" records 8.5.0_0 for curl. The pattern is open at its end, so
        // further text on the line does no harm.
        static const Regex outdatedLine(R"(^(?<name>\S+)\s+(?<current>\S+)\s+<\s+(?<latest>\S+))");
        // Created before any line is read, so an empty answer counts as checked with nothing
        // behind.
        newest.emplace();
        for (const auto& line : nonEmptyLines(*outdated)) {
            std::string trimmedLine = text::trimmed(line);
            if (trimmedLine.empty() || trimmedLine == "The following installed ports are outdated:" ||
                trimmedLine == "No installed ports are outdated.")
                continue;
            auto match = outdatedLine.firstMatch(line);
            if (!match) ParseSupport::throwUnreadableLine("port outdated", line);
            (*newest)[*match->named("name")] = *match->named("latest");
        }
    }

    // "openssl @3.1.4_0+universal (active)" splits into version "3.1.4_0" and variants
    // "+universal". Lines without "(active)" do not match, which leaves out versions that are
    // installed but switched off.
    static const Regex installedLine(R"(^\s*(?<name>\S+)\s+@(?<version>[^+\s]+)(?<variants>\+\S*)?\s+\(active\))");
    std::vector<ManagedPackage> packages;
    for (const auto& line : nonEmptyLines(installed)) {
        auto match = installedLine.firstMatch(line);
        if (!match) continue;
        std::string name = *match->named("name");
        std::string version = *match->named("version");

        std::optional<std::string> latest;
        bool isOutdated = false;
        if (newest) {
            auto found = newest->find(name);
            isOutdated = found != newest->end();
            // After a check, a port missing from the outdated list gets its installed version as
            // the newest one.
            latest = isOutdated ? found->second : version;
        }
        // An empty requested list says nothing about why a port is there, so the reason stays
        // unknown instead of making each port a dependency. If the list holds only curl, curl is
        // explicit and openssl a dependency.
        auto reason = requestedNames.empty()           ? ManagedPackage::InstallReason::unknown
                      : requestedNames.count(name) > 0 ? ManagedPackage::InstallReason::explicit_
                                                       : ManagedPackage::InstallReason::dependency;
        std::map<std::string, std::string> metadata;
        if (auto variants = match->named("variants")) metadata["variants"] = *variants;

        packages.emplace_back(ManagerKind::port, name, std::nullopt, version, latest, isOutdated,
                              ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, !prefixWritable, std::move(metadata));
        // The outdated list names the ports that are behind: any other one is current.
        packages.back().outdatedChecked = newest.has_value();
    }
    return packages;
}

// Keeps the first word of each line: "git depends on curl" gives "git". A port named on two lines
// appears twice.
std::vector<std::string> MacPortsAdapter::parseDependents(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& line : nonEmptyLines(text)) {
        std::string trimmedLine = text::trimmed(line);
        // Without this check, "zlib has no dependents" would make zlib its own dependent.
        if (trimmedLine.empty() || text::contains(trimmedLine, " has no dependents")) continue;
        if (auto word = macPortsFirstWord(trimmedLine)) names.push_back(*word);
    }
    return names;
}

std::vector<ManagedPackage> MacPortsAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    size_t installed = runs.start({"-q", "installed"}, {0});
    size_t requested = runs.start({"-q", "echo", "requested"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"-q", "outdated"}, {0});

    // Waits for one run and gives its text. A migration problem is replaced by its own error, and
    // any other failure goes on unchanged through the bare throw.
    auto await = [&](size_t handle) {
        try {
            return runs.wait(handle).stdoutString();
        } catch (const ProcessError& error) {
            throwIfMigrationNeeded(error);
            throw;
        }
    };
    std::string installedText = await(installed);
    std::string requestedText = await(requested);
    bool writable = WriteAccess::isWritable(prefix(context.executable));
    if (!outdated) return parse(installedText, requestedText, std::nullopt, writable);
    // Waiting here, outside buildWithNewest, lets a failed run end the scan, so the migration
    // error reaches the caller. Only an answer that parse cannot read falls under the partial
    // result below.
    std::string outdatedText = await(*outdated);
    // An outdated list that cannot be read leaves the ports listed and not checked.
    return buildWithNewest(
        [&](const std::optional<std::string>& answer) { return parse(installedText, requestedText, answer, writable); },
        [&] { return std::optional<std::string>(outdatedText); });
}

std::vector<CommandArguments> MacPortsAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"upgrade"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments MacPortsAdapter::uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const {
    // "-f" is a global switch of port and stands before the action; it removes the port even
    // though others depend on it.
    if (ignoreDependencies) return {"-f", "uninstall", Operand::name(package.identifier())};
    return {"uninstall", Operand::name(package.identifier())};
}

// The wish for an exact version is ignored, because port installs the version its ports tree
// describes.
CommandArguments MacPortsAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", Operand::name(entry.identifier)};
}

std::vector<CommandArguments> MacPortsAdapter::cleanupArguments(bool dryRun) const {
    // A dry run gives no command at all. The real one passes "-N" so that port does not wait for
    // answers.
    if (dryRun) return {};
    return {{"-N", "reclaim"}};
}

std::optional<ToolUpdate> MacPortsAdapter::toolUpdate(const fs::path&) const {
    // Asks for root whatever the state of the prefix, unlike installing and cleaning up.
    return ToolUpdate{std::nullopt, {"selfupdate"}, PrivilegeRequirement::root};
}

std::optional<std::string> MacPortsAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::gitHub("macports/macports-base", context);
}

PrivilegeRequirement MacPortsAdapter::installPrivilege(const std::vector<ManagedPackage>& existing) const {
    // With no known port there is no sign that the prefix is writable, so root is assumed.
    // Otherwise the first port speaks for all, since one scan gives its packages the same flag.
    if (existing.empty() || existing.front().requiresPrivileges) return PrivilegeRequirement::root;
    return PrivilegeRequirement::none;
}

PrivilegeRequirement MacPortsAdapter::cleanupPrivilege(const std::vector<ManagedPackage>& existing) const {
    return installPrivilege(existing);
}

std::optional<std::string> MacPortsAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> MacPortsAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<std::string> MacPortsAdapter::dependents(const ManagedPackage& package,
                                                     const ManagerContext& context) const {
    return parseDependents(
        context.run({"-q", "dependents", Operand::name(package.identifier())}, {0}, {}).stdoutString());
}

std::optional<CommandArguments> MacPortsAdapter::reinstallArguments(const ManagedPackage& package) const {
    // "--force" rebuilds the port although it is current, and "-n" keeps the upgrade from reaching
    // the ports it depends on.
    return CommandArguments{"-n", "upgrade", "--force", Operand::name(package.identifier())};
}

// MacPorts activates installed versions only; each of them carries its revision ("2.1_0", "2.1_0+universal"),
// while a bare version such as the port's current one cannot be activated.
std::optional<CommandArguments> MacPortsAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                        const std::string& version) const {
    if (version.find('_') == std::string::npos) return std::nullopt;
    CommandArguments arguments{"activate", Operand::name(package.identifier())};
    // port expects "@" before a version, as in "port activate zlib @1.3_0".
    arguments.add("@", Operand::version(version));
    return arguments;
}

// ---- search ----

std::vector<SearchResult> MacPortsAdapter::parseSearch(const std::string& output) {
    using SearchSupport::nonEmpty;
    std::vector<SearchResult> hits;
    for (const auto& line : text::splitLines(output)) {
        if (line.empty()) continue;
        // The fields count by position: name first, version second, description fourth. The third
        // is not used.
        std::vector<std::string> fields = text::split(line, "\t");
        for (auto& field : fields) field = text::trimmedBlanks(field);
        // A message line has no tab and so gives one field, which is skipped; so is a line whose
        // first field holds a space, as port names have none.
        if (fields.size() < 2 || fields[0].empty() || fields[0].find(' ') != std::string::npos) continue;
        std::optional<std::string> description;
        if (fields.size() >= 4) description = nonEmpty(fields[3]);
        hits.emplace_back(ManagerKind::port, fields[0], std::nullopt, nonEmpty(fields[1]), description);
    }
    return hits;
}

std::vector<SearchResult> MacPortsAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    CommandArguments arguments{"-q", "search", "--line"};
    SearchSupport::appendQuery(arguments, query);
    ProcessResult result;
    try {
        // Exit code 1 is accepted as well, so a failure ending with it does not arrive as an
        // exception and has to be recognised from the texts further down.
        result = context.run(arguments, {0, 1}, {});
    } catch (const ProcessError& error) {
        throwIfMigrationNeeded(error);
        throw;
    }
    std::string output = result.stdoutString();
    // Covers the accepted exit codes, where the catch block above does not run; both streams are
    // searched.
    if (text::contains(output + result.stderrString(), "platform mismatch")) throw MacPortsError::migrationNeeded();
    return SearchSupport::bestHits(parseSearch(output), query, limit);
}

// ---- versions ----

VersionCatalog MacPortsAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                         const ManagerContext& context) const {
    Operand name = Operand::name(identifier);
    ConcurrentRuns runs(context);
    size_t installed = runs.start({"-q", "installed", name}, {0, 1});
    // Both runs may end with 1, so a port that is not installed can still get a catalog with its
    // current version.
    size_t current = runs.start({"-q", "info", "--version", name}, {0, 1});
    ProcessResult installedResult = runs.wait(installed);
    ProcessResult currentResult = runs.wait(current);
    std::string joined = installedResult.stdoutString() + installedResult.stderrString() +
                         currentResult.stdoutString() + currentResult.stderrString();
    if (text::contains(joined, "platform mismatch")) throw MacPortsError::migrationNeeded();
    std::optional<std::string> latest = text::trimmed(currentResult.stdoutString());
    // A version is a single word. An empty answer or one with blanks inside is some message, and
    // the newest version stays unknown.
    if (latest->empty() || latest->find_first_of(" \t") != std::string::npos) latest.reset();
    return parseVersions(installedResult.stdoutString(), latest);
}

VersionCatalog MacPortsAdapter::parseVersions(const std::string& installed, const std::optional<std::string>& latest) {
    // Unlike the pattern in parse, this one keeps the variants in the version, as in
    // "3.1.4_0+universal", because activating needs the full form. "(active)" is optional, so
    // switched-off versions are listed too.
    static const Regex line(R"(^\s*\S+\s+@(?<version>\S+)(?<active>\s+\(active\))?)");
    VersionCatalog catalog;
    for (const auto& text : text::splitLines(installed)) {
        if (text.empty()) continue;
        std::optional<Regex::Match> match;
        // A line on which matching itself fails is left out, and the rest of the catalog survives.
        try {
            match = line.firstMatch(text);
        } catch (...) {
            continue;
        }
        if (!match) continue;
        catalog.versions.emplace_back(*match->named("version"), std::nullopt, true, match->named("active").has_value(),
                                      false, false);
    }
    if (latest) {
        // The newest version comes without a revision: "8.5.0" counts as listed when "8.5.0_0+ssl"
        // is installed. The added "_" keeps "1.2" from matching "1.20_0".
        bool listed = std::any_of(catalog.versions.begin(), catalog.versions.end(),
                                  [&](const auto& v) { return text::startsWith(v.version, *latest + "_"); });
        // Added last and as not installed. Without a "_" in it, switchVersionArguments offers no
        // command for it.
        if (!listed) catalog.versions.emplace_back(*latest, std::nullopt, false, false, false, false);
    }
    catalog.latest = latest;
    catalog.note = tr("MacPorts can switch between installed versions (port activate); other versions cannot be "
                      "installed.",
                      "MacPorts kann zwischen installierten Versionen wechseln (port activate); andere Versionen "
                      "lassen sich nicht installieren.");
    return catalog;
}

// ---- details ----

std::vector<DetailSection> MacPortsAdapter::nativeDetails(const ManagedPackage& package,
                                                          const ManagerContext& context) const {
    auto name = Operand::tryName(package.identifier());
    // A name that cannot serve as an operand gives no details instead of an error.
    if (!name) return {};
    return DetailSections::commandText("MacPorts", context, {"info", *name});
}

} // namespace brindlewick
