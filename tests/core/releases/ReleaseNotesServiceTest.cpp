/*
 * Checks how release notes for a package are found and put together. The service collects
 * candidate addresses from the package, its manager's program or a registry, derives a GitHub
 * repository or reader links from them, fetches releases, and keeps those between the installed
 * and the latest version. The early tests call the static helpers with literal input; the later
 * ones run urls and notes against a loopback server and fake programs. The three paths through
 * notes are GitHub, the App Store and update feeds, each with its own source name and its own
 * handling of failed requests.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "core/releases/ReleaseNotesService.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Candidate = ReleaseNotesService::Candidate;
using Release = ReleaseNotes::Release;

namespace {

// The result is dereferenced unchecked, so a malformed date literal is a mistake in the test
// itself.
Date notesDate(const char* iso) { return *dates::parseISO8601(iso); }

ManagedPackage notesPackage(ManagerKind manager, const std::string& identifier, const std::string& installed,
                            std::optional<std::string> latest, std::optional<std::string> homepage = std::nullopt,
                            std::map<std::string, std::string> metadata = {}) {
    // Derived rather than passed in: installed "1" with latest "2" is outdated, while equal
    // versions or a missing latest are not.
    bool outdated = latest && *latest != installed;
    return ManagedPackage(manager, identifier, std::nullopt, installed, latest, outdated,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::move(homepage), std::nullopt, false, std::move(metadata));
}

// GitHub, the App Store lookup, the registries and update feeds all point at one loopback server.
void pointAt(const LoopbackServer& services, Context& context) {
    // All services share one server, so the request path alone tells them apart, for example
    // "/pypi/..." from "/api/v1/crates/...".
    for (const char* name : {"github", "appstore", "pypi", "rubygems", "crates", "packagist"})
        context.endpoints[name] = services.base() + "/";
}

// The member order matters: test is built from dir, so dir has to be declared first, and it is
// also destroyed last.
struct NotesFixture {
    TempDir dir;
    TestContext test{dir};
    LoopbackServer services;

    NotesFixture() {
        pointAt(services, test.context);
        // A fixed clock lets the tests compare generatedAt exactly.
        test.context.now = [] { return notesDate("2025-03-10T08:00:00Z"); };
    }
    // This environment goes to the process runner, not into test.context. Variables that the
    // context should hold, such as the token in RepositoryPath, are set there separately before
    // the service is created.
    ReleaseNotesService service(std::map<std::string, std::string> environment = {}) const {
        return ReleaseNotesService(test.context, ProcessRunner(std::move(environment), std::chrono::seconds(10)));
    }
};

// Each entry stands for one rule: a beta tag without the flag, a flagged pre-release, a draft, the
// same version with and without "v", the installed version, tags with a package name before "@", a
// tag without a dot, and an entry without a tag. The order matters too, because tests refer to
// entries by index and the first of two equal versions is kept.
const char* releases = R"([
  {"tag_name":"v1.3.0-beta.1","name":"Beta that is not flagged","body":"b","prerelease":false,
   "html_url":"https://github.com/o/tool/releases/tag/v1.3.0-beta.1"},
  {"tag_name":"v1.3.0","name":"Pre","prerelease":true},
  {"tag_name":"v1.2.5","name":"","draft":true},
  {"tag_name":"v1.2.4","name":"Tool 1.2.4","body":"Fixes\r\nMore","published_at":"2025-03-01T10:00:00Z",
   "html_url":"https://github.com/o/tool/releases/tag/v1.2.4"},
  {"tag_name":"1.2.4","name":"duplicate"},
  {"tag_name":"v1.2.3","name":"installed"},
  {"tag_name":"other@2.0.0"},
  {"tag_name":"TOOL@1.2.4.1"},
  {"tag_name":"v2","name":"no dot"},
  {"name":"no tag"}
])";

} // namespace

TEST(ReleaseNoteLocations, FindsRepositoriesInAddresses) {
    struct Case {
        const char* url;
        std::optional<std::string> repository;
    };
    // A ".git" is cut off only at the very end of the address, so with "#readme" behind it the
    // suffix stays in the name. The host is compared with regard to case, and the first path parts
    // "sponsors" and "orgs" are not taken for owners.
    const Case cases[] = {
        {"https://github.com/BurntSushi/ripgrep", "BurntSushi/ripgrep"},
        {"git+https://github.com/microsoft/TypeScript.git", "microsoft/TypeScript"},
        {"git@github.com:owner/name.git", "owner/name"},
        {"https://github.com/owner/name#readme", "owner/name"},
        {"https://github.com/owner/name?tab=readme-ov-file", "owner/name"},
        {"https://github.com/owner/name.git#readme", "owner/name.git"},
        {"https://github.com/owner/name/archive/v1.0.tar.gz", "owner/name"},
        {"https://github.com/sponsors/someone", std::nullopt},
        {"https://github.com/orgs/company/people", std::nullopt},
        {"https://github.com/owner", std::nullopt},
        {"https://gitlab.com/owner/name", std::nullopt},
        {"https://GitHub.com/owner/name", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReleaseNotesService::gitHubRepository(c.url), c.repository) << c.url;
}

TEST(ReleaseNoteLocations, LinksKeepWhatIsWorthReadingWithNormalisedAddresses) {
    std::vector<Candidate> candidates = {
        {"Homepage", "https://example.org"},
        {"Source", "git+https://github.com/o/tool.git"},
        {"Source", "git://github.com/o/other.git"},
        {"Source", "https://github.com/o/tool/archive/v1.tar.gz"},
        {"Source", "https://example.org/tool-1.0.zip"},
        {"Documentation", "https://docs.example.org"},
        {"Documentation", "https://docs.example.org/release-notes"},
        {"Changelog", "https://example.org/CHANGES.md"},
        {"Tracker", "https://example.org/news"},
    };
    EXPECT_EQ(ReleaseNotesService::links(candidates),
              (std::vector<ReleaseNotes::Link>{{"Homepage", "https://example.org"},
                                               {"Source", "https://github.com/o/tool"},
                                               {"Source", "https://github.com/o/other"},
                                               {"Documentation", "https://docs.example.org/release-notes"},
                                               {"Changelog", "https://example.org/CHANGES.md"},
                                               {"Tracker", "https://example.org/news"}}));
    // The label that lets a plain address through is compared in the current language. In German
    // that is "Website", so a candidate labelled "Homepage" is dropped here although it is kept in
    // English.
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(ReleaseNotesService::links({{"Homepage", "https://example.org"}, {"Website", "https://example.com"}}),
              (std::vector<ReleaseNotes::Link>{{"Website", "https://example.com"}}));
    // The override is set through a static call and would otherwise carry over into the tests that
    // run next.
    L10n::setOverride(std::nullopt);
}

TEST(ReleaseNoteLocations, RegistryAnswersBecomeCandidates) {
    // The order is fixed: formulae before casks, and within a formula the homepage, the stable
    // archive and then the head repository.
    EXPECT_EQ(ReleaseNotesService::brewURLs(R"({"formulae":[{"homepage":"https://h","urls":{"stable":{"url":
        "https://s.tar.gz"},"head":{"url":"https://github.com/o/r.git"}}}],"casks":[{"homepage":"https://c",
        "url":"https://c.dmg"}]})"),
              (std::vector<std::string>{"https://h", "https://s.tar.gz", "https://github.com/o/r.git", "https://c",
                                        "https://c.dmg"}));
    // A homepage that is not a string is skipped without losing the repository beside it. The
    // answer is an array here, while the fake npm further down prints a single object; both forms
    // have to work.
    EXPECT_EQ(ReleaseNotesService::npmURLs(R"([{"repository.url":"git+https://github.com/o/r.git","homepage":3}])"),
              (std::vector<Candidate>{{"Source", "git+https://github.com/o/r.git"}}));
    // The repository may be plain text or an object with a url. The text is passed on as it
    // stands, so the short form "github:o/r" is not expanded at this stage.
    EXPECT_EQ(ReleaseNotesService::registryURLs(R"({"repository":"github:o/r","homepage":"https://h"})"),
              (std::vector<Candidate>{{"Source", "github:o/r"}, {"Homepage", "https://h"}}));
    EXPECT_EQ(ReleaseNotesService::registryURLs(R"({"repository":{"type":"git","url":"https://g"}})"),
              (std::vector<Candidate>{{"Source", "https://g"}}));
    // The result follows the service's own order, not that of the document: the changelog comes
    // first although "Source" is listed before it. The separate home_page field comes after the
    // project addresses.
    EXPECT_EQ(ReleaseNotesService::pypiURLs(R"({"info":{"project_urls":{"Source":"https://s","Changelog":"https://c",
        "Documentation":"https://d","Homepage":"https://h"},"home_page":"https://hp"}})"),
              (std::vector<Candidate>{{"Changelog", "https://c"},
                                      {"Source", "https://s"},
                                      {"Documentation", "https://d"},
                                      {"Homepage", "https://h"},
                                      {"Homepage", "https://hp"}}));
    // Some of these are valid JSON of the wrong shape, such as "[]" and "null". They must give an
    // empty list just as unreadable text does, without an exception.
    for (const char* unusable : {"", "not json", "[]", R"({"info":[]})", "null"}) {
        EXPECT_TRUE(ReleaseNotesService::brewURLs(unusable).empty()) << unusable;
        EXPECT_TRUE(ReleaseNotesService::npmURLs(unusable).empty()) << unusable;
        EXPECT_TRUE(ReleaseNotesService::registryURLs(unusable).empty()) << unusable;
        EXPECT_TRUE(ReleaseNotesService::pypiURLs(unusable).empty()) << unusable;
    }
}

TEST(ReleaseNoteLocations, EachManagerAsksItsOwnSource) {
    NotesFixture f;
    // The path is in the normalised spelling: the package below is called "Black_Formatter" and
    // has to be asked for as "black-formatter".
    f.services.answer("/pypi/black-formatter/json",
                      R"({"info":{"project_urls":{"Source":"https://github.com/psf/black","Changelog":"https://c"},
                          "home_page":"https://github.com/psf/black"}})");
    f.services.answer("/api/v1/gems/rails.json",
                      R"({"changelog_uri":"https://c","source_code_uri":"https://s","homepage_uri":"https://h"})");
    f.services.answer("/api/v1/crates/ripgrep", R"({"crate":{"repository":"https://github.com/BurntSushi/ripgrep",
                      "homepage":"https://github.com/BurntSushi/ripgrep"}})");
    f.services.answer("/p2/psy/psysh.json",
                      R"({"packages":{"psy/psysh":[{"source":{"url":"https://github.com/bobthecow/psysh.git"},
                          "homepage":"https://psysh.org"}]}})");
    // The scope's slash is written plainly here, whereas the request sends it as "%2f", as the
    // list of targets at the end shows.
    f.services.answer("/registry/@scope/name/latest", R"({"repository":{"url":"git+https://github.com/s/n.git"}})");
    FakeProgram brew(f.dir / "bin", "brew");
    brew.on("info --json=v2 --formula wget",
            {R"({"formulae":[{"homepage":"https://www.gnu.org/software/wget/","urls":{"stable":
                {"url":"https://ftp.gnu.org/gnu/wget/wget-1.25.0.tar.gz"}}}]})"});
    FakeProgram npm(f.dir / "bin", "npm");
    npm.on("view typescript repository.url homepage --json",
           {R"({"repository.url":"git+https://github.com/microsoft/TypeScript.git",
                "homepage":"https://www.typescriptlang.org/"})"});

    struct Case {
        ManagedPackage package;
        // Path of the manager's program. Without it, brew falls back on the homepage the package
        // already carries, and npm yields nothing at all.
        std::optional<std::filesystem::path> executable;
        std::vector<Candidate> candidates;
    };
    // An address that turns up twice is listed once: black names its repository as source and as
    // homepage, and just the source remains. The same holds for the wget homepage, which both the
    // package and brew report. An unknown crate is answered with 404 and counts as having no
    // candidates, not as a failure. For go and vscode the source comes from the package's
    // metadata, without a request.
    const Case cases[] = {
        {notesPackage(ManagerKind::brew, "wget", "1", "2", "https://www.gnu.org/software/wget/"),
         std::nullopt,
         {{"Homepage", "https://www.gnu.org/software/wget/"}}},
        {notesPackage(ManagerKind::brew, "wget", "1", "2", "https://www.gnu.org/software/wget/"),
         brew.path(),
         {{"Homepage", "https://www.gnu.org/software/wget/"},
          {"Source", "https://ftp.gnu.org/gnu/wget/wget-1.25.0.tar.gz"}}},
        {notesPackage(ManagerKind::npm, "typescript", "1", "2", "https://ignored"), std::nullopt, {}},
        {notesPackage(ManagerKind::npm, "typescript", "1", "2"),
         npm.path(),
         {{"Source", "git+https://github.com/microsoft/TypeScript.git"},
          {"Homepage", "https://www.typescriptlang.org/"}}},
        {notesPackage(ManagerKind::pnpm, "@scope/name", "1", "2"),
         std::nullopt,
         {{"Source", "git+https://github.com/s/n.git"}}},
        {notesPackage(ManagerKind::pip, "Black_Formatter", "1", "2", "https://ignored"),
         std::nullopt,
         {{"Changelog", "https://c"}, {"Source", "https://github.com/psf/black"}}},
        {notesPackage(ManagerKind::gem, "rails", "1", "2"),
         std::nullopt,
         {{"Changelog", "https://c"}, {"Source", "https://s"}, {"Homepage", "https://h"}}},
        {notesPackage(ManagerKind::cargo, "ripgrep", "1", "2"),
         std::nullopt,
         {{"Source", "https://github.com/BurntSushi/ripgrep"}}},
        {notesPackage(ManagerKind::composer, "psy/psysh", "1", "2"),
         std::nullopt,
         {{"Source", "https://github.com/bobthecow/psysh.git"}, {"Homepage", "https://psysh.org"}}},
        {notesPackage(ManagerKind::cargo, "unknown-crate", "1", "2"), std::nullopt, {}},
        {notesPackage(ManagerKind::go, "gopls", "1", "2", "https://h", {{"module", "golang.org/x/tools/gopls"}}),
         std::nullopt,
         {{"Source", "https://golang.org/x/tools/gopls"}, {"Homepage", "https://h"}}},
        {notesPackage(ManagerKind::vscode, "ms.python", "1", "2", std::nullopt,
                      {{"repository", "https://github.com/m/p"}}),
         std::nullopt,
         {{"Source", "https://github.com/m/p"}}},
        {notesPackage(ManagerKind::port, "zlib", "1", "2", "https://zlib.net"),
         std::nullopt,
         {{"Homepage", "https://zlib.net"}}},
        // Names that would change the address or act as an option ask nothing.
        {notesPackage(ManagerKind::cargo, "..", "1", "2"), std::nullopt, {}},
        {notesPackage(ManagerKind::brew, "--force", "1", "2"), brew.path(), {}},
    };
    // The registry address comes from npm's own variable, so the pnpm case reaches the loopback
    // server below "/registry".
    ReleaseNotesService service = f.service({{"npm_config_registry", f.services.base() + "/registry"}});
    for (const auto& c : cases) EXPECT_EQ(service.urls(c.package, c.executable), c.candidates) << c.package.id();
    // Three cases use brew but just one may start it: the first has no program path, and the name
    // "--force" must be turned away before the program runs.
    EXPECT_EQ(brew.calls().size(), 1u);

    std::vector<std::string> targets;
    for (const auto& seen : f.services.requests()) targets.push_back(seen.target);
    // The complete list in the order of the cases. It also proves what was not asked: there is no
    // request for the crate named "..", none for npm without its program, and none for go, vscode
    // or port.
    EXPECT_EQ(targets, (std::vector<std::string>{"/registry/@scope%2fname/latest", "/pypi/black-formatter/json",
                                                 "/api/v1/gems/rails.json", "/api/v1/crates/ripgrep",
                                                 "/p2/psy/psysh.json", "/api/v1/crates/unknown-crate"}));
}

TEST(ReleaseNoteLocations, FailedProgramsAndRequestsThrow) {
    NotesFixture f;
    // A server error is kept apart from a missing entry: 500 throws HTTPError, while the 404 for
    // an unknown crate in the test above just gives an empty list.
    f.services.answer("/api/v1/crates/broken", "", 500);
    FakeProgram brew(f.dir / "bin", "brew");
    brew.otherwise({"", "Error: No available formula\n", 1});
    ReleaseNotesService service = f.service();
    EXPECT_THROW(service.urls(notesPackage(ManagerKind::cargo, "broken", "1", "2"), std::nullopt), HTTPError);
    // The homepage of the package is no fallback once brew has been started and has failed; the
    // error reaches the caller.
    EXPECT_THROW(service.urls(notesPackage(ManagerKind::brew, "gone", "1", "2", "https://h"), brew.path()),
                 ProcessError);
}

TEST(ReleaseNotesService, ReadsReleaseAnswers) {
    auto github = ReleaseNotesService::parseGitHub(releases);
    ASSERT_EQ(github.size(), 8u) << "the draft and the release without a tag are left out";
    // parseGitHub keeps the tag with its "v", which is removed later by the version filter. Line
    // ends in the body change from "\r\n" to "\n".
    EXPECT_EQ(github[2], (Release{"v1.2.4", "Tool 1.2.4", notesDate("2025-03-01T10:00:00Z"), "Fixes\nMore",
                                  "https://github.com/o/tool/releases/tag/v1.2.4", false}));
    EXPECT_TRUE(github[1].isPrerelease);
    EXPECT_EQ(github[3].title, "duplicate");

    std::string exact(6000, 'x');
    // The limit is 6000 characters, not bytes. This text has 6001 characters in 6002 bytes; the
    // cut comes after the "é", which stays whole, and a newline with an ellipsis marks it. A body
    // of exactly 6000 characters stays unchanged.
    std::string longer = std::string(5999, 'x') + "é" + "y";
    auto bodies = ReleaseNotesService::parseGitHub(
        json::array({{{"tag_name", "1.0"}, {"body", exact}}, {{"tag_name", "1.1"}, {"body", longer}}}).dump());
    EXPECT_EQ(bodies[0].body, exact);
    EXPECT_EQ(bodies[1].body, std::string(5999, 'x') + "é\n…");
    // A single element that is not an object makes the whole answer unusable, including the valid
    // release before it.
    for (const char* unusable : {"{}", "not json", R"([{"tag_name":"1.0"}, 3])"})
        EXPECT_TRUE(ReleaseNotesService::parseGitHub(unusable).empty()) << unusable;

    EXPECT_EQ(ReleaseNotesService::parseAppStore(R"({"results":[{"version":"15.1","releaseNotes":"Bug fixes",
        "currentVersionReleaseDate":"2025-02-01T08:00:00Z","trackViewUrl":"https://apps.apple.com/app/id1"}]})"),
              (Release{"15.1", std::nullopt, notesDate("2025-02-01T08:00:00Z"), "Bug fixes",
                       "https://apps.apple.com/app/id1", false}));
    // The version has to be a string: the number 15 gives nullopt, as does an empty result list.
    for (const char* unusable : {R"({"results":[]})", R"({"results":[{"version":15}]})", "[]", "<html>"})
        EXPECT_EQ(ReleaseNotesService::parseAppStore(unusable), std::nullopt) << unusable;
}

TEST(ReleaseNotesService, VersionFilterKeepsTheRangeNewestFirst) {
    auto github = ReleaseNotesService::parseGitHub(releases);
    auto versions = [](const std::vector<Release>& list) {
        std::vector<std::string> result;
        for (const auto& release : list) result.push_back(release.version);
        return result;
    };
    EXPECT_EQ(versions(ReleaseNotesService::newer(github, "1.2.3_1", std::string("1.3.0"), std::string("tool"))),
              (std::vector<std::string>{"1.3.0-beta.1", "1.2.4.1", "1.2.4"}));
    // The latest version loses its revision as well, so 1.2.4 lies within the range. Of the two
    // entries for it the first one is kept, which is the one with the full notes.
    EXPECT_EQ(ReleaseNotesService::newer(github, "1.2.3", std::string("1.2.4_1"), std::nullopt)[0].title, "Tool 1.2.4");
    // Without a latest version there is no upper end, so 2.0.0 is included. The package name is
    // now "other", which shuts out the tag that starts with "TOOL@".
    EXPECT_EQ(versions(ReleaseNotesService::newer(github, "1.2.3", std::nullopt, std::string("other"))),
              (std::vector<std::string>{"2.0.0", "1.3.0-beta.1", "1.2.4"}));

    struct Case {
        const char* tag;
        std::optional<std::string> version;
    };
    // The version begins at the first digit after any prefix and needs a dot, so "v2" gives
    // nothing. Pre-release and build suffixes are kept.
    for (const Case& c : {Case{"v1.2.3", "1.2.3"}, Case{"tool@v2.0.1-rc.1", "2.0.1-rc.1"}, Case{"v2", std::nullopt},
                          Case{"release-1.10+build.5", "1.10+build.5"}, Case{"@", std::nullopt}})
        EXPECT_EQ(ReleaseNotesService::versionFromTag(c.tag), c.version) << c.tag;
    EXPECT_EQ(ReleaseNotesService::withoutRevision("1.2.3_1"), "1.2.3");
    // A lone underscore has no digits after it and is returned unchanged.
    EXPECT_EQ(ReleaseNotesService::withoutRevision("_"), "_");
    // Only a trailing "_" with digits is a revision.
    EXPECT_EQ(ReleaseNotesService::withoutRevision("1.2_1_beta"), "1.2_1_beta");
    EXPECT_EQ(ReleaseNotesService::withoutRevision("1.2_rc"), "1.2_rc");
}

TEST(ReleaseNotesService, TheTokenGoesOnlyToTheAPIHostOverHTTPS) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.github.com/repos/o/r/releases?per_page=50", true},
        {"https://API.GitHub.com/repos/o/r/releases", true},
        {"http://api.github.com/repos/o/r/releases", false},
        {"https://api.github.com.example.net/repos", false},
        {"https://example.net/?https://api.github.com", false},
        {"https://api.github.com@example.net/repos", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReleaseNotesService::mayCarryToken(c.url, "https://api.github.com"), c.allowed) << c.url;
    // Matching the configured endpoint is not enough without https. This is also why the requests
    // to the loopback server in RepositoryPath carry no token.
    EXPECT_FALSE(ReleaseNotesService::mayCarryToken("http://127.0.0.1:1/repos", "http://127.0.0.1:1"));
}

TEST(ReleaseNotesService, RepositoryPath) {
    NotesFixture f;
    // Without a token in the context, the check for a missing Authorization header further down
    // would prove nothing.
    f.test.context.environment.set("GITHUB_TOKEN", "secret-token");
    f.services.answer("/repos/o/tool/releases", releases);
    f.services.answer("/repos/o/empty/releases", "[]");
    f.services.answer("/repos/o/failing/releases", "{}", 403);
    // Apart from its size this is a valid empty array. The two brackets push it two bytes over the
    // limit.
    f.services.answer("/repos/o/huge/releases",
                      "[" + std::string(ReleaseNotesService::maximumDocumentBytes, ' ') + "]");
    ReleaseNotesService service = f.service();
    const std::string noneInRange = "The project publishes no GitHub release for these versions – see the links.";

    struct Case {
        ManagedPackage package;
        // Names the repository that was asked, even if the request failed. It stays empty when no
        // repository was found or when just the Homebrew revision changed.
        std::optional<std::string> source;
        std::vector<std::string> versions;
        std::vector<ReleaseNotes::Link> links;
        // Expected explanation for the reader. It is also missing when the project has no releases
        // at all, since the link to its releases page is then shown instead.
        std::optional<std::string> note;
    };
    // An empty list, a 404 and an oversized answer end alike: no releases, no note, but the link
    // to the releases page. A 403 instead gives a note with the host and the status, and that link
    // is left out. When releases exist but none lies in the range, the note says so. A homepage
    // that already is the releases page is not listed a second time. The rebuilt package gets
    // neither source nor links, although it has a homepage.
    const Case cases[] = {
        {notesPackage(ManagerKind::brew, "tool", "1.2.3", "1.2.4_1", "https://github.com/o/tool"),
         "github:o/tool",
         {"1.2.4"},
         {{"All releases on GitHub", "https://github.com/o/tool/releases"}, {"Homepage", "https://github.com/o/tool"}},
         std::nullopt},
        {notesPackage(ManagerKind::brew, "tool", "1.2.4", "1.2.4", "https://github.com/o/tool/releases"),
         "github:o/tool",
         {},
         {{"Homepage", "https://github.com/o/tool/releases"}},
         noneInRange},
        {notesPackage(ManagerKind::brew, "empty", "1.0", "1.1", "https://github.com/o/empty"),
         "github:o/empty",
         {},
         {{"All releases on GitHub", "https://github.com/o/empty/releases"},
          {"Homepage", "https://github.com/o/empty"}},
         std::nullopt},
        {notesPackage(ManagerKind::brew, "gone", "1.0", "1.1", "https://github.com/o/gone"),
         "github:o/gone",
         {},
         {{"All releases on GitHub", "https://github.com/o/gone/releases"}, {"Homepage", "https://github.com/o/gone"}},
         std::nullopt},
        {notesPackage(ManagerKind::brew, "huge", "1.0", "1.1", "https://github.com/o/huge"),
         "github:o/huge",
         {},
         {{"All releases on GitHub", "https://github.com/o/huge/releases"}, {"Homepage", "https://github.com/o/huge"}},
         std::nullopt},
        {notesPackage(ManagerKind::brew, "failing", "1.0", "1.1", "https://github.com/o/failing"),
         "github:o/failing",
         {},
         {{"Homepage", "https://github.com/o/failing"}},
         "127.0.0.1 could not be reached: HTTP 403"},
        {notesPackage(ManagerKind::brew, "plain", "1.0", "1.1", "https://example.org"),
         std::nullopt,
         {},
         {{"Homepage", "https://example.org"}},
         "No release notes in a known format – see the links."},
        {notesPackage(ManagerKind::port, "nothing", "1.0", "1.1"),
         std::nullopt,
         {},
         {},
         "No release notes found for this package."},
        {notesPackage(ManagerKind::brew, "rebuilt", "1.2.3_1", "1.2.3_2", "https://github.com/o/tool"),
         std::nullopt,
         {},
         {},
         "Only Homebrew rebuilt its package (1.2.3_1 → 1.2.3_2) – the program itself did not change."},
        // A cask's version such as 2023_01 carries no Homebrew revision: a new date is a new release.
        {notesPackage(ManagerKind::cask, "dated", "2023_01", "2023_02", "https://example.org"),
         std::nullopt,
         {},
         {{"Homepage", "https://example.org"}},
         "No release notes in a known format – see the links."},
    };
    for (const auto& c : cases) {
        // No program path is passed, so the repository has to come from the homepage of the
        // package.
        ReleaseNotes notes = service.notes(c.package, std::nullopt);
        SCOPED_TRACE(c.package.id());
        EXPECT_EQ(notes.packageId, c.package.id());
        // The installed version is reported with its revision, such as "1.2.3_1", although
        // comparisons ignore that part.
        EXPECT_EQ(notes.installedVersion, c.package.installedVersion);
        EXPECT_EQ(notes.generatedAt, notesDate("2025-03-10T08:00:00Z"));
        EXPECT_EQ(notes.source, c.source);
        std::vector<std::string> versions;
        for (const auto& release : notes.releases) versions.push_back(release.version);
        EXPECT_EQ(versions, c.versions);
        EXPECT_EQ(notes.links, c.links);
        EXPECT_EQ(notes.note, c.note);
    }
    auto seen = f.services.requests();
    ASSERT_FALSE(seen.empty());
    // The answers above are registered without a query, so the page size shows up only in the
    // recorded target.
    EXPECT_EQ(seen[0].target, "/repos/o/tool/releases?per_page=50");
    for (const auto& request : seen) {
        EXPECT_EQ(request.headers.count("Authorization"), 0u) << "no token over plain http";
        EXPECT_EQ(request.headers.find("Accept")->second, "application/vnd.github+json");
    }

    L10n::setOverride(AppLanguage::de);
    // The same service object is used again: the language is looked up when the notes are made,
    // not when the service is created.
    ReleaseNotes german = service.notes(
        notesPackage(ManagerKind::brew, "tool", "1.2.4", "1.2.4", "https://github.com/o/tool"), std::nullopt);
    EXPECT_EQ(german.links[0], (ReleaseNotes::Link{"Alle Releases auf GitHub", "https://github.com/o/tool/releases"}));
    EXPECT_EQ(german.note, "Das Projekt veröffentlicht für diese Versionen kein GitHub-Release – siehe Links.");
    EXPECT_EQ(service.notes(notesPackage(ManagerKind::port, "x", "1", "2"), std::nullopt).note,
              "Für dieses Paket wurden keine Release Notes gefunden.");
    L10n::setOverride(std::nullopt);
}

TEST(ReleaseNotesService, AppStorePath) {
    NotesFixture f;
    ReleaseNotesService service = f.service();
    // Registering "/lookup" again replaces the earlier answer, which lets one service see the
    // store change between calls.
    auto store = [&](const char* version) {
        f.services.answer("/lookup", std::string(R"({"resultCount":1,"results":[{"version":")") + version +
                                         R"(","releaseNotes":"Faster","trackViewUrl":"https://apps.apple.com/x"}]})");
    };
    store("15.1");
    ReleaseNotes newer = service.notes(notesPackage(ManagerKind::mas, "497799835", "15.0", "15.1"), std::nullopt);
    EXPECT_EQ(newer.source, "appstore");
    ASSERT_EQ(newer.releases.size(), 1u);
    EXPECT_EQ(newer.releases[0].body, "Faster");
    // The link is built from the package identifier; the trackViewUrl of the answer is not used
    // for it.
    EXPECT_EQ(newer.links, (std::vector<ReleaseNotes::Link>{{"App Store", "https://apps.apple.com/app/id497799835"}}));
    EXPECT_EQ(newer.note, std::nullopt);
    EXPECT_EQ(f.services.requests().back().target, "/lookup?id=497799835");

    store("15.0");
    ReleaseNotes same = service.notes(notesPackage(ManagerKind::mas, "497799835", "15.0", "15.0"), std::nullopt);
    // An answer that offers nothing newer still counts as a source, so there is neither a release
    // nor a note.
    EXPECT_EQ(same.source, "appstore");
    EXPECT_TRUE(same.releases.empty());
    EXPECT_EQ(same.note, std::nullopt);

    store("16");
    EXPECT_TRUE(service.notes(notesPackage(ManagerKind::mas, "1", "15.0", std::nullopt), std::nullopt).releases.empty())
        << "a store version without a dot is no release";

    f.services.answer("/lookup", R"({"resultCount":0,"results":[]})");
    EXPECT_EQ(service.notes(notesPackage(ManagerKind::mas, "1", "1.0", std::nullopt), std::nullopt).note,
              "No release notes found for this package.");
    f.services.answer("/lookup", "", 503);
    ReleaseNotes failed = service.notes(notesPackage(ManagerKind::mas, "1", "1.0", std::nullopt), std::nullopt);
    EXPECT_EQ(failed.note, "127.0.0.1 could not be reached: HTTP 503");
    // Unlike a failed GitHub request, which keeps its source, a failed store lookup leaves the
    // source empty.
    EXPECT_EQ(failed.source, std::nullopt);
}

TEST(ReleaseNotesService, UpdateFeedPathWithAGivenFeedAddress) {
    NotesFixture f;
    ReleaseNotesService service = f.service();
    // The namespace address is just "s", so the elements have to be recognised without the address
    // that feeds usually declare.
    const std::string feed = R"(<?xml version="1.0"?><rss xmlns:sparkle="s"><channel>
<item><title>3.0 beta</title><sparkle:channel>beta</sparkle:channel><sparkle:version>3.0</sparkle:version></item>
<item><title>2.1</title><sparkle:shortVersionString>2.1</sparkle:shortVersionString>
  <description>&lt;p&gt;New &lt;b&gt;things&lt;/b&gt;&lt;/p&gt;</description></item>
<item><title>2.0</title><sparkle:shortVersionString>2.0</sparkle:shortVersionString></item>
</channel></rss>)";
    f.services.answer("/feed.xml", feed);
    f.services.answer("/broken.xml", "<html>Service unavailable");
    // The items are the same as in the readable feed; the document type declaration alone makes
    // the difference.
    f.services.answer("/doctype.xml",
                      R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x "2.1">]>)" + feed.substr(feed.find("<rss")));
    // The blanks alone reach the limit, so the feed in front of them takes the document over it.
    f.services.answer("/huge.xml", feed + std::string(ReleaseNotesService::maximumDocumentBytes, ' '));
    f.services.answer("/down.xml", "", 500);
    // A missing path leaves the metadata entry out altogether, which is not the same as an entry
    // with an unusable address; both cases are checked below.
    auto app = [&](std::optional<std::string> feedPath) {
        std::map<std::string, std::string> metadata;
        if (feedPath) metadata["sparkleFeed"] = *feedPath;
        return notesPackage(ManagerKind::app, "/Applications/Foo.app", "2.0", "2.1", std::nullopt, metadata);
    };
    const std::string notFound = "No release notes found for this package.";

    ReleaseNotes read = service.notes(app(f.services.base() + "/feed.xml"), std::nullopt);
    EXPECT_EQ(read.source, "sparkle");
    // The beta is left out because of its channel and 2.0 because it is installed. The description
    // is decoded first and then loses its tags: "&lt;b&gt;things" becomes "<b>things" and finally
    // "things".
    EXPECT_EQ(read.releases, (std::vector<Release>{{"2.1", "2.1", std::nullopt, "New things", std::nullopt, false}}));
    EXPECT_TRUE(read.links.empty());
    EXPECT_EQ(read.note, std::nullopt);

    // A page that was fetched but is no feed still names the source and gives no note.
    ReleaseNotes broken = service.notes(app(f.services.base() + "/broken.xml"), std::nullopt);
    EXPECT_EQ(broken.source, "sparkle");
    EXPECT_TRUE(broken.releases.empty());
    EXPECT_EQ(broken.note, std::nullopt);

    // These three are treated as if there were no feed at all: the source stays empty and the
    // usual note for a package without release notes appears.
    for (const char* path : {"/doctype.xml", "/huge.xml", "/missing.xml"}) {
        ReleaseNotes nothing = service.notes(app(f.services.base() + path), std::nullopt);
        EXPECT_EQ(nothing.source, std::nullopt) << path;
        EXPECT_EQ(nothing.note, notFound) << path;
    }
    EXPECT_EQ(service.notes(app(std::nullopt), std::nullopt).note, notFound);
    // An address that cannot be parsed ends the same way as a missing one and does not throw.
    EXPECT_EQ(service.notes(app("not a url"), std::nullopt).note, notFound);
    // A server error is reported with host and status, whereas the 404 for "/missing.xml" above is
    // not.
    EXPECT_EQ(service.notes(app(f.services.base() + "/down.xml"), std::nullopt).note,
              "127.0.0.1 could not be reached: HTTP 500");
}
