// How npm, pip and RubyGems update themselves, and where a scan learns their newest versions: `scan` end to
// end, in process, over fake programs in a user folder and a loopback server standing in for the npm
// registry, the Python package index and the RubyGems API.
#include <gtest/gtest.h>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/registries/NpmRegistry.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {
namespace {

using testing::FakeProgram;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
namespace fs = std::filesystem;

TEST(SelfUpdate, NpmPipAndRubyGemsUpdateThemselvesWithTheirOwnProgram) {
    TempDir dir;
    // One fake program path serves all three adapters, so the expected arguments can come from the
    // adapter alone and not from the name of the program passed in.
    FakeProgram npm(dir / "bin", "npm");
    struct Case {
        // Held by reference, so the adapters have to be declared before the array and outlive it.
        const PackageManagerAdapter& adapter;
        std::vector<std::string> arguments;
    };
    NpmAdapter npmAdapter;
    PipAdapter pipAdapter;
    GemAdapter gemAdapter;
    const Case cases[] = {
        {npmAdapter, {"install", "--global", "npm@latest"}},
        {pipAdapter, {"install", "--upgrade", "pip"}},
        {gemAdapter, {"update", "--system"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto update = c.adapter.toolUpdate(npm.path());
        ASSERT_TRUE(update.has_value());
        // No other program is named, so the update belongs to the path passed to toolUpdate.
        EXPECT_EQ(update->executableName, std::nullopt);
        EXPECT_EQ(update->arguments, c.arguments);
    }
}

TEST(SelfUpdate, ThePrivilegeFollowsTheFolderTheLinkLeadsInto) {
    // pip3 in a writable user folder is a link into a folder the user may not change (root-owned on a Mac;
    // the test decides writability itself, as it may run as root).
    TempDir dir;
    FakeProgram pip(dir / "python" / "bin", "pip3");
    fs::create_directories(dir / "links");
    fs::create_symlink(pip.path(), dir / "links" / "pip3");
    // The predicate compares whole paths, so this folder must be spelled as it is after links are
    // resolved. The temporary folder may itself lie behind a link, as it does on macOS.
    const fs::path rootOwned = fs::canonical(dir / "python" / "bin");
    auto writableExceptRootOwned = [&](const fs::path& folder) { return folder != rootOwned; };

    // The links folder passes the predicate, so root can only result from following pip3 to
    // python/bin and asking about that folder.
    EXPECT_EQ(ownFolderPrivilege(dir / "links" / "pip3", writableExceptRootOwned), PrivilegeRequirement::root);
    EXPECT_EQ(ownFolderPrivilege(dir / "links" / "pip3", [](const fs::path&) { return true; }),
              PrivilegeRequirement::none);
}

TEST(NpmRegistry, ReadsTheRegistryWhereNpmDoes) {
    // Spaces around the key and the quotes around the value go, but the trailing slash stays;
    // baseAddress below gives its answers without one.
    EXPECT_EQ(NpmRegistry::registryFromConfigFile("; comment\nfund=false\n registry = \"http://127.0.0.1:9/\"\n"),
              "http://127.0.0.1:9/");
    // Neither a commented line nor a scoped registry counts: the key has to be exactly registry.
    EXPECT_EQ(NpmRegistry::registryFromConfigFile("#registry=http://a\n@scope:registry=http://b\n"), std::nullopt);

    TempDir dir;
    TestContext test(dir);
    FakeProgram npm(dir / "bin", "npm");
    npm.on("config get registry", {"http://127.0.0.1:7/from-npm/\n"});
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(20));
    ManagerContext context;
    context.executable = npm.path();
    context.runner = &runner;
    context.context = &test.context;

    // Last: npm's own answer.
    EXPECT_EQ(NpmRegistry::baseAddress(context), "http://127.0.0.1:7/from-npm");
    // Before it: the user's configuration file.
    dir.write("home/.npmrc", "registry=http://127.0.0.1:8/from-file/\n");
    // The same context is asked again, so an answer from npm must not be remembered in a way that
    // hides a file written later.
    EXPECT_EQ(NpmRegistry::baseAddress(context), "http://127.0.0.1:8/from-file");
    // First: the environment.
    test.context.environment.set("npm_config_registry", "http://127.0.0.1:9/from-environment");
    EXPECT_EQ(NpmRegistry::baseAddress(context), "http://127.0.0.1:9/from-environment");
    // Three lookups but one call: npm is asked when neither the environment nor the file answers,
    // which spares the later two a process.
    EXPECT_EQ(npm.calls().size(), 1u);
}

TEST(SelfUpdate, AScanShowsTheNewestNpmPipAndRubyGems) {
    TempDir dir;
    TestContext test(dir);
    test.context.environment.set("PATH", (dir / "bin").string());
    FakeProgram npm(dir / "bin", "npm");
    // No packages are installed or outdated here, so npm's entry in the report rests on its own
    // version, 10.8.1.
    npm.on("--version", {"10.8.1\n"})
        .on("ls --global --depth=0 --json", {R"({"dependencies":{}})"})
        .on("root --global", {(dir / "npm-root").string() + "\n"})
        .on("outdated --global --json", {""});
    FakeProgram pip(dir / "bin", "pip3");
    // Whatever else pip is asked gets an empty JSON list, so its other argument lines need not be
    // spelled out.
    pip.on("--version", {"pip 24.0 from /x/site-packages/pip (python 3.12)\n"}).otherwise({"[]"});
    FakeProgram gem(dir / "bin", "gem");
    gem.on("--version", {"3.5.9\n"})
        .on("list --local", {"rake (13.2.1)\n"})
        .on("environment gemdir", {(dir / "gems").string() + "\n"})
        .on("outdated", {""});

    // Each path answers in its own registry's shape: npm and RubyGems give the version at the top
    // level, the Python index gives it under info.
    LoopbackServer registry({{"/npm/latest", R"({"name":"npm","version":"10.9.0"})"},
                             {"/pypi/pip/json", R"({"info":{"name":"pip","version":"24.3.1"}})"},
                             {"/api/v1/versions/rubygems-update/latest.json", R"({"version":"3.5.22"})"}});
    // The added slash must not end up doubled: the server knows /npm/latest, not //npm/latest. The
    // other two registries are redirected through the context's endpoints instead.
    test.context.environment.set("npm_config_registry", registry.base() + "/");
    test.context.endpoints["pypi"] = registry.base();
    test.context.endpoints["rubygems"] = registry.base();

    ASSERT_EQ(runBrindlewick(test.context, {"scan", "--json", "-m", "npm", "-m", "pip", "-m", "gem"}), 0)
        << test.err.str();
    json report = BrindlewickJSON::parse(test.out.str());
    // Keyed by kind, so the order of the managers in the report does not matter.
    std::map<std::string, std::pair<json, json>> versions;
    for (const auto& manager : report.at("managers"))
        versions[manager.at("kind")] = {manager.at("latestVersion"), manager.at("updateAvailable")};
    EXPECT_EQ(versions["npm"], (std::pair<json, json>{"10.9.0", true}));
    EXPECT_EQ(versions["pip"], (std::pair<json, json>{"24.3.1", true}));
    // As text 3.5.22 sorts before the installed 3.5.9, so ordering the strings would miss this
    // update.
    EXPECT_EQ(versions["gem"], (std::pair<json, json>{"3.5.22", true}));
}

} // namespace
} // namespace brindlewick
