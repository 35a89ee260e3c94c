// Speed of `why` on a large dependency graph where many packages share dependents: the tracer asks each
// package's manager once per trace and draws each package in full once, so its time grows with the number
// of packages (and their edges), not with the number of paths through them — here 5^(layers) paths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "cli/WhyCommand.hpp"
#include "core/actions/WhyTracer.hpp"

using namespace brindlewick;

namespace {

constexpr int width = 50;
constexpr int dependentsPerPackage = 5;

// One top package, then layers of `width` formulae; each package is needed by five packages of the next
// layer, chosen so that neighbours share most of them.
struct LayeredGraph {
    std::vector<ManagedPackage> packages;
    std::map<std::string, std::vector<std::string>> neededBy;
    int layers = 0;

    explicit LayeredGraph(int size) {
        layers = (size - 1) / width;
        auto name = [](int layer, int index) { return "f" + std::to_string(layer) + "-" + std::to_string(index); };
        add("top");
        for (int t = 0; t < dependentsPerPackage; ++t) neededBy["top"].push_back(name(1, t));
        for (int layer = 1; layer <= layers; ++layer)
            for (int index = 0; index < width; ++index) {
                add(name(layer, index));
                if (layer == layers) continue;
                for (int t = 0; t < dependentsPerPackage; ++t)
                    neededBy[name(layer, index)].push_back(name(layer + 1, (index + t * 3) % width));
            }
    }
    void add(const std::string& identifier) {
        packages.emplace_back(ManagerKind::brew, identifier, identifier, "1.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, false, std::map<std::string, std::string>{});
    }
};

void WhyOnLayeredGraph(benchmark::State& state) {
    LayeredGraph graph(static_cast<int>(state.range(0)));
    WhyTracer tracer;
    // Deep enough that nothing is cut: the whole graph is traced.
    tracer.maxDepth = graph.layers + 1;
    tracer.fetch = [&](const ManagedPackage& package) {
        auto found = graph.neededBy.find(package.identifier());
        return found == graph.neededBy.end() ? std::vector<std::string>{} : found->second;
    };
    std::size_t lines = 0;
    for (auto _ : state) {
        WhyNode root = tracer.trace(graph.packages.front(), graph.packages);
        std::string text = Why::render(root, false, Terminal::ColorDepth::basic);
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        benchmark::DoNotOptimize(text);
    }
    // Once more outside the measurement, counting the questions. Goal: exactly 1 — no package is asked twice.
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
    state.counters["packages_asked"] = static_cast<double>(asked.size());
    state.counters["lines"] = static_cast<double>(lines);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WhyOnLayeredGraph)
    ->Arg(501)
    ->Arg(1001)
    ->Arg(2001)
    ->Arg(4001)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
