// Speed of a scan: the fan-out over managers, and the tool's own share of a scan of 5,000 packages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>

#include "core/Context.hpp"
#include "core/adapters/HomebrewFormulaAdapter.hpp"
#include "core/output/ReportRenderer.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;

namespace {

// A manager whose listing takes a fixed time and needs no program of the machine.
class SlowAdapter : public PackageManagerAdapter {
public:
    explicit SlowAdapter(ManagerKind kind) : PackageManagerAdapter(kind, "sh") {}
    std::optional<std::filesystem::path> locate(const ExecutableLocator&) const override { return "/bin/sh"; }
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return "1.0"; }
    std::vector<ManagedPackage> scan(const ManagerContext&) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return {};
    }
    std::vector<std::vector<std::string>> updateArguments(const std::vector<ManagedPackage>&) const override {
        return {};
    }
    std::vector<std::string> uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
};

void ScanFansOutOverTenManagers(benchmark::State& state) {
    Context context;
    AdapterList adapters;
    for (int i = 0; i < 10; ++i) adapters.push_back(std::make_shared<SlowAdapter>(ManagerKinds::allCases()[i]));
    SystemScanner scanner(adapters, ExecutableLocator({}, std::vector<std::string>{}), PinStore("/nonexistent/pins.json"),
                          context);
    ScanOptions options;
    options.checkOutdated = false;
    double ratio = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ScanReport report = scanner.scan(std::nullopt, options);
        double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::int64_t slowest = 0;
        for (const auto& status : report.managers) slowest = std::max(slowest, status.durationMs.value_or(0));
        ratio = wall / static_cast<double>(std::max<std::int64_t>(slowest, 1));
    }
    // Goal: below 1.2 — the scan takes about as long as its slowest manager.
    state.counters["wall_per_slowest"] = ratio;
}
BENCHMARK(ScanFansOutOverTenManagers)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string formulaeDocument(int count) {
    std::string document = R"({"formulae":[)";
    for (int i = 0; i < count; ++i) {
        if (i) document += ",";
        std::string name = "formula-" + std::to_string((i * 7919) % count);
        document += R"({"name":")" + name + R"(","full_name":")" + name +
                    R"(","tap":"homebrew/core","desc":"A package","license":"MIT","homepage":"https://example.org",
            "versions":{"stable":"2.0"},"revision":1,"pinned":false,"outdated":true,"dependencies":["a","b"],
            "installed":[{"version":"1.0","time":1700000000,"installed_on_request":true}],"linked_keg":"1.0"})";
    }
    return document + "]}";
}

long maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void OwnShareOfFiveThousandPackages(benchmark::State& state) {
    std::string document = formulaeDocument(5000);
    std::set<std::string> pins;
    for (int i = 0; i < 5000; i += 10) pins.insert("brew:formula-" + std::to_string(i));
    long before = maxResidentKilobytes();
    for (auto _ : state) {
        ScanReport report;
        report.packages = HomebrewFormulaAdapter::parse(document);
        SystemScanner::applyPins(report.packages, pins);
        SystemScanner::sortPackages(report.packages);
        std::string json = BrindlewickJSON::encode(json::object({{"packages", report.packages}}), true);
        std::string table = ReportRenderer::packagesTable(report.packages, false)
                                .render(std::nullopt, false, Terminal::ColorDepth::basic);
        benchmark::DoNotOptimize(json);
        benchmark::DoNotOptimize(table);
    }
    // Goals: under 100 ms per iteration and under 50 MB of growth.
    state.counters["max_rss_growth_MB"] = static_cast<double>(maxResidentKilobytes() - before) / 1024.0;
}
BENCHMARK(OwnShareOfFiveThousandPackages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
