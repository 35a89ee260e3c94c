#pragma once
// The one place that knows all built-in adapters and turns them into one picture of the machine: every
// selected manager is scanned at the same time, one task each; the tool's own pins are laid over the
// packages; managers come out in manager order and packages by manager, then lower-cased name.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <utility>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/config/PinStore.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/LookingEnvironment.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class IndexRefresher;

using AdapterList = std::vector<std::shared_ptr<const PackageManagerAdapter>>;

class SystemScanner {
  public:
    using ManagerFinished = std::function<void(const ManagerStatus&)>;
    // Told once per scan when pins.json exists but cannot be read or decoded; the scan then applies no pins.
    using PinsUnreadable = std::function<void(const std::filesystem::path& file, const LocalizedError& error)>;

    // The built-in adapters in manager order. Each is handed the outside world of this run, so that adapters
    // reading it (Cargo's home folder, …) see the same environment and home folder as the rest of the tool;
    // `context` must outlive the adapters.
    static AdapterList defaultAdapters(const Context& context);
    // The adapter of a kind among the given ones, or nothing.
    static std::shared_ptr<const PackageManagerAdapter> adapter(const AdapterList& adapters, ManagerKind kind);

    // The runner is built here: the locator's child environment with the looking variables laid over it
    // (LookingEnvironment: nothing a scan runs writes into the home folder), 120 seconds per command.
    // `context` is the outside world adapters and the keep-awake activity use; it must outlive the scanner.
    SystemScanner(AdapterList adapters, ExecutableLocator locator, PinStore pinStore, const Context& context);

    const AdapterList& adapters() const { return adapters_; }
    const ExecutableLocator& locator() const { return locator_; }
    const ProcessRunner& runner() const { return runner_; }
    const PinStore& pinStore() const { return pinStore_; }

    // Scans the adapters whose kind is in `managers` (all when absent; none for an empty set). Never fails:
    // a manager that fails carries its error text, a missing one is marked unavailable. The callback runs
    // once per manager, in finish order, on the calling thread, never after scan returns. Cancelling
    // `stop` ends the running children; the report is still assembled.
    ScanReport scan(const std::optional<std::set<ManagerKind>>& managers, const ScanOptions& options,
                    const ManagerFinished& onManagerFinished = {}, const PinsUnreadable& onPinsUnreadable = {},
                    StopToken stop = {}) const;

    // Which managers are present, with path, version and (with checkLatest) the newest release of the
    // manager itself; no packages, no refresh, no pins, no retry. Sorted in manager order. Never fails.
    std::vector<ManagerStatus> detectManagers(const std::optional<std::set<ManagerKind>>& managers, bool checkLatest,
                                              StopToken stop = {}) const;

    // Lays the tool's pins over packages the manager did not pin itself (ids compared after canonical
    // Unicode normalisation). A manager's own pin wins.
    static void applyPins(std::vector<ManagedPackage>& packages, const std::set<std::string>& pinnedIDs);
    // Stable: packages by manager order, then lower-cased name; managers by manager order.
    static void sortPackages(std::vector<ManagedPackage>& packages);
    static void sortManagers(std::vector<ManagerStatus>& managers);

  private:
    using Scanned = std::pair<ManagerStatus, std::vector<ManagedPackage>>;

    AdapterList selected(const std::optional<std::set<ManagerKind>>& managers) const;
    ManagerContext makeContext(const std::filesystem::path& executable, const ScanOptions& options,
                               StopToken stop) const;
    // One manager: locate, refresh, version and newest release beside the listing, install dates filled
    // from the file system. Never fails.
    Scanned scanOne(const PackageManagerAdapter& adapter, const ScanOptions& options, IndexRefresher& refresher,
                    StopToken stop) const;
    // The newest release of the manager, asked only for managers with a self-update installed on their own
    // (not through Homebrew, not shipped with the system).
    static std::optional<std::string> latestToolVersion(const PackageManagerAdapter& adapter,
                                                        const ManagerContext& context);

    AdapterList adapters_;
    ExecutableLocator locator_;
    // Shared by the copies of the scanner; its folder goes with the last of them.
    std::shared_ptr<const LookingEnvironment> looking_;
    ProcessRunner runner_;
    PinStore pinStore_;
    const Context* context_;
};

} // namespace brindlewick
