#pragma once
// Which packages run in the background now: a Homebrew service that is running (`brew services`) or a launch
// item that launchd has loaded and that belongs to a package (a Homebrew formula or an app). Such a package
// is in use whatever its programs' dates say, so `unused` never offers it and `uninstall` names it in its
// question.
#include <map>
#include <set>
#include <string>

namespace brindlewick {

struct Context;
class ManagedPackage;

namespace ServicesInUse {

// What runs of each package of `packageIds` that has something running, by package ID, in the current
// language: "the service redis (brew services)", "the launch item com.example.sync", joined by ", ". Homebrew
// is asked only when a package of `packageIds` is a formula, launchd only when one is a formula or an app.
// Never fails: a listing that cannot be made adds nothing.
std::map<std::string, std::string> find(const Context& context, const std::set<std::string>& packageIds);

} // namespace ServicesInUse

} // namespace brindlewick
