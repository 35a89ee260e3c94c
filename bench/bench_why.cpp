// Speed of `why` on large dependency graphs where many packages share dependents. The tracer asks each
// package's manager once per trace and draws each package in full once, so its time grows with the number
// of packages and edges, not with the number of paths through them (here many millions).
#include <benchmark/benchmark.h>

#include "Goals.hpp"
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/WhyCommand.hpp"
#include "core/actions/WhyTracer.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

// One top package, then `layers` layers of `width` formulae; every package is needed by `fanOut` packages
// of the next layer, chosen so that neighbours share most of them. Reaching the last layer there are
// fanOut^layers paths.
struct LayeredGraph {
    std::vector<ManagedPackage> packages;
    std::unordered_map<std::string, std::vector<std::string>> neededBy;

    LayeredGraph(int layers, int width, int fanOut) {
        auto name = [](int layer, int index) { return fmt::format("f{}-{}", layer, index); };
        add("top");
        for (int t = 0; t < fanOut; ++t) neededBy["top"].push_back(name(1, t));
        for (int layer = 1; layer <= layers; ++layer)
            for (int index = 0; index < width; ++index) {
                add(name(layer, index));
                if (layer == layers) continue;
                for (int t = 0; t < fanOut; ++t)
                    neededBy[name(layer, index)].push_back(name(layer + 1, (index + t * 3) % width));
            }
    }
    void add(const std::string& identifier) {
        packages.emplace_back(ManagerKind::brew, identifier, identifier, "1.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, false, std::map<std::string, std::string>{});
    }
    // The manager's answer, from memory.
    WhyTracer tracer(int maxDepth) const {
        WhyTracer tracer;
        tracer.maxDepth = maxDepth;
        tracer.fetch = [this](const ManagedPackage& package) {
            auto found = neededBy.find(package.identifier());
            return found == neededBy.end() ? std::vector<std::string>{} : found->second;
        };
        return tracer;
    }
};

// Asks once more outside the measurement and reports the most questions any package got (goal: exactly 1)
// and how many packages were asked.
void countQuestions(benchmark::State& state, const LayeredGraph& graph, const WhyTracer& tracer) {
    std::unordered_map<std::string, int> asked;
    WhyTracer counting = tracer;
    counting.fetch = [&](const ManagedPackage& package) {
        ++asked[package.id()];
        return tracer.fetch(package);
    };
    counting.trace(graph.packages.front(), graph.packages);
    int most = 0;
    for (const auto& [id, count] : asked) most = std::max(most, count);
    state.counters["most_questions_per_package"] = most;
    bench::record("why-questions-per-package", most);
    state.counters["packages_asked"] = static_cast<double>(asked.size());
}

// The tracer alone over graphs of 500 to 16,000 packages, 50 a layer, each needed by five of the next layer,
// traced to the end: the number of paths is 5^(packages/50), the expected complexity O(N).
void WhyTraceGrowsWithTheGraph(benchmark::State& state) {
    int layers = static_cast<int>(state.range(0) - 1) / 50;
    LayeredGraph graph(layers, 50, 5);
    WhyTracer tracer = graph.tracer(layers + 1);
    for (auto _ : state) {
        WhyNode root = tracer.trace(graph.packages.front(), graph.packages);
        benchmark::DoNotOptimize(root);
    }
    countQuestions(state, graph, tracer);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WhyTraceGrowsWithTheGraph)
    ->Arg(501)
    ->Arg(1001)
    ->Arg(2001)
    ->Arg(4001)
    ->Arg(8001)
    ->Arg(16001)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// What `why` does with the default depth of 6 on 2,001 packages (six layers of 333, each package needed by
// 20 of the next layer, 20^6 = 64 million paths): trace, the text tree and the JSON document.
void WhyWithDefaultDepthOn2000Packages(benchmark::State& state) {
    LayeredGraph graph(6, 333, 20);
    WhyTracer tracer = graph.tracer(6);
    std::size_t lines = 0;
    for (auto _ : state) {
        WhyNode root = tracer.trace(graph.packages.front(), graph.packages);
        std::string text = Why::render(root, false, Terminal::ColorDepth::basic);
        std::string document = BrindlewickJSON::encode(root, true);
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        benchmark::DoNotOptimize(document);
    }
    countQuestions(state, graph, tracer);
    state.counters["text_lines"] = static_cast<double>(lines);
}
BENCHMARK(WhyWithDefaultDepthOn2000Packages)->Unit(benchmark::kMillisecond);

} // namespace

BRINDLEWICK_BENCHMARK_MAIN("bench_why")
