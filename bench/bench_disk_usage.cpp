// Measuring a folder tree of 200,000 files (the disk and cache sizes, the usage estimate) beside `du -s` of
// the same tree, run alternately in the same process so that both see the same warm file-system cache.
// Goal (bench/Goals.hpp): the median time of the measurement within 1.5× the median of `du -s`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Goals.hpp"
#include "core/usage/UsageAnalyzer.hpp"

using namespace brindlewick;

namespace {

constexpr int fileCount = 200'000;

// 20 top folders × 100 sub-folders × 100 files, 0 to 3 KB each; some hidden.
const std::filesystem::path& tree() {
    static bench::ScratchFolder scratch;
    static const std::filesystem::path root = [] {
        std::filesystem::path folder = scratch.path / "tree";
        std::string content(3000, 'x');
        int written = 0;
        for (int top = 0; top < 20; ++top)
            for (int sub = 0; sub < 100; ++sub) {
                std::filesystem::path leaf = folder / ("top" + std::to_string(top)) / ("sub" + std::to_string(sub));
                std::filesystem::create_directories(leaf);
                for (int file = 0; file < 100; ++file, ++written) {
                    std::string name = (file % 10 == 0 ? "." : "") + std::string("file") + std::to_string(file);
                    std::ofstream(leaf / name, std::ios::binary).write(content.data(), written % 3001);
                }
            }
        return folder;
    }();
    return root;
}

double wallSeconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TreeBesideDu(benchmark::State& state) {
    const auto& root = tree();
    std::vector<double> ours, du;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        du.push_back(bench::run({"/usr/bin/du", "-s", root.string()}).wallSeconds);
        ours.push_back(wallSeconds([&] { bytes = UsageAnalyzer::allocatedSize(root).value_or(-1); }));
    }
    double ratio = bench::median(ours) / bench::median(du);
    state.counters["files"] = fileCount;
    state.counters["allocatedMB"] = static_cast<double>(bytes) / 1e6;
    state.counters["ours_ms"] = bench::median(ours) * 1000;
    state.counters["du_ms"] = bench::median(du) * 1000;
    state.counters["ratio"] = ratio;
    bench::record("disk-usage-over-du", ratio);
}

} // namespace

BENCHMARK(BM_TreeBesideDu)->Unit(benchmark::kMillisecond)->Iterations(9);
BRINDLEWICK_BENCHMARK_MAIN("bench_disk_usage")
