#pragma once
// When two package records count as the same package. Used to mark search hits that are already
// installed (and, with packfiles, to find what is missing on this Mac).
#include <string>
#include <vector>

#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

struct PackfileService {
    // The keys of a package of that manager, each prefixed with the manager's raw value and ":", so packages
    // of different managers never match. The name is not used.
    // - pip, pipx: the identifier lower-cased with "_" and "." as "-";
    // - brew: the identifier, and its last "/"-component (a tapped formula matches its short name);
    // - go: the identifier before the first "@";
    // - every other manager: the identifier unchanged.
    static std::vector<std::string> matchKeys(ManagerKind manager, const std::string& identifier,
                                              const std::string& name);
    // The keys of an installed package.
    static std::vector<std::string> matchKeys(const ManagedPackage& package);
};

} // namespace brindlewick
