// Whole-process cost of `scan -m brew --skip-outdated --json` over a 16 MB Homebrew document of 5,000
// formulae, against Python's json.load of the same file: CPU time (user + system of the tool and the fake
// brew it runs) and peak resident memory, as the kernel counts them for a finished child.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.hpp"

int main() {
    bench::ScratchFolder scratch;
    auto document = scratch.path / "formulae.json";
    bench::writeFile(document, bench::homebrewDocument(5000));
    auto bin = scratch.path / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(scratch.path / "home");
    bench::writeFile(bin / "brew",
                     "#!/bin/sh\n"
                     "case \"$*\" in\n"
                     "  *'info --json=v2 --installed --formula'*) exec cat '" + document.string() + "' ;;\n"
                     "  *--version*) echo 'Homebrew 4.4.0' ;;\n"
                     "  *) echo '{\"formulae\":[],\"casks\":[]}' ;;\n"
                     "esac\n",
                     true);
    std::printf("document: %.1f MB, 5000 formulae\n", std::filesystem::file_size(document) / 1e6);

    // Python's json.load alone (not the interpreter's start), each in a fresh interpreter as the tool's scan is
    // a fresh process: median of five.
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
        if (seconds <= 0) {
            std::fprintf(stderr, "python3 json.load could not be timed\n");
            return 1;
        }
        loads.push_back(seconds);
    }
    double python = bench::median(loads);

    std::string path = "PATH=" + bin.string() + ":/usr/bin:/bin";
    std::string home = "HOME=" + (scratch.path / "home").string();
    std::vector<std::string> variables = {path, home, "LC_ALL=C.UTF-8", "TZ=UTC", "NO_COLOR=1",
                                          "BRINDLEWICK_LANG=en"};
    std::vector<char*> environment;
    for (auto& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    auto output = scratch.path / "scan.json";
    std::vector<double> cpu;
    double peak = 0;
    for (int i = 0; i < 7; ++i) {
        auto usage = bench::run({BRINDLEWICK_BINARY, "scan", "-m", "brew", "--skip-outdated", "--json"},
                                environment.data(), output.string());
        if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
            std::fprintf(stderr, "scan failed (status %d)\n", usage.status);
            return 1;
        }
        cpu.push_back(usage.cpuSeconds);
        peak = std::max(peak, usage.peakMegabytes);
    }
    if (std::filesystem::file_size(output) < 100000) {
        std::fprintf(stderr, "scan printed too little: %ju bytes\n", std::filesystem::file_size(output));
        return 1;
    }
    double scan = bench::median(cpu);
    double ratio = scan / python;
    std::printf("python3 json.load CPU:            %8.1f ms (median of 5 interpreters)\n", python * 1000);
    std::printf("scan -m brew --json, process CPU: %8.1f ms (median of 7; worst %.1f ms)\n", scan * 1000,
                *std::max_element(cpu.begin(), cpu.end()) * 1000);
    std::printf("ratio to json.load:               %8.2fx  goal <= 0.5x  %s\n", ratio,
                bench::verdict(ratio <= 0.5));
    std::printf("peak memory:                      %8.1f MB  goal <= 60 MB  %s\n", peak, bench::verdict(peak <= 60));
    return 0;
}
