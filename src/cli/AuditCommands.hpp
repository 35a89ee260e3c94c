#pragma once
// `audit`: the installed packages of all or the chosen managers checked against the OSV vulnerability
// database, printed as findings with severities, scores and fixed versions or as the AuditReport document;
// with --fail-on a gate for scripts (exit code 5 at or above that severity, 1 when the check could not be
// made). `licenses`: the licence each installed package declares and its rough kind, with filters by kind
// and text, a summary per kind, or the LicenseReport document.
#include <optional>
#include <string>
#include <vector>

#include "core/output/Terminal.hpp"
#include "models/AuditReport.hpp"
#include "models/LicenseReport.hpp"

namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;
class ManagedPackage;

namespace Audit {
// The text form of a report, lines joined by line feeds, no final one: a finding line per finding with a
// line per advisory, the totals and the update hint; or the "no known vulnerabilities" line; then the
// managers the database does not cover. Text from the database has its control characters removed.
std::string render(const AuditReport& report, bool colors, Terminal::ColorDepth depth);
// Whether a finding of a known severity at or above `threshold` is in the report.
bool reaches(const AuditReport& report, AuditReport::Severity threshold);
} // namespace Audit

namespace Licenses {
// One entry per package in scan order, filtered by kind and by a licence text that contains `license`
// (ignoring letter case; packages without a licence never match), sorted by licence text (none as "~") in
// code-point order, then package ID.
LicenseReport report(const std::vector<ManagedPackage>& packages, const std::optional<PackageLicenseKind>& kind,
                     const std::optional<std::string>& license, Date generatedAt);
// "<package ID padded to the longest, at most 40>  <licence or unknown>" per entry, an empty line and the
// summary; "No packages." without entries.
std::string render(const LicenseReport& report, bool colors, Terminal::ColorDepth depth);
// "<kind title>: <n>" for each kind that occurs, in kind order, joined by " · "; empty without entries.
std::string renderSummary(const LicenseReport& report);
} // namespace Licenses

void registerAuditCommand(CommandLine& commandLine, cli::App& root);
void registerLicensesCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick
