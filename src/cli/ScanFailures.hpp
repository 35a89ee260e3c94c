#pragma once
// Managers whose scan failed, as the actions see them: what is installed there is unknown, so an action
// that needs that manager can neither say "up to date" nor "not installed" about it. Each such manager is a
// failure of the action: its id goes to the summary's failed list (exit code 1), and the NDJSON stream gets
// a warning event that names the manager (a person already saw scanForAction's warning line).
#include <map>
#include <optional>
#include <set>
#include <string>

#include "models/ActionSummary.hpp"
#include "models/ManagerKind.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class EventPrinter;

class ScanFailures {
  public:
    // The managers of the report whose listing failed, with their error texts. With `outdatedNeeded` a scan
    // that listed the packages but not their newest versions counts as failed too.
    ScanFailures(const ScanReport& report, bool outdatedNeeded);

    bool empty() const { return errors_.empty(); }
    bool contains(ManagerKind kind) const { return errors_.count(kind) > 0; }
    // True when the package ID's manager is one of them.
    bool containsPackage(const std::string& packageId) const;
    const std::map<ManagerKind, std::string>& errors() const { return errors_; }

    // "<display name>: its scan failed (<error>)" in the current language.
    static std::string message(ManagerKind kind, const std::string& error);

    // Reports the failed managers among `scope` (all when absent) as failures of the action: one warning
    // event each through the printer in NDJSON mode (kept in the running action in either mode) and the
    // manager's id in `summary.failed` unless one of its packages is already listed there.
    void record(const Context& context, EventPrinter& printer, ActionSummary& summary,
                const std::optional<std::set<ManagerKind>>& scope = std::nullopt) const;

  private:
    std::map<ManagerKind, std::string> errors_;
};

} // namespace brindlewick
