/*
 * Tests GemAdapter on the plain text that RubyGems prints: the local list, the outdated report and
 * the reverse dependencies. A scan asks for the list and the gem folder, and for the outdated
 * report when checking is on, then joins the answers by gem name. A failing gem folder query ends
 * the scan, whereas an unreadable outdated report costs just the newest versions and adds a
 * warning. The metadata set while parsing later decides whether a gem may be uninstalled.
 */
#include "core/adapters/managers/GemAdapter.hpp"

#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// One line for each form a version list can take: several versions, a default gem alone, a default
// gem beside a newer version, and a platform behind the version. The last line has no parentheses
// and must yield no package.
const char* listing = "\n*** LOCAL GEMS ***\n\n"
                      "rake (13.1.0, 12.3.3)\n"
                      "json (default: 2.7.1)\n"
                      "bigdecimal (3.1.6, default: 3.1.5)\n"
                      "nokogiri (1.15.4 arm64-darwin)\n"
                      "not a gem line\n";

ManagedPackage gemPackage(const std::string& id, std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(ManagerKind::gem, id, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

} // namespace

TEST(GemAdapterTest, ParsesListingLines) {
    auto packages = GemAdapter::parse(listing, std::nullopt, true);
    ASSERT_EQ(packages.size(), 4u);
    using Meta = std::map<std::string, std::string>;
    struct Expected {
        const char* id;
        const char* version;
        Meta metadata;
    };
    // The first version in the parentheses counts as installed, and `installedVersions` appears
    // when there is more than one. `defaultGem` is set for json, whose sole version is the default
    // one, but not for bigdecimal, where 3.1.6 stands beside the default 3.1.5. The platform is
    // cut off, so nokogiri has plain 1.15.4.
    const std::vector<Expected> expected = {
        {"rake", "13.1.0", {{"installedVersions", "13.1.0, 12.3.3"}}},
        {"json", "2.7.1", {{"defaultGem", "true"}}},
        {"bigdecimal", "3.1.6", {{"installedVersions", "3.1.6, 3.1.5"}}},
        {"nokogiri", "1.15.4", {}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(packages[i].id(), std::string("gem:") + expected[i].id);
        EXPECT_EQ(packages[i].installedVersion, expected[i].version) << expected[i].id;
        EXPECT_EQ(packages[i].metadata, expected[i].metadata) << expected[i].id;
        EXPECT_EQ(packages[i].latestVersion, std::nullopt);
        EXPECT_EQ(packages[i].installReason, ManagedPackage::InstallReason::unknown);
        EXPECT_FALSE(packages[i].requiresPrivileges);
    }
    EXPECT_TRUE(GemAdapter::parse(listing, std::nullopt, false).front().requiresPrivileges);
}

TEST(GemAdapterTest, JoinsOutdatedReport) {
    auto packages = GemAdapter::parse(listing, "rake (13.1.0 < 13.2.1)\n\nrake (13.1.0 < 13.2.2)\n", true);
    EXPECT_EQ(packages[0].latestVersion, "13.2.2"); // a later line replaces an earlier one
    EXPECT_TRUE(packages[0].isOutdated);
    // json is not in the report, so its installed version becomes the newest. An empty report does
    // the same for rake below, while an absent one leaves the field empty.
    EXPECT_EQ(packages[1].latestVersion, "2.7.1");
    EXPECT_FALSE(packages[1].isOutdated);
    EXPECT_EQ(GemAdapter::parse(listing, "", true)[0].latestVersion, "13.1.0");
}

TEST(GemAdapterTest, ScanAddsGemFolderAndSystemRuby) {
    TempDir dir;
    FakeManager gem(dir, "gem");
    gem.program.on("list --local", {listing})
        .on("environment gemdir", {(dir / "gems").string() + "\n"})
        .on("outdated", {"json (2.7.1 < 2.9.0)\n"});
    auto packages = GemAdapter().scan(gem.context);
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages[0].metadata.at("gemDir"), (dir / "gems").string());
    EXPECT_EQ(packages[0].metadata.count("systemRuby"), 0u);
    EXPECT_TRUE(packages[1].isOutdated);

    gem.context.options.checkOutdated = false;
    // The fake's call log keeps growing over both scans, so the second is measured as a
    // difference: two calls, the outdated report being the one left out.
    size_t before = gem.program.calls().size();
    packages = GemAdapter().scan(gem.context);
    EXPECT_EQ(packages[1].latestVersion, std::nullopt);
    EXPECT_EQ(gem.program.calls().size() - before, 2u);

    FakeManager failing(dir, "gem2");
    // The gem list itself is fine here; the failing folder query alone has to end the scan with an
    // error, not with a list lacking `gemDir`.
    failing.program.on("list --local", {listing}).on("environment gemdir", {"", "no ruby", 1});
    EXPECT_THROW(GemAdapter().scan(failing.context), ProcessError);
}

// An outdated report holding a line that names no outdated gem (an error text, a page of HTML) leaves the gems
// listed and not checked, the line shown in the warning; gem's empty report leaves them current.
TEST(GemAdapterTest, OutdatedReportsThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        std::string answer;
        std::string warned; // empty: checked
    };
    // Blank lines and `\r\n` are accepted, but one unreadable line spoils the whole report: in the
    // case of an error after a gem, even json loses its newest version. The last case shows that
    // colour escapes and the bell character are removed before the line is quoted, leaving `json
    // broken`.
    const Case cases[] = {
        {"nothing outdated", "", ""},
        {"blank lines", "\n  \n", ""},
        {"one outdated", "json (2.7.1 < 2.9.0)\r\n", ""},
        {"page of HTML", "<html>502</html>\n",
         "Unexpected output from `gem outdated`: unreadable line “<html>502</html>”"},
        {"error after a gem",
         "json (2.7.1 < 2.9.0)\nERROR:  While executing gem ... (Gem::RemoteFetcher::FetchError)\n",
         "unreadable line “ERROR:  While executing gem ... (Gem::RemoteFetcher::FetchError)”"},
        {"line without the newest version", "json (2.7.1)\n", "unreadable line “json (2.7.1)”"},
        {"control characters", "\x1B[31mjson\x1B[0m \abroken\n", "unreadable line “json broken”"},
    };
    // The warnings are compared as English text, so the language is fixed here and released again
    // after the loop.
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager gem(dir, "gem");
        gem.program.on("list --local", {listing})
            .on("environment gemdir", {(dir / "gems").string() + "\n"})
            .on("outdated", {c.answer});
        auto [packages, warning] = scanOutcome(GemAdapter(), gem.context);
        ASSERT_EQ(packages.size(), 4u);
        EXPECT_EQ(packages[1].id(), "gem:json");
        expectWarningHolding(warning, c.warned);
        if (c.warned.empty()) {
            EXPECT_EQ(packages[0].latestVersion, "13.1.0");
        } else {
            for (const auto& package : packages) EXPECT_EQ(package.latestVersion, std::nullopt) << package.id();
        }
    }
    L10n::setOverride(std::nullopt);
}

TEST(GemAdapterTest, ParsesReverseDependencies) {
    // The sample holds the traps of finding a gem by name. `activesupport-extra-1.0` begins with
    // the name looked for and must not add `other`. `nokogiri-1.15.4-arm64-darwin` has a platform
    // behind its version. `base64` stands before `Used by`, so it is a dependency and not a
    // dependent, and rails comes up twice but is returned once.
    const std::string output = "Gem activesupport-7.1.0\n"
                               "  base64 (>= 0)\n"
                               "  Used by\n"
                               "    rails-7.1.0 (activesupport (= 7.1.0))\n"
                               "    actionpack-7.1.0 (activesupport (= 7.1.0))\n"
                               "    rails-7.1.0 (activesupport (= 7.1.0), development)\n"
                               "\n"
                               "Gem activesupport-extra-1.0\n"
                               "  Used by\n"
                               "    other-1.0 (activesupport-extra (>= 0))\n"
                               "Gem nokogiri-1.15.4-arm64-darwin\n"
                               "  Used by\n"
                               "    loofah-2.21.0 (nokogiri (>= 1.12.0))\n";
    EXPECT_EQ(GemAdapter::parseReverseDependencies(output, "activesupport"),
              (std::vector<std::string>{"rails", "actionpack"}));
    EXPECT_EQ(GemAdapter::parseReverseDependencies(output, "nokogiri"), std::vector<std::string>{"loofah"});
    EXPECT_TRUE(GemAdapter::parseReverseDependencies("", "rails").empty());
}

TEST(GemAdapterTest, ActionArgumentsAndBlockReasons) {
    GemAdapter gem;
    using List = std::vector<std::string>;
    EXPECT_EQ(gem.updateArguments({gemPackage("a"), gemPackage("b")}), (std::vector<List>{{"update", "a", "b"}}));
    // Without `--all` and `--executables` gem stops to ask which versions and which programs to
    // remove. Passing true adds `--ignore-dependencies`, which skips its question about dependent
    // gems.
    EXPECT_EQ(gem.uninstallArguments(gemPackage("a"), false), (List{"uninstall", "a", "--all", "--executables"}));
    EXPECT_EQ(gem.uninstallArguments(gemPackage("a"), true),
              (List{"uninstall", "a", "--all", "--executables", "--ignore-dependencies"}));
    EXPECT_EQ(installArgumentsOf(gem, "a", "1.2", true), (List{"install", "a", "--version", "1.2"}));
    EXPECT_EQ(installArgumentsOf(gem, "a", "1.2", false), (List{"install", "a"}));
    EXPECT_EQ(gem.cleanupArguments(true), (std::vector<List>{{"cleanup", "--dryrun"}}));
    EXPECT_EQ(gem.cleanupArguments(false), std::vector<List>{List{"cleanup"}});

    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(gem.uninstallBlockReason(gemPackage("json", {{"defaultGem", "true"}})),
              "default gem shipped with Ruby – cannot be uninstalled");
    // A default gem is blocked while it is the sole version. With `installedVersions` present
    // there is another version that can be removed, so the reason disappears.
    EXPECT_EQ(gem.uninstallBlockReason(gemPackage("json", {{"defaultGem", "true"}, {"installedVersions", "2, 1"}})),
              std::nullopt);
    EXPECT_EQ(gem.updateBlockReason(gemPackage("json", {{"defaultGem", "true"}})), std::nullopt);
    EXPECT_EQ(gem.updateBlockReason(gemPackage("--all")), "“--all” is not a valid package name");
}

TEST(GemAdapterTest, DependentsRunReverseDependencies) {
    TempDir dir;
    FakeManager gem(dir, "gem");
    gem.program.on("dependency rack --reverse-dependencies", {"Gem rack-3.0.0\n  Used by\n    puma-6.0.0 (rack)\n"});
    EXPECT_EQ(GemAdapter().dependents(gemPackage("rack"), gem.context), std::vector<std::string>{"puma"});
}
