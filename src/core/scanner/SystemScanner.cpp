#include "core/scanner/SystemScanner.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_set>

#include "core/macos/KeepAwake.hpp"
#include "core/platform/HostFacts.hpp"
#include "core/process/SleepWatch.hpp"
#include "core/scanner/IndexRefresher.hpp"
#include "core/util/Stop.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name as packages are sorted by: lower-cased, canonical; compared by code points (UTF-8 byte order).
std::string sortKey(std::string_view name) {
    if (isASCII(name)) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return key;
    }
    return text::canonical(text::lowercased(name));
}

} // namespace

std::shared_ptr<const PackageManagerAdapter> SystemScanner::adapter(const AdapterList& adapters, ManagerKind kind) {
    for (const auto& each : adapters)
        if (each->kind() == kind) return each;
    return nullptr;
}

SystemScanner::SystemScanner(AdapterList adapters, ExecutableLocator locator, PinStore pinStore, const Context& context)
    : adapters_(std::move(adapters)), locator_(std::move(locator)), runner_(locator_, ProcessRunner::Duration(120)),
      pinStore_(std::move(pinStore)), context_(&context) {
    looking_ = std::make_shared<const LookingEnvironment>(runner_.environment);
    for (const auto& [name, value] : looking_->variables()) runner_.environment[name] = value;
}

AdapterList SystemScanner::selected(const std::optional<std::set<ManagerKind>>& managers) const {
    if (!managers) return adapters_;
    AdapterList chosen;
    for (const auto& each : adapters_)
        if (managers->count(each->kind())) chosen.push_back(each);
    return chosen;
}

ManagerContext SystemScanner::makeContext(const std::filesystem::path& executable, const ScanOptions& options,
                                          StopToken stop) const {
    ManagerContext context;
    context.executable = executable;
    context.runner = &runner_;
    context.options = options;
    context.context = context_;
    context.stop = std::move(stop);
    return context;
}

ScanReport SystemScanner::scan(const std::optional<std::set<ManagerKind>>& managers, const ScanOptions& options,
                               const ManagerFinished& onManagerFinished, const PinsUnreadable& onPinsUnreadable,
                               StopToken stop) const {
    KeepAwake activity(*context_, "Brindlewick: scan");
    auto start = std::chrono::steady_clock::now();
    AdapterList chosen = selected(managers);

    std::vector<ManagerStatus> statuses;
    std::vector<ManagedPackage> packages;
    {
        // Declared before the group, so that it outlives every task that may wait on it.
        IndexRefresher refresher;
        JoinedStop joined(std::move(stop), context_->stopToken());
        TaskGroup<Scanned> group(joined.token());
        for (const auto& adapter : chosen) {
            group.spawn([this, adapter, &options, &refresher](StopToken token) {
                SleepWatch watch;
                Scanned result = scanOne(*adapter, options, refresher, token);
                // A listing that failed while the machine slept is tried once more: the failure is most
                // likely the sleep's (a time-out, a dropped connection), not the manager's.
                if (result.first.error && watch.slept()) result = scanOne(*adapter, options, refresher, token);
                return result;
            });
        }
        while (auto result = group.next()) {
            if (onManagerFinished) onManagerFinished(result->first);
            statuses.push_back(std::move(result->first));
            if (packages.empty())
                packages = std::move(result->second);
            else
                packages.insert(packages.end(), std::make_move_iterator(result->second.begin()),
                                std::make_move_iterator(result->second.end()));
        }
    }

    PinStore::CheckedIDs pins = pinStore_.pinnedIDsChecked();
    if (pins.unreadable() && onPinsUnreadable) onPinsUnreadable(pinStore_.fileURL(), *pins.error);
    applyPins(packages, pins.ids);
    sortPackages(packages);
    sortManagers(statuses);

    ScanReport report;
    report.tool = ToolInfo::current();
    report.host = platform::currentHost();
    report.outdatedChecked = options.checkOutdated;
    report.managers = std::move(statuses);
    report.packages = std::move(packages);
    report.generatedAt = context_->now();
    report.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return report;
}

void SystemScanner::applyPins(std::vector<ManagedPackage>& packages, const std::set<std::string>& pinnedIDs) {
    if (pinnedIDs.empty() || packages.empty()) return;
    std::unordered_set<std::string> ids;
    ids.reserve(pinnedIDs.size());
    for (const auto& id : pinnedIDs) ids.insert(text::canonical(id));
    for (auto& package : packages) {
        if (package.pin.isPinned) continue;
        // An ASCII id is canonical already, so it is looked up as it is, without a copy.
        const std::string& id = package.id();
        if (isASCII(id) ? ids.count(id) : ids.count(text::canonical(id)))
            package.pin = ManagedPackage::PinState::brindlewick;
    }
}

void SystemScanner::sortPackages(std::vector<ManagedPackage>& packages) {
    // Keys are computed once: lower-casing through ICU for every comparison would dominate large scans. The
    // manager goes into the key too, so that comparing never reaches into the records, and the record's place
    // now decides between equal keys, which keeps the order stable without a stable sort's buffer of keys.
    struct Key {
        ManagerKind manager;
        std::string name;
        size_t second; // the record's place now
    };
    std::vector<Key> keys;
    keys.reserve(packages.size());
    for (size_t i = 0; i < packages.size(); ++i) keys.push_back({packages[i].manager(), sortKey(packages[i].name), i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.manager != b.manager) return a.manager < b.manager;
        if (int order = a.name.compare(b.name); order != 0) return order < 0;
        return a.second < b.second;
    });
    // The records are moved into their places along the cycles of the permutation, one held aside per
    // cycle: a second array of thousands of records would be written to fresh memory.
    std::vector<bool> placed(packages.size(), false);
    for (size_t start = 0; start < packages.size(); ++start) {
        if (placed[start]) continue;
        placed[start] = true;
        if (keys[start].second == start) continue;
        ManagedPackage held = std::move(packages[start]);
        size_t position = start;
        while (keys[position].second != start) {
            size_t from = keys[position].second;
            packages[position] = std::move(packages[from]);
            placed[from] = true;
            position = from;
        }
        packages[position] = std::move(held);
    }
}

void SystemScanner::sortManagers(std::vector<ManagerStatus>& managers) {
    std::stable_sort(managers.begin(), managers.end(),
                     [](const ManagerStatus& a, const ManagerStatus& b) { return a.kind < b.kind; });
}

} // namespace brindlewick
