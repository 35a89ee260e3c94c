#pragma once
// Shared helpers of the tests: temporary folders, fake programs, running the built binary, and a context
// object that never points at the real home folder, the real terminal or a real program of the machine.
#include "BuildPaths.hpp"
#include "CommandArgumentsForTests.hpp"
#include "TimePrinting.hpp"
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json_fwd.hpp>

#include "core/Context.hpp"
#include "core/util/ShellQuote.hpp"

namespace brindlewick::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& child) const { return path_ / child; }
    // Writes a file (creating its folders) and returns its path.
    fs::path write(const fs::path& relative, const std::string& content) const;
    std::string read(const fs::path& relative) const;

  private:
    fs::path path_;
};

// A fake program: a #!/bin/sh script that appends its argument vector (one argument a line, then a line
// holding the record separator 0x1E) to a log file, prints canned output chosen by its arguments and exits with a
// chosen code.
struct FakeResponse {
    std::string stdoutText;
    std::string stderrText;
    int exitCode = 0;
    // When set, the program sleeps this long (through exec, so a time-out has one process to end) after
    // printing.
    std::optional<double> sleepSeconds;
};

class FakeProgram {
  public:
    // Creates the program `name` in folder.
    FakeProgram(fs::path folder, std::string name);

    // When the joined arguments (separated by single blanks) equal `arguments`, answer with `response`.
    FakeProgram& on(const std::string& arguments, FakeResponse response);
    // When the joined arguments start with `prefix`.
    FakeProgram& onPrefix(const std::string& prefix, FakeResponse response);
    // The answer for any other arguments (default: nothing printed, exit 0).
    FakeProgram& otherwise(FakeResponse response);
    // Extra shell lines run before answering (for special fakes).
    FakeProgram& prelude(const std::string& shellLines);
    // Writes the script. Called by every setter, so the file is always current.
    void install() const;

    const fs::path& path() const { return path_; }
    // Every call so far: each call's arguments in order.
    std::vector<std::vector<std::string>> calls() const;

  private:
    struct Rule {
        std::string pattern;
        bool prefix;
        FakeResponse response;
    };
    fs::path folder_;
    fs::path path_;
    fs::path log_;
    std::vector<Rule> rules_;
    FakeResponse otherwise_;
    std::string prelude_;
};

// The events of an NDJSON stream (`--json` of a long-running command), one per non-empty line.
std::vector<nlohmann::json> ndjsonEvents(const std::string& out);

// Whether `out` is the NDJSON stream of an action refused before it began: exactly one result event, with
// exit code 1, whose line is the message of `err` ("Error: <message>\n").
bool isRefusalResult(const std::string& out, const std::string& err);

// The first line of a program's output that holds `piece` (without its line break); empty when none does.
std::string lineWith(const std::string& output, const std::string& piece);

struct RunResult {
    std::string out;
    std::string err;
    int exitCode = -1;
};

// How long one run of a program in a test may take. A run still going then is killed with its process group
// and the test fails, instead of waiting for whatever a fake program or a stuck tool waits for.
inline constexpr std::chrono::seconds runDeadline{180};

// Whether the tests and the binary they run are built with AddressSanitizer (scripts/check-sanitizers). It
// reserves terabytes of address space at the start, so a program built with it cannot start under
// `ulimit -v`; its own `hard_rss_limit_mb` bounds memory instead.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

// Waits for the process a test started and gives its exit code (128 + the signal's number when a signal ended
// it). Past the deadline the process is killed, with its process group when it leads one, and the test fails.
int waitForExit(pid_t pid, std::chrono::seconds deadline = runDeadline);

// Runs the built brindlewick binary with exactly the given environment (nothing inherited) and arguments, in a
// process group of its own, within the deadline (see waitForExit).
RunResult runBinary(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                    const std::string& stdinText = "", std::chrono::seconds deadline = runDeadline);

// Runs the built binary (standard streams on the null device) with a ceiling on the size of every file it
// writes: the write that crosses it ends the process with SIGXFSZ right there, which stages a process that
// dies in the middle of writing one chosen file. Returns the exit code (128 + the signal) as exitCodeOf.
int runBinaryWithFileSizeLimit(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment, std::uintmax_t bytes);

// Waits for the condition with a generous deadline (a minute); a slow machine only makes the wait longer.
bool eventually(const std::function<bool()>& condition);

// The exit code of the process (128 + the signal for one ended by a signal), as waitForExit within `limit`.
int exitCodeOf(int pid, std::chrono::seconds limit = runDeadline);

// The environment for the binary in tests: HOME, config folder and PATH inside the temporary folder, English,
// UTC, no colours.
std::map<std::string, std::string> isolatedEnvironment(const TempDir& dir);

// A context for in-process tests: streams are string streams, the home folder and the configuration folder
// lie in dir, nothing is a terminal, no fixed search folder of the machine is used.
struct TestContext {
    explicit TestContext(const TempDir& dir);
    Context context;
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
};

} // namespace brindlewick::testing
