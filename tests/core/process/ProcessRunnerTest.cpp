#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/OutputRoom.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/process/EventStream.hpp"
#include "core/util/StoppableThread.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;

namespace {

// Writes an executable /bin/sh script and returns its path.
std::filesystem::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Waits (up to 10 s) until a file exists; the processes under test write it.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gone or a zombie waiting for its parent (ps's state with POSIX options, the same on macOS and Linux).
bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    auto ps = brindlewick::testing::programOnPath("ps");
    if (!ps) throw std::runtime_error("ps is not on PATH");
    auto state = brindlewick::testing::runProgram(*ps, {"-o", "stat=", "-p", std::to_string(pid)}, {});
    return text::trimmed(state.out).empty() || text::startsWith(text::trimmed(state.out), "Z");
}

pid_t readPid(const std::filesystem::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

ProcessRunner runner(double timeout = 20) {
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"FROM", "runner"}},
                         ProcessRunner::Duration(timeout));
    runner.killGrace = ProcessRunner::Duration(0.3);
    return runner;
}

template <typename Error> Error thrown(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error;
    }
    throw std::runtime_error("nothing was thrown");
}

std::vector<std::string> processEvents(EventStream& stream) {
    std::vector<std::string> out;
    while (auto event = stream.next()) {
        std::string text = rawValue(event->type);
        if (event->line) text += " " + *event->line;
        if (event->exitCode) text += " " + std::to_string(*event->exitCode);
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(ProcessRunnerTest, CollectsOutputsAndJudgesExitCodes) {
    TempDir dir;
    struct Case {
        const char* body;
        std::set<std::int32_t> allowed;
        std::optional<std::string> error; // nothing: the run succeeds
    };
    const std::vector<Case> cases{
        {"echo out; echo err >&2; exit 1", {0, 1}, std::nullopt},
        {"printf 'one\\n\\ntwo\\nthree\\nfour\\n' >&2; exit 2",
         {0, 1},
         "`tool a b` exited with code 2: one | two | three"},
        {"exit 3", {0}, "`tool a b` exited with code 3"},
    };
    for (const auto& c : cases) {
        auto tool = script(dir, "tool", c.body);
        if (!c.error) {
            auto result = runner().run(tool, {"a", "b"}, std::nullopt, c.allowed);
            EXPECT_EQ(result.command, "tool a b");
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.stdoutString(), "out\n");
            EXPECT_EQ(result.stderrString(), "err\n");
            EXPECT_GT(result.duration.count(), 0);
        } else {
            auto error = thrown<ProcessError>([&] { runner().run(tool, {"a", "b"}, std::nullopt, c.allowed); });
            EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
            EXPECT_EQ(error.english(), *c.error);
        }
    }
}

TEST(ProcessRunnerTest, ALongOutputIsCollectedWholeWithRoomAfterIt) {
    TempDir dir;
    // 2 MB of numbered lines, more than the pipe holds, and a line on standard error.
    auto tool = script(dir, "tool", "seq 1 300000; echo note >&2; exit ${1:-0}");
    std::string expected;
    for (int i = 1; i <= 300000; ++i) expected += std::to_string(i) + "\n";
    auto result = runner().run(tool, {});
    EXPECT_EQ(result.stdout_, expected);
    // The readers of big documents read a little past the end of the output where it lies (OutputRoom.hpp).
    EXPECT_GE(result.stdout_.capacity(), result.stdout_.size() + outputRoom);
    EXPECT_EQ(result.stderrString(), "note\n");
    // The exit code is judged as for any collected run.
    auto error = thrown<ProcessError>([&] { runner().run(tool, {"4"}); });
    EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
    EXPECT_EQ(error.english(), "`tool 4` exited with code 4: note");
}

TEST(ProcessRunnerTest, AChildPrintingWithoutEndIsEndedAtTheCeiling) {
    TempDir dir;
    // Standard output or standard error: both count.
    for (const std::string redirect : {"", " 1>&2"}) {
        auto tool = script(dir, "flood", "echo $$ > \"$0.pid\"\nexec cat /dev/zero" + redirect);
        auto limited = runner();
        limited.outputCeiling = std::size_t{1} << 20;
        auto error = thrown<ProcessError>([&] { limited.run(tool, {}); });
        EXPECT_EQ(error.kind(), ProcessError::Kind::tooMuchOutput) << redirect;
        EXPECT_EQ(error.english(), "`flood` printed too much output (more than 1 MB)");
        pid_t pid = readPid(tool.string() + ".pid");
        EXPECT_TRUE(eventually([pid] { return processGone(pid); }));
    }
}

TEST(ProcessRunnerTest, AProgramThatDoesNotExistFailsToLaunch) {
    auto error = thrown<ProcessError>([] { runner().run("/nonexistent/brew", {"list"}); });
    EXPECT_EQ(error.kind(), ProcessError::Kind::launchFailed);
    EXPECT_EQ(error.english(), "Could not launch `brew list`: No such file or directory");
}

TEST(ProcessRunnerTest, EnvironmentInputAndEncoding) {
    TempDir dir;
    auto tool = script(dir, "tool",
                       "printf '%s %s ' \"$FROM\" \"$EXTRA\"; cat; printf 'a\\377b'; head -c 3000000 /dev/zero >&2");
    auto result = runner().run(tool, {}, std::nullopt, {0}, {{"FROM", "extra"}, {"EXTRA", "yes"}});
    // The extra variable wins, standard input is at its end at once, invalid bytes become U+FFFD, and several
    // megabytes on standard error do not block the run.
    EXPECT_EQ(result.stdoutString(), "extra yes a\xEF\xBF\xBD"
                                     "b");
    EXPECT_EQ(result.stderr_.size(), 3000000u);
}

TEST(ProcessRunnerTest, TimeOutEndsTheWholeGroupEvenIfTheChildExitsWell) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases{
        {"sleeps", "sleep 30 & echo $! > " + (dir / "pid").string() + "; wait"},
        {"exits 0 on TERM", "trap 'exit 0' TERM; sleep 30 & echo $! > " + (dir / "pid").string() + "; wait"},
        {"ignores TERM", "trap '' TERM; sleep 30 & echo $! > " + (dir / "pid").string() + "; while :; do wait; done"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "pid");
        auto tool = script(dir, "tool", c.body);
        auto error = thrown<ProcessError>([&] { runner().run(tool, {"x"}, ProcessRunner::Duration(1.5)); });
        EXPECT_EQ(error.english(), "`tool x` timed out after 1s") << c.name;
        pid_t grandchild = readPid(dir / "pid");
        ASSERT_GT(grandchild, 0) << c.name;
        EXPECT_TRUE(eventually([&] { return processGone(grandchild); })) << c.name;
    }
}

TEST(ProcessRunnerTest, ADescendantOutsideTheGroupHoldingThePipesDoesNotHangTheRun) {
    TempDir dir;
    auto tool = script(dir, "tool",
                       "perl -e 'setpgrp(0, 0); exec @ARGV' sleep 30 & echo $! > " + (dir / "pid").string() +
                           "; exec sleep 30");
    auto error = thrown<ProcessError>([&] { runner().run(tool, {}, ProcessRunner::Duration(0.5)); });
    EXPECT_EQ(error.kind(), ProcessError::Kind::timedOut);
    if (pid_t escaped = readPid(dir / "pid"); escaped > 0) ::kill(escaped, SIGKILL);
}

TEST(ProcessRunnerTest, AChildKilledByASignalIsNeverAnAllowedExitCode) {
    TempDir dir;
    auto tool = script(dir, "tool", "kill -9 $$");
    auto error = thrown<ProcessError>([&] { runner().run(tool, {}, std::nullopt, {0, 9, 137}); });
    EXPECT_EQ(error.kind(), ProcessError::Kind::killed);
    EXPECT_EQ(error.english(), "`tool` was ended by signal 9");
}

TEST(ProcessRunnerTest, CancellationEndsTheChildAndThrowsTheCancellationError) {
    TempDir dir;
    auto marker = dir / "started";
    auto tool = script(dir, "tool",
                       "trap 'echo ended > " + (dir / "ended").string() + "; exit 1' TERM; touch " + marker.string() +
                           "; sleep 30 & wait");
    {
        StopSource source;
        StoppableThread canceller([&] {
            if (eventually([&] { return std::filesystem::exists(marker); })) source.requestStop();
        });
        EXPECT_THROW(runner().run(tool, {}, std::nullopt, {0}, {}, source.token()), CancellationError);
        EXPECT_TRUE(std::filesystem::exists(dir / "ended"));
    }
    StopSource already;
    already.requestStop();
    EXPECT_THROW(runner().run(tool, {}, std::nullopt, {0}, {}, already.token()), CancellationError);
}

TEST(ProcessRunnerTest, StreamsAnnouncementLinesAndExitInOrder) {
    TempDir dir;
    struct Case {
        const char* body;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"printf 'a\\r\\nb'", {"progress $ tool --flag", "stdout a", "stdout b", "exit 0"}},
        {"echo one >&2; echo two >&2; exit 1", {"progress $ tool --flag", "stderr one", "stderr two", "exit 1"}},
        {"printf '1%%\\r50%%\\r100%%\\n\\nend'",
         {"progress $ tool --flag", "stdout 1%", "stdout 50%", "stdout 100%", "stdout ", "stdout end", "exit 0"}},
        // A signal is said in words, as a collected run says it, never as an exit code of 128 + N.
        {"kill -TERM $$", {"progress $ tool --flag", "exit `tool --flag` was ended by signal 15 15"}},
    };
    for (const auto& c : cases) {
        auto tool = script(dir, "tool", c.body);
        auto stream = runner().stream(tool, {"--flag"}, ManagerKind::brew, "brew:wget");
        std::vector<LogEvent> events;
        while (auto event = stream.next()) events.push_back(*event);
        std::vector<std::string> described;
        for (const auto& event : events) {
            EXPECT_EQ(event.manager, ManagerKind::brew);
            EXPECT_EQ(event.packageId, "brew:wget");
            std::string text = rawValue(event.type);
            if (event.line) text += " " + *event.line;
            if (event.exitCode) text += " " + std::to_string(*event.exitCode);
            described.push_back(text);
        }
        EXPECT_EQ(described, c.events) << c.body;
    }
}

TEST(ProcessRunnerTest, StreamRunsInTheWorkingFolderAndFailsToLaunchWithoutEvents) {
    TempDir dir;
    auto tool = script(dir, "tool", "pwd");
    auto stream = runner().stream(tool, {}, std::nullopt, std::nullopt, {}, dir.path());
    EXPECT_EQ(processEvents(stream),
              (std::vector<std::string>{"progress $ tool", "stdout " + dir.path().string(), "exit 0"}));

    auto missing = runner().stream("/nonexistent/npm", {"update"});
    auto error = thrown<ProcessError>([&] { missing.next(); });
    EXPECT_EQ(error.english(), "Could not launch `npm update`: No such file or directory");
}

TEST(ProcessRunnerTest, CancellingAStreamEndsTheChild) {
    TempDir dir;
    auto tool = script(
        dir, "tool", "trap 'echo ended > " + (dir / "ended").string() + "; exit 1' TERM; echo ready; sleep 30 & wait");
    auto stream = runner().stream(tool, {});
    EXPECT_EQ(stream.next()->type, LogEvent::Kind::progress);
    EXPECT_EQ(stream.next()->line, "ready");
    stream.cancel();
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(dir / "ended"); }));
}

TEST(ProcessRunnerTest, PasswordsInURLsAreMaskedInTheDisplayCommand) {
    EXPECT_EQ(displayCommand("/usr/bin/pip3", {"install", "--index-url", "https://me:s3cret@pypi.example/simple", "x"}),
              "pip3 install --index-url https://***@pypi.example/simple x");
    EXPECT_EQ(displayCommand("/a/b/brew", {"info", "user@host"}), "brew info user@host");
}
