// `unused` through the built binary: a fake Homebrew whose formulae have real programs with chosen access
// times and real Cellar folders, and a shell history under a temporary home; text in both languages, JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "PropertyListFixture.hpp"
#include "TestSupport.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/FormattedBytes.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

struct UnusedTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    // A formula with one program last accessed `daysAgo` days ago and `bytes` in its Cellar folder.
    void formula(const std::string& name, int daysAgo, std::size_t bytes) {
        fs::path program = dir.write("opt/" + name + "/bin/" + name, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
        dir.write("Cellar/" + name + "/1.0/payload", std::string(bytes, 'x'));
        struct timespec times[2] = {{now - daysAgo * 86400L, 0}, {now - daysAgo * 86400L, 0}};
        ::utimensat(AT_FDCWD, program.c_str(), times, 0);
    }
    void SetUp() override {
        environment["COLUMNS"] = "200";
        brew.on("--version", {"Homebrew 4.4.12\n"});
        std::string old = std::to_string(now - 400 * 86400L);
        brew.on(
            "info --json=v2 --installed --formula",
            {R"({"formulae":[)"
             R"({"name":"bigold","full_name":"bigold","versions":{"stable":"1.0"},"dependencies":[],"installed":[{"version":"1.0","time":)" +
             old +
             R"(,"installed_on_request":true}]},)"
             R"({"name":"fresh","full_name":"fresh","versions":{"stable":"1.0"},"dependencies":[],"installed":[{"version":"1.0","time":)" +
             old +
             R"(,"installed_on_request":true}]},)"
             R"({"name":"needed","full_name":"needed","versions":{"stable":"1.0"},"dependencies":[],"installed":[{"version":"1.0","time":)" +
             old +
             R"(,"installed_on_request":true}]},)"
             R"({"name":"smallold","full_name":"smallold","versions":{"stable":"1.0"},"dependencies":["needed"],"installed":[{"version":"1.0","time":)" +
             old +
             R"(,"installed_on_request":true}]})"
             R"(]})"});
        formula("bigold", 200, 300000);
        formula("fresh", 3, 1000);
        formula("needed", 200, 1000);
        formula("smallold", 100, 20000);
    }
    std::int64_t size(const std::string& name) const { return *UsageAnalyzer::allocatedSize(dir / "Cellar" / name); }
    static std::vector<std::string> cells(const std::string& line) {
        std::vector<std::string> result;
        for (const auto& cell : text::split(line, "   ", true)) result.push_back(text::trimmed(cell));
        return result;
    }
};

} // namespace

TEST_F(UnusedTest, CandidatesLargestFirstWithSummaryAndHints) {
    auto run = runBinary({"unused", "-m", "brew"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto lines = text::splitLines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // The first column holds the IDs `uninstall` takes.
    EXPECT_EQ(cells(lines[0]), (Args{"ID", "LAST USED", "SIZE", "NOTE"}));
    EXPECT_EQ(cells(lines[1]),
              (Args{"brew:bigold", "6 months ago", formattedBytes(size("bigold")), "not used for more than 90 days"}));
    EXPECT_EQ(cells(lines[2]), (Args{"brew:smallold", "3 months ago", formattedBytes(size("smallold")),
                                     "not used for more than 90 days"}));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "2 candidates · " + formattedBytes(size("bigold") + size("smallold")) + " · threshold 90 days");
    EXPECT_EQ(lines[5],
              "Tip: add `setopt EXTENDED_HISTORY` to ~/.zshrc so your shell history records when commands ran.");
    EXPECT_EQ(lines[6], "Remove with: brindlewick uninstall <id>");
    // The hint with an ID of the table names the installed package: only the confirmation is missing.
    Args pasted = pastedArguments("brindlewick uninstall " + cells(lines[1])[0] + " --json", environment);
    EXPECT_EQ(pasted, (Args{"uninstall", "brew:bigold", "--json"}));
    auto hinted = runBinary(pasted, environment);
    EXPECT_EQ(hinted.exitCode, 3) << hinted.out << hinted.err;
    EXPECT_EQ(ndjsonEvents(hinted.out).back()["line"], "Confirmation required: pass --yes.");

    environment["BRINDLEWICK_LANG"] = "de";
    auto all = runBinary({"unused", "-m", "brew", "--all", "--days", "150"}, environment);
    auto germanLines = text::splitLines(all.out);
    ASSERT_EQ(germanLines.size(), 9u) << all.out;
    EXPECT_EQ(cells(germanLines[0]), (Args{"ID", "ZULETZT BENUTZT", "GRÖSSE", "HINWEIS"}));
    EXPECT_EQ(cells(germanLines[1])[1], "vor 6 Monaten");
    EXPECT_EQ(cells(germanLines[2]), (Args{"brew:smallold", "vor 3 Monaten", formattedBytes(size("smallold")),
                                           "in den letzten 150 Tagen benutzt"}));
    EXPECT_EQ(cells(germanLines[3])[0], "brew:fresh");
    EXPECT_EQ(cells(germanLines[4])[3], "andere Pakete hängen davon ab");
    EXPECT_EQ(germanLines[6], "1 Kandidaten · " + formattedBytes(size("bigold")) + " · Schwelle 150 Tage");
}

// A formula whose service runs is in use, however old its program's dates: `unused` neither counts nor offers it
// and says why. The fake Homebrew lists its services as `brew services info --all --json` prints them (an array
// of objects with "name", "status", "running", "pid", "user" …): bigold's service runs, smallold's is stopped.
TEST_F(UnusedTest, AFormulaWhoseServiceRunsIsInUse) {
    brew.on("services info --all --json",
            {R"([{"name":"bigold","service_name":"homebrew.mxcl.bigold","status":"started","running":true,)"
             R"("loaded":true,"pid":812,"user":"me"},)"
             R"({"name":"smallold","service_name":"homebrew.mxcl.smallold","status":"none","running":false,)"
             R"("loaded":false}])",
             "", 0});
    for (const auto& [language, note] :
         {std::pair<std::string, std::string>{"en", "running: the service bigold (brew services)"},
          std::pair<std::string, std::string>{"de", "läuft: der Dienst bigold (brew services)"}}) {
        environment["BRINDLEWICK_LANG"] = language;
        auto all = runBinary({"unused", "-m", "brew", "--all"}, environment);
        ASSERT_EQ(all.exitCode, 0) << all.err;
        bool found = false;
        for (const auto& line : text::splitLines(all.out))
            if (text::startsWith(line, "brew:bigold")) {
                found = true;
                EXPECT_EQ(cells(line).back(), note) << line;
            }
        EXPECT_TRUE(found) << all.out;
    }
    environment["BRINDLEWICK_LANG"] = "en";
    auto document = BrindlewickJSON::parse(runBinary({"unused", "-m", "brew", "--json"}, environment).out);
    std::vector<std::string> candidates;
    for (const auto& entry : document["entries"]) candidates.push_back(entry["packageId"]);
    EXPECT_EQ(candidates, Args{"brew:smallold"}) << document.dump();
}

// A formula whose launch item launchd has loaded is in use too, also when Homebrew's service list does not show
// it running. The test driver's launchctl is a fake that answers `print gui/<uid>` as launchctl prints its
// services ("services = {" then "<pid>\t<last exit>\t<label>" lines, pid 0 for a loaded item that is not
// running now); the item's property list lies in the user's LaunchAgents folder.
TEST_F(UnusedTest, AFormulaWhoseLaunchItemIsLoadedIsInUse) {
    FakeProgram launchctl{dir / "fake", "launchctl"};
    launchctl.on("print gui/" + std::to_string(::getuid()), {"services = {\n\t0\t0\thomebrew.mxcl.bigold\n}\n", "", 0});
    PropertyListFixture item;
    item.string("Label", "homebrew.mxcl.bigold").string("Program", "/bin/sh").boolean("RunAtLoad", true);
    item.write(dir / "home/Library/LaunchAgents/homebrew.mxcl.bigold.plist");
    environment["BRINDLEWICK_TEST_LAUNCHCTL"] = launchctl.path().string();
    environment["BRINDLEWICK_TEST_LAUNCH_AGENTS"] = (dir / "Library/LaunchAgents").string();
    environment["BRINDLEWICK_TEST_LAUNCH_DAEMONS"] = (dir / "Library/LaunchDaemons").string();
    auto all = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"unused", "-m", "brew", "--all", "--json"}, environment);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    bool found = false;
    json document = BrindlewickJSON::parse(all.out);
    for (const auto& entry : document["entries"])
        if (entry["packageId"] == "brew:bigold") {
            found = true;
            EXPECT_EQ(entry["isCandidate"], false) << entry.dump();
            EXPECT_EQ(entry["reason"], "running: the launch item homebrew.mxcl.bigold") << entry.dump();
        }
    EXPECT_TRUE(found) << all.out;
}

// A package folder that may not be read whole is named; the package's size and the sum with it are "at least",
// and its JSON entry says why.
TEST_F(UnusedTest, AFolderThatCannotBeReadIsNamedAndItsSizeIsAtLeast) {
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    std::int64_t readable = size("bigold");
    dir.write("Cellar/bigold/1.0/locked/data", std::string(30000, 'l'));
    user.giveTo(dir.path());
    fs::permissions(dir / "Cellar/bigold/1.0/locked", fs::perms::none);
    auto text = user.runBinary({"unused", "-m", "brew"}, environment);
    auto document = user.runBinary({"unused", "-m", "brew", "--json"}, environment);
    fs::permissions(dir / "Cellar/bigold/1.0/locked", fs::perms::owner_all);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    auto lines = text::splitLines(text.out);
    ASSERT_GE(lines.size(), 6u) << text.out;
    EXPECT_EQ(cells(lines[1])[2], "at least " + formattedBytes(readable)) << text.out;
    EXPECT_EQ(lines[3], "brew:bigold: not everything in " + (dir / "Cellar/bigold").string() +
                            " could be read – it takes at least this much");
    EXPECT_EQ(lines[5],
              "2 candidates · at least " + formattedBytes(readable + size("smallold")) + " · threshold 90 days");
    // The parsed document is kept whole: a loop over a part of a temporary would read freed memory.
    json report = BrindlewickJSON::parse(document.out);
    ASSERT_EQ(report["entries"].size(), 2u) << document.out;
    for (const auto& entry : report["entries"])
        EXPECT_EQ(entry["error"].is_string(), entry["packageId"] == "brew:bigold") << entry;
}

TEST_F(UnusedTest, JSONHoldsCandidatesOrEverything) {
    auto candidates = BrindlewickJSON::parse(runBinary({"unused", "-m", "brew", "--json"}, environment).out);
    std::vector<std::string> ids;
    for (const auto& entry : candidates["entries"]) ids.push_back(entry["packageId"]);
    EXPECT_EQ(ids, (Args{"brew:bigold", "brew:smallold"}));
    EXPECT_FALSE(candidates.contains("candidates"));
    EXPECT_FALSE(candidates.contains("reclaimableBytes"));
    EXPECT_EQ(candidates["thresholdDays"], 90);
    EXPECT_EQ(candidates["entries"][0]["sizeBytes"], size("bigold"));

    auto all =
        BrindlewickJSON::parse(runBinary({"unused", "-m", "brew", "--json", "--all", "--compact"}, environment).out);
    ids.clear();
    for (const auto& entry : all["entries"]) ids.push_back(entry["packageId"]);
    EXPECT_EQ(ids, (Args{"brew:bigold", "brew:fresh", "brew:needed", "brew:smallold"}));
}

// A line of 40,000 nested command substitutions once overflowed the stack of the history reader; it is a
// line like any other, and the lines after it still count.
TEST_F(UnusedTest, AHistoryLineNestedFortyThousandDeepIsReadLikeAnyOther) {
    std::string nested;
    for (int i = 0; i < 40000; ++i) nested += "$(";
    dir.write("home/.zsh_history",
              ": 1700000000:0;" + nested + "\n: " + std::to_string(now - 86400) + ":0;bigold --help\n");
    auto run = runBinary({"unused", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json report = BrindlewickJSON::parse(run.out);
    std::vector<std::string> ids;
    for (const auto& entry : report["entries"]) ids.push_back(entry["packageId"]);
    EXPECT_EQ(ids, (Args{"brew:smallold"}));
}

TEST_F(UnusedTest, NoCandidatesAndTheDaysCheck) {
    // Every program used within a year and a day: no candidate at the longest window.
    dir.write("home/.zsh_history", ": " + std::to_string(now - 86400) + ":0;bigold --help\n");
    auto run = runBinary({"unused", "-m", "brew", "--days", "365"}, environment);
    auto lines = text::splitLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], "No package has been unused for more than 365 days.");
    EXPECT_EQ(lines[2], "0 candidates · 0 bytes · threshold 365 days");
    EXPECT_EQ(lines[3], "Remove with: brindlewick uninstall <id>") << "a history with dates needs no tip";

    auto refused = runBinary({"unused", "--days", "0"}, environment);
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_TRUE(text::startsWith(refused.err, "Error: --days must be at least 1.")) << refused.err;
    EXPECT_TRUE(brew.calls().size() > 0);
    auto callsBefore = brew.calls().size();
    runBinary({"unused", "--days", "0", "-m", "brew"}, environment);
    EXPECT_EQ(brew.calls().size(), callsBefore) << "refused before anything is scanned";
    EXPECT_EQ(runBinary({"unused", "--days", "1", "-m", "brew", "--json"}, environment).exitCode, 0);
    // A window longer than the clock reaches back is no wrap-around into the future.
    for (const char* days : {"2000000000", "213504", "106752"}) {
        auto longest =
            BrindlewickJSON::parse(runBinary({"unused", "-m", "brew", "--json", "--days", days}, environment).out);
        EXPECT_EQ(longest["entries"], json::array()) << days;
    }
}
