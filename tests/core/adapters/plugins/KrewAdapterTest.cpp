/*
 * Runs the krew adapter against a krew root built on disk and checks the packages, arguments and
 * hints it makes from it. Listing starts from the receipts; when the newest versions are asked
 * for, the manifest in the plugin's own index is read as well. The two sources fail differently: a
 * receipt that does not parse ends the listing with an error, while a bad index manifest keeps the
 * packages and only reports the problem. Tests that compare message text set a language override,
 * which is shared state, and clear it at their end.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/plugins/KrewAdapter.hpp"
#include "core/util/DocumentError.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;

// The extra text lands directly behind the homepage line, still inside "spec". It must therefore
// indent its own spec keys by two spaces, and start a line at column zero, as with "status:", to
// leave that block.
std::string krewReceipt(const std::string& name, const std::string& version, const std::string& extra = "") {
    return "apiVersion: krew.googlecontainertools.github.com/v1alpha2\nkind: Plugin\nmetadata:\n  name: " + name +
           "\nspec:\n  version: " + version + "\n  shortDescription: Switch " + name +
           "\n  homepage: https://example.org/" + name + "\n" + extra;
}

// A krew root with receipts of the standard index and of the index "team", and a local index clone.
struct KrewRoot {
    // Must stay declared before root, since members are initialised in declaration order and
    // root's initialiser uses dir.
    TempDir dir;
    fs::path root = dir / "home/.krew";
    KrewRoot() {
        dir.write(
            "home/.krew/receipts/ctx.yaml",
            krewReceipt("ctx", "v0.9.4", "  caveats: |\n    Use it well.\nstatus:\n  source:\n    name: default\n"));
        dir.write(
            "home/.krew/receipts/view-secret.yaml",
            krewReceipt("view-secret", "vNext", "  caveats: \"Needs access\"\nstatus:\n  source:\n    name: team\n"));
        // Has neither a name nor a version nor a source, so the package can take its name only
        // from the file name, and its index falls back to the standard one.
        dir.write("home/.krew/receipts/bare.yaml", "spec:\n  shortDescription: none\n");
        // Not a YAML file, so it must not add a fourth package to the three that the tests count.
        dir.write("home/.krew/receipts/notes.txt", "not a receipt");
        dir.write("home/.krew/index/default/plugins/ctx.yaml", "spec:\n  version: v0.9.5\n");
        dir.write("home/.krew/index/team/plugins/view-secret.yaml", "spec:\n  version: v1.0.0\n");
        // A decoy: the receipt of view-secret names the index "team", so taking 9.9.9 from here
        // instead of 1.0.0 would mean the lookup ignored the plugin's source.
        dir.write("home/.krew/index/default/plugins/view-secret.yaml", "spec:\n  version: v9.9.9\n");
    }
};

TEST(KrewAdapter, ListsReceiptsWithNewestVersionsFromTheirIndex) {
    KrewRoot fixture;
    auto plain = KrewAdapter::packages(fixture.root, false);
    auto checked = KrewAdapter::packages(fixture.root, true);
    ASSERT_EQ(checked.size(), 3u);
    // Without the check, no package may carry a newest version or count as outdated, even though
    // the index on disk holds newer ones.
    for (const auto& package : plain) {
        EXPECT_EQ(package.latestVersion, std::nullopt);
        EXPECT_FALSE(package.isOutdated);
    }

    // The positions used below rely on the sorted order bare, ctx, view-secret. The standard index
    // has no manifest for bare, so its newest version stays unset, and a missing installed version
    // is shown as a dash.
    const auto& bare = checked[0];
    EXPECT_EQ(bare.id(), "krew:bare");
    EXPECT_EQ(bare.installedVersion, "–");
    EXPECT_EQ(bare.metadata.at("index"), "default");
    EXPECT_EQ(bare.latestVersion, std::nullopt);

    // Both versions lose their leading "v": v0.9.4 in the receipt and v0.9.5 in the index become
    // 0.9.4 and 0.9.5, and the difference makes the package outdated.
    const auto& ctx = checked[1];
    EXPECT_EQ(ctx.id(), "krew:ctx");
    EXPECT_EQ(ctx.installedVersion, "0.9.4");
    EXPECT_EQ(ctx.latestVersion, "0.9.5");
    EXPECT_TRUE(ctx.isOutdated);
    EXPECT_EQ(ctx.description, "Switch ctx");
    EXPECT_EQ(ctx.homepage, "https://example.org/ctx");
    // Compares the whole map, so an additional key fails here too. The caveats come from a YAML
    // block whose text ends in a line break, which is gone in the result.
    EXPECT_EQ(ctx.metadata,
              (std::map<std::string, std::string>{{"receipt", (fixture.root / "receipts/ctx.yaml").string()},
                                                  {"index", "default"},
                                                  {"command", "kubectl ctx"},
                                                  {"binary", (fixture.root / "bin/kubectl-ctx").string()},
                                                  {"caveats", "Use it well."}}));

    const auto& secret = checked[2];
    // Only an index other than the standard one becomes part of the identifier; ctx above has
    // none.
    EXPECT_EQ(secret.id(), "krew:team/view-secret");
    EXPECT_EQ(secret.name, "view-secret");
    // The "v" is dropped from v1.0.0 but kept here, where no number follows it.
    EXPECT_EQ(secret.installedVersion, "vNext");
    EXPECT_EQ(secret.latestVersion, "1.0.0");
    // The dash within the plugin name turns into an underscore in the file name,
    // kubectl-view_secret, while the command the user types keeps it.
    EXPECT_EQ(secret.metadata.at("binary"), (fixture.root / "bin/kubectl-view_secret").string());
    EXPECT_EQ(secret.metadata.at("command"), "kubectl view-secret");
    EXPECT_EQ(secret.metadata.at("caveats"), "Needs access");

    KrewAdapter adapter;
    // One command upgrades all three, and view-secret goes by its plain name without "team/", as
    // in the uninstall below. The "--" ends the options before the names.
    EXPECT_EQ(wordsOf(adapter.updateArguments(checked)),
              (std::vector<Args>{{"upgrade", "--", "bare", "ctx", "view-secret"}}));
    EXPECT_EQ(adapter.uninstallArguments(secret, true), (Args{"uninstall", "--", "view-secret"}));
    // A root that does not exist is an empty list, not an error.
    EXPECT_EQ(KrewAdapter::packages(fixture.dir / "nowhere", true).size(), 0u);
}

TEST(KrewAdapter, AReceiptThatIsNotYAMLIsKrewsErrorAndABrokenIndexKeepsThePackages) {
    L10n::setOverride(AppLanguage::en);
    {
        KrewRoot fixture;
        fixture.dir.write("home/.krew/receipts/ctx.yaml", "metadata:\n  name: [ctx\n");
        try {
            KrewAdapter::packages(fixture.root, false);
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            EXPECT_TRUE(
                std::string(error.what())
                    .starts_with("“" + (fixture.root / "receipts/ctx.yaml").string() + "” is not valid YAML (line 3"))
                << error.what();
        }
    }
    {
        KrewRoot fixture;
        fixture.dir.write("home/.krew/index/default/plugins/ctx.yaml", "spec:\n  version: [v1\n");
        // The broken manifest goes unnoticed here because the index is not read unless newest
        // versions are wanted.
        EXPECT_EQ(KrewAdapter::packages(fixture.root, false).size(), 3u);
        try {
            KrewAdapter::packages(fixture.root, true);
            ADD_FAILURE() << "no error";
        } catch (const PartialScanError& partial) {
            // The exception itself carries the full list, so a caller can still show all three
            // plugins; only the newest version of ctx is lost.
            ASSERT_EQ(partial.packages().size(), 3u);
            EXPECT_EQ(partial.packages()[1].name, "ctx");
            EXPECT_EQ(partial.packages()[1].latestVersion, std::nullopt);
            EXPECT_NE(std::string(partial.what()).find("plugins/ctx.yaml” is not valid YAML"), std::string::npos)
                << partial.what();
        }
        // Search has no receipts to fall back on, so the same broken manifest ends it with the
        // document's own error.
        EXPECT_THROW(KrewAdapter::search("ctx", fixture.root), DocumentError);
    }
    L10n::setOverride(std::nullopt);
}

// An index manifest that names no version (a page of HTML where the index download failed, an empty file)
// leaves the plugins listed and not checked, the manifest named in the warning; a plugin the index no longer has
// and one whose manifest names its version leave them checked.
TEST(KrewAdapter, IndexManifestsThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        std::optional<std::string> manifest; // of ctx; nothing: not in the index
        std::optional<std::string> latest;   // of ctx
        std::string warned;                  // empty: checked
    };
    const Case cases[] = {
        {"newer version", "spec:\n  version: v0.9.5\n", "0.9.5", ""},
        {"not in the index", std::nullopt, std::nullopt, ""},
        {"page of HTML", "<html>502</html>\n", std::nullopt, "plugins/ctx.yaml” names no plugin version"},
        {"empty file", "", std::nullopt, "plugins/ctx.yaml” names no plugin version"},
        {"manifest without the version", "spec:\n  shortDescription: Switch ctx\n", std::nullopt,
         "plugins/ctx.yaml” names no plugin version"},
    };
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KrewRoot fixture;
        fs::path manifest = fixture.root / "index/default/plugins/ctx.yaml";
        // The fixture already wrote a manifest for ctx, so a case either overwrites it or has to
        // delete it to stand for a plugin that left the index.
        if (c.manifest)
            fixture.dir.write("home/.krew/index/default/plugins/ctx.yaml", *c.manifest);
        else
            fs::remove(manifest);
        FakeManager fake(fixture.dir, "kubectl-krew");
        auto [plugins, warning] = testing::scanOutcome(KrewAdapter(), fake.context);
        ASSERT_EQ(plugins.size(), 3u);
        EXPECT_EQ(plugins[1].id(), "krew:ctx");
        EXPECT_EQ(plugins[1].latestVersion, c.latest);
        testing::expectWarningHolding(warning, c.warned);
    }
    L10n::setOverride(std::nullopt);
}

TEST(KrewAdapter, ScanUsesTheRunnersEnvironmentAndDetectsTheVersion) {
    KrewRoot fixture;
    FakeManager fake(fixture.dir, "kubectl-krew");
    KrewAdapter adapter;
    EXPECT_EQ(adapter.scan(fake.context).size(), 3u); // HOME of the runner

    // The version is taken from the GitTag row of the table, without its "v".
    fake.program.on("version", {"OPTION            VALUE\nGitTag            v0.4.4\nGitCommit         abc\n"});
    EXPECT_EQ(adapter.detectVersion(fake.context), "0.4.4");
    fake.program = testing::FakeProgram(fixture.dir / "bin", "kubectl-krew");
    // With no table to read, the answer is no version rather than an exception.
    fake.program.on("version", {"", "", 1});
    EXPECT_EQ(adapter.detectVersion(fake.context), std::nullopt);
    EXPECT_EQ(adapter.indexRefresh(), (IndexRefresh{"krew", {"update"}}));

    // HOME from the environment wins over the folder passed as second argument. KREW_ROOT in turn
    // wins over HOME, and its "~" is expanded with that same HOME.
    std::map<std::string, std::string> environment{{"HOME", (fixture.dir / "other").string()}};
    EXPECT_EQ(KrewAdapter::root(environment, "/unused"), fixture.dir / "other/.krew");
    environment["KREW_ROOT"] = "~/krew-root";
    EXPECT_EQ(KrewAdapter::root(environment, "/unused"), fs::path((fixture.dir / "other").string() + "/krew-root"));
    environment["KREW_ROOT"] = "";
    // Only with no HOME in the environment does the second argument serve as the home folder.
    EXPECT_EQ(KrewAdapter::root({}, "/fallback"), fs::path("/fallback/.krew"));

    // Found on the search path first, else in the root's bin folder.
    ExecutableLocator missing({{"PATH", "/nonexistent"}, {"HOME", (fixture.dir / "home").string()}},
                              std::vector<std::string>{});
    EXPECT_EQ(adapter.locate(missing), std::nullopt);
    // HOME above points into the fixture, so placing the program in .krew/bin is enough for the
    // same locator to find it.
    testing::FakeProgram inRoot(fixture.root / "bin", "kubectl-krew");
    EXPECT_EQ(adapter.locate(missing), inRoot.path());
}

TEST(KrewAdapter, SearchesTheStandardIndexByNameThenDescription) {
    KrewRoot fixture;
    fixture.dir.write("home/.krew/index/default/plugins/ns.yaml",
                      "spec:\n  version: v0.9.4\n  shortDescription: Switch between ctx namespaces\n");
    fixture.dir.write("home/.krew/index/default/plugins/ctx-extra.yaml",
                      "spec:\n  version: 2.0\n  shortDescription: More\n  homepage: https://example.org/x\n");
    fixture.dir.write("home/.krew/index/default/plugins/actx.yaml", "spec:\n  version: 1\n");
    L10n::setOverride(AppLanguage::de);
    // The blanks around the query and its capitals must not matter.
    auto hits = KrewAdapter::search("  CTX\t", fixture.root);
    std::vector<std::string> names;
    for (const auto& hit : hits) names.push_back(hit.name);
    // The exact name comes first, then the names containing "ctx" in alphabetical order, and last
    // ns, which matches only through its description.
    EXPECT_EQ(names, (Args{"ctx", "actx", "ctx-extra", "ns"}));
    EXPECT_EQ(hits[0].version, "0.9.5");
    EXPECT_EQ(hits[0].note, "startet als „kubectl ctx“");
    EXPECT_EQ(hits[2].homepage, "https://example.org/x");
    EXPECT_FALSE(hits[0].supportsExactVersion);
    // A blank query finds nothing instead of listing the whole index.
    EXPECT_TRUE(KrewAdapter::search(" ", fixture.root).empty());

    FakeManager fake(fixture.dir, "kubectl-krew");
    // Four plugins match, so the limit of 2 cuts the list.
    EXPECT_EQ(KrewAdapter().search("ctx", 2, fake.context).size(), 2u);
    L10n::setOverride(std::nullopt);
}

TEST(KrewAdapter, ChecksNamesAndDescribesPlugins) {
    KrewRoot fixture;
    KrewAdapter adapter;
    Packfile::Entry entry{ManagerKind::krew, "team/view-secret", "view-secret", "1.0", std::nullopt};
    // Installing keeps the index in the name, unlike upgrade and uninstall. The entry's version
    // 1.0 does not appear in the arguments, in line with search hits that offer no exact version.
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "--", "team/view-secret"}));
    // Covers options, a blank, a path with more than one slash that climbs up, an absolute path
    // and a line break. Each must throw before any arguments are returned.
    for (const char* bad : {"--help", "-x", "a b", "team/../x/y", "/abs", "a\nb"}) {
        entry.identifier = bad;
        EXPECT_THROW(adapter.installArguments(entry, false), LocalizedError) << bad;
    }

    L10n::setOverride(AppLanguage::en);
    auto packages = KrewAdapter::packages(fixture.root, false);
    const auto& ctx = packages[1];
    auto hints = adapter.usageHints(ctx, {});
    EXPECT_EQ(hints.executables, std::vector<fs::path>{fixture.root / "bin/kubectl-ctx"});
    EXPECT_EQ(hints.commands, Args{"kubectl ctx"});
    // The size is measured in the plugin's store folder, not at the file in bin that starts it.
    EXPECT_EQ(hints.sizePaths, std::vector<fs::path>{fixture.root / "store/ctx"});
    EXPECT_EQ(hints.installMarker, fixture.root / "receipts/ctx.yaml");

    auto sections = adapter.nativeDetails(packages[2], {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "krew");
    std::vector<DetailSection::Field> fields{{"Command", "kubectl view-secret"},
                                             {"Index", "team"},
                                             {"Caveats", "Needs access"},
                                             {"Receipt", (fixture.root / "receipts/view-secret.yaml").string()}};
    // The order of the fields is compared too, and so are their English titles, which is why the
    // language is fixed above.
    EXPECT_EQ(sections[0].fields, fields);
    L10n::setOverride(std::nullopt);
}

} // namespace
} // namespace brindlewick
