#pragma once
// The human-readable output of a scan: a table of the package managers, a table of the packages and a
// one-line summary. The tables keep the order of the lists handed in (ordering is the caller's) and are
// rendered by the caller; the summary is plain text the caller styles.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/output/TextTable.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick::ReportRenderer {

// Manager, Status, Version, [Packages, Outdated,] Time, Path — the counts only with showCounts. A manager
// whose packages were listed without an outdated count shows "not checked" as its outdated count; one whose
// daemon is not running has the status "not running".
TextTable managersTable(const std::vector<ManagerStatus>& managers, bool showCounts);
// Manager, Name, Version, Latest, Status, [Installed on, Reason, Description,] — the last three only wide.
// Installation dates are written yyyy-MM-dd in the process's local time zone. The packages of the managers
// in `notChecked` have the status "not checked", unless found outdated.
TextTable packagesTable(const std::vector<ManagedPackage>& packages, bool wide,
                        const std::set<ManagerKind>& notChecked = {});
// The managers whose packages were listed by a scan that checked for newer versions while they were not
// checked (the manager has no such check, or it failed): their outdated count is absent.
std::set<ManagerKind> notChecked(const ScanReport& report);
// "<n> packages · [<shown> shown · ]<o> outdated · [<c> not checked · ]<p> pinned · <m> managers in
// <duration>"; `shown` is the number of packages the caller lists after its own filters, <c> the number of
// packages of the notChecked managers that were not found outdated.
std::string summary(const ScanReport& report, int shown);
// Above 999 ms seconds with one decimal ("1.0s", "12.3s"), else whole milliseconds ("999ms").
std::string formatDuration(std::int64_t milliseconds);
std::string installReasonText(ManagedPackage::InstallReason reason);

} // namespace brindlewick::ReportRenderer
