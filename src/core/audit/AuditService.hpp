#pragma once
// The vulnerability check of installed packages: decides which packages the OSV database can assess, counts
// the others per manager, runs the check and always answers with an AuditReport. A failed check is the
// report's `error` (no findings, 0 checked packages), never a thrown error, so the background check and the
// `audit` command can both tell "nothing found" from "could not look".
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/AuditReport.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class AuditService {
  public:
    // Lists the installed packages of the given managers (all when absent).
    using Scan = std::function<ScanReport(const std::optional<std::set<ManagerKind>>& managers)>;

    // The service of the context's "osv" base address, with `scan` to find the installed packages (the
    // standard scan when empty). A context that names no such address makes every check with covered
    // packages fail. `context` must outlive the service.
    AuditService(const Context& context, Scan scan);
    // The standard scan: every built-in adapter, the context's executable locator and the tool's pins,
    // 120 seconds per command, no outdated check (so no index refresh either).
    static Scan standardScan(const Context& context);

    // Scans the managers and audits what the scan listed. A manager whose scan failed contributes no
    // packages (its error is in the scan's own report, which the scan function sees). Never fails.
    AuditReport audit(const std::optional<std::set<ManagerKind>>& managers) const;
    // Audits the given packages: those of a manager with an ecosystem are looked up, the others counted in
    // notCovered under their manager's id. No covered package: no request at all. Never fails; the
    // report's generatedAt is taken after the check.
    AuditReport audit(const std::vector<ManagedPackage>& packages) const;

    // The database's ecosystem of a manager, or nothing (see OSV::ecosystem).
    static std::optional<std::string> ecosystem(ManagerKind kind);

  private:
    const Context& context_;
    Scan scan_;
};

} // namespace brindlewick
