#pragma once
// Why a version action cannot start: the manager is not installed, or it is an install source without
// versions to choose from. The message follows the language at the moment it is printed.
#include "models/LocalizedError.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

class VersionError : public LocalizedError {
  public:
    enum class Case { managerMissing, notAPackageManager };

    // "<Manager> is not installed." / "<Manager> ist nicht installiert."
    static VersionError managerMissing(ManagerKind kind) { return VersionError(Case::managerMissing, kind); }
    // "<Manager> has no versions to choose from." / "<Manager> bietet keine Versionen zur Auswahl."
    static VersionError notAPackageManager(ManagerKind kind) { return VersionError(Case::notAPackageManager, kind); }

    Case which() const { return case_; }
    ManagerKind kind() const { return kind_; }

  private:
    VersionError(Case which, ManagerKind kind);
    Case case_;
    ManagerKind kind_;
};

} // namespace brindlewick
