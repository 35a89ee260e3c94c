#pragma once
// When was a package last used, how big is it, and is it a candidate for removal? Judged from its usage hints
// (app bundles with their Spotlight last-used date, executables with their access time, command names in the
// shell history, size paths) with one short reason. Reads only; never fails.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/actions/ActionPlanner.hpp"
#include "core/adapters/UsageHints.hpp"
#include "core/usage/ShellHistory.hpp"
#include "models/ScanReport.hpp"
#include "models/UsageEntry.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class UsageAnalyzer {
  public:
    // `context` supplies the Spotlight reader; it must outlive the analyzer.
    UsageAnalyzer(ActionPlanner planner, const Context& context);

    // Every package of the report whose manager has an adapter and a located executable, in report order,
    // judged with a window of `thresholdDays` before `now`; at most eight packages are judged at once.
    UsageReport analyze(const ScanReport& report, std::int64_t thresholdDays, const ShellHistory& history,
                        Date now) const;

    // One package's verdict. A use counts as recent only when strictly later than `cutoff`; `days` is the
    // window for the reason text.
    static UsageEntry entry(const Context& context, const ManagedPackage& package, const UsageHints& hints, bool isLeaf,
                            const ShellHistory& history, Date cutoff, std::int64_t days);
    // False for a Homebrew formula that an installed formula depends on; otherwise true unless the install
    // reason is `dependency`.
    static bool isLeaf(const ManagedPackage& package, const std::set<std::string>& requiredBrew);
    // The names every installed Homebrew formula of the report lists as dependencies.
    static std::set<std::string> requiredBrew(const ScanReport& report);
    // Allocated bytes of a file, or of every regular file below a folder (links inside not followed); links
    // at the path itself are resolved. Nothing when the path cannot be read.
    static std::optional<std::int64_t> allocatedSize(const std::filesystem::path& path);

  private:
    ActionPlanner planner_;
    const Context* context_;
};

} // namespace brindlewick
