// `uninstall` and `dependents` through the built binary, with a fake Homebrew whose uninstall removes the
// package from its next listing, on a pseudo-terminal for the questions, and with the real npm.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <set>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

struct UninstallTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path removed = dir / "removed";

    void SetUp() override {
        std::string both =
            R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8"},"installed":[{"version":"8"}]},)"
            R"({"name":"wget","full_name":"wget","versions":{"stable":"1"},"installed":[{"version":"1"}]}]})";
        std::string one =
            R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8"},"installed":[{"version":"8"}]}]})";
        answerFormulaeUntil(brew, "uninstall", removed, both, one);
        brew.on("uses --installed curl", {"wget\n"});
    }
    std::vector<Args> uninstalls() const { return callsOf(brew, "uninstall"); }
};

} // namespace

TEST_F(UninstallTest, DependentsStopConfirmationAndRemoval) {
    auto stopped = runBinary({"uninstall", "brew:curl", "--json", "--yes"}, environment);
    EXPECT_EQ(stopped.exitCode, 3);
    auto events = ndjsonEvents(stopped.out);
    ASSERT_EQ(events.size(), 2u) << stopped.out;
    EXPECT_EQ(events[0]["line"], "curl is required by: wget");
    EXPECT_EQ(events[1]["line"], "Stopped: other packages depend on the target.");
    EXPECT_EQ(events[1]["summary"]["skipped"][0]["reason"], "has dependents (use --force)");

    auto unconfirmed = runBinary({"uninstall", "brew:wget", "--json"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    EXPECT_TRUE(uninstalls().empty());

    auto missing = runBinary({"uninstall", "brew:nope", "--json"}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: brew:nope is not installed.\n");

    auto done = runBinary({"uninstall", "brew:wget", "--json", "--yes"}, environment);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    ASSERT_EQ(uninstalls().size(), 1u);
    EXPECT_EQ(uninstalls()[0].back(), "wget");
    auto table = runBinary({"dependents", "brew:curl", "brew:wget"}, environment);
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_EQ(table.err, "Error: brew:wget is not installed.\n");
}

// A manager that says it removed the package while its next listing still holds it did not remove it: the
// package fails with the reason, and the history records no change of its version.
TEST(Uninstall, APackageStillListedAfterwardsFailsAndChangesNothingInTheHistory) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    std::string listing = R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"8.0"},)"
                          R"("installed":[{"version":"8.0"}]}]})";
    answerFormulaeUntil(brew, "uninstall", dir / "removed", listing, listing);
    brew.on("uses --installed wget", {""});

    auto human = runBinary({"uninstall", "brew:wget", "--yes"}, environment);
    EXPECT_EQ(human.exitCode, 1) << human.out << human.err;
    EXPECT_TRUE(text::contains(human.out, "✗ brew:wget: still installed after the uninstall")) << human.out;
    EXPECT_FALSE(text::contains(human.out, "succeeded")) << human.out;

    auto document = runBinary({"uninstall", "brew:wget", "--yes", "--json"}, environment);
    EXPECT_EQ(document.exitCode, 1) << document.out;
    json summary = ndjsonEvents(document.out).back()["summary"];
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(summary["failed"], json(Args{"brew:wget"}));

    json history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["entries"].size(), 2u) << history;
    for (const auto& entry : history["entries"]) EXPECT_EQ(entry["changes"], json::array()) << entry;
}

TEST_F(UninstallTest, DependentsJSONAndUsage) {
    auto reports =
        BrindlewickJSON::parse(runBinary({"dependents", "brew:curl", "--json", "--compact"}, environment).out);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["dependents"], json(Args{"wget"}));
    for (Args arguments : {Args{"dependents"}, Args{"uninstall"}, Args{"uninstall", "brew:-x"}})
        EXPECT_EQ(runBinary(arguments, environment).exitCode, 64) << text::join(arguments, " ");
}

TEST_F(UninstallTest, AFailedDependentsCheckBlocksUnlessForced) {
    brew.on("uses --installed wget", {"", "boom", 1});
    auto stopped = runBinary({"uninstall", "brew:wget", "--json", "--yes"}, environment);
    EXPECT_EQ(stopped.exitCode, 3);
    auto events = ndjsonEvents(stopped.out);
    ASSERT_EQ(events.size(), 2u) << stopped.out;
    EXPECT_EQ(events[0]["line"].get<std::string>().rfind("Could not check dependents of wget: ", 0), 0u);
    EXPECT_EQ(events[1]["summary"]["skipped"][0]["reason"].get<std::string>().rfind("dependents unknown: ", 0), 0u);
    EXPECT_TRUE(uninstalls().empty());
    auto forced = runBinary({"uninstall", "brew:wget", "--json", "--yes", "--force"}, environment);
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    EXPECT_EQ(uninstalls().size(), 1u);
}

// On a terminal the questions are asked and answered there; without --yes nothing runs before a yes.
// The question to uninstall a formula whose service runs names the service, in either language (without a
// running service it is the plain question of the test below). The fake Homebrew lists its services as
// `brew services info --all --json` prints them (an array of objects with "name", "status", "running", "pid",
// "user" …).
TEST_F(UninstallTest, TheQuestionNamesARunningService) {
    brew.on("services info --all --json",
            {R"([{"name":"wget","service_name":"homebrew.mxcl.wget","status":"started","running":true,)"
             R"("loaded":true,"pid":812,"user":"me"},)"
             R"({"name":"curl","service_name":"homebrew.mxcl.curl","status":"stopped","running":false}])",
             "", 0});
    auto english =
        runBinaryOnTerminal({"uninstall", "brew:wget"}, environment,
                            {{"Uninstall wget? Still running: the service wget (brew services). [y/N]", "n"}});
    EXPECT_EQ(english.exitCode, 0) << english.out;
    EXPECT_TRUE(text::contains(english.out, "Nothing was done.")) << english.out;
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto deutsch =
        runBinaryOnTerminal({"uninstall", "brew:wget"}, german,
                            {{"wget deinstallieren? Läuft noch: der Dienst wget (brew services). [j/N]", "n"}});
    EXPECT_EQ(deutsch.exitCode, 0) << deutsch.out;
    EXPECT_TRUE(uninstalls().empty());
}

TEST_F(UninstallTest, TheQuestionsOnATerminalDecide) {
    auto historyTotal = [this] {
        return BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out)["total"];
    };

    auto declined = runBinaryOnTerminal({"uninstall", "brew:wget"}, environment, {{"Uninstall wget? [y/N]", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_NE(declined.out.find("Uninstall wget? [y/N] "), std::string::npos) << declined.out;
    // The answer is acknowledged, not met with silence.
    EXPECT_TRUE(text::contains(declined.out, "Nothing was done.")) << declined.out;
    EXPECT_TRUE(uninstalls().empty());
    EXPECT_EQ(historyTotal(), 0);
    auto germanNo = environment;
    germanNo["BRINDLEWICK_LANG"] = "de";
    auto abgelehnt = runBinaryOnTerminal({"uninstall", "brew:wget"}, germanNo, {{"wget deinstallieren? [j/N]", "n"}});
    EXPECT_TRUE(text::contains(abgelehnt.out, "Nichts wurde getan.")) << abgelehnt.out;

    // Dependents found: first the dependents question, then the final one. No to the first stops with 3.
    auto stopped = runBinaryOnTerminal({"uninstall", "brew:curl"}, environment,
                                       {{"Uninstall anyway? Dependent packages may stop working. [y/N]", "n"}});
    EXPECT_EQ(stopped.exitCode, 3) << stopped.out;
    EXPECT_NE(stopped.out.find("curl is required by: wget"), std::string::npos) << stopped.out;
    EXPECT_EQ(stopped.out.find("Uninstall curl?"), std::string::npos) << stopped.out;
    EXPECT_TRUE(uninstalls().empty());

    auto confirmed = runBinaryOnTerminal({"uninstall", "brew:wget"}, environment, {{"Uninstall wget? [y/N]", "y"}});
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
    EXPECT_EQ(uninstalls(), (std::vector<Args>{{"uninstall", "--formula", "wget"}}));

    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto forced = runBinaryOnTerminal({"uninstall", "brew:curl"}, german,
                                      {{"Trotzdem deinstallieren? Abhängige Pakete funktionieren dann evtl. nicht "
                                        "mehr. [j/N]",
                                        "j"},
                                       {"curl deinstallieren? [j/N]", "ja"}});
    // Both questions answered, the uninstall ran; this fake Homebrew still lists curl afterwards, which is
    // reported as the failure it is.
    EXPECT_EQ(forced.exitCode, 1) << forced.out;
    EXPECT_NE(forced.out.find("brew:curl: nach der Deinstallation noch installiert"), std::string::npos) << forced.out;
    ASSERT_EQ(uninstalls().size(), 2u);
    EXPECT_EQ(uninstalls()[1], (Args{"uninstall", "--formula", "curl", "--ignore-dependencies"}));
    EXPECT_EQ(historyTotal(), 2);
}

namespace {

std::set<std::string> scannedNpmIDs(const std::map<std::string, std::string>& environment) {
    RunResult scan = runBinary({"scan", "-m", "npm", "--json", "--skip-outdated"}, environment);
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    json report = BrindlewickJSON::parse(scan.out);
    std::set<std::string> ids;
    for (const auto& package : report["packages"]) ids.insert(package["id"].get<std::string>());
    return ids;
}

} // namespace

// The real npm with its global prefix, cache and configuration in a temporary folder, and a package installed
// from a local folder. The registry is a closed loopback port and npm runs offline: nothing reaches the network.
TEST(UninstallRealNpm, RemovesAPackageInstalledFromAFolder) {
    auto programs = realPrograms({"npm", "node"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto npm = &programs["npm"], node = &programs["node"];
    TempDir dir;
    auto environment = offlineNpmEnvironment(dir, *npm, *node);
    dir.write("tool/package.json", R"({"name": "brindle-uninstall-demo", "version": "0.3.0"})");
    fs::create_directories(dir / "prefix");
    RunResult installed = runProgram(*npm, {"install", "--global", "--offline", (dir / "tool").string()}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    ASSERT_EQ(scannedNpmIDs(environment).count("npm:brindle-uninstall-demo"), 1u);

    RunResult removed = runBinary({"uninstall", "npm:brindle-uninstall-demo", "--yes", "--json"}, environment);
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_EQ(ndjsonEvents(removed.out).back()["summary"]["succeeded"], json(Args{"npm:brindle-uninstall-demo"}))
        << removed.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "prefix/lib/node_modules/brindle-uninstall-demo")));
    EXPECT_EQ(scannedNpmIDs(environment).count("npm:brindle-uninstall-demo"), 0u);
}
