/*
 * Checks how the adapter lists gh extensions found on disk, looks up newer versions, searches for
 * extensions and words gh command lines. The fixture fills a temporary home, and the listing tests
 * read it through `packages()`. The scan test adds a loopback HTTP server for releases and real
 * git for commits, so both lookup paths run without a network. Messages depend on the `L10n`
 * override, which is shared by the whole process, so tests that compare wording set it first and
 * clear it at their end.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "../GitFixture.hpp"
#include "LoopbackServer.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/util/DocumentError.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using testing::Git;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
using Args = std::vector<std::string>;
using Metadata = std::map<std::string, std::string>;

// The GitHub CLI's extensions folder in a temporary home: a link, release binaries with manifests, git clones
// whose remotes git rewrites to local repositories (so `git ls-remote` runs for real without a network).
struct Extensions {
    // Must stay the first member: members are initialised in declaration order, and `git`,
    // `folder` and `remotes` are all built from `dir`.
    TempDir dir;
    Git git{dir};
    fs::path folder = dir / "home/.local/share/gh/extensions";
    fs::path remotes = dir / "remotes";

    // A clone of remotes/<owner>/<name>.git whose origin reads https://example.invalid/<owner>/<name>.git.
    fs::path clone(const std::string& owner, const std::string& name) {
        fs::path origin = remotes / owner / (name + ".git");
        git.makeRepository(origin);
        // Cloning goes through the local path because example.invalid can never resolve; the
        // address the adapter will read is put in afterwards.
        git(folder, {"clone", "-q", origin.string(), name});
        git(folder / name, {"remote", "set-url", "origin", "https://example.invalid/" + owner + "/" + name + ".git"});
        // Handed back so that a test can add commits to the origin after cloning, which leaves the
        // clone behind.
        return origin;
    }

    Extensions() {
        // The folder has to exist before the link is made, since `create_symlink` does not create
        // parent folders.
        fs::create_directories(folder);
        // Lies outside the extensions folder and carries an owner and a tag on purpose: the
        // listing must show neither `someone` nor `9` for the linked extension.
        dir.write("src/foo/manifest.yml", "owner: someone\nname: gh-foo\ntag: v9\n");
        fs::create_symlink(dir / "src/foo", folder / "gh-foo");
        dir.write("home/.local/share/gh/extensions/gh-bar/manifest.yml",
                  "owner: cli\nname: gh-bar\nhost: github.com\ntag: v2.1.0\nispinned: true\n");
        // Has neither owner nor tag, and spells its pin flag with a capital; the listing is
        // expected to report it as unpinned.
        dir.write("home/.local/share/gh/extensions/gh-noowner/manifest.yml", "name: 'gh-noowner'\nispinned: True\n");
        // This folder and the loose file below must not turn up in the listing, which the exact id
        // list in the first test proves.
        dir.write("home/.local/share/gh/extensions/gh-plain/README", "neither manifest nor clone\n");
        dir.write("home/.local/share/gh/extensions/notes.txt", "not an extension\n");
    }
};

// Keys are names without the `gh-` prefix, such as `bar` for `gh-bar`. Of two packages with one
// name the first is kept. Callers use `at()`, so a missing extension throws and fails the test.
std::map<std::string, ManagedPackage> byName(const std::vector<ManagedPackage>& packages) {
    std::map<std::string, ManagedPackage> result;
    for (const auto& package : packages) result.emplace(package.name, package);
    return result;
}

TEST(GhExtensionAdapter, ListsLinksBinariesAndClones) {
    Extensions fixture;
    fixture.clone("owner", "gh-baz");
    // Creates an empty file: the pin is read from the file's name, so `.pin-v1.2.3` yields
    // `pinnedTo` = `v1.2.3`.
    std::ofstream(fixture.folder / "gh-baz/.pin-v1.2.3");
    std::string commit = fixture.git(fixture.folder / "gh-baz", {"rev-parse", "HEAD"});

    auto packages = GhExtensionAdapter::packages(fixture.folder);
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.id());
    // The order follows the folder names, not the ids, which is why `gh:owner/gh-baz` comes before
    // `gh:gh-foo`. The owner is part of an id only where a manifest or remote gives one; otherwise
    // the folder name stands alone.
    EXPECT_EQ(ids, (Args{"gh:cli/gh-bar", "gh:owner/gh-baz", "gh:gh-foo", "gh:gh-noowner"}));
    auto extensions = byName(packages);

    const auto& bar = extensions.at("bar");
    // The leading `v` is dropped for the version, while the metadata below keeps the tag as
    // written, `v2.1.0`.
    EXPECT_EQ(bar.installedVersion, "2.1.0");
    EXPECT_EQ(bar.pin, ManagedPackage::PinState::native);
    EXPECT_EQ(bar.homepage, "https://github.com/cli/gh-bar");
    EXPECT_EQ(bar.metadata, (Metadata{{"path", (fixture.folder / "gh-bar").string()},
                                      {"command", "bar"},
                                      {"kind", "binary"},
                                      {"tag", "v2.1.0"},
                                      {"host", "github.com"}}));

    const auto& baz = extensions.at("baz");
    // A clone has no tag to show, so its version is the first seven characters of the commit; the
    // full hash stays in the metadata.
    EXPECT_EQ(baz.installedVersion, commit.substr(0, 7));
    EXPECT_EQ(baz.pin, ManagedPackage::PinState::native);
    EXPECT_EQ(baz.homepage, "https://example.invalid/owner/gh-baz");
    EXPECT_EQ(baz.metadata.at("commit"), commit);
    EXPECT_EQ(baz.metadata.at("pinnedTo"), "v1.2.3");
    EXPECT_EQ(baz.metadata.at("remote"), "https://example.invalid/owner/gh-baz.git");

    // A link stays local even when its target holds a manifest.
    const auto& foo = extensions.at("foo");
    EXPECT_EQ(foo.installedVersion, "local");
    // Compared in canonical form because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(foo.metadata.at("target"), fs::canonical(fixture.dir / "src/foo").string());

    const auto& noOwner = extensions.at("noowner");
    // Without a tag the version becomes a dash, and without an owner no homepage can be put
    // together.
    EXPECT_EQ(noOwner.installedVersion, "–");
    EXPECT_EQ(noOwner.homepage, std::nullopt);
    EXPECT_EQ(noOwner.pin, ManagedPackage::PinState::unpinned);

    // A folder that does not exist means no extensions, not an error.
    EXPECT_TRUE(GhExtensionAdapter::packages(fixture.dir / "nowhere").empty());
}

TEST(GhExtensionAdapter, ReadsTheManifestsTopLevelScalars) {
    const std::pair<const char*, Metadata> valid[] = {
        {"owner: cli\nname: gh-bar\nhost: github.com\ntag: v2.1.0\nispinned: true\npath: /x/gh-bar\n",
         {{"owner", "cli"},
          {"name", "gh-bar"},
          {"host", "github.com"},
          {"tag", "v2.1.0"},
          {"ispinned", "true"},
          {"path", "/x/gh-bar"}}},
        {"owner: \"cli\" # quoted\nname: 'gh-x'\nurl: https://a:b\ntag: \"#1\"\n",
         {{"owner", "cli"}, {"name", "gh-x"}, {"url", "https://a:b"}, {"tag", "#1"}}},
        {"owner: cli\nnested:\n  owner: other\nlist: [1]\nempty:\n", {{"owner", "cli"}}},
        {"- owner: cli\n", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : valid) EXPECT_EQ(GhExtensionAdapter::parseManifest(text), expected) << text;
    // Malformed text must throw rather than return the keys read so far: a mapping indented under
    // a plain value, an unclosed bracket or brace, and two mappings on one line.
    for (const char* broken : {"owner: cli\n  name: 'gh-x'\n", "owner: [cli\n", "a: {b\n", "a: b: c\n"})
        EXPECT_THROW(GhExtensionAdapter::parseManifest(broken), DocumentError) << broken;
}

TEST(GhExtensionAdapter, AManifestThatIsNotYAMLIsGhsError) {
    Extensions fixture;
    // Replaces the valid manifest from the fixture. The other extensions stay readable, yet the
    // call throws: one broken manifest stops the whole listing.
    fixture.dir.write("home/.local/share/gh/extensions/gh-bar/manifest.yml", "owner: cli\ntag: [v2\n");
    L10n::setOverride(AppLanguage::en);
    try {
        GhExtensionAdapter::packages(fixture.folder);
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_TRUE(
            std::string(error.what())
                .starts_with("“" + (fixture.folder / "gh-bar/manifest.yml").string() + "” is not valid YAML (line 3"))
            << error.what();
    }
    L10n::setOverride(std::nullopt);
}

TEST(GhExtensionAdapter, ScanFindsNewerReleasesAndCommits) {
    Extensions fixture;
    fs::path movedOrigin = fixture.clone("owner", "gh-baz");
    fixture.clone("owner", "gh-same");
    // This commit is made after cloning, so `gh-baz` is one commit behind its origin while
    // `gh-same` stays level with its own.
    std::ofstream(movedOrigin / "more") << "more\n";
    fixture.git(movedOrigin, {"add", "."});
    fixture.git(movedOrigin, {"commit", "-q", "-m", "more"});
    std::string newest = fixture.git(movedOrigin, {"rev-parse", "HEAD"});
    // A clone whose origin would run a program through git's ext transport: never handed to git.
    fixture.git.makeRepository(fixture.folder / "gh-evil");
    // In an ext address `% ` stands for a space within an argument, so running it would create the
    // file `pwned`, whose absence is checked below.
    fixture.git(fixture.folder / "gh-evil",
                {"remote", "add", "origin", "ext::sh -c touch% " + (fixture.dir / "pwned").string()});
    fixture.dir.write("git-config", "[url \"file://" + fixture.remotes.string() +
                                        "/\"]\n\tinsteadOf = https://example.invalid/\n"
                                        "[protocol \"ext\"]\n\tallow = always\n");

    LoopbackServer server;
    server.answer("/repos/cli/gh-bar/releases/latest", R"({"tag_name":"v2.2.0"})");
    TestContext test(fixture.dir);
    test.context.endpoints["github"] = server.base();
    // A fixed environment keeps the machine's own git settings out and brings in the rewrite rules
    // above; without them `ls-remote` could not reach the origins.
    ProcessRunner runner(
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                           {"HOME", (fixture.dir / "home").string()},
                                           {"GIT_CONFIG_NOSYSTEM", "1"},
                                           {"GIT_CONFIG_GLOBAL", (fixture.dir / "git-config").string()}},
        ProcessRunner::Duration(60));
    ManagerContext context;
    // The context holds plain pointers, so `runner` and `test` must outlive every scan that uses
    // it.
    context.runner = &runner;
    context.context = &test.context;

    auto extensions = byName(GhExtensionAdapter().scan(context));
    EXPECT_EQ(extensions.at("bar").latestVersion, "2.2.0");
    EXPECT_TRUE(extensions.at("bar").isOutdated);
    // The remote's commit is cut to seven characters like the installed one, so that the two can
    // be compared.
    EXPECT_EQ(extensions.at("baz").latestVersion, newest.substr(0, 7));
    EXPECT_TRUE(extensions.at("baz").isOutdated);
    EXPECT_EQ(extensions.at("same").latestVersion, extensions.at("same").installedVersion);
    EXPECT_FALSE(extensions.at("same").isOutdated);
    EXPECT_EQ(extensions.at("evil").latestVersion, std::nullopt);
    EXPECT_FALSE(fs::exists(fixture.dir / "pwned"));
    EXPECT_EQ(extensions.at("foo").latestVersion, std::nullopt);
    EXPECT_EQ(extensions.at("noowner").latestVersion, std::nullopt);
    EXPECT_EQ(server.requests().size(), 1u); // only the binary on the GitHub host with an owner

    // A release document that is none, or a remote git cannot ask, leaves the extensions not checked.
    server.answer("/repos/cli/gh-bar/releases/latest", "<html>busy</html>");
    auto partial = testing::scanOutcome(GhExtensionAdapter(), context);
    // The warning names the loopback address because the `github` endpoint was pointed there.
    EXPECT_EQ(partial.warning, "127.0.0.1 gave an unusable answer: no release document");
    // One failed lookup does not discard the others: the clone's result is still delivered next to
    // the warning.
    EXPECT_EQ(byName(partial.packages).at("baz").latestVersion, newest.substr(0, 7));
    // Restores a good release answer first, so that the missing repository is the only cause left
    // for the next warning.
    server.answer("/repos/cli/gh-bar/releases/latest", R"({"tag_name":"v2.2.0"})");
    fs::remove_all(fixture.remotes / "owner/gh-same.git");
    EXPECT_TRUE(text::contains(testing::scanOutcome(GhExtensionAdapter(), context).warning, "ls-remote"));
}

TEST(GhExtensionAdapter, SearchesRepositoriesTaggedAsExtensions) {
    TempDir dir;
    LoopbackServer server;
    // `foo-tools` has the most stars but must be dropped, since its name lacks the `gh-` prefix.
    // `gh-bare` has only a name, which shows that the other values are optional.
    server.answer("/search/repositories", R"({"items":[
        {"full_name":"owner/gh-foo","description":"Foo","html_url":"https://github.com/owner/gh-foo","stargazers_count":12},
        {"full_name":"owner/foo-tools","stargazers_count":99},
        {"full_name":"x/gh-bare"}]})");
    TestContext test(dir);
    test.context.endpoints["github"] = server.base();
    ManagerContext context;
    context.context = &test.context;
    L10n::setOverride(AppLanguage::en);

    auto hits = GhExtensionAdapter().search("foo", 10, context);
    auto request = server.requests().at(0);
    // The topic filter is appended to the user's text before encoding, and the limit of 10 is
    // passed on as the page size.
    EXPECT_EQ(request.target, "/search/repositories?q=foo%20topic%3Agh-extension&per_page=10");
    EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id(), "gh:owner/gh-foo");
    EXPECT_EQ(hits[0].name, "foo");
    EXPECT_EQ(hits[0].note, "12 stars – gh runs it as “gh foo”");
    EXPECT_EQ(hits[0].homepage, "https://github.com/owner/gh-foo");
    EXPECT_TRUE(hits[0].supportsExactVersion);
    EXPECT_EQ(hits[1].name, "bare");
    // With no star count in the answer there is no note at all, rather than one claiming zero
    // stars.
    EXPECT_EQ(hits[1].note, std::nullopt);
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(GhExtensionAdapter::parseSearch(R"({"items":[{"full_name":"o/gh-z","stargazers_count":1}]})")[0].note,
              "1 Sterne – gh startet es als „gh z“");
    // An item without `full_name` makes the whole answer unusable, unlike a repository that merely
    // has another prefix.
    EXPECT_THROW(GhExtensionAdapter::parseSearch(R"({"items":[{"name":"x"}]})"), ProcessError);
    L10n::setOverride(std::nullopt);
}

TEST(GhExtensionAdapter, PlansGhExtensionCommands) {
    Extensions fixture;
    auto extensions = byName(GhExtensionAdapter::packages(fixture.folder));
    GhExtensionAdapter adapter;
    L10n::setOverride(AppLanguage::en);
    // Several extensions share one command. The `--` ends the options, so that no name can be
    // taken for a flag.
    EXPECT_EQ(wordsOf(adapter.updateArguments({extensions.at("bar"), extensions.at("noowner")})),
              (std::vector<Args>{{"extension", "upgrade", "--", "bar", "noowner"}}));
    EXPECT_EQ(adapter.uninstallArguments(extensions.at("bar"), true), (Args{"extension", "remove", "--", "bar"}));
    EXPECT_EQ(adapter.updateBlockReason(extensions.at("foo")), "a local extension (symlink to " +
                                                                   fs::canonical(fixture.dir / "src/foo").string() +
                                                                   ") – update it there");
    EXPECT_EQ(adapter.updateBlockReason(extensions.at("bar")), "pinned in gh (reinstall without --pin to release it)");
    EXPECT_EQ(adapter.updateBlockReason(extensions.at("noowner")), std::nullopt);
    EXPECT_EQ(adapter.switchVersionArguments(extensions.at("bar"), "2.0.0"), std::nullopt);

    Packfile::Entry entry{ManagerKind::gh, "cli/gh-bar", "bar", "1.2.0", std::nullopt};
    // The second argument asks for the exact version: `true` adds `--pin 1.2.0`, `false` leaves
    // the recorded version out.
    EXPECT_EQ(adapter.installArguments(entry, true),
              (Args{"extension", "install", "--pin", "1.2.0", "--", "cli/gh-bar"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"extension", "install", "--", "cli/gh-bar"}));
    // Each must be refused before a command line exists: a leading dash in the identifier or the
    // repository name, a missing owner, too many parts, a space, and a transport prefix.
    for (const char* bad : {"--force", "gh-local", "owner/-x", "a/b/c/d", "owner/re po", "ext::sh/x"}) {
        entry.identifier = bad;
        EXPECT_THROW(adapter.installArguments(entry, false), LocalizedError) << bad;
    }

    auto hints = adapter.usageHints(extensions.at("bar"), {});
    // The path is derived from the folder name alone; the fixture never creates this program.
    EXPECT_EQ(hints.executables, std::vector<fs::path>{fixture.folder / "gh-bar/gh-bar"});
    EXPECT_EQ(hints.commands, Args{"gh bar"});
    EXPECT_EQ(hints.installMarker, fixture.folder / "gh-bar");

    L10n::setOverride(AppLanguage::de);
    auto sections = adapter.nativeDetails(extensions.at("bar"), {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "gh extension");
    std::vector<DetailSection::Field> fields{{"Befehl", "gh bar"},
                                             {"Art", "Programm (GitHub-Release)"},
                                             {"Tag", "v2.1.0"},
                                             {"Ordner", (fixture.folder / "gh-bar").string()}};
    // Vectors compare in order, so this fixes the sequence of the rows as well as their German
    // labels.
    EXPECT_EQ(sections[0].fields, fields);
    EXPECT_EQ(adapter.nativeDetails(extensions.at("foo"), {})[0].fields[1].value, "lokal (Link)");
    L10n::setOverride(std::nullopt);
}

} // namespace
} // namespace brindlewick
