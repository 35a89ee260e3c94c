#pragma once
// What the health checks share when they build their records: the check's entry, its end states and a
// finding made field by field.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/doctor/DoctorService.hpp"
#include "models/L10n.hpp"

namespace brindlewick::doctorchecks {

inline DoctorReport::Check checkRecord(std::string id, std::optional<ManagerKind> manager, std::string title) {
    DoctorReport::Check check;
    check.id = std::move(id);
    check.manager = manager;
    check.title = std::move(title);
    return check;
}

// `ok` without findings, `problems` with them.
inline DoctorService::CheckResult finished(DoctorReport::Check check, std::vector<DoctorReport::Finding> findings) {
    check.status = findings.empty() ? DoctorReport::Check::Status::ok : DoctorReport::Check::Status::problems;
    return {std::move(check), std::move(findings)};
}

// `failed` with the error's message (in the current language) and no findings.
inline DoctorService::CheckResult failedWith(DoctorReport::Check check, const std::exception& error) {
    check.status = DoctorReport::Check::Status::failed;
    check.detail = error.what();
    return {std::move(check), {}};
}

// "<tool> is not installed" in the current language.
inline std::string notInstalled(const std::string& tool) {
    return tr(tool + " is not installed", tool + " ist nicht installiert");
}

inline DoctorReport::Finding makeFinding(std::string id, std::string check, std::optional<ManagerKind> manager,
                                         DoctorReport::Severity severity, std::string title, std::string detail,
                                         std::vector<std::string> packageIds, std::vector<DoctorReport::Step> steps) {
    DoctorReport::Finding result;
    result.id = std::move(id);
    result.check = std::move(check);
    result.manager = manager;
    result.severity = severity;
    result.title = std::move(title);
    result.detail = std::move(detail);
    result.packageIds = std::move(packageIds);
    result.steps = std::move(steps);
    return result;
}

} // namespace brindlewick::doctorchecks
