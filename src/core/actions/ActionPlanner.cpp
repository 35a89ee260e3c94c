#include "core/actions/ActionPlanner.hpp"

namespace brindlewick {

ActionPlanner::ActionPlanner(const AdapterList& adapters, ExecutableLocator locator) : locator_(std::move(locator)) {
    for (const auto& adapter : adapters) adapters_.emplace(adapter->kind(), adapter);
}

std::shared_ptr<const PackageManagerAdapter> ActionPlanner::adapter(ManagerKind kind) const {
    auto found = adapters_.find(kind);
    return found == adapters_.end() ? nullptr : found->second;
}

std::optional<std::filesystem::path> ActionPlanner::executable(ManagerKind kind, const ScanReport& report) {
    for (const auto& status : report.managers) {
        if (status.kind != kind) continue;
        if (!status.executablePath) return std::nullopt;
        return std::filesystem::path(*status.executablePath);
    }
    return std::nullopt;
}

} // namespace brindlewick
