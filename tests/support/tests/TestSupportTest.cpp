#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <csignal>
#include <cstdlib>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickInfo.hpp"

using namespace brindlewick::testing;

TEST(FakeProgram, LogsArgumentsAndAnswersByArguments) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n", "", 0})
        .onPrefix("info", {"{}", "warning\n", 3})
        .otherwise({"", "unknown\n", 1});
    auto env = isolatedEnvironment(dir);

    auto version = runBinary({"--version"}, env);
    EXPECT_EQ(version.exitCode, 0);

    auto shown = runProgram(brew.path(), {"--version"}, env);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "Homebrew 4.4.0\n");
    auto info = runProgram(brew.path(), {"info", "--json=v2", "two words"}, env);
    EXPECT_EQ(info.exitCode, 3);
    EXPECT_EQ(info.err, "warning\n");
    EXPECT_EQ(runProgram(brew.path(), {"other", "--", "-x"}, env).exitCode, 1);

    auto calls = brew.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"--version"});
    EXPECT_EQ(calls[1], (std::vector<std::string>{"info", "--json=v2", "two words"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"other", "--", "-x"}));
}

TEST(RunBinary, PrintsTheVersion) {
    TempDir dir;
    auto result = runBinary({"--version"}, isolatedEnvironment(dir));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string(brindlewick::BrindlewickInfo::version) + "\n");
}

// The one runner's deadline: past it the whole process group ends (here a shell and the child it left in the
// background, both of which would wait ten minutes) and the test that ran it fails.
TEST(RunProgram, ARunPastItsDeadlineEndsWithItsWholeGroupAndFailsTheTest) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = "/usr/bin:/bin";
    std::string line =
        "/bin/sleep 600 & echo $! > " + brindlewick::shellQuote((dir / "child").string()) + "; exec /bin/sleep 600";
    pid_t shell = startProgram("/bin/sh", {"-c", line}, environment);
    // Both run before the deadline starts, so the staging needs no time to pass.
    ASSERT_TRUE(eventually([&] { return dir.read("child").find('\n') != std::string::npos; }));
    pid_t child = std::stoi(dir.read("child"));
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = waitForExit(shell, std::chrono::seconds(1)),
                            "was still running after 1 seconds and was killed");
    EXPECT_EQ(code, 128 + SIGKILL);
    // The background child is gone too (or a zombie until its new parent collects it).
    EXPECT_TRUE(eventually([&] {
        auto state = runProgram("/bin/ps", {"-o", "stat=", "-p", std::to_string(child)}, environment);
        return state.out.find_first_not_of(" \n") == std::string::npos || state.out.find('Z') != std::string::npos;
    }));
}

// A printed line as the shell hands it over when pasted: quotes removed, the program's name dropped, the
// program itself never run. A line the shell cannot parse fails the test instead of pasting as no arguments.
TEST(PastedArguments, SplitsAsTheShellDoesAndFailsTheTestOnALineItCannotParse) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    EXPECT_EQ(pastedArguments("'brindle wick' leftovers 'Old Editor' --trash", environment),
              (std::vector<std::string>{"leftovers", "Old Editor", "--trash"}));
    EXPECT_EQ(pastedArguments("brindlewick", environment), std::vector<std::string>{});
    EXPECT_NONFATAL_FAILURE(pastedArguments("brindlewick uninstall 'Old Editor", environment), "Old Editor");
}

// The probe for the helper programs a test runs looks only where Homebrew and the system put programs: a program
// of the same name first on the test's own PATH (a version manager's shim, which reads the real home folder) is
// never taken. The probe for managers takes it. Each names every program it did not find.
TEST(ProgramProbe, HelperProgramsNeverComeFromTheTestsOwnPath) {
    TempDir dir;
    FakeProgram shim(dir / "bin", "sh");
    FakeProgram onlyOnPath(dir / "bin", "brindlewick-probe-only-on-path");
    const char* saved = std::getenv("PATH");
    const std::string previous = saved ? saved : "";
    ::setenv("PATH", (dir / "bin").string().c_str(), 1);
    auto managers = realPrograms({"sh", "brindlewick-probe-only-on-path"});
    auto helpers = systemPrograms({"sh", "brindlewick-probe-only-on-path", "brindlewick-probe-nowhere"});
    auto inBin = systemPrograms({"sh", "brindlewick-probe-only-on-path"}, (dir / "bin").string());
    if (saved)
        ::setenv("PATH", previous.c_str(), 1);
    else
        ::unsetenv("PATH");

    EXPECT_EQ(managers.missing, std::nullopt);
    EXPECT_EQ(managers["sh"], dir / "bin/sh");
    EXPECT_EQ(managers["brindlewick-probe-only-on-path"], dir / "bin/brindlewick-probe-only-on-path");
    ASSERT_EQ(helpers.found.count("sh"), 1u);
    const std::string folder = helpers["sh"].parent_path().string();
    EXPECT_TRUE(brindlewick::text::contains(":" + std::string(systemProgramPath) + ":", ":" + folder + ":")) << folder;
    EXPECT_EQ(helpers.found.count("brindlewick-probe-only-on-path"), 0u);
    EXPECT_EQ(helpers.missing, "brindlewick-probe-only-on-path, brindlewick-probe-nowhere are not installed here");
    // A probe narrowed to one folder looks there alone.
    EXPECT_EQ(inBin.missing, std::nullopt);
    EXPECT_EQ(inBin["sh"], dir / "bin/sh");
}
