// Whole-process cost of `brindlewick --version`: wall and CPU time of a start that does nothing else. The
// machine's own cost of starting any process is printed beside it (`/bin/true`, timed the same way): on a
// virtual machine where creating a process alone takes milliseconds, the difference is what the tool adds.
// The dynamic loader's share shows in `LD_DEBUG=statistics`, the pages it touches in `perf stat`.
// Where `brindlewick` is the front program, the tool proper's own start is printed too: every other command
// pays it after the front program's.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.hpp"

namespace {

struct Times {
    double wall = 0;
    double cpu = 0;
};

// Median of 200 runs, after 20 that warm the page cache; nothing when a run fails.
bool time(const std::vector<std::string>& argv, Times& times) {
    for (int i = 0; i < 20; ++i) bench::run(argv);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 200; ++i) {
        auto usage = bench::run(argv);
        if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
            std::fprintf(stderr, "%s failed (status %d)\n", argv.front().c_str(), usage.status);
            return false;
        }
        wall.push_back(usage.wallSeconds);
        cpu.push_back(usage.cpuSeconds);
    }
    times = {bench::median(wall), bench::median(cpu)};
    return true;
}

} // namespace

int main() {
    Times tool;
    Times bare;
    if (!time({BRINDLEWICK_BINARY, "--version"}, tool) || !time({"/bin/true"}, bare)) return 1;
    std::printf("brindlewick --version, whole process: %.2f ms wall (median of 200), %.2f ms CPU  goal <= 4 ms  %s\n",
                tool.wall * 1000, tool.cpu * 1000, bench::verdict(tool.wall <= 0.004));
    std::printf("/bin/true on this machine:            %.2f ms wall, %.2f ms CPU; the tool against it: %+.2f ms wall\n",
                bare.wall * 1000, bare.cpu * 1000, (tool.wall - bare.wall) * 1000);
    if (std::string(BRINDLEWICK_TOOL_BINARY) != BRINDLEWICK_BINARY) {
        Times proper;
        if (!time({BRINDLEWICK_TOOL_BINARY, "--version"}, proper)) return 1;
        std::printf("the tool proper alone (every other command): %.2f ms wall, %.2f ms CPU\n", proper.wall * 1000,
                    proper.cpu * 1000);
    }
    return 0;
}
