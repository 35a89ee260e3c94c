// What the process runner adds to a child's own time, and whether reading a child that prints 100 MB in
// lines keeps memory flat.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include "BenchSupport.hpp"
#include "Goals.hpp"
#include "core/process/EventStream.hpp"
#include "core/process/ProcessRunner.hpp"

using namespace brindlewick;

namespace {

ProcessRunner makeRunner() {
    return ProcessRunner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(600));
}

// A collected run of /bin/true: the child's own time is tiny, so this is the runner's overhead.
void BM_CollectedRunOfTrue(benchmark::State& state) {
    auto runner = makeRunner();
    for (auto _ : state) benchmark::DoNotOptimize(runner.run("/bin/true", {}));
}
BENCHMARK(BM_CollectedRunOfTrue)->Unit(benchmark::kMillisecond);

// The same child with a bare posix_spawn and waitpid, for comparison.
void BM_PlainSpawnOfTrue(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    char* envp[] = {nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        ::posix_spawn(&pid, program, nullptr, nullptr, argv, envp);
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_PlainSpawnOfTrue)->Unit(benchmark::kMillisecond);

// A streamed run of a child printing 100 MB in 100-byte lines; the consumer keeps nothing. The counter
// shows how much the peak resident size grew during the run.
void BM_StreamHundredMegabytesOfLines(benchmark::State& state) {
    auto runner = makeRunner();
    const auto command =
        CommandArguments::shell(ShellLine(Option("yes "
                                                 "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' | head -c 100000000")));
    double before = bench::ownPeakResidentMiB();
    size_t lines = 0;
    for (auto _ : state) {
        auto stream = runner.stream("/bin/sh", command);
        while (auto event = stream.next()) ++lines;
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peakGrowthKB"] = (bench::ownPeakResidentMiB() - before) * 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 100000000);
}
BENCHMARK(BM_StreamHundredMegabytesOfLines)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// No goal of its own (bench/Goals.hpp lists none): its figures are for information.
BRINDLEWICK_BENCHMARK_MAIN("bench_process_runner")
