/*
 * Lists the Perl distributions of one local::lib folder from the JSON records below lib/perl5, and
 * builds the cpanm commands that act on them. A scan picks the root with localLib, lets packages()
 * turn the record folders into one entry per name, and asks the MetaCPAN API for newer versions
 * when the options want it. The entries carry their main module and root as the metadata "module"
 * and "localLib". The command methods read both back through moduleOf and lib, so these two keys
 * tie the scan to later updates and removals.
 */
#include "core/util/TextFiles.hpp"
#include "core/adapters/ecosystems/CpanAdapter.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/HTTPError.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/util/FolderListing.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

CpanAdapter::CpanAdapter() : PackageManagerAdapter(ManagerKind::cpan, "cpanm") {}

namespace fs = std::filesystem;

namespace {

// The JSON object of a file; an empty object when it is missing, unreadable, invalid or not an object.
json readObject(const fs::path& path) {
    // Both failure paths give an object rather than throwing, so package() can look up members
    // without checking which of its two record files exists.
    auto content = TextFiles::readBytes(path);
    if (!content) return json::object();
    try {
        json document = BrindlewickJSON::parse(*content);
        return document.is_object() ? document : json::object();
    } catch (const std::exception&) {
        return json::object();
    }
}

// A member that is a string; a member of another type counts as absent.
std::optional<std::string> textMember(const json& object, const char* key) {
    // The type is tested before get, which would throw on a mismatch. A version written as the
    // JSON number 1.2 therefore counts as missing, and package() goes on to its next source.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A member that is an array of strings, joined with ", ".
std::optional<std::string> joinedTexts(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> parts;
    // One element that is no string discards the whole list, so a partly readable author or
    // license list is not shown as if it were complete.
    for (const auto& element : *it) {
        if (!element.is_string()) return std::nullopt;
        parts.push_back(element.get<std::string>());
    }
    return text::join(parts, ", ");
}

// Turns a distribution name into the module name it usually stands for: "Foo-Bar" becomes
// "Foo::Bar". This is a fallback by convention, used where no record or entry names the main
// module.
std::string dashesToColons(const std::string& name) {
    std::string module;
    for (char c : name) {
        if (c == '-')
            module += "::";
        else
            module.push_back(c);
    }
    return module;
}

// The recorded module wins, because a distribution's main module need not follow from its name.
// The commands and the block reasons both come through here, so they judge and pass the same text.
std::string moduleOf(const ManagedPackage& package) {
    auto it = package.metadata.find("module");
    return it != package.metadata.end() ? it->second : dashesToColons(package.identifier());
}

std::string distributionPage(const std::string& distribution) {
    return std::string(CpanAdapter::webSite) + "/dist/" + distribution;
}

} // namespace

fs::path CpanAdapter::localLib(const std::map<std::string, std::string>& environment) {
    // PERL_LOCAL_LIB_ROOT may hold several roots joined by ":". The first one is taken, so
    // "/home/u/perl5:/opt/perl5" gives "/home/u/perl5". A value without a usable piece falls
    // through to HOME.
    if (const auto* roots = ManagerEnvironment::find(environment, "PERL_LOCAL_LIB_ROOT")) {
        auto pieces = text::split(*roots, ":", true);
        if (!pieces.empty()) return pieces.front();
    }
    if (const auto* home = ManagerEnvironment::find(environment, "HOME")) return fs::path(*home) / "perl5";
    return ManagerEnvironment::home({}) / "perl5";
}

CommandArguments CpanAdapter::lib(const ManagedPackage* package) {
    // A scanned package brings its own root, so a command reaches the library the package was
    // found in even if the environment has changed since. A null package, as installArguments
    // passes, means the default library.
    if (package) {
        auto it = package->metadata.find("localLib");
        if (it != package->metadata.end()) return {"-l", Operand::path(it->second)};
    }
    return {"-l", Operand::path(localLib(ManagerEnvironment::processEnvironment()))};
}

Operand CpanAdapter::moduleOperand(const std::string& module) {
    // cpanm also takes addresses, archives and folders as "modules": only Perl's own form passes.
    static const Regex perlName(R"(^[A-Za-z_][A-Za-z0-9_]*(?:(?:::|-)[A-Za-z0-9_]+)*$)");
    // Operand::name applies its own check first; the pattern then narrows the result to Perl
    // names. "Foo::Bar" and "Foo-Bar" pass, while "Foo:Bar", "Foo/Bar" and "Foo-1.0" do not,
    // because a single colon, a slash and a dot are outside the pattern.
    Operand operand = Operand::name(module);
    if (!perlName.firstMatch(module)) {
        throw LocalizedError("“" + module + "” is not a valid package name",
                             "„" + module + "“ ist kein gültiger Paketname");
    }
    return operand;
}

std::pair<std::string, std::optional<std::string>> CpanAdapter::splitDirectoryName(const std::string& name) {
    // The version has to be the last dash-separated piece and start with a digit, after an
    // optional "v". "Foo-2-1.0" splits into "Foo-2" and "1.0", since "-2" is not at the end.
    // "Foo-1.0-TRIAL" has no such ending and comes back whole, without a version.
    static const Regex version(R"(-v?\d[\w.]*$)");
    auto match = version.firstMatch(name);
    if (!match) return {name, std::nullopt};
    // The match begins with the dash, so one character is cut before the "v" is looked for:
    // "-v2.0.1" becomes "v2.0.1" and then "2.0.1". The name ends where the match begins.
    std::string found = match->group().substr(1);
    if (!found.empty() && found.front() == 'v') found.erase(0, 1);
    return {name.substr(0, match->position()), found};
}

std::optional<ManagedPackage> CpanAdapter::package(const fs::path& folder, const fs::path& root) {
    // Either file may be missing. Their members are tried in order below, install.json first, then
    // MYMETA.json, then the folder name.
    json install = readObject(folder / "install.json");
    json meta = readObject(folder / "MYMETA.json");
    auto [folderName, folderVersion] = splitDirectoryName(folder.filename().string());

    std::string name = folderName;
    // The "dist" member carries the version too, so it is split like a folder name: "Foo-Bar-1.23"
    // leaves "Foo-Bar". The "name" of MYMETA.json is taken as it stands.
    if (auto dist = textMember(install, "dist"))
        name = splitDirectoryName(*dist).first;
    else if (auto metaName = textMember(meta, "name"))
        name = *metaName;
    std::optional<std::string> version = textMember(install, "version");
    if (!version) version = textMember(meta, "version");
    if (!version) version = folderVersion;
    if (!version || name.empty()) return std::nullopt;
    // In install.json "name" is read as the main module, not as the distribution; the distribution
    // comes from "dist".
    std::string module = textMember(install, "name").value_or(dashesToColons(name));
    // A distribution that cpanm could not be handed by name is left out: it can never be acted on.
    try {
        (void)moduleOperand(name);
        (void)moduleOperand(module);
    } catch (const LocalizedError&) {
        return std::nullopt;
    }

    std::map<std::string, std::string> metadata{{"module", module}, {"localLib", root.string()}};
    if (auto license = joinedTexts(meta, "license")) metadata["license"] = *license;
    if (auto authors = joinedTexts(meta, "author")) metadata["authors"] = *authors;
    std::optional<std::string> homepage;
    if (auto resources = meta.find("resources"); resources != meta.end() && resources->is_object())
        homepage = textMember(*resources, "homepage");
    // Authors need not give a homepage, so the distribution's page on the web site stands in and
    // the field is filled either way.
    if (!homepage) homepage = distributionPage(name);

    return ManagedPackage(ManagerKind::cpan, name, std::nullopt, *version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          textMember(meta, "abstract"), homepage, UsageHints::creationDate(folder), false,
                          std::move(metadata));
}

std::vector<ManagedPackage> CpanAdapter::packages(const fs::path& root) {
    fs::path perl5 = root / "lib" / "perl5";
    // Records are looked for in lib/perl5/.meta and in the .meta folder one level down, where Perl
    // keeps folders per architecture. The error_code form of is_directory makes an unreadable
    // entry count as no folder instead of ending the scan.
    std::vector<fs::path> metaFolders{perl5 / ".meta"};
    for (const auto& name : FolderListing::visibleNames(perl5)) {
        fs::path meta = perl5 / name / ".meta";
        std::error_code statError;
        if (fs::is_directory(meta, statError)) metaFolders.push_back(meta);
    }

    std::vector<std::string> order;
    std::map<std::string, ManagedPackage> byName;
    for (const auto& meta : metaFolders) {
        for (const auto& entry : FolderListing::visibleNames(meta)) {
            auto found = package(meta / entry, root);
            if (!found) continue;
            // The same distribution can have several record folders, left by earlier installs.
            // With 1.20 and 1.23 recorded, 1.23 stays whichever is read first; of two versions
            // where neither is newer, the first one read stays.
            auto stored = byName.find(found->identifier());
            if (stored == byName.end()) {
                // The name is noted before the package is moved into the map, and once per name.
                // The final loop depends on that: it moves each package out of the map, so a
                // repeated name would yield an emptied one.
                order.push_back(found->identifier());
                byName.emplace(found->identifier(), std::move(*found));
            } else if (VersionOrder::isNewer(found->installedVersion, stored->second.installedVersion)) {
                stored->second = std::move(*found);
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& name : order) keyed.emplace_back(text::lowercased(name), name);
    // Sorting pairs computes the lower-cased key once per name. The stable sort keeps names that
    // differ only in case in the order they were found.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ManagedPackage> result;
    for (const auto& [key, name] : keyed) result.push_back(std::move(byName.at(name)));
    return result;
}

std::optional<std::pair<std::string, std::optional<std::string>>> CpanAdapter::parseRelease(std::string_view body) {
    try {
        json document = BrindlewickJSON::parse(body);
        if (!document.is_object()) return std::nullopt;
        auto version = textMember(document, "version");
        if (!version) return std::nullopt;
        // The leading "v" goes, as in splitDirectoryName, so "v1.2.0" from the API and "1.2.0"
        // from a folder name have the same form.
        if (!version->empty() && version->front() == 'v') version->erase(0, 1);
        return std::make_pair(*version, textMember(document, "abstract"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> CpanAdapter::latestVersion(const std::string& distribution, const ManagerContext& context) {
    // The name is percent-encoded because it becomes part of the request path.
    auto body = ToolReleases::fetchChecked(context, apiEndpoint, "/v1/release/" + text::percentEncoded(distribution));
    if (!body) return std::nullopt;
    auto release = parseRelease(*body);
    if (!release)
        throw AnswerError(WebAddress::hostOrAddress(ToolReleases::baseAddress(context.context, apiEndpoint)),
                          "no release with a version", "kein Release mit Version");
    return release->first;
}

std::vector<SearchResult> CpanAdapter::parseSearch(std::string_view body) {
    std::vector<SearchResult> hits;
    json document;
    try {
        document = BrindlewickJSON::parse(body);
    } catch (const std::exception&) {
        return hits;
    }
    if (!document.is_object()) return hits;
    auto outer = document.find("hits");
    if (outer == document.end() || !outer->is_object()) return hits;
    // The hits sit two levels deep, as hits.hits[].fields. A missing or mistyped level ends with
    // an empty list, whereas a single unusable hit is skipped and the rest are kept.
    auto inner = outer->find("hits");
    if (inner == outer->end() || !inner->is_array()) return hits;
    // Accepts a field as a plain string or as an array whose first element is a string, so "1.23"
    // and ["1.23"] give the same result.
    auto field = [](const json& fields, const char* key) -> std::optional<std::string> {
        auto it = fields.find(key);
        if (it == fields.end()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        if (it->is_array() && !it->empty() && it->front().is_string()) return it->front().get<std::string>();
        return std::nullopt;
    };
    for (const auto& hit : *inner) {
        if (!hit.is_object()) continue;
        auto fields = hit.find("fields");
        if (fields == hit.end() || !fields->is_object()) continue;
        auto distribution = field(*fields, "distribution");
        if (!distribution) continue;
        hits.emplace_back(ManagerKind::cpan, *distribution, std::nullopt, field(*fields, "version"),
                          field(*fields, "abstract"), distributionPage(*distribution), std::nullopt, false, true);
    }
    return hits;
}

std::vector<ManagedPackage> CpanAdapter::scan(const ManagerContext& context) const {
    // The runner's environment decides the library here, so context.runner must be set. The
    // lookups are skipped when nothing is installed or no check was asked for.
    auto result = packages(localLib(context.runner->environment));
    if (!context.options.checkOutdated || result.empty()) return result;
    std::vector<std::string> names;
    for (const auto& package : result) names.push_back(package.identifier());
    auto latest = RegistryLookup::lookupAll(
        names,
        [&](const std::string& name, StopToken stop) {
            // Each lookup works on its own copy of the context, because it has to carry the stop
            // token handed to that lookup instead of the shared one.
            ManagerContext asked = context;
            asked.stop = stop;
            return latestVersion(name, asked);
        },
        context.stop);
    // The answers are applied before the failure is looked at, so versions that were learnt are
    // already in the list when throwIfNotChecked deals with a lookup that failed.
    applyNewest(result, latest.answers);
    throwIfNotChecked(result, latest.failure);
    return result;
}

std::vector<CommandArguments> CpanAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    if (packages.empty()) return {};
    // One command updates the whole list, and its "-l" folder comes from the first package. The
    // packages must therefore share one library, as the results of a single scan do.
    CommandArguments arguments = lib(&packages.front());
    for (const auto& package : packages) arguments.add(moduleOperand(moduleOf(package)));
    return {arguments};
}

CommandArguments CpanAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    CommandArguments arguments = lib(&package);
    arguments.add("--uninstall").add(moduleOperand(moduleOf(package)));
    return arguments;
}

CommandArguments CpanAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    // The identifier is checked even when the entry's name decides the module.
    Operand distribution = moduleOperand(entry.identifier);
    Operand module = text::contains(entry.name, "::") ? moduleOperand(entry.name)
                                                      : moduleOperand(dashesToColons(distribution.text()));
    CommandArguments arguments = lib(nullptr);
    if (exactVersion && entry.version)
        arguments.add(Operand::joined(module, "@", Operand::version(*entry.version)));
    else
        arguments.add(module);
    return arguments;
}

std::optional<std::string> CpanAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Judges the module name that updateArguments would pass, not the identifier shown in the
    // list.
    return ManagerArguments::unsafeOperandReason(moduleOf(package));
}

std::optional<std::string> CpanAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(moduleOf(package));
}

UsageHints CpanAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto it = package.metadata.find("localLib");
    hints.installMarker =
        it != package.metadata.end() ? fs::path(it->second) : localLib(ManagerEnvironment::processEnvironment());
    return hints;
}

std::vector<DetailSection> CpanAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    DetailSection section;
    section.title = "cpanm";
    // The pointer leads into package.metadata, so the values are copied into the section before it
    // is returned.
    auto value = [&](const char* key) -> const std::string* {
        auto it = package.metadata.find(key);
        return it == package.metadata.end() ? nullptr : &it->second;
    };
    if (const auto* root = value("localLib")) section.source = *root;
    if (const auto* module = value("module")) section.fields.push_back({tr("Main module", "Hauptmodul"), *module});
    if (const auto* authors = value("authors")) section.fields.push_back({tr("Authors", "Autoren"), *authors});
    if (const auto* license = value("license")) section.fields.push_back({tr("License", "Lizenz"), *license});
    if (const auto* root = value("localLib")) section.fields.push_back({"local::lib", *root});
    return {section};
}

std::vector<SearchResult> CpanAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    std::string base = ToolReleases::baseAddress(context.context, apiEndpoint);
    if (base.empty()) return {};
    std::string distribution;
    for (size_t i = 0; i < query.size(); ++i) {
        // The index is searched by distribution name, so a module-style query is rewritten:
        // "Foo::Bar" becomes "Foo-Bar" and asks for "distribution:Foo-Bar*". The extra ++i skips
        // the second colon; a single colon is kept.
        if (query.compare(i, 2, "::") == 0) {
            distribution += "-";
            ++i;
        } else {
            distribution.push_back(query[i]);
        }
    }
    std::string url = WebAddress::withQuery(base + "/v1/release/_search",
                                            {{"q", "status:latest AND distribution:" + distribution + "*"},
                                             {"size", std::to_string(limit)},
                                             {"fields", "distribution,version,abstract"}});
    auto body = HTTPClient::get(url, 15, {}, context.stop);
    // A request without a body counts as no hits, not as an error.
    if (!body) return {};
    return parseSearch(*body);
}

} // namespace brindlewick
