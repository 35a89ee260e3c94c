// Matching manual apps with casks, the verdict on each, the pip tools that can move, and the plans of both
// moves.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/adopt/AdoptionService.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Verdict = AdoptionReport::App::Verdict;
using Match = AdoptionReport::App::Match;
using Cask = CaskCatalog::Cask;

namespace {

// Used only as path text; nothing is created there. It has to stay above folders, which is
// initialised from it, because objects at namespace scope in one file are initialised in the order
// they are written.
const fs::path home = "/Users/me";
// The Applications folders of all users and of the home folder.
const std::vector<fs::path> folders{"/Applications", home / "Applications"};

// The path is both the identifier and the "path" entry. The bundle identifier and the build are
// added only when given, so a missing value stays distinct from an empty one.
ManagedPackage app(const std::string& path, const std::string& name, const std::string& version,
                   std::optional<std::string> bundleID = std::nullopt,
                   std::optional<std::string> build = std::nullopt) {
    std::map<std::string, std::string> metadata{{"path", path}};
    if (bundleID) metadata["bundleID"] = *bundleID;
    if (build) metadata["build"] = *build;
    return ManagedPackage(ManagerKind::app, path, name, version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, metadata);
}

// A cask with a single app artifact. The token is copied, not moved, because the display name is
// also made from it: "foo" becomes "foo name", which the matching test checks.
Cask cask(std::string token, std::string appName, std::vector<std::string> ids = {}, std::string version = "1.0",
          bool autoUpdates = false, std::optional<std::string> subpath = std::nullopt) {
    return Cask{token, token + " name", version, {{appName, subpath}}, std::move(ids), autoUpdates, false};
}

// Keeps the given order, on which the matching test relies when it changes the last cask through
// back().
CaskCatalog catalogOf(std::vector<Cask> casks) {
    CaskCatalog catalog;
    catalog.casks = std::move(casks);
    return catalog;
}

} // namespace

// Six apps meet nine casks and three matches remain. Inst drops out because its cask is already
// installed, Old because its cask is deprecated, and None because no cask has that app name.
TEST(AdoptionMatching, BundleIdentifierRanksFirstThenTheTokenRules) {
    auto catalog =
        catalogOf({cask("foo@nightly", "Foo.app", {"com.example.foo.nightly"}),
                   cask("foo", "Foo.app", {"com.example.foo"}), cask("zz-long", "Bar.app"), cask("bar@beta", "Bar.app"),
                   cask("ba", "bar.app"), cask("baz-other", "Baz.app", {"com.baz"}), cask("baz", "Baz.app"),
                   cask("installed", "Inst.app"), cask("old", "Old.app")});
    // back() is the cask "old", so it must remain the last one in the list above.
    catalog.casks.back().deprecated = true;
    std::vector<ManagedPackage> apps = {app("/Applications/Foo.app", "Foo", "1.0", "com.example.foo"),
                                        app("/Applications/Bar.app", "bar", "1.0"),
                                        app("/Applications/Baz.app", "Baz", "1.0", "com.baz"),
                                        app("/Applications/Inst.app", "Inst", "1.0"),
                                        app("/Applications/Old.app", "Old", "1.0"),
                                        app("/Applications/None.app", "None", "1.0")};
    auto matched = AdoptionService::matchApps(apps, catalog, {"installed"}, folders);
    ASSERT_EQ(matched.size(), 3u);
    // sorted by name, letter case ignored
    EXPECT_EQ(matched[0].name, "bar");
    // No identifier is involved, so the app name decides, letter case ignored: "bar.app" also
    // matches Bar.app. Among the three casks, plain tokens come before one with "@", so "ba" is
    // chosen and bar@beta comes last among the others.
    EXPECT_EQ(matched[0].cask, "ba");
    EXPECT_EQ(matched[0].otherCasks, (std::vector<std::string>{"zz-long", "bar@beta"}));
    EXPECT_EQ(matched[0].match, Match::name);
    // An equal bundle identifier outranks the tokens: baz-other wins although the token baz fits
    // the app name better. Likewise foo wins over foo@nightly, which stands earlier in the
    // catalogue but has another identifier.
    EXPECT_EQ(matched[1].cask, "baz-other");
    EXPECT_EQ(matched[1].match, Match::bundleID);
    EXPECT_EQ(matched[2].cask, "foo");
    EXPECT_EQ(matched[2].match, Match::bundleID);
    EXPECT_EQ(matched[2].otherCasks, (std::vector<std::string>{"foo@nightly"}));
    EXPECT_EQ(matched[2].caskName, "foo name");
    EXPECT_EQ(matched[2].packageId, "app:/Applications/Foo.app");
}

// The rules apply in a fixed order: a wrong place decides before the version is looked at, and the
// version before the build. The row with /Users/Shared and "latest" shows it, since the same cask
// is adoptable in /Applications.
TEST(AdoptionMatching, VerdictByPlaceThenVersionThenBuild) {
    struct Case {
        std::string path;
        // The place below an Applications folder where the cask puts the app, if that is not
        // directly in it. An app in Utilities is adoptable with "Utilities/Foo.app" and in the
        // wrong place without it.
        std::optional<std::string> subpath;
        // May hold a second part after a comma: "2.1,345" is version 2.1 with build 345. "latest"
        // and an empty text name no version that could be compared, so by themselves they give
        // versionDiffers.
        std::string caskVersion;
        // Decides the "latest" rows: with an app that updates itself the missing version number
        // does not matter, and the app is adoptable if its place is right.
        bool autoUpdates;
        // A leading "v" is ignored, so "v2.1.0" equals "2.1.0". Missing components are not filled
        // with zeros, so "2.1" and "2.1.0" differ.
        std::string installed;
        // Compared with the part after the comma when that part is a plain number: 345 against
        // build 346 differs. "2.1.345" and "abc1" are not plain numbers and are not held against
        // the build, and without a known build the version alone decides.
        std::optional<std::string> build;
        Verdict expected;
    } cases[] = {
        {"/Applications/Foo.app", std::nullopt, "1.2", false, "1.2", std::nullopt, Verdict::adoptable},
        {"/Users/me/Applications/Foo.app", std::nullopt, "1.2", false, "1.2", std::nullopt, Verdict::adoptable},
        {"/Users/Shared/Foo.app", std::nullopt, "1.2", false, "1.2", std::nullopt, Verdict::locationDiffers},
        {"/Applications/Utilities/Foo.app", std::nullopt, "1.2", false, "1.2", std::nullopt, Verdict::locationDiffers},
        {"/Applications/Utilities/Foo.app", "Utilities/Foo.app", "1.2", false, "1.2", std::nullopt, Verdict::adoptable},
        {"/Applications/foo.app", std::nullopt, "1.2", false, "1.2", std::nullopt, Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "latest", false, "1.2", std::nullopt, Verdict::versionDiffers},
        {"/Applications/Foo.app", std::nullopt, "latest", true, "1.2", std::nullopt, Verdict::adoptable},
        {"/Users/Shared/Foo.app", std::nullopt, "latest", true, "1.2", std::nullopt, Verdict::locationDiffers},
        {"/Applications/Foo.app", std::nullopt, "", false, "1.2", std::nullopt, Verdict::versionDiffers},
        {"/Applications/Foo.app", std::nullopt, "2.1,345", false, "2.1", "345", Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "2.1,345", false, "2.1", "346", Verdict::versionDiffers},
        {"/Applications/Foo.app", std::nullopt, "2.1,2.1.345", false, "2.1", "346", Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "2.1,abc1", false, "2.1", "346", Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "2.1,345", false, "2.1", std::nullopt, Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "2.1.0", false, "2.1", std::nullopt, Verdict::versionDiffers},
        {"/Applications/Foo.app", std::nullopt, "2.1.0", false, "v2.1.0", std::nullopt, Verdict::adoptable},
        {"/Applications/Foo.app", std::nullopt, "1.3", false, "1.2", std::nullopt, Verdict::versionDiffers},
    };
    // The cask built here has exactly one artifact, so front() is the one the row describes. The
    // message names path and versions, because the rows have no names of their own.
    for (const auto& c : cases) {
        Cask foo = cask("foo", "Foo.app", {}, c.caskVersion, c.autoUpdates, c.subpath);
        EXPECT_EQ(AdoptionService::verdict(c.path, foo.apps.front(), c.installed, c.build, foo, folders), c.expected)
            << c.path << " " << c.caskVersion << " " << c.installed;
    }
}

// The comparison uses the whole path below an Applications folder, not just the bundle's name:
// with "Foo/Foo.app" an app at /Applications/Foo.app does not count, nor does the right subpath
// under /Users/Shared. Without a subpath the app name itself is compared.
TEST(AdoptionMatching, OnlyABundleTheArtifactsNameMayBeReplacedLetterCaseAside) {
    Cask foo = cask("foo", "Foo.app", {}, "1", false, "Foo/Foo.app");
    EXPECT_TRUE(AdoptionService::installsBundle("/Applications/Foo/Foo.app", foo, folders));
    EXPECT_TRUE(AdoptionService::installsBundle("/Users/me/Applications/Foo/Foo.app", foo, folders));
    EXPECT_FALSE(AdoptionService::installsBundle("/Applications/Foo.app", foo, folders));
    EXPECT_TRUE(AdoptionService::installsBundle("/Applications/foo/foo.app", foo, folders));
    EXPECT_FALSE(AdoptionService::installsBundle("/Users/Shared/Foo/Foo.app", foo, folders));
    EXPECT_FALSE(AdoptionService::installsBundle("/Applications/Bar.app", cask("bar", "Baz.app"), folders));
}

// Names are collected from console_scripts and gui_scripts, in file order, and the section name
// must match in letter case, so [Console_Scripts] is passed over. The name is the text before "=",
// trimmed; a line without "=" counts as a whole, and "=nothing" gives "nothing". Windows line ends
// are removed.
TEST(AdoptionMatching, EntryPointsOfTheCommandSections) {
    EXPECT_EQ(AdoptionService::parseEntryPoints("[console_scripts]\nmytool = mytool.cli:main\n"
                                                "  mytoold = mytool.daemon:main [server]\n# note = x\n\n=nothing\n"
                                                "[other]\nx = y\r\n[gui_scripts]\r\nmytool-gui = mytool.gui:run\r\n"
                                                "bare\n[Console_Scripts]\nnot = counted\n"),
              (std::vector<std::string>{"mytool", "mytoold", "nothing", "mytool-gui", "bare"}));
    EXPECT_EQ(AdoptionService::parseEntryPoints("[gui_scripts]\napp=app:run\n"), (std::vector<std::string>{"app"}));
}

namespace {

// googletest creates a new object for each test, so each one starts with an empty site-packages
// folder. dir has to be declared before site, which is initialised from it.
struct PythonTools : ::testing::Test {
    TempDir dir;
    fs::path site = dir / "site-packages";

    // Creates the package and, on request, its install record on disk. An empty distInfo means no
    // record at all; an empty entryPoints means a record without commands. These are two different
    // refusals in the test below.
    ManagedPackage pip(const std::string& name, const std::string& distInfo, const std::string& entryPoints,
                       ManagedPackage::InstallReason reason = ManagedPackage::InstallReason::explicit_,
                       std::map<std::string, std::string> extra = {}, const std::string& version = "1.0") {
        if (!distInfo.empty()) {
            fs::create_directories(site / distInfo);
            if (!entryPoints.empty()) dir.write("site-packages/" + distInfo + "/entry_points.txt", entryPoints);
        }
        // The location tells the service where to look for the record. extra is taken by value so
        // that it can be added here, and it replaces a location the caller may have passed.
        extra["location"] = site.string();
        return ManagedPackage(ManagerKind::pip, name, std::nullopt, version, std::nullopt, false,
                              ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false, extra);
    }
};

} // namespace

// Eleven packages go in: two may move and nine are refused, each refused row breaking one
// condition. The same rows are checked twice, first through the list of tools and then through the
// reason for each refusal.
TEST_F(PythonTools, OnlyToolsOfTheirOwnFromTheIndexWithCommandsMove) {
    const std::string scripts = "[console_scripts]\ncmd = m:main\n";
    // Names are compared in normalised form: "My.Tool" finds the record my_tool-1.0, and
    // "Setuptools" is recognised despite its capital. virtual_env is the counterexample to
    // Virtualenv: a separator is unified but not removed, so it is a different name and may move.
    std::vector<ManagedPackage> packages = {
        pip("My.Tool", "my_tool-1.0.dist-info",
            "[console_scripts]\nmytool = m:main\n[gui_scripts]\nmytool-gui = m:g\n"),
        pip("Setuptools", "setuptools-1.0.dist-info", scripts),
        pip("Virtualenv", "virtualenv-1.0.dist-info", scripts),
        pip("virtual_env", "virtual_env-1.0.dist-info", scripts),
        pip("depends", "depends-1.0.dist-info", scripts, ManagedPackage::InstallReason::dependency),
        pip("brewed", "brewed-1.0.dist-info", scripts, ManagedPackage::InstallReason::explicit_,
            {{"installer", "brew"}}),
        pip("library", "library-1.0.dist-info", ""),
        pip("unrecorded", "", ""),
        pip("fromgit", "fromgit-1.0.dist-info", scripts),
        pip("editable", "editable-1.0.dist-info", scripts, ManagedPackage::InstallReason::explicit_,
            {{"editable", "/src/editable"}}),
        pip("badversion", "badversion-1.0.dist-info", scripts, ManagedPackage::InstallReason::explicit_, {}, "1 0"),
    };
    // By convention pip writes direct_url.json for a package that was not installed by name from
    // an index. Apart from this file fromgit would pass, so the file alone causes the refusal.
    dir.write("site-packages/fromgit-1.0.dist-info/direct_url.json", R"({"url":"git+https://x/y"})");

    // The two managers are the possible targets and reappear in each tool. The last argument
    // becomes the tool's externallyManaged flag, which later decides about
    // --break-system-packages.
    auto tools = AdoptionService::pythonTools(packages, {ManagerKind::pipx, ManagerKind::uv}, true);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(
        tools[0],
        (AdoptionReport::PythonTool{
            "pip:My.Tool", "My.Tool", "1.0", {"mytool", "mytool-gui"}, {ManagerKind::pipx, ManagerKind::uv}, true}));
    EXPECT_EQ(tools[1].packageId, "pip:virtual_env");

    L10n::setOverride(AppLanguage::en);
    // Packages without a refusal add no entry, so comparing the whole map also proves that My.Tool
    // and virtual_env are not refused.
    std::map<std::string, std::string> reasons;
    for (const auto& package : packages)
        if (auto refusal = AdoptionService::toolRefusal(package)) reasons[package.identifier()] = refusal->first;
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                           {"Setuptools", "part of Python's own tooling – not moved"},
                           {"Virtualenv", "part of Python's own tooling – not moved"},
                           {"depends", "a dependency of other pip packages – not a tool of its own"},
                           {"brewed", "installed by Homebrew – leave it there"},
                           {"library", "installs no commands"},
                           {"unrecorded", "its install record was not found"},
                           {"fromgit", "installed from elsewhere than the package index – move it by hand"},
                           {"editable", "installed from elsewhere than the package index – move it by hand"},
                           {"badversion", "“1 0” is not a valid version"}}));
}

namespace {

// A manager without a path is listed but marked as not installed. That differs from a manager that
// does not appear in the report, and the migration test uses both.
ScanReport scanWith(std::vector<std::pair<ManagerKind, std::optional<std::string>>> managers,
                    std::vector<ManagedPackage> packages = {}) {
    ScanReport report;
    for (const auto& [kind, path] : managers)
        report.managers.emplace_back(kind, path.has_value(), path, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    report.packages = std::move(packages);
    return report;
}

// Sets the fields the expected plans depend on. The id has to be built before the path is moved
// from, or it would be made from an emptied string. The token is not checked here, so a test can
// pass an invalid one.
AdoptionReport::App adoptable(std::string path, std::string name, std::string token) {
    AdoptionReport::App app;
    app.packageId = "app:" + path;
    app.path = std::move(path);
    app.name = std::move(name);
    app.cask = std::move(token);
    return app;
}

} // namespace

// Planning starts nothing: it returns one command per app that can be handled and a reason for
// each one skipped, here four and one.
TEST(AdoptionPlans, OneBrewCommandPerAppWithAppdirOnlyForTheHomeFolder) {
    L10n::setOverride(AppLanguage::en);
    std::vector<AdoptionReport::App> apps = {
        adoptable("/Applications/Foo.app", "Foo", "foo"), adoptable("/Users/me/Applications/Bar.app", "Bar", "bar"),
        adoptable("/Applications/Utilities/Baz.app", "Baz", "baz"), adoptable("/Users/Shared/Qux.app", "Qux", "qux"),
        adoptable("/Applications/Evil.app", "Evil", "--force")};
    auto plan = AdoptionService::planAdopt(apps, false, std::nullopt, "/opt/homebrew/bin/brew", folders);
    ASSERT_EQ(plan.commands.size(), 4u);
    EXPECT_EQ(plan.commands[0].arguments, (std::vector<std::string>{"install", "--cask", "--adopt", "foo"}));
    // Apps in the home's Applications folder need --appdir, because Homebrew would otherwise look
    // in its default folder. Baz and Qux lie elsewhere and get no such option.
    EXPECT_EQ(plan.commands[1].arguments,
              (std::vector<std::string>{"install", "--cask", "--adopt", "--appdir=/Users/me/Applications", "bar"}));
    EXPECT_EQ(plan.commands[2].arguments, (std::vector<std::string>{"install", "--cask", "--adopt", "baz"}));
    EXPECT_EQ(plan.commands[3].arguments, (std::vector<std::string>{"install", "--cask", "--adopt", "qux"}));
    EXPECT_EQ(plan.commands[0].title, "Handing Foo over to the Homebrew cask foo");
    EXPECT_EQ(plan.commands[0].privilege, PrivilegeRequirement::toolManaged);
    EXPECT_EQ(plan.commands[0].manager, ManagerKind::cask);
    EXPECT_EQ(plan.commands[0].packageIDs, (std::vector<std::string>{"app:/Applications/Foo.app"}));
    // A token that begins with a dash would be read by brew as an option: "--force" would turn the
    // adoption into a replacement. It is refused before a command is built, and the other apps are
    // still planned.
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].reason, "“--force” is not a valid cask token");

    // With replacement on, --force takes the place of --adopt. The given token "other" is used
    // instead of the app's own "foo", while the package ids still name the apps.
    auto replaced = AdoptionService::planAdopt({apps[0], apps[1]}, true, std::string("other"), "/b/brew", folders);
    ASSERT_EQ(replaced.commands.size(), 2u);
    EXPECT_EQ(replaced.commands[0].arguments, (std::vector<std::string>{"install", "--cask", "--force", "other"}));
    EXPECT_EQ(replaced.commands[1].packageIDs, (std::vector<std::string>{"app:/Users/me/Applications/Bar.app"}));
    L10n::setOverride(AppLanguage::de);
    // The title is worded when the plan is made, so the language has to be set before the call.
    EXPECT_EQ(AdoptionService::planAdopt({apps[0]}, true, std::nullopt, "/b/brew", folders).commands[0].title,
              "Ersetze Foo durch den Homebrew-Cask foo");
    L10n::setOverride(std::nullopt);
    EXPECT_TRUE(AdoptionService::planAdopt({}, false, std::nullopt, "/b/brew", folders).commands.empty());
}

// The order of the two commands matters: the pip copy is still in place while the new one is being
// installed. Both need a program path from the scan report.
TEST(AdoptionPlans, MigrationInstallsTheInstalledVersionFirstThenRemovesThePipCopy) {
    L10n::setOverride(AppLanguage::en);
    AdoptionReport::PythonTool tool{"pip:mytool", "mytool", "1.4.2", {"mytool"}, {ManagerKind::pipx}, true};
    // The flag set to true here is false in the other packages of these tests. It goes with the
    // root privilege expected for the pip removal, while the installation with pipx needs none.
    ManagedPackage installed(ManagerKind::pip, "mytool", std::nullopt, "1.4.2", std::nullopt, false,
                             ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, true, {});
    auto report = scanWith(
        {{ManagerKind::pip, "/usr/bin/pip3"}, {ManagerKind::pipx, "/b/pipx"}, {ManagerKind::uv, "/b/uv"}}, {installed});
    auto plan = AdoptionService::planMigration(tool, ManagerKind::pipx, report);
    ASSERT_EQ(plan.commands.size(), 2u);
    EXPECT_EQ(plan.commands[0].executable, "/b/pipx");
    // The version is pinned to the installed 1.4.2, so the move changes the manager and not the
    // version.
    EXPECT_EQ(plan.commands[0].arguments, (std::vector<std::string>{"install", "mytool==1.4.2"}));
    EXPECT_EQ(plan.commands[0].privilege, PrivilegeRequirement::none);
    // The first command carries the id the tool will have under its new manager, the second the id
    // of the pip copy.
    EXPECT_EQ(plan.commands[0].packageIDs, (std::vector<std::string>{"pipx:mytool"}));
    EXPECT_EQ(plan.commands[0].title, "Installing mytool with pipx");
    EXPECT_EQ(plan.commands[1].arguments,
              (std::vector<std::string>{"uninstall", "--yes", "--break-system-packages", "mytool"}));
    EXPECT_EQ(plan.commands[1].privilege, PrivilegeRequirement::root);
    EXPECT_EQ(plan.commands[1].packageIDs, (std::vector<std::string>{"pip:mytool"}));
    EXPECT_EQ(plan.commands[1].title, "Removing the pip copy of mytool");

    // Without the flag pip is called without --break-system-packages. uv takes its installation
    // through the "tool" subcommand, but the version is pinned in the same way.
    tool.externallyManaged = false;
    auto uv = AdoptionService::planMigration(tool, ManagerKind::uv, report);
    EXPECT_EQ(uv.commands[0].arguments, (std::vector<std::string>{"tool", "install", "mytool==1.4.2"}));
    EXPECT_EQ(uv.commands[0].packageIDs, (std::vector<std::string>{"uv:mytool"}));
    EXPECT_EQ(uv.commands[1].arguments, (std::vector<std::string>{"uninstall", "--yes", "mytool"}));

    // uv is listed without a path, so nothing is planned, not even the removal; otherwise the tool
    // would be lost. The skipped entry carries the pip id, since that copy stays.
    auto missing = AdoptionService::planMigration(
        tool, ManagerKind::uv, scanWith({{ManagerKind::pip, "/p"}, {ManagerKind::uv, std::nullopt}}));
    EXPECT_TRUE(missing.commands.empty());
    ASSERT_EQ(missing.skipped.size(), 1u);
    EXPECT_EQ(missing.skipped[0].packageId, "pip:mytool");
    EXPECT_EQ(missing.skipped[0].reason, "uv tool is not installed");
    // Here pip does not appear in the report, so the old copy could not be removed, and the move
    // is skipped although pipx has a path.
    auto noPip = AdoptionService::planMigration(tool, ManagerKind::pipx, scanWith({{ManagerKind::pipx, "/b/pipx"}}));
    EXPECT_EQ(noPip.skipped.at(0).reason, "pipx is not installed");
    L10n::setOverride(std::nullopt);
}
