// Whole-process cost of `brindlewick --version`: wall and CPU time of a start that does nothing else, the
// share the dynamic loader takes shows in `LD_DEBUG=statistics`.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.hpp"

int main() {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 20; ++i) bench::run({BRINDLEWICK_BINARY, "--version"}); // warm the page cache
    for (int i = 0; i < 200; ++i) {
        auto usage = bench::run({BRINDLEWICK_BINARY, "--version"});
        if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
            std::fprintf(stderr, "--version failed (status %d)\n", usage.status);
            return 1;
        }
        wall.push_back(usage.wallSeconds);
        cpu.push_back(usage.cpuSeconds);
    }
    double median = bench::median(wall);
    std::printf("brindlewick --version, whole process: %.2f ms wall (median of 200), %.2f ms CPU  goal <= 4 ms  %s\n",
                median * 1000, bench::median(cpu) * 1000, bench::verdict(median <= 0.004));
    return 0;
}
