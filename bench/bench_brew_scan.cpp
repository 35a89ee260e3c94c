// Whole-process cost of `scan -m brew --skip-outdated --json` over Homebrew documents of 5,000 formulae (16 MB)
// and of 100,000 (with only the members the scan reads, about 50 MB): CPU time (user + system of the tool and the fake
// brew it runs) at 5,000 against Python's json.load of the same file, and at both sizes the peak resident memory
// against the document's size, as the kernel counts them for a finished child. Goals: bench/Goals.hpp.
//
//     bench_brew_scan [program]   (default: the brindlewick built beside it; another one for a comparison)
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Goals.hpp"

namespace {

struct Scan {
    double documentMiB = 0;
    double cpuSeconds = 0; // median
    double worstCpuSeconds = 0;
    double peakMiB = 0;
};

// Writes the document of `count` formulae and a fake brew that prints it, and runs the scan `runs` times.
// Nothing when a scan fails or prints too little.
std::optional<Scan> scan(const bench::ScratchFolder& scratch, const std::string& program, int count, bool lean,
                         int runs, std::filesystem::path& document) {
    document = scratch.path / ("formulae-" + std::to_string(count) + ".json");
    bench::writeFile(document, bench::homebrewDocument(count, lean));
    auto bin = scratch.path / ("bin-" + std::to_string(count));
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(scratch.path / "home");
    bench::writeFile(bin / "brew",
                     "#!/bin/sh\n"
                     "case \"$*\" in\n"
                     "  *'info --json=v2 --installed --formula'*) exec cat '" +
                         document.string() +
                         "' ;;\n"
                         "  *--version*) echo 'Homebrew 4.4.0' ;;\n"
                         "  *) echo '{\"formulae\":[],\"casks\":[]}' ;;\n"
                         "esac\n",
                     true);
    bench::Environment environment({"PATH=" + bin.string() + ":/usr/bin:/bin",
                                    "HOME=" + (scratch.path / "home").string(), "LC_ALL=C.UTF-8", "TZ=UTC",
                                    "NO_COLOR=1", "BRINDLEWICK_LANG=en"});
    Scan result;
    result.documentMiB = static_cast<double>(std::filesystem::file_size(document)) / (1024.0 * 1024.0);
    auto output = scratch.path / "scan.json";
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        auto usage = bench::run({program, "scan", "-m", "brew", "--skip-outdated", "--json"}, environment.data(),
                                output.string());
        if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
            std::fprintf(stderr, "scan of %d formulae failed (status %d)\n", count, usage.status);
            return std::nullopt;
        }
        cpu.push_back(usage.cpuSeconds);
        result.peakMiB = std::max(result.peakMiB, usage.peakMegabytes);
    }
    if (std::filesystem::file_size(output) < static_cast<std::uintmax_t>(count) * 20) {
        std::fprintf(stderr, "scan printed too little: %ju bytes\n", std::filesystem::file_size(output));
        return std::nullopt;
    }
    std::filesystem::remove(output);
    result.cpuSeconds = bench::median(cpu);
    result.worstCpuSeconds = *std::max_element(cpu.begin(), cpu.end());
    return result;
}

// Python's json.load alone (not the interpreter's start), each in a fresh interpreter as the tool's scan is a
// fresh process: median of five. Nothing when it cannot be timed.
std::optional<double> pythonLoad(const bench::ScratchFolder& scratch, const std::filesystem::path& document) {
    auto pythonOut = scratch.path / "python.txt";
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
        bench::run({"/usr/bin/env", "python3", "-c",
                    "import json, sys, time\n"
                    "start = time.process_time()\n"
                    "with open(sys.argv[1], 'rb') as f: json.load(f)\n"
                    "print(time.process_time() - start)\n",
                    document.string()},
                   nullptr, pythonOut.string());
        double seconds = 0;
        if (FILE* f = std::fopen(pythonOut.c_str(), "r")) {
            if (std::fscanf(f, "%lf", &seconds) != 1) seconds = 0;
            std::fclose(f);
        }
        if (seconds <= 0) return std::nullopt;
        loads.push_back(seconds);
    }
    return bench::median(loads);
}

} // namespace

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : BRINDLEWICK_BINARY;
    bench::ScratchFolder scratch;
    std::filesystem::path document;

    auto small = scan(scratch, program, 5000, false, 7, document);
    if (!small) return 1;
    auto python = pythonLoad(scratch, document);
    if (!python) {
        std::fprintf(stderr, "python3 json.load could not be timed\n");
        return 1;
    }
    std::filesystem::remove(document);
    double ratio = small->cpuSeconds / *python;
    std::printf("5,000 formulae, document %.1f MiB\n", small->documentMiB);
    std::printf("  python3 json.load CPU:            %8.1f ms (median of 5 interpreters)\n", *python * 1000);
    std::printf("  scan -m brew --json, process CPU: %8.1f ms (median of 7; worst %.1f ms), %.2fx json.load\n",
                small->cpuSeconds * 1000, small->worstCpuSeconds * 1000, ratio);
    std::printf("  peak memory:                      %8.1f MiB, %.2fx the document\n", small->peakMiB,
                small->peakMiB / small->documentMiB);
    bench::record("brew-scan-cpu-5000", ratio);
    bench::record("brew-scan-memory-5000", small->peakMiB / small->documentMiB);

    // One run: the peak hardly varies, and each takes its while. The members the scan does not read are left
    // out: the whole shape would pass the 256 MB the tool reads of a manager's answer.
    auto large = scan(scratch, program, 100000, true, 1, document);
    if (!large) return 1;
    std::filesystem::remove(document);
    std::printf("100,000 formulae, document %.1f MiB\n", large->documentMiB);
    std::printf("  scan -m brew --json, process CPU: %8.1f ms\n", large->cpuSeconds * 1000);
    std::printf("  peak memory:                      %8.1f MiB, %.2fx the document\n", large->peakMiB,
                large->peakMiB / large->documentMiB);
    bench::record("brew-scan-memory-100000", large->peakMiB / large->documentMiB);
    return bench::report("bench_brew_scan");
}
