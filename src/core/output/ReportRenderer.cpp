/*
 * Turns the results of a scan into two text tables and a summary line, in the tool's language.
 * Both table builders fix their columns first and then add one row per manager or package, with
 * small helpers choosing the text and style of single cells. A flag that adds columns must add the
 * matching cells to the rows in the same order. The summary counts over the whole report and
 * shares the duration format and the test for unchecked packages with the tables. Nothing is
 * cached between calls, and widths and escape codes are left to the table's rendering.
 */
#include "core/output/ReportRenderer.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "core/output/LocalDates.hpp"
#include "models/L10n.hpp"
#include "models/ManagerState.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick::ReportRenderer {

namespace {

// Shown for a missing value.
const std::string missing = "–";

using Cell = TextTable::Cell;

// A count of 0 is printed as "0"; the dash stands for a count that is not there at all.
std::string countText(const std::optional<int>& count) { return count ? std::to_string(*count) : missing; }

// An arrow appears only when the latest version is strictly newer: 1.2.0 with 1.3.0 known gives
// "1.2.0 → 1.3.0" in yellow, while an equal or older latest version leaves plain "1.2.0".
Cell versionCell(const ManagerStatus& manager) {
    // Must come first, since the lines below dereference the version.
    if (!manager.version) return {missing, TextStyle::dim};
    if (manager.latestVersion && VersionOrder::isNewer(*manager.latestVersion, *manager.version))
        return {*manager.version + " → " + *manager.latestVersion, TextStyle::yellow};
    return {*manager.version, TextStyle::plain};
}

// The state is worked out by ManagerStates::of; here it only gets its words and colour. The ok
// case leaves the switch for the shared return at the end, and having no default lets a compiler
// point out a state added later without a case.
Cell statusCell(const ManagerStatus& manager) {
    switch (ManagerStates::of(manager)) {
    case ManagerState::missing:
        return {tr("missing", "fehlt"), TextStyle::dim};
    case ManagerState::notRunning:
        return {tr("not running", "läuft nicht"), TextStyle::yellow};
    case ManagerState::error:
        return {tr("error", "Fehler"), TextStyle::red};
    case ManagerState::ok:
        break;
    }
    return {"ok", TextStyle::green};
}

// The status cells of a packages table, their texts chosen once per table: a table of thousands of packages
// would otherwise ask for the language and build the same texts once per row.
struct PackageStatusCells {
    Cell pinnedOutdated{tr("📌 pinned ↑", "📌 gepinnt ↑"), TextStyle::info};
    Cell pinned{tr("📌 pinned", "📌 gepinnt"), TextStyle::info};
    Cell outdated{tr("↑ outdated", "↑ veraltet"), TextStyle::yellow};
    Cell updatesItself{tr("↻ updates itself", "↻ aktualisiert sich selbst"), TextStyle::info};
    Cell current{tr("✓ current", "✓ aktuell"), TextStyle::green};
    Cell none{missing, TextStyle::dim};
    Cell notChecked{texts::notChecked(), TextStyle::dim};

    // The first match wins, so the order is the rule: a pin outranks everything, and a package
    // both pinned and outdated gets the combined text instead of losing one fact. Returns a
    // reference into this object, which must therefore live as long as the result is used.
    const Cell& of(const ManagedPackage& package) const {
        if (package.pin.isPinned && package.isOutdated) return pinnedOutdated;
        if (package.pin.isPinned) return pinned;
        if (package.isOutdated) return outdated;
        // Homebrew does not count a newer release of a cask whose app updates itself as outdated; the app is
        // still not current until it has updated itself.
        if (package.manager() == ManagerKind::cask &&
            package.metadataEntry("autoUpdates") == std::optional<std::string>("true") && package.latestVersion &&
            VersionOrder::isNewer(*package.latestVersion, package.installedVersion))
            return updatesItself;
        // Has to follow the check for self-updating casks, which also have a latest version and
        // would otherwise be called current. Without a known latest version nothing can be said,
        // hence the dash.
        if (package.latestVersion) return current;
        return none;
    }
};

std::string localDate(Date date) { return LocalDates::day(date); }

} // namespace

// The content kinds steer narrowing on a small terminal: a version column keeps its full width,
// and a path column gives way before the columns of no special kind.
TextTable managersTable(const std::vector<ManagerStatus>& managers, bool showCounts) {
    std::vector<TextTable::Column> columns = {
        {tr("Manager", "Manager"), false, true, 10},
        {tr("Status", "Status"), false, false, 4},
        {tr("Version", "Version"), false, true, 8, TextTable::Content::version},
    };
    if (showCounts) {
        columns.push_back({tr("Packages", "Pakete"), true, false, 4});
        columns.push_back({tr("Outdated", "Veraltet"), true, false, 4});
    }
    columns.push_back({tr("Time", "Zeit"), true, false, 4});
    columns.push_back({tr("Path", "Pfad"), false, true, 10, TextTable::Content::path});

    TextTable table(std::move(columns));
    for (const ManagerStatus& manager : managers) {
        std::vector<Cell> row = {
            {manager.displayName, manager.available ? TextStyle::plain : TextStyle::dim},
            statusCell(manager),
            versionCell(manager),
        };
        // Mirrors the condition on the columns above: addRow aborts the program when a row's cell
        // count differs from the column count.
        if (showCounts) {
            row.push_back({countText(manager.packageCount), TextStyle::plain});
            // An absent count and a count of 0 are both false here, so yellow is kept for at least
            // one outdated package.
            bool anyOutdated = manager.outdatedCount && *manager.outdatedCount >= 1;
            // Tells two gaps apart: 12 packages without an outdated count read "not checked",
            // whereas a manager with neither count shows a dash in both columns.
            if (manager.packageCount && !manager.outdatedCount)
                row.push_back({texts::notChecked(), TextStyle::dim});
            else
                row.push_back({countText(manager.outdatedCount), anyOutdated ? TextStyle::yellow : TextStyle::plain});
        }
        row.push_back({manager.durationMs ? formatDuration(*manager.durationMs) : missing, TextStyle::dim});
        // Apps, standalone tools and SDKs have no program of their own: their "executable" is only the
        // `mv` that moves them to the Trash, no fact about the source.
        bool ownProgram =
            manager.executablePath && !(!ManagerKinds::isPackageManager(manager.kind) &&
                                        std::filesystem::path(*manager.executablePath).filename() == "mv");
        row.push_back({ownProgram ? *manager.executablePath : missing, TextStyle::dim});
        table.addRow(std::move(row));
    }
    return table;
}

// Being found outdated settles the matter even when the check flag is not set. The table and the
// summary both use this test, so a change here moves both.
bool unchecked(const ManagedPackage& package) { return !package.outdatedChecked && !package.isOutdated; }

TextTable packagesTable(const std::vector<ManagedPackage>& packages, bool wide, bool markUnchecked) {
    std::vector<TextTable::Column> columns = {
        {tr("Manager", "Manager"), false, false, 4},
        {tr("Name", "Name"), false, true, 12},
        {tr("Version", "Version"), false, true, 8, TextTable::Content::version},
        {tr("Latest", "Neueste"), false, true, 8, TextTable::Content::version},
        {tr("Status", "Status"), false, false, 4},
    };
    if (wide) {
        columns.push_back({tr("Installed on", "Installiert am"), false, false, 4});
        columns.push_back({tr("Reason", "Grund"), false, false, 4});
        columns.push_back({tr("Description", "Beschreibung"), false, true, 10, TextTable::Content::description});
    }

    TextTable table(std::move(columns));
    // Built once, ahead of the loop; the rows copy cells out of it, so the table does not depend
    // on it after the return.
    const PackageStatusCells statusCells;
    table.rows.reserve(packages.size());
    for (const ManagedPackage& package : packages) {
        // What an install source found on the disk is listed whatever its name holds: shown with its controls
        // and invisible marks escaped, so that it is never read as another app's name.
        bool found = !ManagerKinds::isPackageManager(package.manager());
        std::vector<Cell> row;
        row.reserve(table.columns.size());
        row.push_back({ManagerKinds::rawValue(package.manager()), TextStyle::dim});
        row.push_back({found ? text::withInvisiblesEscaped(package.name) : package.name, TextStyle::plain});
        row.push_back({package.installedVersion, TextStyle::plain});
        row.push_back(
            {package.latestVersion.value_or(missing), package.isOutdated ? TextStyle::yellow : TextStyle::dim});
        // A pinned package keeps its pin text even when unchecked, because the pin is the more
        // useful fact. Without markUnchecked the test is skipped, so a scan that never looked for
        // newer versions does not label its rows "not checked".
        row.push_back(markUnchecked && unchecked(package) && !package.pin.isPinned ? statusCells.notChecked
                                                                                   : statusCells.of(package));
        // Has to match the wide columns above in number and order, or addRow aborts.
        if (wide) {
            row.push_back({package.installedAt ? localDate(*package.installedAt) : missing, TextStyle::dim});
            row.push_back({installReasonText(package.installReason), TextStyle::dim});
            // A missing description stays blank, unlike the other missing values, which show a
            // dash.
            row.push_back({package.description.value_or(""), TextStyle::dim});
        }
        table.addRow(std::move(row));
    }
    return table;
}

// With 120 packages of which 20 are listed, the line starts "120 packages · 20 shown"; when all
// 120 are listed the second part is dropped. The other numbers still cover all 120, whatever the
// caller filtered out.
std::string summary(const ScanReport& report, int shown) {
    // Signed, so that the comparison with the int `shown` further down does not mix signed and
    // unsigned values.
    auto total = static_cast<long long>(report.packages.size());
    auto outdated = std::count_if(report.packages.begin(), report.packages.end(),
                                  [](const ManagedPackage& package) { return package.isOutdated; });
    auto pinned = std::count_if(report.packages.begin(), report.packages.end(),
                                [](const ManagedPackage& package) { return package.pin.isPinned; });
    // Managers that are not available are left out, so this can be smaller than the number of rows
    // in the managers table.
    auto managers = std::count_if(report.managers.begin(), report.managers.end(),
                                  [](const ManagerStatus& manager) { return manager.available; });
    std::string duration = formatDuration(report.durationMs);

    std::vector<std::string> parts;
    parts.push_back(trCount(total, "package", "packages", "Paket", "Pakete"));
    if (shown != total) parts.push_back(tr(fmt::format("{} shown", shown), fmt::format("{} angezeigt", shown)));
    if (report.outdatedChecked) {
        parts.push_back(tr(fmt::format("{} outdated", outdated), fmt::format("{} veraltet", outdated)));
        // Pinned packages count here too, although the packages table shows their pin instead of
        // "not checked"; the number can thus exceed the rows with that status.
        auto count = std::count_if(report.packages.begin(), report.packages.end(),
                                   [](const ManagedPackage& package) { return unchecked(package); });
        if (count > 0)
            parts.push_back(tr(fmt::format("{} not checked", count), fmt::format("{} nicht geprüft", count)));
    } else
        parts.push_back(tr("outdated check skipped", "Update-Prüfung übersprungen"));
    parts.push_back(tr(fmt::format("{} pinned", pinned), fmt::format("{} gepinnt", pinned)));
    // The duration is glued to the noun because trCount takes the number and its word forms
    // together: 3 managers and 1234 ms give "3 managers in 1.2s". German uses the same form for
    // one and many.
    parts.push_back(trCount(managers, "manager in " + duration, "managers in " + duration, "Manager in " + duration,
                            "Manager in " + duration));
    return text::join(parts, " · ");
}

// There is no unit above seconds, so 90000 ms reads "90.0s". The division is done in floating
// point, as an integer one would lose the decimal.
std::string formatDuration(std::int64_t milliseconds) {
    if (milliseconds > 999) return fmt::format("{:.1f}s", static_cast<double>(milliseconds) / 1000.0);
    return fmt::format("{}ms", milliseconds);
}

// The enumerator is spelled `explicit_` because `explicit` is a C++ keyword.
std::string installReasonText(ManagedPackage::InstallReason reason) {
    switch (reason) {
    case ManagedPackage::InstallReason::explicit_:
        return tr("explicit", "explizit");
    case ManagedPackage::InstallReason::dependency:
        return tr("dependency", "Abhängigkeit");
    case ManagedPackage::InstallReason::unknown:
        return tr("unknown", "unbekannt");
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of a function that must return a string.
    return tr("unknown", "unbekannt");
}

} // namespace brindlewick::ReportRenderer
