/*
 * Finds, searches and manages global .NET tools, combining what the tool store on disk says with
 * what NuGet answers over HTTP. A scan walks the store folder, builds one package per tool from
 * its nuspec and settings file and, if outdated checks are on, asks NuGet for each tool's
 * versions. Facts without a slot of their own travel in the package's metadata map, and usageHints
 * and nativeDetails later read the same keys back, so writer and readers must agree on them.
 * Installing, updating, switching and uninstalling run nothing here; those methods only build the
 * arguments for dotnet.
 */
#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"

#include <algorithm>
#include <memory>

#include <unistd.h>

#include <unicode/numfmt.h>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/HTTPError.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/util/WebAddress.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

// Leaves toolsDirectory_ unset, and usageHints then lists no executables.
DotnetToolAdapter::DotnetToolAdapter() : PackageManagerAdapter(ManagerKind::dotnet, "dotnet") {}

namespace fs = std::filesystem;

namespace {

std::optional<std::string> toolMetadata(const ManagedPackage& package, const std::string& key) {
    auto found = package.metadata.find(key);
    if (found == package.metadata.end()) return std::nullopt;
    return found->second;
}

// Turns a read failure into empty text. parseNuspec then finds no fields, and packages() falls
// back to the folder names instead of losing the tool.
std::string readOrEmpty(const fs::path& file) {
    try {
        return text::validUTF8(readFile(file));
    } catch (...) {
        return {};
    }
}

// Copies left to right into a new string, so inserted text is not searched again within one call.
// The searched text must not be empty, because the position would then never advance.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    size_t start = 0;
    for (size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size())
        result += text.substr(start, found - start) + to;
    text = result + text.substr(start);
}

std::string galleryPage(const std::string& id) { return std::string(DotnetToolAdapter::gallery) + "/packages/" + id; }

// A count with the digit grouping of the tool's language.
std::string grouped(std::int64_t count) {
    UErrorCode status = U_ZERO_ERROR;
    // createInstance hands over ownership of the formatter, hence the unique_ptr.
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(tr("en_US", "de_DE").c_str()), status));
    // Without a usable formatter the digits are shown ungrouped. Otherwise 1234567 becomes
    // 1,234,567 in English and 1.234.567 in German.
    if (U_FAILURE(status) || !format) return std::to_string(count);
    icu::UnicodeString formatted;
    format->format(static_cast<int64_t>(count), formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
}

} // namespace

DotnetToolAdapter::DotnetToolAdapter(const Context& context) : DotnetToolAdapter() {
    // Resolved once from the context's environment for usageHints. A scan works out its folder
    // again from the runner's environment.
    toolsDirectory_ = toolsDirectory(context.environment.variables(), context.homeDirectory.string());
}

// DOTNET_CLI_HOME wins over HOME, and HOME over the fallback. An empty DOTNET_CLI_HOME counts as
// unset. With DOTNET_CLI_HOME=/ci the result is /ci/.dotnet/tools.
fs::path DotnetToolAdapter::toolsDirectory(const EnvironmentMap& environment, const std::string& fallbackHome) {
    std::string home = fallbackHome;
    if (auto cliHome = environment.find("DOTNET_CLI_HOME"); cliHome != environment.end() && !cliHome->second.empty())
        home = cliHome->second;
    else if (auto value = environment.find("HOME"); value != environment.end())
        home = value->second;
    return fs::path(home + "/.dotnet/tools");
}

// Picks single elements out by pattern rather than parsing the XML. The first match of each
// element counts, and an element that is missing or blank gets no entry, which is why callers test
// with count before reading.
std::map<std::string, std::string> DotnetToolAdapter::parseNuspec(const std::string& text) {
    std::map<std::string, std::string> fields;
    for (const char* element : {"id", "version", "description", "projectUrl", "authors", "license"}) {
        // Attributes must be set off by whitespace, so looking for license does not match
        // licenseUrl. For <license type="expression">MIT</license>, group 1 holds the attribute
        // and group 2 holds MIT.
        Regex pattern(std::string("<") + element + R"((\s[^>]*)?>([^<]*)</)" + element + ">");
        auto match = pattern.firstMatch(text);
        if (!match) continue;
        std::string value = match->group(2);
        replaceAll(value, "&quot;", "\"");
        replaceAll(value, "&apos;", "'");
        replaceAll(value, "&lt;", "<");
        replaceAll(value, "&gt;", ">");
        // The ampersand has to be decoded last. Done first, &amp;lt; would turn into &lt; and then
        // into <, although the author wrote the literal text &lt;.
        replaceAll(value, "&amp;", "&");
        value = text::trimmed(value);
        if (!value.empty()) fields[element] = value;
    }
    // The repository address sits in an attribute, not in element text, so it needs its own
    // patterns: one finds the tag, the other cuts the url attribute out of that match.
    static const Regex repository(R"re(<repository[^>]*url="([^"]+)")re");
    static const Regex url(R"re(url="[^"]+")re");
    if (auto match = repository.firstMatch(text)) {
        if (auto inner = url.firstMatch(match->group())) {
            std::string value = inner->group();
            // Drops the five characters of url=" and the closing quote. For url="abc", nine
            // characters long, this takes three characters from position 5, which is abc.
            fields["repository"] = value.substr(5, value.size() - 6);
        }
    }
    return fields;
}

// Tries the subfolders from the last listed to the first and returns the first settings file that
// can be read. A folder without one makes readFile throw, which just moves on to the next; nullopt
// means none had it.
std::optional<std::string> DotnetToolAdapter::toolSettings(const fs::path& toolsFolder) {
    auto names = FolderListing::visibleNames(toolsFolder);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        try {
            return text::validUTF8(readFile(toolsFolder / *it / "any" / "DotnetToolSettings.xml"));
        } catch (...) {
        }
    }
    return std::nullopt;
}

std::vector<std::string> DotnetToolAdapter::parseCommands(const std::string& xml) {
    // The whitespace after Command keeps the enclosing <Commands> element from matching. <Command
    // Name="foo" EntryPoint="foo.dll" /> yields foo.
    static const Regex command(R"re(<Command\s[^>]*Name="([^"]+)")re");
    std::vector<std::string> names;
    for (const auto& match : command.allMatches(xml)) names.push_back(match.group(1));
    return names;
}

// Builds the installed list from the disk alone, without running dotnet or using the network. The
// newest published version is filled in later by scan.
std::vector<ManagedPackage> DotnetToolAdapter::packages(const fs::path& toolsDirectory) {
    fs::path store = toolsDirectory / ".store";
    std::vector<ManagedPackage> result;
    for (const auto& name : FolderListing::visibleNames(store)) {
        auto versionNames = FolderListing::visibleNames(store / name);
        if (versionNames.empty()) continue;
        // If several version folders exist, the newest by VersionOrder is used, whatever order the
        // listing has.
        std::string version = versionNames.front();
        for (size_t i = 1; i < versionNames.size(); ++i)
            if (VersionOrder::isNewer(versionNames[i], version)) version = versionNames[i];
        // The store repeats name and version: tool foo at 1.2.0 lies in
        // .store/foo/1.2.0/foo/1.2.0, with foo.nuspec and the tools folder inside.
        fs::path packageFolder = store / name / version / name / version;
        auto nuspec = parseNuspec(readOrEmpty(packageFolder / (name + ".nuspec")));
        std::vector<std::string> commands;
        if (auto settings = toolSettings(packageFolder / "tools")) commands = parseCommands(*settings);

        // The id in the nuspec takes precedence; the folder name stands in when the nuspec is
        // unreadable or has no id.
        std::string identifier = nuspec.count("id") ? nuspec["id"] : name;
        // A tool that no command could name is left out: it can never be acted on.
        if (!Operand::tryName(identifier)) continue;
        std::map<std::string, std::string> data{{"store", packageFolder.string()}};
        // Joined with newlines to fit one metadata string. usageHints splits on the same character
        // and nativeDetails replaces it for display.
        if (!commands.empty()) data["commands"] = text::join(commands, "\n");
        for (const char* key : {"license", "repository", "authors"})
            if (nuspec.count(key)) data[key] = nuspec[key];
        std::optional<std::string> description;
        if (nuspec.count("description")) description = nuspec["description"];
        result.emplace_back(ManagerKind::dotnet, identifier, std::nullopt,
                            nuspec.count("version") ? nuspec["version"] : version, std::nullopt, false,
                            ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                            description, nuspec.count("projectUrl") ? nuspec["projectUrl"] : galleryPage(identifier),
                            UsageHints::creationDate(store / name / version), false, std::move(data));
    }
    return result;
}

// Has three outcomes: the list, nullopt when the fetch yields no body, and an AnswerError when
// there is a body that does not hold a list of versions. Callers treat nullopt as not found.
std::optional<std::vector<std::string>> DotnetToolAdapter::publishedVersions(const std::string& id,
                                                                             const ManagerContext& context) {
    // NuGet's flat container addresses packages by lowercase id, so the id is lowered before it
    // goes into the path.
    auto body = ToolReleases::fetchChecked(
        context, contentEndpoint, "/v3-flatcontainer/" + text::percentEncoded(text::lowercased(id)) + "/index.json");
    if (!body) return std::nullopt;
    try {
        return ParseSupport::decode(*body, "nuget versions", [](const json& document) {
            const json& list = ParseSupport::requiredList(document, "versions");
            std::vector<std::string> versions;
            for (const auto& version : list) {
                // One entry that is not a string rejects the whole answer instead of giving a list
                // with gaps.
                if (!version.is_string()) throw DecodingError::wrongType("versions");
                versions.push_back(version.get<std::string>());
            }
            return versions;
        });
    } catch (const ProcessError&) {
        // Rethrown with the host's name, so the message says which server gave the unusable
        // answer.
        throw AnswerError(WebAddress::hostOrAddress(ToolReleases::baseAddress(context.context, contentEndpoint)),
                          "no list of versions", "keine Liste von Versionen");
    }
}

// Treats a version containing a hyphen as a prerelease and ignores it while a stable one exists.
// From 1.0.0 and 2.0.0-beta it picks 1.0.0; if all are prereleases, the newest of those is
// returned. A missing or empty list gives nullopt.
std::optional<std::string> DotnetToolAdapter::newestStable(const std::optional<std::vector<std::string>>& versions) {
    if (!versions || versions->empty()) return std::nullopt;
    std::vector<std::string> candidates;
    for (const auto& version : *versions)
        if (!text::contains(version, "-")) candidates.push_back(version);
    if (candidates.empty()) candidates = *versions;
    std::string newest = candidates.front();
    for (size_t i = 1; i < candidates.size(); ++i)
        if (VersionOrder::isNewer(candidates[i], newest)) newest = candidates[i];
    return newest;
}

// Only the id is required of an item; the other fields may be absent. Any failure, even in a
// single item, gives an empty result rather than an error.
std::vector<SearchResult> DotnetToolAdapter::parseSearch(const std::string& data) {
    try {
        return ParseSupport::decode(data, "nuget search", [](const json& document) {
            const json& items = ParseSupport::requiredList(document, "data");
            std::vector<SearchResult> results;
            for (const auto& item : items) {
                auto id = ParseSupport::required<std::string>(item, "id");
                auto version = ParseSupport::optional<std::string>(item, "version");
                auto description = ParseSupport::optional<std::string>(item, "description");
                if (description && description->empty()) description.reset();
                auto projectUrl = ParseSupport::optional<std::string>(item, "projectUrl");
                auto downloads = ParseSupport::optional<std::int64_t>(item, "totalDownloads");
                std::optional<std::string> note;
                if (downloads) note = grouped(*downloads) + tr(" downloads", " Downloads");
                results.emplace_back(ManagerKind::dotnet, id, std::nullopt, version, description,
                                     projectUrl && !projectUrl->empty() ? *projectUrl : galleryPage(id), std::nullopt,
                                     false, true, note);
            }
            return results;
        });
    } catch (...) {
        return {};
    }
}

// The locator's answer comes first. After it DOTNET_ROOT, the shared folder under the local prefix
// and the home folder are tried in that order, and the first executable file wins.
std::optional<fs::path> DotnetToolAdapter::locate(const ExecutableLocator& locator) const {
    if (auto found = locator.locate("dotnet")) return found;
    const auto& environment = locator.baseEnvironment();
    std::vector<fs::path> candidates;
    if (auto root = environment.find("DOTNET_ROOT"); root != environment.end())
        candidates.push_back(fs::path(root->second) / "dotnet");
    candidates.push_back(SystemFolders().usrLocal / "share/dotnet/dotnet");
    if (auto home = environment.find("HOME"); home != environment.end())
        candidates.push_back(fs::path(home->second + "/.dotnet/dotnet"));
    for (const auto& candidate : candidates)
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

std::vector<ManagedPackage> DotnetToolAdapter::scan(const ManagerContext& context) const {
    // The context pointer may be null, in which case the home folder can only come from the
    // environment. The runner is used without a check and must be set.
    std::string fallbackHome = context.context ? context.context->homeDirectory.string() : "";
    auto result = packages(toolsDirectory(context.runner->environment, fallbackHome));
    if (!context.options.checkOutdated || result.empty()) return result;
    auto newest = runBounded<std::string>(result, context.stop, [&](const ManagedPackage& package, StopToken token) {
        // Each lookup gets its own copy of the context carrying the token handed to that task, so
        // the request listens to the task's stop signal and the shared context stays untouched.
        ManagerContext own = context;
        own.stop = token;
        return newestStable(publishedVersions(package.identifier(), own));
    });
    // Answers are matched to packages by index, so result must keep its order and size between the
    // lookup and this loop. A package without an answer stays as scanned.
    for (std::size_t i = 0; i < result.size(); ++i)
        if (newest.answers[i]) takeNewest(result[i], *newest.answers[i]);
    // Comes after the loop so that it is given the packages with the versions already filled in.
    throwIfNotChecked(result, newest.failure);
    return result;
}

// Gives one command per package, so each tool is updated by a separate dotnet call.
std::vector<CommandArguments> DotnetToolAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    for (const auto& package : packages)
        commands.push_back({"tool", "update", "--global", Operand::name(package.identifier())});
    return commands;
}

CommandArguments DotnetToolAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"tool", "uninstall", "--global", Operand::name(package.identifier())};
}

CommandArguments DotnetToolAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    CommandArguments arguments{"tool", "install", "--global", Operand::name(entry.identifier)};
    // The version is pinned only if the caller wants it exact and the entry records one; otherwise
    // dotnet chooses.
    if (exactVersion && entry.version) arguments.add("--version").add(Operand::version(*entry.version));
    return arguments;
}

// Checks the identifier because it is the only part of the package that updateArguments puts on
// the command line.
std::optional<std::string> DotnetToolAdapter::updateBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> DotnetToolAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

UsageHints DotnetToolAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    if (auto commands = toolMetadata(package, "commands")) hints.commands = text::split(*commands, "\n", true);
    if (toolsDirectory_)
        // Command names come from the tool's own settings file: one that points outside the tools folder is
        // never looked at.
        for (const auto& command : hints.commands)
            if (auto inside = Operand::tryPathInside(command, *toolsDirectory_))
                hints.executables.push_back(inside->text());
    if (auto store = toolMetadata(package, "store")) {
        // The recorded store path is the inner package folder of one version, not the whole
        // .store, so size and install marker refer to this tool alone.
        hints.sizePaths = {*store};
        hints.installMarker = fs::path(*store);
    }
    return hints;
}

// Works from the metadata recorded by the scan and makes no request. A missing key simply leaves
// out its row.
std::vector<DetailSection> DotnetToolAdapter::nativeDetails(const ManagedPackage& package,
                                                            const ManagerContext&) const {
    DetailSection section;
    section.title = "dotnet tool";
    section.source = toolMetadata(package, "store");
    if (auto commands = toolMetadata(package, "commands")) {
        std::string shown = *commands;
        replaceAll(shown, "\n", ", ");
        section.fields.push_back({tr("Commands", "Befehle"), shown});
    }
    if (auto value = toolMetadata(package, "authors")) section.fields.push_back({tr("Authors", "Autoren"), *value});
    if (auto value = toolMetadata(package, "license")) section.fields.push_back({tr("License", "Lizenz"), *value});
    if (auto value = toolMetadata(package, "repository")) section.fields.push_back({"Repository", *value});
    if (auto value = toolMetadata(package, "store")) section.fields.push_back({tr("Folder", "Ordner"), *value});
    return {section};
}

std::vector<SearchResult> DotnetToolAdapter::search(const std::string& query, int limit,
                                                    const ManagerContext& context) const {
    std::string base = ToolReleases::baseAddress(context.context, searchEndpoint);
    if (base.empty()) return {};
    // The packageType filter keeps ordinary NuGet libraries out of the results, and take passes
    // the caller's limit on to the server.
    auto body = HTTPClient::get(
        WebAddress::withQuery(base + "/query",
                              {{"q", query}, {"packageType", "DotnetTool"}, {"take", std::to_string(limit)}}),
        15, {}, context.stop);
    if (!body) return {};
    return parseSearch(*body);
}

// A tool without a list gets a catalog holding only a note, while an AnswerError from
// publishedVersions passes through to the caller.
VersionCatalog DotnetToolAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                           const ManagerContext& context) const {
    VersionCatalog catalog;
    auto list = publishedVersions(identifier, context);
    if (!list) {
        catalog.note = tr("Not found on NuGet.", "Auf NuGet nicht gefunden.");
        return catalog;
    }
    std::vector<VersionList::Version> versions;
    for (const auto& version : *list) {
        // installed may be null, and then no version is marked as current. The comparison is on
        // the exact text.
        bool current = installed && installed->installedVersion == version;
        versions.emplace_back(version, std::nullopt, current, current, std::nullopt, false);
    }
    catalog.versions = VersionOrder::newestFirst(std::move(versions));
    // Computed from list, since versions was moved away in the step before.
    catalog.latest = newestStable(list);
    catalog.note = tr("Going back needs .NET 8 or newer (--allow-downgrade).",
                      "Zurückgehen braucht .NET 8 oder neuer (--allow-downgrade).");
    return catalog;
}

std::optional<CommandArguments> DotnetToolAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                          const std::string& version) const {
    return CommandArguments{"tool",
                            "update",
                            "--global",
                            Operand::name(package.identifier()),
                            "--version",
                            Operand::version(version),
                            "--allow-downgrade"};
}

} // namespace brindlewick
