// A packfile loaded, planned and installed by the import runner against fake managers: manager by manager in
// the fixed order, pins re-applied, and every entry that is not installed reported with its reason.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/actions/ImportRunner.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;

namespace {

// Fills in only what marks a manager as usable; the other fields keep their defaults.
ManagerStatus available(ManagerKind kind, const fs::path& executable) {
    ManagerStatus status;
    status.kind = kind;
    status.available = true;
    status.executablePath = executable.string();
    return status;
}

// Member order matters: the context, the order file and both fake programs are built from dir, so
// it has to be declared first. Members are destroyed in reverse, which removes the folder last.
// GoogleTest creates a new fixture for each test, so events and files do not carry over.
struct ImportRunnerTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    Context& context = test.context;
    fs::path order = dir / "order";
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram npm{dir / "bin", "npm"};
    std::vector<LogEvent> events;

    // Log lines and reasons are compared as English text, so the language is set before the test
    // body runs.
    void SetUp() override {
        L10n::setOverride(AppLanguage::en);
        // Both managers note each call in one file, so the order across managers shows.
        brew.prelude("echo \"brew $*\" >> " + shellQuote(order.string()));
        // Appending with >> lets both programs share the file. The path is quoted because the
        // shell would otherwise split it at a blank.
        npm.prelude("echo \"npm $*\" >> " + shellQuote(order.string()));
    }
    // GoogleTest calls this after a failed ASSERT too, so the language does not leak into the next
    // test.
    void TearDown() override { L10n::setOverride(std::nullopt); }

    // Builds a new runner on each call. Nothing is kept in memory between two runs, but the pin
    // file has the same path every time, so a second run sees the pins the first one saved.
    ImportRunner runner(AuthMode mode = AuthMode::terminal) {
        ExecutableLocator locator = ExecutableLocator::fromContext(context);
        return ImportRunner(ActionPlanner(SystemScanner::defaultAdapters(context), locator),
                            ActionExecutor(context, locator, mode, std::nullopt),
                            PinStore(dir / "config" / "pins.json"), locator, context.now);
    }
    // The callback holds a pointer to the fixture and must not outlive it. Events pile up over
    // several runs until a test clears them.
    ImportRunner::Log log() {
        return [this](const LogEvent& event) { events.push_back(event); };
    }
    // Lists only brew and npm, which makes every other manager missing as far as a plan is
    // concerned.
    ScanReport report() const {
        ScanReport scan;
        scan.managers = {available(ManagerKind::brew, brew.path()), available(ManagerKind::npm, npm.path())};
        return scan;
    }
    // Keeps the order of arrival and leaves out events that carry no line.
    Strings lines(LogEvent::Kind kind) const {
        Strings result;
        for (const auto& event : events)
            if (event.type == kind && event.line) result.push_back(*event.line);
        return result;
    }
};

} // namespace

TEST_F(ImportRunnerTest, APackfileInstallsManagerByManagerReappliesPinsAndSaysWhatItSkipped) {
    // Of the six packages two are unusable: "-rf" would be read as an option, and "github:evil/x"
    // is a source and not a registry version. One of the four pins names no package. These three
    // have to surface as rejected entries while the rest goes ahead.
    fs::path file = dir.write("Brindlewick.json", R"({
      "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
      "tool": {"name": "brindlewick", "version": "0.65.2"},
      "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
      "packages": [
        {"manager": "npm", "identifier": "left-pad", "name": "left-pad", "version": "1.3.0", "spec": null},
        {"manager": "pip", "identifier": "requests", "name": "requests", "version": "2.32", "spec": null},
        {"manager": "brew", "identifier": "wget", "name": "wget", "version": "1.21", "spec": null},
        {"manager": "brew", "identifier": "-rf", "name": "x", "version": null, "spec": null},
        {"manager": "npm", "identifier": "x", "name": "x", "version": "github:evil/x", "spec": null},
        {"manager": "brew", "identifier": "evil/tap/jq", "name": "jq", "version": null, "spec": null}
      ],
      "pins": ["brew:wget", "npm:left-pad", "nonsense", "app:/Applications/X.app"]
    })");
    auto source = PackfileService::loadAny(file);
    // Planning sees only what loadAny let through, together with the scan report that says which
    // managers exist here.
    ImportPlan plan = PackfileService::planImport(source.packfile, report(), file.string(), std::nullopt, std::nullopt);
    Strings planned;
    for (const auto& entry : plan.toInstall) planned.push_back(entry.id());
    // brew comes before npm although the file starts with npm, and within brew the ids are sorted.
    // pip:requests stays in the plan even though its manager is missing; the run later turns it
    // into a skipped entry.
    EXPECT_EQ(planned, (Strings{"brew:evil/tap/jq", "brew:wget", "npm:left-pad", "pip:requests"}));
    EXPECT_EQ(plan.missingManagers, std::vector<ManagerKind>{ManagerKind::pip});

    ActionSummary summary = runner().run(plan, report(), true, ActionSummary::Action::import, log());
    EXPECT_EQ(text::splitLines(readFile(order)),
              (Strings{"brew install --formula evil/tap/jq", "brew install --formula wget",
                       "npm install --global -- left-pad@1.3.0"}));
    EXPECT_EQ(summary.action, ActionSummary::Action::import);
    EXPECT_EQ(summary.succeeded, (Strings{"brew:evil/tap/jq", "brew:wget", "npm:left-pad"}));
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_FALSE(summary.cancelled);
    // pip's program is not in the test's folders.
    std::vector<ActionSummary::Skipped> skipped = {{"pip:requests", "pip is not installed", std::nullopt}};
    EXPECT_EQ(summary.skipped, skipped);
    // A pin that names no package is named too, never dropped without a word.
    ASSERT_EQ(source.rejected.size(), 3u);
    // Rejected packages come first in file order, then rejected pins. That makes index 0 the "-rf"
    // entry, 1 the GitHub version and 2 the pin "nonsense".
    EXPECT_EQ(source.rejected[2].packageId, "nonsense");
    EXPECT_EQ(source.rejected[2].reason, "the pin of “nonsense” is not a valid package ID");
    EXPECT_EQ(source.rejected[0].packageId, "brew:-rf");
    EXPECT_EQ(source.rejected[1].reason,
              "“github:evil/x” is not an npm version – only versions from the registry are installed");

    // A skipped package is announced in the log as well as listed in the summary, so someone
    // watching the run sees it too.
    Strings warnings = lines(LogEvent::Kind::warning);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "pip is not installed"), warnings.end());
    Strings progress = lines(LogEvent::Kind::progress);
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Installing wget 1.21 (Homebrew)"), progress.end());
    // The app pin belongs to no package in the file and is applied all the same: pins do not
    // depend on an install in the same run.
    for (const char* pinned : {"Pinned brew:wget", "Pinned npm:left-pad", "Pinned app:/Applications/X.app"})
        EXPECT_NE(std::find(progress.begin(), progress.end(), pinned), progress.end()) << pinned;
    // A new PinStore reads the file again, so this checks what was saved and not what the runner
    // had in memory.
    auto pins = PinStore(dir / "config" / "pins.json").pinnedIDs();
    EXPECT_EQ(pins, (std::set<std::string>{"app:/Applications/X.app", "brew:wget", "npm:left-pad"}));

    // Run again with only pins: nothing installs, pins already there announce nothing of their own; the count
    // holds them all.
    events.clear();
    ImportPlan pinsOnly;
    pinsOnly.pins = {"brew:wget", "npm:left-pad"};
    // The second run is in German, which shows that the pin messages are localized at the time of
    // the run.
    L10n::setOverride(AppLanguage::de);
    pinsOnly.pins.push_back("brew:curl");
    ActionSummary again = runner().run(pinsOnly, report(), false, ActionSummary::Action::import, log());
    // Pins alone leave the summary empty: applied pins are not counted among the succeeded
    // packages.
    EXPECT_EQ(again, ActionSummary{ActionSummary::Action::import});
    // Only brew:curl is new and gets its own line. The count still says 3, for brew:wget,
    // npm:left-pad and brew:curl.
    EXPECT_EQ(lines(LogEvent::Kind::progress), (Strings{"brew:curl gepinnt", "3 Pins angewendet"}));
}

TEST_F(ImportRunnerTest, ACancelledAdministratorDialogStopsBeforeTheNextManagerAndPinsNothing) {
    // Homebrew here needs administrator rights (a package of it does), and the dialog is cancelled.
    FakeProgram osascript{dir / "tools", "osascript"};
    // This is how osascript answers when the user cancels: error -128 on stderr and exit code 1.
    // The runner has to tell it from an ordinary failure.
    osascript.otherwise({"", "0:1: execution error: User canceled. (-128)\n", 1});
    // Points the context at the fake program, so no real dialog appears during the test.
    context.tools.osascript = osascript.path();
    ScanReport scan = report();
    scan.packages.push_back(ManagedPackage(ManagerKind::brew, "curl", "curl", "8.0", std::nullopt, false, {},
                                           ManagedPackage::InstallReason::unknown, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, true, {}));
    ImportPlan plan;
    // npm is listed first on purpose. The run takes brew first anyway, and so the cancellation
    // there can keep npm from starting.
    plan.toInstall = {{ManagerKind::npm, "left-pad", "left-pad", std::nullopt, std::nullopt},
                      {ManagerKind::brew, "wget", "wget", std::nullopt, std::nullopt}};
    plan.pins = {"brew:wget"};

    ActionSummary summary = runner(AuthMode::dialog).run(plan, scan, false, ActionSummary::Action::install, log());
    EXPECT_TRUE(summary.cancelled);
    // Cancellation decides the exit code even though a package is listed as failed: the result is
    // 4, while a plain failure gives 1.
    EXPECT_EQ(summary.exitCode(), 4);
    EXPECT_EQ(summary.failed, Strings{"brew:wget"});
    EXPECT_TRUE(npm.calls().empty());
    // The file must not even be created, although the plan contains a pin.
    EXPECT_FALSE(fs::exists(dir / "config" / "pins.json"));
}

TEST_F(ImportRunnerTest, AManagerWithoutAdapterIsReportedNotDropped) {
    ExecutableLocator locator = ExecutableLocator::fromContext(context);
    // Drops every adapter but Homebrew's, while the scan report still says that npm is available.
    // The planner then has a usable manager that it cannot drive.
    std::vector<std::shared_ptr<const PackageManagerAdapter>> onlyBrew;
    for (const auto& adapter : SystemScanner::defaultAdapters(context))
        if (adapter->kind() == ManagerKind::brew) onlyBrew.push_back(adapter);
    ImportRunner limited(ActionPlanner(onlyBrew, locator),
                         ActionExecutor(context, locator, AuthMode::terminal, std::nullopt),
                         PinStore(dir / "config" / "pins.json"), locator, context.now);
    ImportPlan plan;
    plan.toInstall = {{ManagerKind::npm, "left-pad", "left-pad", std::nullopt, std::nullopt}};
    ActionSummary summary = limited.run(plan, report(), false, ActionSummary::Action::import, log());
    // The reason says "not supported" and not "not installed": the program exists, only the
    // adapter is missing.
    EXPECT_EQ(summary.skipped,
              (std::vector<ActionSummary::Skipped>{{"npm:left-pad", "npm (global) is not supported", std::nullopt}}));
    EXPECT_TRUE(npm.calls().empty());
}

TEST_F(ImportRunnerTest, APinThatCannotBeStoredIsAFailureOfTheAction) {
    fs::create_directories(dir / "config");
    // The pin file is there but is not valid JSON, so storing a pin fails after the install itself
    // has worked.
    dir.write("config/pins.json", "{ not json");
    ImportPlan plan;
    plan.toInstall = {{ManagerKind::brew, "wget", "wget", std::nullopt, std::nullopt}};
    // This plan is built by hand, so "nonsense" reaches the runner without passing loadAny, which
    // rejects such a pin.
    plan.pins = {"brew:wget", "nonsense"};
    ActionSummary summary = runner().run(plan, report(), false, ActionSummary::Action::import, log());
    EXPECT_EQ(summary.succeeded, Strings{"brew:wget"});
    // The same id is in both lists: succeeded for the install, failed for the pin. A caller must
    // not assume that the two lists are disjoint.
    EXPECT_EQ(summary.failed, Strings{"brew:wget"});
    EXPECT_EQ(summary.exitCode(), 1);
    // Exactly one warning, for brew:wget; the malformed pin "nonsense" adds none here.
    ASSERT_EQ(summary.warnings.size(), 1u);
    EXPECT_EQ(summary.warnings[0].packageId, "brew:wget");
    // Only the start is compared, because the rest describes the underlying error.
    EXPECT_TRUE(text::startsWith(summary.warnings[0].reason, "could not be pinned: ")) << summary.warnings[0].reason;
    Strings warnings = lines(LogEvent::Kind::warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The log line is the package id, a colon and the same reason as in the summary.
    EXPECT_EQ(warnings[0], "brew:wget: " + summary.warnings[0].reason);
    // The unreadable file has to stay as it was. Replacing it with a new one would destroy pins
    // the user might still recover.
    EXPECT_EQ(readFile(dir / "config" / "pins.json"), "{ not json");
}
