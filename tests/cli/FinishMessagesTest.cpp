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

struct FinishMessageTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path packfile;

    void SetUp() override {
        // curl is outdated but pinned in Homebrew itself.
        brew.on("--version", {"Homebrew 4.4.0\n"});
        brew.onPrefix("info --json=v2 --installed --formula",
                      {R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8.0"},)"
                       R"("outdated":true,"pinned":true,"installed":[{"version":"7.0"}]}]})"});
        brew.onPrefix("info --json=v2 --installed --cask", {R"({"casks":[]})"});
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
    EXPECT_EQ(machine.exitCode, 0) << machine.err;
    auto result = ndjsonEvents(machine.out).back();
    EXPECT_NE(result["line"], "Everything is up to date.") << result;
    ASSERT_EQ(result["summary"]["skipped"].size(), 1u) << result;
    EXPECT_EQ(result["summary"]["skipped"][0]["packageId"], "brew:curl");
    EXPECT_TRUE(text::contains(result["summary"]["skipped"][0]["reason"].get<std::string>(), "pinned in Homebrew"))
        << result;

    auto human = runBinary({"update", "brew:curl"}, environment);
    EXPECT_TRUE(text::contains(human.out, "– brew:curl: pinned in Homebrew")) << human.out;
    EXPECT_FALSE(text::contains(human.out, "up to date")) << human.out;
    EXPECT_TRUE(callsOf(brew, "upgrade").empty());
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
        EXPECT_TRUE(text::contains(human.out, c.message + "\n")) << human.out;
    }
}

TEST_F(FinishMessageTest, AFailedLibraryMergeIsNotShownAsNothingToDo) {
    dir.write("config/library.json", "{ not json");
    auto human = runBinary({"import", packfile.string(), "--yes", "-m", "brew"}, environment);
    EXPECT_EQ(human.exitCode, 1);
    EXPECT_FALSE(text::contains(human.out, "Nothing to do.")) << human.out;
    EXPECT_TRUE(text::contains(human.out, "⚠ library.json: notes and profiles were not merged")) << human.out;

    // With colours the head is red, not green.
    auto coloured = environment;
    coloured.erase("NO_COLOR");
    coloured["FORCE_COLOR"] = "1";
    auto shown = runBinary({"import", packfile.string(), "--yes", "-m", "brew"}, coloured);
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_TRUE(text::contains(shown.out, "\x1b[31m" + std::string("⏺ ") + "\x1b[0m")) << shown.out;
    EXPECT_FALSE(text::contains(shown.out, "\x1b[32m")) << shown.out;
}
