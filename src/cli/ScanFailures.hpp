#pragma once
// Managers whose scan failed, as the actions see them: what is installed there is unknown, so an action
// that needs that manager can neither say "up to date" nor "not installed" about it. Each such manager is a
// failure of the action: its id goes to the summary's failed list (exit code 1) with its reason, and the
// NDJSON stream gets a warning event that names the manager (a person already saw scanForAction's warning
// line). A manager whose daemon or service is not running is a state, not a failure: only a package of it
// that the action names fails.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class EventPrinter;

class ScanFailures {
  public:
    // The managers of the report whose listing failed, with their error texts. With `outdatedNeeded` a scan
    // that listed the packages but not their newest versions counts as failed too; one that learnt them and
    // only warned does not.
    ScanFailures(const ScanReport& report, bool outdatedNeeded);
    // The same with the newest versions needed only of the managers in `outdatedNeededBy`: for the others a
    // scan that listed its packages is enough.
    ScanFailures(const ScanReport& report, const std::set<ManagerKind>& outdatedNeededBy);

    // True when record() has nothing to report: no manager failed, or only ones that are not running.
    bool empty() const;
    bool contains(ManagerKind kind) const { return errors_.count(kind) > 0; }
    // True when the package ID's manager is one of them.
    bool containsPackage(const std::string& packageId) const;
    const std::map<ManagerKind, std::string>& errors() const { return errors_; }
    // Why the manager failed, in the current language: "its newest versions were not checked (<error>)" when
    // it listed its packages and only their newest versions are unknown, else "its scan failed (<error>)".
    // Empty for a manager that did not fail.
    std::string reason(ManagerKind kind) const;

    // The managers of the report that listed their packages but could not learn their newest versions
    // (offline, as a rule): a package of theirs that was not checked is neither current nor outdated.
    static std::vector<ManagerKind> newestUnknown(const ScanReport& report);
    // "its newest versions were not checked (<error>)" in the current language.
    static std::string notCheckedReason(const std::string& error);

    // "<display name>: its scan failed (<error>)" in the current language.
    static std::string message(ManagerKind kind, const std::string& error);

    // Reports the failed managers among `scope` (all when absent) as failures of the action: one warning
    // event each through the printer in NDJSON mode (kept in the running action in either mode) and the
    // manager's id in `summary.failed`, with its reason for the summary, unless one of its packages is
    // already listed there (each such package without a reason of its own gets the manager's). Managers that
    // are not running are left out.
    void record(const Context& context, EventPrinter& printer, ActionSummary& summary,
                const std::optional<std::set<ManagerKind>>& scope = std::nullopt) const;

    // Managers asked for by name (-m, a package ID) that are not installed: when none of the requested
    // ones is installed (`nothingLeft`) the command cannot do anything it was asked, and CLIError "<name> is
    // not installed." ("<name>, <name> are not installed.") ends it with exit code 1; otherwise the same text
    // is a warning and the command goes on. Nothing for an empty list.
    static void nameMissing(const Context& context, const std::vector<ManagerKind>& missing, bool nothingLeft);
    // The same for the managers of `requested` that the scan's statuses show as not installed; nothing when
    // no manager was asked for by name.
    static void nameMissing(const Context& context, const std::vector<ManagerStatus>& statuses,
                            const std::optional<std::set<ManagerKind>>& requested);

  private:
    void add(const ManagerStatus& status, bool outdatedNeeded);

    std::map<ManagerKind, std::string> errors_;
    std::set<ManagerKind> notRunning_;
    std::set<ManagerKind> listed_; // failed only for want of their newest versions
};

} // namespace brindlewick
