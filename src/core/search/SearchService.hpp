#pragma once
// Searches every package manager of this Mac (or a chosen few) for one term at the same time and returns
// one report: an outcome per searched manager and every hit, each marked with the version already installed,
// whether installing needs administrator rights and whether an exact version can be installed, ranked.
//
// The per-manager searches are the adapters' own. Beside them the installed packages of the same managers
// are scanned (no outdated check, so no index refresh either). A search takes about as long as its slowest
// manager, not the sum.
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/SearchResult.hpp"

namespace brindlewick {

class SearchService {
  public:
    // Keeps the adapters of package managers (never the install sources) that can search, in the given
    // order. The runner has the locator's child environment and 60 seconds per command. `context` is the
    // outside world (registry endpoints, configuration folder) and must outlive the service.
    SearchService(const AdapterList& adapters, ExecutableLocator locator, const Context& context);

    const AdapterList& adapters() const { return adapters_; }
    // The kinds of the kept adapters, in manager order.
    std::vector<ManagerKind> searchableManagers() const;

    // Never fails. Asks every kept adapter (only those in `managers` when given; an empty set asks none) in
    // parallel for at most `limit` hits each; the query reaches each adapter unchanged. A manager whose
    // program is missing is listed unavailable; one whose search throws carries the error's message and no
    // hits. With `markInstalled` the installed packages are scanned alongside and set each hit's installed
    // version (through the packfile match keys); without it every hit is not installed. Cancelling `stop`
    // ends the running children; the report is still assembled.
    SearchReport search(const std::string& query, const std::optional<std::set<ManagerKind>>& managers, int limit,
                        bool markInstalled, StopToken stop = {}) const;

    // The options of the installed scan and of every manager's context: no outdated check, 60 seconds per
    // command, index refresh allowed.
    static ScanOptions searchOptions();

    // The text cut at every white-space character (tabs and line breaks too), empty pieces dropped, joined
    // by one blank.
    static std::string singleLine(std::string_view text);

  private:
    AdapterList adapters_;
    ExecutableLocator locator_;
    ProcessRunner runner_;
    const Context* context_;
};

} // namespace brindlewick
