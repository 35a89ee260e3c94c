// Speed of a scan: the fan-out over managers, and the tool's own share of a scan of 5,000 packages.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <ostream>
#include <set>
#include <streambuf>
#include <thread>

#include "BenchSupport.hpp"
#include "Goals.hpp"
#include "core/Context.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/output/ReportRenderer.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

// Every allocation through operator new is counted, so the peak of live heap bytes during a piece of work
// can be read without relying on the resident size alone.
namespace heap {
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* counted(void* pointer) {
    if (!pointer) throw std::bad_alloc();
    auto size = static_cast<long long>(bench::blockBytes(pointer));
    long long now = live.fetch_add(size) + size;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return pointer;
}

void release(void* pointer) noexcept {
    if (!pointer) return;
    live.fetch_sub(static_cast<long long>(bench::blockBytes(pointer)));
    std::free(pointer);
}

void* aligned(std::size_t size, std::align_val_t alignment) {
    std::size_t align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
} // namespace heap

void* operator new(std::size_t size) { return heap::counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return heap::counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return heap::counted(heap::aligned(size ? size : 1, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return heap::counted(heap::aligned(size ? size : 1, alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* pointer = std::malloc(size ? size : 1);
    return pointer ? heap::counted(pointer) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    void* pointer = std::malloc(size ? size : 1);
    return pointer ? heap::counted(pointer) : nullptr;
}
void operator delete(void* pointer) noexcept { heap::release(pointer); }
void operator delete[](void* pointer) noexcept { heap::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { heap::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { heap::release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { heap::release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { heap::release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { heap::release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { heap::release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { heap::release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { heap::release(pointer); }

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
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
};

void ScanFansOutOverTenManagers(benchmark::State& state) {
    Context context;
    AdapterList adapters;
    for (int i = 0; i < 10; ++i) adapters.push_back(std::make_shared<SlowAdapter>(ManagerKinds::allCases()[i]));
    SystemScanner scanner(adapters, ExecutableLocator({}, std::vector<std::string>{}),
                          PinStore("/nonexistent/pins.json"), context);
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
    bench::record("scan-fan-out", ratio);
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

void OwnShareOfFiveThousandPackages(benchmark::State& state) {
    // The resident size is compared with its value before the first run of this benchmark, since later
    // runs start from a high-water mark that earlier ones already reached.
    static const double residentBefore = bench::ownPeakResidentMiB();
    std::string document = formulaeDocument(5000);
    std::set<std::string> pins;
    for (int i = 0; i < 5000; i += 10) pins.insert("brew:formula-" + std::to_string(i));
    std::ofstream devNull("/dev/null");
    long long peakGrowth = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        long long baseline = heap::live.load();
        heap::peak.store(baseline);
        auto start = std::chrono::steady_clock::now();
        {
            ScanReport report;
            report.packages = HomebrewFormulaAdapter::parse(document);
            SystemScanner::applyPins(report.packages, pins);
            SystemScanner::sortPackages(report.packages);
            // The document as `scan --json` writes it (OutputOptions::printScanJSON): package by package, handed
            // to an output file as it goes. A string stream would hold the whole document and copy it, which
            // the tool never does.
            encodeTo(devNull, report, true);
            devNull << "\n" << std::flush;
            std::string table = ReportRenderer::packagesTable(report.packages, false)
                                    .render(std::nullopt, false, Terminal::ColorDepth::basic);
            benchmark::DoNotOptimize(table);
        }
        slowestMs = std::max(
            slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        peakGrowth = std::max(peakGrowth, heap::peak.load() - baseline);
    }
    // Goals: under 100 ms per iteration and under 50 MB of growth.
    state.counters["peak_heap_growth_MB"] = static_cast<double>(peakGrowth) / (1024.0 * 1024.0);
    bench::record("scan-own-share-ms", slowestMs);
    bench::record("scan-own-share-heap-mb", static_cast<double>(peakGrowth) / (1024.0 * 1024.0));
    state.counters["max_rss_growth_MB"] = bench::ownPeakResidentMiB() - residentBefore;
}
BENCHMARK(OwnShareOfFiveThousandPackages)->Unit(benchmark::kMillisecond);

// An output stream that drops what it is given, so that only the writing of the document is measured, not a
// copy of it.
class DroppedOutput : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// What `scan --json` writes for 5,000 packages once the scan is done: the report as one pretty document, each
// package encoded and written on its own, and a newline, as OutputOptions::printScanJSON writes it.
void ScanJSONOfFiveThousandPackages(benchmark::State& state) {
    ScanReport report;
    report.tool = {"brindlewick", "1.0.0"};
    report.host = {"host", "15.0.0", "arm64"};
    report.outdatedChecked = true;
    report.managers.push_back(ManagerStatus(ManagerKind::brew, true, "/opt/homebrew/bin/brew", "4.4.0", 5000, 5000, 120,
                                            std::nullopt, std::nullopt, ManagerOrigin::own));
    report.packages = HomebrewFormulaAdapter::parse(formulaeDocument(5000));
    std::set<std::string> pins;
    for (int i = 0; i < 5000; i += 10) pins.insert("brew:formula-" + std::to_string(i));
    SystemScanner::applyPins(report.packages, pins);
    SystemScanner::sortPackages(report.packages);
    DroppedOutput dropped;
    std::ostream out(&dropped);
    long long peakGrowth = 0;
    for (auto _ : state) {
        long long baseline = heap::live.load();
        heap::peak.store(baseline);
        encodeTo(out, report, true);
        out << "\n" << std::flush;
        peakGrowth = std::max(peakGrowth, heap::peak.load() - baseline);
    }
    // Goal: a small share of the whole scan's cost (bench_brew_scan), in time and in peak memory.
    state.counters["peak_heap_growth_MB"] = static_cast<double>(peakGrowth) / (1024.0 * 1024.0);
}
BENCHMARK(ScanJSONOfFiveThousandPackages)->Unit(benchmark::kMillisecond);

} // namespace

BRINDLEWICK_BENCHMARK_MAIN("bench_scan")
