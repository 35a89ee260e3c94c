/*
 * Checks how the JSON of `brew info --json=v2` becomes packages, for formulae and casks
 * separately, and which brew commands and privileges follow from them. Most tests pass small
 * documents straight to the two static parse functions, and the helpers below build the formula
 * ones. Further tests compare argument lists for packages made by hand, and the last one runs both
 * scans against a fake brew program. Tests that compare message text set the L10n override first
 * and clear it afterwards, since the override is shared by everything in the process.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Wraps one formula object in the outer document that parse expects. The text is pasted in
// unchecked, which lets the tests below pass incomplete formulae too.
std::string formulaDocument(const std::string& formula) { return R"({"formulae":[)" + formula + R"(],"casks":[]})"; }

// Two kegs, 1.0 then 2.0, with their own reasons and times; `extra` adds or overrides keys.
std::string twoKegFormula(const std::string& extra) {
    // `extra` is pasted in right before the installed key, so a non-empty value must end with a
    // comma or the document is no longer JSON. Keg 1.0 has the later time and is the one installed
    // on request, so the reason and the date reveal which keg was read.
    return R"({"name":"wget","full_name":"wget","versions":{"stable":"3.1"},)" + extra +
           R"("installed":[{"version":"1.0","time":1700000000.5,"installed_on_request":true},
                           {"version":"2.0","time":1600000000,"installed_on_request":false}]})";
}

ManagedPackage onlyFormula(const std::string& formula) {
    auto packages = HomebrewFormulaAdapter::parse(formulaDocument(formula));
    EXPECT_EQ(packages.size(), 1u);
    // at() throws when the list is empty, so a formula that was unexpectedly skipped fails the
    // test instead of reading past the end.
    return packages.at(0);
}

} // namespace

TEST(HomebrewFormulaAdapter, ChoosesTheLinkedKegOrTheLast) {
    struct Case {
        std::string extra;
        std::string installed;
        std::string linked;
        ManagedPackage::InstallReason reason;
    };
    // A linked keg that exists is chosen, and without the key the last keg is. The version 9.9
    // matches no keg, so the last one is used again, yet linked stays true because it reflects the
    // key and not the match.
    const Case cases[] = {
        {R"("linked_keg":"1.0",)", "1.0", "true", ManagedPackage::InstallReason::explicit_},
        {"", "2.0", "false", ManagedPackage::InstallReason::dependency},
        {R"("linked_keg":"9.9",)", "2.0", "true", ManagedPackage::InstallReason::dependency},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        ManagedPackage package = onlyFormula(twoKegFormula(c.extra));
        EXPECT_EQ(package.installedVersion, c.installed);
        EXPECT_EQ(package.metadata.at("linked"), c.linked);
        // All kegs are listed here whichever one was chosen. MapsTheFormulaFields has a single keg
        // and expects no such entry.
        EXPECT_EQ(package.metadata.at("installedVersions"), "1.0, 2.0");
        EXPECT_EQ(package.installReason, c.reason);
    }
    ManagedPackage linked = onlyFormula(twoKegFormula(R"("linked_keg":"1.0",)"));
    // The time 1700000000.5 keeps its half second: the text form shows whole seconds, but the
    // stored value is 1700000000500 milliseconds.
    EXPECT_EQ(dates::iso8601(*linked.installedAt), "2023-11-14T22:13:20Z");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(linked.installedAt->time_since_epoch()).count(),
              1700000000500);
}

TEST(HomebrewFormulaAdapter, MapsTheFormulaFields) {
    ManagedPackage package = onlyFormula(
        R"({"name":"node","full_name":"homebrew/core/node","tap":"homebrew/core","desc":"JS","license":"MIT",
            "homepage":"https://nodejs.org","versions":{"stable":"22.1.0"},"revision":2,"pinned":true,
            "outdated":true,"dependencies":["icu4c","openssl@3"],"keg_only":true,
            "installed":[{"version":"22.0.0","installed_as_dependency":true}]})");
    // The id is built from full_name, tap included, while the displayed name is the short one.
    EXPECT_EQ(package.id(), "brew:homebrew/core/node");
    EXPECT_EQ(package.name, "node");
    // The revision is appended to the stable version with an underscore: 22.1.0 and revision 2
    // give 22.1.0_2.
    EXPECT_EQ(package.latestVersion, "22.1.0_2");
    EXPECT_TRUE(package.isOutdated);
    EXPECT_EQ(package.pin, ManagedPackage::PinState::native);
    // The keg has no installed_on_request key; installed_as_dependency alone is enough for this
    // reason.
    EXPECT_EQ(package.installReason, ManagedPackage::InstallReason::dependency);
    EXPECT_EQ(package.dependencies, (std::vector<std::string>{"icu4c", "openssl@3"}));
    EXPECT_EQ(package.description, "JS");
    EXPECT_EQ(package.homepage, "https://nodejs.org");
    EXPECT_FALSE(package.installedAt.has_value());
    EXPECT_FALSE(package.requiresPrivileges);
    EXPECT_EQ(package.metadata,
              (std::map<std::string, std::string>{
                  {"tap", "homebrew/core"}, {"license", "MIT"}, {"kegOnly", "true"}, {"linked", "false"}}));
}

TEST(HomebrewFormulaAdapter, NewestVersionReasonAndOptionalKeys) {
    struct Case {
        std::string keys;
        std::optional<std::string> latest;
        ManagedPackage::InstallReason reason;
    };
    // A revision of 0 and a missing revision both leave 3.1 as it is. Without a stable version
    // there is no newest version at all, so revision 4 must not turn into a lone suffix.
    const Case cases[] = {
        {R"("versions":{"stable":"3.1"},"revision":0,)", "3.1", ManagedPackage::InstallReason::unknown},
        {R"("versions":{"stable":"3.1"},)", "3.1", ManagedPackage::InstallReason::unknown},
        {R"("versions":{},"revision":4,)", std::nullopt, ManagedPackage::InstallReason::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ManagedPackage package = onlyFormula(R"({"name":"a","full_name":"a",)" + c.keys +
                                             R"("license":"","keg_only":false,"installed":[{"version":"3.0"}]})");
        EXPECT_EQ(package.latestVersion, c.latest);
        // The keg says neither that it was requested nor that it is a dependency, so the reason
        // stays unknown instead of being guessed.
        EXPECT_EQ(package.installReason, c.reason);
        EXPECT_FALSE(package.isOutdated);
        EXPECT_EQ(package.pin, ManagedPackage::PinState::unpinned);
        // An empty license and a false keg_only leave no entry, whereas linked is written even
        // when false.
        EXPECT_EQ(package.metadata, (std::map<std::string, std::string>{{"linked", "false"}}));
        // A missing dependencies key gives an empty list here, unlike the pipx adapter, which
        // gives no list when nothing is injected.
        EXPECT_EQ(package.dependencies, std::vector<std::string>{});
    }
}

TEST(HomebrewFormulaAdapter, SkipsFormulaeWithoutKegsAndRejectsOtherShapes) {
    EXPECT_TRUE(HomebrewFormulaAdapter::parse(R"({"formulae":[]})").empty());
    // A formula with an empty installed list is skipped without an error.
    EXPECT_TRUE(
        HomebrewFormulaAdapter::parse(formulaDocument(R"({"name":"a","full_name":"a","versions":{},"installed":[]})"))
            .empty());
    // The reasons below are compared as English text, so the language must be fixed before the
    // first error is made.
    L10n::setOverride(AppLanguage::en);
    // Most of these formulae have no kegs and would be skipped if they were well formed. They
    // still have to fail, so the keys and their types are checked before the skip: a pinned value
    // of "yes" or a revision of 1.5 rejects the document even though no package would come from
    // it.
    const std::pair<std::string, std::string> broken[] = {
        {"not json", "not valid JSON"},
        {R"({"casks":[]})", "missing key “formulae”"},
        {formulaDocument(R"({"full_name":"a","versions":{},"installed":[]})"), "missing key “name”"},
        {formulaDocument(R"({"name":"a","full_name":"a","versions":{},"installed":[{}]})"), "missing key “version”"},
        {formulaDocument(R"({"name":"a","full_name":"a","versions":{},"installed":[],"pinned":"yes"})"),
         "wrong type for key “pinned”"},
        {formulaDocument(R"({"name":"a","full_name":"a","versions":{},"installed":[],"revision":1.5})"),
         "wrong type for key “revision”"},
    };
    for (const auto& [document, reason] : broken) {
        SCOPED_TRACE(document);
        try {
            HomebrewFormulaAdapter::parse(document);
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            EXPECT_EQ(error.command(), "brew info --json=v2");
            EXPECT_TRUE(std::string(error.what()).starts_with("Unexpected output from `brew info --json=v2`: "));
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    L10n::setOverride(std::nullopt);
}

TEST(HomebrewFormulaAdapter, ParsesUses) {
    // Message lines of brew give no names, however many words they hold.
    EXPECT_EQ(HomebrewFormulaAdapter::parseUses("==>\ncurl  git\twget\nWarning: x is outdated\r\n==>y\vcurl\n"
                                                "Error: No such keg: /opt/x\ngh ==>z\n"),
              (std::vector<std::string>{"curl", "git", "wget", "curl", "gh"}));
    EXPECT_TRUE(HomebrewFormulaAdapter::parseUses("\n \n").empty());
}

TEST(HomebrewFormulaAdapter, ActionArgumentsAndBlockReason) {
    HomebrewFormulaAdapter brew;
    auto package = [](const std::string& id, ManagedPackage::PinState pin) {
        return ManagedPackage(ManagerKind::brew, id, std::nullopt, "1", std::nullopt, false, pin,
                              ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false, {});
    };
    auto wget = package("wget", ManagedPackage::PinState::unpinned);
    auto jq = package("jq", ManagedPackage::PinState::brindlewick);
    using Lists = std::vector<std::vector<std::string>>;
    // One upgrade command names all the packages, unlike pipx and uv, which get one command per
    // package. jq is included although it carries a brindlewick pin: that pin does not change the
    // arguments.
    EXPECT_EQ(brew.updateArguments({wget, jq}), (Lists{{"upgrade", "--formula", "wget", "jq"}}));
    EXPECT_EQ(brew.uninstallArguments(wget, true),
              (std::vector<std::string>{"uninstall", "--formula", "wget", "--ignore-dependencies"}));
    // The dry run has the same two steps in the same order as the real cleanup, so a preview
    // matches what will be run.
    EXPECT_EQ(brew.cleanupArguments(true), (Lists{{"autoremove", "--dry-run"}, {"cleanup", "--dry-run"}}));
    EXPECT_EQ(brew.cleanupArguments(false), (Lists{{"autoremove"}, {"cleanup"}}));
    EXPECT_EQ(brew.indexRefresh(), (IndexRefresh{"brew", {"update", "--quiet"}}));
    EXPECT_EQ(brew.toolUpdate("/opt/homebrew/bin/brew"),
              (ToolUpdate{std::nullopt, {"update"}, PrivilegeRequirement::none}));
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(brew.updateBlockReason(package("x", ManagedPackage::PinState::native)),
              "pinned in Homebrew (release with `brindlewick unpin brew:x --native`)");
    L10n::setOverride(std::nullopt);
    // Only the native pin gives a block reason here; for a brindlewick pin the adapter returns
    // none.
    EXPECT_EQ(brew.updateBlockReason(jq), std::nullopt);
    EXPECT_EQ(brew.installPrivilege({}), PrivilegeRequirement::none);
    Packfile::Entry entry;
    entry.identifier = "wget";
    entry.version = "1.0";
    // The entry has version 1.0 and the exact flag is set, yet no version reaches the command. In
    // the same way, switchVersionArguments below offers no arguments for changing wget to 2.0.
    EXPECT_EQ(brew.installArguments(entry, true), (std::vector<std::string>{"install", "--formula", "wget"}));
    EXPECT_EQ(HomebrewCaskAdapter().installArguments(entry, false),
              (std::vector<std::string>{"install", "--cask", "wget"}));
    EXPECT_EQ(brew.switchVersionArguments(wget, "2.0"), std::nullopt);
}

TEST(HomebrewCaskAdapter, MapsCasksAndTheirArtifacts) {
    // firefox mixes usable artifacts with ones to be ignored: a plain string, an app value that is
    // not a list, a number, and an object without a target. zoom leaves out most keys and gives
    // its macos requirement as a string instead of an object. gone has no installed version.
    auto packages = HomebrewCaskAdapter::parse(R"({"casks":[
        {"token":"firefox","full_token":"mozilla/tap/firefox","name":["Firefox"],"desc":"Browser",
         "homepage":"https://firefox.com","version":"126.0","installed":"125.0","installed_time":1700000000,
         "outdated":true,"auto_updates":true,"pinned":true,"tap":"mozilla/tap",
         "depends_on":{"macos":{">=":["12"]},"formula":["a"],"cask":["b","c"]},
         "artifacts":[{"app":["Firefox.app",{"target":"/Applications/Nightly Folder/Fox Nightly.app"}]},
                      {"pkg":["x.pkg"],"uninstall":[{"pkgutil":"org"}]}, "junk",
                      {"app":"not-a-list"}, {"app":["Tools/Helper", {"source":"x"}, 5]}]},
        {"token":"zoom","name":[],"installed":"6.0","depends_on":{"macos":">= :ventura"},
         "artifacts":[{"app":["zoom.us.app"]}]},
        {"token":"gone","version":"1.0"}
    ]})");
    // gone is left out because it is not installed.
    ASSERT_EQ(packages.size(), 2u);
    const ManagedPackage& firefox = packages[0];
    EXPECT_EQ(firefox.id(), "cask:mozilla/tap/firefox");
    EXPECT_EQ(firefox.name, "Firefox");
    EXPECT_EQ(firefox.installedVersion, "125.0");
    EXPECT_EQ(firefox.latestVersion, "126.0");
    EXPECT_TRUE(firefox.isOutdated);
    // Homebrew cannot pin casks: its document's "pinned" is no pin of Homebrew's own.
    EXPECT_EQ(firefox.pin, ManagedPackage::PinState::unpinned);
    EXPECT_EQ(firefox.installReason, ManagedPackage::InstallReason::explicit_);
    // Formula dependencies come first and cask dependencies after them; the macos requirement is
    // not a package and is not listed.
    EXPECT_EQ(firefox.dependencies, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dates::iso8601(*firefox.installedAt), "2023-11-14T22:13:20Z");
    // The pkg artifact is what makes the difference: zoom has only an app artifact and needs no
    // privileges.
    EXPECT_TRUE(firefox.requiresPrivileges);
    // A target adds the last part of its path, so /Applications/Nightly Folder/Fox Nightly.app
    // becomes Fox Nightly.app beside Firefox.app. Tools/Helper does not appear. The names are
    // joined by line breaks, which lets appNames below return a name with a space in it whole.
    EXPECT_EQ(firefox.metadata, (std::map<std::string, std::string>{{"tap", "mozilla/tap"},
                                                                    {"autoUpdates", "true"},
                                                                    {"installer", "pkg"},
                                                                    {"apps", "Firefox.app\nFox Nightly.app"}}));
    EXPECT_EQ(HomebrewCaskAdapter::appNames(firefox), (std::vector<std::string>{"Firefox.app", "Fox Nightly.app"}));

    const ManagedPackage& zoom = packages[1];
    // Without full_token the id falls back to the token, and an empty name list makes the token
    // the name as well.
    EXPECT_EQ(zoom.id(), "cask:zoom");
    EXPECT_EQ(zoom.name, "zoom");
    EXPECT_EQ(zoom.latestVersion, std::nullopt);
    EXPECT_FALSE(zoom.isOutdated);
    EXPECT_FALSE(zoom.requiresPrivileges);
    EXPECT_EQ(zoom.dependencies, std::vector<std::string>{});
    EXPECT_EQ(zoom.metadata, (std::map<std::string, std::string>{{"apps", "zoom.us.app"}}));
    // A cask without an apps entry in its metadata gives an empty list, not an error.
    EXPECT_TRUE(HomebrewCaskAdapter::appNames(ManagedPackage(ManagerKind::cask, "x", std::nullopt, "1", std::nullopt,
                                                             false, {}, {}, std::nullopt, std::nullopt, std::nullopt,
                                                             std::nullopt, false, {}))
                    .empty());
}

TEST(HomebrewCaskAdapter, RejectsDocumentsOfAnotherShape) {
    // Wrong shapes in artifacts are ignored, but a missing casks or token key, a depends_on that
    // is a list, and a name that is a plain string reject the whole document.
    const std::string broken[] = {
        R"({"formulae":[]})",
        R"({"casks":[{"installed":"1"}]})",
        R"({"casks":[{"token":"a","depends_on":["x"]}]})",
        R"({"casks":[{"token":"a","name":"A"}]})",
    };
    for (const auto& document : broken) {
        SCOPED_TRACE(document);
        try {
            HomebrewCaskAdapter::parse(document);
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.command(), "brew info --json=v2 --cask");
        }
    }
}

TEST(HomebrewCaskAdapter, PrivilegesFollowTheInstallerPackage) {
    HomebrewCaskAdapter cask;
    auto package = [](bool privileged) {
        return ManagedPackage(ManagerKind::cask, "a", std::nullopt, "1", std::nullopt, false, {}, {}, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, privileged, {});
    };
    // Updates and removals follow the package's own privilege flag. An install has no scanned
    // package to ask, so the answer below is toolManaged even for an empty entry. Cleanup needs
    // none, even with a privileged cask in the list.
    EXPECT_EQ(cask.updatePrivilege(package(true)), PrivilegeRequirement::toolManaged);
    EXPECT_EQ(cask.uninstallPrivilege(package(false)), PrivilegeRequirement::none);
    EXPECT_EQ(cask.installPrivilege({}), PrivilegeRequirement::toolManaged);
    EXPECT_EQ(cask.cleanupPrivilege({package(true)}), PrivilegeRequirement::none);
    // The same true flag makes the formula adapter add --ignore-dependencies; for a cask it adds
    // nothing.
    EXPECT_EQ(cask.uninstallArguments(package(false), true), (std::vector<std::string>{"uninstall", "--cask", "a"}));
    EXPECT_EQ(cask.updateArguments({package(false)}),
              (std::vector<std::vector<std::string>>{{"upgrade", "--cask", "a"}}));
    // The formula adapter is the one that plans brew's own update, so the cask adapter returns
    // nothing.
    EXPECT_FALSE(cask.toolUpdate("/usr/local/bin/brew").has_value());
}

TEST(HomebrewAdapters, ScanRunsOneBrewCommandEach) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed --formula",
            {formulaDocument(R"({"name":"wget","full_name":"wget","versions":{},"installed":[{"version":"1.2"}]})")});
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[{"token":"zoom","installed":"6.0"}]})"});
    // The folder of the fake brew is not on this search path. The scans can reach it only through
    // context.executable.
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    ManagerContext context;
    context.executable = brew.path();
    context.runner = &runner;
    auto formulae = HomebrewFormulaAdapter().scan(context);
    auto casks = HomebrewCaskAdapter().scan(context);
    ASSERT_EQ(formulae.size(), 1u);
    EXPECT_EQ(formulae[0].id(), "brew:wget");
    ASSERT_EQ(casks.size(), 1u);
    EXPECT_EQ(casks[0].id(), "cask:zoom");
    // Two calls in total, one for each scan, so neither adapter asks brew for the other kind or
    // for a separate list of outdated packages.
    EXPECT_EQ(brew.calls().size(), 2u);
}
