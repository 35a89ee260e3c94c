/*
 * Runs the opam program and turns its text output into installed packages, newer versions, search
 * hits and dependents. The queries with columns ask for them in a fixed order and the parsers read
 * the fields by position, so a query and its parser have to change together. A scan lists the
 * packages first, then asks for the roots and, when wanted, for the upgradable packages, and lays
 * those answers over the list. Package names on their way into a command go through one check, and
 * the list parser drops the names that check would refuse. The parsers work on text alone and
 * nothing is kept between calls.
 */
#include "core/adapters/ecosystems/OpamAdapter.hpp"

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/TextFields.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/LocalizedError.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

OpamAdapter::OpamAdapter() : PackageManagerAdapter(ManagerKind::opam, "opam") {}

namespace {

constexpr Option separator = "--separator=\xE2\x90\x9F";
// Position 12 is the first byte after "--separator=". The option spells the separator out a second
// time, so the build stops when the two differ; otherwise opam would print one sign while the
// parsers split at another.
static_assert(std::string_view(separator.text()).substr(12) == std::string_view(OpamAdapter::columnSeparator));

// One line split at every column separator into trimmed fields.
std::vector<std::string> columnFields(std::string_view line) {
    // Callers read the fields by position, so a column may be blank but must not shift those after
    // it.
    std::vector<std::string> fields;
    for (const auto& field : text::split(line, OpamAdapter::columnSeparator))
        fields.push_back(text::trimmedBlanks(field));
    return fields;
}

// The lines that are not headings ("#" first), each split into its fields.
std::vector<std::vector<std::string>> columnLines(std::string_view output) {
    std::vector<std::vector<std::string>> lines;
    // A line of nothing but blanks passes this test, but it yields a single empty field and the
    // callers drop it for having fewer than two.
    for (const auto& line : text::splitLines(output))
        if (!line.empty() && line.front() != '#') lines.push_back(columnFields(line));
    return lines;
}

std::string packagePage(const std::string& name) {
    std::string page = OpamAdapter::packageSite;
    page += "/p/";
    page += name;
    return page;
}

// A line that ends early and a column that is blank both give no value, so a package without a
// synopsis gets no description instead of an empty one.
std::optional<std::string> nonEmptyField(const std::vector<std::string>& fields, size_t index) {
    if (fields.size() <= index || fields[index].empty()) return std::nullopt;
    return fields[index];
}

} // namespace

Operand OpamAdapter::packageOperand(const std::string& name) {
    // Operand::name runs first and throws for what it refuses, so the message below shows just a
    // name that has passed it.
    Operand operand = Operand::name(name);
    if (name.find_first_of("/\\") != std::string::npos) {
        throw LocalizedError("“" + name + "” is not a valid package name",
                             "„" + name + "“ ist kein gültiger Paketname");
    }
    return operand;
}

std::vector<ManagedPackage> OpamAdapter::parseList(std::string_view output,
                                                   const std::optional<std::set<std::string>>& roots) {
    std::vector<ManagedPackage> packages;
    for (const auto& fields : columnLines(output)) {
        // A line without a name or an installed version is skipped here, whereas parseUpgradable
        // throws for a short line.
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) continue;
        // A package no command could name is left out: it can never be acted on.
        if (!Operand::tryName(fields[0]) || fields[0].find_first_of("/\\") != std::string::npos) continue;
        // No set and an empty set differ: without one the reason is unknown, with an empty one
        // every listed package counts as a dependency.
        auto reason = !roots                    ? ManagedPackage::InstallReason::unknown
                      : roots->count(fields[0]) ? ManagedPackage::InstallReason::explicit_
                                                : ManagedPackage::InstallReason::dependency;
        // No newer version is known at this point; scan adds it through applyOutdatedList.
        packages.emplace_back(ManagerKind::opam, fields[0], std::nullopt, fields[1], std::nullopt, false,
                              ManagedPackage::PinState::unpinned, reason, std::nullopt, nonEmptyField(fields, 2),
                              packagePage(fields[0]), std::nullopt, false, std::map<std::string, std::string>{});
    }
    return packages;
}

std::set<std::string> OpamAdapter::parseNames(std::string_view output) {
    std::set<std::string> names;
    for (const auto& line : text::splitLines(output)) {
        std::string name = text::trimmedBlanks(line);
        if (!name.empty() && name.front() != '#') names.insert(std::move(name));
    }
    return names;
}

std::map<std::string, std::string> OpamAdapter::parseUpgradable(std::string_view output) {
    // opam prints its headings ("#" first; a list without matches is nothing but headings) and one line of
    // columns per upgradable package; its warnings go to standard error. A line of anything else (an error
    // text, a page of HTML) means the answer is no such list.
    std::map<std::string, std::string> newest;
    for (const auto& line : text::splitLines(output)) {
        if (text::isAsciiBlank(line) || line.front() == '#') continue;
        auto fields = columnFields(line);
        if (fields.size() < 2 || fields[0].empty()) ParseSupport::throwUnreadableLine("opam list --upgradable", line);
        std::optional<std::string> best;
        std::string piece;
        // Ends the piece gathered so far and keeps it if it beats the best one. With "dev, 3.16.0,
        // 3.17.0" the piece "dev" is dropped for its first letter, 3.16.0 becomes the best because
        // there is none yet, and 3.17.0 then replaces it. An empty piece, as between a comma and
        // the blank after it, changes nothing.
        auto finish = [&] {
            if (!piece.empty() && piece.front() >= '0' && piece.front() <= '9')
                if (!best || VersionOrder::isNewer(piece, *best)) best = piece;
            piece.clear();
        };
        const std::string& available = fields[1];
        for (size_t i = 0; i < available.size();) {
            if (available[i] == ',') {
                finish();
                ++i;
            } else if (size_t n = TextFields::blankLength(available, i)) {
                finish();
                // A blank may take several bytes and is stepped over whole, so none of its bytes
                // end up in the next version.
                i += n;
            } else {
                piece.push_back(available[i++]);
            }
        }
        // The last version has no comma or blank after it; without this call a list of one version
        // would give nothing.
        finish();
        // A package whose pieces all begin with something other than a digit gets no entry. When a
        // name comes twice, the later line wins.
        if (best) newest[fields[0]] = *best;
    }
    return newest;
}

std::vector<SearchResult> OpamAdapter::parseSearch(std::string_view output) {
    std::vector<SearchResult> hits;
    for (const auto& fields : columnLines(output)) {
        // Unlike in parseList, a hit with a blank version stays, since it can still be shown and
        // installed by name.
        if (fields.size() < 2 || fields[0].empty()) continue;
        hits.emplace_back(ManagerKind::opam, fields[0], std::nullopt, nonEmptyField(fields, 1),
                          nonEmptyField(fields, 2), packagePage(fields[0]), std::nullopt, false, true);
    }
    return hits;
}

std::vector<ManagedPackage> OpamAdapter::scan(const ManagerContext& context) const {
    // The column order here is what parseList expects: name, version, synopsis. This call stands
    // outside the try block, so its failure ends the scan.
    ProcessResult listed =
        context.run({"list", "--installed", "--columns=name,installed-version,synopsis", separator}, {0, 1}, {});
    std::optional<std::set<std::string>> roots;
    try {
        roots = parseNames(context.run({"list", "--installed-roots", "--short"}, {0, 1}, {}).stdoutString());
    } catch (const CancellationError&) {
        // A cancelled scan has to end here; the handler below would swallow the cancellation and
        // go on without roots.
        throw;
    } catch (const std::exception&) {
        // Without the roots every install reason is unknown.
    }
    auto packages = parseList(listed.stdoutString(), roots);
    // With nothing installed there is nothing to compare, so the second list is not asked for.
    if (!context.options.checkOutdated || packages.empty()) return packages;
    auto newest = askAfterListing(packages, [&] {
        return parseUpgradable(
            context.run({"list", "--upgradable", "--columns=name,available-versions", separator}, {0, 1}, {})
                .stdoutString());
    });
    applyOutdatedList(packages, newest);
    return packages;
}

std::vector<CommandArguments> OpamAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // opam reads every word after "--" as a package.
    CommandArguments arguments{"upgrade", "--yes", "--"};
    // All packages go into one command, so a single name that packageOperand refuses throws and no
    // command is built.
    for (const auto& package : packages) arguments.add(packageOperand(package.identifier()));
    return {arguments};
}

CommandArguments OpamAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"remove", "--yes", "--", packageOperand(package.identifier())};
}

CommandArguments OpamAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = packageOperand(entry.identifier);
    // opam writes an exact version as name, dot, version: "dune" with 3.17.0 becomes
    // "dune.3.17.0". An entry without a version is installed by name even when the exact one is
    // wanted.
    if (exactVersion && entry.version)
        return {"install", "--yes", "--", Operand::joined(name, ".", Operand::version(*entry.version))};
    return {"install", "--yes", "--", name};
}

std::optional<std::string> OpamAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> OpamAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<std::string> OpamAdapter::dependents(const ManagedPackage& package, const ManagerContext& context) const {
    CommandArguments arguments{"list", "--installed", "--recursive"};
    arguments.add("--depends-on=", packageOperand(package.identifier())).add("--short");
    // Only {0} is passed here, where the list queries pass {0, 1}: an answer taken for an empty
    // list would say that nothing depends on the package.
    auto names = parseNames(context.run(arguments, {0}, {}).stdoutString());
    // The package itself is no dependent of its own, should opam list it. The rest comes back
    // sorted and without duplicates, as the set holds it.
    names.erase(package.identifier());
    return {names.begin(), names.end()};
}

std::vector<SearchResult> OpamAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    // "--" keeps a query that starts with "-" a search term.
    auto hits = parseSearch(
        context
            .run(CommandArguments{"search", "--columns=name,version,synopsis", separator}.addAfterEndOfOptions(
                     Term::checked(query)),
                 {0, 1}, {})
            .stdoutString());
    // A negative limit means no limit; the order is opam's own.
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.erase(hits.begin() + limit, hits.end());
    return hits;
}

} // namespace brindlewick
