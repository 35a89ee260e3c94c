/*
 * Checks how uv's plain-text tool list, together with an optional second list of outdated tools,
 * becomes packages, and which uv commands are planned for them. The parse tests feed fixed text
 * straight to UvToolAdapter::parse. The scan test lets a FakeManager answer both list commands to
 * show which failure is survivable. The remaining tests work on packages from the tool helper and
 * read the metadata keys that parse writes: path, with, apps and binPaths.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "ProgramSupport.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Metadata = std::map<std::string, std::string>;
using Args = std::vector<std::string>;

// The first line names an executable before any tool has been seen, so it belongs to nothing and
// is dropped. blackd comes without a path, -weird looks like an option, the httpie line ends in a
// carriage return, and the last line has no version and must not become a tool.
const std::string toolList = "- stray (/nowhere/stray)\n"
                             "black v24.1.0 [with: rich] (/u/.local/share/uv/tools/black)\n"
                             "- black (/u/.local/bin/black)\n"
                             "- blackd\n"
                             "ruff v0.4.2\n"
                             "- -weird (/u/.local/bin/-weird)\n"
                             "httpie v3.2.2 [required: >=3] [with: rich, click] (/u/tools/httpie)\r\n"
                             "not a tool line\n";

ManagedPackage tool(const std::string& name, Metadata metadata = {}) {
    return ManagedPackage(ManagerKind::uv, name, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, false,
                          std::move(metadata));
}

TEST(UvToolParse, ToolLinesCollectPathsExtrasAndExecutables) {
    auto tools = UvToolAdapter::parse(toolList, std::nullopt, false);
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0].id(), "uv:black");
    EXPECT_EQ(tools[0].installedVersion, "24.1.0");
    // blackd is listed under apps but adds nothing to binPaths, because its line gave no path.
    EXPECT_EQ(tools[0].metadata, (Metadata{{"path", "/u/.local/share/uv/tools/black"},
                                           {"with", "rich"},
                                           {"apps", "black, blackd"},
                                           {"binPaths", "/u/.local/bin/black"}}));
    // Every "- " line belongs to the tool before it, whatever it is called.
    EXPECT_EQ(tools[1].metadata, (Metadata{{"apps", "-weird"}, {"binPaths", "/u/.local/bin/-weird"}}));
    // The required note is not kept, and the carriage return does not end up in the path. With no
    // executable lines after it, httpie has neither apps nor binPaths.
    EXPECT_EQ(tools[2].metadata, (Metadata{{"path", "/u/tools/httpie"}, {"with", "rich, click"}}));
    for (const auto& each : tools) {
        EXPECT_EQ(each.latestVersion, std::nullopt);
        EXPECT_FALSE(each.isOutdated);
        EXPECT_EQ(each.installReason, ManagedPackage::InstallReason::explicit_);
        EXPECT_EQ(each.dependencies, std::vector<std::string>{});
        EXPECT_FALSE(each.requiresPrivileges);
    }
}

TEST(UvToolParse, NewestVersionsFollowTheOutdatedList) {
    std::string outdated = "black v24.1.0 [latest: 24.2.0]\n";
    struct Case {
        const char* label;
        // No value means that there is no answer from the outdated list, because it failed or was
        // not asked for. An empty string is an answer: it ran and found nothing outdated.
        std::optional<std::string> outdated;
        bool checked;
        std::optional<std::string> blackLatest, ruffLatest;
    };
    // A tool missing from an answered list is up to date, so its installed version becomes its
    // newest one: ruff gets 0.4.2, and black gets 24.1.0 when the list is empty. Without an answer
    // both stay unknown. The last case shows that the latest note is found among other notes, and
    // that executable lines are ignored.
    std::vector<Case> cases = {
        {"checked", outdated, true, "24.2.0", "0.4.2"},
        {"check failed", std::nullopt, true, std::nullopt, std::nullopt},
        {"not checked", std::nullopt, false, std::nullopt, std::nullopt},
        {"checked, nothing outdated", "", true, "24.1.0", "0.4.2"},
        {"checked, with uv's other notes and the folder",
         "black v24.1.0 [required: >=24] [latest: 24.2.0] (/u/tools/black)\n- black\n", true, "24.2.0", "0.4.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto tools = UvToolAdapter::parse(toolList, c.outdated, c.checked);
        ASSERT_EQ(tools.size(), 3u);
        EXPECT_EQ(tools[0].latestVersion, c.blackLatest);
        EXPECT_EQ(tools[0].isOutdated, c.blackLatest == "24.2.0");
        EXPECT_EQ(tools[1].latestVersion, c.ruffLatest);
        EXPECT_FALSE(tools[1].isOutdated);
        // Checked exactly where the outdated list answered.
        for (const auto& tool : tools) EXPECT_EQ(tool.outdatedChecked, c.outdated && c.checked) << tool.id();
    }
}

// The tools stay listed, not checked, with the outdated list's error: never "up to date".
TEST(UvToolAdapter, ScanKeepsTheToolsNotCheckedWhenOnlyTheOutdatedListFails) {
    TempDir dir;
    FakeManager fake(dir, "uv");
    fake.program.on("tool list --show-paths --show-with", {"ruff v0.4.2\n- ruff\n"})
        .on("tool list --outdated", {"", "error: network unreachable\n", 2});
    auto [tools, warning] = testing::scanOutcome(UvToolAdapter(), fake.context);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].latestVersion, std::nullopt);
    EXPECT_TRUE(text::contains(warning, "error: network unreachable")) << warning;

    TempDir other;
    FakeManager failing(other, "uv");
    // Here the tool list itself fails, so there is nothing to keep and scan throws instead of
    // returning a warning.
    failing.program.on("tool list --show-paths --show-with", {"", "error: broken\n", 2});
    EXPECT_THROW(UvToolAdapter().scan(failing.context), ProcessError);
}

TEST(UvToolAdapter, ActionArguments) {
    UvToolAdapter adapter;
    EXPECT_EQ(adapter.updateArguments({tool("black"), tool("ruff")}),
              (std::vector<Args>{{"tool", "upgrade", "--", "black"}, {"tool", "upgrade", "--", "ruff"}}));
    EXPECT_EQ(adapter.uninstallArguments(tool("ruff"), true), (Args{"tool", "uninstall", "--", "ruff"}));
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "ruff", "0.4.2", true),
              (Args{"tool", "install", "--", "ruff==0.4.2"}));
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "ruff", "0.4.2", false),
              (Args{"tool", "install", "--", "ruff"}));
    // Asking for the exact version changes nothing when no version is known: the plain name is
    // installed.
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "ruff", std::nullopt, true),
              (Args{"tool", "install", "--", "ruff"}));
    // With true, where the Homebrew formula adapter plans dry runs, there is no uv command to run
    // at all.
    EXPECT_EQ(adapter.cleanupArguments(true), std::vector<Args>{});
    EXPECT_EQ(adapter.cleanupArguments(false), (std::vector<Args>{{"cache", "prune"}}));
    EXPECT_EQ(adapter.toolUpdate("/u/.local/bin/uv"),
              (ToolUpdate{std::nullopt, {"self", "update"}, PrivilegeRequirement::none}));
    EXPECT_EQ(adapter.updatePrivilege(tool("ruff")), PrivilegeRequirement::none);
    EXPECT_EQ(adapter.updateBlockReason(tool("-ruff")), "“-ruff” is not a valid package name");
}

TEST(UvToolAdapter, UsageHintsFromTheToolsMetadata) {
    UvToolAdapter adapter;
    UsageHints hints = adapter.usageHints(
        tool("black", {{"path", "/u/tools/black"}, {"apps", "black, blackd"}, {"binPaths", "/u/bin/black"}}), "uv");
    EXPECT_EQ(hints.executables, (std::vector<std::filesystem::path>{"/u/bin/black"}));
    EXPECT_EQ(hints.commands, (Args{"black", "blackd"}));
    EXPECT_EQ(hints.sizePaths, (std::vector<std::filesystem::path>{"/u/tools/black"}));
    EXPECT_TRUE(hints.apps.empty());
    EXPECT_EQ(hints.installMarker, std::nullopt);

    // Without metadata there is nothing to look for on disk, so the hints must say that usage
    // cannot be judged, which differs from judging the tool unused.
    hints = adapter.usageHints(tool("bare"), "uv");
    EXPECT_FALSE(hints.canJudgeUsage());
    EXPECT_TRUE(hints.sizePaths.empty());
}

} // namespace
} // namespace brindlewick
