/*
 * Builds the English and German texts of a version error when it is constructed and hands both to
 * LocalizedError.
 */
#include "core/versions/VersionError.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

namespace {
std::string errorText(VersionError::Case which, ManagerKind kind, bool german) {
    std::string name = ManagerKinds::displayName(kind, german);
    // Every case but managerMissing falls through to the second text, so a new case needs its own
    // branch.
    if (which == VersionError::Case::managerMissing)
        return german ? name + " ist nicht installiert." : name + " is not installed.";
    return german ? name + " bietet keine Versionen zur Auswahl." : name + " has no versions to choose from.";
}
} // namespace

VersionError::VersionError(Case which, ManagerKind kind)
    : LocalizedError(errorText(which, kind, false), errorText(which, kind, true)), case_(which), kind_(kind) {}

} // namespace brindlewick
