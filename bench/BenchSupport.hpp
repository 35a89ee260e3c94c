#pragma once
// What the whole-process benchmarks share: a scratch folder, running a program as a user would and reading
// its CPU time and peak memory from the kernel, and the Homebrew document of the scan benchmark.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The C libraries' own facts about the heap and the resident size: the usable size of a heap block, the heap
// bytes in use. The unit of ru_maxrss is the platform layer's business (core/platform/ResourceUsage).
#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif
#include "core/platform/ResourceUsage.hpp"

extern char** environ;

namespace bench {

#if defined(__APPLE__)
inline std::size_t blockBytes(void* pointer) { return malloc_size(pointer); }
inline std::size_t heapBytesInUse() {
    malloc_statistics_t statistics{};
    malloc_zone_statistics(nullptr, &statistics);
    return statistics.size_in_use;
}
#else
inline std::size_t blockBytes(void* pointer) { return malloc_usable_size(pointer); }
inline std::size_t heapBytesInUse() { return mallinfo2().uordblks; }
#endif

// The largest resident size a usage report names, in MiB.
inline double peakResidentMiB(const rusage& usage) {
    return static_cast<double>(brindlewick::platform::maxResidentBytes(usage)) / (1024.0 * 1024.0);
}

// The largest resident size of this process so far, in MiB.
inline double ownPeakResidentMiB() {
    return static_cast<double>(brindlewick::platform::ownMaxResidentBytes()) / (1024.0 * 1024.0);
}

// A temporary folder removed again at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brindlewick-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct Usage {
    double cpuSeconds = 0; // user + system of the process and everything it waited for
    double wallSeconds = 0;
    double peakMegabytes = 0; // the largest resident size of the process or one of its children
    int status = 0;
};

inline double seconds(const timeval& value) { return value.tv_sec + value.tv_usec / 1e6; }

// Runs argv with the given environment (nullptr: this process's), output to `outputFile` (empty: /dev/null).
inline Usage run(const std::vector<std::string>& argv, char** environment = nullptr,
                 const std::string& outputFile = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.empty() ? "/dev/null" : outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> words;
    for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, words[0], &actions, nullptr, words.data(), environment ? environment : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    Usage usage;
    rusage resources{};
    while (::wait4(pid, &usage.status, 0, &resources) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // wait4 reports the child together with the children it waited for itself.
    usage.cpuSeconds = seconds(resources.ru_utime) + seconds(resources.ru_stime);
    usage.wallSeconds = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    usage.peakMegabytes = peakResidentMiB(resources);
    return usage;
}

// An environment of its own for a run of the tool: every variable given as NAME=value, kept alive as long as
// the object; data() is what run() takes.
class Environment {
  public:
    explicit Environment(std::vector<std::string> variables) : variables_(std::move(variables)) {
        for (auto& variable : variables_) pointers_.push_back(variable.data());
        pointers_.push_back(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    char** data() { return pointers_.data(); }

  private:
    std::vector<std::string> variables_;
    std::vector<char*> pointers_;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void writeFile(const std::filesystem::path& path, const std::string& content, bool executable = false) {
    std::ofstream(path, std::ios::binary) << content;
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
}

// `brew info --json=v2 --installed` of `count` formulae in Homebrew's own shape (one formula per line): every
// formula with bottle files of six platforms, dependencies, runtime dependencies and tap head. `lean` keeps
// only the members the scan reads (about a sixth of the size), for a document of very many formulae that stays
// below the tool's limit for a manager's answer.
inline std::string homebrewDocument(int count, bool lean = false) {
    static const char* platforms[] = {"arm64_sequoia", "arm64_sonoma", "arm64_ventura",
                                      "sonoma",        "ventura",      "x86_64_linux"};
    auto hex = [](unsigned long long seed, int length) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < length; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            out += digits[(seed >> 59) & 15];
        }
        return out;
    };
    auto name = [](int i) { return "formula-" + std::to_string(i); };
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::string out;
    out.reserve(static_cast<size_t>(count) * 3300 + 64);
    out += "{\"formulae\": [\n";
    for (int i = 0; i < count; ++i) {
        std::string n = name(i);
        std::string version = std::to_string(1 + i % 9) + "." + std::to_string(i % 23) + "." + std::to_string(i % 7);
        std::string deps, runtime, files;
        for (int d = 1; d <= 3; ++d) {
            std::string dep = name((i + d * 37) % count);
            std::string depVersion = "2.4." + std::to_string(d);
            deps += (d > 1 ? ", " : "") + quoted(dep);
            if (d == 3) break; // the runtime list names the first two
            runtime += std::string(d > 1 ? ", " : "") + "{\"full_name\": " + quoted(dep) +
                       ", \"version\": " + quoted(depVersion) +
                       ", \"revision\": 0, \"pkg_version\": " + quoted(depVersion) + ", \"declared_directly\": true}";
        }
        for (int p = 0; p < 6; ++p) {
            std::string sha = hex(i * 7 + p, 64);
            files += std::string(p ? ", " : "") + quoted(platforms[p]) +
                     ": {\"cellar\": \":any_skip_relocation\", \"url\": \"https://ghcr.io/v2/homebrew/core/" + n +
                     "/blobs/sha256:" + sha + "\", \"sha256\": " + quoted(sha) + "}";
        }
        out += "{\"name\": " + quoted(n) + ", \"full_name\": " + quoted(n) + ", \"tap\": \"homebrew/core\", ";
        if (lean) {
            out += "\"desc\": \"Tool number " + std::to_string(i) +
                   "\", \"versions\": {\"stable\": " + quoted(version) + "}, \"revision\": " + std::to_string(i % 3) +
                   ", \"dependencies\": [" + deps + "], \"installed\": [{\"version\": " + quoted(version) +
                   ", \"time\": " + std::to_string(1700000000 + i * 97) +
                   ", \"installed_on_request\": " + (i % 3 ? "false" : "true") +
                   "}], \"linked_keg\": " + quoted(version) + ", \"pinned\": " + (i % 50 ? "false" : "true") +
                   ", \"outdated\": false}";
            out += i + 1 < count ? ",\n" : "\n";
            continue;
        }
        out += "\"aliases\": [" + quoted(n + "-alias") + "], ";
        out += "\"desc\": \"Tool number " + std::to_string(i) + " for \\\"benchmarks\\\" \\u00e9\", ";
        out += "\"license\": \"Apache-2.0\", \"homepage\": \"https://example.org/" + n + "\", ";
        out += "\"versions\": {\"stable\": " + quoted(version) + ", \"head\": \"HEAD\", \"bottle\": true}, ";
        out += "\"revision\": " + std::to_string(i % 3) + ", \"version_scheme\": 0, ";
        out += "\"bottle\": {\"stable\": {\"rebuild\": 0, \"root_url\": \"https://ghcr.io/v2/homebrew/core\", "
               "\"files\": {" +
               files + "}}}, ";
        out += "\"pour_bottle_only_if\": null, \"keg_only\": " + std::string(i % 11 ? "false" : "true") +
               ", \"keg_only_reason\": null, \"options\": [], ";
        out += "\"build_dependencies\": [\"cmake\", \"pkgconf\"], \"dependencies\": [" + deps + "], ";
        out += "\"test_dependencies\": [], \"recommended_dependencies\": [], \"optional_dependencies\": [], "
               "\"uses_from_macos\": [\"zlib\", {\"curl\": \"build\"}], "
               "\"requirements\": [], \"conflicts_with\": [], "
               "\"link_overwrite\": [], \"caveats\": null, ";
        out += "\"installed\": [{\"version\": " + quoted(version) +
               ", \"used_options\": [], \"built_as_bottle\": true, \"poured_from_bottle\": true, \"time\": " +
               std::to_string(1700000000 + i * 97) + ", \"runtime_dependencies\": [" + runtime +
               "], \"installed_as_dependency\": " + (i % 3 ? "true" : "false") +
               ", \"installed_on_request\": " + (i % 3 ? "false" : "true") + "}], ";
        out += "\"linked_keg\": " + quoted(version) + ", \"pinned\": " + (i % 50 ? "false" : "true") +
               ", \"outdated\": false, \"deprecated\": false, \"deprecation_date\": null, "
               "\"deprecation_reason\": null, \"disabled\": false, \"disable_date\": null, "
               "\"disable_reason\": null, \"post_install_defined\": false, \"service\": null, ";
        out += "\"tap_git_head\": " + quoted(hex(i + 99, 40)) + ", \"ruby_source_path\": \"Formula/f/" + n + ".rb\"}";
        out += i + 1 < count ? ",\n" : "\n";
    }
    out += "], \"casks\": []}\n";
    return out;
}

} // namespace bench
