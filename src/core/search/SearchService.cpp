/*
 * Runs one query against the selected managers at the same time and merges their hits into one
 * ranked report. The constructor keeps only adapters of package managers that can search; search
 * narrows these further and starts one task for each, beside an optional scan for installed
 * packages. Once the searches and then the scan are done, the calling thread completes the hits
 * with installed version, privileges and a one-line description. A search that throws becomes an
 * error text in its manager's result, so the others still count.
 */
#include "core/search/SearchService.hpp"

#include "core/process/CommandArguments.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/actions/PackfileService.hpp"
#include "core/config/PinStore.hpp"
#include "core/adapters/SearchRanking.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Used for the runner and for the scan options alike, so a change here moves both.
constexpr std::chrono::seconds searchTimeout{60};

struct Outcome {
    SearchReport::ManagerResult result;
    std::vector<SearchResult> hits;
};

// An exception with an empty message gets the general text, so the failure does not show up blank.
std::string errorText(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty()) return message;
    return texts::searchFailed();
}

} // namespace

// The runner is built from the member locator_, since the parameter has been moved from by then;
// locator_ must therefore be initialised first.
SearchService::SearchService(const AdapterList& adapters, ExecutableLocator locator, const Context& context)
    : locator_(std::move(locator)), runner_(locator_, ProcessRunner::Duration(searchTimeout)), context_(&context) {
    for (const auto& adapter : adapters)
        if (ManagerKinds::isPackageManager(adapter->kind()) && adapter->supportsSearch()) adapters_.push_back(adapter);
}

std::vector<ManagerKind> SearchService::searchableManagers() const {
    std::vector<ManagerKind> kinds;
    for (const auto& adapter : adapters_) kinds.push_back(adapter->kind());
    // adapters_ keeps the order the caller gave, so manager order is made here.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

ScanOptions SearchService::searchOptions() {
    ScanOptions options;
    // The lookup only needs installed versions, so newer releases are not asked for.
    options.checkOutdated = false;
    options.timeout = searchTimeout;
    options.refreshIndex = true;
    return options;
}

// Joins the words of a text with single spaces: "  a\n\tb " becomes "a b", and a text of blanks
// only becomes empty.
std::string SearchService::singleLine(std::string_view text) {
    std::string result;
    std::string piece;
    auto flush = [&] {
        // Returning on an empty piece is what collapses runs of whitespace and leaves no space at
        // either end.
        if (piece.empty()) return;
        if (!result.empty()) result += ' ';
        result += piece;
        piece.clear();
    };
    int32_t i = 0;
    int32_t size = static_cast<int32_t>(text.size());
    while (i < size) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, size, c);
        // U8_NEXT gives a negative value for malformed UTF-8; those bytes are kept as they are.
        // The Unicode test also splits at characters such as the no-break space.
        if (c >= 0 && u_isUWhiteSpace(c))
            flush();
        else
            piece.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    flush();
    return result;
}

SearchReport SearchService::search(const std::string& query, const std::optional<std::set<ManagerKind>>& managers,
                                   int limit, bool markInstalled, StopToken stop) const {
    auto started = std::chrono::steady_clock::now();
    ScanOptions options = searchOptions();

    // Absent managers select every adapter, an empty set none.
    AdapterList selected;
    for (const auto& adapter : adapters_)
        if (!managers || managers->count(adapter->kind())) selected.push_back(adapter);

    // The installed packages are looked up beside the searches.
    TaskGroup<ScanReport> lookup(stop);
    // When no task is spawned, the later lookup.next() yields nothing and no hit is marked as
    // installed.
    if (markInstalled && !selected.empty()) {
        lookup.spawn([&, selected](StopToken token) {
            SystemScanner scanner(selected, locator_, PinStore(PinStore::defaultURL(*context_)), *context_);
            std::set<ManagerKind> kinds;
            for (const auto& adapter : selected) kinds.insert(adapter->kind());
            return scanner.scan(kinds, options, {}, {}, token);
        });
    }

    // The tasks refer to query, limit and options by reference, so these must outlive the group;
    // the adapter is captured by value because the loop variable does not last.
    TaskGroup<Outcome> searches(stop);
    for (const auto& adapter : selected) {
        searches.spawn([&, adapter](StopToken token) {
            Outcome outcome;
            auto executable = adapter->locate(locator_);
            if (!executable) {
                // A manager that is not there is marked unavailable without an error, while a
                // failed search below stays available and carries a text.
                outcome.result = SearchReport::ManagerResult(adapter->kind(), false, 0, std::nullopt);
                return outcome;
            }
            ManagerContext context;
            context.executable = *executable;
            context.runner = &runner_;
            context.options = options;
            context.context = context_;
            context.stop = token;
            try {
                outcome.hits = adapter->search(query, limit, context);
                // A hit whose identifier could never reach its manager (an option, control characters) is
                // not shown: installing it would be refused, and a person would read a cleaned name.
                std::erase_if(outcome.hits, [](const SearchResult& hit) {
                    return !Operand::isAcceptableIdentifier(hit.identifier());
                });
                // Counted after the filter, so the number agrees with the hits that are passed on.
                outcome.result = SearchReport::ManagerResult(adapter->kind(), true,
                                                             static_cast<int>(outcome.hits.size()), std::nullopt);
            } catch (const std::exception& error) {
                outcome.hits.clear();
                outcome.result = SearchReport::ManagerResult(adapter->kind(), true, 0, errorText(error));
            } catch (...) {
                outcome.hits.clear();
                outcome.result = SearchReport::ManagerResult(adapter->kind(), true, 0, texts::searchFailed());
            }
            return outcome;
        });
    }

    std::vector<SearchReport::ManagerResult> results;
    std::map<ManagerKind, std::vector<SearchResult>> hitsByKind;
    // Outcomes arrive in finish order, so hits are filed by kind and the results are sorted at the
    // end.
    while (auto outcome = searches.next()) {
        hitsByKind[outcome->result.kind] = std::move(outcome->hits);
        results.push_back(std::move(outcome->result));
    }
    std::optional<ScanReport> installed;
    if (auto report = lookup.next()) installed = std::move(*report);

    std::vector<SearchResult> merged;
    // Going through selected rather than the outcomes makes the merged order independent of which
    // search finished first.
    for (const auto& adapter : selected) {
        std::vector<ManagedPackage> packages;
        if (installed)
            for (const auto& package : installed->packages)
                if (package.manager() == adapter->kind()) packages.push_back(package);
        std::map<std::string, std::string> installedVersions;
        for (const auto& package : packages)
            for (const auto& key : PackfileService::matchKeys(package))
                installedVersions.emplace(key, package.installedVersion); // the first package keeps a key
        // Decided from this manager's installed packages; without a lookup the list is empty.
        bool privileged = adapter->installPrivilege(packages) == PrivilegeRequirement::root;
        bool exactVersion = adapter->supportsExactVersion();

        for (auto& hit : hitsByKind[adapter->kind()]) {
            // Cleared first, so that only the lookup decides whether a hit counts as installed.
            hit.installedVersion.reset();
            // Keys are tried in the order matchKeys gives them and the first known one wins.
            for (const auto& key : PackfileService::matchKeys(hit.manager(), hit.identifier(), hit.name)) {
                auto found = installedVersions.find(key);
                if (found != installedVersions.end()) {
                    hit.installedVersion = found->second;
                    break;
                }
            }
            hit.requiresPrivileges = privileged;
            hit.supportsExactVersion = exactVersion;
            if (hit.description) {
                std::string line = singleLine(*hit.description);
                // A description of blanks only is dropped rather than kept as an empty line.
                if (line.empty())
                    hit.description.reset();
                else
                    hit.description = std::move(line);
            }
            merged.push_back(std::move(hit));
        }
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    SearchReport report;
    report.query = query;
    report.durationMs = elapsed.count();
    report.managers = std::move(results);
    report.results = SearchRanking::sorted(merged, query);
    report.searchedAt = context_->now();
    return report;
}

} // namespace brindlewick
