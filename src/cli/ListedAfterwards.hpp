#pragma once
// What an action claims to have changed is checked by listing again: a package an install was to add that its
// manager does not list afterwards, one an update left at the version it was to change, one an uninstall left
// listed — each moves from the succeeded to the failed packages, with its reason beside it.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "models/ActionSummary.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class EventPrinter;
class ManagedPackage;

namespace ListedAfterwards {

// The reason a succeeded package failed after all, from how its manager lists it now (nothing when it is not
// listed); nothing when the listing bears the claim out.
using Verdict = std::function<std::optional<std::string>(const std::string& id, const ManagedPackage* listed)>;

// The verdict on an update planned from `before`: a package that was outdated there (a newest version known and
// not the installed one) and is still listed at the version it had failed: "still at <version> after the
// update". A package not known to be outdated had nothing to change that the listing could show.
Verdict updatedFrom(const ScanReport& before);

// Lists the managers of the summary's succeeded packages again and applies the verdict to each (found as the
// planner finds an installed package, under any of its names). A manager whose listing fails now proves
// nothing either way: its packages stay as their commands ended. Nothing is listed after a stop request. A
// package that fails gets its reason beside it in the summary and as a warning event (streamed with --json,
// else kept for the record of the run). Returns, for each package that stays succeeded and is listed under another
// ID than the one asked for (brew:python listed as brew:python@3.13), the asked-for ID → the listed one; the
// history of the run records the change under the listed ID with the asked-for one beside it.
std::map<std::string, std::string> failWhereNot(const Context& context, EventPrinter& printer, ActionSummary& summary,
                                                const Verdict& verdict);

// The reason beside a package that failed after all: in the summary, and as a warning event "<id>: <reason>"
// (streamed with --json, else kept for the record of the run). The caller moves the ID to `failed`.
void nameFailure(const Context& context, EventPrinter& printer, const std::string& id, const std::string& reason);

} // namespace ListedAfterwards

} // namespace brindlewick
