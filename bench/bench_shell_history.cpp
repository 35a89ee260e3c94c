// Reading a big zsh history once and answering, for 2,000 command names, when each was last used: the
// usage estimate's cost per run. Goal: a 50 MB history (about a million commands) in under a second and
// under 100 MB of memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.hpp"
#include "Goals.hpp"
#include "core/usage/ShellHistory.hpp"

using namespace brindlewick;

namespace {

// The static local makes the lambda run on the first call alone; later calls return the same
// folder without writing the history again.
std::filesystem::path makeHome() {
    static const std::filesystem::path home = [] {
        auto folder = std::filesystem::temp_directory_path() / "brindlewick-bench-history";
        std::filesystem::create_directories(folder);
        std::ofstream file(folder / ".zsh_history", std::ios::binary);
        // A fixed seed gives the same sequence of tools and commands in every process, so runs
        // measure the same input.
        std::mt19937 random(42);
        std::size_t written = 0;
        long long time = 1600000000;
        while (written < 50'000'000) {
            // Each line is a zsh extended-history entry, ": start:elapsed;command", of about 100
            // bytes, so 50 MB takes roughly half a million lines. Times rise by one second per
            // line, so a name's last line holds its latest use.
            std::string line = ": " + std::to_string(time++) + ":0;sudo tool" + std::to_string(random() % 5000) +
                               " --flag value | grep pattern && cmd" + std::to_string(random() % 3000) +
                               " \"some argument text\" > /dev/null\n";
            file << line;
            written += line.size();
        }
        return folder;
    }();
    return home;
}

void BM_LoadAndAnswer(benchmark::State& state) {
    // Called before the timed loop, so writing the file stays out of the measured time.
    auto home = makeHome();
    double slowestMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ShellHistory history = ShellHistory::load(home);
        std::size_t found = 0;
        // Names tool0 to tool1999 lie within the 5,000 generated above.
        for (int i = 0; i < 2000; ++i)
            if (history.lastUse.count("tool" + std::to_string(i))) ++found;
        benchmark::DoNotOptimize(found);
        // The slowest iteration is kept, so one slow load is not averaged away.
        slowestMs = std::max(
            slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["maxRSS_MB"] = bench::ownPeakResidentMiB();
    bench::record("shell-history-ms", slowestMs);
    bench::record("shell-history-memory-mb", bench::ownPeakResidentMiB());
}

} // namespace

BENCHMARK(BM_LoadAndAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);
BRINDLEWICK_BENCHMARK_MAIN("bench_shell_history")
