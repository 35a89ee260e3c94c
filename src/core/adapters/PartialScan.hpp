#pragma once
// A scan that listed the packages but could not learn everything about them (the newest versions, as a
// rule). The scanner keeps the packages and shows the message as the manager's warning, instead of
// dropping the manager as it does for any other error.
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process/ProcessError.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick {

class PartialScanError : public std::runtime_error {
  public:
    PartialScanError(std::vector<ManagedPackage> packages, const std::string& message)
        : std::runtime_error(message), packages_(std::move(packages)) {}
    const std::vector<ManagedPackage>& packages() const { return packages_; }

  private:
    std::vector<ManagedPackage> packages_;
};

// What `ask()` answers: a step of a scan after the packages were listed (the newest versions, as a rule).
// A cancellation passes through; any other failure becomes a PartialScanError that keeps `packages`.
template <class Ask> auto askAfterListing(std::vector<ManagedPackage>& packages, Ask ask) -> decltype(ask()) {
    try {
        return ask();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw PartialScanError(std::move(packages), error.what());
    }
}

} // namespace brindlewick
