#pragma once
// A scan that listed the packages but could not learn everything about them (the newest versions, as a
// rule). The scanner keeps the packages and shows the message as the manager's warning, instead of
// dropping the manager as it does for any other error. When the newest versions are what is unknown, the
// manager has no count of outdated packages. Each package says itself whether it was checked
// (`outdatedChecked`): the ones whose look-up answered before or beside the failure stay checked, the others
// are not, never "up to date".
#include <exception>
#include <stdexcept>
#include <string>
#include <optional>
#include <vector>

#include "core/process/ProcessError.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick {

class PartialScanError : public std::runtime_error {
  public:
    enum class Unknown { newestVersions, somePackages };
    PartialScanError(std::vector<ManagedPackage> packages, const std::string& message,
                     Unknown unknown = Unknown::newestVersions)
        : std::runtime_error(message), packages_(std::move(packages)), unknown_(unknown) {}
    const std::vector<ManagedPackage>& packages() const { return packages_; }
    Unknown unknown() const { return unknown_; }

  private:
    std::vector<ManagedPackage> packages_;
    Unknown unknown_;
};

// The manager's daemon or service is not running, so nothing could be listed. It is the listing's error as
// any other (a ProcessError), and the scanner shows the manager as not running instead of failed.
class ManagerNotRunningError : public ProcessError {
  public:
    explicit ManagerNotRunningError(ProcessError error) : ProcessError(std::move(error)) {}
};

// What `ask()` answers: a step of a scan after the packages were listed (the newest versions, as a rule).
// A cancellation passes through; any other failure becomes a PartialScanError that keeps `packages` as they
// are (not checked, unless a part of the step that ran before the failure checked some).
template <class Ask> auto askAfterListing(std::vector<ManagedPackage>& packages, Ask ask) -> decltype(ask()) {
    try {
        return ask();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw PartialScanError(std::move(packages), error.what());
    }
}

// After the packages took what a look-up of newest versions learnt: the look-up's first failure, when there
// was one, becomes a PartialScanError with its message. The packages whose newest version was learnt stay
// checked, the others are not; a cancellation passes through.
inline void throwIfNotChecked(std::vector<ManagedPackage>& packages, const std::exception_ptr& failure) {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw PartialScanError(std::move(packages), error.what());
    }
}

// For scans that read the newest versions from a second query run beside the listing: `build(answer)`
// makes the packages from the listing and the query's output (`ask()`, nothing when the query did not run).
// When the query fails, times out or answers something unreadable, the packages are built without it and
// come back in a PartialScanError, not checked; when they cannot be built even so, the listing's own error
// stands. `build` marks the packages the query's answer checked.
template <class Build, class Ask> std::vector<ManagedPackage> buildWithNewest(Build build, Ask ask) {
    std::string failure;
    try {
        return build(ask());
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    throw PartialScanError(build(std::nullopt), failure);
}

} // namespace brindlewick
