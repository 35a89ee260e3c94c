// `disk` through the built binary: a fake Homebrew whose Cellar holds two kegs of one formula, real cache
// folders under a temporary home, sizes compared with `du`, in English and German, text and JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/DiskCommand.hpp"
#include "models/DiskUsage.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

namespace {

// Gives every test a Cellar with two kegs of wget and two cache folders. `home` and `brew` are
// initialised from `dir`, so it has to stay the first member.
struct DiskTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    FakeProgram brew{dir / "bin", "brew"};

    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so no test compares
        // against a `du` that is not there.
        if (auto missing = realPrograms({"du"}).missing) GTEST_SKIP() << *missing;
        brew.on("--version", {"Homebrew 4.4.12\n"});
        // brew reports just 2.0 as installed, while the Cellar written below holds 1.0 as well.
        // That difference is what makes the 1.0 keg an old version.
        brew.on("info --json=v2 --installed --formula",
                {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"2.0"},)"
                 R"("installed":[{"version":"2.0","installed_on_request":true}]}]})"});
        // The sizes all differ, so figures that end up in the wrong column show. Tests compare
        // with duBytes and not with these lengths, because files take up whole blocks: with blocks
        // of 4,096 bytes, 40,000 bytes occupy 40,960.
        dir.write("Cellar/wget/1.0/bin/wget", std::string(40000, 'o'));
        dir.write("Cellar/wget/2.0/bin/wget", std::string(90000, 'n'));
        dir.write("home/Library/Caches/Homebrew/downloads/wget.tar.gz", std::string(25000, 'd'));
        dir.write("home/.npm/_cacache/index-v5/x", std::string(12000, 'c'));
    }
};

} // namespace

TEST_F(DiskTest, OneManagerWithOldVersionsAndCachesAsJSON) {
    auto run = runBinary({"disk", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json report = BrindlewickJSON::parse(run.out);
    ASSERT_EQ(report["managers"].size(), 1u) << run.out;
    const json& brewUsage = report["managers"][0];
    std::int64_t installed = duBytes(dir / "Cellar/wget/2.0");
    std::int64_t old = duBytes(dir / "Cellar/wget/1.0");
    std::int64_t cache = duBytes(home / "Library/Caches/Homebrew");
    EXPECT_EQ(brewUsage["manager"], "brew");
    EXPECT_EQ(brewUsage["packageCount"], 1);
    EXPECT_EQ(brewUsage["unsizedCount"], 0);
    EXPECT_EQ(brewUsage["packagesBytes"], installed);
    EXPECT_EQ(brewUsage["oldVersionsBytes"], old);
    // Compares the whole list, so an additional cache or an extra key fails too. "error" has to be
    // present as null when the folder could be read completely.
    EXPECT_EQ(brewUsage["caches"],
              BrindlewickJSON::parse(R"([{"label":"Downloads","path":")" + (home / "Library/Caches/Homebrew").string() +
                                     R"(","sizeBytes":)" + std::to_string(cache) + R"(,"error":null}])"));
    EXPECT_EQ(brewUsage["totalBytes"], installed + old + cache);
    // What could be freed is reported once for the whole report, as old versions plus caches, and
    // not per manager.
    EXPECT_FALSE(brewUsage.contains("reclaimableBytes"));
    EXPECT_EQ(report["totalBytes"], installed + old + cache);
    EXPECT_EQ(report["reclaimableBytes"], old + cache);
    // Pretty output begins with "{" and a line break, so both sides are 1. In compact output "{\n"
    // is not found, npos + 1 wraps round to 0, and the comparison fails.
    EXPECT_EQ(run.out.find('\n'), run.out.find("{\n") + 1) << "pretty unless --compact";

    // Without -m the npm cache is reported too, after Homebrew (the larger total).
    auto all = BrindlewickJSON::parse(runBinary({"disk", "--json", "--compact"}, environment).out);
    std::vector<std::string> managers;
    for (const auto& manager : all["managers"]) managers.push_back(manager["manager"]);
    EXPECT_NE(std::find(managers.begin(), managers.end(), "npm"), managers.end()) << all.dump();
}

// `disk` and `cleanup` agree on what cleaning up frees: the second pyenv Python stays installed, since cleanup
// never removes it, while Homebrew's old keg, which `brew cleanup` removes, is counted.
TEST_F(DiskTest, WhatCleaningUpFreesIsWhatCleanupRemoves) {
    // 3.12.1 is the version selected in .pyenv/version. The other one is larger, so counting it as
    // an old version would clearly change the totals.
    dir.write("home/.pyenv/versions/3.12.1/bin/python3", std::string(30000, 'p'));
    dir.write("home/.pyenv/versions/3.11.9/bin/python3", std::string(50000, 'q'));
    dir.write("home/.pyenv/version", "3.12.1\n");
    auto run = runBinary({"disk", "-m", "sdk", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json report = BrindlewickJSON::parse(run.out);
    json sdk, brewUsage;
    // Whatever is not "sdk" lands in brewUsage, which works because the command asks for exactly
    // these two managers. A manager missing from the report leaves its variable null, which the
    // next line checks for sdk.
    for (const auto& manager : report["managers"]) (manager["manager"] == "sdk" ? sdk : brewUsage) = manager;
    ASSERT_FALSE(sdk.is_null()) << run.out;
    EXPECT_EQ(sdk["packageCount"], 2);
    EXPECT_EQ(sdk["packagesBytes"],
              duBytes(home / ".pyenv/versions/3.12.1") + duBytes(home / ".pyenv/versions/3.11.9"));
    EXPECT_EQ(sdk["oldVersionsBytes"], 0);
    EXPECT_EQ(brewUsage["oldVersionsBytes"], duBytes(dir / "Cellar/wget/1.0"));
    EXPECT_EQ(report["reclaimableBytes"], duBytes(dir / "Cellar/wget/1.0") + duBytes(home / "Library/Caches/Homebrew"));

    // What cleanup runs: Homebrew's clean-up, nothing for the language versions.
    auto cleanup = runBinary({"cleanup", "-m", "sdk", "-m", "brew", "--json", "--yes"}, environment);
    ASSERT_EQ(cleanup.exitCode, 0) << cleanup.out << cleanup.err;
    // json{"brew"} is a list with one element, not a string, so this also shows that no other
    // manager is among those that succeeded.
    EXPECT_EQ(ndjsonEvents(cleanup.out).back()["summary"]["succeeded"], json{"brew"}) << cleanup.out;
    EXPECT_FALSE(text::contains(cleanup.out, "sdk")) << cleanup.out;
    EXPECT_TRUE(fs::exists(home / ".pyenv/versions/3.11.9"));
}

TEST_F(DiskTest, TableBarsCachesAndTotalsInBothLanguages) {
    std::int64_t installed = duBytes(dir / "Cellar/wget/2.0");
    std::int64_t old = duBytes(dir / "Cellar/wget/1.0");
    std::int64_t cache = duBytes(home / "Library/Caches/Homebrew");
    std::int64_t total = installed + old + cache;
    auto run = runBinary({"disk", "-m", "brew", "--caches"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto lines = text::splitLines(run.out);
    // The six lines are the heading, the Homebrew row, a blank line, the cache folder, a blank
    // line and the total. The German run below leaves out --caches and so has four.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(text::startsWith(lines[0], "MANAGER ")) << lines[0];
    EXPECT_TRUE(text::contains(lines[0], "OLD VERSIONS")) << lines[0];
    // Drops the empty pieces between columns. Joined with single blanks again, the row can be
    // compared without fixing the column widths, which depend on the measured sizes.
    auto cells = text::split(lines[1], " ", true);
    // Homebrew is the only row, so its own total is also the full width of the scale: the packages
    // are the dark part, old versions and caches the light one.
    std::string bar = DiskText::bar(installed, old + cache, total);
    // Homebrew, then the sizes as formatted (each may hold a blank, so compare the joined line).
    EXPECT_EQ(text::join(cells, " "), "Homebrew " + formattedBytes(installed) + " " + formattedBytes(old) + " " +
                                          formattedBytes(cache) + " " + formattedBytes(total) + " " + bar);
    EXPECT_EQ(lines[2], "");
    std::string size = formattedBytes(cache);
    // Here the padding is checked: the name fills 11 places and the size 10, followed by a blank.
    // The subtraction is unsigned, so the formatted size must not be longer than 10 characters.
    EXPECT_EQ(lines[3], "brew       " + size + std::string(10 - size.size(), ' ') + " ~/Library/Caches/Homebrew");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "Total " + formattedBytes(total) + " · cleaning up could free up to " +
                            formattedBytes(old + cache) + " (old versions and caches)");

    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"disk", "-m", "brew"}, environment);
    auto germanLines = text::splitLines(german.out);
    ASSERT_EQ(germanLines.size(), 4u) << german.out;
    EXPECT_TRUE(text::contains(germanLines[0], "ALTE VERSIONEN")) << germanLines[0];
    EXPECT_TRUE(text::contains(germanLines[0], "GESAMT")) << germanLines[0];
    EXPECT_EQ(germanLines[3], "Gesamt " + formattedBytes(total) + " · Aufräumen kann bis zu " +
                                  formattedBytes(old + cache) + " freigeben (alte Versionen und Caches)");
}

// A folder that may not be read (macOS guards some folders from a terminal) is no smaller folder: the keg and
// the cache it lies in are named, their sizes and every total with them are "at least", and the JSON says why.
TEST_F(DiskTest, AFolderThatCannotBeReadIsNamedAndItsSizeIsAtLeast) {
    // The permissions of a folder do not stop root from reading it, so the program has to run as
    // an ordinary user for this test to mean anything.
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    dir.write("Cellar/wget/2.0/locked/data", std::string(30000, 'l'));
    dir.write("home/Library/Caches/Homebrew/locked/data", std::string(30000, 'l'));
    // Ownership changes while the tree is still fully accessible; the two folders are locked
    // afterwards.
    user.giveTo(dir.path());
    fs::permissions(dir / "Cellar/wget/2.0/locked", fs::perms::none);
    fs::permissions(home / "Library/Caches/Homebrew/locked", fs::perms::none);
    auto text = user.runBinary({"disk", "-m", "brew", "--caches"}, environment);
    auto document = user.runBinary({"disk", "-m", "brew", "--json"}, environment);
    // Access is restored before the first ASSERT, which could leave the test early and with it a
    // temporary folder whose contents an ordinary user could not delete.
    fs::permissions(dir / "Cellar/wget/2.0/locked", fs::perms::owner_all);
    fs::permissions(home / "Library/Caches/Homebrew/locked", fs::perms::owner_all);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The local variable `text` does not get in the way of the namespace: in front of `::` the
    // language looks up only namespaces, types and templates.
    auto lines = text::splitLines(text.out);
    ASSERT_GE(lines.size(), 2u) << text.out;
    EXPECT_TRUE(text::contains(lines[1], "at least ")) << text.out;
    EXPECT_TRUE(text::contains(text.out, "\nHomebrew: not everything in " + (dir / "Cellar/wget").string() +
                                             " could be read – it takes at least this much\n"))
        << text.out;
    EXPECT_TRUE(text::contains(text.out, "\nCould not read everything in ~/Library/Caches/Homebrew – its size is at "
                                         "least what is shown.\n"))
        << text.out;
    EXPECT_TRUE(text::startsWith(lines.back(), "Total at least ")) << text.out;
    EXPECT_TRUE(text::contains(lines.back(), " could free up to at least ")) << text.out;

    json report = BrindlewickJSON::parse(document.out);
    ASSERT_EQ(report["managers"].size(), 1u) << document.out;
    EXPECT_TRUE(report["managers"][0]["error"].is_string()) << document.out;
    EXPECT_TRUE(report["managers"][0]["caches"][0]["error"].is_string()) << document.out;
}

TEST_F(DiskTest, NothingMeasured) {
    // MacPorts is installed here with no ports and has no cache folders.
    FakeProgram port(dir / "bin", "port");
    // Every other question to port gets empty output and exit code 0, which means no ports and not
    // a failure.
    port.on("version", {"Version: 2.10.5\n"}).otherwise({"", "", 0});
    auto text = runBinary({"disk", "-m", "port"}, environment);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "Nothing measured.\n");
    environment["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(runBinary({"disk", "-m", "port"}, environment).out, "Nichts gemessen.\n");
    auto document = BrindlewickJSON::parse(runBinary({"disk", "-m", "port", "--json"}, environment).out);
    EXPECT_EQ(document["totalBytes"], 0);
    EXPECT_EQ(document["reclaimableBytes"], 0);
}

TEST(DiskText, BarsOnAScaleOf24) {
    struct Case {
        std::int64_t packages;
        std::int64_t reclaimable;
        std::int64_t full;
        int heavy;
        int light;
    };
    const Case cases[] = {
        {1000, 0, 1000, 24, 0}, {0, 1000, 1000, 0, 24}, {500, 300, 1000, 12, 7},
        {1, 0, 1000, 1, 0},     {0, 0, 1000, 0, 0},     {125, 115, 240, 13, 11}, // 12.5 and 11.5 cells
        {10, 10, 0, 24, 0},
    };
    for (const auto& c : cases) {
        std::string expected;
        // Appended one by one because each of these characters takes several bytes in UTF-8, so
        // std::string(count, char) cannot build the bar.
        for (int i = 0; i < c.heavy; ++i) expected += "█";
        for (int i = 0; i < c.light; ++i) expected += "░";
        EXPECT_EQ(DiskText::bar(c.packages, c.reclaimable, c.full), expected) << c.packages << " " << c.reclaimable;
    }
    EXPECT_EQ(DiskText::abbreviated("/h/me/.npm/_npx", "/h/me"), "~/.npm/_npx");
    // "/h/me" is also the beginning of "/h/meow", so a match has to end at a folder boundary and
    // not just anywhere in a name.
    EXPECT_EQ(DiskText::abbreviated("/h/meow/x", "/h/me"), "/h/meow/x");
}

TEST(DiskText, UnsizedPackagesAndEmptyColumns) {
    DiskUsageReport report{Date(),
                           {{ManagerKind::npm, 4, 1, 1000, 0, {{"npm cache", "/h/.npm/_cacache", 1000}}},
                            {ManagerKind::pip, 2, 2, 0, 0, {}},
                            {ManagerKind::sdk, 1, 0, 0, 500, {}}}};
    L10n::setOverride(AppLanguage::en);
    std::string text = DiskText::render(report, "/h", true, std::nullopt, false, Terminal::ColorDepth::basic);
    // Cleared straight after rendering, because the ASSERT below can leave the test and the
    // English override would then carry over to later tests.
    L10n::setOverride(std::nullopt);
    auto lines = text::splitLines(text);
    ASSERT_EQ(lines.size(), 9u) << text;
    auto cells = [](const std::string& line) { return text::split(line, " ", true); };
    // npm's 2,000 bytes are the largest total and set the scale, so 1,000 bytes of packages and
    // 1,000 of cache fill 12 cells each. The asterisk marks its one package of unknown size, and a
    // dash stands for no old versions.
    EXPECT_EQ(cells(lines[1]), (std::vector<std::string>{"npm", "(global)", "1", "KB*", "–", "1", "KB", "2", "KB",
                                                         "████████████░░░░░░░░░░░░"}));
    EXPECT_EQ(cells(lines[2]), (std::vector<std::string>{"pip", "0", "bytes*", "–", "–", "0", "bytes"}));
    // 500 of 2,000 bytes are a quarter of the scale, so 6 of the 24 cells.
    EXPECT_EQ(cells(lines[3]), (std::vector<std::string>{"Language", "Versions", "&", "SDKs", "0", "bytes", "500",
                                                         "bytes", "–", "500", "bytes", "░░░░░░"}))
        << "old versions alone are drawn light";
    EXPECT_EQ(lines[5], "npm        1 KB       ~/.npm/_cacache");
    // The sums are formed from bytes before rounding: 1,000 + 1,000 + 500 = 2,500 is shown as 3
    // KB, and the 1,000 of cache plus 500 of old versions as 2 KB.
    EXPECT_EQ(lines[7], "Total 3 KB · cleaning up could free up to 2 KB (old versions and caches)");
    EXPECT_EQ(lines[8], "* some packages have no known folder and are not counted.");
}
