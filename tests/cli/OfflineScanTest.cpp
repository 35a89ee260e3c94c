// pip, npm and RubyGems offline: the listing works, the query for newer versions does not. The scan keeps
// the listed packages and shows the query's error beside them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../core/adapters/RealManagers.hpp"
#include "ProgramSupport.hpp"
#include "core/util/ShellQuote.hpp"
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
        {"pip3",
         "pip",
         {{"list --verbose --format=json",
           {R"([{"name":"black","version":"24.1.0","location":")" + (dir / "site").string() + R"("}])"}},
          {"list --not-required --format=json", {R"([{"name":"black","version":"24.1.0"}])"}}},
         "list --outdated --format=json",
         "pip:black",
         {unreachable, garbled}},
        {"npm",
         "npm",
         {{"ls --global --depth=0 --json", {R"({"dependencies":{"typescript":{"version":"5.4.5"}}})"}},
          {"root --global", {(dir / "npm-root").string() + "\n"}}},
         "outdated --global --json",
         "npm:typescript",
         {{R"({"error":{"code":"ENOTFOUND","summary":"network is unreachable"}})", "", 1},
          {"", "network is unreachable\n", 2},
          garbled}},
        {"gem",
         "gem",
         {{"list --local", {"rake (13.2.1)\n"}}, {"environment gemdir", {(dir / "gems").string() + "\n"}}},
         "outdated",
         "gem:rake",
         {unreachable}},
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
                    << shown << "\n"
                    << status.dump();

            // The same packages in the table, with the error beside them.
            auto table = runBinary({"scan", "-m", c.manager}, environment);
            EXPECT_TRUE(text::contains(table.out, c.package.substr(c.package.find(':') + 1))) << shown << table.out;
        }
    }
}

namespace {

// The status of the one manager of a scan report, and its one package (null when there is none).
std::pair<json, json> onlyManager(const json& report) {
    EXPECT_EQ(report["managers"].size(), 1u) << report.dump();
    json package = report["packages"].empty() ? json() : report["packages"][0];
    return {report["managers"].empty() ? json() : report["managers"][0], package};
}

} // namespace

// Real managers whose look-up of newest versions reaches nothing. pip and LuaRocks say so only on standard
// error, with an empty answer and exit code 0: pip (`[]` and "WARNING: Retrying (Retry(total=0, …)) after
// connection broken by 'NewConnectionError(…)': /simple/pip/"), LuaRocks (no line and "Warning: Failed searching
// manifest: Failed downloading http://127.0.0.1:9/manifest-5.1 - …"); npm answers its error document
// ({"error": {"code": "ECONNREFUSED", …}}, exit code 1) and Go puts the error into the module's JSON ("Error":
// {"Err": "… connect: connection refused"}, exit code 0 with -e). Their packages are listed and not checked,
// never current, and the manager has no count of outdated packages. Each is pointed by its own configuration
// at a closed loopback port, so that nothing leaves the machine: pip by PIP_INDEX_URL (one retry, as
// PIP_RETRIES says), LuaRocks by a configuration file of rocks servers (LUAROCKS_CONFIG), npm by its registry
// setting (no retries), Go by GOPROXY.
TEST(OfflineScan, RealManagersThatAnswerNothingOfflineAreNotChecked) {
    struct Case {
        std::string manager;
        std::string program;
        // Installs one package of the manager's own into the test's folders and points the manager at the
        // closed port; why that cannot be done here, or nothing.
        std::function<std::optional<std::string>(const TempDir&, std::map<std::string, std::string>&)> prepare;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"pip", "pip3",
         [](const TempDir& dir, std::map<std::string, std::string>& environment) {
             auto pip = realPipEnvironment(dir / "venv", environment);
             if (!pip.bin) return std::optional<std::string>(pip.missing);
             environment["PATH"] = pip.bin->string() + ":" + environment["PATH"];
             environment["PIP_INDEX_URL"] = "http://127.0.0.1:9/simple";
             environment["PIP_RETRIES"] = "1";
             return std::optional<std::string>();
         },
         "WARNING: Retrying (Retry(total=0,"},
        {"luarocks", "luarocks",
         [](const TempDir& dir, std::map<std::string, std::string>& environment) {
             environment["LUAROCKS_CONFIG"] = luaRocksServer(dir).string();
             shell("cd " + shellQuote((dir / "rock").string()) + " && luarocks --local make hello-1.0-1.rockspec",
                   environment);
             environment["LUAROCKS_CONFIG"] =
                 dir.write("offline-luarocks.lua", "rocks_servers = { \"http://127.0.0.1:9/\" }\n").string();
             return std::optional<std::string>();
         },
         "Warning: Failed searching manifest: Failed downloading http://127.0.0.1:9/manifest-5.1"},
        {"npm", "npm",
         [](const TempDir& dir, std::map<std::string, std::string>& environment) {
             auto js = realNpm();
             environment = offlineNpmEnvironment(dir, js->npm, js->node);
             environment.erase("npm_config_offline");
             environment["npm_config_fetch_retries"] = "0";
             dir.write("prefix/lib/node_modules/left-pad/package.json", R"({"name": "left-pad", "version": "1.0.0"})");
             return std::optional<std::string>();
         },
         "npm outdated: ECONNREFUSED"},
        {"go", "go",
         [](const TempDir& dir, std::map<std::string, std::string>& environment) {
             auto install = environment;
             for (const auto& [key, value] : goProxy(dir)) install[key] = value;
             shell("go install example.com/tool/cmd/tool@v1.2.0", install);
             environment["GOBIN"] = install["GOBIN"];
             environment["GOPROXY"] = "http://127.0.0.1:9";
             environment["GOSUMDB"] = "off";
             return std::optional<std::string>();
         },
         "connect: connection refused"},
    };
    auto programs = systemPrograms({"python3", "luarocks", "npm", "node", "go"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        environment["PATH"] = systemProgramPath;
        if (auto missing = c.prepare(dir, environment)) GTEST_SKIP() << *missing;
        auto scanned = runBinary({"scan", "-m", c.manager, "--json"}, environment);
        ASSERT_EQ(scanned.exitCode, 0) << c.manager << "\n" << scanned.err;
        auto report = BrindlewickJSON::parse(scanned.out);
        auto [status, first] = onlyManager(report);
        ASSERT_FALSE(report["packages"].empty()) << c.manager << "\n" << report.dump();
        for (const auto& package : report["packages"]) {
            EXPECT_EQ(package["outdatedChecked"], false) << c.manager << "\n" << package.dump();
            EXPECT_EQ(package["isOutdated"], false) << c.manager << "\n" << package.dump();
        }
        EXPECT_TRUE(status["outdatedCount"].is_null()) << c.manager << "\n" << status.dump();
        ASSERT_TRUE(status["error"].is_string()) << c.manager << "\n" << status.dump();
        EXPECT_TRUE(text::contains(status["error"].get<std::string>(), c.warning)) << c.manager << "\n"
                                                                                   << status.dump();

        auto table = runBinary({"scan", "-m", c.manager}, environment);
        EXPECT_TRUE(text::contains(table.out, "not checked")) << c.manager << "\n" << table.out;
        EXPECT_FALSE(text::contains(table.out, "✓ current")) << c.manager << "\n" << table.out;
    }
}
