/*
 * Tests how a scan report and a request become a plan: commands to run, plus skipped entries with
 * a reason the user can read. The planner finds the adapter for a package's manager, takes the
 * program from the report or the locator, and lets the adapter shape the arguments; nothing is
 * executed here. Most tests share a fixture that fills the report with manager statuses and fixes
 * the language, since titles and reasons are compared word for word. Assertions index into the
 * command list, so the order of commands is part of what is tested.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/actions/ActionPlanner.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/sources/StandaloneToolAdapter.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

namespace {

// Builds a package whose name equals its identifier and whose installed version is 1.0. A newer
// version, 2.0, is set only when `outdated` is true. `root` marks a package that needs
// administrator rights, and `metadata` carries hints for the adapters, such as the `spec` of a
// Cargo crate.
ManagedPackage plannerPackage(ManagerKind manager, const std::string& identifier, bool outdated = true,
                              ManagedPackage::PinState pin = ManagedPackage::PinState::unpinned, bool root = false,
                              std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(manager, identifier, identifier, "1.0",
                          outdated ? std::optional<std::string>("2.0") : std::nullopt, outdated, pin,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, root, std::move(metadata));
}

// A manager counts as installed exactly when a path is given; the remaining details stay empty.
ManagerStatus status(ManagerKind kind, std::optional<std::string> path) {
    return ManagerStatus(kind, path.has_value(), path, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt);
}

// `dir` must be declared before `planner`, because members are initialized in that order and the
// locator's PATH is built from `dir`. That PATH names only the temporary bin directory, so a tool
// has to be placed there by the test to be found through it. A manager used in a new test needs
// both an adapter here and a status in SetUp().
struct ActionPlannerTest : ::testing::Test {
    TempDir dir;
    ActionPlanner planner{{std::make_shared<HomebrewFormulaAdapter>(), std::make_shared<HomebrewCaskAdapter>(),
                           std::make_shared<NpmAdapter>(), std::make_shared<PipxAdapter>(),
                           std::make_shared<GemAdapter>(), std::make_shared<CargoAdapter>(),
                           std::make_shared<MasAdapter>(), std::make_shared<MacPortsAdapter>()},
                          ExecutableLocator(std::map<std::string, std::string>{{"PATH", (dir / "bin").string()}},
                                            std::vector<std::string>{})};
    ScanReport report;
    void SetUp() override {
        // Expected titles and reasons are English, so the language must not follow the machine's
        // settings.
        L10n::setOverride(AppLanguage::en);
        for (auto kind : {ManagerKind::brew, ManagerKind::cask, ManagerKind::npm, ManagerKind::pipx, ManagerKind::gem,
                          ManagerKind::cargo, ManagerKind::mas})
            report.managers.push_back(status(kind, "/opt/tools/bin/" + ManagerKinds::rawValue(kind)));
        // MacPorts has an adapter but no program, which is the case of a manager the scan did not
        // find. It is pushed last, and the switch test relies on that when it replaces
        // managers.back().
        report.managers.push_back(status(ManagerKind::port, std::nullopt));
    }
    // The override is static and outlives the fixture, so it would leak into later tests if it
    // were not cleared.
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// Joins id and reason, so that one comparison checks the texts, their order and that nothing else
// was skipped.
std::vector<std::string> skippedTexts(const ActionPlanner::Plan& plan) {
    std::vector<std::string> out;
    for (const auto& s : plan.skipped) out.push_back(s.packageId + ": " + s.reason);
    return out;
}

TEST_F(ActionPlannerTest, UpdateAllBatchesByManagerAndPrivilegeAndSkipsWithReasons) {
    // The order is mixed on purpose: npm comes before brew here, but after it in the manager list
    // that SetUp() builds, and the commands follow the manager list.
    report.packages = {
        plannerPackage(ManagerKind::npm, "b", true, ManagedPackage::PinState::unpinned, true),
        plannerPackage(ManagerKind::npm, "a"),
        plannerPackage(ManagerKind::brew, "wget"),
        plannerPackage(ManagerKind::brew, "jq"),
        plannerPackage(ManagerKind::brew, "pinned", true, ManagedPackage::PinState::brindlewick),
        plannerPackage(ManagerKind::brew, "native", true, ManagedPackage::PinState::native),
        plannerPackage(ManagerKind::brew, "current", false, ManagedPackage::PinState::brindlewick),
        plannerPackage(ManagerKind::cargo, "rg", false),
        plannerPackage(ManagerKind::port, "zlib"),
    };
    // nullopt asks for everything that can be updated; false leaves packages that need
    // administrator rights out of the commands.
    auto plan = planner.planUpdate(report, std::nullopt, false);
    // `current` is pinned too but has no update, so it gets no reason. Both kinds of pin give the
    // same text here, and `zlib` is left out without one.
    EXPECT_EQ(skippedTexts(plan),
              (std::vector<std::string>{"brew:pinned: pinned", "brew:native: pinned",
                                        "npm:b: needs administrator rights (use --include-privileged)"}));
    ASSERT_EQ(plan.commands.size(), 3u);
    EXPECT_EQ(plan.commands[0].arguments, (Args{"upgrade", "--formula", "wget", "jq"}));
    EXPECT_EQ(plan.commands[0].title, "Updating wget, jq (Homebrew)");
    EXPECT_EQ(plan.commands[0].executable, "/opt/tools/bin/brew");
    EXPECT_EQ(plan.commands[1].packageIDs, Args{"npm:a"});
    // Cargo cannot tell outdated crates: all of them are updated. MacPorts has no program: left out.
    EXPECT_EQ(plan.commands[2].arguments, (Args{"install", "--", "rg"}));
    // Counts packages, not commands: wget and jq share one command, then come npm's a and Cargo's
    // rg, so 2 + 1 + 1 = 4.
    EXPECT_EQ(plan.packageCount(), 4u);

    // With privileged packages allowed, npm needs two commands, because one command runs with one
    // privilege: a without, b as root. That makes brew, npm, npm, cargo, and moves Cargo from
    // index 2 to 3.
    auto privileged = planner.planUpdate(report, std::nullopt, true);
    ASSERT_EQ(privileged.commands.size(), 4u);
    EXPECT_EQ(privileged.commands[1].privilege, PrivilegeRequirement::none);
    EXPECT_EQ(privileged.commands[2].privilege, PrivilegeRequirement::root);
}

TEST_F(ActionPlannerTest, ExplicitIdsIgnorePinsAndThePrivilegeGate) {
    report.packages = {plannerPackage(ManagerKind::brew, "pinned", false, ManagedPackage::PinState::brindlewick),
                       plannerPackage(ManagerKind::npm, "b", true, ManagedPackage::PinState::unpinned, true),
                       plannerPackage(ManagerKind::brew, "native", true, ManagedPackage::PinState::native)};
    // Naming an id overrides the checks of an update of everything: brew:pinned is updated
    // although it is pinned and not outdated, and npm:b is planned as root although the last
    // argument is false. A pin set in Homebrew itself still holds, and the reason names the
    // command that releases it.
    auto plan = planner.planUpdate(report, Args{"npm:b", "brew:nope", "brew:pinned", "brew:native"}, false);
    EXPECT_EQ(skippedTexts(plan),
              (std::vector<std::string>{
                  "brew:nope: not installed",
                  "brew:native: pinned in Homebrew (release with `brindlewick unpin brew:native --native`)"}));
    ASSERT_EQ(plan.commands.size(), 2u);
    // brew comes first although npm:b was named first: the order of the ids does not set the order
    // of the commands.
    EXPECT_EQ(plan.commands[0].packageIDs, Args{"brew:pinned"});
    EXPECT_EQ(plan.commands[1].privilege, PrivilegeRequirement::root);
}

TEST_F(ActionPlannerTest, OneVectorPerPackageSplitsTheBatchAndLongListsAreShortened) {
    report.packages = {plannerPackage(ManagerKind::pipx, "black"), plannerPackage(ManagerKind::pipx, "ruff")};
    auto plan = planner.planUpdate(report, std::nullopt, false);
    // The pipx adapter gives one argument vector per package, so each becomes a command with its
    // own title and id. A failure can then be tied to a single package.
    ASSERT_EQ(plan.commands.size(), 2u);
    EXPECT_EQ(plan.commands[1].title, "Updating ruff (pipx)");
    EXPECT_EQ(plan.commands[1].packageIDs, Args{"pipx:ruff"});

    std::vector<ManagedPackage> five;
    for (auto name : {"a", "b", "c", "d", "e"}) five.push_back(plannerPackage(ManagerKind::brew, name));
    // Five names become three and a count, a, b, c +2, but four are written out in full.
    // Shortening four would only replace the last name with +1.
    EXPECT_EQ(ActionPlanner::list(five), "a, b, c +2");
    five.pop_back();
    EXPECT_EQ(ActionPlanner::list(five), "a, b, c, d");
}

TEST_F(ActionPlannerTest, CargoCratesFromGitOrFoldersUpdateFromThereOrNotAtAll) {
    // None of the crates is marked outdated, yet each is considered, as Cargo cannot tell. The
    // `spec` says where a crate came from: a git URL, a folder, or something the adapter has no
    // argument for. Without a `spec` the crate comes from the registry.
    report.packages = {plannerPackage(ManagerKind::cargo, "tool", false, ManagedPackage::PinState::unpinned, false,
                                      {{"spec", "https://github.com/o/tool#0a1b2c3d"}}),
                       plannerPackage(ManagerKind::cargo, "local", false, ManagedPackage::PinState::unpinned, false,
                                      {{"spec", "/Users/me/src/local"}}),
                       plannerPackage(ManagerKind::cargo, "odd", false, ManagedPackage::PinState::unpinned, false,
                                      {{"spec", "registry+sparse://example"}}),
                       plannerPackage(ManagerKind::cargo, "ripgrep", false)};
    auto plan = planner.planUpdate(report, std::nullopt, false);
    EXPECT_EQ(skippedTexts(plan),
              (std::vector<std::string>{"cargo:odd: installed from registry+sparse://example – Brindlewick cannot "
                                        "update it from there"}));
    ASSERT_EQ(plan.commands.size(), 3u);
    // The part after # is cut off. Passing on the old commit would install the same state again
    // instead of updating.
    EXPECT_EQ(plan.commands[0].arguments, (Args{"install", "--git", "https://github.com/o/tool", "--", "tool"}));
    EXPECT_EQ(plan.commands[1].arguments, (Args{"install", "--path", "/Users/me/src/local", "--", "local"}));
    EXPECT_EQ(plan.commands[2].arguments, (Args{"install", "--", "ripgrep"}));
}

TEST_F(ActionPlannerTest, UninstallAndCleanup) {
    report.packages = {plannerPackage(ManagerKind::npm, "npm"), plannerPackage(ManagerKind::brew, "wget"),
                       plannerPackage(ManagerKind::mas, "497799835"),
                       plannerPackage(ManagerKind::gem, "x", false, ManagedPackage::PinState::unpinned, true)};
    // The last argument asks to remove packages even when others depend on them; for Homebrew it
    // shows up as --ignore-dependencies.
    auto plan = planner.planUninstall(report.packages, report, true);
    // npm is refused as a package of its own, since uninstalling it would remove the program that
    // does the work. The other three packages each get a command.
    EXPECT_EQ(skippedTexts(plan),
              std::vector<std::string>{"npm:npm: npm itself – remove Node.js with its installer or Homebrew instead"});
    ASSERT_EQ(plan.commands.size(), 3u);
    EXPECT_EQ(plan.commands[0].arguments, (Args{"uninstall", "--formula", "wget", "--ignore-dependencies"}));
    EXPECT_EQ(plan.commands[0].title, "Uninstalling wget (Homebrew)");
    EXPECT_EQ(plan.commands[1].privilege, PrivilegeRequirement::root);

    // The first flag asks for a dry run, which appears in the title as --dry-run; the second keeps
    // privileged work out, so gem is skipped. Cleanup concerns whole managers, so both the skipped
    // entry and packageIDs hold a bare manager name instead of a package id.
    auto cleanup = planner.planCleanup(report, true, false);
    EXPECT_EQ(skippedTexts(cleanup),
              std::vector<std::string>{"gem: needs administrator rights (use --include-privileged)"});
    // Both commands belong to Homebrew, so one manager can need more than one step. The remaining
    // managers add neither a command nor a reason.
    ASSERT_EQ(cleanup.commands.size(), 2u);
    EXPECT_EQ(cleanup.commands[0].title, "Cleaning up Homebrew: autoremove --dry-run");
    EXPECT_EQ(cleanup.commands[1].packageIDs, Args{"brew"});
}

TEST_F(ActionPlannerTest, ToolUpdatesRespectOriginScopeAndPrivileges) {
    dir.write("bin/rustup", "#!/bin/sh\n");
    // The locator should find rustup as a program, so the file needs its execute bit.
    fs::permissions(dir / "bin/rustup", fs::perms::owner_all);
    // Replaces the statuses from SetUp(). The Cellar folder in brew's path is what marks it as
    // installed by Homebrew; the other paths lack it.
    report.managers = {status(ManagerKind::brew, "/opt/x/Cellar/brew/bin/brew"),
                       status(ManagerKind::cask, "/opt/x/brew"), status(ManagerKind::pipx, "/opt/x/pipx"),
                       status(ManagerKind::cargo, "/opt/x/cargo"), status(ManagerKind::port, "/opt/local/bin/port")};
    // In an update of all tools, pipx is passed over without a reason, as nobody asked for it by
    // name; brew and port are reported.
    auto all = planner.planToolUpdate(report, std::nullopt, false);
    EXPECT_EQ(skippedTexts(all),
              (std::vector<std::string>{"brew: installed by Homebrew – it is updated with brew (Update All)",
                                        "port: needs administrator rights (use --include-privileged)"}));
    ASSERT_EQ(all.commands.size(), 1u);
    // Cargo is updated through rustup, which comes from the locator's PATH and not from the cargo
    // path in the report.
    EXPECT_EQ(all.commands[0].executable, dir / "bin/rustup");
    EXPECT_EQ(all.commands[0].title, "Updating Cargo itself");

    // Now pipx was chosen explicitly, so its missing self-update is reported. cask stays silent
    // even when chosen. Managers outside the set, such as brew and port, give no reasons.
    auto scoped = planner.planToolUpdate(report, std::set<ManagerKind>{ManagerKind::pipx, ManagerKind::cask}, true);
    EXPECT_EQ(skippedTexts(scoped), std::vector<std::string>{"pipx: no self-update – update it with pip or Homebrew"});
    // An empty set selects no manager at all, unlike nullopt, which selects all of them. Mixing up
    // the two would turn an empty selection into a full update.
    EXPECT_TRUE(planner.planToolUpdate(report, std::set<ManagerKind>{}, true).commands.empty());
}

TEST_F(ActionPlannerTest, InstallTitlesVersionsAndRefusesOptionLikeNames) {
    // The fourth field is the wanted version, if any. wget belongs to another manager than the one
    // planned below, so it appears neither among the commands nor among the skipped entries.
    std::vector<Packfile::Entry> entries{
        {ManagerKind::npm, "typescript", "typescript", "5.4.0", std::nullopt},
        {ManagerKind::npm, "left-pad", "left-pad", std::nullopt, std::nullopt},
        {ManagerKind::npm, "--prefix=/tmp", "--prefix=/tmp", std::nullopt, std::nullopt},
        {ManagerKind::brew, "wget", "wget", std::nullopt, std::nullopt}};
    // The list passed here holds packages already installed; its npm package needs root, and the
    // install is planned as root as well.
    auto plan = planner.planInstall(
        entries, ManagerKind::npm, "/opt/x/npm",
        {plannerPackage(ManagerKind::npm, "a", false, ManagedPackage::PinState::unpinned, true)}, true);
    ASSERT_EQ(plan.commands.size(), 2u);
    EXPECT_EQ(plan.commands[0].title, "Installing typescript 5.4.0 (npm (global))");
    // The version is joined to the name with @, and -- ends npm's options, so nothing after it can
    // be read as one.
    EXPECT_EQ(plan.commands[0].arguments, (Args{"install", "--global", "--", "typescript@5.4.0"}));
    EXPECT_EQ(plan.commands[0].privilege, PrivilegeRequirement::root);
    EXPECT_EQ(plan.commands[1].title, "Installing left-pad (npm (global))");
    // A packfile is outside input, so a name that starts with a dash is refused before it reaches
    // a command line, even though -- would precede it.
    EXPECT_EQ(skippedTexts(plan),
              std::vector<std::string>{"npm:--prefix=/tmp: “--prefix=/tmp” is not a valid package name"});
}

// An adapter that refuses an install spec (a local Nix flake from a packfile) throws while building its
// arguments; the planner turns that into a skipped entry instead of failing the whole plan.
TEST(ActionPlannerRefusals, AdapterRefusalBecomesASkippedEntry) {
    // A plain TEST has no fixture, so the language is set here and cleared at the end.
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    ActionPlanner planner{{std::make_shared<NixAdapter>()},
                          ExecutableLocator(std::map<std::string, std::string>{{"PATH", (dir / "bin").string()}},
                                            std::vector<std::string>{})};
    std::vector<Packfile::Entry> entries{{ManagerKind::nix, "path:/tmp/evil#x", "x", std::nullopt, std::nullopt},
                                         {ManagerKind::nix, "ripgrep", "ripgrep", std::nullopt, std::nullopt}};
    auto plan = planner.planInstall(entries, ManagerKind::nix, "/nix/bin/nix", {}, false);
    // The refused flake stands first, so this also shows that planning goes on after a refusal.
    ASSERT_EQ(plan.commands.size(), 1u);
    EXPECT_EQ(plan.commands[0].packageIDs, std::vector<std::string>{"nix:ripgrep"});
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].packageId, "nix:path:/tmp/evil#x");
    EXPECT_EQ(plan.skipped[0].reason,
              "“path:/tmp/evil#x” is not a Nix package name or a flake reference with an attribute");
    L10n::setOverride(std::nullopt);
}

TEST_F(ActionPlannerTest, SwitchPlansOneCommandPerTargetAndSkipsWithReasons) {
    auto npmPackage = plannerPackage(ManagerKind::npm, "typescript", false);
    // Name and identifier now differ, which shows where each is used: the title says TypeScript,
    // while the arguments and the id say typescript.
    npmPackage.name = "TypeScript";
    // Each target pairs a package with the version to switch to. The list mixes managers that can
    // switch, a manager that cannot, one without a program, versions that are not valid and a
    // crate from git.
    std::vector<ActionPlanner::SwitchTarget> targets{
        {npmPackage, "5.4.0"},
        {plannerPackage(ManagerKind::npm, "left-pad", false), "1.3.0"},
        {plannerPackage(ManagerKind::brew, "wget", false), "1.21"},
        {plannerPackage(ManagerKind::port, "zlib", false), "1.3_0"},
        {plannerPackage(ManagerKind::npm, "evil", false), "--prefix=/tmp"},
        {plannerPackage(ManagerKind::npm, "spacey", false), "1.0 2.0"},
        {plannerPackage(ManagerKind::cargo, "tool", false, ManagedPackage::PinState::unpinned, false,
                        {{"spec", "https://github.com/o/tool#0a1b2c3d"}}),
         "2.0.0"},
        {plannerPackage(ManagerKind::cargo, "ripgrep", false), "14.0.0"},
        {plannerPackage(ManagerKind::pixi, "x", false), "1.0"}};
    auto plan = planner.planSwitch(targets, report);
    // The two npm targets are not merged into one command: typescript, left-pad and ripgrep get
    // one each, so every title can show its own pair of versions.
    ASSERT_EQ(plan.commands.size(), 3u);
    EXPECT_EQ(plan.commands[0].title, "Switching TypeScript 1.0 → 5.4.0 (npm (global))");
    EXPECT_EQ(plan.commands[0].arguments, (Args{"install", "--global", "--", "typescript@5.4.0"}));
    EXPECT_EQ(plan.commands[0].packageIDs, Args{"npm:typescript"});
    EXPECT_EQ(plan.commands[0].executable, fs::path("/opt/tools/bin/npm"));
    EXPECT_EQ(plan.commands[1].packageIDs, Args{"npm:left-pad"});
    EXPECT_EQ(plan.commands[2].arguments, (Args{"install", "--version", "14.0.0", "--", "ripgrep"}));
    // Reasons follow the order of the targets. pixi has neither an adapter in this planner nor a
    // status in the report, but is still answered by name with the reason that it cannot switch.
    EXPECT_EQ(skippedTexts(plan),
              (std::vector<std::string>{
                  "brew:wget: Homebrew cannot switch versions",
                  // The scan found no MacPorts program: never dropped without a word.
                  "port:zlib: MacPorts is not installed", "npm:evil: “--prefix=/tmp” is not a valid version",
                  "npm:spacey: “1.0 2.0” is not a valid version",
                  "cargo:tool: installed from https://github.com/o/tool – only crates of the registry can "
                  "switch versions",
                  "pixi:x: pixi global cannot switch versions"}));

    L10n::setOverride(AppLanguage::de);
    // Relies on SetUp() having pushed MacPorts last; with a path it now counts as installed, so
    // the reason from above gives way to the adapter's own answer.
    report.managers.back() = status(ManagerKind::port, "/opt/local/bin/port");
    // Same package, two spellings of a version. The bare 1.3 is refused, while 1.3_0+universal,
    // with revision and variant, is accepted and reaches `port activate` with an @ in front.
    auto german = planner.planSwitch({{plannerPackage(ManagerKind::port, "zlib", false), "1.3"},
                                      {plannerPackage(ManagerKind::port, "zlib", false), "1.3_0+universal"}},
                                     report);
    EXPECT_EQ(skippedTexts(german),
              std::vector<std::string>{"port:zlib: MacPorts kann nur zu einer installierten Version wechseln"});
    ASSERT_EQ(german.commands.size(), 1u);
    EXPECT_EQ(german.commands[0].title, "Wechsle zlib 1.0 → 1.3_0+universal (MacPorts)");
    EXPECT_EQ(german.commands[0].arguments, (Args{"activate", "zlib", "@1.3_0+universal"}));
}

TEST_F(ActionPlannerTest, ReinstallUsesTheAdaptersArgumentsAndPrivilege) {
    // wget stands here twice on purpose: reinstalling does not merge equal packages. The two gems
    // differ in the defaultGem mark, and the two crates in where they came from.
    std::vector<ManagedPackage> packages{
        plannerPackage(ManagerKind::brew, "wget", false),
        plannerPackage(ManagerKind::brew, "wget", false),
        plannerPackage(ManagerKind::gem, "json", false, ManagedPackage::PinState::unpinned, true,
                       {{"defaultGem", "true"}}),
        plannerPackage(ManagerKind::gem, "rake", false, ManagedPackage::PinState::unpinned, true),
        plannerPackage(ManagerKind::cargo, "tool", false, ManagedPackage::PinState::unpinned, false,
                       {{"spec", "/Users/me/src/tool"}}),
        plannerPackage(ManagerKind::cargo, "ripgrep", false),
        plannerPackage(ManagerKind::mas, "497799835", false)};
    auto plan = planner.planReinstall(packages, report);
    // wget twice, rake, tool and ripgrep make five; json and the App Store app are skipped.
    ASSERT_EQ(plan.commands.size(), 5u);
    EXPECT_EQ(plan.commands[0].title, "Reinstalling wget 1.0 (Homebrew)");
    EXPECT_EQ(plan.commands[0].arguments, (Args{"reinstall", "--formula", "wget"}));
    EXPECT_EQ(plan.commands[1].packageIDs, Args{"brew:wget"});
    // RubyGems restores a gem with `pristine`, and the version is named because several versions
    // of one gem can be installed side by side. rake is marked as needing root, and the command
    // takes that over.
    EXPECT_EQ(plan.commands[2].arguments, (Args{"pristine", "rake", "--version", "1.0"}));
    EXPECT_EQ(plan.commands[2].privilege, PrivilegeRequirement::root);
    // A crate from a folder is built from there again and gets no --version; one from the registry
    // is held at its installed 1.0, so a reinstall does not become an update. --force is needed
    // because Cargo otherwise leaves an installed crate alone.
    EXPECT_EQ(plan.commands[3].arguments, (Args{"install", "--force", "--path", "/Users/me/src/tool", "--", "tool"}));
    EXPECT_EQ(plan.commands[4].arguments, (Args{"install", "--force", "--version", "1.0", "--", "ripgrep"}));
    // The reason names the manager, but for gems it depends on the package: rake is reinstalled
    // above, while json is refused for its defaultGem mark.
    EXPECT_EQ(skippedTexts(plan), (std::vector<std::string>{"gem:json: RubyGems cannot reinstall packages",
                                                            "mas:497799835: Mac App Store cannot reinstall packages"}));
    L10n::setOverride(AppLanguage::de);
    // German puts `neu` after the version, so the whole title has to be translated as one pattern
    // and not as a verb put in front.
    auto german = planner.planReinstall({plannerPackage(ManagerKind::brew, "jq", false)}, report);
    ASSERT_EQ(german.commands.size(), 1u);
    EXPECT_EQ(german.commands[0].title, "Installiere jq 1.0 neu (Homebrew)");
}

} // namespace

// Moves into the Trash: the fixed mover, never replacing an entry, and two files of one name in one plan
// aimed at two different names.
TEST(ActionPlannerTrash, MovesGetNamesOfTheirOwnWithinOnePlan) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    fs::path home = dir / "home";
    // Two executables with the same file name in different folders would collide in the Trash if
    // each kept its name.
    for (const char* tool : {"home/.local/bin/tool", "home/bin/tool"})
        fs::permissions(dir.write(tool, "x"), fs::perms::owner_exec, fs::perm_options::add);
    // A third `tool` is already in the Trash and must survive.
    dir.write("home/.Trash/tool", "already there");
    auto adapter = std::make_shared<StandaloneToolAdapter>(test.context);
    // HOME points into the temporary directory, so the Trash that is planned for is the one
    // created above and not the user's own.
    ActionPlanner planner({adapter}, ExecutableLocator(std::map<std::string, std::string>{{"HOME", home.string()}},
                                                       std::vector<std::string>{}));
    ScanReport report;
    report.managers.push_back(status(ManagerKind::bin, "/bin/mv"));
    report.packages = StandaloneToolAdapter::scan({home / ".local/bin", home / "bin"});
    // Stops here if the scan missed a file; the checks below would otherwise prove nothing about
    // two equal names.
    ASSERT_EQ(report.packages.size(), 2u);
    auto plan = planner.planUninstall(report.packages, report, false);
    ASSERT_EQ(plan.commands.size(), 2u) << plan.skipped.size();
    std::set<std::string> destinations;
    for (const auto& command : plan.commands) {
        EXPECT_EQ(command.executable, fs::path("/bin/mv"));
        ASSERT_EQ(command.arguments.size(), 3u);
        // With -n, mv leaves an existing target in place, even one that appears after the plan was
        // made.
        EXPECT_EQ(command.arguments[0], "-n");
        // The prefix ends in a space, so the new name must continue after `tool` and cannot equal
        // the entry that is already there.
        EXPECT_TRUE(text::startsWith(command.arguments[2], (home / ".Trash/tool ").string())) << command.arguments[2];
        destinations.insert(command.arguments[2]);
    }
    // A set drops duplicates, so two entries mean two different targets. Both names are chosen
    // before any file is moved, so looking at the disk alone could not keep them apart.
    EXPECT_EQ(destinations.size(), 2u);
    L10n::setOverride(std::nullopt);
}
