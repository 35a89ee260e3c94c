/*
 * Finds pkgm's packages by walking the "pkgs" folders, and builds the argument lists that install,
 * update and remove them. A scan goes from collectVersions through packages to a list with one
 * entry per project and prefix, and parseOutdated then supplies the newest versions. The metadata
 * that packages stores under "path" and "otherVersions" is what usageHints and nativeDetails read
 * later. Project names pass through Operand before they enter an argument list. Search is
 * separate: it runs pkgx rather than pkgm and does not touch the installed folders.
 */
#include "core/adapters/ecosystems/PkgxAdapter.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/util/FilePrefix.hpp"
#include "core/util/FolderListing.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

// The kind is pkgx but the program named here is pkgm, whose subcommands the argument methods
// build; pkgx itself is looked up only in search.
PkgxAdapter::PkgxAdapter() : PackageManagerAdapter(ManagerKind::pkgx, "pkgm") {}

namespace fs = std::filesystem;

namespace {

std::optional<std::string> pkgxMetadata(const ManagedPackage& package, const std::string& key) {
    auto found = package.metadata.find(key);
    if (found == package.metadata.end()) return std::nullopt;
    return found->second;
}

std::string homepageOf(const std::string& project) {
    return std::string(PkgxAdapter::website) + "/pkgs/" + project + "/";
}

} // namespace

void PkgxAdapter::collectVersions(const fs::path& folder, const std::vector<std::string>& project, int depth,
                                  VersionsMap& into) {
    // Depth equals the number of project segments so far, starting at 0 for "pkgs" itself, so a
    // project can have at most four. For github.com/cli/cli/v2.40.0 the walk reaches depth 3 and
    // records "2.40.0" under "github.com/cli/cli". The limit also ends a walk through folder links
    // that form a loop.
    if (depth > 4) return;
    static const Regex version(R"(v\d+\..*)");
    static const Regex link(R"(v\d+(\..*)?|v\*)");
    std::error_code error;
    for (const auto& name : FolderListing::visibleNames(folder)) {
        // This test must come before the link test, whose pattern matches full versions too. A dot
        // is required, so "v20.11.0" is recorded while "v20" falls through and is skipped below.
        // Directly under "pkgs" the project is still empty, and a version name there is skipped as
        // well.
        if (!project.empty() && version.fullMatch(name)) {
            into[text::join(project, "/")].push_back(name.substr(1));
            continue;
        }
        if (link.fullMatch(name)) continue;
        // With an error code passed in, an entry that cannot be examined counts as no folder
        // instead of throwing.
        if (fs::is_directory(folder / name, error)) {
            auto deeper = project;
            deeper.push_back(name);
            collectVersions(folder / name, deeper, depth + 1, into);
        }
    }
}

std::vector<ManagedPackage> PkgxAdapter::packages(const std::vector<fs::path>& prefixes) {
    std::vector<ManagedPackage> result;
    for (const auto& prefix : prefixes) {
        fs::path pkgs = prefix / "pkgs";
        std::error_code error;
        // symlink_status looks at the entry itself without following a link, and the error code
        // keeps a failed lookup from throwing, so a prefix without "pkgs" is simply passed over.
        if (!fs::exists(fs::symlink_status(pkgs, error))) continue;
        VersionsMap versions;
        collectVersions(pkgs, {}, 0, versions);
        // Asked once per prefix, for the "pkgs" folder as a whole; every package found below it
        // gets the same answer.
        bool writable = WriteAccess::isWritable(pkgs);
        for (const auto& [project, list] : versions) {
            // A project no command could name is left out: it can never be acted on.
            if (!Operand::tryName(project)) continue;
            // The list has at least one element, since collectVersions creates a project's entry
            // only when it adds a version. The newest version becomes the installed one: 18.19.0
            // and 20.11.0 give 20.11.0, with "18.19.0" left for "otherVersions".
            size_t chosen = 0;
            for (size_t i = 1; i < list.size(); ++i)
                if (VersionOrder::isNewer(list[i], list[chosen])) chosen = i;
            const std::string& installed = list[chosen];
            // Puts back the "v" that collectVersions cut off, so that the path names the real
            // folder.
            fs::path path = pkgs.string() + "/" + project + "/v" + installed;
            std::map<std::string, std::string> data{{"prefix", prefix.string()}, {"path", path.string()}};
            if (list.size() >= 2) {
                std::vector<std::string> others;
                for (size_t i = 0; i < list.size(); ++i)
                    if (i != chosen) others.push_back(list[i]);
                // Sorting makes the text independent of the order in which the folder was listed.
                std::sort(others.begin(), others.end());
                data["otherVersions"] = text::join(others, ", ");
            }
            result.emplace_back(ManagerKind::pkgx, project, std::nullopt, installed, std::nullopt, false,
                                ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                                std::vector<std::string>{}, std::nullopt, homepageOf(project),
                                UsageHints::creationDate(path), !writable, std::move(data));
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const ManagedPackage& a, const ManagedPackage& b) {
        return text::lowercased(a.identifier()) < text::lowercased(b.identifier());
    });
    return result;
}

std::map<std::string, std::string> PkgxAdapter::parseOutdated(const std::string& text) {
    // Colour codes have to go before matching: \S+ accepts escape bytes, so they would otherwise
    // end up inside the project name or the version.
    static const Regex colour("\x1B\\[[0-9;]*m");
    // The line "nodejs.org is outdated v20.10.0 < v20.11.0" yields "nodejs.org" with "20.11.0".
    // The optional "v" stays outside the groups, so the result has the same form as the versions
    // collectVersions records.
    static const Regex line(R"(^(?<project>\S+) is outdated v?(?<installed>\S+) < v?(?<newest>\S+))");
    // pkgm prints one line per outdated package and nothing when none is (its errors go to standard error); a
    // line of anything else (an error text, a page of HTML) means the answer is no such list.
    std::map<std::string, std::string> newest;
    for (const auto& raw : text::splitLines(text)) {
        std::string cleaned = colour.replace(raw, "");
        if (text::isAsciiBlank(cleaned)) continue;
        auto match = line.firstMatch(cleaned);
        if (!match) ParseSupport::throwUnreadableLine("pkgm outdated", cleaned);
        // If a project is listed twice, the later line wins.
        newest[match->named("project").value_or("")] = match->named("newest").value_or("");
    }
    return newest;
}

std::vector<std::string> PkgxAdapter::parseQuery(const std::string& text) {
    // The first segment needs a dot, so "nodejs.org" and "github.com/cli/cli" pass. Unlike
    // parseOutdated, this drops a line of any other form without an error, so message text gives
    // no hits.
    static const Regex project(R"([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+(/[A-Za-z0-9._-]+)*)");
    std::vector<std::string> projects;
    for (const auto& raw : text::splitLines(text)) {
        if (raw.empty()) continue;
        std::string line = text::trimmedBlanks(raw);
        if (project.fullMatch(line)) projects.push_back(line);
    }
    return projects;
}

// The "#!" is checked on the raw bytes, so even a blank line before it rules the file out. An
// unreadable file counts as not owned.
bool PkgxAdapter::ownsScript(const fs::path& file) {
    auto bytes = FilePrefix::read(file, 1024);
    if (!bytes || !text::startsWith(*bytes, "#!")) return false;
    std::string decoded = text::validUTF8(*bytes);
    return text::contains(decoded, "/pkgs/") && text::contains(decoded, "exec ");
}

bool PkgxAdapter::isShim(const fs::path& file) {
    auto bytes = FilePrefix::read(file, 256);
    if (!bytes) return false;
    // Empty lines are dropped by the split, so "#!" may follow blank lines here, unlike in
    // ownsScript. The word pkgx must stand on that same line, as in "#!/usr/bin/env -S pkgx node";
    // a mention further down does not count.
    auto lines = text::split(text::validUTF8(*bytes), "\n", true);
    std::string first = lines.empty() ? std::string() : lines.front();
    return text::startsWith(first, "#!") && text::contains(first, "pkgx");
}

std::vector<ManagedPackage> PkgxAdapter::scan(const ManagerContext& context) const {
    std::string home;
    // HOME from the runner's environment takes precedence, so the scan looks in the same home as
    // the programs it starts. An entry that is set but empty leaves out the ~/.local prefix and
    // does not fall back to the context's home directory.
    if (auto found = context.runner->environment.find("HOME"); found != context.runner->environment.end())
        home = found->second;
    else if (context.context)
        home = context.context->homeDirectory.string();
    std::vector<fs::path> prefixes{context.context ? context.context->system.usrLocal : SystemFolders().usrLocal};
    if (!home.empty()) prefixes.push_back(home + "/.local");
    auto result = packages(prefixes);
    // With nothing installed there is nothing to compare, so pkgm is not started.
    if (!context.options.checkOutdated || result.empty()) return result;
    // The command runs outside askAfterListing, so its failure ends the scan; only the parsing
    // below is allowed to fail while keeping the list.
    std::string answer = context.run({"outdated"}, {0, 1}, {}).stdoutString();
    // An outdated list that cannot be read leaves the packages listed and not checked.
    auto newest = askAfterListing(result, [&] { return parseOutdated(answer); });
    // The answer is keyed by project alone, so copies of one project under both prefixes receive
    // the same newest version.
    for (auto& package : result) {
        auto found = newest.find(package.identifier());
        // Not listed by a query that answered: the installed version is the newest.
        takeNewest(package, found == newest.end() ? package.installedVersion : found->second);
    }
    return result;
}

std::vector<CommandArguments> PkgxAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    for (const auto& package : packages) {
        if (!package.latestVersion) continue;
        commands.push_back({"install", Operand::joined(Operand::name(package.identifier()), "@",
                                                       Operand::version(*package.latestVersion))});
    }
    return commands;
}

CommandArguments PkgxAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", Operand::name(package.identifier())};
}

CommandArguments PkgxAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    // An entry without a version falls through to the plain name, even when the exact version was
    // asked for.
    if (exactVersion && entry.version) return {"install", Operand::joined(name, "@", Operand::version(*entry.version))};
    return {"install", name};
}

std::optional<std::string> PkgxAdapter::updateBlockReason(const ManagedPackage& package) const {
    // The name is checked first, so an unusable one is reported whatever the versions say. The
    // check for a missing newest version must stay ahead of the comparison, which dereferences it.
    if (auto unsafe = ManagerArguments::unsafeOperandReason(package.identifier())) return unsafe;
    // The update installs the newest version by number; without one there is nothing to install.
    if (!package.latestVersion) return tr("newest version unknown", "neueste Version unbekannt");
    if (!VersionOrder::isNewer(*package.latestVersion, package.installedVersion))
        return tr("already up to date", "bereits aktuell");
    return std::nullopt;
}

std::optional<std::string> PkgxAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

UsageHints PkgxAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto path = pkgxMetadata(package, "path");
    // The path comes from the metadata that packages fills in; a package built without it gets
    // empty hints.
    if (!path) return hints;
    hints.executables = UsageHints::executablesIn(fs::path(*path) / "bin");
    for (const auto& executable : hints.executables) hints.commands.push_back(executable.filename().string());
    hints.sizePaths = {*path};
    hints.installMarker = fs::path(*path);
    return hints;
}

std::vector<DetailSection> PkgxAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto path = pkgxMetadata(package, "path");
    if (!path) return {};
    DetailSection section;
    section.title = "pkgm";
    section.source = *path;
    section.fields.push_back({tr("Folder", "Ordner"), *path});
    std::vector<std::string> commands;
    for (const auto& executable : UsageHints::executablesIn(fs::path(*path) / "bin"))
        commands.push_back(executable.filename().string());
    // The field is left out when "bin" yields no executables, so no empty row appears.
    if (!commands.empty()) section.fields.push_back({tr("Commands", "Befehle"), text::join(commands, ", ")});
    if (auto others = pkgxMetadata(package, "otherVersions"))
        section.fields.push_back({tr("Other versions", "Weitere Versionen"), *others});
    return {section};
}

std::vector<SearchResult> PkgxAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    std::string term = text::trimmedBlanks(query);
    // A term that is no plain name (one with a leading "-" among them) never reaches pkgx: no hits.
    if (term.empty() || text::contains(term, " ") || !Operand::tryName(term)) return {};
    ExecutableLocator locator(context.runner->environment, std::vector<std::string>{});
    auto pkgx = locator.locate("pkgx");
    if (!pkgx) return {};
    // A dot alone does not make a project path: "3.11" has no letter and is still sent to pkgx as
    // a command name, while "nodejs.org" is answered directly with one hit built from the term.
    // That hit is not checked against pkgx, yet the lookup above means it also needs pkgx to be
    // present.
    bool hasLetter =
        std::any_of(term.begin(), term.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (text::contains(term, ".") && hasLetter)
        return {SearchResult(ManagerKind::pkgx, term, term, std::nullopt, std::nullopt, homepageOf(term), std::nullopt,
                             false, true, std::nullopt)};
    // Exit codes 1 and 2 are accepted along with 0, and whatever was printed still goes through
    // parseQuery, so output without project paths ends as an empty result.
    auto output = context.runner->run(*pkgx, {"-Q", Operand::name(term)}, ProcessRunner::Duration(30), {0, 1, 2}, {},
                                      context.stop);
    std::vector<SearchResult> results;
    for (const auto& project : parseQuery(output.stdoutString())) {
        // Tested before adding, so a limit of 0 gives no hits. The cast keeps the comparison
        // signed; without it a negative limit would turn into a huge unsigned number.
        if (static_cast<int>(results.size()) >= limit) break;
        results.emplace_back(ManagerKind::pkgx, project, project, std::nullopt,
                             tr("provides the command " + term, "liefert den Befehl " + term), homepageOf(project),
                             std::nullopt, false, true, std::nullopt);
    }
    return results;
}

} // namespace brindlewick
