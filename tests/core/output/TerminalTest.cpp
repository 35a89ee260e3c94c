/*
 * Checks how the terminal's abilities (colour, colour depth, width) are worked out from
 * environment variables and from facts held in a context. The static functions judge values passed
 * to them, so the case tables need no real terminal. Terminal objects read the same kind of input
 * through their context.
 */
#include "core/output/Terminal.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace brindlewick {
namespace {

using Depth = Terminal::ColorDepth;

Environment environmentOf(std::map<std::string, std::string> variables) { return Environment(std::move(variables)); }

TEST(TerminalTest, ColourSwitchFollowsNoColorThenForceColorThenTheTerminal) {
    // NO_COLOR wins by being present, even when empty. FORCE_COLOR then switches colours on, also
    // when empty, except for "0" and "false": these do not switch colours off but leave the choice
    // to the terminal.
    struct Case {
        std::map<std::string, std::string> variables;
        bool terminal;
        bool expected;
    } cases[] = {
        {{}, false, false},
        {{}, true, true},
        {{{"NO_COLOR", ""}}, true, false},
        {{{"NO_COLOR", ""}, {"FORCE_COLOR", "1"}}, false, false},
        {{{"FORCE_COLOR", ""}}, false, true},
        {{{"FORCE_COLOR", "1"}}, false, true},
        {{{"FORCE_COLOR", "yes"}}, false, true},
        {{{"FORCE_COLOR", "0"}}, false, false},
        {{{"FORCE_COLOR", "0"}}, true, true},
        {{{"FORCE_COLOR", "false"}}, false, false},
        {{{"FORCE_COLOR", "false"}}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Terminal::wantsColors(environmentOf(c.variables), c.terminal), c.expected)
            << "terminal " << c.terminal << ", " << c.variables.size() << " variables";
    }
}

TEST(TerminalTest, EachStreamUsesItsOwnTerminalFact) {
    testing::TempDir dir;
    testing::TestContext test(dir);
    test.context.terminal.stdoutIsTerminal = false;
    test.context.terminal.stderrIsTerminal = true;
    Terminal terminal(test.context);
    EXPECT_FALSE(terminal.stdoutIsTTY());
    EXPECT_TRUE(terminal.stderrIsTTY());
    EXPECT_FALSE(terminal.colorsEnabled());
    EXPECT_TRUE(terminal.stderrColorsEnabled());
    // Changed after the Terminal was built, and still seen by the next call: the context is read
    // on each question, not once at construction.
    test.context.environment.set("NO_COLOR", "1");
    EXPECT_FALSE(terminal.stderrColorsEnabled());
}

TEST(TerminalTest, ColumnsCountsOnlyAsAWholePositiveNumber) {
    // The whole text must be a number above zero. A plus sign and leading zeros are accepted,
    // spaces and trailing letters are not, and a number too large for an int gives no value.
    struct Case {
        std::string value;
        std::optional<int> expected;
    } cases[] = {
        {"120", 120},           {"+120", 120},         {"007", 7},
        {"0", std::nullopt},    {"-5", std::nullopt},  {"120 ", std::nullopt},
        {" 120", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt},    {"12a", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Terminal::parseColumns(c.value), c.expected) << "COLUMNS=\"" << c.value << "\"";
}

TEST(TerminalTest, WidthPrefersTheTerminalSizeOverColumns) {
    testing::TempDir dir;
    testing::TestContext test(dir);
    Terminal terminal(test.context);
    EXPECT_EQ(terminal.width(), std::nullopt);
    test.context.environment.set("COLUMNS", "120");
    EXPECT_EQ(terminal.width(), 120);
    test.context.terminal.terminalWidth = 66;
    EXPECT_EQ(terminal.width(), 66);
    // A reported width of 0 counts as unknown, so COLUMNS applies again.
    test.context.terminal.terminalWidth = 0;
    EXPECT_EQ(terminal.width(), 120);
}

TEST(TerminalTest, ColourDepthComesFromColortermTermProgramAndTerm) {
    // COLORTERM is compared without regard to case, but TERM_PROGRAM and TERM are case-sensitive:
    // "iterm.app" and "XTERM-256COLOR" both end at basic. A known TERM_PROGRAM wins over TERM,
    // which is why WarpTerminal gets trueColor despite its 256-colour TERM. An unknown COLORTERM
    // such as "yes" is ignored.
    struct Case {
        std::map<std::string, std::string> variables;
        Depth expected;
    } cases[] = {
        {{}, Depth::basic},
        {{{"COLORTERM", "TrueColor"}}, Depth::trueColor},
        {{{"COLORTERM", "24bit"}, {"TERM", "xterm"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "iTerm.app"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "WezTerm"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "vscode"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "ghostty"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "WarpTerminal"}, {"TERM", "xterm-256color"}}, Depth::trueColor},
        {{{"TERM_PROGRAM", "iterm.app"}}, Depth::basic},
        {{{"TERM", "xterm-256color"}}, Depth::palette256},
        {{{"TERM", "screen.256colors"}}, Depth::palette256},
        {{{"TERM", "XTERM-256COLOR"}}, Depth::basic},
        {{{"TERM_PROGRAM", "Apple_Terminal"}, {"TERM", "xterm"}}, Depth::palette256},
        {{{"COLORTERM", "yes"}, {"TERM", "xterm"}}, Depth::basic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Terminal::detectColorDepth(environmentOf(c.variables)), c.expected)
            << (c.variables.empty() ? "" : c.variables.begin()->first + "=" + c.variables.begin()->second);
}

} // namespace
} // namespace brindlewick
