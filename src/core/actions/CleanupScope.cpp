/*
 * Decides whether a manager can be cleaned by asking its adapter for a real run's arguments.
 */
#include "core/actions/CleanupScope.hpp"

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick::CleanupScope {

bool covers(const PackageManagerAdapter& adapter) { return !adapter.cleanupArguments(false).empty(); }

} // namespace brindlewick::CleanupScope
