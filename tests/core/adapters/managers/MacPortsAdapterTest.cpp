/*
 * Exercises MacPortsAdapter, whose scan builds its packages from up to three lists: the installed
 * ports, the requested ones and the outdated ones. The installed list decides which ports exist,
 * the requested list gives the install reason, and the outdated list gives the newest versions.
 * Errors sort themselves by cause: a platform mismatch in one of the lists becomes a migration
 * error, an unreadable outdated list becomes a warning, and other failures of the installed list
 * keep the runner's error. Further tests cover the installation prefix, the arguments of actions
 * and the privileges they need.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::FakeResponse;
using testing::TempDir;
using Reason = ManagedPackage::InstallReason;
using Args = std::vector<std::string>;

ManagedPackage port(const std::string& name, bool requiresPrivileges = false) {
    return ManagedPackage(ManagerKind::port, name, std::nullopt, "1.0_0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, Reason::unknown, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, requiresPrivileges, {});
}

TEST(MacPortsParse, ActiveLinesGiveVersionsAndVariants) {
    // curl appears twice, and the active 8.7.1_0 is the one to keep, whatever the order of
    // versions in the list. The heading must not become a port, and neither `\r\n` nor the
    // platform text behind `(active)` may end up in a version or in the metadata.
    std::string installed = "The following ports are currently installed:\n"
                            "  zlib @1.3.1_0+universal (active)\n"
                            "  git @2.44.0_0+credential_osxkeychain+doc (active)\n"
                            "  curl @8.6.0_0\n"
                            "  curl @8.7.1_0 (active)\r\n"
                            "  xz @5.4.6_0 (active) platform='darwin 23'\n";
    // The arguments are the installed, requested and outdated lists, then a flag. An empty
    // requested list makes the install reason unknown, not dependency, and a flag of true means
    // that no privileges are required.
    auto ports = MacPortsAdapter::parse(installed, "", std::nullopt, true);
    ASSERT_EQ(ports.size(), 4u);
    struct Expected {
        std::string id, version;
        std::optional<std::string> variants;
    };
    // Version and variants are parted at the first `+`: `2.44.0_0+credential_osxkeychain+doc`
    // gives the version 2.44.0_0 and keeps both variants as one string. Ports without variants get
    // no metadata entry at all.
    std::vector<Expected> expected = {{"port:zlib", "1.3.1_0", "+universal"},
                                      {"port:git", "2.44.0_0", "+credential_osxkeychain+doc"},
                                      {"port:curl", "8.7.1_0", std::nullopt},
                                      {"port:xz", "5.4.6_0", std::nullopt}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(ports[i].id(), expected[i].id);
        EXPECT_EQ(ports[i].name, ports[i].identifier());
        EXPECT_EQ(ports[i].installedVersion, expected[i].version);
        if (expected[i].variants)
            EXPECT_EQ(ports[i].metadata, (std::map<std::string, std::string>{{"variants", *expected[i].variants}}));
        else
            EXPECT_TRUE(ports[i].metadata.empty());
        EXPECT_EQ(ports[i].latestVersion, std::nullopt);
        EXPECT_FALSE(ports[i].isOutdated);
        EXPECT_FALSE(ports[i].requiresPrivileges);
        EXPECT_EQ(ports[i].dependencies, std::nullopt);
        EXPECT_EQ(ports[i].installReason, Reason::unknown);
    }
}

TEST(MacPortsParse, OutdatedListDecidesNewestVersions) {
    std::string installed = "  zlib @1.3_0 (active)\n  git @2.44.0_0 (active)\n";
    struct Case {
        const char* label;
        std::optional<std::string> outdated;
        std::optional<std::string> zlibLatest, gitLatest;
        bool zlibOutdated;
    };
    // An absent list and an empty one mean different things. Without a list the newest versions
    // stay unknown; with an empty one each port was checked, and its installed version is the
    // newest. The width of the gaps between the columns does not matter.
    std::vector<Case> cases = {
        {"no check", std::nullopt, std::nullopt, std::nullopt, false},
        {"empty list", "", "1.3_0", "2.44.0_0", false},
        {"zlib newer", "The following installed ports are outdated:\nzlib    1.3_0   <  1.3.1_0\n", "1.3.1_0",
         "2.44.0_0", true},
        {"later line wins", "zlib 1.3_0 < 1.3.1_0\nzlib 1.3_0 < 1.3.2_0\n", "1.3.2_0", "2.44.0_0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto ports = MacPortsAdapter::parse(installed, "", c.outdated, true);
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports[0].latestVersion, c.zlibLatest);
        EXPECT_EQ(ports[0].isOutdated, c.zlibOutdated);
        EXPECT_EQ(ports[1].latestVersion, c.gitLatest);
        EXPECT_FALSE(ports[1].isOutdated);
        // The outdated list covers every port: each was checked exactly when it was asked.
        for (const auto& port : ports) EXPECT_EQ(port.outdatedChecked, c.outdated.has_value()) << port.id();
    }
}

TEST(MacPortsParse, RequestedPortsAreExplicitOthersDependencies) {
    std::string installed = "  git @2.44.0_0 (active)\n  zlib @1.3_0 (active)\n";
    // The requested line is matched by its port name alone: it says `@2.44.0_0+doc`, while the
    // installed git has no variant. Because the list is not empty, zlib, which it does not
    // mention, is known to be a dependency. The false at the end makes both ports require
    // privileges.
    auto ports = MacPortsAdapter::parse(installed, "   git @2.44.0_0+doc\n", std::nullopt, false);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].installReason, Reason::explicit_);
    EXPECT_EQ(ports[1].installReason, Reason::dependency);
    EXPECT_TRUE(ports[0].requiresPrivileges);
    EXPECT_TRUE(ports[1].requiresPrivileges);
}

TEST(MacPortsParse, DependentsSkipTheNoDependentsLine) {
    EXPECT_TRUE(MacPortsAdapter::parseDependents("zlib has no dependents.\n").empty());
    // The first word of each line is the dependent, and blank lines are skipped. That rule alone
    // would turn `zlib has no dependents.` into a port named zlib, hence the separate case above.
    // A repeated name is kept, so curl is returned twice.
    EXPECT_EQ(MacPortsAdapter::parseDependents("  curl\n\n\tgit  extra\ncurl\n"), (Args{"curl", "git", "curl"}));
}

TEST(MacPortsAdapter, ScanRunsTheThreeListsAndTheOutdatedOneOnlyWhenChecking) {
    TempDir dir;
    FakeManager fake(dir, "port");
    fake.program.on("-q installed", {"  zlib @1.3_0+universal (active)\n  git @2.44.0_0 (active)\n"})
        .on("-q echo requested", {"git\n"})
        .on("-q outdated", {"zlib 1.3_0 < 1.3.1_0\n"});
    MacPortsAdapter adapter;

    auto ports = adapter.scan(fake.context);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].latestVersion, "1.3.1_0");
    EXPECT_TRUE(ports[0].isOutdated);
    EXPECT_EQ(ports[0].installReason, Reason::dependency);
    EXPECT_EQ(ports[1].latestVersion, "2.44.0_0");
    EXPECT_EQ(ports[1].installReason, Reason::explicit_);
    EXPECT_EQ(fake.program.calls().size(), 3u);

    fake.context.options.checkOutdated = false;
    ports = adapter.scan(fake.context);
    EXPECT_EQ(ports[0].latestVersion, std::nullopt);
    auto calls = fake.program.calls();
    // The log still holds the three calls of the first scan, so five means that the second made
    // two. They sit at positions 3 and 4, where the loop checks that neither is the outdated list.
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 3; i < 5; ++i) EXPECT_NE(calls[i], (Args{"-q", "outdated"}));
}

// An outdated list holding a line that names no outdated port (an error text, a page of HTML) leaves the ports
// listed and not checked, the line shown in the warning; the empty list, its heading and the line saying no
// port is outdated leave them current.
TEST(MacPortsAdapter, OutdatedListsThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        std::string answer;
        std::string warned; // empty: checked
    };
    // The first three answers are readable in full; zlib is in none of them and therefore stays
    // current at 1.3_0. In the others a single bad line discards the whole list: after the error
    // that follows git, even git is left without a newest version, although its own line could be
    // read.
    const Case cases[] = {
        {"nothing outdated", "", ""},
        {"saying so", "No installed ports are outdated.\n", ""},
        {"heading and a port", "The following installed ports are outdated:\ngit   2.44.0_0 < 2.45.0_0\n", ""},
        {"page of HTML", "<html>502</html>\n",
         "Unexpected output from `port outdated`: unreadable line “<html>502</html>”"},
        {"error after a port", "git 2.44.0_0 < 2.45.0_0\nError: Unable to open port: no such file\n",
         "unreadable line “Error: Unable to open port: no such file”"},
        {"port without the newest version", "zlib 1.3_0\n", "unreadable line “zlib 1.3_0”"},
    };
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager fake(dir, "port");
        fake.program.on("-q installed", {"  zlib @1.3_0 (active)\n  git @2.44.0_0 (active)\n"})
            .on("-q echo requested", {"git\n"})
            .on("-q outdated", {c.answer});
        auto [ports, warning] = testing::scanOutcome(MacPortsAdapter(), fake.context);
        ASSERT_EQ(ports.size(), 2u);
        testing::expectWarningHolding(warning, c.warned);
        if (c.warned.empty()) {
            EXPECT_EQ(ports[0].latestVersion, "1.3_0");
        } else {
            EXPECT_EQ(ports[0].latestVersion, std::nullopt);
            EXPECT_EQ(ports[1].latestVersion, std::nullopt);
        }
    }
    L10n::setOverride(std::nullopt);
}

TEST(MacPortsAdapter, PlatformMismatchOfAnyListBecomesTheMigrationError) {
    const std::string mismatch = "Error: Current platform \"darwin 24\" does not match expected platform "
                                 "\"darwin 23\"\nError: platform mismatch\n";
    for (const std::string failing : {"-q installed", "-q echo requested", "-q outdated"}) {
        SCOPED_TRACE(failing);
        TempDir dir;
        FakeManager fake(dir, "port");
        // Every command succeeds with empty output unless it is the one set up next, so exactly
        // one list fails in each round. The round for `-q outdated` also requires the scan to ask
        // for that list when no port is installed.
        fake.program.otherwise({"", "", 0});
        fake.program.on(failing, {"", mismatch, 1});
        MacPortsAdapter adapter;
        try {
            adapter.scan(fake.context);
            ADD_FAILURE() << "the scan did not fail";
        } catch (const MacPortsAdapter::MacPortsError& error) {
            // Both languages are read from the error itself, so this test needs no language
            // override.
            EXPECT_EQ(error.english(), "MacPorts must be migrated after the macOS upgrade – see "
                                       "https://trac.macports.org/wiki/Migration");
            EXPECT_EQ(error.german(), "MacPorts muss nach dem macOS-Upgrade migriert werden – siehe "
                                      "https://trac.macports.org/wiki/Migration");
        }
    }
}

TEST(MacPortsAdapter, OtherFailuresStayTheRunnersErrors) {
    struct Case {
        const char* label;
        FakeResponse installed;
        ProcessError::Kind kind;
    };
    // The mismatch text alone is not enough for the migration error. In the second case it is
    // printed, but the command then outlasts the one-second limit set below, and the time-out is
    // what has to be reported.
    std::vector<Case> cases = {
        {"exit 1 without the text", {"", "Error: port not found\n", 1}, ProcessError::Kind::nonZeroExit},
        {"time-out after printing the text", {"", "Error: platform mismatch\n", 0, 30.0}, ProcessError::Kind::timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager fake(dir, "port");
        fake.program.on("-q installed", c.installed);
        fake.context.options.timeout = std::chrono::seconds(1);
        try {
            MacPortsAdapter().scan(fake.context);
            ADD_FAILURE() << "the scan did not fail";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

TEST(MacPortsAdapter, PrefixIsTheResolvedInstallationNotTheLinkFolder) {
    TempDir dir;
    auto real = dir.write("opt/local/bin/port", "#!/bin/sh\n");
    std::filesystem::create_directories(dir / "writable/bin");
    // The prefix lies two levels above the program, so the unresolved link would give `writable`,
    // a folder the user may write to and the wrong base for judging privileges. Following the link
    // first leads to `opt/local`.
    std::filesystem::create_symlink(real, dir / "writable/bin/port");
    EXPECT_EQ(MacPortsAdapter::prefix(dir / "writable/bin/port"), dir / "opt/local");
    EXPECT_EQ(MacPortsAdapter::prefix("/opt/local/bin/port"), "/opt/local");
}

TEST(MacPortsAdapter, ActionArgumentsAndPrivileges) {
    MacPortsAdapter adapter;
    EXPECT_EQ(adapter.versionArguments(), (Args{"version"}));
    EXPECT_EQ(adapter.updateArguments({port("a"), port("b")}), (std::vector<Args>{{"upgrade", "a", "b"}}));
    EXPECT_EQ(adapter.uninstallArguments(port("zlib"), false), (Args{"uninstall", "zlib"}));
    EXPECT_EQ(adapter.uninstallArguments(port("zlib"), true), (Args{"-f", "uninstall", "zlib"}));
    // A version is passed in and the flag is true, yet the command leaves it out, in contrast to
    // the cargo, composer and gem adapters.
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "zlib", "1.3_0", true), (Args{"install", "zlib"}));
    EXPECT_EQ(adapter.cleanupArguments(true), std::vector<Args>{});
    // `-N` makes port run without questions. A dry run has no command of its own, so the line
    // above expects an empty list instead of a real cleanup.
    EXPECT_EQ(adapter.cleanupArguments(false), (std::vector<Args>{{"-N", "reclaim"}}));
    EXPECT_EQ(adapter.toolUpdate("/opt/local/bin/port"),
              (ToolUpdate{std::nullopt, {"selfupdate"}, PrivilegeRequirement::root}));

    struct Case {
        const char* label;
        std::vector<ManagedPackage> existing;
        PrivilegeRequirement expected;
    };
    // The installed ports tell whether the prefix is writable, through their `requiresPrivileges`.
    // With no port there is nothing to judge by, and the answer falls back to root.
    std::vector<Case> cases = {
        {"no port", {}, PrivilegeRequirement::root},
        {"prefix not writable", {port("a", true)}, PrivilegeRequirement::root},
        {"prefix writable", {port("a", false)}, PrivilegeRequirement::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(adapter.installPrivilege(c.existing), c.expected);
        EXPECT_EQ(adapter.cleanupPrivilege(c.existing), c.expected);
    }
    EXPECT_EQ(adapter.updatePrivilege(port("a", true)), PrivilegeRequirement::root);
    EXPECT_EQ(adapter.uninstallPrivilege(port("a", false)), PrivilegeRequirement::none);
    EXPECT_EQ(adapter.updateBlockReason(port("zlib")), std::nullopt);
    EXPECT_EQ(adapter.uninstallBlockReason(port("-f")), "“-f” is not a valid package name");
}

TEST(MacPortsAdapter, DependentsAskMacPortsAndRefuseOptionLikeNames) {
    TempDir dir;
    FakeManager fake(dir, "port");
    fake.program.on("-q dependents zlib", {"  curl\n  git\n"});
    MacPortsAdapter adapter;
    EXPECT_EQ(adapter.dependents(port("zlib"), fake.context), (Args{"curl", "git"}));
    EXPECT_THROW(adapter.dependents(port("--help"), fake.context), LocalizedError);
    // The log holds the zlib query alone, which proves that `--help` was refused before port was
    // started and not because of its answer.
    EXPECT_EQ(fake.program.calls(), (std::vector<Args>{{"-q", "dependents", "zlib"}}));
}

} // namespace
} // namespace brindlewick
