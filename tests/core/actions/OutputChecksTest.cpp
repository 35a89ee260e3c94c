/*
 * Feeds sample command output to OutputChecks and pins down which warnings come back, in what
 * order and with which text, remedy and failure flag. Some tests go through warnings(), which
 * selects checks by manager, while others call one check directly, so a wrong pattern can be told
 * from a wrong selection. The expected sentences are localised, so the fixture sets the language
 * before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include "core/actions/OutputChecks.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using Lines = std::vector<std::string>;

namespace {

// The override lives outside the fixture object, so clearing it in TearDown keeps a test that
// switches to German from affecting those that run after it.
struct OutputChecksTest : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// Keeps order and duplicates, so comparing the result also checks how many warnings there are.
std::vector<std::string> texts(const std::vector<OutputChecks::Warning>& warnings) {
    std::vector<std::string> out;
    for (const auto& w : warnings) out.push_back(w.text);
    return out;
}

TEST_F(OutputChecksTest, ChecksBelongToTheirManagersAndTheGeneralOnesToAll) {
    // Both lines carry the same error code, yet one warning is expected: the condition is reported
    // once, not once per line.
    Lines pnpmMissing{"ERR_PNPM_NO_GLOBAL_BIN_DIR Unable to find the global bin directory",
                      "ERR_PNPM_NO_GLOBAL_BIN_DIR"};
    auto pnpm = OutputChecks::warnings(ManagerKind::pnpm, pnpmMissing);
    // ASSERT ends the test on a wrong size, before pnpm[0] would read past the end.
    ASSERT_EQ(pnpm.size(), 1u);
    EXPECT_TRUE(pnpm[0].isFailure);
    EXPECT_EQ(pnpm[0].remedy->actionId, "pnpm-setup");
    EXPECT_TRUE(OutputChecks::warnings(ManagerKind::npm, pnpmMissing).empty());
    EXPECT_TRUE(OutputChecks::warnings(ManagerKind::npm, {}).empty());

    // The lock and the compiler tools are recognised in any manager's output.
    auto cargo = OutputChecks::warnings(ManagerKind::cargo,
                                        {"Error: Another active Homebrew update process is already in progress."});
    ASSERT_EQ(cargo.size(), 1u);
    EXPECT_TRUE(cargo[0].isFailure);
    // The lock phrase alone is not enough, even for brew; the line has to show that it comes from
    // Homebrew.
    EXPECT_TRUE(OutputChecks::warnings(ManagerKind::brew, {"process has already locked /x"}).empty());
    EXPECT_EQ(OutputChecks::warnings(ManagerKind::brew, {"brew: process has already locked /x"}).size(), 1u);
}

TEST_F(OutputChecksTest, NpmOrderIsScriptsEnginesToolsLock) {
    // Seven lines give four warnings: the two script lines name the same package and only the
    // first, postinstall, is reported; the three EBADENGINE lines form one block; the last two
    // lines give one warning each.
    Lines lines{
        "npm warn install-scripts esbuild@0.20.1 (postinstall) was blocked",
        "npm warn install-scripts esbuild@0.20.1 (preinstall) was blocked",
        "npm WARN EBADENGINE Unsupported engine {",
        "npm WARN EBADENGINE   package: '@scope/tool@2.0.0',",
        "npm WARN EBADENGINE   required: { node: '>=20' },",
        "xcrun: error: invalid active developer path (/Library/Developer/CommandLineTools)",
        "Another active Homebrew process",
    };
    auto warnings = OutputChecks::warnings(ManagerKind::npm, lines);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0].text, "npm blocked the postinstall script of esbuild – the package may not work.");
    EXPECT_EQ(warnings[0].packageId, "npm:esbuild");
    EXPECT_EQ(warnings[0].remedy->actionId, "npm-allow-scripts:esbuild");
    // No current line within the window: the running version is unknown.
    EXPECT_EQ(warnings[1].text, "@scope/tool needs Node.js >=20, this Node.js is ? – it may not work.");
    EXPECT_EQ(warnings[2].remedy->actionId, "command-line-tools");
    EXPECT_EQ(warnings[3].remedy->commands, Lines{"pgrep -fl brew.rb"});
}

// The fix of a blocked install script takes a plain npm package name; a refused one is named as it is, an escape
// sequence and a zero width space written out ("esbuild\x1b[8m" cleaned for the terminal would show as esbuild).
TEST_F(OutputChecksTest, AllowedScriptsTakeOnlyAnNpmNameAndShowARefusedOneEscaped) {
    // The name appears twice: in the option that allows its scripts, and after "--", where it can
    // no longer be read as an option.
    EXPECT_EQ(OutputChecks::Remedies::allowScriptsArguments("@scope/tool").words(),
              Lines({"install", "--global", "--allow-scripts=@scope/tool", "--", "@scope/tool"}));
    const std::pair<std::string, std::string> refused[] = {
        {"esbuild\x1b[8m", "“esbuild\\u{1B}[8m” is not a valid package name"},
        {"esbuild\u200B", "“esbuild\\u{200B}” is not a valid package name"},
        {"-g", "“-g” is not a valid package name"},
        {"a/b", "“a/b” is not a valid package name"},
        {".hidden", "“.hidden” is not a valid package name"},
    };
    // ADD_FAILURE is reached only if no exception was thrown, so a name that is wrongly accepted
    // fails the test too.
    for (const auto& [name, message] : refused) {
        try {
            OutputChecks::Remedies::allowScriptsArguments(name);
            ADD_FAILURE() << name;
        } catch (const LocalizedError& error) {
            EXPECT_EQ(error.english(), message);
        }
        // The same refusal shows here as an empty result instead of an exception.
        EXPECT_FALSE(OutputChecks::Remedies::allowScripts(name)) << name;
    }
}

TEST_F(OutputChecksTest, EnginesWindowIsFourLines) {
    // With the package line at index 0, the window reaches index 3, where the required line is
    // still found.
    Lines near{"EBADENGINE package: 'a@1'", "x", "x", "EBADENGINE required: { node: '>=18' }",
               "EBADENGINE current: { node: 'v16.2.0' }"};
    EXPECT_TRUE(OutputChecks::npmEngines(near).empty() == false);
    // One more filler line moves the requirement to index 4, outside the window, and without a
    // requirement there is no warning at all.
    Lines far{"EBADENGINE package: 'a@1'", "x", "x", "x", "EBADENGINE required: { node: '>=18' }"};
    EXPECT_TRUE(OutputChecks::npmEngines(far).empty());
    // The version shown is 16.2.0: the leading "v" is dropped and the npm entry in the same braces
    // is passed over.
    Lines current{"EBADENGINE package: 'a@1'", "EBADENGINE required: { node: '>=18' }",
                  "EBADENGINE current: { node: 'v16.2.0', npm: '8' }"};
    EXPECT_EQ(texts(OutputChecks::npmEngines(current)),
              Lines{"a needs Node.js >=18, this Node.js is 16.2.0 – it may not work."});
}

TEST_F(OutputChecksTest, GemErrorsAreFailuresEachTime) {
    // The first error is explained by the line after it, which supplies the reason and the remedy.
    // The second has no line after it, so its text ends after the colon and it has no remedy, but
    // it is still reported although it names the same gem.
    Lines lines{"ERROR:  Error installing rails:",
                "\tThe last version of rails requires Ruby version >= 3.1.0. The current ruby version is 2.6.10.210.",
                "ERROR:  Error installing rails:"};
    auto warnings = OutputChecks::gem(lines);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, "rails was not updated: it needs Ruby >= 3.1.0, this Ruby is 2.6.");
    EXPECT_EQ(warnings[0].remedy->packageId, "brew:ruby");
    EXPECT_EQ(warnings[1].text, "RubyGems could not install rails: ");
    EXPECT_FALSE(warnings[1].remedy);
    EXPECT_TRUE(warnings[0].isFailure && warnings[1].isFailure);
}

TEST_F(OutputChecksTest, PythonMessagesCarryTheManagerAndTheResolverCountsOnce) {
    // The last two lines are both resolver messages and only the first is kept, with its range
    // ">=3.9,<4" cut to ">=3.9". They name no package, so the text says "The package".
    Lines lines{"ERROR: Package 'black' requires a different Python: 3.7.9 not in '>=3.8'",
                "current Python version (3.7.9) does not satisfy Python>=3.9,<4",
                "current Python version (3.7.9) does not satisfy Python>=3.10"};
    EXPECT_EQ(texts(OutputChecks::warnings(ManagerKind::uv, lines)),
              (Lines{"black needs Python >=3.8, this Python is 3.7.9.",
                     "The package needs Python >=3.9, this Python is 3.7.9."}));
    // The manager passed in supplies the prefix of the package id.
    EXPECT_EQ(OutputChecks::python(lines, ManagerKind::pipx)[0].packageId, "pipx:black");
}

TEST_F(OutputChecksTest, ToolchainChecksTakeTheFirstMessageAndSpeakGerman) {
    L10n::setOverride(AppLanguage::de);
    // Both lines match, but the first one decides: the text asks for 1.22.0, not 1.23.
    Lines go{"go: x requires go >= 1.22.0 (running go 1.21.3; GOTOOLCHAIN=local)",
             "requires go >= 1.23 (running go 1.21.3"};
    EXPECT_EQ(texts(OutputChecks::goVersion(go)),
              Lines{"Das Programm braucht Go 1.22.0 oder neuer, dieses Go ist 1.21.3."});
    // Adjacent literals are joined, so this is one output line, not two.
    Lines rust{"error: package `x` requires rustc 1.74 or newer, while the currently active rustc version is "
               "1.70.0"};
    auto warnings = OutputChecks::warnings(ManagerKind::cargo, rust);
    EXPECT_EQ(texts(warnings), Lines{"Das Crate braucht Rust 1.74 oder neuer, dieses Rust ist 1.70.0."});
    EXPECT_EQ(warnings[0].remedy->title, "Rust aktualisieren");
    EXPECT_TRUE(
        OutputChecks::warnings(ManagerKind::gh, {"To get started with GitHub CLI, please run:  gh auth login"})[0]
            .isFailure);
}

} // namespace
