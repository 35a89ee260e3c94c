#include "cli/Spinner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PseudoTerminal.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/Context.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

using namespace std::chrono_literals;
using Depth = Terminal::ColorDepth;

const std::string clear = "\r\x1b[2K";

TEST(SpinnerTest, LineShowsGlyphMessageAndElapsedSeconds) {
    std::string hundred(100, 'm');
    struct Case {
        std::string message;
        int frame;
        std::chrono::milliseconds elapsed;
        std::optional<int> width;
        bool colors;
        std::string expected;
    } cases[] = {
        {"Scanning", 0, 0ms, 80, false, clear + "· Scanning"},
        {"Scanning", 13, 999ms, 80, false, clear + "✶ Scanning"},
        {"Scanning", 9, 1900ms, 80, false, clear + "✢ Scanning (1s)"},
        // 80 columns with " (12s)": room 71, so 70 characters and "…".
        {hundred, 1, 12s, 80, false, clear + "✢ " + std::string(70, 'm') + "… (12s)"},
        {hundred, 1, 12s, std::nullopt, false, clear + "✢ " + std::string(70, 'm') + "… (12s)"},
        // Never less than 10 cells of room.
        {"abcdefghijklmnop", 0, 0ms, 12, false, clear + "· abcdefghi…"},
        {"abcdefghij", 0, 0ms, 12, false, clear + "· abcdefghij"},
        // Cut by user-perceived characters.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 0, 0ms, 12, false,
         clear + "· " + "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301" + "…"},
        {"Scanning", 0, 7s, 80, true, clear + "\x1b[33m·\x1b[0m Scanning\x1b[90m (7s)\x1b[0m"},
        {"Scanning", 0, 0ms, 80, true, clear + "\x1b[33m·\x1b[0m Scanning"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Spinner::line(c.message, c.frame, c.elapsed, c.width, c.colors, Depth::basic), c.expected)
            << c.message;
}

// Long enough that no tick redraws while a test looks at the output.
constexpr std::chrono::milliseconds noTicks = std::chrono::hours(24);

// A context whose clock the test moves by hand; the timer thread reads it too.
struct SpinnerFixture : ::testing::Test {
    SpinnerFixture() : test(dir) {
        test.context.terminal.stderrIsTerminal = true;
        test.context.now = [this] { return Date{} + std::chrono::milliseconds(clockMs.load()); };
    }
    testing::TempDir dir;
    testing::TestContext test;
    std::atomic<long long> clockMs{1'000'000};
};

TEST_F(SpinnerFixture, ShowDrawsAtOnceAndStopClearsTheLineOnce) {
    test.context.environment.set("NO_COLOR", "");
    Spinner spinner(test.context, noTicks);
    spinner.stop();
    EXPECT_EQ(test.err.str(), "");
    spinner.show("Scanning");
    EXPECT_TRUE(spinner.isRunning());
    spinner.stop();
    spinner.stop();
    EXPECT_FALSE(spinner.isRunning());
    // NO_COLOR: no colour sequences around the star.
    EXPECT_EQ(test.err.str(), clear + "· Scanning" + clear);
    EXPECT_EQ(test.out.str(), "");
}

TEST_F(SpinnerFixture, ShowWhileRunningKeepsTheStartTimeAndAfterStopStartsAfresh) {
    test.context.environment.set("NO_COLOR", "1");
    Spinner spinner(test.context, noTicks);
    spinner.show("Scanning");
    clockMs += 7'400;
    size_t mark = test.err.str().size();
    spinner.show("Scanning npm\x1b[31m\n");
    EXPECT_EQ(test.err.str().substr(mark), clear + "· Scanning npm (7s)");
    spinner.stop();

    clockMs += 60'000;
    mark = test.err.str().size();
    spinner.show("Again");
    EXPECT_EQ(test.err.str().substr(mark), clear + "· Again");
    spinner.stop();
}

TEST_F(SpinnerFixture, DestructorStopsARunningSpinner) {
    {
        Spinner spinner(test.context, noTicks);
        spinner.show("Working");
    }
    EXPECT_EQ(test.err.str(), clear + "\x1b[33m·\x1b[0m Working" + clear);
}

// Runs `child` in a process whose standard streams are a fresh pseudo-terminal of the given width, with
// the real process context, and returns everything it wrote. `until`, when given, is written to the
// terminal once the output contains it (the child may wait for that byte on standard input). `exitStatus`
// receives the child's exit code as waitForExit gives it.
std::string runOnTerminal(unsigned short columns, const std::function<void()>& child, const std::string& until = "",
                          int* exitStatus = nullptr) {
    struct winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    struct termios mode{};
    ::cfmakeraw(&mode);
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, &mode, &size);
    if (pid < 0) return "forkpty failed";
    if (pid == 0) {
        for (const char* name : {"NO_COLOR", "FORCE_COLOR", "COLORTERM", "TERM_PROGRAM", "COLUMNS"}) ::unsetenv(name);
        ::setenv("TERM", "xterm", 1);
        child();
        ::_exit(0);
    }
    std::string output;
    bool answered = until.empty();
    int code = testing::readTerminalUntilExit(master, pid, output, [&](const std::string& shown) {
        if (!answered && shown.find(until) != std::string::npos) answered = ::write(master, "x", 1) == 1;
        return true;
    });
    if (exitStatus) *exitStatus = code;
    return output;
}

TEST(SpinnerTerminalTest, RedrawsInColourOnARealTerminalAndClearsWhenStopped) {
    int status = -1;
    std::string output = runOnTerminal(
        40,
        [] {
            Context context = Context::fromProcess();
            Spinner spinner(context);
            spinner.show("Checking " + std::string(50, 'p'));
            char answer = 0;
            if (::read(STDIN_FILENO, &answer, 1) != 1) ::_exit(3);
            spinner.stop();
        },
        "\x1b[33m✢\x1b[0m", &status);
    EXPECT_EQ(status, 0) << output;
    // 40 columns give 37 cells of room: 36 characters and "…".
    std::string message = "Checking " + std::string(27, 'p') + "…";
    EXPECT_TRUE(text::startsWith(output, clear + "\x1b[33m·\x1b[0m " + message)) << output;
    EXPECT_NE(output.find(clear + "\x1b[33m✢\x1b[0m " + message), std::string::npos) << output;
    std::vector<std::string> drawings = text::split(output, clear);
    ASSERT_GE(drawings.size(), 4u) << output;
    EXPECT_EQ(drawings.back(), "") << "the line ends cleared";
    EXPECT_NE(drawings[drawings.size() - 2].find(message), std::string::npos) << output;
}

TEST(SpinnerTerminalTest, ExitWhileRunningClearsTheLine) {
    int status = -1;
    std::string output = runOnTerminal(
        80,
        [] {
            // Neither is ever destroyed: only the exit handler stops the spinner.
            auto* context = new Context(Context::fromProcess());
            auto* spinner = new Spinner(*context);
            spinner->show("Leaving");
            std::exit(7);
        },
        "", &status);
    EXPECT_EQ(status, 7) << output;
    EXPECT_TRUE(text::startsWith(output, clear + "\x1b[33m·\x1b[0m Leaving")) << output;
    EXPECT_TRUE(text::endsWith(output, "Leaving" + clear)) << output;
}

} // namespace
} // namespace brindlewick
