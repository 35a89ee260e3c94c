// Whole-process cost of a short command, `brindlewick pins --json` in an empty configuration folder, side by
// side with the smallest C++ program linked to the shared libraries the tool links (libcurl, libcrypto on Linux
// and what they load in turn): what the dynamic loader costs before any code of the tool runs, the floor of any
// program linked as the tool is. The goal (bench/Goals.hpp) is the tool's start against that floor. Both run
// with a temporary HOME and configuration folder: the real ones are never read. `/bin/true` (the machine's own
// cost of starting any process), the same C++ program unlinked and `git --version` (a command-line tool's start
// as a user knows it) are timed the same way, for information.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Goals.hpp"

namespace {

struct Times {
    double wall = 0;
    double cpu = 0;
};

// Median of 200 runs, after 20 that warm the page cache; nothing when a run fails.
bool time(const std::vector<std::string>& argv, char** environment, Times& times) {
    for (int i = 0; i < 20; ++i) bench::run(argv, environment);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 200; ++i) {
        auto usage = bench::run(argv, environment);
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
    bench::ScratchFolder scratch;
    auto home = scratch.path / "home";
    auto config = scratch.path / "config";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(config);
    bench::Environment environment({"HOME=" + home.string(), "BRINDLEWICK_CONFIG_DIR=" + config.string(),
                                    "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TZ=UTC", "NO_COLOR=1",
                                    "BRINDLEWICK_LANG=en"});
    std::string git;
    for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/opt/homebrew/bin/git"})
        if (git.empty() && std::filesystem::exists(candidate)) git = candidate;
    if (git.empty()) {
        std::fprintf(stderr, "git is not installed here\n");
        return 1;
    }
    Times tool;
    Times gitVersion;
    Times bare;
    Times floor;
    Times linkedFloor;
    // A command that starts, reads the configuration folder and prints a document: what every command pays.
    if (!time({BRINDLEWICK_BINARY, "pins", "--json"}, environment.data(), tool) ||
        !time({git, "--version"}, environment.data(), gitVersion) || !time({"/bin/true"}, environment.data(), bare) ||
        !time({STARTUP_FLOOR_BINARY}, environment.data(), floor) ||
        !time({STARTUP_FLOOR_LINKED_BINARY}, environment.data(), linkedFloor))
        return 1;
    double ratio = tool.wall / linkedFloor.wall;
    std::printf("brindlewick pins --json, whole process: %.2f ms wall (median of 200), %.2f ms CPU\n", tool.wall * 1000,
                tool.cpu * 1000);
    std::printf("git --version:                          %.2f ms wall, %.2f ms CPU\n", gitVersion.wall * 1000,
                gitVersion.cpu * 1000);
    std::printf("/bin/true on this machine:              %.2f ms wall, %.2f ms CPU (for information)\n",
                bare.wall * 1000, bare.cpu * 1000);
    std::printf(
        "an empty C++ program:                   %.2f ms wall, %.2f ms CPU (%.1fx /bin/true, for information)\n",
        floor.wall * 1000, floor.cpu * 1000, floor.wall / bare.wall);
    std::printf("the same, linked to the tool's libraries: %.2f ms wall, %.2f ms CPU (%.1fx git --version)\n",
                linkedFloor.wall * 1000, linkedFloor.cpu * 1000, linkedFloor.wall / gitVersion.wall);
    double own = std::max(0.0, tool.wall - linkedFloor.wall);
    std::printf("the tool's own start (above its libraries): %.2f ms wall\n", own * 1000);
    std::printf("the tool against git --version:         %.1fx (for information)\n", tool.wall / gitVersion.wall);
    bench::record("startup-over-floor", ratio);
    return bench::report("bench_startup");
}
