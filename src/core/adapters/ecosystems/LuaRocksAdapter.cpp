/*
 * Turns the tab-separated porcelain output of luarocks into packages, newest versions and search
 * hits, and builds the command words that change rocks. A scan lists the installed rocks first and
 * then, when the options ask for it, runs a second listing whose answer is merged into those
 * packages by name. rockOperand guards names on both sides: the list parser drops a rock it
 * refuses, and update, uninstall and install pass their names through it. The tree stored in a
 * package's metadata during parsing is what the details show later.
 */
#include "core/adapters/ecosystems/LuaRocksAdapter.hpp"

#include <algorithm>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/OwnTemporaryFolder.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

LuaRocksAdapter::LuaRocksAdapter() : PackageManagerAdapter(ManagerKind::luarocks, "luarocks") {}

namespace {

// Non-empty lines, each split at every tab with empty fields kept and nothing trimmed.
std::vector<std::vector<std::string>> porcelainLines(std::string_view output) {
    // Callers read the fields by position, so an empty one has to keep its place:
    // "lpeg\t\tinstalled" gives three fields, the second empty. A line can still be shorter than
    // expected, so callers check the size before indexing.
    std::vector<std::vector<std::string>> lines;
    for (const auto& line : text::splitLines(output))
        if (!line.empty()) lines.push_back(text::split(line, "\t"));
    return lines;
}

std::string modulePage(const std::string& name) {
    std::string page = LuaRocksAdapter::webSite;
    page += "/modules/";
    page += name;
    return page;
}

} // namespace

Operand LuaRocksAdapter::rockOperand(const std::string& name) {
    // luarocks also installs rockspec and rock files and addresses: a rock's name holds none of their marks.
    Operand operand = Operand::name(name);
    // A separator or colon anywhere in the name is enough to refuse it, while the two file endings
    // count only at the end: "lpeg" passes, "lpeg-1.0.2-1.rockspec" does not.
    if (name.find_first_of("/\\:") != std::string::npos || text::endsWith(name, ".rockspec") ||
        text::endsWith(name, ".rock")) {
        throw LocalizedError("“" + name + "” is not a valid package name",
                             "„" + name + "“ ist kein gültiger Paketname");
    }
    return operand;
}

std::vector<ManagedPackage> LuaRocksAdapter::parseList(std::string_view output) {
    struct Candidate {
        std::string version;
        std::optional<std::string> tree;
    };
    std::map<std::string, Candidate> rocks; // plain string order of names
    for (const auto& fields : porcelainLines(output)) {
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) continue;
        // The tree is the fourth field. A line with only name and version still gives a package,
        // just without a tree.
        Candidate candidate{fields[1], fields.size() >= 4 ? std::optional<std::string>(fields[3]) : std::nullopt};
        auto [it, inserted] = rocks.emplace(fields[0], candidate);
        // Version and tree are replaced together, so the tree shown is the one that holds the kept
        // version. With lines for 1.0.1-1 and then 1.0.2-1 the second wins; in the reverse order
        // the first stays.
        if (!inserted && VersionOrder::isNewer(candidate.version, it->second.version)) it->second = candidate;
    }
    std::vector<ManagedPackage> packages;
    for (const auto& [name, rock] : rocks) {
        // A rock no command could name is left out: it can never be acted on.
        try {
            (void)rockOperand(name);
        } catch (const LocalizedError&) {
            continue;
        }
        std::map<std::string, std::string> metadata;
        // The key is left out rather than stored empty, because nativeDetails takes its presence
        // to mean there is a folder to show.
        if (rock.tree && !rock.tree->empty()) metadata["tree"] = *rock.tree;
        packages.emplace_back(ManagerKind::luarocks, name, std::nullopt, rock.version, std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, modulePage(name), std::nullopt, false, std::move(metadata));
    }
    return packages;
}

std::map<std::string, std::string> LuaRocksAdapter::parseOutdated(std::string_view output) {
    // luarocks prints one line of tab-separated fields per outdated rock and nothing when none is (its
    // warnings go to standard error); a line of anything else (an error text, a page of HTML) means the
    // answer is no such list.
    std::map<std::string, std::string> newest;
    for (const auto& line : text::splitLines(output)) {
        if (text::isAsciiBlank(line)) continue;
        auto fields = text::split(line, "\t");
        // Unlike parseList, which skips short lines, this one throws: a skipped line here would
        // make an outdated rock look current. "lpeg\t1.0.2-1\t1.1.0-1" passes and maps lpeg to
        // 1.1.0-1.
        if (fields.size() < 3 || fields[0].empty())
            ParseSupport::throwUnreadableLine("luarocks list --outdated --porcelain", line);
        // A rock without an available version gets no entry, so no empty string is handed on as
        // its newest version.
        if (!fields[2].empty()) newest[fields[0]] = fields[2];
    }
    return newest;
}

std::optional<std::string> LuaRocksAdapter::manifestUnreachable(std::string_view output,
                                                                std::string_view standardError) {
    // Any text on standard output ends the check, warnings or not; judging that text is left to
    // parseOutdated.
    if (!text::isAsciiBlank(output)) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& line : text::splitLines(standardError))
        if (text::startsWith(line, "Warning: Failed searching manifest: ")) found = text::trimmed(line);
    return found;
}

std::vector<SearchResult> LuaRocksAdapter::parseSearch(std::string_view output) {
    // The map finds repeated names and holds the newest version, while the vector keeps the order
    // luarocks printed, which the map would lose by sorting.
    std::vector<std::string> order;
    std::map<std::string, std::string> versions;
    for (const auto& fields : porcelainLines(output)) {
        if (fields.size() < 2 || fields[0].empty()) continue;
        auto [it, inserted] = versions.emplace(fields[0], fields[1]);
        if (inserted)
            order.push_back(fields[0]);
        else if (VersionOrder::isNewer(fields[1], it->second))
            it->second = fields[1];
    }
    std::vector<SearchResult> hits;
    for (const auto& name : order)
        hits.emplace_back(ManagerKind::luarocks, name, std::nullopt, versions[name], std::nullopt, modulePage(name),
                          std::nullopt, false, true);
    return hits;
}

std::vector<ManagedPackage> LuaRocksAdapter::scan(const ManagerContext& context) const {
    auto packages = parseList(context.run({"list", "--porcelain"}, {0}, {}).stdoutString());
    // With nothing installed there is nothing to compare, so the second run, which needs the
    // network, is skipped.
    if (!context.options.checkOutdated || packages.empty()) return packages;
    auto newest = askAfterListing(packages, [&] {
        // luarocks keeps the manifests it fetched in $XDG_CACHE_HOME/luarocks (~/.cache/luarocks): looking
        // writes nothing into the home folder, so they go into a folder of our own that goes afterwards.
        OwnTemporaryFolder cache(context.runner->environment, "luarocks");
        // Exit code 1 is accepted as well, so the output decides whether there is an answer. The
        // cache folder is declared before the run and so outlives it.
        ProcessResult answer =
            context.run({"list", "--outdated", "--porcelain"}, {0, 1}, {{"XDG_CACHE_HOME", cache.path().string()}});
        std::string listed = answer.stdoutString();
        // This has to come before parseOutdated, which reads empty output as an empty map and
        // would let every rock pass for current.
        if (auto unreachable = manifestUnreachable(listed, answer.stderrString())) {
            // The message quotes luarocks' own words, so the same text serves as English and
            // German.
            std::string said = "luarocks list --outdated: " + ParseSupport::excerpt(*unreachable);
            throw LocalizedError(said, said);
        }
        return parseOutdated(listed);
    });
    applyOutdatedList(packages, newest);
    return packages;
}

std::vector<CommandArguments> LuaRocksAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    // Each rock gets its own install command, without a version operand.
    for (const auto& package : packages) commands.push_back({"install", rockOperand(package.identifier())});
    return commands;
}

CommandArguments LuaRocksAdapter::uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const {
    CommandArguments arguments{"remove", rockOperand(package.identifier())};
    if (ignoreDependencies) arguments.add("--force");
    return arguments;
}

CommandArguments LuaRocksAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    CommandArguments arguments{"install", rockOperand(entry.identifier)};
    // The version follows the name as a second operand. An entry without a version is installed
    // plainly even when an exact version was asked for.
    if (exactVersion && entry.version) arguments.add(Operand::version(*entry.version));
    return arguments;
}

std::optional<std::string> LuaRocksAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> LuaRocksAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<DetailSection> LuaRocksAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto tree = package.metadata.find("tree");
    if (tree == package.metadata.end()) return {};
    DetailSection section;
    section.title = "luarocks";
    section.source = tree->second;
    section.fields.push_back({tr("Rocks folder", "Rocks-Ordner"), tree->second});
    return {section};
}

std::vector<SearchResult> LuaRocksAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    // "--" keeps a query that starts with "-" a search term.
    auto hits = parseSearch(
        context.run(CommandArguments{"search", "--porcelain"}.addAfterEndOfOptions(Term::checked(query)), {0, 1}, {})
            .stdoutString());
    // A negative limit means no limit, and 0 gives an empty list. The cut keeps the hits luarocks
    // printed first.
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.erase(hits.begin() + limit, hits.end());
    return hits;
}

} // namespace brindlewick
