// A named update through a manager that installs the newest version by number (pkgx): the newest version is
// asked for first, and without one the package is skipped with the reason, never "up to date".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

TEST(NamedUpdateNewest, PkgxAsksForTheNewestVersionBeforeItInstalls) {
    struct Case {
        std::string name;
        FakeResponse outdated;
        // The install run, or nothing; else the result's skip reason, or that the package failed.
        std::optional<Args> install;
        std::optional<std::string> skipped;
    };
    const Case cases[] = {
        {"newer version known",
         {"go.dev is outdated v1.21.0 < v1.22.0\n", "", 1},
         Args{"install", "go.dev@1.22.0"},
         std::nullopt},
        {"no newer version listed", {"", "", 0}, std::nullopt, "already up to date"},
        {"query failed", {"", "offline\n", 2}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        fs::create_directories(dir / "home/.local/pkgs/go.dev/v1.21.0/bin");
        FakeProgram pkgm(dir / "bin", "pkgm");
        pkgm.on("outdated", c.outdated).on("--version", {"pkgm 0.9.0\n"});
        auto run = runBinary({"update", "pkgx:go.dev", "--json"}, environment);
        auto events = ndjsonEvents(run.out);
        ASSERT_FALSE(events.empty()) << c.name << "\n" << run.err;
        auto result = events.back();
        EXPECT_FALSE(callsOf(pkgm, "outdated").empty()) << c.name;
        auto installs = callsOf(pkgm, "install");
        if (c.install) {
            EXPECT_EQ(installs, std::vector<Args>{*c.install}) << c.name;
        } else {
            EXPECT_TRUE(installs.empty()) << c.name;
            EXPECT_EQ(result["line"],
                      c.skipped ? "0 succeeded, 0 failed, 1 skipped" : "0 succeeded, 1 failed, 0 skipped")
                << c.name;
            if (c.skipped) {
                EXPECT_EQ(run.exitCode, 0) << c.name;
                ASSERT_EQ(result["summary"]["skipped"].size(), 1u) << result;
                EXPECT_EQ(result["summary"]["skipped"][0]["reason"], *c.skipped) << result;
            } else {
                EXPECT_EQ(run.exitCode, 1) << c.name;
                EXPECT_EQ(result["summary"]["failed"], json(Args{"pkgx:go.dev"})) << result;
            }
        }
    }
}
