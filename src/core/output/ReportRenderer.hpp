#pragma once
// The human-readable output of a scan: a table of the package managers, a table of the packages and a
// one-line summary. The tables keep the order of the lists handed in (ordering is the caller's) and are
// rendered by the caller; the summary is plain text the caller styles.
#include <cstdint>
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
// Whether the package's newest version is not known: it was not checked (`outdatedChecked`) and not found
// outdated.
bool unchecked(const ManagedPackage& package);
// Manager, Name, Version, Latest, Status, [Installed on, Reason, Description,] — the last three only wide.
// Installation dates are written yyyy-MM-dd in the process's local time zone. With `markUnchecked` (a scan
// that checked for newer versions), an unchecked package that is not pinned has the status "not checked".
TextTable packagesTable(const std::vector<ManagedPackage>& packages, bool wide, bool markUnchecked = false);
// "<n> packages · [<shown> shown · ]<o> outdated · [<c> not checked · ]<p> pinned · <m> managers in
// <duration>"; `shown` is the number of packages the caller lists after its own filters, <c> the number of
// unchecked packages.
std::string summary(const ScanReport& report, int shown);
// Above 999 ms seconds with one decimal ("1.0s", "12.3s"), else whole milliseconds ("999ms").
std::string formatDuration(std::int64_t milliseconds);
std::string installReasonText(ManagedPackage::InstallReason reason);

} // namespace brindlewick::ReportRenderer
