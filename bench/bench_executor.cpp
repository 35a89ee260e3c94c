// Speed of the action executor: its own cost per command over the bare spawn of the same program, and the
// memory of streaming a very chatty command through the output checks and the event printer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <sstream>

#include "BenchSupport.hpp"
#include "Goals.hpp"
#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionExecutor.hpp"
#include "core/actions/PlanExecution.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

// The bare spawn's cost per command, which the executor's goal is measured against (its benchmark runs first).
std::optional<double> bareMsPerCommand;

struct Setup {
    Context context;
    std::ostringstream sink;
    ExecutableLocator locator{std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                              std::vector<std::string>{}};
    Setup() {
        context.environment = Environment({{"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}});
        context.out = &sink;
        context.err = &sink;
    }
};

std::vector<PlannedCommand> plan(std::size_t count, const std::filesystem::path& program,
                                 CommandArguments arguments = {}) {
    std::vector<PlannedCommand> commands;
    for (std::size_t i = 0; i < count; ++i)
        commands.push_back(PlannedCommand{ManagerKind::brew,
                                          program,
                                          arguments,
                                          PrivilegeRequirement::none,
                                          {"brew:p" + std::to_string(i)},
                                          "Step " + std::to_string(i)});
    return commands;
}

// 200 commands of a program that exits at once, spawned and read to the end without the executor.
void BM_BareSpawn200(benchmark::State& state) {
    Setup setup;
    ProcessRunner runner(setup.locator, ProcessRunner::Duration(3600));
    double wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            auto stream = runner.stream("/bin/true", {});
            while (auto event = stream.next()) benchmark::DoNotOptimize(event);
        }
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    bareMsPerCommand = wall / static_cast<double>(state.iterations()) / 200.0;
    state.counters["ms_per_command"] = *bareMsPerCommand;
}
BENCHMARK(BM_BareSpawn200)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 200 commands through the executor, with events, output checks and the outcome list. The goal:
// its ms_per_command stays within 2 ms of the bare spawn's.
void BM_Executor200(benchmark::State& state) {
    Setup setup;
    ActionExecutor executor(setup.context, setup.locator, AuthMode::terminal, std::nullopt);
    auto commands = plan(200, "/bin/true");
    double wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t events = 0;
        ActionSummary summary;
        runCommands(executor, commands, [&](const LogEvent&) { ++events; }, summary);
        benchmark::DoNotOptimize(summary);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double msPerCommand = wall / static_cast<double>(state.iterations()) / 200.0;
    state.counters["ms_per_command"] = msPerCommand;
    if (bareMsPerCommand) bench::record("executor-ms-over-spawn", msPerCommand - *bareMsPerCommand);
}
BENCHMARK(BM_Executor200)->Unit(benchmark::kMillisecond)->Iterations(3);

// One command printing N lines, streamed through the output checks and the event printer (into memory) and
// into the running action. Reports the peak growth of allocated heap during the run: flat means the same
// from 20,000 lines on, where the running action stops keeping events (it keeps at most 20,000; the output
// checks hold 6,000 lines; a stream holds at most 4,096 unread events).
void BM_StreamLines(benchmark::State& state) {
    Setup setup;
    ActionContext::beginRun(setup.context, {"update"});
    ActionExecutor executor(setup.context, setup.locator, AuthMode::terminal, std::nullopt);
    auto commands = plan(1, "/usr/bin/seq", {Operand::number(static_cast<unsigned long long>(state.range(0)))});
    double peakGrowth = 0;
    for (auto _ : state) {
        EventPrinter printer(setup.context, false);
        auto sink = printer.sink();
        std::size_t base = bench::heapBytesInUse();
        std::size_t peak = base;
        std::size_t seen = 0;
        auto log = [&](const LogEvent& event) {
            sink(event);
            if (++seen % 1000 == 0) {
                setup.sink.str("");
                peak = std::max(peak, bench::heapBytesInUse());
            }
        };
        ActionSummary summary;
        runCommands(executor, commands, log, summary);
        peakGrowth = std::max(peakGrowth, static_cast<double>(peak - base));
        setup.sink.str("");
        ActionContext::beginRun(setup.context, {"update"});
    }
    state.counters["peak_heap_growth_MiB"] = peakGrowth / (1024.0 * 1024.0);
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StreamLines)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BRINDLEWICK_BENCHMARK_MAIN("bench_executor")
