// How actions that change nothing end: they say why, and a failure is never shown as "Nothing to do.".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// The shared setup is one installed formula that has an update but must not get it, so the
// commands under test have a reason to change nothing. The order of the members matters:
// `environment` and `brew` are built from `dir`, so `dir` has to be declared before them, and it
// is destroyed after them.
struct FinishMessageTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path packfile;

    void SetUp() override {
        // curl is outdated but pinned in Homebrew itself.
        brew.on("--version", {"Homebrew 4.4.0\n"});
        // Installed 7.0 against stable 8.0 makes curl a real candidate for an upgrade. The pin
        // alone holds it back, so an empty list of upgrade calls says something about the pin.
        brew.onPrefix("info --json=v2 --installed --formula",
                      {R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8.0"},)"
                       R"("outdated":true,"pinned":true,"installed":[{"version":"7.0"}]}]})"});
        brew.onPrefix("info --json=v2 --installed --cask", {R"({"casks":[]})"});
        // The packfile asks for the package that is already installed, which leaves an import no
        // package work. Its note still has to be merged into the library, and the test with the
        // broken library file depends on that.
        packfile = dir.write("Brindlewick.json", R"({
          "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
          "tool": {"name": "brindlewick", "version": "0.65.2"},
          "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
          "packages": [{"manager": "brew", "identifier": "curl", "name": "curl", "version": null, "spec": null}],
          "pins": [], "notes": {"brew:curl": "the one"}})");
    }
};

} // namespace

TEST_F(FinishMessageTest, ANamedPackagePinnedInItsManagerIsSkippedWithTheReason) {
    auto machine = runBinary({"update", "brew:curl", "--json"}, environment);
    // A skip is not a failure, so the exit code stays 0 although the named package was not
    // updated.
    EXPECT_EQ(machine.exitCode, 0) << machine.err;
    auto result = ndjsonEvents(machine.out).back();
    EXPECT_EQ(result["line"], "0 succeeded, 0 failed, 1 skipped") << result;
    // This has to stop the test on a mismatch, because the next lines index element 0.
    ASSERT_EQ(result["summary"]["skipped"].size(), 1u) << result;
    EXPECT_EQ(result["summary"]["skipped"][0]["packageId"], "brew:curl");
    EXPECT_TRUE(text::contains(result["summary"]["skipped"][0]["reason"].get<std::string>(), "pinned in Homebrew"))
        << result;

    auto human = runBinary({"update", "brew:curl"}, environment);
    EXPECT_TRUE(text::contains(human.out, "– brew:curl: pinned in Homebrew")) << human.out;
    EXPECT_FALSE(text::contains(human.out, "up to date")) << human.out;
    // Checked after both runs, so it covers the JSON form and the human one.
    EXPECT_TRUE(callsOf(brew, "upgrade").empty());
}

// The reason a formula pinned in Homebrew itself is skipped names what releases the pin: the tool's own
// `unpin … --native`, as `unpin` says. Homebrew cannot pin casks: a cask is never skipped with a hint to
// release a pin of Homebrew's, whatever its document holds.
TEST(HomebrewPins, TheSkipOfAPinnedFormulaNamesWhatReleasesItAndACaskHasNoSuchPin) {
    // This test builds its own fake instead of using the fixture, because it needs a versioned
    // formula and a cask in the listings.
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.onPrefix("info --json=v2 --installed --formula",
                  {R"({"formulae":[{"name":"node@18","full_name":"node@18","versions":{"stable":"18.20.4"},)"
                   R"("outdated":true,"pinned":true,"installed":[{"version":"18.19.0"}]}]})"});
    // The cask's document claims `"pinned":true` on purpose: the flag has to be ignored for casks,
    // while the same flag on the formula above counts.
    brew.onPrefix("info --json=v2 --installed --cask",
                  {R"({"casks":[{"token":"firefox","name":["Firefox"],"version":"126.0","installed":"125.0",)"
                   R"("outdated":true,"pinned":true,"artifacts":[{"app":["Firefox.app"]}]}]})"});
    const std::pair<std::string, std::string> reasons[] = {
        {"en", "– brew:node@18: pinned in Homebrew (release with `brindlewick unpin brew:node@18 --native`)"},
        {"de", "– brew:node@18: in Homebrew gepinnt (lösen mit `brindlewick unpin brew:node@18 --native`)"},
    };
    for (const auto& [language, reason] : reasons) {
        // Each language gets a copy, so the shared environment stays without a language setting
        // for the cask runs below.
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        auto human = runBinary({"update", "brew:node@18"}, env);
        EXPECT_EQ(human.exitCode, 0) << human.err;
        EXPECT_TRUE(text::contains(human.out, reason)) << human.out;
        // The backticks belong to the searched text: the hint has to quote the tool's own command,
        // not Homebrew's.
        EXPECT_FALSE(text::contains(human.out, "`brew unpin`")) << human.out;
    }
    EXPECT_TRUE(callsOf(brew, "upgrade").empty());

    auto cask = runBinary({"update", "cask:firefox", "--dry-run", "--json"}, environment);
    // The dry run prints the command it would run, so the upgrade line below shows that the cask
    // was planned and not skipped as pinned.
    ASSERT_EQ(cask.exitCode, 0) << cask.err;
    EXPECT_FALSE(text::contains(cask.out, "brew unpin")) << cask.out;
    EXPECT_TRUE(text::contains(cask.out, "$ brew upgrade --cask firefox")) << cask.out;
    auto table = runBinary({"scan", "-m", "cask"}, environment);
    EXPECT_FALSE(text::contains(table.out, "📌")) << table.out;
    // The summary has to agree with the table: firefox (125.0 installed, 126.0 available) counts
    // as outdated, and its pinned flag adds nothing to the second number.
    EXPECT_TRUE(text::contains(table.out, "1 outdated · 0 pinned")) << table.out;
}

TEST_F(FinishMessageTest, InstallAndImportSayWhyNothingWasInstalled) {
    struct Case {
        Args arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"install", "brew:curl", "--yes"}, "Nothing to install."},
        {{"import", packfile.string(), "--yes", "-m", "brew"}, "Everything in the packfile is already installed."},
    };
    for (const auto& c : cases) {
        auto human = runBinary(c.arguments, environment);
        EXPECT_EQ(human.exitCode, 0) << human.err;
        // The added line feed makes the message end its line, so a longer sentence that merely
        // begins with the same words does not pass.
        EXPECT_TRUE(text::contains(human.out, c.message + "\n")) << human.out;
    }
}

TEST_F(FinishMessageTest, AFailedLibraryMergeIsNotShownAsNothingToDo) {
    // The file has to be broken before the import starts. The import then has no package to
    // install, and the merge of the packfile's note is the one step that can fail.
    dir.write("config/library.json", "{ not json");
    auto human = runBinary({"import", packfile.string(), "--yes", "-m", "brew"}, environment);
    // The failed merge alone decides the exit code, as curl is already installed.
    EXPECT_EQ(human.exitCode, 1);
    EXPECT_FALSE(text::contains(human.out, "Nothing to do.")) << human.out;
    EXPECT_TRUE(text::contains(human.out, "⚠ library.json: notes and profiles were not merged")) << human.out;

    // With colours the head is red, not green.
    auto coloured = environment;
    // Both changes are needed: NO_COLOR must not be present, and the output is captured rather
    // than shown in a terminal, so colours have to be forced.
    coloured.erase("NO_COLOR");
    coloured["FORCE_COLOR"] = "1";
    auto shown = runBinary({"import", packfile.string(), "--yes", "-m", "brew"}, coloured);
    EXPECT_EQ(shown.exitCode, 1);
    // 31 is the escape code for red and 32 the one for green. The second check covers the whole
    // output, so no other part of it may look like a success either.
    EXPECT_TRUE(text::contains(shown.out, "\x1b[31m" + std::string("⏺ ") + "\x1b[0m")) << shown.out;
    EXPECT_FALSE(text::contains(shown.out, "\x1b[32m")) << shown.out;
}
