// Version lists, catalogs, switch and reinstall arguments, Homebrew link plans and ISO dates.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/registries/PyPI.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "core/versions/HomebrewLink.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/ISODate.hpp"
#include "core/versions/VersionError.hpp"
#include "core/versions/VersionService.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;
using Version = VersionList::Version;

namespace {

// Builds a package from the few fields these tests vary; the rest is fixed as unpinned, explicitly
// installed and without further details. The metadata strings matter most: keys such as "linked",
// "spec" or "installedVersions" steer what the adapters and link plans decide.
ManagedPackage versionsPackage(ManagerKind manager, const std::string& identifier, const std::string& installed = "1.0",
                               std::map<std::string, std::string> metadata = {},
                               std::optional<std::string> name = std::nullopt) {
    return ManagedPackage(manager, identifier, name, installed, std::nullopt, false, ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::move(metadata));
}

// The text must be a valid date, because the parsed optional is dereferenced without a check.
Date versionsDate(const std::string& text) { return *dates::parseISO8601(text); }

std::vector<std::string> texts(const std::vector<Version>& versions) {
    std::vector<std::string> out;
    for (const auto& v : versions) out.push_back(v.version);
    return out;
}

// Fixes the message language, since many tests compare whole sentences. TearDown also runs after a
// failed ASSERT, so a test that switches to German halfway does not pass that on to the next one.
struct English : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

} // namespace

// Fractions are cut, not rounded: 12:00:00.999999 stays 12:00:00. An offset is converted to UTC,
// so 14:00 at +02:00 becomes 12:00Z. A date without a time or a time without a zone is refused.
TEST(ISODate, ReadsInternetDatesAndCutsFractions) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    for (const Case& c :
         {Case{"2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z"},
          Case{"2024-05-01T12:00:00.999999Z", "2024-05-01T12:00:00Z"},
          Case{"2024-05-01T14:00:00+02:00", "2024-05-01T12:00:00Z"},
          Case{"2024-05-01T14:00:00.25+02:00", "2024-05-01T12:00:00Z"}, Case{"2024-05-01", std::nullopt},
          Case{"2024-05-01T12:00:00", std::nullopt}, Case{"", std::nullopt}, Case{"yesterday", std::nullopt}}) {
        auto parsed = ISODate::parse(c.text);
        EXPECT_EQ(parsed ? std::optional(dates::iso8601(*parsed)) : std::nullopt, c.expected) << c.text;
    }
}

TEST(ManagerArguments, VersionsThatCouldActAsOptionsOrSplitAreRefused) {
    for (const char* good : {"1.2.3", "2.1_0+universal", "1.0.0-rc.1", "v2", "2023_01"})
        EXPECT_TRUE(ManagerArguments::isSafeVersion(good)) << good;
    // Refused are an empty text, a leading dash, blanks including the no-break space, and control
    // characters. The no-break space literal is split because a hex escape would otherwise swallow
    // the "0" after it.
    for (const char* bad : {"", "-1", "--force", "1.0 2.0", "1.0\t", "1.0\n",
                            "1\xC2\xA0"
                            "0",
                            "1.0\x1B[31m"})
        EXPECT_FALSE(ManagerArguments::isSafeVersion(bad)) << bad;
}

TEST_F(English, HomebrewFamiliesAndConflictOwners) {
    // The family is the last path component up to its version: "homebrew/core/node@20" gives
    // "node". Empty parts are passed over, so "@node" also gives "node", and a name with nothing
    // else in it, such as "@" or "///", comes back unchanged.
    for (auto [name, family] : std::vector<std::pair<std::string, std::string>>{{"node@22", "node"},
                                                                                {"homebrew/core/node@20", "node"},
                                                                                {"openssl@3", "openssl"},
                                                                                {"llvm", "llvm"},
                                                                                {"", ""},
                                                                                {"@", "@"},
                                                                                {"@node", "node"},
                                                                                {"///", "///"}})
        EXPECT_EQ(HomebrewLink::family(name), family) << name;

    std::string output = "Error: Could not symlink bin/node\nTarget /usr/local/bin/node\n"
                         "is a symlink belonging to node. You can unlink it:\n"
                         "/usr/local/bin/npx -> ../Cellar/node@20/20.12.2/bin/npx\n"
                         "/usr/local/bin/node -> ../Cellar/node/22.1.0/bin/node\n"
                         "Target is a symlink belonging to python@3.12. x\n";
    EXPECT_EQ(HomebrewLink::conflictOwners(output), (Args{"node", "python@3.12", "node@20"}));
    // A Cellar path alone is not enough; without an arrow pointing into it no owner is read.
    EXPECT_TRUE(HomebrewLink::conflictOwners("Linking /usr/local/Cellar/x... 3 symlinks created").empty());
}

TEST_F(English, LinkPlansUnlinkTheFamilyOrReportForeignOwners) {
    fs::path brew = "/usr/local/bin/brew";
    ScanReport report;
    // The identifier carries the tap while the name is plain. An owner reported by brew as "node"
    // must still be matched to this package.
    report.packages = {
        versionsPackage(ManagerKind::brew, "homebrew/core/node", "22.1.0", {{"linked", "true"}}, "node")};
    auto node22 = versionsPackage(ManagerKind::brew, "node@22", "22.2.0", {{"linked", "false"}, {"kegOnly", "true"}});

    // The formula to be linked is among the owners itself and is left out, so two commands remain:
    // one unlink and one link.
    auto link = HomebrewLink::planLink(node22, {"node", "node@22"}, report, brew);
    ASSERT_TRUE(link.foreignOwners.empty());
    ASSERT_EQ(link.plan.commands.size(), 2u);
    // The order matters: the sibling has to release its links before node@22 can take the same
    // paths.
    EXPECT_EQ(link.plan.commands[0].arguments, (Args{"unlink", "node"}));
    // The command uses the plain name brew reported, while the package ID is the full one from the
    // scan report.
    EXPECT_EQ(link.plan.commands[0].packageIDs, Args{"brew:homebrew/core/node"});
    EXPECT_EQ(link.plan.commands[0].title, "Unlinking node");
    // The formula is marked keg-only, and brew links such a formula only with --force.
    EXPECT_EQ(link.plan.commands[1].arguments, (Args{"link", "--force", "node@22"}));
    EXPECT_EQ(link.plan.commands[1].title, "Linking node@22 22.2.0 into /usr/local/bin");
    EXPECT_EQ(link.plan.commands[1].privilege, PrivilegeRequirement::none);

    // One owner outside the family stops the whole plan: node could be unlinked, yet no command is
    // made, so nothing is left half done.
    auto foreign = HomebrewLink::planLink(node22, {"node", "llvm"}, report, brew);
    EXPECT_EQ(foreign.foreignOwners, Args{"llvm"});
    EXPECT_TRUE(foreign.plan.commands.empty());
    // An owner name that a program would read as an option is never unlinked.
    EXPECT_EQ(HomebrewLink::planLink(node22, {"-node"}, report, brew).foreignOwners, Args{"-node"});
    // Not installed according to the report: still unlinked, under its plain ID.
    EXPECT_EQ(HomebrewLink::planLink(node22, {"node@20"}, report, brew).plan.commands[0].packageIDs,
              Args{"brew:node@20"});

    auto linked = versionsPackage(ManagerKind::brew, "wget", "1.0", {{"linked", "true"}});
    auto already = HomebrewLink::planLink(linked, {}, report, brew);
    ASSERT_EQ(already.plan.skipped.size(), 1u);
    EXPECT_EQ(already.plan.skipped[0].reason, "already linked");
    // Being marked as linked leads to a skip only when no owners are given. With a reported
    // conflict a command is planned, even if the owner is the package itself.
    EXPECT_EQ(HomebrewLink::planLink(linked, {"wget"}, report, brew).plan.commands.size(), 1u);
    EXPECT_EQ(HomebrewLink::planLink(versionsPackage(ManagerKind::cask, "x"), {}, report, brew).plan.skipped[0].reason,
              "only Homebrew formulae can be linked");

    EXPECT_EQ(HomebrewLink::planUnlink(linked, brew).commands[0].arguments, (Args{"unlink", "wget"}));
    // The skip rests on the metadata "linked" being "false"; the npm package below has no such
    // entry and is treated the same.
    EXPECT_EQ(HomebrewLink::planUnlink(node22, brew).skipped[0].reason, "not linked");
    // Titles and reasons are put into words when the plan is made, so the same calls now answer in
    // German.
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(HomebrewLink::planUnlink(linked, brew).commands[0].title, "Hänge wget ab");
    EXPECT_EQ(HomebrewLink::planUnlink(versionsPackage(ManagerKind::npm, "x"), brew).skipped[0].reason,
              "nicht verlinkt");
}

TEST_F(English, CoreAdaptersReinstallAndSwitchArguments) {
    HomebrewFormulaAdapter formula;
    HomebrewCaskAdapter cask;
    MacPortsAdapter ports;
    PipxAdapter pipx;
    EXPECT_EQ(*formula.reinstallArguments(versionsPackage(ManagerKind::brew, "wget")),
              (Args{"reinstall", "--formula", "wget"}));
    EXPECT_EQ(*cask.reinstallArguments(versionsPackage(ManagerKind::cask, "firefox")),
              (Args{"reinstall", "--cask", "firefox"}));
    // An empty optional means that the manager cannot do this; Homebrew formulae and casks offer
    // no switch to a chosen version.
    EXPECT_FALSE(formula.switchVersionArguments(versionsPackage(ManagerKind::brew, "wget"), "2.0"));
    EXPECT_FALSE(cask.switchVersionArguments(versionsPackage(ManagerKind::cask, "firefox"), "2.0"));
    // The flag -n keeps MacPorts from upgrading the dependencies along with the port.
    EXPECT_EQ(*ports.reinstallArguments(versionsPackage(ManagerKind::port, "zlib")),
              (Args{"-n", "upgrade", "--force", "zlib"}));
    // Activating needs the full version with its revision, as MacPorts lists it: "2.1" is refused,
    // "2.1_0+universal" is accepted.
    EXPECT_FALSE(ports.switchVersionArguments(versionsPackage(ManagerKind::port, "zlib"), "2.1"));
    EXPECT_EQ(*ports.switchVersionArguments(versionsPackage(ManagerKind::port, "zlib"), "2.1_0+universal"),
              (Args{"activate", "zlib", "@2.1_0+universal"}));
    // The "--" ends the options, so whatever follows is read as a package and not as a flag.
    EXPECT_EQ(*NpmAdapter().switchVersionArguments(versionsPackage(ManagerKind::npm, "typescript"), "9.0.0"),
              (Args{"install", "--global", "--", "typescript@9.0.0"}));
    // The installed version is pinned, otherwise a reinstall could turn into an upgrade. --no-deps
    // leaves the dependencies as they are.
    EXPECT_EQ(*PipAdapter().reinstallArguments(versionsPackage(ManagerKind::pip, "black", "23.1")),
              (Args{"install", "--force-reinstall", "--no-deps", "--", "black==23.1"}));
    EXPECT_EQ(*UvToolAdapter().reinstallArguments(versionsPackage(ManagerKind::uv, "ruff", "0.4")),
              (Args{"tool", "install", "--reinstall", "--", "ruff==0.4"}));
    EXPECT_EQ(*ComposerAdapter().reinstallArguments(versionsPackage(ManagerKind::composer, "a/b")),
              (Args{"global", "reinstall", "--no-interaction", "--", "a/b"}));
    GemAdapter gem;
    // Gems marked as default have no reinstall. The mark is compared exactly, so "True" on the
    // next line does not count and the gem gets its arguments.
    EXPECT_FALSE(gem.reinstallArguments(versionsPackage(ManagerKind::gem, "json", "2.7", {{"defaultGem", "true"}})));
    EXPECT_EQ(*gem.reinstallArguments(versionsPackage(ManagerKind::gem, "json", "2.7", {{"defaultGem", "True"}})),
              (Args{"pristine", "json", "--version", "2.7"}));

    // pipx switches by the package's name, and only when its install requirement is plain.
    auto black = versionsPackage(ManagerKind::pipx, "black-id", "23.1", {}, "black");
    EXPECT_EQ(*pipx.switchVersionArguments(black, "24.1"), (Args{"install", "--force", "--", "black==24.1"}));
    // Reinstalling goes by the identifier instead, since that is what pipx knows the installation
    // by; the two differ here to tell them apart.
    EXPECT_EQ(*pipx.reinstallArguments(black), (Args{"reinstall", "--", "black-id"}));
    struct Spec {
        std::optional<std::string> spec;
        std::string name;
        bool plain;
    };
    // Plain means no requirement, or the package's own name with at most one version bound. Names
    // are compared in normalised form, so "Black_Formatter" equals "black-formatter". Extras,
    // URLs, paths and a second bound after a comma are not plain.
    for (const Spec& c :
         {Spec{std::nullopt, "black", true}, Spec{"black==23.1.0", "black", true},
          Spec{"Black_Formatter>=1", "black-formatter", true}, Spec{"ruff==1", "black", false},
          Spec{"black[jupyter]", "black", false}, Spec{"git+https://github.com/psf/black", "black", false},
          Spec{"/Users/me/black", "black", false}, Spec{"black>=1,<2", "black", false}})
        EXPECT_EQ(PipxAdapter::isPlainVersionSpec(c.spec, c.name), c.plain) << c.spec.value_or("(none)");
    // Installing "black==2" would drop the extra "d" the user had asked for, so no switch is
    // offered.
    EXPECT_FALSE(
        pipx.switchVersionArguments(versionsPackage(ManagerKind::pipx, "black", "1", {{"spec", "black[d]"}}), "2"));
}

TEST_F(English, HomebrewAndMacPortsCatalogs) {
    auto catalog = HomebrewFormulaAdapter::parseVersions(R"({"formulae":[{"versions":{"stable":"2.0"},
        "versioned_formulae":["node@20","node@22"],
        "installed":[{"version":"1.0","time":1700000000},{"version":"2.0"}],"linked_keg":"1.0"}]})");
    ASSERT_EQ(catalog.versions.size(), 2u);
    // The linked keg decides which version is active, not the newest one: 1.0 is active although
    // 2.0 is installed and stable. Its time, 1700000000 seconds since 1970, is
    // 2023-11-14T22:13:20Z.
    EXPECT_EQ(catalog.versions[0], Version("1.0", versionsDate("2023-11-14T22:13:20Z"), true, true, false, false));
    EXPECT_EQ(catalog.versions[1], Version("2.0", std::nullopt, true, false, false, false));
    EXPECT_EQ(catalog.latest, "2.0");
    EXPECT_EQ(catalog.alternatives, (Args{"brew:node@20", "brew:node@22"}));
    EXPECT_EQ(catalog.note, "Homebrew only installs the current version. Other major versions are separate formulae "
                            "(see alternatives).");
    auto revision = HomebrewFormulaAdapter::parseVersions(
        R"({"formulae":[{"versions":{"stable":"1.2.3"},"installed":[{"version":"1.2.3_1"}]}]})");
    // 1.2.3_1 is a revision of the stable 1.2.3, so the stable version is not listed a second
    // time. As the single installed version it counts as active even without a linked keg.
    EXPECT_EQ(texts(revision.versions), Args{"1.2.3_1"});
    EXPECT_TRUE(revision.versions[0].isActive);
    auto notInstalled = HomebrewFormulaAdapter::parseVersions(R"({"formulae":[{"versions":{"stable":"3.0"}}]})");
    // A formula that is not installed still offers its stable version, with all marks off.
    EXPECT_EQ(notInstalled.versions, std::vector<Version>{Version("3.0", std::nullopt, false, false, false, false)});
    auto empty = HomebrewFormulaAdapter::parseVersions(R"({"formulae":[]})");
    EXPECT_TRUE(empty.versions.empty());
    EXPECT_FALSE(empty.note);
    // An empty list of formulae is a valid answer without versions; an answer that lacks the list
    // is an error.
    EXPECT_THROW(HomebrewFormulaAdapter::parseVersions("{}"), ProcessError);

    // The second argument is the version on offer. It is not added here because 2.1_0+universal
    // already is 2.1 with a revision and a variant; lines that are no port entry are passed over.
    auto ports = MacPortsAdapter::parseVersions("  foo @2.1_0+universal (active)\n  foo @2.0_1\nnoise\n", "2.1");
    EXPECT_EQ(ports.versions, (std::vector<Version>{Version("2.1_0+universal", std::nullopt, true, true, false, false),
                                                    Version("2.0_1", std::nullopt, true, false, false, false)}));
    // With only 2.0_1 installed, the offered 2.1 is missing and is appended.
    EXPECT_EQ(texts(MacPortsAdapter::parseVersions("  foo @2.0_1\n", "2.1").versions), (Args{"2.0_1", "2.1"}));
    auto none = MacPortsAdapter::parseVersions("", std::nullopt);
    EXPECT_TRUE(none.versions.empty());
    EXPECT_TRUE(none.note);
}

TEST_F(English, RegistryCatalogs) {
    // The "time" object also holds keys that are no versions, such as "created". They add no
    // entry, and a version without a time, like 2.0.0, simply has no date.
    auto npm = NpmAdapter::parseVersions(R"([{"versions":["1.0.0","2.0.0-beta.1","2.0.0"],
        "time":{"1.0.0":"2020-01-01T00:00:00.123Z","created":"x"},"dist-tags":{"latest":"2.0.0"}}])");
    EXPECT_EQ(texts(npm.versions), (Args{"1.0.0", "2.0.0-beta.1", "2.0.0"}));
    EXPECT_EQ(npm.versions[0].releasedAt, versionsDate("2020-01-01T00:00:00Z"));
    EXPECT_TRUE(npm.versions[1].isPrerelease);
    EXPECT_FALSE(npm.versions[2].releasedAt);
    EXPECT_EQ(npm.latest, "2.0.0");
    // Both shapes are read: an array around the object or the bare object, and a list of versions
    // or one version as a plain string.
    EXPECT_EQ(texts(NpmAdapter::parseVersions(R"({"versions":"1.0.0","dist-tags":{}})").versions), Args{"1.0.0"});
    EXPECT_FALSE(NpmAdapter::parseVersions(R"({"versions":"1.0.0","dist-tags":{}})").latest);
    // Output that is not JSON gives an empty catalog here, unlike the Homebrew and RubyGems
    // readers, which throw on an answer of the wrong shape.
    EXPECT_TRUE(NpmAdapter::parseVersions("npm error").versions.empty());

    auto pypi = PyPI::parseReleases(R"({"info":{"version":"2.0"},"releases":{
        "1.0":[{"upload_time_iso_8601":"2020-02-01T00:00:00.5Z","yanked":false},
               {"upload_time_iso_8601":"2020-01-01T00:00:00Z","yanked":true}],
        "1.5":[{"upload_time_iso_8601":"2021-01-01T00:00:00Z","yanked":true}],
        "2.0":[],
        "3.0a1":[{"upload_time_iso_8601":"bad"}]}})");
    // 2.0 has no files and is left out of the list, although it remains the latest version further
    // down.
    ASSERT_EQ(texts(pypi.versions), (Args{"1.0", "1.5", "3.0a1"}));
    // The date is that of the earliest file, even though that file is yanked. The release itself
    // counts as yanked only when all its files are: 1.0 has one good file, 1.5 has none.
    EXPECT_EQ(pypi.versions[0].releasedAt, versionsDate("2020-01-01T00:00:00Z"));
    EXPECT_FALSE(pypi.versions[0].isYanked);
    EXPECT_TRUE(pypi.versions[1].isYanked);
    EXPECT_FALSE(pypi.versions[2].releasedAt);
    EXPECT_EQ(pypi.latest, "2.0");
    // Without any releases the version named in "info" is not taken as the latest.
    EXPECT_FALSE(PyPI::parseReleases(R"({"info":{"version":"2.0"}})").latest);

    auto installed = versionsPackage(ManagerKind::gem, "rails", "2.0.1", {{"installedVersions", "2.0.1, 1.9.0"}});
    auto gem = GemAdapter::parseVersions(R"([{"number":"2.0.1","created_at":"2024-01-01T00:00:00.000Z"},
        {"number":"2.0.1","platform":"java","prerelease":true},{"number":"3.0.0.rc1","prerelease":true},
        {"number":"1.9.0"}])",
                                         "rubygems.org", &installed);
    // One number may come once per platform. The first entry stands, so the java build neither
    // adds a second 2.0.1 nor makes it a prerelease.
    EXPECT_EQ(texts(gem.versions), (Args{"2.0.1", "3.0.0.rc1", "1.9.0"}));
    EXPECT_FALSE(gem.versions[0].isPrerelease);
    // The metadata lists several installed versions separated by commas, and each of them is
    // marked, not just the package's current 2.0.1.
    EXPECT_TRUE(gem.versions[0].isInstalled && gem.versions[2].isInstalled);
    EXPECT_EQ(gem.latest, "2.0.1");
    EXPECT_THROW(GemAdapter::parseVersions("{}", "rubygems.org"), ProcessError);

    auto crates = CargoAdapter::parseVersions(R"({"versions":[{"num":"2.0.0","yanked":true},
        {"num":"1.1.0","created_at":"2023-03-03T03:03:03.333+00:00"},{"num":"1.0.0"}]})");
    EXPECT_TRUE(crates.versions[0].isYanked);
    EXPECT_FALSE(crates.versions[2].isYanked);
    EXPECT_EQ(crates.versions[1].releasedAt, versionsDate("2023-03-03T03:03:03Z"));
    // The newest crate version is yanked, so the latest is the next one that can be installed.
    EXPECT_EQ(crates.latest, "1.1.0");

    auto composer = ComposerAdapter::parseVersions(R"({"packages":{"a/b":[{"version":"2.0.0-RC1"},
        {"version":"1.0.0","time":"2022-01-01T00:00:00+00:00"},{"time":"x"}]}})",
                                                   "a/b");
    // The entry that has only a time is dropped for lack of a version. The release candidate is
    // listed, but the latest is the stable 1.0.0.
    EXPECT_EQ(texts(composer.versions), (Args{"2.0.0-RC1", "1.0.0"}));
    EXPECT_EQ(composer.latest, "1.0.0");
    EXPECT_TRUE(ComposerAdapter::parseVersions(R"({"packages":{}})", "a/b").versions.empty());
}

TEST_F(English, AssembleMarksInstalledActiveAndAbilities) {
    NpmAdapter npm;
    VersionCatalog catalog;
    catalog.versions = {Version("1.0.0", std::nullopt, false, false, std::nullopt, false),
                        Version("2.0.0", std::nullopt, false, false, std::nullopt, false)};
    catalog.latest = "2.0.0";
    auto installed = versionsPackage(ManagerKind::npm, "tool", "1.0.0");
    // This value must lose: the catalog names 2.0.0 as its latest, and that takes precedence over
    // what the package says.
    installed.latestVersion = "9.9.9";
    auto list = VersionService::assemble(catalog, npm, ManagerKind::npm, "tool", &installed, "0.9.0",
                                         versionsDate("2025-01-01T00:00:00Z"));
    EXPECT_EQ(list.packageId, "npm:tool");
    // The catalog came in ascending order; the finished list runs from the newest to the oldest,
    // so 1.0.0 moves to index 1.
    EXPECT_EQ(texts(list.versions), (Args{"2.0.0", "1.0.0"}));
    EXPECT_TRUE(list.versions[1].isInstalled && list.versions[1].isActive);
    EXPECT_EQ(list.latestVersion, "2.0.0");
    EXPECT_EQ(list.previousVersion, "0.9.0");
    EXPECT_TRUE(list.canSwitch && list.canReinstall);

    // Missing from a catalog that marks none active: added and sorted in; equal previous gives none.
    auto missing = versionsPackage(ManagerKind::npm, "tool", "1.5.0");
    auto added = VersionService::assemble(catalog, npm, ManagerKind::npm, "tool", &missing, "1.5.0", {});
    EXPECT_EQ(texts(added.versions), (Args{"2.0.0", "1.5.0", "1.0.0"}));
    EXPECT_FALSE(added.previousVersion);
    // A catalog that already marks another version active: the installed one is not added or activated.
    catalog.versions[1].isActive = true;
    auto marked = VersionService::assemble(catalog, npm, ManagerKind::npm, "tool", &missing, std::nullopt, {});
    EXPECT_EQ(marked.versions.size(), 2u);
    auto kept = VersionService::assemble(catalog, npm, ManagerKind::npm, "tool", &installed, std::nullopt, {});
    // In the sorted list index 1 is 1.0.0. It is marked as installed, but the active mark stays
    // where the catalog put it.
    EXPECT_TRUE(kept.versions[1].isInstalled);
    EXPECT_FALSE(kept.versions[1].isActive);

    // Not installed: switching is what exact installs allow; no previous version, no reinstall.
    auto absent = VersionService::assemble({}, npm, ManagerKind::npm, "tool", nullptr, "1.0.0", {});
    EXPECT_TRUE(absent.canSwitch);
    EXPECT_FALSE(absent.canReinstall || absent.previousVersion);
    // A crate from a Git repository can neither switch through the registry.
    auto crate = versionsPackage(ManagerKind::cargo, "tool", "1.0.0", {{"spec", "https://github.com/o/tool#abc"}});
    auto git = VersionService::assemble({}, CargoAdapter(), ManagerKind::cargo, "tool", &crate, std::nullopt, {});
    EXPECT_FALSE(git.canSwitch);
    EXPECT_TRUE(git.canReinstall);
}

TEST_F(English, ServiceRefusesInstallSourcesAndMissingManagers) {
    TempDir dir;
    // PATH points only into the temporary folder, where no bin folder was made, so an npm
    // installed on the machine running the test is not found.
    ExecutableLocator locator(std::map<std::string, std::string>{{"PATH", (dir / "bin").string()}},
                              std::vector<std::string>{});
    VersionService service(ActionPlanner({std::make_shared<NpmAdapter>()}, locator), locator,
                           VersionStore(dir / "previous-versions.json"));
    try {
        // Docker is refused by its kind, with a message of its own.
        service.versions(ManagerKind::docker, "x", nullptr, std::nullopt);
        FAIL();
    } catch (const VersionError& error) {
        EXPECT_STREQ(error.what(), "Docker Images has no versions to choose from.");
    }
    // The planner above was given only the npm adapter, so gem has none to ask.
    EXPECT_THROW(service.versions(ManagerKind::gem, "x", nullptr, std::nullopt), VersionError);
    try {
        service.versions(ManagerKind::npm, "x", nullptr, std::nullopt);
        FAIL();
    } catch (const VersionError& error) {
        EXPECT_EQ(error.which(), VersionError::Case::managerMissing);
        // The language changes after the error was caught, and what() still answers in German: the
        // text is made when it is asked for, not when the error is thrown.
        L10n::setOverride(AppLanguage::de);
        EXPECT_STREQ(error.what(), "npm (global) ist nicht installiert.");
    }
}
