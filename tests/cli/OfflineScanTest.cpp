// pip, npm and RubyGems offline: the listing works, the query for newer versions does not. The scan keeps
// the listed packages and shows the query's error beside them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

TEST(OfflineScan, ListedPackagesStayWhenTheOutdatedQueryFails) {
    struct Case {
        std::string program;
        std::string manager;
        std::map<std::string, FakeResponse> answers;
        std::string outdatedQuery;
        std::string package;
        // How the query fails: with an exit code, with npm's error document, or with something that is not
        // its format.
        std::vector<FakeResponse> failures;
    };
    const FakeResponse unreachable{"", "network is unreachable\n", 1};
    const FakeResponse garbled{"<html>captive portal</html>", "", 0};
    TempDir dir;
    const std::vector<Case> cases = {
        {"pip3", "pip",
         {{"list --verbose --format=json", {R"([{"name":"black","version":"24.1.0","location":")" +
                                            (dir / "site").string() + R"("}])"}},
          {"list --not-required --format=json", {R"([{"name":"black","version":"24.1.0"}])"}}},
         "list --outdated --format=json", "pip:black", {unreachable, garbled}},
        {"npm", "npm",
         {{"ls --global --depth=0 --json", {R"({"dependencies":{"typescript":{"version":"5.4.5"}}})"}},
          {"root --global", {(dir / "npm-root").string() + "\n"}}},
         "outdated --global --json", "npm:typescript",
         {{R"({"error":{"code":"ENOTFOUND","summary":"network is unreachable"}})", "", 1},
          {"", "network is unreachable\n", 2}, garbled}},
        {"gem", "gem",
         {{"list --local", {"rake (13.2.1)\n"}}, {"environment gemdir", {(dir / "gems").string() + "\n"}}},
         "outdated", "gem:rake", {unreachable}},
    };
    for (const auto& c : cases) {
        for (const auto& failing : c.failures) {
            TempDir run;
            auto environment = isolatedEnvironment(run);
            FakeProgram program(run / "bin", c.program);
            for (const auto& [arguments, response] : c.answers) program.on(arguments, response);
            program.on(c.outdatedQuery, failing);
            program.on("--version", {"1.0.0\n"});

            auto scanned = runBinary({"scan", "-m", c.manager, "--json"}, environment);
            std::string shown = c.manager + " / " + failing.stdoutText;
            ASSERT_EQ(scanned.exitCode, 0) << shown << "\n" << scanned.err;
            auto report = BrindlewickJSON::parse(scanned.out);
            ASSERT_EQ(report["packages"].size(), 1u) << shown << "\n" << report.dump();
            EXPECT_EQ(report["packages"][0]["id"], c.package) << shown;
            ASSERT_EQ(report["managers"].size(), 1u);
            const auto& status = report["managers"][0];
            EXPECT_EQ(status["packageCount"], 1) << shown;
            ASSERT_TRUE(status["error"].is_string()) << shown << "\n" << status.dump();
            if (failing.stdoutText != garbled.stdoutText)
                EXPECT_TRUE(text::contains(status["error"].get<std::string>(), "network is unreachable"))
                    << shown << "\n" << status.dump();

            // The same packages in the table, with the error beside them.
            auto table = runBinary({"scan", "-m", c.manager}, environment);
            EXPECT_TRUE(text::contains(table.out, c.package.substr(c.package.find(':') + 1))) << shown << table.out;
        }
    }
}
