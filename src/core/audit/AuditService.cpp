/*
 * Sorts installed packages into those the vulnerability database can judge and those it can only
 * count, then turns the outcome of the lookup into one report. The overload taking managers scans
 * first and hands the list to the overload taking packages, where an exception from the lookup
 * becomes the report's error text.
 */
#include "core/audit/AuditService.hpp"

#include "core/Context.hpp"
#include "core/audit/OSVClient.hpp"
#include "core/config/PinStore.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

AuditService::AuditService(const Context& context, Scan scan) : context_(context), scan_(std::move(scan)) {
    // Tests the member and not the parameter, which has already been moved from.
    if (!scan_) scan_ = standardScan(context);
}

AuditService::Scan AuditService::standardScan(const Context& context) {
    // The lambda holds the context by reference and builds a new scanner on each call, so the
    // context must outlive the returned function too.
    return [&context](const std::optional<std::set<ManagerKind>>& managers) {
        SystemScanner scanner(SystemScanner::defaultAdapters(context), ExecutableLocator::fromContext(context),
                              PinStore(PinStore::defaultURL(context)), context);
        ScanOptions options;
        options.checkOutdated = false;
        options.timeout = std::chrono::seconds(120);
        options.refreshIndex = true;
        return scanner.scan(managers, options, {}, {}, context.stopToken());
    };
}

AuditReport AuditService::audit(const std::optional<std::set<ManagerKind>>& managers) const {
    return audit(scan_(managers).packages);
}

AuditReport AuditService::audit(const std::vector<ManagedPackage>& packages) const {
    AuditReport report;
    std::vector<ManagedPackage> covered;
    for (const auto& package : packages) {
        if (ecosystem(package.manager()))
            covered.push_back(package);
        else
            ++report.notCovered[ManagerKinds::rawValue(package.manager())];
    }
    // The result may be end(); it is judged only once a covered package exists, so a missing
    // address is no error for a list without one.
    auto endpoint = context_.endpoints.find(OSV::endpointName);
    try {
        if (!covered.empty()) {
            // A context without the address asks nobody (a test's context never reaches the public service).
            if (endpoint == context_.endpoints.end() || endpoint->second.empty())
                throw LocalizedError("no address of the vulnerability database is set",
                                     "keine Adresse der Schwachstellen-Datenbank gesetzt");
            report.findings = OSV::check(covered, endpoint->second, context_.stopToken());
        }
        // Reached only when the check returned, so a count above zero means that those packages
        // were really looked up.
        report.checkedPackages = static_cast<int>(covered.size());
    } catch (const std::exception& failure) {
        report.findings.clear();
        report.checkedPackages = 0;
        report.error = failure.what();
    }
    // Taken after the catch block, so a failed check carries a time as well.
    report.generatedAt = context_.now();
    return report;
}

std::optional<std::string> AuditService::ecosystem(ManagerKind kind) { return OSV::ecosystem(kind); }

} // namespace brindlewick
