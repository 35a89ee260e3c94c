/*
 * Checks what MasAdapter makes of the text that mas prints, and which arguments and privileges it
 * gives for actions. The parsing test hands text straight to MasAdapter::parse, whose second
 * argument is the outdated list, or nullopt when none was asked for. The scan tests go through a
 * FakeManager: answers are registered per command line first, then scan runs against its context,
 * so the joining of the two listings and the handling of a failed or unreadable one are covered
 * too.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;

TEST(MasParse, ListLinesAndNewestVersions) {
    // The last pair of brackets is the version, so `Foo (Pro) (1.2)` gives the name `Foo (Pro)`
    // and the version 1.2. Empty brackets still count and give an empty version, while the
    // heading, the blank line and `77 NoVersion` have none and are dropped: three apps remain. The
    // first line also carries padding and a CRLF ending, neither of which may reach the name or
    // version.
    std::string list = "497799835  Xcode        (15.0)\r\n"
                       "1234 Foo (Pro) (1.2)\n"
                       "42 Empty ()\n"
                       "Heading without version\n"
                       "\n"
                       "77 NoVersion\n";
    struct Case {
        const char* label;
        std::optional<std::string> outdated;
        std::optional<std::string> xcodeLatest;
        bool xcodeOutdated;
    };
    // nullopt and an empty text differ: without a check the newest version stays unknown, while an
    // empty answer means nothing is pending, so the installed 15.0 is also the newest.
    std::vector<Case> cases = {
        {"no check", std::nullopt, std::nullopt, false},
        {"nothing outdated", "", "15.0", false},
        {"newer", "497799835 Xcode (15.0 -> 15.1)\n", "15.1", true},
        {"later line wins", "497799835 Xcode (15.0 -> 15.1)\n497799835 Xcode (15.0 -> 15.2)\n", "15.2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto apps = MasAdapter::parse(list, c.outdated);
        ASSERT_EQ(apps.size(), 3u);
        EXPECT_EQ(apps[0].id(), "mas:497799835");
        EXPECT_EQ(apps[0].name, "Xcode");
        EXPECT_EQ(apps[0].installedVersion, "15.0");
        EXPECT_EQ(apps[0].latestVersion, c.xcodeLatest);
        EXPECT_EQ(apps[0].isOutdated, c.xcodeOutdated);
        EXPECT_TRUE(apps[0].requiresPrivileges);
        EXPECT_EQ(apps[0].dependencies, std::vector<std::string>{});
        EXPECT_EQ(apps[0].metadata,
                  (std::map<std::string, std::string>{{"appStoreURL", "https://apps.apple.com/app/id497799835"}}));
        EXPECT_EQ(apps[1].name, "Foo (Pro)");
        EXPECT_EQ(apps[1].installedVersion, "1.2");
        EXPECT_FALSE(apps[1].isOutdated);
        EXPECT_EQ(apps[2].installedVersion, "");
        // The outdated list covers every app: each was checked exactly when it was asked.
        for (const auto& app : apps) EXPECT_EQ(app.outdatedChecked, c.outdated.has_value()) << app.id();
    }
}

TEST(MasAdapter, ScanFailsWhenEitherCommandFails) {
    TempDir dir;
    FakeManager fake(dir, "mas");
    fake.program.on("list", {"497799835 Xcode (15.0)\n"}).on("outdated", {"497799835 Xcode (15.0 -> 15.1)\n"});
    auto apps = MasAdapter().scan(fake.context);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].latestVersion, "15.1");

    TempDir other;
    FakeManager failing(other, "mas");
    failing.program.on("list", {"497799835 Xcode (15.0)\n"}).on("outdated", {"", "Error: not signed in\n", 1});
    EXPECT_THROW(MasAdapter().scan(failing.context), ProcessError);
    // With the check switched off the failing `outdated` answer no longer matters, and the same
    // fake now yields its one listed app.
    failing.context.options.checkOutdated = false;
    EXPECT_EQ(MasAdapter().scan(failing.context).size(), 1u);
}

// An outdated list holding a line that names no pending update (an error text, a page of HTML) leaves the
// apps listed and not checked, the line shown in the warning; mas's empty list leaves them current.
TEST(MasAdapter, OutdatedListsThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        std::string answer;
        std::string warned; // empty: checked
    };
    const Case cases[] = {
        {"nothing pending", "", ""},
        {"another app pending", "409183694  Keynote  (14.0 -> 14.1)\n", ""},
        {"page of HTML", "<html><body>502 Bad Gateway</body></html>\n",
         "Unexpected output from `mas outdated`: unreadable line “<html><body>502 Bad Gateway</body></html>”"},
        {"error after an app", "409183694 Keynote (14.0 -> 14.1)\nError: The operation couldn’t be completed.\n",
         "unreadable line “Error: The operation couldn’t be completed.”"},
        {"app without the newest version", "497799835 Xcode (15.0)\n", "unreadable line “497799835 Xcode (15.0)”"},
    };
    // The expected warnings are English texts, so the language is fixed for the loop and the
    // override is taken back after it.
    brindlewick::L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager fake(dir, "mas");
        fake.program.on("list", {"497799835 Xcode (15.0)\n"}).on("outdated", {c.answer});
        auto [apps, warning] = testing::scanOutcome(MasAdapter(), fake.context);
        ASSERT_EQ(apps.size(), 1u);
        testing::expectWarningHolding(warning, c.warned);
        if (c.warned.empty()) {
            // Xcode is missing from a list that could be read, Keynote's line included, so its
            // installed version counts as the newest.
            EXPECT_EQ(apps[0].latestVersion, "15.0");
        } else {
            // One unreadable line spoils the whole list: even after a good Keynote line, Xcode's
            // newest version stays unknown instead of falling back to 15.0.
            EXPECT_EQ(apps[0].latestVersion, std::nullopt);
        }
    }
    brindlewick::L10n::setOverride(std::nullopt);
}

TEST(MasAdapter, ActionArgumentsAndPrivileges) {
    MasAdapter adapter;
    auto app = MasAdapter::parse("497799835 Xcode (15.0)\n409183694 Keynote (14.0)\n", std::nullopt);
    EXPECT_EQ(adapter.versionArguments(), (Args{"version"}));
    // Both apps go into a single upgrade run, named by their numeric ids and not by their names.
    EXPECT_EQ(adapter.updateArguments(app), (std::vector<Args>{{"upgrade", "497799835", "409183694"}}));
    EXPECT_EQ(adapter.uninstallArguments(app[0], true), (Args{"uninstall", "497799835"}));
    // The requested 15.0 does not appear in the arguments, in line with supportsExactVersion being
    // false below.
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "497799835", "15.0", true),
              (Args{"install", "497799835"}));
    EXPECT_EQ(adapter.cleanupArguments(false), std::vector<Args>{});
    EXPECT_EQ(adapter.toolUpdate("/opt/homebrew/bin/mas"), std::nullopt);
    // The answer depends on the action and not on the package flag alone: parse marks these apps
    // as requiring privileges, yet update and install ask for none, while uninstall and cleanup
    // ask for root.
    EXPECT_EQ(adapter.updatePrivilege(app[0]), PrivilegeRequirement::none);
    EXPECT_EQ(adapter.uninstallPrivilege(app[0]), PrivilegeRequirement::root);
    EXPECT_EQ(adapter.installPrivilege(app), PrivilegeRequirement::none);
    EXPECT_EQ(adapter.cleanupPrivilege(app), PrivilegeRequirement::root);
    EXPECT_EQ(adapter.updateBlockReason(app[0]), std::nullopt);
    EXPECT_FALSE(adapter.supportsExactVersion());
    EXPECT_FALSE(adapter.supportsVersionList());
}

} // namespace
} // namespace brindlewick
