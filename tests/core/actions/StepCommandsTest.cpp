/*
 * Checks two sources of commands: shell lines that are planned to run through /bin/sh, and
 * remedies named by an ID, whose program is looked up first. Both tests set the language override
 * before they compare texts and clear it at the end, because it would otherwise carry over into
 * later tests. The remedy test puts a fake npm on a PATH of its own, which the locator and the
 * planner share.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/actions/StepCommands.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

namespace {

TEST(StepCommandsTest, LinesRunThroughTheShellWithSudoOnlyAtTheVeryStart) {
    L10n::setOverride(AppLanguage::en);
    auto commands = StepCommands::plan(
        {Option("sudo brew cleanup"), Option(" sudo brew cleanup"), Option("python3 -m x")}, "fix-path", std::nullopt);
    ASSERT_EQ(commands.size(), 3u);
    // The sudo prefix leaves the shell line and becomes the root privilege, while the title keeps
    // the line as it was given.
    EXPECT_EQ(commands[0].arguments, (Args{"-c", "brew cleanup"}));
    EXPECT_EQ(commands[0].privilege, PrivilegeRequirement::root);
    EXPECT_EQ(commands[0].manager, ManagerKind::brew);
    EXPECT_EQ(commands[0].title, "Running: sudo brew cleanup");
    // One leading space is enough to stop that: the line goes to the shell unchanged, with sudo
    // still in it and no privilege.
    EXPECT_EQ(commands[1].arguments, (Args{"-c", " sudo brew cleanup"}));
    EXPECT_EQ(commands[1].privilege, PrivilegeRequirement::none);
    EXPECT_EQ(commands[2].manager, ManagerKind::sdk);
    for (const auto& command : commands) {
        EXPECT_EQ(command.executable, "/bin/sh");
        EXPECT_EQ(command.packageIDs, Args{"fix-path"});
    }
    // A manager given by the caller wins over the line's own first word.
    EXPECT_EQ(StepCommands::plan({Option("npm i")}, "x", ManagerKind::gem)[0].manager, ManagerKind::gem);
    struct Case {
        std::string line;
        ManagerKind kind;
    };
    // Leading spaces are skipped, but case and paths count: Brew and /usr/local/bin/brew are not
    // recognised and fall back to sdk, as does an empty line.
    for (const Case& c : {Case{"pip3 install x", ManagerKind::pip}, Case{"  pip list", ManagerKind::pip},
                          Case{"rustup update", ManagerKind::cargo}, Case{"/usr/local/bin/brew x", ManagerKind::sdk},
                          Case{"", ManagerKind::sdk}, Case{"Brew x", ManagerKind::sdk}})
        EXPECT_EQ(StepCommands::guessManager(c.line), c.kind) << c.line;
    L10n::setOverride(std::nullopt);
}

TEST(StepCommandsTest, RemediesLookUpTheirProgramsAndRefuseWhatIsNoPackageName) {
    TempDir dir;
    FakeProgram npm(dir / "bin", "npm");
    ExecutableLocator locator(std::map<std::string, std::string>{{"PATH", (dir / "bin").string()}},
                              std::vector<std::string>{});
    ActionPlanner planner({std::make_shared<NpmAdapter>()}, locator);
    L10n::setOverride(AppLanguage::en);

    auto allow = StepCommands::remedy("npm-allow-scripts:@scope/pkg", locator, planner);
    EXPECT_EQ(allow.executable, npm.path());
    EXPECT_EQ(allow.arguments, (Args{"install", "--global", "--allow-scripts=@scope/pkg", "--", "@scope/pkg"}));
    EXPECT_EQ(allow.packageIDs, Args{"npm:@scope/pkg"});
    EXPECT_EQ(allow.title, "Installing @scope/pkg with its install script allowed");
    EXPECT_EQ(StepCommands::remedy("command-line-tools", locator, planner, "/x/xcode-select").executable,
              "/x/xcode-select");

    // Returns a marker text when nothing is thrown, so an ID that is wrongly accepted fails the
    // comparison.
    auto messageOf = [&](const std::string& id) {
        try {
            StepCommands::remedy(id, locator, planner);
        } catch (const StepCommands::RemedyError& error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    for (std::string id : {"npm-allow-scripts:", "npm-allow-scripts:a/b", "npm-allow-scripts:-g",
                           "npm-allow-scripts:.hidden", "npm-allow-scripts:a b", "Rustup-update"})
        EXPECT_EQ(messageOf(id), "Unknown remedy: " + id);
    EXPECT_EQ(messageOf("rustup-update"), "rustup is not installed.");
    L10n::setOverride(AppLanguage::de);
    // The text is made at the time of the call, so it follows the override set just before.
    EXPECT_EQ(messageOf("pnpm-setup"), "pnpm ist nicht installiert.");
    L10n::setOverride(std::nullopt);
}

} // namespace
