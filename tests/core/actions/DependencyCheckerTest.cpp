/*
 * Runs the dependency checker against a scripted command-line program and compares the report for
 * each package. The test adapter asks that program for dependents and answers the privilege and
 * block questions by itself, so a failed query can be told apart from the other answers. The scan
 * report decides which managers have an executable, and the fake program's call list proves when
 * nothing was started.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/actions/DependencyChecker.hpp"
#include "core/process/ProcessError.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Answers from the fake program's output: one dependent name a line. `uses <identifier>` decides.
class UsesAdapter : public PackageManagerAdapter {
  public:
    // Every kind uses the program name "tool", so a single fake program can stand behind several
    // managers.
    explicit UsesAdapter(ManagerKind kind, bool blocks = false)
        : PackageManagerAdapter(kind, "tool"), blocks_(blocks) {}
    std::vector<ManagedPackage> scan(const ManagerContext&) const override { return {}; }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    // Follows the package's own flag, which lets a test ask for privileges one package at a time.
    PrivilegeRequirement uninstallPrivilege(const ManagedPackage& package) const override {
        return package.requiresPrivileges ? PrivilegeRequirement::toolManaged : PrivilegeRequirement::none;
    }
    std::optional<std::string> uninstallBlockReason(const ManagedPackage&) const override {
        if (blocks_) return std::string("blocked");
        return std::nullopt;
    }
    // Runs "uses <identifier>" and returns the lines unfiltered: duplicates and the package's own
    // name are passed on, because removing the latter is the checker's job and is what the test
    // looks at.
    std::vector<std::string> dependents(const ManagedPackage& package, const ManagerContext& context) const override {
        auto result = context.run({"uses", Operand::name(package.identifier())}, {0}, {});
        std::vector<std::string> names;
        std::string line;
        // A name is stored only when its newline arrives, so scripted output has to end with one.
        // Blank lines are skipped.
        for (char c : result.stdoutString()) {
            if (c == '\n') {
                if (!line.empty()) names.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return names;
    }

  private:
    bool blocks_;
};

// Identifier and name are separate parameters so that a package can be listed by its program under
// a name that is not its identifier.
ManagedPackage dependentPackage(ManagerKind kind, const std::string& identifier, const std::string& name,
                                bool privileged = false) {
    return ManagedPackage(kind, identifier, name, "1.0", std::nullopt, false, ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, privileged, {});
}

// Availability follows from the path: without one the manager counts as not available.
ManagerStatus managerStatus(ManagerKind kind, std::optional<std::string> path) {
    return ManagerStatus(kind, path.has_value(), path, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(DependencyChecker, ReportsInTheGivenOrderWithoutThePackageItself) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    FakeProgram tool(dir / "bin", "tool");
    // The first answer comes last: the reports must still follow the order given.
    tool.on("uses a", {"lib-a\nA\nb\nb\n", "", 0, 0.4});
    // Success with no output means no dependents and must not be taken for an error, in contrast
    // to exit code 2 for package c.
    tool.on("uses b", {"", "", 0});
    tool.on("uses c", {"", "boom", 2});
    // The gem adapter would block, but its manager has no path, so its report must not contain
    // that reason. Cargo gets no adapter at all.
    AdapterList adapters{std::make_shared<UsesAdapter>(ManagerKind::brew),
                         std::make_shared<UsesAdapter>(ManagerKind::npm, true),
                         std::make_shared<UsesAdapter>(ManagerKind::gem, true)};
    ExecutableLocator locator = ExecutableLocator::fromContext(test.context);
    DependencyChecker checker(ActionPlanner(adapters, locator), locator, test.context);
    ScanReport report;
    // brew and npm share the same executable; their queries differ only by the package identifier.
    report.managers = {managerStatus(ManagerKind::brew, tool.path().string()),
                       managerStatus(ManagerKind::npm, tool.path().string()),
                       managerStatus(ManagerKind::gem, std::nullopt)};

    // No packages means no reports, and the next line makes sure that no process was started for
    // them.
    EXPECT_TRUE(checker.check({}, report).empty());
    EXPECT_TRUE(tool.calls().empty());

    // One package for each outcome: a has dependents, b has none, c fails while privileged and
    // blocked, d has a manager without an executable, and e has a manager without an adapter.
    auto reports =
        checker.check({dependentPackage(ManagerKind::brew, "a", "A"), dependentPackage(ManagerKind::brew, "b", "b"),
                       dependentPackage(ManagerKind::npm, "c", "c", true), dependentPackage(ManagerKind::gem, "d", "d"),
                       dependentPackage(ManagerKind::cargo, "e", "e")},
                      report);
    ASSERT_EQ(reports.size(), 5u);
    // The program printed lib-a, A, b, b. The line A is gone because the package goes by that
    // name; the repeated b stays, as the checker does not remove duplicates.
    EXPECT_EQ(reports[0], (DependentsReport{"brew:a", "A", {"lib-a", "b", "b"}, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(reports[1], (DependentsReport{"brew:b", "b", {}, false, std::nullopt, std::nullopt}));
    // A failed query keeps the privilege and block answers and carries the runner's message.
    EXPECT_TRUE(reports[2].requiresPrivileges);
    // A block reason does not prevent the query: the error checked below names the command that
    // was run for this same package.
    EXPECT_EQ(reports[2].blockedReason, "blocked");
    EXPECT_TRUE(reports[2].dependents.empty());
    ASSERT_TRUE(reports[2].error);
    EXPECT_NE(reports[2].error->find("tool uses c"), std::string::npos) << *reports[2].error;
    // No executable, or no adapter: not available, nothing else asked.
    EXPECT_EQ(reports[3], (DependentsReport{"gem:d", "d", {}, false, std::nullopt, "RubyGems is not available"}));
    EXPECT_EQ(reports[4].error, "Cargo is not available");

    // A scanned identifier that the manager would read as an option is never handed to it.
    std::size_t calls = tool.calls().size();
    // The identifier is refused before any process starts, which the unchanged call count shows.
    // The package still gets a report, so the caller is not left without an answer.
    reports = checker.check({dependentPackage(ManagerKind::brew, "--force", "--force")}, report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error, "“--force” is not a valid package name");
    EXPECT_EQ(tool.calls().size(), calls);
    L10n::setOverride(std::nullopt);
}
