// A newest version below the installed one is no update: outdated means newer in the version order, for
// every manager whose answer names a newest version that may lie below the installed one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// The scanned package of that id, or null.
json packageOf(const json& report, const std::string& id) {
    for (const auto& package : report["packages"])
        if (package["id"] == id) return package;
    return nullptr;
}

} // namespace

// Real npm against a registry of our own on loopback (npm's own configuration names it): the registry's
// "latest" tag is 22.2.9, the installed copy 23.1.1 (the newest release for an older Node, as
// npm-check-updates has it). npm's `outdated --global --json` then prints
//   {"npm-check-updates": {"current": "23.1.1", "wanted": "22.2.9", "latest": "22.2.9", "dependent": "global", …}}
// and exits 1. The package is current, and `update --all` has nothing to do.
TEST(OutdatedOrder, RealNpmWithALatestTagBelowTheInstalledVersion) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    LoopbackServer registry;
    auto version = [&](const std::string& number) {
        return json{{"name", "npm-check-updates"},
                    {"version", number},
                    {"dist", {{"tarball", registry.base() + "/npm-check-updates-" + number + ".tgz"}}}};
    };
    json packument = {{"name", "npm-check-updates"},
                      {"dist-tags", {{"latest", "22.2.9"}}},
                      {"versions", {{"22.2.9", version("22.2.9")}, {"23.1.1", version("23.1.1")}}}};
    registry.answer("/npm-check-updates", packument.dump());

    TempDir dir;
    auto environment = offlineNpmEnvironment(dir, js->npm, js->node);
    environment["npm_config_registry"] = registry.base() + "/";
    environment.erase("npm_config_offline");
    dir.write("prefix/lib/node_modules/npm-check-updates/package.json",
              R"({"name": "npm-check-updates", "version": "23.1.1"})");

    auto scanned = runBinary({"scan", "-m", "npm", "--json"}, environment);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    auto report = BrindlewickJSON::parse(scanned.out);
    json package = packageOf(report, "npm:npm-check-updates");
    ASSERT_TRUE(package.is_object()) << report.dump();
    EXPECT_EQ(package["installedVersion"], "23.1.1");
    EXPECT_EQ(package["isOutdated"], false) << package.dump();
    EXPECT_EQ(package["outdatedChecked"], true) << package.dump();
    ASSERT_EQ(report["managers"].size(), 1u);
    EXPECT_EQ(report["managers"][0]["outdatedCount"], 0) << report["managers"][0].dump();

    auto table = runBinary({"scan", "-m", "npm"}, environment);
    EXPECT_FALSE(text::contains(table.out, "outdated\n")) << table.out;

    auto update = runBinary({"update", "--all", "-m", "npm"}, environment);
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_TRUE(text::contains(update.out, "Everything is up to date.")) << update.out;
    // npm was never asked to install: no tarball was fetched, the installed copy is as it was.
    for (const auto& target : registry.targets()) EXPECT_FALSE(text::endsWith(target, ".tgz")) << target;
    EXPECT_TRUE(text::contains(dir.read("prefix/lib/node_modules/npm-check-updates/package.json"), "23.1.1"));
}

// mas names an app whose store version differs from the installed one, in the line form of `mas outdated`
// ("497799835 Xcode (15.0 -> 15.1)"): the store's version may be the older one (an app installed from a
// beta, a build for an older macOS). Only a newer store version is an update.
TEST(OutdatedOrder, MasNamesOnlyNewerStoreVersionsAsUpdates) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram mas(dir / "bin", "mas");
    mas.on("version", {"1.8.6\n"});
    mas.on("list", {"497799835  Xcode    (16.2)\n409183694  Keynote  (14.1)\n"});
    mas.on("outdated", {"497799835 Xcode (16.2 -> 16.1)\n409183694 Keynote (14.1 -> 14.3)\n"});
    auto scanned = runBinary({"scan", "-m", "mas", "--json"}, environment);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    auto report = BrindlewickJSON::parse(scanned.out);
    struct Case {
        std::string id;
        bool outdated;
    };
    for (const Case& c : {Case{"mas:497799835", false}, Case{"mas:409183694", true}}) {
        json package = packageOf(report, c.id);
        ASSERT_TRUE(package.is_object()) << c.id << "\n" << report.dump();
        EXPECT_EQ(package["isOutdated"], c.outdated) << package.dump();
        EXPECT_EQ(package["outdatedChecked"], true) << package.dump();
    }
}
