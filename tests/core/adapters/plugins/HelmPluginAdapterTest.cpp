/*
 * Checks how the adapter finds Helm's plugins folder, lists what is in it, looks up releases,
 * searches Artifact Hub and words helm commands. The fixture lays out plugins of different origin,
 * and the origin the listing records as `kind` decides what the later steps allow: updating,
 * measuring the folder or asking for releases. HTTP goes to a loopback server through replaced
 * endpoints. As messages are localised, tests that compare them set the process-wide `L10n`
 * override first and clear it at their end.
 */
#include <gtest/gtest.h>
#include "../FakeManager.hpp"
#include "../GitFixture.hpp"
#include "LoopbackServer.hpp"
#include "core/adapters/plugins/HelmPluginAdapter.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/DocumentError.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using testing::FakeManager;
using testing::Git;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
using Args = std::vector<std::string>;

// Helm's default plugins folder in a temporary home: git clones, an archive, a link, and entries to skip.
struct Plugins {
    // Declared first because the members below are initialised from it, in declaration order.
    TempDir dir;
    Git git{dir};
    fs::path folder = dir / "home/Library/helm/plugins";
    // Helm's cache, where the clones of plugins installed from a repository live behind a link.
    fs::path cache = dir / "home/Library/Caches/helm/plugins";

    // Only looks like a clone: the repository is initialised empty and the remote is merely
    // recorded, never contacted. That is enough here, since the tests expect nothing but the
    // origin's address and the manifest to be read.
    void clone(const fs::path& where, const std::string& remote, const std::string& manifest) {
        fs::create_directories(where);
        git(where, {"init", "-q", "-b", "main"});
        git(where, {"remote", "add", "origin", remote});
        std::ofstream(where / "plugin.yaml") << manifest;
    }

    Plugins() {
        // Carries both `usage` and `description`, so that the listing test can tell which one
        // wins.
        clone(folder / "diff", "https://github.com/databus23/helm-diff.git",
              "name: \"diff\"\nversion: \"v3.9.0\"\nusage: \"Preview upgrades\"\ndescription: \"Preview helm "
              "upgrade\"\n");
        // The remote's path has three parts, so it cannot be split into an owner and a repository.
        clone(folder / "nested", "https://gitlab.example.org/group/sub/repo.git", "name: nested\nversion: 1.0\n");
        // The folder name, the plugin name and the address style all differ from the usual case,
        // which shows that the name is taken from the manifest and that scp-like addresses are
        // understood.
        clone(folder / "elsewhere", "git@gitlab.example.org:owner/plug.git", "name: plug\nversion: 0.1\n");
        clone(cache / "linked-clone", "https://github.com/owner/helm-linked", "name: linked\nversion: 2.0\n");
        fs::create_symlink(cache / "linked-clone", folder / "linked");
        // Lies outside both the plugins folder and the cache, which is what makes the link to it a
        // local plugin.
        dir.write("src/s3/plugin.yaml", "name: s3\nversion: 0.16.0\ndescription: \"S3 as a chart repository\"\n");
        fs::create_symlink(dir / "src/s3", folder / "s3");
        // Without a name or version the plugin is expected to take its folder's name, `secrets`,
        // and show a dash as version.
        dir.write("home/Library/helm/plugins/secrets/plugin.yaml", "usage: manage secrets\n");
        dir.write("home/Library/helm/plugins/secrets/bin/helm-secrets", "#!/bin/sh\n");
        // A freshly written file has no execute permission; this one is meant to be a program, and
        // the usage hints are expected to list it.
        fs::permissions(folder / "secrets/bin/helm-secrets", fs::perms::owner_all);
        // Has a valid manifest but must still be left out, as must the folder without a manifest
        // below.
        dir.write("home/Library/helm/plugins/.hidden/plugin.yaml", "name: hidden\n");
        dir.write("home/Library/helm/plugins/broken/README", "no manifest\n");
    }
};

// Keys are the plugins' own names, so the clone in the folder `elsewhere` is found as `plug`. The
// first of two equal names is kept, and `at()` in the callers throws when a plugin is missing.
std::map<std::string, ManagedPackage> helmByName(const std::vector<ManagedPackage>& packages) {
    std::map<std::string, ManagedPackage> result;
    for (const auto& package : packages) result.emplace(package.name, package);
    return result;
}

TEST(HelmPluginAdapter, APluginManifestThatIsNotYAMLIsHelmsError) {
    TempDir dir;
    fs::path folder = dir / "plugins";
    dir.write("plugins/good/plugin.yaml", "name: good\nversion: 1.0\n");
    // Shows that the folder reads well before the broken manifest is added, so the later error can
    // only come from that one.
    EXPECT_EQ(HelmPluginAdapter::packages(folder).size(), 1u);
    dir.write("plugins/bad/plugin.yaml", "name: bad\nversion: [1.0\n");
    L10n::setOverride(AppLanguage::en);
    try {
        // The good plugin does not save the call: a single unreadable manifest stops the whole
        // listing with an error that names the file.
        HelmPluginAdapter::packages(folder);
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("“" + (folder / "bad/plugin.yaml").string() + "” is not valid YAML"))
            << error.what();
    }
    L10n::setOverride(std::nullopt);
}

TEST(HelmPluginAdapter, ListsGitArchiveAndLinkedPlugins) {
    Plugins fixture;
    auto packages = HelmPluginAdapter::packages(fixture.folder, fixture.cache);
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.id());
    // Sorted by folder name, which is why `plug`, kept in `elsewhere`, comes second. A remote that
    // splits into host, owner and repository gives the id; the others fall back to the plugin
    // name.
    EXPECT_EQ(ids, (Args{"helm:github.com/databus23/helm-diff", "helm:gitlab.example.org/owner/plug",
                         "helm:github.com/owner/helm-linked", "helm:nested", "helm:s3", "helm:secrets"}));
    auto plugins = helmByName(packages);

    const auto& diff = plugins.at("diff");
    EXPECT_EQ(diff.installedVersion, "3.9.0");
    // `description` is preferred; `usage` fills in only where it is absent, as for `secrets`
    // below.
    EXPECT_EQ(diff.description, "Preview helm upgrade");
    EXPECT_EQ(diff.homepage, "https://github.com/databus23/helm-diff");
    // The path is canonical, with links resolved, while `spec` keeps the remote exactly as git has
    // it, including `.git`.
    EXPECT_EQ(diff.metadata,
              (std::map<std::string, std::string>{{"path", fs::canonical(fixture.folder / "diff").string()},
                                                  {"command", "helm diff"},
                                                  {"kind", "git"},
                                                  {"spec", "https://github.com/databus23/helm-diff.git"},
                                                  {"repository", "databus23/helm-diff"},
                                                  {"host", "github.com"}}));

    // A link to a clone is still a git plugin; its folder is the link's target.
    EXPECT_EQ(plugins.at("linked").metadata.at("kind"), "git");
    EXPECT_EQ(plugins.at("linked").metadata.at("path"), fs::canonical(fixture.cache / "linked-clone").string());
    EXPECT_EQ(plugins.at("plug").metadata.at("host"), "gitlab.example.org");

    const auto& nested = plugins.at("nested");
    // The sum is zero only if both keys are absent: with `group/sub/repo` neither a repository nor
    // a host is recorded, and so there is no homepage.
    EXPECT_EQ(nested.metadata.count("repository") + nested.metadata.count("host"), 0u);
    EXPECT_EQ(nested.homepage, std::nullopt);

    // A link out of Helm's folders (installed from a local folder): read through the link, never measured.
    const auto& s3 = plugins.at("s3");
    EXPECT_EQ(s3.metadata.at("kind"), "local");
    EXPECT_EQ(s3.installedVersion, "0.16.0");
    EXPECT_EQ(s3.description, "S3 as a chart repository");
    EXPECT_EQ(s3.metadata.at("path"), fs::canonical(fixture.dir / "src/s3").string());
    // The two links are told apart by where they lead. `s3` points to a folder that Helm does not
    // own, so its size is not counted; `linked` ends in the cache that was passed to `packages()`,
    // so its target is.
    EXPECT_TRUE(HelmPluginAdapter().usageHints(s3, {}).sizePaths.empty());
    EXPECT_EQ(HelmPluginAdapter().usageHints(plugins.at("linked"), {}).sizePaths,
              std::vector<fs::path>{fs::canonical(fixture.cache / "linked-clone")});
    const auto& secrets = plugins.at("secrets");
    EXPECT_EQ(secrets.metadata.at("kind"), "archive");
    EXPECT_EQ(secrets.installedVersion, "–");
    EXPECT_EQ(secrets.description, "manage secrets");
    EXPECT_TRUE(HelmPluginAdapter::packages(fixture.dir / "nowhere").empty());
}

TEST(HelmPluginAdapter, ScanAsksGitHubOnlyForPluginsHostedThere) {
    Plugins fixture;
    LoopbackServer server;
    // Only `helm-diff` gets an answer; the request for `helm-linked` runs into a 404, which must
    // leave its version unknown without failing the scan.
    server.answer("/repos/databus23/helm-diff/releases/latest", R"({"tag_name":"v3.10.0"})");
    TestContext test(fixture.dir);
    test.context.endpoints["github"] = server.base();
    FakeManager fake(fixture.dir, "helm");
    fake.context.context = &test.context;

    auto plugins = helmByName(HelmPluginAdapter().scan(fake.context));
    EXPECT_EQ(plugins.at("diff").latestVersion, "3.10.0");
    EXPECT_TRUE(plugins.at("diff").isOutdated);
    EXPECT_EQ(plugins.at("linked").latestVersion, std::nullopt); // asked, 404
    EXPECT_EQ(plugins.at("plug").latestVersion, std::nullopt);   // another host: not asked
    // A set, because the order of the requests does not matter, only which addresses were asked.
    std::set<std::string> asked;
    for (const auto& request : server.requests()) asked.insert(request.target);
    EXPECT_EQ(asked, (std::set<std::string>{"/repos/databus23/helm-diff/releases/latest",
                                            "/repos/owner/helm-linked/releases/latest"}));

    // GitHub refusing one of them (a rate limit) leaves the plugins not checked, with what was learnt.
    server.answer("/repos/owner/helm-linked/releases/latest", R"({"message":"API rate limit exceeded"})", 403);
    // Unlike the 404 before, a 403 says nothing about whether a release exists, so it has to
    // surface as a warning.
    auto partial = testing::scanOutcome(HelmPluginAdapter(), fake.context);
    EXPECT_EQ(partial.warning, "127.0.0.1 could not be reached: HTTP 403");
    // What was learnt from the lookup that worked is kept beside the warning.
    EXPECT_EQ(helmByName(partial.packages).at("diff").latestVersion, "3.10.0");

    fake.context.options.checkOutdated = false;
    // Counted after the earlier scans, so an equal number afterwards proves that listing with the
    // check switched off sends no request.
    size_t before = server.requests().size();
    EXPECT_EQ(helmByName(HelmPluginAdapter().scan(fake.context)).at("diff").latestVersion, std::nullopt);
    EXPECT_EQ(server.requests().size(), before);
}

TEST(HelmPluginAdapter, ChoosesThePluginsFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        fs::path expected;
    };
    // `HELM_PLUGINS` is taken as it is, while the data folders get `plugins` or `helm/plugins`
    // appended. An empty value counts as unset, and a leading `~` becomes `HOME`: `~/data` with
    // `/h` gives `/h/data/plugins`. With no variables at all, the second argument takes the place
    // of `HOME`.
    const Case cases[] = {
        {{{"HELM_PLUGINS", "/p"}, {"HELM_DATA_HOME", "/d"}}, "/p"},
        {{{"HELM_PLUGINS", ""}, {"HELM_DATA_HOME", "~/data"}, {"HOME", "/h"}}, "/h/data/plugins"},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/helm/plugins"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/Library/helm/plugins"},
        {{}, "/fallback/Library/helm/plugins"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelmPluginAdapter::pluginsDirectory(c.environment, "/fallback"), c.expected);
}

TEST(HelmPluginAdapter, PlansHelmPluginCommands) {
    Plugins fixture;
    L10n::setOverride(AppLanguage::de);
    HelmPluginAdapter adapter;
    auto plugins = helmByName(HelmPluginAdapter::packages(fixture.folder, fixture.cache));
    const auto& diff = plugins.at("diff");
    // Each plugin gets a command of its own, and the plugin name is used, not the id or the
    // folder: `plug`, not `elsewhere`.
    EXPECT_EQ(wordsOf(adapter.updateArguments({diff, plugins.at("plug")})),
              (std::vector<Args>{{"plugin", "update", "--", "diff"}, {"plugin", "update", "--", "plug"}}));
    EXPECT_EQ(adapter.uninstallArguments(diff, true), (Args{"plugin", "uninstall", "--", "diff"}));
    EXPECT_EQ(adapter.updateBlockReason(diff), std::nullopt);
    // Only git plugins can be updated in place, so a linked folder and an unpacked archive each
    // give a reason of their own.
    EXPECT_EQ(adapter.updateBlockReason(plugins.at("s3")),
              "ein lokales Plugin (Link auf einen Ordner) – dort aktualisieren");
    EXPECT_EQ(adapter.updateBlockReason(plugins.at("secrets")),
              "aus einem Archiv installiert – Helm aktualisiert nur git-Plugins; neu installieren");
    // Helm refuses to install a version over an installed plugin.
    EXPECT_EQ(adapter.switchVersionArguments(diff, "3.8.0"), std::nullopt);

    struct Case {
        std::string identifier;
        std::optional<std::string> version, spec;
        bool exact;
        // Empty means that the entry must be refused with an error.
        std::optional<Args> expected;
    };
    // An identifier such as `github.com/owner/name` becomes an https address, but a recorded
    // `spec` takes precedence over it. `--version` appears only if the exact version is wanted and
    // one is known; the third row wants it but has none. The last four rows must throw: an
    // identifier or version that starts with a dash, and a `spec` that is an ext address or an
    // absolute path.
    const Case cases[] = {
        {"github.com/databus23/helm-diff", "3.9.0", std::nullopt, true,
         Args{"plugin", "install", "--version", "3.9.0", "--", "https://github.com/databus23/helm-diff"}},
        {"github.com/databus23/helm-diff", "3.9.0", std::nullopt, false,
         Args{"plugin", "install", "--", "https://github.com/databus23/helm-diff"}},
        {"diff", std::nullopt, "git@github.com:databus23/helm-diff.git", true,
         Args{"plugin", "install", "--", "git@github.com:databus23/helm-diff.git"}},
        {"s3", std::nullopt, std::nullopt, false, Args{"plugin", "install", "--", "s3"}},
        {"https://example.org/p.tgz", std::nullopt, std::nullopt, false,
         Args{"plugin", "install", "--", "https://example.org/p.tgz"}},
        {"--help", std::nullopt, std::nullopt, false, std::nullopt},
        {"x", std::nullopt, "ext::sh -c id", false, std::nullopt},
        {"x", std::nullopt, "/tmp/evil", false, std::nullopt},
        {"github.com/o/r", "--insecure", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The identifier also serves as the name, since the rows vary only in identifier, version
        // and `spec`.
        Packfile::Entry entry{ManagerKind::helm, c.identifier, c.identifier, c.version, c.spec};
        if (c.expected)
            EXPECT_EQ(adapter.installArguments(entry, c.exact), *c.expected) << c.identifier;
        else
            EXPECT_THROW(adapter.installArguments(entry, c.exact), LocalizedError) << c.identifier;
    }

    auto sections = adapter.nativeDetails(diff, {});
    ASSERT_EQ(sections.size(), 1u);
    // The details name the manifest they were read from, by its canonical path.
    EXPECT_EQ(sections[0].source, fs::canonical(fixture.folder / "diff").string() + "/plugin.yaml");
    std::vector<DetailSection::Field> fields{{"Befehl", "helm diff"},
                                             {"Art", "git-Klon"},
                                             {"Quelle", "https://github.com/databus23/helm-diff.git"},
                                             {"Ordner", fs::canonical(fixture.folder / "diff").string()}};
    EXPECT_EQ(sections[0].fields, fields);
    // The second field is the kind, as in the full list above.
    EXPECT_EQ(adapter.nativeDetails(plugins.at("s3"), {})[0].fields[1].value, "lokal (Link)");

    auto hints = adapter.usageHints(plugins.at("secrets"), {});
    fs::path secretsFolder = fs::canonical(fixture.folder / "secrets");
    // The program is found in the plugin's `bin` folder, although this manifest names no command.
    EXPECT_EQ(hints.executables, std::vector<fs::path>{secretsFolder / "bin/helm-secrets"});
    EXPECT_EQ(hints.commands, Args{"helm secrets"});
    // The marker is the manifest, not the folder as with gh extensions.
    EXPECT_EQ(hints.installMarker, secretsFolder / "plugin.yaml");
    L10n::setOverride(std::nullopt);
}

TEST(HelmPluginAdapter, SearchesArtifactHub) {
    TempDir dir;
    LoopbackServer server;
    // Two of the four must be dropped: `norepo` has no address to install from, and the path of
    // `deep` has three parts. The empty description of `diff` is expected to come out as none.
    std::string answer = R"({"packages":[
        {"name":"diff","version":"3.9.0","description":"","repository":{"url":"https://github.com/databus23/helm-diff"}},
        {"name":"norepo","repository":{}},
        {"name":"deep","repository":{"url":"https://example.org/a/b/c"}},
        {"name":"secrets","version":"4.6.0","description":"Secrets","repository":{"url":"git@github.com:jkroepke/helm-secrets.git"}}]})";
    // The search text selects the reply, so one handler covers a hit, a 404 and a package without
    // a name. It captures `answer` by reference, which therefore has to live as long as the server
    // is asked.
    server.getWith("/api/v1/packages/search",
                   [&](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
                       if (request.param("ts_query_web") == "missing") return void(response.status = 404);
                       if (request.param("ts_query_web") == "broken")
                           return response.setContent(R"({"packages":[{"repository":{}}]})", "application/json");
                       response.setContent(answer, "application/json");
                   });
    TestContext test(dir);
    test.context.endpoints["artifacthub"] = server.base();
    ManagerContext context;
    context.context = &test.context;
    L10n::setOverride(AppLanguage::en);

    auto hits = HelmPluginAdapter().search("diff tool", 100, context);
    ASSERT_EQ(hits.size(), 2u);
    // The requested limit of 100 is cut to 60 before it is sent.
    EXPECT_EQ(server.requests().back().target, "/api/v1/packages/search?ts_query_web=diff%20tool&kind=6&limit=60");
    EXPECT_EQ(hits[0].id(), "helm:github.com/databus23/helm-diff");
    EXPECT_EQ(hits[0].description, std::nullopt);
    EXPECT_EQ(hits[0].homepage, "https://github.com/databus23/helm-diff");
    EXPECT_EQ(hits[0].note, "runs as “helm diff”");
    EXPECT_TRUE(hits[0].supportsExactVersion);
    // The scp-like address leads to the same form of id as an https one, so a hit can be matched
    // with an installed plugin.
    EXPECT_EQ(hits[1].id(), "helm:github.com/jkroepke/helm-secrets");

    // A 404 counts as nothing found, and a package lacking a name is skipped; neither is an error.
    EXPECT_TRUE(HelmPluginAdapter().search("missing", 5, context).empty());
    EXPECT_TRUE(HelmPluginAdapter().search("broken", 5, context).empty());
    // With no service expected on this port the connection itself fails, and that must be reported
    // instead of looking like an empty result.
    test.context.endpoints["artifacthub"] = "http://127.0.0.1:1";
    EXPECT_THROW(HelmPluginAdapter().search("diff", 5, context), HTTPError);
    L10n::setOverride(std::nullopt);
}

} // namespace
} // namespace brindlewick
