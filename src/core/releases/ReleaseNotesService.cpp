/*
 * Builds the release-notes record of one installed package: the releases between its installed and
 * its latest version, plus links for further reading. notes() picks a path by package manager: an
 * App Store lookup, the app's update feed, or a search for the package's GitHub repository. In
 * that search, urls() collects candidate addresses, links() keeps those worth showing, and the
 * first candidate that names a GitHub repository decides whose releases are fetched. Releases from
 * all three paths go through newer(), which cuts them to the version range. A path that fails
 * leaves its error text in the record's note.
 */
#include "core/releases/ReleaseNotesService.hpp"

#include <algorithm>
#include <memory>
#include <fstream>
#include <iterator>
#include <set>

#include "core/Context.hpp"
#include "core/registries/NpmRegistry.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/releases/AppcastNotes.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace {

constexpr double requestTimeout = 15;

// JSON from outside: null for text that is not JSON, passed over below like any other value of a shape the
// readers do not use.
json parsed(std::string_view text) { return BrindlewickJSON::parseOrNothing(text).value_or(json()); }

// The key is looked up literally, not as a path, which npmURLs() relies on for "repository.url".
// An empty string counts as a value; a missing key, a null or a number gives nothing.
std::optional<std::string> stringAt(const json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The pointer leads into the object passed in, so the caller has to keep that document alive and
// unchanged while using it. This is why the readers below hold their parsed document in a local
// variable.
const json* objectAt(const json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// links() recognises a homepage by comparing a candidate's title with this text, so every homepage
// candidate has to take its title from here; a label written out elsewhere could be filtered away.
std::string homepageLabel() { return tr("Homepage", "Website"); }
std::string sourceLabel() { return tr("Source", "Quelle"); }

// An npm package name as one path piece of the registry: a scoped name keeps its leading "@" and writes its
// "/" as "%2f", the form npm's registry expects.
std::optional<std::string> npmRegistryPiece(std::string_view name) {
    // For "@types/node" the "@" is set aside so that it is not encoded, the rest becomes
    // "types%2Fnode", and the result is "@types%2fnode". A name without "@" goes through the same
    // steps with an empty scope.
    std::string scope;
    if (name.starts_with('@')) {
        scope = "@";
        name.remove_prefix(1);
    }
    auto piece = WebAddress::pathPiece(name);
    if (!piece) return std::nullopt;
    return scope + text::join(text::split(*piece, "%2F"), "%2f");
}

// The address when it forms a valid absolute address (WebAddress::parse); nothing otherwise.
std::optional<std::string> validURL(std::string url) {
    if (!WebAddress::parse(url)) return std::nullopt;
    return url;
}

class CandidateList {
  public:
    void add(const std::string& title, const std::optional<std::string>& url) {
        if (!url || url->empty()) return;
        for (const auto& candidate : list_)
            if (candidate.url == *url) return;
        list_.push_back({title, *url});
    }
    void add(const std::vector<ReleaseNotesService::Candidate>& candidates) {
        for (const auto& candidate : candidates) add(candidate.title, candidate.url);
    }
    // Moves the list out, so it has to be the last call on the object.
    std::vector<ReleaseNotesService::Candidate> take() { return std::move(list_); }

  private:
    std::vector<ReleaseNotesService::Candidate> list_;
};

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return text::contains(text, part); });
}

// Removes the suffix once at most: "tool.git" becomes "tool", and a text that does not end with it
// comes back unchanged.
std::string dropSuffix(std::string text, std::string_view suffix) {
    if (text::endsWith(text, suffix)) text.erase(text.size() - suffix.size());
    return text;
}

std::string noteOfError(const std::exception& error) { return error.what(); }

} // namespace

ReleaseNotesService::ReleaseNotesService(const Context& context, ProcessRunner runner)
    : context_(context), runner_(std::move(runner)) {}

std::string ReleaseNotesService::endpoint(const char* name) const {
    auto it = context_.endpoints.find(name);
    std::string base = it == context_.endpoints.end() ? std::string() : it->second;
    while (text::endsWith(base, "/")) base.pop_back();
    return base;
}

// ---------------------------------------------------------------------------------------------------------
// The record

ReleaseNotes ReleaseNotesService::notes(const ManagedPackage& package,
                                        const std::optional<std::filesystem::path>& executable) const {
    // The paths below fill this record by reference, step by step. Whatever one of them stored
    // before a failure, such as the links, therefore stays in the result next to the note.
    ReleaseNotes notes{
        package.id(),  package.installedVersion, package.latestVersion, std::nullopt, {}, {}, std::nullopt,
        context_.now()};
    try {
        ManagerKind manager = package.manager();
        if (manager == ManagerKind::mas) {
            appStorePath(package, notes);
        } else if (manager == ManagerKind::app) {
            feedPath(package, notes);
        } else if (manager == ManagerKind::brew && package.latestVersion &&
                   *package.latestVersion != package.installedVersion &&
                   withoutRevision(*package.latestVersion) == withoutRevision(package.installedVersion)) {
            // With "1.7.1" installed and "1.7.1_1" as the latest version, the texts differ but are
            // equal once the revision is removed. The project has no release of its own to show
            // for that step, so the answer is given here without running a tool or sending a
            // request. This holds for formulae; casks take the repository path.
            notes.note = tr("Only Homebrew rebuilt its package (" + package.installedVersion + " → " +
                                *package.latestVersion + ") – the program itself did not change.",
                            "Nur Homebrew hat sein Paket neu gebaut (" + package.installedVersion + " → " +
                                *package.latestVersion + ") – das Programm selbst ist unverändert.");
        } else {
            repositoryPath(package, executable, notes);
        }
    } catch (const std::exception& error) {
        // Each path turns its own failures into the note; this only catches what nobody expected.
        if (!notes.note) notes.note = noteOfError(error);
    }
    // The general text is for the case that no source was reached and no path left a more precise
    // note. A path that sets the source opts out of it, even when its list of releases stays
    // empty.
    if (!notes.source && !notes.note)
        notes.note = notes.links.empty() ? tr("No release notes found for this package.",
                                              "Für dieses Paket wurden keine Release Notes gefunden.")
                                         : tr("No release notes in a known format – see the links.",
                                              "Keine Release Notes in bekanntem Format – siehe Links.");
    return notes;
}

// A failed lookup becomes the note, while a lookup without a result returns with the record
// untouched, so that notes() adds its general text. The lookup yields one release at most; newer()
// still checks it, so a store version that is not above the installed one is not listed.
void ReleaseNotesService::appStorePath(const ManagedPackage& package, ReleaseNotes& notes) const {
    std::optional<ReleaseNotes::Release> release;
    try {
        release = appStore(package.identifier());
    } catch (const std::exception& error) {
        notes.note = noteOfError(error);
        return;
    }
    if (!release) return;
    notes.source = "appstore";
    notes.releases = newer({*release}, package.installedVersion, package.latestVersion, std::nullopt, false);
    if (auto id = WebAddress::pathPiece(package.identifier()))
        notes.links.push_back({tr("App Store", "App Store"), "https://apps.apple.com/app/id" + *id});
}

void ReleaseNotesService::feedPath(const ManagedPackage& package, ReleaseNotes& notes) const {
    auto entry = package.metadata.find("sparkleFeed");
    // An app without a feed address, or with one that does not parse, is no error: the record
    // stays without a source and notes() supplies the general text.
    if (entry == package.metadata.end() || !validURL(entry->second)) return;
    std::optional<std::string> feed;
    try {
        feed = HTTPClient::getAtMost(entry->second, maximumDocumentBytes, requestTimeout);
    } catch (const std::exception& error) {
        notes.note = noteOfError(error);
        return;
    }
    if (!feed) return;
    // A feed too large or with a document type declaration is not read: nothing was found.
    AppcastNotes::Reading reading = AppcastNotes::read(*feed);
    if (reading.refused) return;
    notes.source = "sparkle";
    notes.releases = newer(reading.releases, package.installedVersion, package.latestVersion, std::nullopt, false);
}

// Works in two stages that can fail separately: finding addresses, then fetching releases. If
// urls() throws, there are no links either; if the GitHub request throws, the links and the source
// are already stored and only the releases are missing.
void ReleaseNotesService::repositoryPath(const ManagedPackage& package,
                                         const std::optional<std::filesystem::path>& executable,
                                         ReleaseNotes& notes) const {
    std::vector<Candidate> candidates;
    try {
        candidates = urls(package, executable);
    } catch (const std::exception& error) {
        notes.note = noteOfError(error);
        return;
    }
    notes.links = links(candidates);
    std::optional<std::string> repository;
    // The assignment inside the condition is intended: the loop stops at the first candidate that
    // gives a repository, so the order in which urls() adds addresses decides which project is
    // asked.
    for (const auto& candidate : candidates)
        if ((repository = gitHubRepository(candidate.url))) break;
    if (!repository) return;

    notes.source = "github:" + *repository;
    std::vector<ReleaseNotes::Release> releases;
    try {
        releases = gitHubReleases(*repository);
    } catch (const std::exception& error) {
        notes.note = noteOfError(error);
        return;
    }
    // The package name lets newer() skip tags of sibling packages in a shared repository, and the
    // last argument removes Homebrew's revision from both versions before they are compared.
    notes.releases = newer(releases, package.installedVersion, package.latestVersion, package.name,
                           package.manager() == ManagerKind::brew);
    bool hasReleasesLink = std::any_of(notes.links.begin(), notes.links.end(), [](const ReleaseNotes::Link& link) {
        return text::endsWith(link.url, "/releases");
    });
    // The link to all releases goes in front, unless a candidate already ends in "/releases" and
    // would make it a duplicate.
    if (!hasReleasesLink)
        notes.links.insert(notes.links.begin(),
                           {tr("All releases on GitHub", "Alle Releases auf GitHub"),
                            std::string("https://") + gitHubWebHost + "/" + *repository + "/releases"});
    // This note needs both conditions: the project does publish releases, but none lies in the
    // wanted range. When GitHub returned no release at all, the text would claim too much.
    if (notes.releases.empty() && !releases.empty())
        notes.note = tr("The project publishes no GitHub release for these versions – see the links.",
                        "Das Projekt veröffentlicht für diese Versionen kein GitHub-Release – siehe Links.");
}

// ---------------------------------------------------------------------------------------------------------
// Where a package lives

std::vector<ReleaseNotesService::Candidate>
ReleaseNotesService::urls(const ManagedPackage& package, const std::optional<std::filesystem::path>& executable) const {
    // Each manager has its own way to the addresses: data already in the package, a run of the
    // manager's own tool, or a registry request. Errors from a tool run or a request are not
    // caught here and reach repositoryPath(), which turns them into the note.
    CandidateList list;
    const std::string& identifier = package.identifier();
    // A registry GET; a 404 or an address that cannot be formed gives nothing.
    auto get = [](const std::optional<std::string>& url) -> std::optional<std::string> {
        if (!url || !validURL(*url)) return std::nullopt;
        return HTTPClient::get(*url, requestTimeout);
    };
    // Joins a configured registry and a path. A registry without an address or a name that cannot
    // be encoded gives nothing, and get() then sends no request, so the cases below need no checks
    // of their own.
    auto under = [&](const char* name, const std::optional<std::string>& path) -> std::optional<std::string> {
        std::string base = endpoint(name);
        if (base.empty() || !path) return std::nullopt;
        return base + *path;
    };

    switch (package.manager()) {
    case ManagerKind::brew:
    case ManagerKind::cask: {
        // The homepage goes in before brew is asked. Brew's answer usually repeats it, and since
        // the list keeps the first of two equal addresses, it keeps the homepage title that
        // links() looks for.
        list.add(homepageLabel(), package.homepage);
        if (auto name = Operand::tryName(identifier); executable && name) {
            // A formula and a cask may share one name; the option makes brew describe the kind
            // that is installed.
            Option kind = package.manager() == ManagerKind::cask ? Option("--cask") : Option("--formula");
            ProcessResult result = runner_.run(*executable, {"info", "--json=v2", kind, *name});
            for (const auto& url : brewURLs(result.stdoutString())) list.add(sourceLabel(), url);
        }
        break;
    }
    case ManagerKind::npm:
        if (auto name = Operand::tryName(identifier); executable && name) {
            ProcessResult result =
                runner_.run(*executable, {"view", *name, "repository.url", "homepage", "--json"}, std::nullopt, {0, 1});
            list.add(npmURLs(result.stdoutString()));
        }
        break;
    case ManagerKind::pnpm:
    case ManagerKind::yarn:
    case ManagerKind::bun: {
        auto registry = npmRegistry();
        // npmRegistry() ends its address with "/", so the pieces join directly: registry, then
        // "@types%2fnode", then "/latest".
        auto name = npmRegistryPiece(identifier);
        if (registry && name) {
            if (auto answer = get(*registry + *name + "/latest")) list.add(registryURLs(*answer));
        }
        break;
    }
    case ManagerKind::pip:
    case ManagerKind::uv:
    case ManagerKind::pipx: {
        // PyPI treats case, "_", "." and "-" in names as equivalent, so the name is brought to one
        // spelling first: "Foo_Bar.baz" is requested as "foo-bar-baz". For pipx the package's name
        // is used instead of its identifier.
        std::string name = text::lowercased(package.manager() == ManagerKind::pipx ? package.name : identifier);
        std::replace(name.begin(), name.end(), '_', '-');
        std::replace(name.begin(), name.end(), '.', '-');
        auto piece = WebAddress::pathPiece(name);
        if (auto answer = get(under("pypi", piece ? std::optional("/pypi/" + *piece + "/json") : std::nullopt)))
            list.add(pypiURLs(*answer));
        break;
    }
    case ManagerKind::gem: {
        auto piece = WebAddress::pathPiece(identifier);
        if (auto answer =
                get(under("rubygems", piece ? std::optional("/api/v1/gems/" + *piece + ".json") : std::nullopt))) {
            json document = parsed(*answer);
            // The changelog is added first and the homepage last, so a changelog on GitHub decides
            // the repository before the other two addresses are looked at.
            list.add(tr("Changelog", "Änderungen"), stringAt(document, "changelog_uri"));
            list.add(sourceLabel(), stringAt(document, "source_code_uri"));
            list.add(homepageLabel(), stringAt(document, "homepage_uri"));
        }
        break;
    }
    case ManagerKind::cargo: {
        auto piece = WebAddress::pathPiece(identifier);
        if (auto answer = get(under("crates", piece ? std::optional("/api/v1/crates/" + *piece) : std::nullopt))) {
            json document = parsed(*answer);
            if (const json* crate = objectAt(document, "crate")) {
                list.add(sourceLabel(), stringAt(*crate, "repository"));
                list.add(homepageLabel(), stringAt(*crate, "homepage"));
            }
        }
        break;
    }
    case ManagerKind::composer: {
        // vendor/name: the one "/" is part of the address.
        auto pieces = text::split(identifier, "/");
        // Stays empty unless the identifier has exactly two parts that can both be encoded;
        // under() then gives nothing and no request is sent.
        std::optional<std::string> path;
        if (pieces.size() == 2) {
            auto vendor = WebAddress::pathPiece(pieces[0]);
            auto name = WebAddress::pathPiece(pieces[1]);
            if (vendor && name) path = "/p2/" + *vendor + "/" + *name + ".json";
        }
        if (auto answer = get(under("packagist", path))) {
            json document = parsed(*answer);
            const json* packages = objectAt(document, "packages");
            if (packages) {
                // The answer lists versions under the full "vendor/name". Only the first entry is
                // read, because in Composer's compact format the later ones carry just what
                // differs from the entry before.
                auto versions = packages->find(identifier);
                if (versions != packages->end() && versions->is_array() && !versions->empty()) {
                    const json& first = versions->front();
                    if (const json* source = objectAt(first, "source"))
                        list.add(sourceLabel(), stringAt(*source, "url"));
                    list.add(homepageLabel(), stringAt(first, "homepage"));
                }
            }
        }
        break;
    }
    case ManagerKind::go: {
        auto module = package.metadata.find("module");
        if (module != package.metadata.end()) list.add(sourceLabel(), "https://" + module->second);
        list.add(homepageLabel(), package.homepage);
        break;
    }
    case ManagerKind::vscode: {
        auto repository = package.metadata.find("repository");
        if (repository != package.metadata.end()) list.add(sourceLabel(), repository->second);
        list.add(homepageLabel(), package.homepage);
        break;
    }
    // For these managers the homepage is the one address used, so releases are found only if it
    // points to GitHub. The switch has no default, which lets a compiler warn when a new manager
    // kind is not handled.
    case ManagerKind::port:
    case ManagerKind::deno:
    case ManagerKind::dotnet:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::gh:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        list.add(homepageLabel(), package.homepage);
        break;
    }
    return list.take();
}

// The registry's base address with "/" appended, ready for a package name. Asking npm for its
// setting is passed in as a callback, so the process starts only if baseAddress() calls it. A
// missing npm or a failed run counts as "no answer" and does not become the record's note.
std::optional<std::string> ReleaseNotesService::npmRegistry() const {
    auto registry =
        NpmRegistry::baseAddress(runner_.environment, context_.homeDirectory, [&]() -> std::optional<std::string> {
            ExecutableLocator locator(runner_.environment, std::vector<std::string>{});
            auto npm = locator.locate("npm");
            if (!npm) return std::nullopt;
            try {
                return runner_.run(*npm, {"config", "get", "registry"}).stdoutString();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    if (!registry) return std::nullopt;
    return *registry + "/";
}

// Chooses the candidates a reader would want to open and tidies their addresses. Downloads and
// archives go first, even if they would pass the later test. The rest must mention changes,
// releases, history or news in title or address, lie on GitHub, or be the homepage.
std::vector<ReleaseNotes::Link> ReleaseNotesService::links(const std::vector<Candidate>& candidates) {
    std::vector<ReleaseNotes::Link> result;
    for (const auto& candidate : candidates) {
        std::string url = text::lowercased(candidate.url);
        if (containsAny(url, {".tar.gz", ".tgz", ".tar.xz", ".tar.bz2", ".zip", ".dmg", ".pkg", "/archive/",
                              "/releases/download/"}))
            continue;
        bool worth = containsAny(text::lowercased(candidate.title + " " + candidate.url),
                                 {"change", "release", "history", "news"}) ||
                     text::contains(candidate.url, gitHubWebHost) || candidate.title == homepageLabel();
        if (!worth) continue;
        std::string normalised = candidate.url;
        if (text::startsWith(normalised, "git+")) normalised.erase(0, 4);
        if (text::startsWith(normalised, "git://")) normalised.replace(0, 6, "https://");
        normalised = dropSuffix(std::move(normalised), ".git");
        result.push_back({candidate.title, std::move(normalised)});
    }
    return result;
}

std::optional<std::string> ReleaseNotesService::gitHubRepository(std::string_view url) {
    std::string host(gitHubWebHost);
    std::size_t at = url.find(host + "/");
    if (at == std::string_view::npos) at = url.find(host + ":");
    if (at == std::string_view::npos) return std::nullopt;
    auto pieces = text::split(url.substr(at + host.size() + 1), "/", true);
    if (pieces.size() < 2) return std::nullopt;
    const std::string& owner = pieces[0];
    std::string name = dropSuffix(dropSuffix(pieces[1], ".git"), "#readme");
    // Cuts off a query or fragment: "cli?tab=readme" becomes "cli". Without either, find_first_of
    // returns npos and the whole name is kept.
    name = name.substr(0, name.find_first_of("#?"));
    if (owner.empty() || name.empty() || owner == "sponsors" || owner == "orgs") return std::nullopt;
    return owner + "/" + name;
}

// ---------------------------------------------------------------------------------------------------------
// Registry answers

std::vector<std::string> ReleaseNotesService::brewURLs(std::string_view answer) {
    json document = parsed(answer);
    std::vector<std::string> urls;
    if (!document.is_object()) return urls;
    for (const char* group : {"formulae", "casks"}) {
        auto entries = document.find(group);
        if (entries == document.end() || !entries->is_array()) continue;
        for (const auto& entry : *entries) {
            auto take = [&](const std::optional<std::string>& url) {
                if (url) urls.push_back(*url);
            };
            take(stringAt(entry, "homepage"));
            take(stringAt(entry, "url"));
            if (const json* links = objectAt(entry, "urls")) {
                for (const char* kind : {"stable", "head"})
                    if (const json* link = objectAt(*links, kind)) take(stringAt(*link, "url"));
            }
        }
    }
    return urls;
}

std::vector<ReleaseNotesService::Candidate> ReleaseNotesService::npmURLs(std::string_view answer) {
    json document = parsed(answer);
    // For an array of results the first one is used. It is copied before the assignment, because
    // it lives inside the document that is being replaced.
    if (document.is_array()) {
        if (document.empty()) return {};
        document = json(document.front());
    }
    std::vector<Candidate> candidates;
    // npm names the field in its answer just as it was requested, so "repository.url" is one flat
    // key here, not an object within an object.
    if (auto url = stringAt(document, "repository.url")) candidates.push_back({sourceLabel(), *url});
    if (auto url = stringAt(document, "homepage")) candidates.push_back({homepageLabel(), *url});
    return candidates;
}

std::vector<ReleaseNotesService::Candidate> ReleaseNotesService::registryURLs(std::string_view answer) {
    json document = parsed(answer);
    std::vector<Candidate> candidates;
    if (!document.is_object()) return candidates;
    std::optional<std::string> repository;
    // A package may state its repository as an object with a "url" or as a plain string; both
    // forms are accepted.
    if (const json* object = objectAt(document, "repository"))
        repository = stringAt(*object, "url");
    else
        repository = stringAt(document, "repository");
    if (repository) candidates.push_back({sourceLabel(), *repository});
    if (auto url = stringAt(document, "homepage")) candidates.push_back({homepageLabel(), *url});
    return candidates;
}

std::vector<ReleaseNotesService::Candidate> ReleaseNotesService::pypiURLs(std::string_view answer) {
    json document = parsed(answer);
    const json* info = objectAt(document, "info");
    if (!info) return {};
    std::vector<Candidate> pairs;
    if (const json* projectURLs = objectAt(*info, "project_urls")) {
        // Only a dictionary of texts counts; one value of another type makes it unusable.
        bool allTexts =
            std::all_of(projectURLs->begin(), projectURLs->end(), [](const json& v) { return v.is_string(); });
        if (allTexts)
            for (const auto& [key, value] : projectURLs->items()) pairs.push_back({key, value.get<std::string>()});
    }
    // Lower values come first: changelogs and release pages, then source code, then the rest.
    // Titles "Docs", "Source" and "Changelog" get 2, 1 and 0 and end up as Changelog, Source,
    // Docs. Equal values are ordered by title.
    auto priority = [](const std::string& key) {
        std::string lower = text::lowercased(key);
        if (containsAny(lower, {"change", "release", "history", "news"})) return 0;
        if (containsAny(lower, {"source", "repo", "code", "github"})) return 1;
        return 2;
    };
    std::stable_sort(pairs.begin(), pairs.end(), [&](const Candidate& a, const Candidate& b) {
        int pa = priority(a.title), pb = priority(b.title);
        return pa != pb ? pa < pb : a.title < b.title;
    });
    // Added after the sort so that it stays last, whatever the project's own titles are.
    if (auto home = stringAt(*info, "home_page")) pairs.push_back({homepageLabel(), *home});
    return pairs;
}

// ---------------------------------------------------------------------------------------------------------
// Release sources

std::optional<ReleaseNotes::Release> ReleaseNotesService::appStore(const std::string& identifier) const {
    std::string base = endpoint("appstore");
    auto id = WebAddress::pathPiece(identifier);
    if (base.empty() || !id) return std::nullopt;
    auto url = validURL(base + "/lookup?id=" + *id);
    if (!url) return std::nullopt;
    auto answer = HTTPClient::getAtMost(*url, maximumDocumentBytes, requestTimeout);
    if (!answer) return std::nullopt;
    return parseAppStore(*answer);
}

std::optional<ReleaseNotes::Release> ReleaseNotesService::parseAppStore(std::string_view answer) {
    json document = parsed(answer);
    if (!document.is_object()) return std::nullopt;
    auto results = document.find("results");
    if (results == document.end() || !results->is_array() || results->empty()) return std::nullopt;
    // One entry that is not an object makes the whole answer unusable; otherwise the first result
    // is taken. A version is required, while a missing or unreadable date just leaves the release
    // without one.
    if (!std::all_of(results->begin(), results->end(), [](const json& r) { return r.is_object(); }))
        return std::nullopt;
    const json& first = results->front();
    auto version = stringAt(first, "version");
    if (!version) return std::nullopt;
    std::optional<Date> date;
    if (auto text = stringAt(first, "currentVersionReleaseDate")) date = dates::parseISO8601(*text);
    return ReleaseNotes::Release{
        *version, std::nullopt, date, stringAt(first, "releaseNotes"), stringAt(first, "trackViewUrl"), false};
}

bool ReleaseNotesService::mayCarryToken(const std::string& url, const std::string& apiBase) {
    auto request = WebAddress::parse(url);
    auto api = WebAddress::parse(apiBase);
    return request && api && request->scheme == "https" && api->scheme == "https" && !api->host.empty() &&
           text::lowercased(request->host) == text::lowercased(api->host);
}

std::vector<ReleaseNotes::Release> ReleaseNotesService::gitHubReleases(const std::string& repository) const {
    std::string base = endpoint("github");
    auto pieces = text::split(repository, "/");
    if (base.empty() || pieces.size() != 2) return {};
    auto owner = WebAddress::pathPiece(pieces[0]);
    auto name = WebAddress::pathPiece(pieces[1]);
    if (!owner || !name) return {};
    // One page of up to 50 releases is requested and no further page follows, so for a project
    // that releases often the older part of the range may be absent.
    auto url = validURL(base + "/repos/" + *owner + "/" + *name + "/releases?per_page=50");
    if (!url) return {};
    HTTPClient::Headers headers{{"Accept", "application/vnd.github+json"}};
    if (auto token = context_.environment.nonEmpty("GITHUB_TOKEN"); token && mayCarryToken(*url, base))
        headers["Authorization"] = "Bearer " + *token;
    auto answer = HTTPClient::getAtMost(*url, maximumDocumentBytes, requestTimeout, headers);
    if (!answer) return {};
    return parseGitHub(*answer);
}

std::vector<ReleaseNotes::Release> ReleaseNotesService::parseGitHub(std::string_view answer) {
    json document = parsed(answer);
    std::vector<ReleaseNotes::Release> releases;
    if (!document.is_array()) return releases;
    // As with the App Store answer, a single entry that is not an object discards the whole list.
    // Within a list of objects, drafts and entries without a tag are skipped individually.
    if (!std::all_of(document.begin(), document.end(), [](const json& r) { return r.is_object(); })) return releases;
    for (const auto& entry : document) {
        auto draft = entry.find("draft");
        if (draft != entry.end() && draft->is_boolean() && draft->get<bool>()) continue;
        auto tag = stringAt(entry, "tag_name");
        if (!tag) continue;
        std::optional<std::string> body = stringAt(entry, "body");
        if (body) {
            std::string text = *body;
            std::size_t at = 0;
            while ((at = text.find("\r\n", at)) != std::string::npos) text.replace(at, 2, "\n");
            // Count user-perceived characters, not bytes; most bodies are far below the limit in bytes.
            if (text.size() > maximumBodyCharacters) {
                auto clusters = graphemeClusters(text);
                if (clusters.size() > maximumBodyCharacters) {
                    clusters.resize(maximumBodyCharacters);
                    text = text::join(clusters, "") + "\n…";
                }
            }
            body = std::move(text);
        }
        std::optional<std::string> title = stringAt(entry, "name");
        // GitHub sends an empty name for an untitled release; it is stored as "no title" so that
        // both cases look alike to whoever reads the record.
        if (title && title->empty()) title.reset();
        std::optional<Date> date;
        if (auto published = stringAt(entry, "published_at")) date = dates::parseISO8601(*published);
        auto prerelease = entry.find("prerelease");
        // A missing flag or one that is not a boolean counts as a normal release; newer() drops
        // the entries marked here.
        bool isPrerelease = prerelease != entry.end() && prerelease->is_boolean() && prerelease->get<bool>();
        releases.push_back({*tag, std::move(title), date, std::move(body), stringAt(entry, "html_url"), isPrerelease});
    }
    return releases;
}

// ---------------------------------------------------------------------------------------------------------
// Versions

std::vector<ReleaseNotes::Release> ReleaseNotesService::newer(const std::vector<ReleaseNotes::Release>& releases,
                                                              const std::string& installed,
                                                              const std::optional<std::string>& newest,
                                                              const std::optional<std::string>& name,
                                                              bool homebrewFormula) {
    // Project tags do not carry Homebrew's revision, so "1.2.0_1" takes part in the comparison as
    // "1.2.0". The upper bound gets the same treatment and stays empty when no latest version is
    // known.
    std::string installedBase = homebrewFormula ? withoutRevision(installed) : installed;
    std::optional<std::string> newestBase;
    if (newest) newestBase = homebrewFormula ? withoutRevision(*newest) : *newest;
    std::vector<ReleaseNotes::Release> kept;
    std::set<std::string> seen;
    for (const auto& release : releases) {
        if (release.isPrerelease) continue;
        if (name && text::contains(release.version, "@") &&
            !text::startsWith(text::lowercased(release.version), text::lowercased(*name) + "@"))
            continue;
        auto version = versionFromTag(release.version);
        if (!version) continue;
        // The installed version is excluded and the newest included. With 1.2.0 installed and
        // 1.4.0 as the newest, releases 1.5.0, 1.4.0, 1.3.0 and 1.2.0 leave 1.4.0 and 1.3.0.
        // Without a newest version there is no upper limit.
        if (!VersionOrder::isNewer(*version, installedBase)) continue;
        if (newestBase && VersionOrder::isNewer(*version, *newestBase)) continue;
        // Tags such as "v1.4.0" and "1.4.0" yield the same version text; the first in the source's
        // order wins. This check comes after the range tests, so only kept releases are
        // remembered.
        if (!seen.insert(*version).second) continue;
        ReleaseNotes::Release copy = release;
        copy.version = *version;
        kept.push_back(std::move(copy));
    }
    // Newest first. The sort is stable, so versions of equal rank keep the order in which the
    // source listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const ReleaseNotes::Release& a, const ReleaseNotes::Release& b) {
        return VersionOrder::isNewer(a.version, b.version);
    });
    return kept;
}

std::optional<std::string> ReleaseNotesService::versionFromTag(std::string_view tag) {
    auto pieces = text::split(tag, "@", true);
    std::string last = pieces.empty() ? std::string(tag) : pieces.back();
    // Static, so the pattern is compiled on the first call and reused for the many tags that
    // follow.
    static const Regex version(R"(\d+(?:\.\d+)+(?:[-+.]?[0-9A-Za-z]+)*)");
    auto match = version.firstMatch(last);
    if (!match) return std::nullopt;
    return match->group();
}

// Removes a Homebrew revision at the end: "1.2.3_1" becomes "1.2.3", while "1_2_beta" stays as it
// is. A text that is nothing but a revision, such as "_1", is returned unchanged, so the result is
// not empty for a version that was not.
std::string ReleaseNotesService::withoutRevision(const std::string& version) {
    static const Regex revision(R"(_\d+$)");
    auto match = revision.firstMatch(version);
    if (!match || match->position() == 0) return version;
    return version.substr(0, match->position());
}

} // namespace brindlewick
