// The version catalogs of the core adapters: Homebrew and MacPorts ask their program, npm runs `npm view`,
// the Python managers, RubyGems, Cargo and Composer ask their public registry over HTTPS. A catalog only
// carries versions, dates, flags, the latest version and a note; the version service marks and sorts.
#include <algorithm>
#include <set>

#include "core/Context.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/ConcurrentRuns.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/registries/PyPI.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/versions/ISODate.hpp"
#include "models/L10n.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// Shared by the PyPI, RubyGems, crates and Packagist requests below, so a change here moves all of
// them.
constexpr double registryTimeout = 15;

// The host of a base address, for notes and labels ("https://crates.io" → "crates.io").
std::string registryHost(const std::string& address) {
    std::string rest = address;
    // An address without a scheme is read from its start, and a port stays in the result:
    // "localhost:8080/api" gives "localhost:8080".
    if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    return rest.substr(0, rest.find('/'));
}

// An empty address from ToolReleases means that no other base applies, so the fallback is used.
// The request paths below begin with "/", so the fallbacks carry no slash at their end.
std::string baseOf(const ManagerContext& context, const char* endpoint, const char* fallback) {
    std::string base = ToolReleases::baseAddress(context.context, endpoint);
    return base.empty() ? std::string(fallback) : base;
}

// A package the registry does not have is an answer, not an error: the catalog has no versions and
// no latest, only the note in both languages. The registry methods return it when
// HTTPClient::get() yields no body.
VersionCatalog notFound(const std::string& english, const std::string& german) {
    VersionCatalog catalog;
    catalog.note = tr(english, german);
    return catalog;
}

VersionCatalog notFoundOn(const std::string& host) {
    return notFound("Not found on " + host + ".", "Auf " + host + " nicht gefunden.");
}

// Exceptions are switched off, so broken JSON becomes a discarded value. That is neither an object
// nor an array, which makes the npm, PyPI and Packagist readers end with an empty catalog instead
// of throwing.
json parsedVersionsDocument(std::string_view data) { return json::parse(data.begin(), data.end(), nullptr, false); }

// The result points into `object`, so the document must outlive it and stay unchanged while it is
// used. A key that holds JSON null still gives a pointer; only an absent key or a non-object gives
// nullptr.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A value of another type counts as absent, so one odd field costs only itself and not the whole
// catalog.
std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<Date> isoDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ISODate::parse(*text);
}

// The first version in newest-first order that passes `usable`.
std::optional<std::string> newestWhere(const std::vector<VersionList::Version>& versions,
                                       const std::function<bool(const VersionList::Version&)>& usable) {
    // The list passed in is const, so the catalog keeps the order of its source; the sorted order
    // serves only this search. When no version passes, as in a list of prereleases alone, the
    // latest version stays empty.
    for (const auto& version : VersionOrder::newestFirst(versions))
        if (usable(version)) return version.version;
    return std::nullopt;
}

// Counts from the epoch of Date's clock. A fraction finer than Date's tick is cut off, not
// rounded.
Date dateFromSeconds(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace

// ---- Homebrew ----

VersionCatalog HomebrewFormulaAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                                const ManagerContext& context) const {
    // The check stands before the run because the identifier is handed to brew as a plain
    // argument.
    ManagerArguments::requireSafeOperand(identifier);
    return parseVersions(context.run({"info", "--json=v2", "--formula", identifier}, {0}, {}).stdoutString());
}

VersionCatalog HomebrewFormulaAdapter::parseVersions(std::string_view data) {
    return ParseSupport::decode(data, "brew info --json=v2", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        // A document without the list, or with something else in its place, is a decoding error.
        // An empty list is not: it gives an empty catalog without a note.
        const json* formulae = ParseSupport::field(document, "formulae");
        if (!formulae) throw DecodingError::missingKey("formulae");
        if (!formulae->is_array()) throw DecodingError::wrongType("formulae");
        VersionCatalog catalog;
        if (formulae->empty()) return catalog;
        // The request names one formula, so only the first entry is read.
        const json& formula = formulae->front();
        std::optional<std::string> stable;
        // A missing "versions" object leaves `stable` empty, and the catalog then has no latest
        // version and lists only the kegs. A value of the wrong type throws.
        if (const json* versions = ParseSupport::field(formula, "versions")) {
            if (!versions->is_object()) throw DecodingError::wrongType("versions");
            stable = optional<std::string>(*versions, "stable");
        }
        auto versioned = optional<std::vector<std::string>>(formula, "versionedFormulae");
        auto linked = optional<std::string>(formula, "linkedKeg");
        struct Keg {
            std::string version;
            std::optional<double> time;
        };
        std::vector<Keg> kegs;
        if (const json* installed = ParseSupport::field(formula, "installed")) {
            if (!installed->is_array()) throw DecodingError::wrongType("installed");
            for (const json& entry : *installed)
                kegs.push_back({required<std::string>(entry, "version"), optional<double>(entry, "time")});
        }
        std::optional<std::string> active = linked;
        // Without a linked keg the last entry of "installed" counts as active: kegs 1.0 and 1.1
        // with no link mark 1.1.
        if (!active && !kegs.empty()) active = kegs.back().version;
        bool stableInstalled = false;
        for (const auto& keg : kegs) {
            std::optional<Date> released;
            if (keg.time) released = dateFromSeconds(*keg.time);
            // The arguments after the date are installed, active, prerelease and yanked. The date
            // of a keg is the time in its installed entry, and a keg without one gets no date.
            catalog.versions.emplace_back(keg.version, released, true, active && keg.version == *active, false, false);
            // A keg can carry a revision behind the version. With stable 3.2, the keg 3.2_1 counts
            // as stable while 3.20 does not, because the "_" is part of the prefix. Without this
            // test stable would be listed a second time as not installed.
            if (stable && (keg.version == *stable || text::startsWith(keg.version, *stable + "_")))
                stableInstalled = true;
        }
        if (stable) {
            catalog.latest = stable;
            if (!stableInstalled) catalog.versions.emplace_back(*stable, std::nullopt, false, false, false, false);
        }
        if (versioned)
            for (const auto& name : *versioned) catalog.alternatives.push_back("brew:" + name);
        catalog.note = tr("Homebrew only installs the current version. Other major versions are separate formulae "
                          "(see alternatives).",
                          "Homebrew installiert nur die aktuelle Version. Andere Hauptversionen sind eigene Formeln "
                          "(siehe Alternativen).");
        return catalog;
    });
}

// ---- MacPorts ----

VersionCatalog MacPortsAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                         const ManagerContext& context) const {
    ManagerArguments::requireSafeOperand(identifier);
    // Both port calls are started before the first wait, so they can overlap. Each start() returns
    // the number that wait() needs to hand back the matching result.
    ConcurrentRuns runs(context);
    // Exit code 1 is let through for both calls, so the output of a port that is not installed or
    // not known still reaches the checks below.
    size_t installed = runs.start({"-q", "installed", identifier}, {0, 1});
    size_t current = runs.start({"-q", "info", "--version", identifier}, {0, 1});
    ProcessResult installedResult = runs.wait(installed);
    ProcessResult currentResult = runs.wait(current);
    // The message can stand in either stream of either call, so all four are searched. This comes
    // before parsing, because otherwise a needed migration would look like a port without
    // installed versions.
    std::string joined = installedResult.stdoutString() + installedResult.stderrString() +
                         currentResult.stdoutString() + currentResult.stderrString();
    if (text::contains(joined, "platform mismatch")) throw MacPortsError::migrationNeeded();
    std::optional<std::string> latest = text::trimmed(currentResult.stdoutString());
    // A version is a single word. Empty output, or text with a space or tab in it, is taken for a
    // message and not for a version, and the catalog then has no latest.
    if (latest->empty() || latest->find_first_of(" \t") != std::string::npos) latest.reset();
    return parseVersions(installedResult.stdoutString(), latest);
}

VersionCatalog MacPortsAdapter::parseVersions(const std::string& installed, const std::optional<std::string>& latest) {
    // From "  curl @8.5.0_0+ssl (active)" the version is "8.5.0_0+ssl", revision and variants
    // included, and the active group matches. A heading without " @" does not match and is
    // skipped.
    static const Regex line(R"(^\s*\S+\s+@(?<version>\S+)(?<active>\s+\(active\))?)");
    VersionCatalog catalog;
    for (const auto& text : text::splitLines(installed)) {
        if (text.empty()) continue;
        std::optional<Regex::Match> match;
        // A line on which the matcher throws is dropped alone; the other lines are still read.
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
        // Installed versions carry a revision and the latest one does not, so they are compared by
        // prefix: 8.5.0 finds 8.5.0_0. The added "_" keeps 8.5 from matching 8.5.1_0.
        bool listed = std::any_of(catalog.versions.begin(), catalog.versions.end(),
                                  [&](const auto& v) { return text::startsWith(v.version, *latest + "_"); });
        if (!listed) catalog.versions.emplace_back(*latest, std::nullopt, false, false, false, false);
    }
    catalog.latest = latest;
    catalog.note = tr("MacPorts can switch between installed versions (port activate); other versions cannot be "
                      "installed.",
                      "MacPorts kann zwischen installierten Versionen wechseln (port activate); andere Versionen "
                      "lassen sich nicht installieren.");
    return catalog;
}

// ---- npm ----

VersionCatalog NpmAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                    const ManagerContext& context) const {
    ManagerArguments::requireSafeOperand(identifier);
    // One call fetches all three fields, so versions, dates and tags come from the same answer.
    return parseVersions(
        context.run({"view", identifier, "versions", "time", "dist-tags", "--json"}, {0}, {}).stdoutString());
}

VersionCatalog NpmAdapter::parseVersions(std::string_view data) {
    VersionCatalog catalog;
    json document = parsedVersionsDocument(data);
    // The fields can arrive wrapped in an array, whose first object is then used. The assignment
    // takes its operand by value, so the element is copied before the array that holds it is
    // replaced.
    if (document.is_array()) {
        if (document.empty() || !document.front().is_object()) return catalog;
        document = document.front();
    }
    if (!document.is_object()) return catalog;
    std::vector<std::string> texts;
    if (const json* versions = member(document, "versions")) {
        // A package with one version can give a bare string instead of a list. An array is taken
        // only if it holds nothing but strings; otherwise no versions are listed.
        if (versions->is_string()) {
            texts.push_back(versions->get<std::string>());
        } else if (versions->is_array() &&
                   std::all_of(versions->begin(), versions->end(), [](const json& v) { return v.is_string(); })) {
            for (const json& v : *versions) texts.push_back(v.get<std::string>());
        }
    }
    // npm's "time" object also holds keys that are no versions, such as "created" and "modified".
    // They do no harm here, because the map is only looked up by the versions in `texts`.
    std::map<std::string, std::string> times;
    if (const json* time = member(document, "time"); time && time->is_object()) {
        for (auto it = time->begin(); it != time->end(); ++it)
            if (it->is_string()) times[it.key()] = it->get<std::string>();
    }
    // The latest version is the registry's own tag and not the highest number, so a newer
    // prerelease does not displace it.
    if (const json* tags = member(document, "dist-tags"); tags && tags->is_object())
        catalog.latest = stringMember(*tags, "latest");
    for (const auto& version : texts) {
        auto time = times.find(version);
        std::optional<Date> released = time == times.end() ? std::nullopt : ISODate::parse(time->second);
        // The output carries no prerelease flag for a version, so nullopt is passed instead of
        // false. Installed and active stay false, since the answer describes the registry and not
        // this machine.
        catalog.versions.emplace_back(version, released, false, false, std::nullopt, false);
    }
    return catalog;
}

// ---- Python package index ----

VersionCatalog PyPI::releases(const std::string& baseAddress, const std::string& name, std::stop_token stop) {
    // The index treats these spellings as one project, so the request uses a single form:
    // "Foo_Bar.baz" becomes "foo-bar-baz".
    std::string normalised = text::lowercased(name);
    for (char& c : normalised)
        if (c == '_' || c == '.') c = '-';
    auto body = HTTPClient::get(baseAddress + "/pypi/" + text::percentEncoded(normalised) + "/json", registryTimeout,
                                {}, stop);
    if (!body) return notFound("Not found on PyPI.", "Auf PyPI nicht gefunden.");
    return parseReleases(*body);
}

VersionCatalog PyPI::parseReleases(std::string_view data) {
    VersionCatalog catalog;
    json document = parsedVersionsDocument(data);
    const json* releases = member(document, "releases");
    if (!releases || !releases->is_object()) return catalog;
    // All releases are checked before the first one is added, so one malformed entry gives an
    // empty catalog and never a partly filled one.
    for (auto it = releases->begin(); it != releases->end(); ++it)
        if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const json& f) { return f.is_object(); }))
            return catalog;
    for (auto it = releases->begin(); it != releases->end(); ++it) {
        // A release without files offers nothing to install and is left out. This also keeps
        // `yanked` from staying true for a release in which no file was looked at.
        if (it->empty()) continue;
        std::optional<Date> earliest;
        // Starts true and is cleared by the first file that is not marked, so a release counts as
        // yanked only if all its files are. One yanked file beside one that is not leaves the
        // release usable.
        bool yanked = true;
        for (const json& file : *it) {
            // The earliest upload dates the release, so a file added months later does not make it
            // look newer. Files without a readable date are passed over.
            if (auto date = isoDate(stringMember(file, "upload_time_iso_8601")))
                if (!earliest || *date < *earliest) earliest = date;
            const json* flag = member(file, "yanked");
            if (!flag || !flag->is_boolean() || !flag->get<bool>()) yanked = false;
        }
        catalog.versions.emplace_back(it.key(), earliest, false, false, std::nullopt, yanked);
    }
    // The index names its current version itself, so none is computed from the list.
    if (const json* info = member(document, "info")) catalog.latest = stringMember(*info, "version");
    return catalog;
}

namespace {
// The common path of pip, pipx and uv: it picks the configured or public index and passes the stop
// token on, so that a cancelled lookup can end the request.
VersionCatalog pyPIReleases(const std::string& name, const ManagerContext& context) {
    return PyPI::releases(baseOf(context, ToolReleases::pyPIEndpoint, "https://pypi.org"), name, context.stop);
}
} // namespace

VersionCatalog PipAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                    const ManagerContext& context) const {
    return pyPIReleases(identifier, context);
}

VersionCatalog PipxAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                     const ManagerContext& context) const {
    // When an installed package is passed, its name is looked up instead of the identifier; the
    // identifier serves only without one.
    return pyPIReleases(installed ? installed->name : identifier, context);
}

VersionCatalog UvToolAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                       const ManagerContext& context) const {
    return pyPIReleases(identifier, context);
}

// ---- RubyGems ----

VersionCatalog GemAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                    const ManagerContext& context) const {
    std::string base = baseOf(context, registryEndpoint, defaultRegistryAddress);
    // The host comes from the address really used, so the note and the decoding label name a
    // configured registry and not the default one.
    std::string host = registryHost(base);
    auto body = HTTPClient::get(base + "/api/v1/versions/" + text::percentEncoded(identifier) + ".json",
                                registryTimeout, {}, context.stop);
    if (!body) return notFoundOn(host);
    return parseVersions(*body, host, installed);
}

VersionCatalog GemAdapter::parseVersions(std::string_view data, const std::string& host, const ManagedPackage* installed) {
    VersionCatalog catalog = ParseSupport::decode(data, host + " versions", [](const json& document) {
        if (!document.is_array()) throw DecodingError::wrongType("versions");
        VersionCatalog read;
        std::set<std::string> seen;
        for (const json& entry : document) {
            auto number = ParseSupport::required<std::string>(entry, "number");
            auto created = ParseSupport::optional<std::string>(entry, "createdAt");
            auto prerelease = ParseSupport::optional<bool>(entry, "prerelease");
            // RubyGems lists a number once for each platform it was built for. The first entry
            // wins with its date and prerelease flag, and later ones are dropped.
            if (!seen.insert(number).second) continue;
            read.versions.emplace_back(number, isoDate(created), false, false, prerelease, false);
        }
        return read;
    });
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease; });
    std::set<std::string> installedVersions;
    // The metadata entry lists several versions as "1.0.0, 1.1.0", split at the comma and space.
    // Without that entry the single installed version stands in for it.
    if (installed) {
        if (auto list = installed->metadataEntry("installedVersions"))
            for (const auto& version : text::split(*list, ", ")) installedVersions.insert(version);
        else
            installedVersions.insert(installed->installedVersion);
    }
    // Only versions the registry lists can be marked; an installed version missing from its answer
    // is not added.
    for (auto& version : catalog.versions)
        if (installedVersions.count(version.version)) version.isInstalled = true;
    catalog.note = tr("RubyGems installs other versions alongside the current one.",
                      "RubyGems installiert andere Versionen neben der aktuellen.");
    return catalog;
}

// ---- crates registry ----

VersionCatalog CargoAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                      const ManagerContext& context) const {
    std::string base = baseOf(context, "crates", "https://crates.io");
    std::string host = registryHost(base);
    auto body = HTTPClient::get(base + "/api/v1/crates/" + text::percentEncoded(identifier) + "/versions",
                                registryTimeout, {}, context.stop);
    if (!body) return notFoundOn(host);
    return parseVersions(*body, host);
}

VersionCatalog CargoAdapter::parseVersions(std::string_view data, const std::string& host) {
    VersionCatalog catalog = ParseSupport::decode(data, host + " versions", [](const json& document) {
        // Unlike the npm and PyPI readers, this one throws when the list is missing or has the
        // wrong type, so a changed answer is not mistaken for a crate without versions.
        const json* versions = ParseSupport::field(document, "versions");
        if (!versions) throw DecodingError::missingKey("versions");
        if (!versions->is_array()) throw DecodingError::wrongType("versions");
        VersionCatalog read;
        for (const json& entry : *versions) {
            auto number = ParseSupport::required<std::string>(entry, "num");
            auto created = ParseSupport::optional<std::string>(entry, "createdAt");
            // A missing flag means not yanked.
            bool yanked = ParseSupport::optional<bool>(entry, "yanked").value_or(false);
            read.versions.emplace_back(number, isoDate(created), false, false, std::nullopt, yanked);
        }
        return read;
    });
    // Yanked versions stay in the list but cannot become the latest: with 2.0.0 yanked and 1.9.0
    // not, latest is 1.9.0.
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease && !v.isYanked; });
    return catalog;
}

// ---- Packagist ----

VersionCatalog ComposerAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                         const ManagerContext& context) const {
    std::string base = baseOf(context, "packagist", "https://repo.packagist.org");
    // vendor/package: the one "/" separates two path parts; everything else is encoded.
    std::string path;
    // Only the first "/" splits the name, and a later one is encoded with the second part. A name
    // without any "/" is sent as one part.
    auto slash = identifier.find('/');
    if (slash == std::string::npos)
        path = text::percentEncoded(identifier);
    else
        path = text::percentEncoded(identifier.substr(0, slash)) + "/" + text::percentEncoded(identifier.substr(slash + 1));
    auto body = HTTPClient::get(base + "/p2/" + path + ".json", registryTimeout, {}, context.stop);
    if (!body) return notFound("Not found on Packagist.", "Auf Packagist nicht gefunden.");
    return parseVersions(*body, identifier);
}

VersionCatalog ComposerAdapter::parseVersions(std::string_view data, const std::string& name) {
    VersionCatalog catalog;
    json document = parsedVersionsDocument(data);
    const json* packages = member(document, "packages");
    if (!packages || !packages->is_object()) return catalog;
    // The versions stand under the package's full name, and the lookup is exact: the identifier
    // must be spelled as in the answer, letter case included, or the catalog stays empty.
    const json* entries = member(*packages, name.c_str());
    if (!entries || !entries->is_array()) return catalog;
    for (const json& entry : *entries) {
        auto version = stringMember(entry, "version");
        // An entry without a version text is skipped alone; the rest of the list still counts.
        if (!version) continue;
        catalog.versions.emplace_back(*version, isoDate(stringMember(entry, "time")), false, false, std::nullopt,
                                      false);
    }
    // Packagist's list names no latest version, so it is the newest one that is no prerelease.
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease; });
    return catalog;
}

} // namespace brindlewick
