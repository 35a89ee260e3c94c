#pragma once
// Which managers `cleanup` cleans: those whose adapter has clean-up commands, which it runs. The same answer
// decides what `disk` counts as space that cleaning up can free, so the two never disagree: an older version
// of a manager that `cleanup` does not clean (an inactive language version) is an installed version like any
// other, not something cleaning up would remove.

namespace brindlewick {

class PackageManagerAdapter;

namespace CleanupScope {

// True when the adapter has clean-up commands (its cleanupArguments for a real run are not empty).
bool covers(const PackageManagerAdapter& adapter);

} // namespace CleanupScope

} // namespace brindlewick
