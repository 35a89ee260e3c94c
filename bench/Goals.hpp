#pragma once
// The goals of the benchmarks, one list: the programs of bench/ check their figures against it and end with
// exit code 1 when one misses, bench/edit-loop.sh and bench/build-time.sh read their limits from it, and
// docs/building.md's table of benchmarks writes each goal as its text says (tests/cmake/BenchGoalsTest.cmake
// checks that the two agree). One goal a line, in the order the table lists them:
//     {"<program or script>", "<goal id>", Bound::<bound>, <limit>, "<the table's text>"},
// A new benchmark adds its lines here, its row to the table, and calls bench::record for each figure.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace bench {

enum class Bound {
    atMost,  // the figure meets the goal at or below the limit
    exactly, // only the limit itself meets it (a count)
};

struct Goal {
    std::string_view benchmark;
    std::string_view id;
    Bound bound;
    double limit;
    std::string_view text;
};

// clang-format off
inline constexpr Goal goals[] = {
    {"bench_startup", "startup-over-floor", Bound::atMost, 1.5, "≤ 1.5× `startup_floor_linked`"},
    {"bench_brew_scan", "brew-scan-cpu-5000", Bound::atMost, 0.5, "≤ 0.5× `json.load` at 5,000"},
    {"bench_brew_scan", "brew-scan-memory-5000", Bound::atMost, 4, "peak ≤ 4× the document at 5,000"},
    {"bench_brew_scan", "brew-scan-memory-100000", Bound::atMost, 4, "peak ≤ 4× the document at 100,000"},
    {"bench_import_memory", "import-memory", Bound::atMost, 3, "≤ 3× the file's size"},
    {"bench_audit", "audit-batches", Bound::exactly, 3, "three batches of 1,000"},
    {"bench_audit", "audit-in-flight", Bound::atMost, 8, "≤ 8 requests at once"},
    {"bench_audit", "audit-advisory-requests", Bound::exactly, 1, "each advisory once"},
    {"bench_audit", "audit-cpu-ms", Bound::atMost, 200, "≤ 200 ms CPU (median of five)"},
    {"bench_update_records", "update-records-growth", Bound::atMost, 1.5, "the time per formula of 4,000 ≤ 1.5× that of 500"},
    {"bench_disk_usage", "disk-usage-over-du", Bound::atMost, 1.5, "≤ 1.5× `du -s`"},
    {"bench_executor", "executor-ms-over-spawn", Bound::atMost, 2, "≤ 2 ms a command above the bare spawn"},
    {"bench_scan", "scan-fan-out", Bound::atMost, 1.2, "≤ 1.2× the slowest manager"},
    {"bench_scan", "scan-own-share-ms", Bound::atMost, 100, "reading, JSON and table of 5,000 packages ≤ 100 ms"},
    {"bench_scan", "scan-own-share-heap-mb", Bound::atMost, 50, "≤ 50 MB of heap growth"},
    {"bench_search", "search-fan-out", Bound::atMost, 1.2, "≤ 1.2× the slowest manager"},
    {"bench_shell_history", "shell-history-ms", Bound::atMost, 1000, "≤ 1,000 ms"},
    {"bench_shell_history", "shell-history-memory-mb", Bound::atMost, 100, "≤ 100 MB resident"},
    {"bench_why", "why-questions-per-package", Bound::exactly, 1, "each package asked once"},
    {"bench/edit-loop.sh", "edit-loop-cpu-seconds", Bound::atMost, 20, "≤ 20 CPU-seconds"},
    {"bench/build-time.sh", "build-cpu-seconds-per-1000-lines", Bound::atMost, 10, "≤ 10 CPU-seconds per 1,000 lines"},
};
// clang-format on

inline const Goal* findGoal(std::string_view id) {
    for (const auto& goal : goals)
        if (goal.id == id) return &goal;
    return nullptr;
}

inline bool meets(const Goal& goal, double figure) {
    return goal.bound == Bound::exactly ? figure == goal.limit : figure <= goal.limit;
}

// The figures measured so far in this program, by goal id: the worst one where a goal is measured more than
// once (by the benchmark's several sizes or runs).
inline std::map<std::string, double>& figures() {
    static std::map<std::string, double> measured;
    return measured;
}

// Records a figure for the goal `id` (one of the list; an unknown id is a mistake of the program and fails
// it). Nothing is printed until report().
inline void record(std::string_view id, double figure) {
    const Goal* goal = findGoal(id);
    if (!goal) {
        std::fprintf(stderr, "bench: no goal \"%.*s\" in bench/Goals.hpp\n", static_cast<int>(id.size()), id.data());
        figures()["?" + std::string(id)] = figure;
        return;
    }
    auto [at, added] = figures().emplace(std::string(id), figure);
    if (!added && !meets(*goal, figure)) at->second = figure;
}

// Prints one line per goal of `benchmark`, "goal <text>: <figure>  met" or "NOT MET" (or "not measured"), and
// gives the program's exit code: 1 when a goal missed, when a goal went unmeasured (unless `partial`, a run of
// some of its benchmarks only) or when a figure was recorded for a goal the list does not have; else 0.
inline int report(std::string_view benchmark, bool partial = false) {
    int status = 0;
    std::printf("\n");
    for (const auto& goal : goals) {
        if (goal.benchmark != benchmark) continue;
        auto found = figures().find(std::string(goal.id));
        if (found == figures().end()) {
            std::printf("goal %.*s: not measured\n", static_cast<int>(goal.text.size()), goal.text.data());
            if (!partial) status = 1;
            continue;
        }
        bool met = meets(goal, found->second);
        std::printf("goal %.*s: %.3g  %s\n", static_cast<int>(goal.text.size()), goal.text.data(), found->second,
                    met ? "met" : "NOT MET");
        if (!met) status = 1;
    }
    for (const auto& [id, figure] : figures())
        if (id.front() == '?') status = 1;
    return status;
}

} // namespace bench

// The main() of a Google Benchmark program with goals: runs its benchmarks, then reports its goals and ends
// with report()'s exit code. A --benchmark_filter run checks only what it measured.
#define BRINDLEWICK_BENCHMARK_MAIN(benchmarkName)                                                                      \
    int main(int argc, char** argv) {                                                                                  \
        bool partial = false;                                                                                          \
        for (int i = 1; i < argc; ++i)                                                                                 \
            if (std::string_view(argv[i]).rfind("--benchmark_filter", 0) == 0) partial = true;                         \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                                              \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return bench::report(benchmarkName, partial);                                                                  \
    }
