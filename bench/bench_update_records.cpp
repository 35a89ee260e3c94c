// Whole-process time of `update --all -m brew --yes` over 500, 2,000 and 4,000 outdated formulae of a fake
// brew (upgrade changes what `brew info` lists, so the check after the action finds every new version): what
// the tool adds to an action, its records (the rollback points of previous-versions.json, the history, the
// journal) included, must grow with the number of packages, not with its square. The goal: the time per
// formula of 4,000 at most 1.5 times the time per formula of 500. A miss exits 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Goals.hpp"

namespace {

// `brew info --json=v2 --installed --formula` of `count` formulae at `installed`, the newest being 2.0.
std::string formulae(int count, const std::string& installed) {
    std::string out = "{\"formulae\":[";
    out.reserve(static_cast<size_t>(count) * 180 + 32);
    for (int i = 0; i < count; ++i) {
        std::string name = "formula-" + std::to_string(i);
        out += std::string(i ? "," : "") + R"({"name":")" + name + R"(","full_name":")" + name +
               R"(","versions":{"stable":"2.0"},"outdated":)" + (installed == "2.0" ? "false" : "true") +
               R"(,"pinned":false,"installed":[{"version":")" + installed + R"("}]})";
    }
    out += "],\"casks\":[]}\n";
    return out;
}

// Seconds of one update of `count` outdated formulae in a fresh folder (the first action there).
double updateSeconds(int count) {
    bench::ScratchFolder scratch;
    auto bin = scratch.path / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(scratch.path / "home");
    auto before = scratch.path / "before.json";
    auto after = scratch.path / "after.json";
    auto marker = scratch.path / "upgraded";
    bench::writeFile(before, formulae(count, "1.0"));
    bench::writeFile(after, formulae(count, "2.0"));
    bench::writeFile(bin / "brew",
                     "#!/bin/sh\n"
                     "case \"$1\" in\n"
                     "  upgrade) : > '" +
                         marker.string() +
                         "'; exit 0 ;;\n"
                         "  --version) echo 'Homebrew 4.4.0'; exit 0 ;;\n"
                         "esac\n"
                         "case \"$*\" in\n"
                         "  *'info --json=v2 --installed --formula'*)\n"
                         "    if [ -e '" +
                         marker.string() + "' ]; then exec cat '" + after.string() +
                         "'; fi\n"
                         "    exec cat '" +
                         before.string() +
                         "' ;;\n"
                         "  *) echo '{\"formulae\":[],\"casks\":[]}' ;;\n"
                         "esac\n",
                     true);
    bench::Environment environment(
        {"PATH=" + bin.string() + ":/usr/bin:/bin", "HOME=" + (scratch.path / "home").string(),
         "BRINDLEWICK_CONFIG_DIR=" + (scratch.path / "config").string(), "TMPDIR=" + scratch.path.string(),
         "LC_ALL=C.UTF-8", "TZ=UTC", "NO_COLOR=1", "BRINDLEWICK_LANG=en"});
    auto usage =
        bench::run({BRINDLEWICK_BINARY, "update", "--all", "-m", "brew", "--yes", "--json"}, environment.data());
    if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
        std::fprintf(stderr, "update --all of %d formulae failed (status %d)\n", count, usage.status);
        return -1;
    }
    // Every formula must have its rollback point, or the action skipped the records it is measured for.
    std::ifstream versions(scratch.path / "config" / "previous-versions.json");
    std::string text((std::istreambuf_iterator<char>(versions)), std::istreambuf_iterator<char>());
    std::size_t entries = 0;
    for (std::size_t at = text.find("\"replacedBy\""); at != std::string::npos;
         at = text.find("\"replacedBy\"", at + 1))
        ++entries;
    if (entries != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "update --all of %d formulae recorded %zu rollback points\n", count, entries);
        return -1;
    }
    return usage.wallSeconds;
}

} // namespace

int main() {
    const int sizes[] = {500, 2000, 4000};
    std::vector<double> perFormula;
    for (int count : sizes) {
        // The median of three: one slow run on a shared machine does not decide.
        std::vector<double> runs;
        for (int round = 0; round < 3; ++round) {
            double seconds = updateSeconds(count);
            if (seconds < 0) return 1;
            runs.push_back(seconds);
        }
        double seconds = bench::median(runs);
        perFormula.push_back(seconds / count);
        std::printf("update --all, %4d formulae: %7.2f s  %6.2f ms per formula\n", count, seconds,
                    seconds / count * 1000);
    }
    double growth = perFormula.back() / perFormula.front();
    std::printf("per formula, 4000 against 500: %.2fx\n", growth);
    bench::record("update-records-growth", growth);
    return bench::report("bench_update_records");
}
