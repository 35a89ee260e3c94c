// Apps installed by hand: which bundles of a temporary Applications folder are listed (App Store and cask
// apps left out), what their update feeds say, and what the Trash move may touch.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>

#include <plist/plist.h>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adapters/sources/ManualAppAdapter.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Writes the smallest thing that counts as an app here: a folder with Contents/Info.plist. With no
// keys the property list is an empty dictionary, which is enough for the tests about moving.
void bundle(const fs::path& app, const std::map<std::string, std::string>& keys) {
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : keys) plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    // The serialized text is allocated apart from the tree, hence the two separate frees below.
    plist_to_xml(root, &bytes, &length);
    fs::create_directories(app / "Contents");
    std::ofstream(app / "Contents/Info.plist", std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

// Describes an app in memory only; nothing at this path is read. A feed is set every time, so
// where a test finds none in the package, the adapter left it out.
AppBundle app(std::optional<std::string> version, std::optional<std::string> build,
              fs::path url = "/Applications/Foo.app") {
    AppBundle bundle;
    bundle.url = std::move(url);
    bundle.name = "Foo";
    bundle.version = std::move(version);
    bundle.build = std::move(build);
    bundle.sparkleFeed = "https://example.com/feed.xml";
    return bundle;
}

} // namespace

TEST(ManualAppPackage, NewestVersionFromTheFeed) {
    using R = SparkleChecker::Release;
    // A release holds the short version first and the build second. Builds decide only when the
    // short versions are equal or the app has none: 2.1 with build 100 is behind 2.1 with 105, but
    // 3.0 is not behind 2.9 although 900 is above 300.
    struct Row {
        std::string name;
        AppBundle bundle;
        std::optional<R> release;
        std::string installed;
        std::optional<std::string> latest;
        bool outdated;
    } rows[] = {
        {"same short version, higher build", app("2.1", "100"), R{"2.1", "105"}, "2.1", "2.1", true},
        {"installed newer than the feed", app("3.0", "300"), R{"2.9", "900"}, "3.0", "3.0", false},
        {"only builds", app(std::nullopt, "512"), R{"5.0", "600"}, "512", "5.0", true},
        {"nothing installed to compare", app(std::nullopt, std::nullopt), R{"5.0", "600"}, "–", "–", false},
        {"no release", app("1.0", "1"), std::nullopt, "1.0", std::nullopt, false},
        {"Setapp never", app("1.0", "1", "/Applications/Setapp/Foo.app"), R{"9.0", "9"}, "1.0", std::nullopt, false},
    };
    // The latest version shown is not simply the feed's. An app newer than its feed shows its own
    // 3.0, and one with no version at all shows a dash instead of claiming 5.0.
    for (const auto& row : rows) {
        auto package = ManualAppAdapter::package(row.bundle, row.release, true);
        EXPECT_EQ(package.installedVersion, row.installed) << row.name;
        EXPECT_EQ(package.latestVersion, row.latest) << row.name;
        EXPECT_EQ(package.isOutdated, row.outdated) << row.name;
        // Checked where the feed answered, never for an app without a release or one Setapp updates.
        EXPECT_EQ(package.outdatedChecked, row.latest.has_value()) << row.name;
    }
    // The Setapp folder is recognized below a user's home as well as in /Applications, and the
    // bundle's feed is then kept out of the metadata.
    auto setapp =
        ManualAppAdapter::package(app("1.0", "1", "/Users/me/Applications/Setapp/Foo.app"), std::nullopt, false);
    EXPECT_EQ(setapp.metadataEntry("store"), "Setapp");
    EXPECT_FALSE(setapp.metadataEntry("sparkleFeed"));
    EXPECT_EQ(setapp.description, "Installed and updated by Setapp");
    auto plain = ManualAppAdapter::package(app("1.0", "1"), std::nullopt, false);
    EXPECT_EQ(plain.id(), "app:/Applications/Foo.app");
    EXPECT_EQ(plain.metadataEntry("sparkleFeed"), "https://example.com/feed.xml");
    EXPECT_EQ(plain.metadataEntry("build"), "1");
    EXPECT_EQ(plain.dependencies, std::vector<std::string>{});
}

TEST(ManualAppAdapter, ScanLeavesOutStoreAndCaskAppsAndAsksFeeds) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    fs::path apps = dir / "home/Applications";
    LoopbackServer server;
    // The feed offers 2.0 with build 200 against the installed 1.0 with build 100, so Fed has to
    // come out as outdated.
    server.answer("/feed.xml", R"(<rss xmlns:sparkle="s"><channel><item><enclosure sparkle:version="200" )"
                               R"(sparkle:shortVersionString="2.0"/></item></channel></rss>)");
    bundle(apps / "Fed.app", {{"CFBundleName", "Fed"},
                              {"CFBundleShortVersionString", "1.0"},
                              {"CFBundleVersion", "100"},
                              {"SUFeedURL", server.base() + "/feed.xml"}});
    bundle(apps / "Plain.app", {{"CFBundleName", "Plain"}, {"CFBundleShortVersionString", "3.1"}});
    bundle(apps / "Cask.app", {{"CFBundleName", "Cask"}});
    bundle(apps / "Store.app", {{"CFBundleName", "Store"}});
    // The receipt inside the bundle marks an App Store app; without this file Store.app would be
    // listed like Plain.app.
    dir.write("home/Applications/Store.app/Contents/_MASReceipt/receipt", "r");
    // Shares its feed address with Fed, so a request made for it would show in the server's count.
    bundle(apps / "Setapp/Sub.app", {{"CFBundleName", "Sub"}, {"SUFeedURL", server.base() + "/feed.xml"}});
    FakeProgram brew(dir / "bin", "brew");
    // Homebrew names the bundle a cask installed under "artifacts", and that name is what ties
    // Cask.app on disk to the cask.
    brew.on(
        "info --json=v2 --installed --cask",
        {R"({"formulae":[],"casks":[{"token":"cask","version":"1","installed":"1","artifacts":[{"app":["Cask.app"]}]}]})"});

    ManualAppAdapter adapter(test.context);
    ProcessRunner runner(std::map<std::string, std::string>{}, ProcessRunner::Duration(30));
    ManagerContext context;
    context.executable = "/bin/mv";
    context.runner = &runner;
    context.context = &test.context;
    auto packages = adapter.scan(context);
    std::map<std::string, ManagedPackage> byName;
    // Emplace keeps the first of two packages with the same name, so the full count is printed on
    // failure to reveal duplicates.
    for (const auto& package : packages) byName.emplace(package.name, package);
    // Stops the test here if an app is missing, because at() below would throw for it.
    ASSERT_EQ(byName.size(), 3u) << packages.size();
    EXPECT_EQ(byName.count("Cask"), 0u);
    EXPECT_EQ(byName.count("Store"), 0u);
    EXPECT_EQ(byName.at("Fed").latestVersion, "2.0");
    EXPECT_TRUE(byName.at("Fed").isOutdated);
    EXPECT_FALSE(byName.at("Sub").latestVersion);
    EXPECT_EQ(server.requests().size(), 1u); // the Setapp app's feed is never asked

    EXPECT_EQ(adapter.updateBlockReason(byName.at("Fed")),
              "updates itself – open the app and choose “Check for Updates”");
    // The reason follows how the app gets updates: its own feed, the vendor when there is none, or
    // Setapp, which wins even though Sub.app names a feed.
    EXPECT_EQ(adapter.updateBlockReason(byName.at("Plain")), "download the new version from the vendor");
    EXPECT_EQ(adapter.updateBlockReason(byName.at("Sub")), "Setapp updates it – open Setapp to see pending updates");
    L10n::setOverride(AppLanguage::de);
    // The package was scanned in English, so the reason must be worded when it is asked for.
    EXPECT_EQ(adapter.updateBlockReason(byName.at("Fed")),
              "aktualisiert sich selbst – App öffnen und „Nach Updates suchen“ wählen");
    L10n::setOverride(AppLanguage::en);

    // With checking off the same apps are listed but no feed is contacted, so the request count
    // stays at one from the first scan.
    context.options.checkOutdated = false;
    for (const auto& package : adapter.scan(context)) EXPECT_FALSE(package.latestVersion) << package.name;
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ManualAppAdapter, OnlyBundlesOfTheApplicationsFoldersMove) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    fs::path apps = dir / "home/Applications";
    bundle(apps / "Foo.app", {});
    bundle(apps / "Vendor/Tool.app", {});
    bundle(dir / "outside/Real.app", {});
    // Two kinds of link: a folder that leads outside, and a link that itself looks like an app
    // bundle.
    fs::create_symlink(dir / "outside", apps / "Linked");
    fs::create_symlink(dir / "outside/Real.app", apps / "Real.app");
    std::vector<fs::path> roots{"/Applications", apps};
    EXPECT_TRUE(ManualAppAdapter::isMovableBundle(apps / "Foo.app", roots));
    // A bundle may lie in a subfolder of an Applications folder, not just directly in it.
    EXPECT_TRUE(ManualAppAdapter::isMovableBundle(apps / "Vendor/Tool.app", roots));
    // Each path fails for its own reason: a link on the way, a link as the bundle, a place outside
    // the roots, a ".." and a missing bundle. Vendor/../Foo.app is refused even though it leads to
    // the Foo.app accepted above, so such paths are not tidied up first.
    for (fs::path refused : {apps / "Linked/Real.app", apps / "Real.app", dir / "outside/Real.app",
                             apps / "Vendor/../Foo.app", apps / "Gone.app"})
        EXPECT_FALSE(ManualAppAdapter::isMovableBundle(refused, roots)) << refused;

    ManualAppAdapter adapter(test.context);
    auto package = ManualAppAdapter::package(*AppInventory::load(apps / "Foo.app", nullptr), std::nullopt, false);
    EXPECT_FALSE(adapter.uninstallBlockReason(package));
    // Uninstalling is a move into the Trash of the same home. The -n keeps mv from overwriting
    // something of that name already there.
    EXPECT_EQ(adapter.uninstallArguments(package, false),
              (std::vector<std::string>{"-n", (apps / "Foo.app").string(), (dir / "home/.Trash/Foo.app").string()}));
    // The executable passed in is ignored in favour of the system's own mv.
    EXPECT_EQ(adapter.uninstallExecutable("/somewhere/mv"), fs::path("/bin/mv"));
    // No link is involved in this path despite the variable's name: the bundle is real and refused
    // only for where it lies.
    auto linked =
        ManualAppAdapter::package(*AppInventory::load(dir / "outside/Real.app", nullptr), std::nullopt, false);
    EXPECT_EQ(adapter.uninstallBlockReason(linked), "“" + (dir / "outside/Real.app").string() +
                                                        "” is not an app bundle in an Applications folder – not moved");
    EXPECT_EQ(adapter.usageHints(package, "/bin/mv").apps, std::vector<fs::path>{apps / "Foo.app"});
}
