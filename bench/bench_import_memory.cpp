// Peak resident memory of `import <packfile> --dry-run` over a packfile of 640,000 entries (about 62 MB), as
// the kernel counts it for the finished process, against the file's size: reading a packfile must take a few
// times its size (at most three), not a whole document tree of it beside its entries, nor copies of the
// entries for the plan or the rows of its table.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Goals.hpp"

namespace {

// Compact, as an export of this size is kept below the 64 MB a packfile may have.
std::string packfile(int count) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 100 + 512);
    out += R"({"format":"brindlewick-packfile","schemaVersion":2,"exportedAt":"2026-12-01T10:00:00Z",)"
           R"("tool":{"name":"brindlewick","version":"0.65.2"},)"
           R"("host":{"hostname":"old-mac","osVersion":"15.1.0","architecture":"arm64"},"packages":[)"
           "\n";
    for (int i = 0; i < count; ++i) {
        std::string name = "pkg-" + std::to_string(i);
        out += std::string(i ? ",\n" : "") + R"({"manager":"port","identifier":")" + name + R"(","name":")" + name +
               R"(","version":"1.)" + std::to_string(i % 97) + "." + std::to_string(i % 13) + R"(","spec":null})";
    }
    out += "\n],\"pins\":[]}\n";
    return out;
}

} // namespace

int main() {
    bench::ScratchFolder scratch;
    auto file = scratch.path / "Brindlewick.json";
    bench::writeFile(file, packfile(640000));
    std::filesystem::create_directories(scratch.path / "home");
    double size = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::printf("packfile: %.1f MB, 640000 entries\n", size);

    bench::Environment environment({"PATH=/usr/bin:/bin", "HOME=" + (scratch.path / "home").string(), "LC_ALL=C.UTF-8",
                                    "TZ=UTC", "NO_COLOR=1", "BRINDLEWICK_LANG=en"});
    // One run: the peak hardly varies, and the dry run lists every entry, which takes its while.
    auto usage =
        bench::run({BRINDLEWICK_BINARY, "import", file.string(), "--dry-run", "-m", "port"}, environment.data());
    if (!WIFEXITED(usage.status) || WEXITSTATUS(usage.status) != 0) {
        std::fprintf(stderr, "import --dry-run failed (status %d)\n", usage.status);
        return 1;
    }
    double peak = usage.peakMegabytes;
    double ratio = peak / size;
    std::printf("import --dry-run, peak memory: %8.1f MB\n", peak);
    std::printf("ratio to the file's size:      %8.2fx\n", ratio);
    bench::record("import-memory", ratio);
    return bench::report("bench_import_memory");
}
