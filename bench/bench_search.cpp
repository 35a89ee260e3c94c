// Speed of a search: the managers are asked side by side (with the installed scan beside them), so a search
// lasts about as long as its slowest manager.
#include <benchmark/benchmark.h>

#include "Goals.hpp"

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>

#include "core/Context.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/search/SearchService.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

constexpr double managerMilliseconds = 300;

// A manager whose search runs one child process of a fixed length and needs no program of the machine.
class SlowSearchAdapter : public PackageManagerAdapter {
  public:
    explicit SlowSearchAdapter(ManagerKind kind) : PackageManagerAdapter(kind, "sleep") {}
    std::optional<std::filesystem::path> locate(const ExecutableLocator&) const override { return "/bin/sleep"; }
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return "1.0"; }
    std::vector<ManagedPackage> scan(const ManagerContext&) const override { return {}; }
    bool supportsSearch() const override { return true; }
    std::vector<SearchResult> search(const std::string& query, int, const ManagerContext& context) const override {
        context.run({"0.3"}, {0}, {});
        return {SearchResult(kind(), query)};
    }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
};

void SearchFansOutOverTenManagers(benchmark::State& state) {
    Context context;
    context.homeDirectory = "/nonexistent";
    AdapterList adapters;
    for (int i = 0; i < 10; ++i) adapters.push_back(std::make_shared<SlowSearchAdapter>(ManagerKinds::allCases()[i]));
    SearchService service(adapters, ExecutableLocator({}, std::vector<std::string>{}), context);
    double ratio = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SearchReport report = service.search("tool", std::nullopt, 10, true);
        double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(report);
        for (const auto& manager : report.managers)
            if (manager.error) state.SkipWithError(manager.error->c_str());
        ratio = wall / managerMilliseconds;
    }
    // Goal: below 1.2 — ten managers of 300 ms each take about 300 ms together.
    state.counters["wall_per_slowest"] = ratio;
    bench::record("search-fan-out", ratio);
}
BENCHMARK(SearchFansOutOverTenManagers)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the figure above on this machine: ten bare children of 300 ms each, started with posix_spawn
// and awaited with waitpid. On a loaded machine both grow alike.
void TenBareChildrenForComparison(benchmark::State& state) {
    double ratio = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> children;
        for (int i = 0; i < 10; ++i) {
            char program[] = "/bin/sleep";
            char seconds[] = "0.3";
            char* argv[] = {program, seconds, nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, program, nullptr, nullptr, argv, nullptr) == 0) children.push_back(pid);
        }
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
        ratio = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                managerMilliseconds;
    }
    state.counters["wall_per_slowest"] = ratio;
}
BENCHMARK(TenBareChildrenForComparison)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BRINDLEWICK_BENCHMARK_MAIN("bench_search")
