// `update` and `update-managers` through the built binary, with a fake Homebrew whose state changes once
// its upgrade ran.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "cli/UpdateCommand.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

std::string formula(const std::string& name, const std::string& installed, const std::string& stable,
                    bool pinned = false) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + stable +
           R"("},"outdated":)" + (installed != stable ? "true" : "false") + R"(,"pinned":)" +
           (pinned ? "true" : "false") + R"(,"installed":[{"version":")" + installed + R"("}]})";
}

struct UpdateTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path upgraded = dir / "upgraded";

    void SetUp() override {
        // wget is outdated until `upgrade` ran; curl is outdated but pinned.
        std::string before = "{\"formulae\":[" + formula("curl", "7.0", "8.0", true) + "," +
                             formula("wget", "1.0", "2.0") + "]}";
        std::string after = "{\"formulae\":[" + formula("curl", "7.0", "8.0", true) + "," +
                            formula("wget", "2.0", "2.0") + "]}";
        answerFormulaeUntil(brew, "upgrade", upgraded, before, after);
        brew.on("--version", {"Homebrew 4.4.0\n"});
    }
    std::vector<Args> upgrades() const { return callsOf(brew, "upgrade"); }
};

} // namespace

TEST_F(UpdateTest, AllUpdatesWhatIsOutdatedSkipsPinsAndRecordsTheHistory) {
    auto dry = runBinary({"update", "--all", "-m", "brew", "--dry-run", "--json"}, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    ASSERT_EQ(events.size(), 3u) << dry.out;
    EXPECT_EQ(events[1]["line"], "$ brew upgrade --formula wget");
    EXPECT_EQ(events[2]["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"brew:curl","reason":"pinned"},{"packageId":"brew:wget","reason":"dry run"}])"))
        << events[2];
    EXPECT_TRUE(upgrades().empty());

    auto run = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));
    auto result = ndjsonEvents(run.out).back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:wget"}));

    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["total"], 1);
    std::string id = history["entries"][0]["id"];
    auto shown = BrindlewickJSON::parse(runBinary({"history", "show", id, "--json"}, environment).out);
    EXPECT_NE(shown.dump().find(R"("before":"1.0")"), std::string::npos) << shown.dump();
    EXPECT_NE(shown.dump().find(R"("after":"2.0")"), std::string::npos) << shown.dump();

    // Now current: nothing to do.
    auto again = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(again.out).back()["line"], "Everything is up to date.") << again.out;
}

TEST_F(UpdateTest, NamedPackagesPinsMissingIDsAndUsageErrors) {
    auto named = runBinary({"update", "brew:wget", "--json"}, environment);
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));

    auto missing = runBinary({"update", "brew:nope", "--json"}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: brew:nope is not installed.\n");

    struct Case {
        Args arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"update"}, "Error: Pass package IDs or --all."},
        {{"update", "--all", "brew:wget"}, "Error: Pass package IDs or --all."},
        {{"update", "-m", "brew"}, "Error: Pass package IDs or --all."},
        {{"update", "brew:-rf"}, "Error: Invalid package ID “brew:-rf”: a name must not start with “-”, hold "
                                 "control characters or walk a path with “.” or “..”."},
        {{"update", "wget"}, "Error: Invalid package ID “wget”."},
    };
    for (const auto& c : cases) {
        auto usage = runBinary(c.arguments, environment);
        EXPECT_EQ(usage.exitCode, 64) << text::join(c.arguments, " ") << usage.out << usage.err;
        EXPECT_EQ(usage.err.rfind(c.error, 0), 0u) << usage.err;
    }
    EXPECT_EQ(upgrades().size(), 1u);
}

TEST_F(UpdateTest, UpdateManagersPlanDryRunAndRun) {
    auto plan = runBinary({"update-managers", "-m", "brew", "--plan", "--json"}, environment);
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(BrindlewickJSON::parse(plan.out),
              BrindlewickJSON::parse(R"({"items":[{"manager":"brew","command":"brew update","needsAdmin":false}],"skipped":[]})"));
    EXPECT_EQ(runBinary({"update-managers", "-m", "brew", "--plan"}, environment).out,
              "Homebrew: brew update\n");

    auto dry = ndjsonEvents(runBinary({"update-managers", "-m", "brew", "--dry-run", "--json"}, environment).out);
    ASSERT_EQ(dry.size(), 3u);
    EXPECT_EQ(dry[2]["summary"]["action"], "tools");
    EXPECT_EQ(dry[2]["summary"]["skipped"], BrindlewickJSON::parse(R"([{"packageId":"brew","reason":"dry run"}])"));

    // The self-update raises Homebrew's version; the history names both.
    brew.prelude("if [ \"$1\" = update ]; then : > " + shellQuote(upgraded.string()) + "; fi\n"
                 "if [ \"$1\" = --version ]; then if [ -e " + shellQuote(upgraded.string()) +
                 " ]; then echo 'Homebrew 4.5.0'; else echo 'Homebrew 4.4.0'; fi; exit 0; fi");
    auto run = runBinary({"update-managers", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["total"], 1);
    std::string id = history["entries"][0]["id"];
    auto shown = runBinary({"history", "show", id, "--json"}, environment).out;
    EXPECT_NE(shown.find("4.4.0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("4.5.0"), std::string::npos) << shown;
}

// npm says a package needs a newer Node.js: the advice installs Node.js through Homebrew where it is not
// there, and updates it where Homebrew has it already ("already installed" would be all an install does).
TEST_F(UpdateTest, TheNodeAdviceUpdatesANodeThatIsInstalled) {
    FakeProgram npm{dir / "bin", "npm"};
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{"typescript":{"version":"5.0.0"}}})"});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    npm.on("outdated --global --json", {R"({"typescript":{"current":"5.0.0","wanted":"5.4.5","latest":"5.4.5"}})", "", 1});
    npm.otherwise({"", "npm WARN EBADENGINE Unsupported engine {\n"
                       "npm WARN EBADENGINE   package: 'typescript@5.4.5',\n"
                       "npm WARN EBADENGINE   required: { node: '>=20' },\n"
                       "npm WARN EBADENGINE   current: { node: 'v16.0.0', npm: '10.2.0' }\n"
                       "npm WARN EBADENGINE }\n"
                       "npm ERR! engine failure\n",
                   1});
    auto remedyOf = [&] {
        auto run = runBinary({"update", "--all", "-m", "npm", "--yes", "--json"}, environment);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        json warnings = ndjsonEvents(run.out).back()["summary"]["warnings"];
        return warnings.empty() ? json() : warnings[0]["remedy"];
    };
    const json install = BrindlewickJSON::parse(
        R"J({"kind":"install","title":"Install a current Node.js (Homebrew)","packageId":"brew:node",)J"
        R"J("commands":["brindlewick install brew:node"]})J");
    EXPECT_EQ(remedyOf(), install);

    std::string withNode = "{\"formulae\":[" + formula("node", "22.1.0", "22.1.0") + "]}";
    answerFormulaeUntil(brew, "upgrade", upgraded, withNode, withNode);
    const json update = BrindlewickJSON::parse(
        R"J({"kind":"manual","title":"Update Node.js (Homebrew)","packageId":"brew:node",)J"
        R"J("commands":["brindlewick update brew:node"]})J");
    EXPECT_EQ(remedyOf(), update);
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"update", "--all", "-m", "npm", "--yes"}, environment);
    EXPECT_TRUE(text::contains(german.out, "→Node.js aktualisieren (Homebrew): brindlewick update brew:node"))
        << german.out;
}

TEST(UpdateCommands, PlanTextDropsOnlyALeadingSudo) {
    EXPECT_EQ(UpdateCommands::planCommandText("sudo /opt/local/bin/port selfupdate"), "/opt/local/bin/port selfupdate");
    EXPECT_EQ(UpdateCommands::planCommandText("/x/tool 'sudo x' sudo y"), "/x/tool 'sudo x' sudo y");
}
