// `scan` end to end, in process, over fake MacPorts, uv, Cargo, Composer and mas programs; the newest
// versions of the managers themselves come from a loopback server.
#include <gtest/gtest.h>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "models/BrindlewickJSON.hpp"

namespace brindlewick {
namespace {

using testing::FakeProgram;
using testing::FakeResponse;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;

// Each test builds its own fixture, so no canned answers carry over between tests. Members are
// initialised in declaration order: `dir` has to stay first, because the context and the five fake
// programs are built from it, and it is destroyed last.
struct MoreScan {
    TempDir dir;
    TestContext test{dir};
    FakeProgram port{dir / "bin", "port"};
    FakeProgram uv{dir / "bin", "uv"};
    FakeProgram cargo{dir / "bin", "cargo"};
    FakeProgram composer{dir / "bin", "composer"};
    FakeProgram mas{dir / "bin", "mas"};

    MoreScan() {
        test.context.environment.set("PATH", (dir / "bin").string());
        // Answers are keyed by the argument line, and port and mas are asked with `version` where
        // the others take `--version`. Only the number should reach the report: `uv 0.5.0
        // (Homebrew 2024-11-07)` becomes `0.5.0`.
        port.on("version", {"Version: 2.10.4\n"});
        uv.on("--version", {"uv 0.5.0 (Homebrew 2024-11-07)\n"});
        cargo.on("--version", {"cargo 1.82.0 (8f40fc59f 2024-08-21)\n"});
        composer.on("--version", {"Composer version 2.8.1 2024-10-04 16:31:01\n"});
        mas.on("version", {"1.8.6\n"});
    }
    // Runs the command with the five managers fixed and `extra` appended. Exit code 0 is expected
    // even when managers fail, since the error test below goes through here too.
    json scan(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"scan", "--json", "-m", "port",     "-m", "uv",
                                           "-m",   "cargo",  "-m", "composer", "-m", "mas"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Drops earlier output, so that the parser gets the JSON of this run alone.
        test.out.str("");
        // An ASSERT macro cannot be used in a function that returns a value, so after a wrong exit
        // code the parse still runs.
        EXPECT_EQ(runBrindlewick(test.context, arguments), 0) << test.err.str();
        return BrindlewickJSON::parse(test.out.str());
    }
};

// Indexes the report's managers by kind, so that the checks don't depend on their order; a
// repeated kind would keep its last entry.
std::map<std::string, json> managersByKind(const json& report) {
    std::map<std::string, json> managers;
    for (const auto& manager : report.at("managers")) managers[manager.at("kind")] = manager;
    return managers;
}

TEST(MoreManagersScan, ListsEveryManagersPackagesAndNewestVersions) {
    MoreScan scan;
    // The variants are split from the version: `1.3_0+universal` must yield the metadata
    // `+universal`.
    scan.port.on("-q installed", {"  zlib @1.3_0+universal (active)\n"})
        .on("-q echo requested", {"zlib\n"})
        .on("-q outdated", {"zlib 1.3_0 < 1.3.1_0\n"});
    scan.uv.on("tool list --show-paths --show-with", {"ruff v0.4.2 (/u/tools/ruff)\n- ruff (/u/bin/ruff)\n"})
        .on("tool list --outdated", {"ruff v0.4.2 [latest: 0.5.0]\n"});
    scan.cargo.on("install --list", {"ripgrep v14.1.0:\n    rg\n"});
    scan.composer.on("global show --direct --format=json --no-interaction",
                     {R"({"installed":[{"name":"psy/psysh","version":"v0.12.0","description":"A REPL"}]})"});
    // An empty outdated list means that psysh is current, so its latest version is expected to
    // equal the installed `v0.12.0`.
    scan.composer.on("global outdated --direct --format=json --no-interaction", {R"({"installed":[]})"});
    scan.mas.on("list", {"497799835 Xcode (15.0)\n"}).on("outdated", {"497799835 Xcode (15.0 -> 15.1)\n"});

    // Declared outside the block because the server lives only for the scan, while the checks come
    // after it.
    json report;
    {
        // The GitHub tag `v2.10.5` is expected without its `v`, and Composer's version comes from
        // the `stable` list.
        LoopbackServer server({{"/repos/macports/macports-base/releases/latest", R"({"tag_name":"v2.10.5"})"},
                               {"/pypi/uv/json", R"({"info":{"version":"0.5.1"}})"},
                               {"/versions", R"({"stable":[{"version":"2.8.4"}],"preview":[]})"}});
        // The endpoints must point at the loopback server before the scan starts.
        for (const char* endpoint : {"github", "pypi", "composer"})
            scan.test.context.endpoints[endpoint] = server.base();
        report = scan.scan({});
    }

    std::vector<std::string> ids;
    for (const auto& package : report.at("packages")) ids.push_back(package.at("id"));
    // Packages come in the order of the `-m` options. The mas id uses the number, and the app's
    // name is a separate field.
    EXPECT_EQ(ids, (std::vector<std::string>{"port:zlib", "uv:ruff", "cargo:ripgrep", "composer:psy/psysh",
                                             "mas:497799835"}));
    const json& packages = report.at("packages");
    EXPECT_EQ(packages[0].at("latestVersion"), "1.3.1_0");
    EXPECT_EQ(packages[0].at("metadata"), (json{{"variants", "+universal"}}));
    EXPECT_EQ(packages[1].at("latestVersion"), "0.5.0");
    // Cargo was given no outdated answer, so the newest version is null, unlike Composer's, which
    // repeats the installed one.
    EXPECT_EQ(packages[2].at("latestVersion"), nullptr);
    EXPECT_EQ(packages[3].at("latestVersion"), "v0.12.0");
    EXPECT_EQ(packages[3].at("description"), "A REPL");
    EXPECT_EQ(packages[4].at("name"), "Xcode");
    EXPECT_EQ(packages[4].at("latestVersion"), "15.1");

    auto managers = managersByKind(report);
    struct Expected {
        const char* kind;
        const char* version;
        // Held as json so that a null can be expected for cargo and mas.
        json latest;
    };
    for (const auto& e : std::vector<Expected>{{"port", "2.10.4", "2.10.5"},
                                               {"uv", "0.5.0", "0.5.1"},
                                               {"cargo", "1.82.0", nullptr},
                                               {"composer", "2.8.1", "2.8.4"},
                                               {"mas", "1.8.6", nullptr}}) {
        SCOPED_TRACE(e.kind);
        EXPECT_EQ(managers[e.kind].at("version"), e.version);
        EXPECT_EQ(managers[e.kind].at("latestVersion"), e.latest);
        EXPECT_EQ(managers[e.kind].at("error"), nullptr);
        EXPECT_EQ(managers[e.kind].at("packageCount"), 1);
    }
}

// Each manager meets a different outcome in one scan, and none may disturb another's entry.
TEST(MoreManagersScan, ErrorFormsStayWithTheirManager) {
    MoreScan scan;
    // The values are standard output, standard error and exit code; a fourth, used for mas below,
    // is the delay in seconds.
    scan.port.on("-q installed", {"", "Error: platform mismatch\n", 1});
    scan.uv.on("tool list --show-paths --show-with", {"", "error: No such file or directory\n", 2});
    // Empty output with exit code 0 is a valid empty list: count 0 and no error.
    scan.cargo.on("install --list", {"", "", 0});
    // Despite exit code 1, this message counts as having no global packages, not as an error.
    scan.composer.on("global show --direct --format=json --no-interaction",
                     {"", "Composer could not find a composer.json file in /home/me/.composer\n", 1});
    scan.mas.on("list", {"", "", 0, 30.0});

    // The one-second timeout cuts off the 30-second mas answer. Skipping the outdated step means
    // that no such answers need to be set up.
    json report = scan.scan({"--skip-outdated", "--timeout", "1"});
    EXPECT_TRUE(report.at("packages").empty());
    auto managers = managersByKind(report);
    struct Expected {
        const char* kind;
        json error;
        // Null means that the list could not be read, while 0 means that it was read and is empty.
        json packageCount;
    };
    // The port failure is replaced by migration advice, while uv's error is put together from the
    // command, its exit code and its standard error.
    for (const auto& e : std::vector<Expected>{
             {"port",
              "MacPorts must be migrated after the macOS upgrade – see "
              "https://trac.macports.org/wiki/Migration",
              nullptr},
             {"uv", "`uv tool list --show-paths --show-with` exited with code 2: error: No such file or directory",
              nullptr},
             {"cargo", nullptr, 0},
             {"composer", nullptr, 0},
             {"mas", "`mas list` timed out after 1s", nullptr}}) {
        SCOPED_TRACE(e.kind);
        EXPECT_EQ(managers[e.kind].at("error"), e.error);
        EXPECT_EQ(managers[e.kind].at("packageCount"), e.packageCount);
    }
}

} // namespace
} // namespace brindlewick
