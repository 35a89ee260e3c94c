/*
 * Tests the code that bun, pnpm and yarn share for reading a global package root and asking an npm
 * registry, then the three adapters built on it. Roots are written into a temporary folder,
 * manager programs are fakes with scripted answers, and registry requests go to a loopback server
 * named in the environment, so no test needs a real manager. The first tests call the shared
 * functions directly, passing installed entries on to packages and from there to details and usage
 * hints. The later ones drive scans, commands and command folders through the adapters.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/ecosystems/JSGlobalAdapters.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "models/DetailSection.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Words = std::vector<std::string>;

namespace {

// A global root with three listed packages, one of which lacks its folder.
void writeRoot(const TempDir& dir, const fs::path& root) {
    // dir.write takes paths relative to the temporary folder, so root has to lie inside dir.
    fs::path relative = fs::relative(root, dir.path());
    // zeta stands before @scope/tool here while the tests expect the scoped name first, so results
    // cannot simply follow the order of this text.
    dir.write(relative / "package.json", R"({"dependencies": {"zeta": "^1", "@scope/tool": "^2", "missing": "^3"}})");
    dir.write(relative / "node_modules/zeta/package.json",
              R"({"name": "zeta", "version": "1.0.0", "bin": {"zb": "b.js", "za": "a.js"}})");
    // A plain string in bin names no command, so the command comes from the package name without
    // its scope: @scope/tool gives tool.
    dir.write(relative / "node_modules/@scope/tool/package.json",
              R"({"name": "@scope/tool", "version": "2.0.0", "bin": "cli.js"})");
}

// Keeps the order of the packages, so one comparison checks both which packages were found and how
// they are sorted.
std::vector<std::string> identifiers(const std::vector<ManagedPackage>& packages) {
    std::vector<std::string> names;
    for (const auto& package : packages) names.push_back(package.identifier());
    return names;
}

} // namespace

TEST(JSGlobalTest, ReadsGlobalRoots) {
    TempDir dir;
    writeRoot(dir, dir / "root");
    auto installed = JSGlobal::installed(dir / "root");
    // The third dependency has no folder under node_modules and is dropped without an error.
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].name, "@scope/tool");
    EXPECT_EQ(installed[0].folder, dir / "root/node_modules/@scope/tool");
    EXPECT_EQ(installed[1].version, "1.0.0");

    // Three roots give an empty list and no error: a folder that does not exist, a package.json
    // without dependencies, and a dependency that has a number for its version and no folder.
    EXPECT_TRUE(JSGlobal::installed(dir / "none").empty());
    dir.write("plain/package.json", R"({"name": "x"})");
    EXPECT_TRUE(JSGlobal::installed(dir / "plain").empty());
    dir.write("odd/package.json", R"({"dependencies": {"a": 1}})");
    EXPECT_TRUE(JSGlobal::installed(dir / "odd").empty());

    // Passing false as the last argument yields packages that require privileges, as checked
    // below.
    auto packages = JSGlobal::packages(installed, ManagerKind::bun, false);
    EXPECT_EQ(packages[0].id(), "bun:@scope/tool");
    EXPECT_EQ(packages[0].homepage, "https://www.npmjs.com/package/@scope/tool");
    EXPECT_TRUE(packages[0].requiresPrivileges);
    EXPECT_EQ(packages[0].metadata.at("path"), (dir / "root/node_modules/@scope/tool").string());

    EXPECT_EQ(JSGlobal::binNames(installed[0].folder), Words{"tool"});
    EXPECT_EQ(JSGlobal::binNames(installed[1].folder), (Words{"za", "zb"}));
    auto sections = JSGlobal::details(packages[1], "Bun");
    ASSERT_EQ(sections.size(), 1u);
    // The command names form the last field, sorted and joined with a comma and a space, although
    // the package lists zb before za.
    EXPECT_EQ(sections[0].fields.back().value, "za, zb");
    // Each command name is appended to the folder given here, so za becomes /cmd/za; the marker is
    // the package.json in the package's own folder.
    auto hints = JSGlobal::usageHints(packages[1], fs::path("/cmd"));
    EXPECT_EQ(hints.executables, (std::vector<fs::path>{"/cmd/za", "/cmd/zb"}));
    EXPECT_EQ(hints.installMarker, installed[1].folder / "package.json");
}

TEST(JSGlobalTest, FindsTheRegistryAndAsksItForNewestVersions) {
    TempDir dir;
    dir.write("home/.npmrc", "; comment\nregistry = https://npm.example.test/\n");
    EXPECT_EQ(JSGlobal::registry({{"npm_config_registry", "http://a"}, {"NPM_CONFIG_REGISTRY", "http://b/"}}),
              "http://a/");
    EXPECT_EQ(JSGlobal::registry({{"NPM_CONFIG_REGISTRY", "http://b/"}}), "http://b/");
    // Without either variable the address is read from .npmrc in HOME, skipping the semicolon line
    // and the spaces around the equals sign.
    EXPECT_EQ(JSGlobal::registry({{"HOME", (dir / "home").string()}, {"PATH", ""}}), "https://npm.example.test/");
    // PATH names only a folder inside the temporary one, so an npm installed on the machine cannot
    // be found through it and supply a registry.
    EXPECT_EQ(JSGlobal::registry({{"HOME", (dir / "none").string()}, {"PATH", (dir / "bin").string()}}), std::nullopt);

    LoopbackServer server;
    server.answer("/zeta/latest", R"({"version": "1.2.0"})");
    server.answer("/@scope/tool/latest", R"({"version": "2.0.0"})");
    // The server has no answer for gone; that name is left out of the map and does not spoil the
    // lookup of the other two.
    auto latest = JSGlobal::latestVersions({"zeta", "@scope/tool", "gone"}, {{"npm_config_registry", server.base()}});
    EXPECT_EQ(latest, (std::map<std::string, std::string>{{"zeta", "1.2.0"}, {"@scope/tool", "2.0.0"}}));
    auto requests = server.decodedTargets();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/@scope/tool/latest"), requests.end());
}

TEST(JSGlobalTest, SearchesTheRegistry) {
    LoopbackServer server;
    // The base ends in a slash here and has none in the test above; the requested path must still
    // begin with exactly one.
    std::map<std::string, std::string> environment{{"npm_config_registry", server.base() + "/"}};
    server.answer("/-/v1/search", R"({"objects": [
        {"package": {"name": "a", "version": "1.0.0", "links": {"npm": "https://n/a"}}},
        {"package": {"name": "b", "links": {"homepage": "https://b", "npm": "https://n/b"}}}]})");
    auto results = JSGlobal::search("x y", 7, ManagerKind::pnpm, environment);
    ASSERT_EQ(results.size(), 2u);
    // The limit 7 travels as size, and the target is compared after decoding, so the space in the
    // text appears as itself.
    EXPECT_EQ(server.decodedTargets().back(), "/-/v1/search?size=7&text=x y");
    EXPECT_EQ(results[0].id(), "pnpm:a");
    // Package a has no homepage link, so its npm link stands in; b has both and keeps the
    // homepage.
    EXPECT_EQ(results[0].homepage, "https://n/a");
    EXPECT_EQ(results[1].homepage, "https://b");
    EXPECT_TRUE(results[1].supportsExactVersion);

    // A 404 means no results, whereas the 500 below throws an HTTPError whose text names the host.
    server.answer("/-/v1/search", "", 404);
    EXPECT_TRUE(JSGlobal::search("x", 7, ManagerKind::pnpm, environment).empty());
    server.answer("/-/v1/search", "oops", 500);
    try {
        JSGlobal::search("x", 7, ManagerKind::pnpm, environment);
        // Reached only if search returned normally; the checks sit in the catch block, so a
        // swallowed error would otherwise pass.
        ADD_FAILURE() << "no error";
    } catch (const HTTPError& error) {
        EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
    }
    // An entry without a package object fails the whole search instead of being skipped.
    server.answer("/-/v1/search", R"({"objects": [{"nothing": 1}]})");
    EXPECT_THROW(JSGlobal::search("x", 7, ManagerKind::pnpm, environment), ProcessError);
}

TEST(JSGlobalAdaptersTest, ScansEachManagersGlobalRoot) {
    TempDir dir;
    LoopbackServer server;
    server.answer("/zeta/latest", R"({"version": "1.2.0"})");
    server.answer("/@scope/tool/latest", R"({"version": "1.9.0"})");

    FakeManager pnpm(dir, "pnpm");
    writeRoot(dir, dir / "pnpm/global/5");
    // The program prints the node_modules folder and a line end, but package.json lies one level
    // up, so the adapter must strip both to reach the root.
    pnpm.program.on("root --global", {(dir / "pnpm/global/5/node_modules").string() + "\n"});
    pnpm.runner.environment["npm_config_registry"] = server.base();
    auto packages = PnpmAdapter().scan(pnpm.context);
    EXPECT_EQ(identifiers(packages), (Words{"@scope/tool", "zeta"}));
    EXPECT_EQ(packages[0].latestVersion, "1.9.0"); // older than installed: recorded, not outdated
    EXPECT_FALSE(packages[0].isOutdated);
    EXPECT_TRUE(packages[1].isOutdated);
    // The root lies in the temporary folder, which the user running the test can write to, so no
    // privileges are needed.
    EXPECT_FALSE(packages[1].requiresPrivileges);

    FakeManager yarn(dir, "yarn");
    writeRoot(dir, dir / "yarn-global");
    yarn.program.on("--version", {"1.22.19\n"}).on("global dir", {(dir / "yarn-global").string() + "\n"});
    // No registry is set for this runner; with the outdated check off, latestVersion stays empty.
    yarn.context.options.checkOutdated = false;
    packages = YarnAdapter().scan(yarn.context);
    EXPECT_EQ(identifiers(packages), (Words{"@scope/tool", "zeta"}));
    EXPECT_EQ(packages[1].latestVersion, std::nullopt);
    // This fake takes the place of the first yarn in the same folder, so yarn.context now meets
    // version 4.1.0. Its last recorded call is --version, which shows that the scan ended before
    // asking for the global folder.
    FakeProgram yarnBerry(dir / "bin", "yarn");
    yarnBerry.on("--version", {"4.1.0\n"}).on("global dir", {(dir / "yarn-global").string() + "\n"});
    EXPECT_TRUE(YarnAdapter().scan(yarn.context).empty());
    EXPECT_EQ(yarnBerry.calls().back(), Words{"--version"});

    FakeManager bun(dir, "bun");
    bun.context.options.checkOutdated = false;
    writeRoot(dir, dir / "opt/bun/install/global");
    // The global root is install/global below BUN_INSTALL.
    bun.runner.environment["BUN_INSTALL"] = (dir / "opt/bun").string();
    EXPECT_EQ(identifiers(BunAdapter().scan(bun.context)), (Words{"@scope/tool", "zeta"}));
    // BUN_INSTALL is still set and leads to a filled root, so the empty result shows that this
    // variable takes precedence.
    bun.runner.environment["BUN_INSTALL_GLOBAL_DIR"] = (dir / "none").string();
    EXPECT_TRUE(BunAdapter().scan(bun.context).empty());
    // bun's root comes from the environment alone; the program is not run for either scan.
    EXPECT_TRUE(bun.program.calls().empty());

    // A failing list command fails the scan.
    FakeProgram brokenPnpm(dir / "bin", "pnpm");
    // The values are standard output, error output and exit code.
    brokenPnpm.on("root --global", {"", "broken", 1});
    EXPECT_THROW(PnpmAdapter().scan(pnpm.context), ProcessError);
}

TEST(JSGlobalAdaptersTest, BuildsEachManagersCommands) {
    // The kind is pnpm even where the package goes to yarn or bun, because the adapter that is
    // called decides the form of the command.
    auto package = [](const std::string& identifier) {
        return ManagedPackage(ManagerKind::pnpm, identifier, std::nullopt, "1.0.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, {});
    };
    PnpmAdapter pnpm;
    YarnAdapter yarn;
    BunAdapter bun;
    EXPECT_EQ(wordsOf(pnpm.updateArguments({package("a"), package("b")})),
              (std::vector<Words>{{"add", "--global", "a@latest", "b@latest"}}));
    EXPECT_EQ(wordsOf(yarn.updateArguments({package("a")})), (std::vector<Words>{{"global", "add", "a@latest"}}));
    EXPECT_EQ(bun.uninstallArguments(package("a"), false), (Words{"remove", "--global", "a"}));
    EXPECT_EQ(yarn.uninstallArguments(package("a"), false), (Words{"global", "remove", "a"}));
    Packfile::Entry entry{ManagerKind::yarn, "tool", "tool", "2.0.0", std::nullopt};
    EXPECT_EQ(yarn.installArguments(entry, true), (Words{"global", "add", "tool@2.0.0"}));
    EXPECT_EQ(yarn.installArguments(entry, false), (Words{"global", "add", "tool"}));
    EXPECT_EQ(bun.switchVersionArguments(package("a"), "0.9.0"), (Words{"add", "--global", "a@0.9.0"}));
    // Reinstalling names the installed version, 1.0.0, so it does not become an update; yarn
    // offers no such command and returns nullopt.
    EXPECT_EQ(pnpm.reinstallArguments(package("a")), (Words{"add", "--global", "--force", "a@1.0.0"}));
    EXPECT_EQ(yarn.reinstallArguments(package("a")), std::nullopt);

    // true asks for a preview: pnpm has no command for it, while yarn uses cache dir, which only
    // prints the folder.
    EXPECT_TRUE(pnpm.cleanupArguments(true).empty());
    EXPECT_EQ(wordsOf(pnpm.cleanupArguments(false)), (std::vector<Words>{{"store", "prune"}}));
    EXPECT_EQ(wordsOf(yarn.cleanupArguments(true)), (std::vector<Words>{{"cache", "dir"}}));
    EXPECT_EQ(wordsOf(bun.cleanupArguments(false)), (std::vector<Words>{{"pm", "cache", "rm"}}));
    EXPECT_EQ(bun.cleanupPrivilege({package("a")}), PrivilegeRequirement::none);
    EXPECT_EQ(bun.updatePrivilege(package("a")), PrivilegeRequirement::root);

    // Removing pnpm through itself is blocked with a reason, while its update is left open.
    EXPECT_EQ(pnpm.uninstallBlockReason(package("pnpm")), "pnpm itself – update it with `pnpm self-update`");
    EXPECT_EQ(pnpm.updateBlockReason(package("pnpm")), std::nullopt);
    // A name starting with a dash would be read as an option, so it is blocked here and also
    // refused when the arguments are built.
    EXPECT_TRUE(bun.uninstallBlockReason(package("-rf")).has_value());
    EXPECT_ANY_THROW(bun.uninstallArguments(package("--global"), false));

    EXPECT_EQ(pnpm.toolUpdate("/p")->arguments, Words{"self-update"});
    EXPECT_EQ(yarn.toolUpdate("/y"), std::nullopt);
    // The prefix bun-v is cut off; a tag without it comes back unchanged.
    EXPECT_EQ(BunAdapter::releaseVersion("bun-v1.1.30"), "1.1.30");
    EXPECT_EQ(BunAdapter::releaseVersion("canary"), "canary");
}

TEST(JSGlobalAdaptersTest, CommandFoldersComeFromTheToolsOwnEnvironment) {
    TempDir dir;
    writeRoot(dir, dir / "root");
    auto packages = JSGlobal::packages(JSGlobal::installed(dir / "root"), ManagerKind::bun, true);
    TestContext test(dir);
    test.context.environment.set("BUN_INSTALL", "/opt/bun");
    test.context.environment.set("PNPM_HOME", "/p/home");
    // The /x argument appears in none of the results: bun's commands lie in bin below BUN_INSTALL,
    // pnpm's directly in PNPM_HOME. Both variables must be set before the adapters are built from
    // the context.
    EXPECT_EQ(BunAdapter(test.context).usageHints(packages[0], "/x").executables,
              std::vector<fs::path>{"/opt/bun/bin/tool"});
    EXPECT_EQ(PnpmAdapter(test.context).usageHints(packages[0], "/x").executables,
              std::vector<fs::path>{"/p/home/tool"});
    // No variable is set for yarn, so its folder is .yarn/bin below the home folder.
    EXPECT_EQ(YarnAdapter(test.context).usageHints(packages[0], "/x").executables,
              std::vector<fs::path>{(dir / "home/.yarn/bin/tool").string()});
}
