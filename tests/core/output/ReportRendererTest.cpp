/*
 * Checks how scan results become tables and a summary line: the text and style of the cells, the
 * column titles, and the wording in English and German. The helpers build managers and packages
 * with just the fields that matter here and flatten table rows into comparable pairs. Most tests
 * look at cells before rendering, and a few render the whole table to pin spacing as well. The
 * language is an override shared by all calls, so each test sets it through a scope object before
 * it asks for any text.
 */
#include "core/output/ReportRenderer.hpp"

#include <gtest/gtest.h>

#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using Depth = Terminal::ColorDepth;
using Reason = ManagedPackage::InstallReason;

// Runs the body with the language override set, and clears it afterwards.
struct LanguageScope {
    // The override lives outside this object, so text produced anywhere during its lifetime is in
    // this language.
    explicit LanguageScope(AppLanguage language) { L10n::setOverride(language); }
    // Clears the override instead of restoring an earlier one: after an inner scope ends, an outer
    // scope's language is no longer in force.
    ~LanguageScope() { L10n::setOverride(std::nullopt); }
};

// Reduces a row to text and style pairs, so that one EXPECT_EQ compares the whole row, including
// the number of cells.
std::vector<std::pair<std::string, TextStyle>> cellsOf(const std::vector<TextTable::Cell>& row) {
    std::vector<std::pair<std::string, TextStyle>> cells;
    for (const auto& cell : row) cells.emplace_back(cell.text, cell.style);
    return cells;
}

// Titles come back as stored in the columns; the upper case seen in rendered tables is added by
// render.
std::vector<std::string> titlesOf(const TextTable& table) {
    std::vector<std::string> titles;
    for (const auto& column : table.columns) titles.push_back(column.title);
    return titles;
}

// The parameters are in a different order from the constructor's. Version, latest and error are
// adjacent and share a type, so swapped arguments still compile.
ManagerStatus manager(ManagerKind kind, bool available, std::optional<std::string> version,
                      std::optional<std::string> latest, std::optional<std::string> error, std::optional<int> packages,
                      std::optional<int> outdated, std::optional<std::int64_t> ms, std::optional<std::string> path) {
    return ManagerStatus(kind, available, path, version, packages, outdated, ms, error, latest, ManagerOrigin::own);
}

// The installed version is fixed at "1.0", so a case with latest "1.0" describes a current
// package. Whether it is outdated is still passed separately and not derived from the two
// versions.
ManagedPackage rendererPackage(ManagerKind kind, std::string name, std::optional<std::string> latest, bool outdated,
                               bool pinned, Reason reason = Reason::explicit_,
                               std::optional<Date> installedAt = std::nullopt,
                               std::optional<std::string> description = std::nullopt) {
    ManagedPackage package(kind, name, name, "1.0", latest, outdated,
                           pinned ? ManagedPackage::PinState::brindlewick : ManagedPackage::PinState::unpinned, reason,
                           std::nullopt, description, std::nullopt, installedAt, false, {});
    package.outdatedChecked = latest.has_value();
    // A package counts as checked for updates just when a latest version is given; the status cell
    // needs this to tell "current" from "–".
    return package;
}

TEST(ReportRendererTest, ManagerRowsShowStateVersionCountsAndMissingValues) {
    LanguageScope english(AppLanguage::en);
    // One manager for each state: update available, failed, installed version newer than the
    // latest, and not installed.
    std::vector<ManagerStatus> managers = {
        manager(ManagerKind::brew, true, "4.2.0", "4.3.0", std::nullopt, 120, 3, 1234, "/opt/homebrew/bin/brew"),
        manager(ManagerKind::npm, true, "10.2.0", "10.2.0", "exit 1", 5, 0, 999, "/usr/local/bin/npm"),
        manager(ManagerKind::gem, true, "3.5.1", "3.4.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt),
        manager(ManagerKind::port, false, std::nullopt, std::nullopt, "never looked at", std::nullopt, std::nullopt,
                std::nullopt, std::nullopt),
    };
    // The flag adds the Packages and Outdated columns; the German test below passes false and gets
    // neither.
    TextTable table = ReportRenderer::managersTable(managers, true);
    EXPECT_EQ(titlesOf(table),
              (std::vector<std::string>{"Manager", "Status", "Version", "Packages", "Outdated", "Time", "Path"}));
    // ASSERT stops the test here if a row is missing, before the indexing below would read past
    // the end.
    ASSERT_EQ(table.rows.size(), 4u);
    using S = TextStyle;
    // A newer latest version puts both versions in the cell, in yellow. The outdated count turns
    // yellow because it is above zero, and 1234 ms is shown as 1.2s.
    EXPECT_EQ(cellsOf(table.rows[0]), (std::vector<std::pair<std::string, S>>{{"Homebrew", S::plain},
                                                                              {"ok", S::green},
                                                                              {"4.2.0 → 4.3.0", S::yellow},
                                                                              {"120", S::plain},
                                                                              {"3", S::yellow},
                                                                              {"1.2s", S::dim},
                                                                              {"/opt/homebrew/bin/brew", S::dim}}));
    // An error text turns the status red but leaves the other cells filled. Equal versions show no
    // arrow, zero outdated stays plain, and 999 ms is still below the switch to seconds.
    EXPECT_EQ(cellsOf(table.rows[1]), (std::vector<std::pair<std::string, S>>{{"npm (global)", S::plain},
                                                                              {"error", S::red},
                                                                              {"10.2.0", S::plain},
                                                                              {"5", S::plain},
                                                                              {"0", S::plain},
                                                                              {"999ms", S::dim},
                                                                              {"/usr/local/bin/npm", S::dim}}));
    // Latest 3.4.0 is older than the installed 3.5.1, so no update is shown: versions are compared
    // by order, not just for being different. Missing counts are plain dashes, while a missing
    // time or path is a dim one.
    EXPECT_EQ(cellsOf(table.rows[2]), (std::vector<std::pair<std::string, S>>{{"RubyGems", S::plain},
                                                                              {"ok", S::green},
                                                                              {"3.5.1", S::plain},
                                                                              {"–", S::plain},
                                                                              {"–", S::plain},
                                                                              {"–", S::dim},
                                                                              {"–", S::dim}}));
    // Not being available takes precedence over the error: the status is "missing" although an
    // error text is set. Name and version are dimmed too.
    EXPECT_EQ(cellsOf(table.rows[3]), (std::vector<std::pair<std::string, S>>{{"MacPorts", S::dim},
                                                                              {"missing", S::dim},
                                                                              {"–", S::dim},
                                                                              {"–", S::plain},
                                                                              {"–", S::plain},
                                                                              {"–", S::dim},
                                                                              {"–", S::dim}}));
    EXPECT_EQ(table.columns[3].alignRight, true);
    // Path, the last column, is the flexible one, with a minimum width of 10.
    EXPECT_EQ(table.columns[6].flexible, true);
    EXPECT_EQ(table.columns[6].minWidth, 10);
}

TEST(ReportRendererTest, ManagersTableWithoutCountsRendersInGerman) {
    LanguageScope german(AppLanguage::de);
    std::vector<ManagerStatus> managers = {
        manager(ManagerKind::pipx, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt),
        manager(ManagerKind::cargo, true, "1.75.0", std::nullopt, "kaputt", 2, 0, 12345, "/x/cargo"),
    };
    TextTable table = ReportRenderer::managersTable(managers, false);
    // Without a width limit, each column is as wide as its longest cell, with three spaces between
    // columns. The time column is aligned right: "ZEIT" has 4 characters and "12.3s" has 5, hence
    // the extra space before the title. Cargo's counts of 2 and 0 appear nowhere, as their columns
    // are off.
    EXPECT_EQ(table.render(std::nullopt, false, Depth::basic), "MANAGER   STATUS   VERSION    ZEIT   PFAD\n"
                                                               "pipx      fehlt    –             –   –\n"
                                                               "Cargo     Fehler   1.75.0    12.3s   /x/cargo");
}

TEST(ReportRendererTest, PackageStatusFollowsPinThenOutdatedThenLatest) {
    LanguageScope english(AppLanguage::en);
    using S = TextStyle;
    // The pin decides the status first, and an outdated pinned package keeps its pin text with an
    // arrow added. The latest cell ignores the pin: it is yellow when outdated and dim otherwise.
    // Without a latest version both cells are dim dashes.
    struct Case {
        std::optional<std::string> latest;
        bool outdated, pinned;
        std::pair<std::string, S> latestCell, statusCell;
    } cases[] = {
        {"2.0", true, true, {"2.0", S::yellow}, {"📌 pinned ↑", S::info}},
        {"1.0", false, true, {"1.0", S::dim}, {"📌 pinned", S::info}},
        {"2.0", true, false, {"2.0", S::yellow}, {"↑ outdated", S::yellow}},
        {"1.0", false, false, {"1.0", S::dim}, {"✓ current", S::green}},
        {std::nullopt, false, false, {"–", S::dim}, {"–", S::dim}},
    };
    for (const Case& c : cases) {
        TextTable table = ReportRenderer::packagesTable(
            {rendererPackage(ManagerKind::cask, "firefox", c.latest, c.outdated, c.pinned)}, false);
        ASSERT_EQ(table.rows.size(), 1u);
        auto cells = cellsOf(table.rows[0]);
        EXPECT_EQ(cells[0], std::make_pair(std::string("cask"), S::dim));
        EXPECT_EQ(cells[1], std::make_pair(std::string("firefox"), S::plain));
        EXPECT_EQ(cells[2], std::make_pair(std::string("1.0"), S::plain));
        EXPECT_EQ(cells[3], c.latestCell);
        EXPECT_EQ(cells[4], c.statusCell);
    }
    // Replaces the English override while that scope is still alive. Both destructors run at the
    // end of the test and each clears the override, so nothing leaks into the next test.
    LanguageScope german(AppLanguage::de);
    TextTable german_ = ReportRenderer::packagesTable({rendererPackage(ManagerKind::brew, "a", "2", true, true),
                                                       rendererPackage(ManagerKind::brew, "b", "1.0", false, true),
                                                       rendererPackage(ManagerKind::brew, "c", "2", true, false),
                                                       rendererPackage(ManagerKind::brew, "d", "1.0", false, false)},
                                                      false);
    // Only the wording depends on the language, so here the status text in column 4 is enough.
    std::vector<std::string> statuses;
    for (const auto& row : german_.rows) statuses.push_back(row[4].text);
    EXPECT_EQ(statuses, (std::vector<std::string>{"📌 gepinnt ↑", "📌 gepinnt", "↑ veraltet", "✓ aktuell"}));
}

TEST(ReportRendererTest, WidePackagesTableAddsDateReasonAndDescription) {
    LanguageScope german(AppLanguage::de);
    // Half an hour before midnight, the printed day depends on the time zone: one hour further
    // east it would already be 2024-03-06.
    Date installed = *dates::parseISO8601("2024-03-05T23:30:00Z"); // tests run with TZ=UTC
    TextTable table = ReportRenderer::packagesTable(
        {rendererPackage(ManagerKind::pip, "requests", std::nullopt, false, false, Reason::dependency, installed,
                         "HTTP"),
         rendererPackage(ManagerKind::npm, "zx", std::nullopt, false, false, Reason::unknown)},
        true);
    EXPECT_EQ(titlesOf(table), (std::vector<std::string>{"Manager", "Name", "Version", "Neueste", "Status",
                                                         "Installiert am", "Grund", "Beschreibung"}));
    // The second package has neither a date nor a description. The missing date becomes a dash,
    // but the missing description stays empty, and the line ends after "unbekannt" with no
    // trailing spaces.
    EXPECT_EQ(table.render(std::nullopt, false, Depth::basic),
              "MANAGER   NAME       VERSION   NEUESTE   STATUS   INSTALLIERT AM   GRUND          BESCHREIBUNG\n"
              "pip       requests   1.0       –         –        2024-03-05       Abhängigkeit   HTTP\n"
              "npm       zx         1.0       –         –        –                unbekannt");
    // With no packages the header still appears, with no newline after it.
    EXPECT_EQ(ReportRenderer::packagesTable({}, false).render(std::nullopt, false, Depth::basic),
              "MANAGER   NAME   VERSION   NEUESTE   STATUS");
}

TEST(ReportRendererTest, SummaryLine) {
    ScanReport report;
    report.durationMs = 4200;
    report.outdatedChecked = true;
    // Package a is both outdated and pinned and counts in both totals: a and c make 2 outdated, a
    // and b make 2 pinned.
    report.packages = {rendererPackage(ManagerKind::brew, "a", "2", true, true),
                       rendererPackage(ManagerKind::brew, "b", "1", false, true),
                       rendererPackage(ManagerKind::brew, "c", "2", true, false)};
    // The unavailable manager is left out of the count, so the summary says 1 manager.
    report.managers = {manager(ManagerKind::brew, true, "4", std::nullopt, std::nullopt, 3, 2, 10, "/b"),
                       manager(ManagerKind::port, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt)};
    // outdatedChecked is left at its default here, which makes the summary say that the check was
    // skipped instead of giving a count of 0.
    ScanReport empty;
    empty.durationMs = 999;
    empty.managers = report.managers;
    // A manager that failed still counts as long as it is available: with brew this makes 2.
    empty.managers.push_back(manager(ManagerKind::npm, true, "10", std::nullopt, "failed", 0, 0, 1, "/n"));
    // Keeps only package a, for the singular forms.
    ScanReport one = report;
    one.packages = {report.packages.front()};
    struct Case {
        // A reference, so the reports above must outlive the cases.
        const ScanReport& report;
        // The shown part appears only when this differs from the number of packages: 3 of 3 leaves
        // it out, 1 of 3 adds "1 shown".
        int shown;
        AppLanguage language;
        std::string expected;
    } cases[] = {
        {report, 3, AppLanguage::en, "3 packages · 2 outdated · 2 pinned · 1 manager in 4.2s"},
        {report, 1, AppLanguage::en, "3 packages · 1 shown · 2 outdated · 2 pinned · 1 manager in 4.2s"},
        {report, 1, AppLanguage::de, "3 Pakete · 1 angezeigt · 2 veraltet · 2 gepinnt · 1 Manager in 4.2s"},
        {one, 1, AppLanguage::en, "1 package · 1 outdated · 1 pinned · 1 manager in 4.2s"},
        {one, 1, AppLanguage::de, "1 Paket · 1 veraltet · 1 gepinnt · 1 Manager in 4.2s"},
        {empty, 0, AppLanguage::en, "0 packages · outdated check skipped · 0 pinned · 2 managers in 999ms"},
        {empty, 0, AppLanguage::de, "0 Pakete · Update-Prüfung übersprungen · 0 gepinnt · 2 Manager in 999ms"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each case clears its language before the next one sets its
        // own.
        LanguageScope language(c.language);
        EXPECT_EQ(ReportRenderer::summary(c.report, c.shown), c.expected);
    }
}

TEST(ReportRendererTest, DurationsAndInstallReasons) {
    struct Duration {
        std::int64_t ms;
        // From 1000 ms on, the text is in seconds with one decimal: 12345 becomes 12.3s. There is
        // no step to minutes, so 61000 stays 61.0s.
        std::string expected;
    } durations[] = {{0, "0ms"}, {999, "999ms"}, {1000, "1.0s"}, {12345, "12.3s"}, {61000, "61.0s"}};
    for (const Duration& d : durations) EXPECT_EQ(ReportRenderer::formatDuration(d.ms), d.expected);

    struct ReasonCase {
        Reason reason;
        std::string english, german;
    } reasons[] = {{Reason::explicit_, "explicit", "explizit"},
                   {Reason::dependency, "dependency", "Abhängigkeit"},
                   {Reason::unknown, "unknown", "unbekannt"}};
    // The inner block ends the English override before the German one is set, so the two never
    // overlap.
    for (const ReasonCase& r : reasons) {
        {
            LanguageScope english(AppLanguage::en);
            EXPECT_EQ(ReportRenderer::installReasonText(r.reason), r.english);
        }
        LanguageScope german(AppLanguage::de);
        EXPECT_EQ(ReportRenderer::installReasonText(r.reason), r.german);
    }
}

} // namespace
} // namespace brindlewick
