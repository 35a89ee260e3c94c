/*
 * Covers how ComposerAdapter joins two JSON documents, the installed packages and the outdated
 * ones, into one list, and which arguments it builds for composer's global commands. The installed
 * list decides which packages exist; the outdated one merely adds newest versions to them. The two
 * therefore fail differently in a scan: a broken installed list is an error, while a failed
 * outdated list leaves the packages standing, unchecked and with a warning.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::FakeResponse;
using testing::TempDir;
using Args = std::vector<std::string>;

// Several tests check these packages by index, so their order matters. The first alone has a
// description, which makes the second the case for a missing one.
const std::string installedList = R"({"installed": [
    {"name": "laravel/installer", "version": "v5.8.3", "description": "Laravel application installer."},
    {"name": "phpunit/phpunit", "version": "10.5.0"},
    {"name": "friendsofphp/php-cs-fixer", "version": "3.40.0"},
    {"name": "psy/psysh", "version": "v0.12.0"}
]})";

ManagedPackage package(const std::string& name) {
    return ManagedPackage(ManagerKind::composer, name, std::nullopt, "1.0.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

TEST(ComposerParse, InstalledPackagesWithDescriptions) {
    auto packages = ComposerAdapter::parse(installedList, std::nullopt);
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages[0].id(), "composer:laravel/installer");
    EXPECT_EQ(packages[0].installedVersion, "v5.8.3");
    EXPECT_EQ(packages[0].description, "Laravel application installer.");
    EXPECT_EQ(packages[1].description, std::nullopt);
    for (const auto& each : packages) {
        EXPECT_EQ(each.latestVersion, std::nullopt);
        EXPECT_FALSE(each.isOutdated);
        EXPECT_EQ(each.dependencies, std::nullopt);
        EXPECT_TRUE(each.metadata.empty());
    }
    // Blank output is an empty list, and the second argument is not looked at: `not read` is no
    // JSON and would raise an error if it were parsed. An installed document without its list
    // counts as empty too, unlike an outdated one.
    EXPECT_TRUE(ComposerAdapter::parse(" \r\n\t", "not read").empty());
    EXPECT_TRUE(ComposerAdapter::parse("{}", std::nullopt).empty());
}

TEST(ComposerParse, OutdatedDocumentDecidesNewestVersions) {
    // Each entry stands for one way of telling the newest version. `phpunit/phpunit` has no
    // status, so 11.0.0 against the installed 10.5.0 must be enough to make it outdated.
    // `friendsofphp/php-cs-fixer` names the version it already has. `psy/psysh` names no `latest`
    // at all, and its installed v0.12.0 then counts as the newest.
    std::string outdated = R"({"installed": [
        {"name": "laravel/installer", "version": "v5.8.3", "latest": "v5.9.0", "latest-status": "semver-safe-update"},
        {"name": "phpunit/phpunit", "version": "10.5.0", "latest": "11.0.0"},
        {"name": "friendsofphp/php-cs-fixer", "version": "3.40.0", "latest": "3.40.0", "latest-status": "up-to-date"},
        {"name": "psy/psysh", "version": "v0.12.0"}
    ]})";
    struct Case {
        const char* label;
        std::optional<std::string> outdated;
        std::vector<std::optional<std::string>> latest;
    };
    std::vector<Case> cases = {
        {"statuses", outdated, {"v5.9.0", "11.0.0", "3.40.0", "v0.12.0"}},
        {"no packages", "{\"installed\": []}", {"v5.8.3", "10.5.0", "3.40.0", "v0.12.0"}},
    };
    // An answer without its "installed" list tells no newest version: it is an error, never "current".
    for (const std::string& unreadable : {std::string("\n"), std::string("{}")})
        EXPECT_THROW(ComposerAdapter::parse(installedList, unreadable), std::exception) << unreadable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto packages = ComposerAdapter::parse(installedList, c.outdated);
        ASSERT_EQ(packages.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(packages[i].latestVersion, c.latest[i]) << i;
            // The first two packages are outdated, and just in the case that uses the full
            // document; with an empty list nothing is.
            EXPECT_EQ(packages[i].isOutdated, c.outdated == outdated && i < 2) << i;
            EXPECT_EQ(packages[i].outdatedChecked, c.outdated.has_value()) << i;
        }
    }
    // An outdated list that cannot be read is no answer that the packages are current.
    try {
        ComposerAdapter::parse(installedList, std::string("Warning: no network"));
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        EXPECT_EQ(error.command(), "composer global outdated");
    }
}

TEST(ComposerParse, UnreadableInstalledListIsInvalidOutput) {
    // The second text is valid JSON, but its entry has no version. One such entry makes the whole
    // list invalid instead of being skipped.
    for (const std::string list : {"not json", R"({"installed": [{"name": "a/b"}]})"}) {
        SCOPED_TRACE(list);
        try {
            ComposerAdapter::parse(list, std::nullopt);
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            EXPECT_EQ(error.command(), "composer global show");
        }
    }
}

TEST(ComposerAdapter, OnlyAMissingGlobalManifestCountsAsNoPackages) {
    const std::string show = "global show --direct --format=json --no-interaction";
    struct Case {
        const char* label;
        FakeResponse response;
        std::optional<std::int64_t> failingCode; // nothing: an empty list
    };
    // The third and later cases fail for other reasons, but the second is the close one: its
    // message also names composer.json and also comes with exit code 1. Neither the code nor the
    // file name is therefore enough to call the list empty.
    std::vector<Case> cases = {
        {"no global composer.json",
         {"",
          "Changed current directory to /home/me/.composer\nComposer could not find a composer.json file in "
          "/home/me/.composer\nTo initialize a project, please create a composer.json file.\n",
          1},
         std::nullopt},
        {"broken composer.json", {"", "./composer.json is not valid JSON.\n", 1}, 1},
        {"other exit 1", {"", "Your requirements could not be resolved.\n", 1}, 1},
        {"exit 2", {"", "Fatal error\n", 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager fake(dir, "composer");
        fake.program.on(show, c.response);
        try {
            auto packages = ComposerAdapter().scan(fake.context);
            // Reaching this line means that the scan succeeded, so a case that expects an exit
            // code fails here, just as the handler below rejects an error in the case that expects
            // none.
            EXPECT_FALSE(c.failingCode.has_value());
            EXPECT_TRUE(packages.empty());
        } catch (const ProcessError& error) {
            ASSERT_TRUE(c.failingCode.has_value()) << error.what();
            EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
            EXPECT_EQ(error.number(), *c.failingCode);
            EXPECT_EQ(error.detail(), c.response.stderrText);
            EXPECT_EQ(error.command(), "composer " + show);
        }
    }
}

TEST(ComposerAdapter, ScanReadsTheOutdatedListWhateverItsExitCode) {
    TempDir dir;
    FakeManager fake(dir, "composer");
    fake.program.on("global show --direct --format=json --no-interaction", {installedList})
        .on("global outdated --direct --format=json --no-interaction",
            {R"({"installed": [{"name": "psy/psysh", "version": "v0.12.0", "latest": "v0.12.4"}]})", "", 1});
    auto packages = ComposerAdapter().scan(fake.context);
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages[3].latestVersion, "v0.12.4");
    EXPECT_TRUE(packages[3].isOutdated);
    // The outdated answer does not mention this package, so its installed version is taken as the
    // newest, even though the command ended with exit code 1.
    EXPECT_EQ(packages[0].latestVersion, "v5.8.3");

    // An outdated list that fails leaves the packages listed and not checked, with its error.
    TempDir failing;
    FakeManager offline(failing, "composer");
    offline.program.on("global show --direct --format=json --no-interaction", {installedList})
        .on("global outdated --direct --format=json --no-interaction", {"", "Network is unreachable\n", 2});
    auto partial = testing::scanOutcome(ComposerAdapter(), offline.context);
    EXPECT_TRUE(text::contains(partial.warning, "Network is unreachable")) << partial.warning;
    ASSERT_EQ(partial.packages.size(), 4u);
    // This must be empty and not v0.12.0: the installed version in this place would report the
    // package as current when nobody had answered.
    EXPECT_EQ(partial.packages[3].latestVersion, std::nullopt);
    EXPECT_FALSE(partial.packages[3].isOutdated);
    for (const auto& package : partial.packages) EXPECT_FALSE(package.outdatedChecked) << package.id();
}

TEST(ComposerAdapter, ActionArguments) {
    ComposerAdapter adapter;
    // Both packages go into a single command, where cargo gets one command for each crate.
    EXPECT_EQ(adapter.updateArguments({package("a/b"), package("c/d")}),
              (std::vector<Args>{{"global", "update", "--no-interaction", "--", "a/b", "c/d"}}));
    EXPECT_EQ(adapter.uninstallArguments(package("a/b"), true),
              (Args{"global", "remove", "--no-interaction", "--", "a/b"}));
    // Composer takes the version as part of the package argument, so name and version are joined
    // by a colon into one string behind the `--`.
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "vendor/tool", "2.1.0", true),
              (Args{"global", "require", "--no-interaction", "--", "vendor/tool:2.1.0"}));
    EXPECT_EQ(brindlewick::testing::installArgumentsOf(adapter, "vendor/tool", "2.1.0", false),
              (Args{"global", "require", "--no-interaction", "--", "vendor/tool"}));
    EXPECT_EQ(adapter.cleanupArguments(false), std::vector<Args>{});
    EXPECT_EQ(adapter.updateBlockReason(package("-v")), "“-v” is not a valid package name");
    EXPECT_EQ(adapter.updateBlockReason(package("a/b")), std::nullopt);
}

TEST(ComposerAdapter, SelfUpdateRunsAsTheUserWhereItsFolderIsWritable) {
    TempDir dir;
    auto program = dir.write("tools/composer", "");
    // The file lies in a temporary folder that the test itself has just written to, hence no
    // privileges. The empty first field names no other program, in contrast to cargo, whose update
    // names rustup.
    EXPECT_EQ(ComposerAdapter().toolUpdate(program),
              (ToolUpdate{std::nullopt, {"self-update"}, PrivilegeRequirement::none}));
}

} // namespace
} // namespace brindlewick
