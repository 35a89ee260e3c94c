// Which requested packages are new, installed already or to be switched to another version.
#include <gtest/gtest.h>

#include "core/actions/InstallPlanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using Strings = std::vector<std::string>;
using Request = InstallPlanner::Request;

namespace {

// The name equals the identifier, and the version is what appears in the "already installed"
// reasons.
ManagedPackage plannedPackage(ManagerKind manager, const std::string& identifier, const std::string& version) {
    return ManagedPackage(manager, identifier, identifier, version, std::nullopt, false, {},
                          ManagedPackage::InstallReason::unknown, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, {});
}

// Five managers are available and four of them have one package each; cask has none. port and pipx
// are left out, so requests for them must be reported as missing managers.
ScanReport machine() {
    ScanReport report;
    for (ManagerKind kind :
         {ManagerKind::brew, ManagerKind::cask, ManagerKind::npm, ManagerKind::pip, ManagerKind::go}) {
        ManagerStatus status;
        status.kind = kind;
        status.available = true;
        report.managers.push_back(status);
    }
    report.packages = {plannedPackage(ManagerKind::brew, "wget", "1.21"),
                       plannedPackage(ManagerKind::npm, "typescript", "5.4.5"),
                       plannedPackage(ManagerKind::pip, "foo-bar", "2.0"),
                       plannedPackage(ManagerKind::go, "golang.org/x/tools/gopls", "0.16")};
    return report;
}

// Keeps the order, so that comparisons also cover the sequence of the entries.
Strings ids(const std::vector<Packfile::Entry>& entries) {
    Strings result;
    for (const auto& e : entries) result.push_back(e.id());
    return result;
}

} // namespace

TEST(InstallPlanner, SortsRequestsIntoNewInstalledAndSwitches) {
    L10n::setOverride(AppLanguage::en);
    // Matching goes beyond equal text: "homebrew/core/wget" is the installed wget, "Foo_Bar" is
    // pip's foo-bar, and the gopls request matches despite its "@v0.17". It also stays within one
    // manager: pipx foo-bar and cask wget are new although pip and brew have packages of those
    // names. The repeated wget request must count once.
    std::vector<Request> requests = {{ManagerKind::brew, "homebrew/core/wget"},
                                     {ManagerKind::pip, "Foo_Bar"},
                                     {ManagerKind::pipx, "foo-bar"},
                                     {ManagerKind::go, "golang.org/x/tools/gopls@v0.17"},
                                     {ManagerKind::port, "git"},
                                     {ManagerKind::port, "vim"},
                                     {ManagerKind::brew, "homebrew/core/wget"},
                                     {ManagerKind::cask, "wget"}};
    auto result = InstallPlanner::plan(requests, std::nullopt, machine());
    // New packages stay in the order of the requests; they are not grouped by manager here.
    EXPECT_EQ(ids(result.importPlan.toInstall), (Strings{"pipx:foo-bar", "port:git", "port:vim", "cask:wget"}));
    EXPECT_EQ(result.importPlan.toInstall[0].name, "foo-bar");
    EXPECT_EQ(result.importPlan.toInstall[0].version, std::nullopt);
    // port is listed once although two requests need it, and it stands before pipx although pipx
    // was requested first. The list does not follow the requests.
    EXPECT_EQ(result.importPlan.missingManagers, (std::vector<ManagerKind>{ManagerKind::port, ManagerKind::pipx}));
    EXPECT_EQ(result.importPlan.source, "brindlewick install");
    // Three, not four: the second homebrew/core/wget was dropped as a duplicate. The skipped ids
    // below keep the spelling of the request, while the versions come from the machine.
    EXPECT_EQ(result.importPlan.alreadyInstalled, 3);
    std::vector<ActionSummary::Skipped> skipped = {
        {"brew:homebrew/core/wget", "already installed (1.21)", std::nullopt},
        {"pip:Foo_Bar", "already installed (2.0)", std::nullopt},
        {"go:golang.org/x/tools/gopls@v0.17", "already installed (0.16)", std::nullopt}};
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_TRUE(result.switches.empty());
    L10n::setOverride(AppLanguage::de);
    // The reason is worded while planning, so the language has to be set before the call.
    EXPECT_EQ(InstallPlanner::plan({{ManagerKind::brew, "wget"}}, std::nullopt, machine()).skipped.at(0).reason,
              "bereits installiert (1.21)");
    L10n::setOverride(std::nullopt);
}

TEST(InstallPlanner, AVersionSwitchesOnlyWhenItDiffersAsText) {
    auto same = InstallPlanner::plan({{ManagerKind::npm, "typescript"}}, std::string("5.4.5"), machine());
    EXPECT_EQ(same.skipped.size(), 1u);
    EXPECT_TRUE(same.switches.empty());

    // "5.4" is a prefix of the installed "5.4.5" but not the same text, so it counts as a switch,
    // even if it looks like the same release line. The repeated request must give one switch, not
    // two.
    auto other = InstallPlanner::plan({{ManagerKind::npm, "typescript"}, {ManagerKind::npm, "typescript"}},
                                      std::string("5.4"), machine());
    ASSERT_EQ(other.switches.size(), 1u);
    EXPECT_EQ(other.switches[0].package.id(), "npm:typescript");
    EXPECT_EQ(other.switches[0].version, "5.4");
    // A package to be switched is neither counted as already installed nor reported as skipped.
    EXPECT_EQ(other.importPlan.alreadyInstalled, 0);
    EXPECT_TRUE(other.skipped.empty());

    // left-pad is not on the machine, so the version is no switch and travels with the new entry
    // instead.
    auto fresh = InstallPlanner::plan({{ManagerKind::npm, "left-pad"}}, std::string("1.3.0"), machine());
    EXPECT_EQ(fresh.importPlan.toInstall.at(0).version, "1.3.0");
}

TEST(InstallPlanner, CombineKeepsWhatACancelledSwitchRunDidAndItsWarnings) {
    using Skipped = ActionSummary::Skipped;
    // The braces fill the fields by position: action, succeeded, failed, skipped, cancelled,
    // warnings.
    ActionSummary imported{ActionSummary::Action::install,
                           {"brew:wget"},
                           {},
                           {{"pip:x", "pip is not installed", std::nullopt}},
                           false,
                           {{"brew:wget", "Caveats", std::nullopt}}};
    // The switch run finished npm:a and was cancelled before npm:b, so it has a success, a skipped
    // entry and a warning to keep.
    ActionSummary switched{
        ActionSummary::Action::install,         {"npm:a"}, {}, {{"npm:b", "not run (cancelled)", std::nullopt}}, true,
        {{"npm:a", "deprecated", std::nullopt}}};
    std::vector<Skipped> planner = {{"brew:curl", "already installed (8.0)", std::nullopt}};

    // Lists are joined in a fixed order: the planner's skipped entries, then the import run, then
    // the switch run. One cancelled part makes the whole result cancelled, which gives exit code 4
    // although two packages succeeded.
    ActionSummary all = InstallPlanner::combine(planner, imported, switched);
    EXPECT_EQ(all.succeeded, (Strings{"brew:wget", "npm:a"}));
    EXPECT_TRUE(all.cancelled);
    EXPECT_EQ(all.exitCode(), 4);
    EXPECT_EQ(all.skipped, (std::vector<Skipped>{planner[0], imported.skipped[0], switched.skipped[0]}));
    EXPECT_EQ(all.warnings, (std::vector<Skipped>{imported.warnings[0], switched.warnings[0]}));

    // nullopt stands for no switch run at all: nothing is added, and the result stays uncancelled
    // like the import run.
    ActionSummary importOnly = InstallPlanner::combine(planner, imported, std::nullopt);
    EXPECT_EQ(importOnly.skipped, (std::vector<Skipped>{planner[0], imported.skipped[0]}));
    EXPECT_FALSE(importOnly.cancelled);
}
