/*
 * Feeds log events and summaries to an EventPrinter and checks both output streams, the exit code
 * and the history entry left on disk. Events go through the printer to a stream and also into
 * ActionContext; finish prints the summary, records the action and throws an exit code other than
 * 0. ActionContext and the language override are shared by the whole process, so each test builds
 * its own ActionRun, which sets them up and clears them. A test about version changes has to call
 * scanForAction before finish, because the later scan is compared with that first one.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/EventPrinter.hpp"
#include "core/history/HistoryStore.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Dates.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
using testing::TestContext;
using Kind = LogEvent::Kind;

const std::string ESC = "\x1b";

// Dereferences the parse result unchecked, so the text has to be valid ISO 8601.
Date eventDate(const char* text) { return *dates::parseISO8601(text); }

// Every event gets the same time and manager, so the expected output depends only on kind, text
// and code. An exit event carries a code and no line.
LogEvent event(Kind type, std::optional<std::string> line = std::nullopt, std::optional<int> code = std::nullopt) {
    return LogEvent(type, eventDate("2026-11-07T09:30:12Z"), ManagerKind::brew, std::nullopt, std::move(line), code);
}

// One run of the tool with its own folders; colours only when asked for.
struct ActionRun {
    TempDir dir;
    // Built from dir, so dir has to be declared before it; it is also destroyed first, while the
    // folder still exists.
    TestContext test{dir};
    // Filled by the scanner callbacks of the tests, one set of managers per scan that follows the
    // action.
    std::vector<std::set<ManagerKind>> rescans;

    explicit ActionRun(std::vector<std::string> arguments = {"update", "--all"}, bool colors = false) {
        L10n::setOverride(AppLanguage::en);
        if (colors) test.context.environment.set("FORCE_COLOR", "1");
        // A fixed clock makes the time in history ids predictable.
        test.context.now = [] { return eventDate("2026-11-07T09:30:12Z"); };
        ActionContext::beginRun(test.context, std::move(arguments));
        ActionContext::setScanners({});
    }
    // Scanner callbacks capture locals of a test by reference, so they must not stay registered
    // once it ends.
    ~ActionRun() {
        L10n::setOverride(std::nullopt);
        ActionContext::setScanners({});
    }
    // Finishes and returns the exit code the process would end with.
    int finish(EventPrinter& printer, const ActionSummary& summary) {
        // A non-zero code arrives as an exception; a plain return means 0.
        try {
            printer.finish(summary);
        } catch (const ExitCodeError& exit) {
            return exit.code();
        }
        return 0;
    }
    // Opens the store anew on each call, so tests see what was written to disk and not state held
    // by the run.
    HistoryStore history() const { return HistoryStore(dir / "config" / "history", 1000); }
};

ActionSummary summaryOf(std::vector<std::string> succeeded, std::vector<std::string> failed = {},
                        bool cancelled = false) {
    ActionSummary summary;
    summary.succeeded = std::move(succeeded);
    summary.failed = std::move(failed);
    summary.cancelled = cancelled;
    return summary;
}

TEST(EventPrinter, IndentsToolOutputUnderItsStep) {
    ActionRun run;
    EventPrinter printer(run.test.context, false);
    auto sink = printer.sink();
    // A progress line opens a step, and what follows hangs below it: the first line gets the ⎿
    // connector, later ones five spaces.
    sink(event(Kind::progress, "Installing wget"));
    sink(event(Kind::standardOutput, "first"));
    // The colour sequence and the bell are removed, leaving "second red"; the tab in "done\tok"
    // further down is kept.
    sink(event(Kind::standardOutput, "second\x1b[31m red\x07"));
    // Goes to the other stream but still counts as a line of the step, so it is indented by spaces
    // instead of getting a second connector.
    sink(event(Kind::standardError, "problem"));
    // Exit code 0 prints nothing, while code 2 below prints an error line.
    sink(event(Kind::exit, std::nullopt, 0));
    sink(event(Kind::progress, "Upgrading curl"));
    // A progress text starting with "$ " shows the command of the running step, so it goes below
    // "Upgrading curl" and opens no new step.
    sink(event(Kind::progress, "$ brew upgrade curl"));
    sink(event(Kind::standardOutput, "done\tok"));
    sink(event(Kind::progress, "Step"));
    sink(event(Kind::exit, std::nullopt, 2));
    sink(event(Kind::warning, "disk almost full"));
    EXPECT_EQ(run.test.out.str(), "⏺ Installing wget\n  ⎿  first\n     second red\n"
                                  "⏺ Upgrading curl\n  ⎿  $ brew upgrade curl\n     done\tok\n"
                                  "⏺ Step\n");
    EXPECT_EQ(run.test.err.str(), "     problem\n  ⎿  ✗ exited with code 2\n     ⚠ disk almost full\n");
    // All 11 events are recorded, even the exit with code 0 that printed nothing.
    EXPECT_EQ(ActionContext::shared().events().size(), 11u);
}

TEST(EventPrinter, StylesPerStreamWhenColoursAreOn) {
    ActionRun run({"update"}, true);
    EventPrinter printer(run.test.context, false);
    // Switched after the printer was built, and the exit text still has to be German: the language
    // is looked up when printing.
    L10n::setOverride(AppLanguage::de);
    printer.emit(event(Kind::progress, "Schritt"));
    printer.emit(event(Kind::exit, std::nullopt, 2));
    EXPECT_EQ(run.test.out.str(), ESC + "[33m⏺ " + ESC + "[0m" + ESC + "[1mSchritt" + ESC + "[0m\n");
    EXPECT_EQ(run.test.err.str(), ESC + "[90m  ⎿  " + ESC + "[0m" + ESC + "[31m✗ beendet mit Code 2" + ESC + "[0m\n");
}

TEST(EventPrinter, SummaryBlockAndExitCode) {
    struct Case {
        ActionSummary summary;
        std::string printed;
        int exitCode;
    };
    ActionSummary mixed = summaryOf({"brew:a", "brew:b"}, {"brew:curl"});
    ActionSummary details = summaryOf({"brew:a"});
    details.skipped = {{"brew:x", "pinned", std::nullopt}};
    ActionSummary::Remedy rust{ActionSummary::Remedy::Kind::run,
                               "Update Rust",
                               std::nullopt,
                               "rustup-update",
                               {"rustup update", "cargo install-update -a"}};
    // Both warnings carry the same remedy, which is printed once after them, with its commands
    // joined by "; ".
    details.warnings = {{"cargo:ripgrep", "old toolchain", rust}, {"cargo:fd", "old toolchain", rust}};
    // Failures give code 1 and a red marker, a cancelled run gives 4 and yellow. Skipped items and
    // warnings leave code 0 and green. Counts of zero are left out, so the first case shows no
    // skipped part.
    const Case cases[] = {
        {mixed,
         "\n" + ESC + "[31m⏺ " + ESC + "[0m" + ESC + "[32m✓ 2 succeeded" + ESC + "[0m · " + ESC + "[31m✗ 1 failed" +
             ESC + "[0m\n" + ESC + "[90m  ⎿  " + ESC + "[0m" + ESC + "[31m✗ brew:curl" + ESC + "[0m\n",
         1},
        {summaryOf({}), "\n" + ESC + "[32m⏺ " + ESC + "[0mNothing to do.\n", 0},
        {summaryOf({}, {}, true), "\n" + ESC + "[33m⏺ " + ESC + "[0m" + ESC + "[33mcancelled" + ESC + "[0m\n", 4},
        {details,
         "\n" + ESC + "[32m⏺ " + ESC + "[0m" + ESC + "[32m✓ 1 succeeded" + ESC + "[0m · " + ESC + "[33m1 skipped" +
             ESC + "[0m\n" + ESC + "[90m  ⎿  " + ESC + "[0m" + ESC + "[90m– brew:x: pinned" + ESC + "[0m\n     " + ESC +
             "[33m⚠ cargo:ripgrep: old toolchain" + ESC + "[0m\n     " + ESC + "[33m⚠ cargo:fd: old toolchain" + ESC +
             "[0m\n     " + ESC + "[36m→ Update Rust: " + ESC + "[0mrustup update; cargo install-update -a\n",
         0},
    };
    for (const auto& c : cases) {
        ActionRun run({"update"}, true);
        EventPrinter printer(run.test.context, false);
        EXPECT_EQ(run.finish(printer, c.summary), c.exitCode);
        EXPECT_EQ(run.test.out.str(), c.printed);
        EXPECT_EQ(run.test.err.str(), "");
    }
}

TEST(EventPrinter, GermanSummaryAndDescription) {
    ActionRun run;
    L10n::setOverride(AppLanguage::de);
    ActionSummary summary = summaryOf({"brew:a", "brew:b"}, {"brew:c"});
    summary.skipped = {{"brew:d", "x", std::nullopt}};
    EventPrinter printer(run.test.context, false);
    EXPECT_EQ(run.finish(printer, summary), 1);
    EXPECT_EQ(run.test.out.str(), "\n⏺ ✓ 2 erfolgreich · ✗ 1 fehlgeschlagen · 1 übersprungen\n  ⎿  ✗ "
                                  "brew:c\n     – brew:d: x\n");
    // Unlike the block, the one-line form names all three counts even when they are zero, as in "0
    // succeeded, 1 failed, 0 skipped".
    EXPECT_EQ(EventPrinter::describe(summary), "2 erfolgreich, 1 fehlgeschlagen, 1 übersprungen");
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(EventPrinter::describe(summary), "2 succeeded, 1 failed, 1 skipped");
}

TEST(EventPrinter, NDJSONCarriesEveryEventUnchangedAndEndsWithTheResult) {
    ActionRun run;
    EventPrinter printer(run.test.context, true);
    auto sink = printer.sink();
    sink(event(Kind::progress, "Step"));
    sink(event(Kind::standardError, "bad\x1b[31m"));
    EXPECT_EQ(run.finish(printer, summaryOf({}, {"brew:a"})), 1);
    // In this mode events of the error stream go to standard output too, so a reader finds
    // everything in one stream.
    EXPECT_EQ(run.test.err.str(), "");
    auto lines = text::splitLines(run.test.out.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "{\"line\":\"bad\\u001b[31m\",\"manager\":\"brew\",\"timestamp\":\"2026-11-07T09:30:"
                        "12Z\",\"type\":\"stderr\"}");
    json result = BrindlewickJSON::parse(lines[2]);
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["exitCode"], 1);
    EXPECT_EQ(result["line"], "0 succeeded, 1 failed, 0 skipped");
    EXPECT_EQ(result["summary"]["failed"], json::array({"brew:a"}));
}

TEST(ActionContext, RecordsTheActionInTheHistory) {
    ActionRun run({"install", "--json", "brew:wget", "My App", "--compact"});
    // The run has already begun, so the origin is read later than beginRun; "dialog" makes it
    // "app".
    run.test.context.environment.set("BRINDLEWICK_AUTH", "dialog");
    EventPrinter printer(run.test.context, true);
    printer.sink()(event(Kind::standardOutput, "ok"));
    ActionSummary summary = summaryOf({"brew:wget"});
    summary.action = ActionSummary::Action::install;
    EXPECT_EQ(run.finish(printer, summary), 0);

    auto list = run.history().list(std::nullopt, std::nullopt);
    ASSERT_EQ(list.entries.size(), 1u);
    const HistoryEntry& entry = list.entries[0];
    // The first 20 characters come from the fixed clock, 2026-11-07 09:30:12; the rest is not
    // compared.
    EXPECT_EQ(entry.id.substr(0, 20), "20261107-093012-000-");
    // --json and --compact shape only the output and are dropped from the command; "My App" is
    // quoted for its space.
    EXPECT_EQ(entry.command, "brindlewick install brew:wget 'My App'");
    EXPECT_EQ(entry.origin, "app");
    EXPECT_EQ(entry.action, ActionSummary::Action::install);
    EXPECT_EQ(entry.logLines, 2);
    EXPECT_EQ(entry.summary, summary);
    EXPECT_TRUE(entry.changes.empty()) << "no scan before the action, no changes";
    EXPECT_EQ(run.history().detail(entry.id)->log.back().type, Kind::result);
}

TEST(ActionContext, RecordsOnlyWhatChangedSomethingUnlessSwitchedOff) {
    struct Case {
        ActionSummary summary;
        std::optional<std::string> noHistory;
        bool recorded;
    };
    ActionSummary skippedOnly;
    skippedOnly.skipped = {{"brew:a", "pinned", std::nullopt}};
    // A success or a cancelled run is recorded; an empty run, or one with nothing but skips, is
    // not. Of the two values tried for the switch, "1" turns the history off and "true" does not.
    const Case cases[] = {
        {summaryOf({"brew:a"}), std::nullopt, true}, {summaryOf({}, {}, true), std::nullopt, true},
        {summaryOf({}), std::nullopt, false},        {skippedOnly, std::nullopt, false},
        {summaryOf({"brew:a"}), "1", false},         {summaryOf({"brew:a"}), "true", true},
    };
    for (const auto& c : cases) {
        ActionRun run;
        if (c.noHistory) run.test.context.environment.set("BRINDLEWICK_NO_HISTORY", *c.noHistory);
        EventPrinter printer(run.test.context, true);
        run.finish(printer, c.summary);
        EXPECT_EQ(run.history().ids().size(), c.recorded ? 1u : 0u);
    }
}

TEST(ActionContext, KeepsAtMostTwentyThousandEventsButAlwaysTheResult) {
    ActionRun run;
    EventPrinter printer(run.test.context, true);
    auto sink = printer.sink();
    // Fills the log to its limit of 20000, so the result is one event too many. One output event
    // has to make room: 20001 lines are printed, 20000 are kept, and the last of those is the
    // result.
    for (std::size_t n = 0; n < ActionContext::maximumEvents; ++n) sink(event(Kind::standardOutput, "x"));
    run.finish(printer, summaryOf({"brew:a"}));
    EXPECT_EQ(text::splitLines(run.test.out.str()).size(), ActionContext::maximumEvents + 1)
        << "every event is printed";
    HistoryEntry entry = run.history().list(1, std::nullopt).entries.at(0);
    EXPECT_EQ(entry.logLines, 20000);
    auto log = run.history().detail(entry.id)->log;
    ASSERT_EQ(log.size(), 20000u);
    EXPECT_EQ(log.back().type, Kind::result);
}

ScanReport reportWith(std::vector<ManagedPackage> packages, std::vector<ManagerStatus> managers = {}) {
    ScanReport report;
    report.packages = std::move(packages);
    report.managers = std::move(managers);
    return report;
}

ManagedPackage eventPackage(ManagerKind manager, const std::string& name, const std::string& version) {
    return ManagedPackage(manager, name, name, version, std::nullopt, false, {}, ManagedPackage::InstallReason::unknown,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
}

ManagerStatus status(ManagerKind kind, std::optional<std::string> version, std::optional<std::string> error = {}) {
    return ManagerStatus(kind, true, std::nullopt, std::move(version), std::nullopt, std::nullopt, std::nullopt,
                         std::move(error), std::nullopt, std::nullopt);
}

TEST(ActionContext, RescansTheTouchedManagersForTheChanges) {
    struct Case {
        ActionSummary::Action action;
        std::set<ManagerKind> rescanned;
    };
    const Case cases[] = {
        {ActionSummary::Action::update, {ManagerKind::brew, ManagerKind::npm}},
        {ActionSummary::Action::adopt, {ManagerKind::brew, ManagerKind::npm, ManagerKind::cask}},
    };
    for (const auto& c : cases) {
        ActionRun run;
        int scans = 0;
        // Called twice per case: first by scanForAction for all managers, then by finish for the
        // touched ones. The version moves from 1.0 to 1.1 between the calls, which is the change
        // expected below.
        ActionContext::setScanners({[&](const Context&, const std::optional<std::set<ManagerKind>>& managers, bool) {
                                        ++scans;
                                        if (scans == 1) {
                                            EXPECT_FALSE(managers.has_value());
                                            return reportWith({eventPackage(ManagerKind::brew, "wget", "1.0")});
                                        }
                                        run.rescans.push_back(managers.value_or(std::set<ManagerKind>{}));
                                        return reportWith({eventPackage(ManagerKind::brew, "wget", "1.1")},
                                                          {status(ManagerKind::brew, "4.0")});
                                    },
                                    {}});
        scanForAction(run.test.context, std::nullopt, false, true);
        EventPrinter printer(run.test.context, true);
        // Touched managers come from the id prefixes of succeeded and failed items alike, here
        // brew and npm. "oops" has no prefix and adds none, and the adopt action adds cask.
        ActionSummary summary = summaryOf({"brew:wget"}, {"npm:typescript", "oops"});
        summary.action = c.action;
        run.finish(printer, summary);
        EXPECT_EQ(run.rescans, std::vector<std::set<ManagerKind>>{c.rescanned});
        auto entry = run.history().list(1, std::nullopt).entries.at(0);
        // A touched package listed neither before nor after changed nothing ("– → –" is never recorded).
        EXPECT_EQ(entry.changes, (std::vector<HistoryEntry::Change>{{"brew:wget", "1.0", "1.1"}}));
    }
}

TEST(ActionContext, ToolUpdatesDetectTheManagersAgain) {
    ActionRun run;
    ActionContext::setScanners({[](const Context&, const std::optional<std::set<ManagerKind>>&, bool) {
                                    return reportWith(
                                        {}, {status(ManagerKind::brew, "4.1"), status(ManagerKind::npm, "10.0")});
                                },
                                [&](const Context&, const std::set<ManagerKind>& managers) {
                                    // A tool update changes managers and not packages, so the
                                    // touched managers are detected again through this second
                                    // callback, without another package scan.
                                    run.rescans.push_back(managers);
                                    return std::vector<ManagerStatus>{status(ManagerKind::brew, "4.2")};
                                }});
    scanForAction(run.test.context, std::nullopt, false, false);
    EventPrinter printer(run.test.context, true);
    // The ids of a tool update are bare manager names. npm was in the first scan but is not named
    // here, so it is neither detected again nor listed as a change.
    ActionSummary summary = summaryOf({"brew"});
    summary.action = ActionSummary::Action::tools;
    run.finish(printer, summary);
    EXPECT_EQ(run.rescans, std::vector<std::set<ManagerKind>>{{ManagerKind::brew}});
    EXPECT_EQ(run.history().list(1, std::nullopt).entries.at(0).changes,
              (std::vector<HistoryEntry::Change>{{"brew", "4.1", "4.2"}}));
}

TEST(ScanForAction, KeepsTheFirstScanAndWarnsAboutFailedManagers) {
    ActionRun run;
    int scans = 0;
    ActionContext::setScanners(
        {[&](const Context&, const std::optional<std::set<ManagerKind>>&, bool checkOutdated) {
             EXPECT_TRUE(checkOutdated);
             ++scans;
             // The scan counter serves as the version, so "1" and "2" tell the two reports apart.
             return reportWith({eventPackage(ManagerKind::brew, "wget", std::to_string(scans))},
                               {status(ManagerKind::brew, "4.0", "brew crashed"), status(ManagerKind::npm, "10.0")});
         },
         {}});
    scanForAction(run.test.context, std::set<ManagerKind>{ManagerKind::brew}, true, false);
    ScanReport second = scanForAction(run.test.context, std::nullopt, true, false);
    EXPECT_EQ(second.packages.at(0).installedVersion, "2");
    // The second call returned its own report, but before() still holds the first: a later scan
    // must not move the base of the comparison.
    EXPECT_EQ(ActionContext::shared().before()->packages.at(0).installedVersion, "1");
    // Each of the two scans warns about brew; npm carries no error and stays silent.
    EXPECT_EQ(run.test.err.str(), "⚠ warning: Homebrew: brew crashed\n⚠ warning: Homebrew: brew crashed\n");
    EXPECT_EQ(run.test.out.str(), "");
}

} // namespace
} // namespace brindlewick
