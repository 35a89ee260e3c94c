/*
 * Reads the text uv prints about its tools into package records and builds the `uv tool` commands
 * for them. scan starts the tool list and, when updates are checked, the outdated list side by
 * side; parse gathers the newest versions by tool name first and then looks each listed tool up in
 * them. Executable lines do not name their tool, so they belong to the tool line before them and
 * the order of lines matters. The paths and command names stored as metadata later serve
 * usageHints and nativeDetails without another run of uv.
 */
#include "core/adapters/managers/UvToolAdapter.hpp"

#include <map>

#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/registries/PyPI.hpp"
#include "core/registries/ToolReleases.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

UvToolAdapter::UvToolAdapter() : PackageManagerAdapter(ManagerKind::uv, "uv") {}

namespace fs = std::filesystem;

namespace {

// Empty lines must be gone before parse looks at the outdated list, where a line of unknown shape
// is an error.
std::vector<std::string> uvOutputLines(const std::string& text) {
    std::vector<std::string> lines;
    for (auto& line : text::splitLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Appends a value to a metadata entry, separated from what is already there.
void append(std::map<std::string, std::string>& metadata, const std::string& key, const std::string& value,
            const std::string& separator) {
    // The first value is stored bare, so no separator leads the text: "black" and then "blackd"
    // with ", " give "black, blackd".
    auto found = metadata.find(key);
    if (found == metadata.end())
        metadata[key] = value;
    else
        found->second += separator + value;
}

std::string metadataValue(const ManagedPackage& package, const std::string& key) {
    return package.metadataEntry(key).value_or("");
}

} // namespace

std::vector<ManagedPackage> UvToolAdapter::parse(const std::string& list, const std::optional<std::string>& outdated,
                                                 bool checked) {
    // uv's outdated list (`uv tool list --outdated`) prints only the tools that are behind, each as
    // "black v24.1.0 [latest: 24.2.0]" (after whatever other bracketed notes uv adds, before the folder when
    // asked for paths) followed by its "- black" executable lines; nothing at all when every tool is current.
    static const Regex outdatedLine(R"(^(?<name>\S+) v\S+(?: \[(?!latest: )[^\]]*\])* \[latest: (?<latest>[^\]]+)\])"
                                    R"((?: \[[^\]]*\])*(?: \([^)]*\))?$)");
    // The folder part is optional: "- black (/bin/black)" gives bin "black" and path "/bin/black",
    // "- black" gives the bin alone.
    static const Regex executableLine(R"(^- (?<bin>\S+)(?: \((?<path>[^)]*)\))?)");
    // "black v24.1.0 [with: click] (/tools/black)" gives name "black", version "24.1.0",
    // annotations " [with: click]" and path "/tools/black". All bracketed notes are captured as
    // one piece, which withAnnotation then searches.
    static const Regex toolLine(
        R"(^(?<name>\S+) v(?<version>\S+)(?<annotations>(?: \[[^\]]*\])*)(?: \((?<path>[^)]*)\))?)");
    static const Regex withAnnotation(R"(\[with: (?<list>[^\]]+)\])");

    // The outdated list holds the outdated tools, each with its executables; a line of anything else (an error
    // text, a page of HTML, a tool line without its newest version) means the answer is not that list, and
    // nothing in it tells the newest versions.
    std::map<std::string, std::string> newest;
    // Without an outdated list this loop has no lines to read and newest stays empty.
    for (const auto& line : uvOutputLines(outdated.value_or(""))) {
        if (auto match = outdatedLine.firstMatch(line)) {
            newest[*match->named("name")] = *match->named("latest");
            continue;
        }
        if (text::startsWith(line, "- ")) continue;
        std::string shown = text::withoutInvisibleCharacters(line.substr(0, 200));
        // Skipping the line would be wrong here: its tool would be missing from newest and then be
        // reported as current. The tool list below is treated more leniently, and lines it does
        // not know are passed over.
        throw LocalizedError("uv tool list --outdated gave an answer that is no list of tools: “" + shown + "”",
                             "uv tool list --outdated gab eine Antwort, die keine Liste von Werkzeugen ist: „" + shown +
                                 "“");
    }

    std::vector<ManagedPackage> tools;
    for (const auto& line : uvOutputLines(list)) {
        if (text::startsWith(line, "- ")) {
            auto match = executableLine.firstMatch(line);
            // An executable line ahead of the first tool has no record to go to and is dropped.
            if (!match || tools.empty()) continue;
            auto& metadata = tools.back().metadata;
            append(metadata, "apps", *match->named("bin"), ", ");
            // Paths are joined by a line break, since a folder name may contain ", ". A line
            // without a path adds to "apps" only, so the two lists can differ in length.
            if (auto path = match->named("path")) append(metadata, "binPaths", *path, "\n");
            continue;
        }
        auto match = toolLine.firstMatch(line);
        if (!match) continue;
        std::string name = *match->named("name");
        std::string version = *match->named("version");

        std::map<std::string, std::string> metadata;
        if (auto path = match->named("path")) metadata["path"] = *path;
        if (auto with = withAnnotation.firstMatch(match->named("annotations").value_or("")))
            metadata["with"] = *with->named("list");

        std::optional<std::string> latest;
        if (auto found = newest.find(name); found != newest.end()) latest = found->second;
        // This has to be settled before the next step fills latest in. With 24.2.0 in newest, an
        // installed 24.1.0 is outdated; a tool absent from a checked list gets its own version as
        // latest and is not outdated; without a check latest stays unset.
        bool isOutdated = latest.has_value();
        if (!latest && outdated && checked) latest = version;

        tools.emplace_back(ManagerKind::uv, name, std::nullopt, version, latest, isOutdated,
                           ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                           std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, false,
                           std::move(metadata));
        // The outdated list names the tools that are behind: any other one is current.
        tools.back().outdatedChecked = outdated.has_value() && checked;
    }
    return tools;
}

std::vector<ManagedPackage> UvToolAdapter::scan(const ManagerContext& context) const {
    ConcurrentRuns runs(context);
    // Both commands are started before either is waited for, so that they overlap.
    size_t list = runs.start({"tool", "list", "--show-paths", "--show-with"}, {0});
    std::optional<size_t> outdated;
    if (context.options.checkOutdated) outdated = runs.start({"tool", "list", "--outdated"}, {0});

    // Waiting here, outside buildWithNewest, lets a failed tool list end the scan, while the
    // outdated list is awaited inside it. The text is kept so that it can be parsed with or
    // without the newest versions.
    std::string listText = runs.wait(list).stdoutString();
    if (!outdated) return parse(listText, std::nullopt, false);
    // Newest versions are an addition: when the outdated list fails, the tools are still listed, not checked,
    // with its error.
    return buildWithNewest(
        [&](const std::optional<std::string>& outdatedText) { return parse(listText, outdatedText, true); },
        [&] { return std::optional<std::string>(runs.wait(*outdated).stdoutString()); });
}

std::vector<CommandArguments> UvToolAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> lists;
    for (const auto& package : packages)
        lists.push_back({"tool", "upgrade", "--", Operand::name(package.identifier())});
    return lists;
}

CommandArguments UvToolAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"tool", "uninstall", "--", Operand::name(package.identifier())};
}

CommandArguments UvToolAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    // Identifier black with version 24.1.0 gives "black==24.1.0"; if the entry has no version, the
    // bare name is installed even when an exact one was asked for.
    if (exactVersion && entry.version)
        return {"tool", "install", "--", Operand::joined(name, "==", Operand::version(*entry.version))};
    return {"tool", "install", "--", name};
}

std::vector<CommandArguments> UvToolAdapter::cleanupArguments(bool dryRun) const {
    // A dry run has no command to offer, so the list is empty. The real one removes unused entries
    // from uv's cache and leaves installed tools alone.
    if (dryRun) return {};
    return {{"cache", "prune"}};
}

std::optional<ToolUpdate> UvToolAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{std::nullopt, {"self", "update"}, PrivilegeRequirement::none};
}

std::optional<std::string> UvToolAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::pyPI("uv", context);
}

std::optional<std::string> UvToolAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Looks at the identifier because that is the operand updateArguments passes to uv.
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> UvToolAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

UsageHints UvToolAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // Everything here comes from the metadata parse wrote; the paths are not checked for
    // existence.
    for (const auto& path : text::split(metadataValue(package, "binPaths"), "\n", true))
        hints.executables.emplace_back(path);
    hints.commands = text::split(metadataValue(package, "apps"), ", ", true);
    // A tool listed without its folder gets no size path.
    if (auto path = package.metadata.find("path"); path != package.metadata.end())
        hints.sizePaths.emplace_back(path->second);
    return hints;
}

std::optional<CommandArguments> UvToolAdapter::reinstallArguments(const ManagedPackage& package) const {
    // The installed version is pinned so that the reinstall does not move the tool to a newer
    // release: 24.1.0 is requested again as "black==24.1.0".
    return CommandArguments{
        "tool", "install", "--reinstall", "--",
        Operand::joined(Operand::name(package.identifier()), "==", Operand::version(package.installedVersion))};
}

// ---- search (Python package index) ----

std::vector<SearchResult> UvToolAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    return PyPI::searchHit(ManagerKind::uv, query, context);
}

// ---- versions ----

VersionCatalog UvToolAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                       const ManagerContext& context) const {
    // The installed record is not needed, as parse uses the tool's own name as its identifier.
    return PyPI::releases(identifier, context);
}

// ---- details ----

std::vector<DetailSection> UvToolAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    auto path = package.metadataEntry("path");
    // The folder is known only because scan asks for --show-paths; a record without it has no
    // receipt to look up.
    if (!path) return {};
    fs::path file = fs::path(*path) / "uv-receipt.toml";
    auto bytes = DetailSections::readFile(file);
    // A receipt that cannot be read or is not valid UTF-8 gives no section instead of an error.
    if (!bytes || !text::isValidUTF8(*bytes)) return {};
    return DetailSections::textSection("uv-receipt.toml", file.string(), bytes);
}

} // namespace brindlewick
