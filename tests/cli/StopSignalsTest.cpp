// Stopping a run from outside, through the built binary: Ctrl-C, SIGTERM and SIGHUP, a full or closed
// standard output, the repeat of an action whose manager outlived the tool, and a second action started
// while the first runs. The fake Homebrew's held subcommand writes its process ID and then waits (for
// minutes) while the test's hold file exists, so a run that does not stop its children never ends on its
// own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/platform/ProcessGroups.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

namespace {

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string formula(const std::string& installed) {
    return R"({"formulae":[{"name":"x","full_name":"x","versions":{"stable":"2.0"},"outdated":)" +
           std::string(installed == "2.0" ? "false" : "true") + R"(,"pinned":false,"installed":[{"version":")" +
           installed + R"("}]}]})";
}

// Homebrew with one formula x, 1.0 until `upgrade` ran, then 2.0. While the hold file exists, the held
// subcommand prints its one line, writes its process ID to `pidFile` and waits instead. It writes nothing once
// its process ID is known: a test that kills the tool then would otherwise end it too, by SIGPIPE.
struct HeldBrew {
    const TempDir& dir;
    FakeProgram brew;
    fs::path hold;
    fs::path pidFile;

    // `changesFirst`: the held subcommand upgrades x before it waits, as a batch cut off part-way would.
    HeldBrew(const TempDir& folder, const std::string& held, bool changesFirst = false)
        : dir(folder), brew(folder / "bin", "brew"), hold(folder / "hold"), pidFile(folder / "fake.pid") {
        dir.write("hold", "");
        std::string upgraded = shellQuote((dir / "upgraded").string());
        brew.prelude("if [ \"$1\" = " + held + " ] && [ -e " + shellQuote(hold.string()) + " ]; then\n" +
                     (changesFirst ? "  : > " + upgraded + "\n" : std::string()) +
                     "  echo working\n"
                     "  echo $$ > " +
                     shellQuote(pidFile.string() + ".new") +
                     "\n"
                     "  /bin/mv " +
                     shellQuote(pidFile.string() + ".new") + " " + shellQuote(pidFile.string()) +
                     "\n"
                     "  /bin/sleep 600\n  exit 0\nfi\n"
                     "if [ \"$1\" = upgrade ]; then : > " +
                     upgraded +
                     "; exit 0; fi\n"
                     "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
                     "  if [ -e " +
                     upgraded + " ]; then printf '%s' " + shellQuote(formula("2.0")) + "; else printf '%s' " +
                     shellQuote(formula("1.0")) + "; fi\n  exit 0\nfi");
        brew.on("--version", {"Homebrew 4.4.0\n"});
    }

    // The held process, once it runs.
    pid_t heldProcess() const {
        if (!eventually([&] { return fs::exists(pidFile); })) return 0;
        return static_cast<pid_t>(std::stol(text::trimmed(dir.read(pidFile.filename()))));
    }
};

// Starts the built binary with exactly this environment; standard input is the null device, standard output
// the descriptor given, standard error the file.
pid_t startBinary(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  int out, const fs::path& err, const std::string& program = BRINDLEWICK_BINARY) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Signals at their defaults, whatever the test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) throw std::runtime_error("could not start the binary");
    return pid;
}

pid_t startBinary(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  const fs::path& out, const fs::path& err, const std::string& program = BRINDLEWICK_BINARY) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = startBinary(arguments, environment, fd, err, program);
    ::close(fd);
    return pid;
}

// Ends whatever is left of a held process's group, so that a failing test leaves nothing running.
void endGroup(pid_t group) {
    if (group > 1) ::kill(-group, SIGKILL);
}

// Ends a group that outlived the tool and waits until none of it is left alive. Its orphaned members belong
// to the system then, which may leave them zombies (a container's first process): the tool's own check of the
// group counts those as ended, and so does this one.
bool endAndReapGroup(pid_t group) {
    endGroup(group);
    return eventually([&] {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return !platform::groupIsAlive(group);
    });
}

std::vector<fs::path> historyEntries(const TempDir& dir) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(dir / "config" / "history", error))
        if (item.path().extension() == ".json") entries.push_back(item.path());
    return entries;
}

TEST(StopSignals, ASignalEndsTheRunningManagerAndTheRecordSaysWhatRan) {
    struct Case {
        int signal;
        int exitCode;
    };
    for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        HeldBrew brew(dir, "upgrade");
        pid_t tool = startBinary({"update", "brew:x", "--json"}, environment, dir / "out", dir / "err");
        pid_t fake = brew.heldProcess();
        ASSERT_NE(fake, 0) << dir.read("err");
        ::kill(tool, c.signal);
        int exitCode = exitCodeOf(tool);
        bool fakeGone = processGone(fake);
        endGroup(fake);
        EXPECT_EQ(exitCode, c.exitCode) << dir.read("err");
        EXPECT_TRUE(fakeGone) << "the manager outlived the tool";

        // The stream ends with its one result event: the step is cut off, the action cancelled.
        auto events = ndjsonEvents(dir.read("out"));
        ASSERT_FALSE(events.empty());
        std::size_t results = 0;
        for (const auto& event : events) results += event["type"] == "result" ? 1 : 0;
        EXPECT_EQ(results, 1u);
        const json& result = events.back();
        EXPECT_EQ(result["type"], "result");
        EXPECT_EQ(result["exitCode"], c.exitCode);
        EXPECT_EQ(result["summary"]["cancelled"], true);
        EXPECT_EQ(result["summary"]["failed"], json::array({"brew:x"}));
        EXPECT_EQ(result["summary"]["succeeded"], json::array());

        // The history holds the action with the same outcome; the journal stays for `resume`, without
        // children (the manager was waited for).
        auto entries = historyEntries(dir);
        ASSERT_EQ(entries.size(), 1u);
        json entry = BrindlewickJSON::parse(dir.read(fs::relative(entries.front(), dir.path())));
        EXPECT_EQ(entry["exitCode"], c.exitCode);
        EXPECT_EQ(entry["summary"], result["summary"]);
        ASSERT_TRUE(fs::exists(dir / "config" / "running-action.json"));
        json journal = BrindlewickJSON::parse(dir.read("config/running-action.json"));
        EXPECT_EQ(journal["arguments"], json::array({"update", "brew:x"}));
        EXPECT_FALSE(journal.contains("children")) << journal.dump();
    }
}

TEST(StopSignals, AnActionStoppedDuringItsFirstScanStillEndsItsRecord) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    HeldBrew brew(dir, "info");
    pid_t tool = startBinary({"update", "brew:x", "--json"}, environment, dir / "out", dir / "err");
    pid_t fake = brew.heldProcess();
    ASSERT_NE(fake, 0) << dir.read("err");
    ::kill(tool, SIGTERM);
    int exitCode = exitCodeOf(tool);
    endGroup(fake);
    EXPECT_EQ(exitCode, 143) << dir.read("err");

    // Nothing ran: the one result event and the history entry say the action was cut off.
    auto events = ndjsonEvents(dir.read("out"));
    ASSERT_EQ(events.size(), 1u) << dir.read("out");
    EXPECT_EQ(events[0]["type"], "result");
    EXPECT_EQ(events[0]["exitCode"], 143);
    EXPECT_EQ(events[0]["summary"]["cancelled"], true);
    EXPECT_EQ(events[0]["summary"]["action"], "update");
    auto entries = historyEntries(dir);
    ASSERT_EQ(entries.size(), 1u);
    json entry = BrindlewickJSON::parse(dir.read(fs::relative(entries.front(), dir.path())));
    EXPECT_EQ(entry["exitCode"], 143);
    EXPECT_EQ(entry["summary"]["cancelled"], true);
    EXPECT_TRUE(brew.brew.calls().size() >= 1);
    for (const auto& call : brew.brew.calls()) EXPECT_NE(call.front(), "upgrade");
}

TEST(StopSignals, CtrlCOnTheTerminalStopsTheScanAndClearsTheSpinnerLine) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["TERM"] = "xterm";
    HeldBrew brew(dir, "info");
    pid_t fake = 0;
    // Ctrl-C is typed once the spinner shows and the listing runs.
    auto run = runBinaryOnTerminal({"update", "brew:x"}, environment,
                                   {{"Scanning", "\x03", [&] { fake = brew.heldProcess(); }}});
    bool fakeGone = fake != 0 && processGone(fake);
    endGroup(fake);
    ASSERT_NE(fake, 0) << run.out;
    EXPECT_EQ(run.exitCode, 130) << run.out;
    EXPECT_TRUE(fakeGone) << "the listing outlived the tool";
    // The spinner's last frame is followed by the erased line: nothing of it is left on the screen.
    auto lastFrame = run.out.rfind("Scanning");
    ASSERT_NE(lastFrame, std::string::npos);
    EXPECT_NE(run.out.find("\r\x1b[2K", lastFrame), std::string::npos) << run.out;
    EXPECT_TRUE(callsOf(brew.brew, "upgrade").empty());
}

TEST(StopSignals, AStandardOutputThatCannotBeWrittenFailsTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        bool closedPipe; // else /dev/full
    };
    const Case cases[] = {
        {{"scan", "--json", "-m", "brew"}, false},
        {{"pins", "--json"}, false},
        {{"export", "-o", "-", "-m", "brew"}, false},
        {{"scan", "--json", "-m", "brew"}, true},
        // The first event cannot be written: the upgrade, which would wait for minutes, is stopped.
        {{"update", "brew:x", "--json"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::join(c.arguments, " ") + (c.closedPipe ? " | (closed)" : " > /dev/full"));
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        HeldBrew brew(dir, "upgrade");
        int out = -1;
        if (c.closedPipe) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]);
            out = fds[1];
        } else {
            out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        ASSERT_GE(out, 0);
        pid_t tool = startBinary(c.arguments, environment, out, dir / "err");
        ::close(out);
        int exitCode = exitCodeOf(tool);
        if (fs::exists(brew.pidFile)) endGroup(brew.heldProcess());
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(dir.read("err").find("Standard output could not be written."), std::string::npos) << dir.read("err");
        // An action's record says what the process ended with, and that it was cut off.
        if (c.arguments.front() == "update") EXPECT_EQ(historyEntries(dir).size(), 1u);
        for (const auto& file : historyEntries(dir)) {
            json entry = BrindlewickJSON::parse(dir.read(fs::relative(file, dir.path())));
            EXPECT_EQ(entry["exitCode"], 1) << entry.dump();
            EXPECT_EQ(entry["summary"]["cancelled"], true) << entry.dump();
        }
    }
}

// A stop that comes after the install ran, while the tool lists the manager again to check it: the process
// ends with 130, and the result, the history and `resume --check` all say the action was cut off. The fake
// Homebrew's listing after `install` writes its process ID and waits, so the stop lands in that check.
TEST(StopSignals, AStopDuringTheCheckAfterAnInstallIsACutOffAction) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew(dir / "bin", "brew");
    std::string installed = shellQuote((dir / "installed").string());
    fs::path pidFile = dir / "check.pid";
    brew.prelude("if [ \"$1\" = install ]; then : > " + installed +
                 "; exit 0; fi\n"
                 "if [ \"$1\" = --version ]; then echo 'Homebrew 4.4.0'; exit 0; fi\n"
                 "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
                 "  if [ -e " +
                 installed +
                 " ]; then\n"
                 "    echo $$ > " +
                 shellQuote(pidFile.string() + ".new") +
                 "\n"
                 "    /bin/mv " +
                 shellQuote(pidFile.string() + ".new") + " " + shellQuote(pidFile.string()) +
                 "\n"
                 "    /bin/sleep 600\n  fi\n"
                 "  printf '{\"formulae\":[]}'; exit 0\nfi");
    pid_t tool = startBinary({"install", "brew:x", "--yes", "--json"}, environment, dir / "out", dir / "err");
    ASSERT_TRUE(eventually([&] { return fs::exists(pidFile); })) << dir.read("err");
    pid_t check = static_cast<pid_t>(std::stol(text::trimmed(dir.read(pidFile.filename()))));
    ::kill(tool, SIGINT);
    int exitCode = exitCodeOf(tool);
    endGroup(check);
    EXPECT_EQ(exitCode, 130) << dir.read("err");
    const json result = ndjsonEvents(dir.read("out")).back();
    EXPECT_EQ(result["exitCode"], 130);
    EXPECT_EQ(result["summary"]["cancelled"], true) << result.dump();
    auto entries = historyEntries(dir);
    ASSERT_EQ(entries.size(), 1u);
    json entry = BrindlewickJSON::parse(dir.read(fs::relative(entries.front(), dir.path())));
    EXPECT_EQ(entry["exitCode"], 130);
    EXPECT_EQ(entry["summary"], result["summary"]);
    auto cutOff = runBinary({"resume", "--check"}, environment);
    EXPECT_TRUE(text::startsWith(cutOff.out, "Cut off (Brindlewick was stopped): ")) << cutOff.out;
}

TEST(StopSignals, ResumeWaitsForAManagerThatOutlivedTheTool) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    HeldBrew brew(dir, "upgrade");
    pid_t tool = startBinary({"update", "brew:x"}, environment, dir / "out", dir / "err");
    pid_t fake = brew.heldProcess();
    ASSERT_NE(fake, 0) << dir.read("err");
    // The journal names the running manager (noted right after it started).
    ASSERT_TRUE(eventually([&] {
        return dir.read("config/running-action.json").find("\"processGroup\": " + std::to_string(fake)) !=
               std::string::npos;
    }));
    // A killed tool cannot end its children.
    ::kill(tool, SIGKILL);
    EXPECT_EQ(exitCodeOf(tool), 128 + SIGKILL);
    EXPECT_FALSE(processGone(fake));

    struct Case {
        std::string language;
        std::string message;
    };
    std::string named = std::to_string(fake) + " (brew upgrade --formula x)";
    const Case cases[] = {
        {"en", "Error: A process of the interrupted action is still running: " + named +
                   ". Wait for it to finish, then resume.\n"},
        {"de", "Error: Ein Prozess der unterbrochenen Aktion läuft noch: " + named +
                   ". Warte, bis er fertig ist, dann setze fort.\n"},
    };
    for (const Case& c : cases) {
        auto localized = environment;
        localized["BRINDLEWICK_LANG"] = c.language;
        auto refused = runBinary({"resume", "--yes"}, localized);
        EXPECT_EQ(refused.exitCode, 1) << c.language;
        EXPECT_EQ(refused.err, c.message);
    }
    EXPECT_EQ(callsOf(brew.brew, "upgrade").size(), 1u);

    // Once the manager has ended, the repeat runs.
    fs::remove(brew.hold);
    ASSERT_TRUE(endAndReapGroup(fake));
    auto resumed = runBinary({"resume", "--yes"}, environment);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_EQ(callsOf(brew.brew, "upgrade").size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "config" / "running-action.json"));
}

TEST(StopSignals, ASecondActionSaysWhichOneRunsAndNeverTakesItsJournal) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    HeldBrew brew(dir, "upgrade");
    ASSERT_EQ(runBinary({"autoupdate", "add", "brew:x"}, environment).exitCode, 0);
    pid_t first = startBinary({"update", "--all", "-m", "brew", "--yes"}, environment, dir / "out", dir / "err");
    pid_t fake = brew.heldProcess();
    ASSERT_NE(fake, 0) << dir.read("err");
    std::string running = "brindlewick update --all -m brew --yes (process " + std::to_string(first) + ")";

    // Every action is refused while the first runs, and says which one runs; dry runs and reading go on.
    struct Case {
        std::vector<std::string> arguments;
        std::string language;
        std::string err; // empty: not refused
    };
    std::string refusedEnglish = "Error: Another action is running: " + running + ". Try again when it has finished.\n";
    const Case cases[] = {
        {{"update", "--all", "-m", "brew", "--yes"}, "en", refusedEnglish},
        {{"autoupdate", "run"}, "en", refusedEnglish},
        {{"uninstall", "brew:x", "--yes"}, "en", refusedEnglish},
        {{"conflicts", "fix", "comment:~/.zshrc:1", "--yes"}, "en", refusedEnglish},
        {{"conflicts", "undo"}, "en", refusedEnglish},
        {{"update", "--all", "-m", "brew", "--dry-run"}, "en", ""},
        {{"scan", "-m", "brew", "--json"}, "en", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::join(c.arguments, " "));
        auto localized = environment;
        localized["BRINDLEWICK_LANG"] = c.language;
        auto run = runBinary(c.arguments, localized);
        if (c.err.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err.find("Another action"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.out, "");
        }
    }
    // With --json the refusal is the stream's one result event, here in German.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto refused = runBinary({"uninstall", "brew:x", "--yes", "--json"}, german);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "");
    auto events = ndjsonEvents(refused.out);
    ASSERT_EQ(events.size(), 1u) << refused.out;
    EXPECT_EQ(events[0]["type"], "result");
    EXPECT_EQ(events[0]["exitCode"], 1);
    EXPECT_EQ(events[0]["line"], "Eine andere Aktion läuft gerade: brindlewick update --all -m brew --yes (Prozess " +
                                     std::to_string(first) + "). Versuche es erneut, wenn sie fertig ist.");
    EXPECT_EQ(events[0]["summary"]["action"], "uninstall");
    EXPECT_EQ(events[0]["summary"]["succeeded"], json::array());
    EXPECT_EQ(events[0]["summary"]["failed"], json::array());
    EXPECT_EQ(callsOf(brew.brew, "upgrade").size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "config" / "history")) << "a refused action is no action";

    // Killed, the first leaves its journal; the refused ones did not take it over.
    ::kill(first, SIGKILL);
    EXPECT_EQ(exitCodeOf(first), 128 + SIGKILL);
    ASSERT_TRUE(endAndReapGroup(fake));
    auto cutOff = [&] { return BrindlewickJSON::parse(runBinary({"resume", "--check", "--json"}, environment).out); };
    json found = cutOff();
    EXPECT_EQ(found["pid"], first);
    EXPECT_EQ(found["arguments"], json::array({"update", "--all", "-m", "brew", "--yes"}));

    // Another action after the kill is refused while the cut-off one waits, and leaves its journal for resume.
    fs::remove(brew.hold);
    auto other = runBinary({"update", "brew:x", "--yes"}, environment);
    EXPECT_EQ(other.exitCode, 1) << other.err;
    EXPECT_NE(other.err.find("Error: An interrupted action is waiting: Update all"), std::string::npos) << other.err;
    EXPECT_EQ(callsOf(brew.brew, "upgrade").size(), 1u);
    EXPECT_EQ(cutOff(), found);

    // Its repeat takes it over and ends it.
    auto resumed = runBinary({"resume", "--yes"}, environment);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_EQ(cutOff(), json(nullptr));
}

TEST(StopSignals, ABatchCutOffPartWayRecordsNoVersionItDoesNotKnowAndKeepsTheRollbackPoint) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    HeldBrew brew(dir, "upgrade", true);
    pid_t tool = startBinary({"update", "--all", "-m", "brew", "--yes"}, environment, dir / "out", dir / "err");
    pid_t fake = brew.heldProcess();
    ASSERT_NE(fake, 0) << dir.read("err");
    ::kill(tool, SIGTERM);
    EXPECT_EQ(exitCodeOf(tool), 143) << dir.read("err");
    endGroup(fake);

    // x is at 2.0 now, which the stopped run cannot know: the history claims no version after the action
    // (never "1.0 → 1.0"), and the version before it is kept to go back to.
    auto entries = historyEntries(dir);
    ASSERT_EQ(entries.size(), 1u);
    json entry = BrindlewickJSON::parse(dir.read(fs::relative(entries.front(), dir.path())));
    EXPECT_EQ(entry["summary"]["failed"], json::array({"brew:x"}));
    EXPECT_EQ(entry["changes"], json::array()) << entry.dump();
    json versions = BrindlewickJSON::parse(dir.read("config/previous-versions.json"));
    ASSERT_EQ(versions["entries"].size(), 1u) << versions.dump();
    EXPECT_EQ(versions["entries"][0]["id"], "brew:x");
    EXPECT_EQ(versions["entries"][0]["version"], "1.0");
    EXPECT_FALSE(versions["entries"][0].contains("replacedBy")) << versions.dump();
}

} // namespace

namespace {

// A loopback server whose answers to the matching paths never end: a byte of white space now and then, for
// up to five minutes, so that neither the idle limit nor the whole request's limit ends the request before the
// test's own deadline does. `asked` is set when such a request arrived.
struct StallingServer {
    LoopbackServer server;
    std::atomic<bool> asked{false};

    void stall(const std::string& pattern) {
        server.getWith(pattern, [this](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
            asked = true;
            auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            response.streamChunks("application/json", [until](const LoopbackServer::ChunkWriter& write) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return std::chrono::steady_clock::now() < until && write(" ", 1);
            });
        });
    }
};

// The limit for a run that was asked to stop: far longer than a stopped run needs, far shorter than the
// stalled request's own limit (eight times 15 seconds for a registry look-up, more for a download).
constexpr std::chrono::seconds stoppedWithin{60};

} // namespace

TEST(StopSignals, CtrlCEndsAStalledRegistryLookUpOfPnpmYarnAndBun) {
    for (const std::string manager : {"pnpm", "yarn", "bun"}) {
        SCOPED_TRACE(manager);
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        StallingServer registry;
        registry.stall(R"(/.*/latest)");
        environment["npm_config_registry"] = registry.server.base();
        FakeJSGlobalManager fake(dir, manager, environment);

        pid_t tool = startBinary({"update", "--all", "-m", manager, "--json"}, environment, dir / "out", dir / "err");
        ASSERT_TRUE(eventually([&] { return registry.asked.load(); })) << dir.read("err");
        ::kill(tool, SIGINT);
        EXPECT_EQ(exitCodeOf(tool, stoppedWithin), 130) << dir.read("err");
        EXPECT_FALSE(text::contains(dir.read("out"), "up to date")) << dir.read("out");
        EXPECT_TRUE(callsOf(fake.program, "add").empty());
    }
}

namespace {

// `managers install brew` through the test driver, whose xcode-select, pkgutil and GitHub are fakes: the
// Command Line Tools are there, Homebrew is not.
struct HomebrewSetup {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram xcodeSelect{dir / "fake", "xcode-select"};
    StallingServer github;

    HomebrewSetup() {
        xcodeSelect.on("-p", {"/Library/Developer/CommandLineTools\n", "", 0});
        environment["BRINDLEWICK_TEST_XCODE_SELECT"] = xcodeSelect.path().string();
        environment["BRINDLEWICK_TEST_ENDPOINT_github"] = github.server.base();
    }

    pid_t start() {
        return startBinary({"managers", "install", "brew", "--yes", "--json"}, environment, dir / "out", dir / "err",
                           BRINDLEWICK_ENGINE_DRIVER);
    }

    // The stream's result event and the history entry both say the action was cancelled.
    void expectCancelled(int exitCode) {
        auto events = ndjsonEvents(dir.read("out"));
        ASSERT_FALSE(events.empty()) << dir.read("err");
        EXPECT_EQ(events.back()["type"], "result");
        EXPECT_EQ(events.back()["exitCode"], exitCode);
        EXPECT_EQ(events.back()["summary"]["cancelled"], true);
        EXPECT_FALSE(text::contains(dir.read("out"), "Nothing to install.")) << dir.read("out");
        auto entries = historyEntries(dir);
        ASSERT_EQ(entries.size(), 1u);
        json entry = BrindlewickJSON::parse(dir.read(fs::relative(entries.front(), dir.path())));
        EXPECT_EQ(entry["exitCode"], exitCode);
        EXPECT_EQ(entry["summary"]["cancelled"], true);
    }
};

} // namespace

TEST(StopSignals, ASignalEndsTheHomebrewInstallersLookUpAndDownload) {
    struct Case {
        const char* stalled;
        int signal;
        int exitCode;
    };
    for (const Case& c : {Case{"look-up", SIGINT, 130}, Case{"download", SIGTERM, 143}}) {
        SCOPED_TRACE(c.stalled);
        HomebrewSetup setup;
        if (std::string(c.stalled) == "look-up") {
            setup.github.stall("/repos/Homebrew/brew/releases/latest");
        } else {
            setup.github.server.answer(
                "/repos/Homebrew/brew/releases/latest",
                R"({"tag_name":"4.4.0","assets":[{"name":"Homebrew-4.4.0.pkg","browser_download_url":")" +
                    setup.github.server.base() + R"(/dl/Homebrew-4.4.0.pkg"}]})");
            setup.github.stall("/dl/Homebrew-4.4.0.pkg");
        }
        pid_t tool = setup.start();
        ASSERT_TRUE(eventually([&] { return setup.github.asked.load(); })) << setup.dir.read("err");
        ::kill(tool, c.signal);
        EXPECT_EQ(exitCodeOf(tool, stoppedWithin), c.exitCode) << setup.dir.read("err");
        setup.expectCancelled(c.exitCode);
    }
}

TEST(StopSignals, CtrlCWhileTheManagersAreDetectedCancelsTheInstallation) {
    HomebrewSetup setup;
    // npm answers its version question only after the test is done: the detection waits for it.
    FakeProgram npm(setup.dir / "bin", "npm");
    fs::path pidFile = setup.dir / "npm.pid";
    npm.prelude("if [ \"$1\" = --version ]; then echo $$ > " + shellQuote(pidFile.string() + ".new") + "; /bin/mv " +
                shellQuote(pidFile.string() + ".new") + " " + shellQuote(pidFile.string()) + "; /bin/sleep 600; fi");
    pid_t tool = setup.start();
    ASSERT_TRUE(eventually([&] { return fs::exists(pidFile); })) << setup.dir.read("err");
    pid_t held = static_cast<pid_t>(std::stol(text::trimmed(setup.dir.read(pidFile.filename()))));
    ::kill(tool, SIGINT);
    int exitCode = exitCodeOf(tool, stoppedWithin);
    endGroup(held);
    EXPECT_EQ(exitCode, 130) << setup.dir.read("err");
    setup.expectCancelled(130);
    EXPECT_FALSE(setup.github.asked.load()) << "nothing is looked up once stopped";
}
