#include <gtest/gtest.h>

#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "cli/Welcome.hpp"
#include "core/output/DisplayWidth.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

struct Screen {
    TempDir dir;
    TestContext test{dir};
    // A terminal on standard output with the given width and TERM, no colour switches.
    Screen(std::optional<int> width, const std::string& term) {
        test.context.terminal.stdoutIsTerminal = true;
        test.context.terminal.terminalWidth = width;
        test.context.environment.set("TERM", term);
    }
    // Texts follow this context's BRINDLEWICK_LANG, as they do in a run of the tool.
    void speak() const {
        L10n::setEnvironmentLookup(
            [environment = test.context.environment](const std::string& name) { return environment.get(name); });
    }
    std::string show() {
        speak();
        test.out.str("");
        Welcome::show(test.context, [](std::chrono::milliseconds) {});
        return test.out.str();
    }
};

// The frame's lines without colours and without the erase-to-end sequence.
std::vector<std::string> visibleLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : text::split(output, "\n")) {
        std::string plain = withoutSGR(line);
        auto erase = plain.find("\x1b[K");
        if (erase != std::string::npos) plain.erase(erase, 3);
        lines.push_back(plain);
    }
    return lines;
}

} // namespace

TEST(Welcome, ShowsOnlyForABareRunOnATerminal) {
    TempDir dir;
    TestContext test(dir);
    struct Case {
        std::vector<std::string> arguments;
        bool terminal;
        bool shows;
    };
    const std::vector<Case> cases = {
        {{}, true, true}, {{}, false, false}, {{"scan"}, true, false}, {{"--json"}, true, false}};
    for (const Case& c : cases) {
        test.context.terminal.stdoutIsTerminal = c.terminal;
        EXPECT_EQ(Welcome::shouldShow(c.arguments, test.context), c.shows) << text::join(c.arguments, " ");
    }
}

TEST(Welcome, ChoosesTheBannerOrThePicture) {
    struct Case {
        std::optional<int> width;
        std::string term;
        bool noColor;
        bool art;
        bool escapes;
    };
    const std::vector<Case> cases = {
        {100, "xterm-256color", true, false, false}, // NO_COLOR: plain banner
        {100, "xterm", false, false, true},          // basic colours: coloured banner
        {78, "xterm-256color", false, false, true},  // too narrow
        {79, "xterm-256color", false, true, true},
        {std::nullopt, "xterm-256color", false, true, true}, // an unknown width does not prevent the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term + " " + std::to_string(c.width.value_or(0)));
        Screen screen(c.width, c.term);
        screen.test.context.environment.set("BRINDLEWICK_NO_ANIMATION", "");
        if (c.noColor) screen.test.context.environment.set("NO_COLOR", "");
        std::string output = screen.show();
        EXPECT_EQ(text::contains(output, "╭"), !c.art);
        EXPECT_EQ(text::contains(output, "One hub for all package managers"), c.art);
        EXPECT_EQ(text::contains(output, "\x1b"), c.escapes);
        EXPECT_TRUE(text::endsWith(output, "\n\n"));
    }
}

TEST(Welcome, BannerText) {
    Screen screen(100, "xterm");
    screen.test.context.environment.set("NO_COLOR", "1");
    std::string line1 = std::string("◆ Welcome to Brindlewick ") + BrindlewickInfo::version;
    std::string line3 = "  brindlewick --help for all commands · brindlewick guide for the handbook";
    std::string rule;
    for (int i = 0; i < 76; ++i) rule += "─";
    std::string expected = "╭" + rule + "╮\n│ " + line1 + std::string(74 - graphemeClusters(line1).size(), ' ') +
                           " │\n│ " + std::string(74, ' ') + " │\n│ " + line3 + " │\n╰" + rule + "╯";
    screen.speak();
    EXPECT_EQ(Welcome::banner(screen.test.context), expected);

    screen.test.context.environment.set("BRINDLEWICK_LANG", "de");
    screen.speak();
    std::string german = Welcome::banner(screen.test.context);
    EXPECT_TRUE(text::contains(german, std::string("◆ Willkommen bei Brindlewick ") + BrindlewickInfo::version));
    EXPECT_TRUE(text::contains(german, "  brindlewick --help für alle Befehle · brindlewick guide für das Handbuch"));
}

// At 60 columns the frame of one hint line (78 columns) would break: the hints stand on two lines, and no line
// of the box is wider than the terminal, in either language.
TEST(Welcome, TheBannerFitsSixtyColumns) {
    for (const std::string language : {"en", "de"}) {
        Screen screen(60, "xterm-256color");
        screen.test.context.environment.set("BRINDLEWICK_LANG", language);
        screen.speak();
        std::string output = screen.show();
        EXPECT_TRUE(text::contains(output, "╭")) << output;
        auto lines = visibleLines(output);
        for (const auto& line : lines) EXPECT_LE(displayWidth(line), 60) << language << ": " << line;
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                   return text::contains(line, language == "en"
                                                                   ? "  brindlewick guide for the handbook "
                                                                   : "  brindlewick guide für das Handbuch ");
                               }),
                  lines.end())
            << output;
    }
}

TEST(Welcome, FinalFrameWithoutAnimation) {
    for (const std::string language : {"en", "de"}) {
        Screen screen(std::nullopt, "xterm-256color");
        screen.test.context.environment.set("BRINDLEWICK_NO_ANIMATION", "");
        screen.test.context.environment.set("BRINDLEWICK_LANG", language);
        std::string output = screen.show();
        EXPECT_FALSE(text::contains(output, "\x1b[12A"));
        auto lines = visibleLines(output);
        ASSERT_EQ(lines.size(), 14u); // 12 rows, the closing empty line, and the end after it
        EXPECT_EQ(lines[12], "");
        EXPECT_EQ(lines[13], "");
        auto column = [&](int row) {
            // The picture takes 30 columns; the text column starts three spaces later.
            auto clusters = graphemeClusters(lines[static_cast<size_t>(row)]);
            std::string rest;
            for (size_t i = 33; i < clusters.size(); ++i) rest += clusters[i];
            return rest;
        };
        EXPECT_EQ(column(0), "");
        EXPECT_EQ(column(2), std::string("◆ Brindlewick ") + BrindlewickInfo::version);
        if (language == "en") {
            EXPECT_EQ(column(3), "One hub for all package managers");
            EXPECT_EQ(column(5), "brindlewick --help      all commands");
            EXPECT_EQ(column(6), "brindlewick guide       the handbook");
            EXPECT_EQ(column(7), "brindlewick search <x>  find & install");
        } else {
            EXPECT_EQ(column(3), "Ein Hub für alle Paketmanager");
            EXPECT_EQ(column(5), "brindlewick --help      alle Befehle");
            EXPECT_EQ(column(7), "brindlewick search <x>  suchen & installieren");
        }
        // Every picture row is drawn with colours and cleared to the end of the line.
        for (const std::string& line : text::split(output.substr(0, output.size() - 2), "\n"))
            EXPECT_TRUE(text::endsWith(line, "\x1b[K")) << line;
    }
}

TEST(Welcome, AnimationRedrawsInPlaceAndEndsOnTheFinalFrame) {
    Screen screen(120, "xterm-256color");
    screen.test.context.environment.set("COLORTERM", "truecolor");
    screen.speak();
    std::chrono::milliseconds waited{0};
    int waits = 0;
    Welcome::show(screen.test.context, [&](std::chrono::milliseconds pause) {
        waited += pause;
        ++waits;
    });
    std::string animated = screen.test.out.str();
    EXPECT_EQ(waited.count(), 1240);
    EXPECT_EQ(waits, 18);
    // 18 frames: the first at the cursor, every later one after moving up over the previous one.
    size_t moves = 0;
    for (size_t at = animated.find("\x1b[12A\r"); at != std::string::npos; at = animated.find("\x1b[12A\r", at + 1))
        ++moves;
    EXPECT_EQ(moves, 17u);

    Screen still(120, "xterm-256color");
    still.test.context.environment.set("COLORTERM", "truecolor");
    still.test.context.environment.set("BRINDLEWICK_NO_ANIMATION", "1");
    std::string final = still.show();
    EXPECT_TRUE(text::endsWith(animated, "\x1b[12A\r" + final)) << "the last frame equals the still one";
}

// The frames of the animation: the picture comes row by row, then the task lines are marked one by one and
// the clasp glints once; marking and glinting change the picture only, and after the glint the frame before
// it stands again.
TEST(Welcome, AnimationRevealsMarksAndGlints) {
    for (bool trueColor : {false, true}) {
        SCOPED_TRACE(trueColor ? "true colours" : "256 colours");
        Screen screen(120, "xterm-256color");
        if (trueColor) screen.test.context.environment.set("COLORTERM", "truecolor");
        std::string output = screen.show();
        ASSERT_TRUE(text::endsWith(output, "\n\n"));
        std::vector<std::string> frames = text::split(output.substr(0, output.size() - 1), "\x1b[12A\r");
        ASSERT_EQ(frames.size(), 18u);
        auto shownRows = [](const std::string& frame) {
            size_t count = 0;
            for (const std::string& line : text::split(frame, "\n")) count += text::contains(line, "\x1b[0m");
            return count;
        };
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(shownRows(frames[i]), i + 1) << "frame " << i;
        // Each mark and the glint change the picture, never the text beside it.
        for (size_t i = 12; i < 17; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_NE(frames[i], frames[i - 1]);
            auto before = visibleLines(frames[i - 1]);
            auto after = visibleLines(frames[i]);
            ASSERT_EQ(after.size(), before.size());
            for (size_t row = 0; row < after.size(); ++row) {
                auto textOf = [](const std::string& line) {
                    auto clusters = graphemeClusters(line);
                    std::string rest;
                    for (size_t at = 30; at < clusters.size(); ++at) rest += clusters[at];
                    return rest;
                };
                EXPECT_EQ(textOf(after[row]), textOf(before[row])) << row;
            }
        }
        EXPECT_EQ(frames[17], frames[15]) << "the glint passes";
        // The escape form follows the colour depth.
        EXPECT_EQ(text::contains(output, "38;2;"), trueColor);
        EXPECT_EQ(text::contains(output, "38;5;"), !trueColor);
    }
}

// A bare run is greeted before the scan; the scan's tables follow below the picture. (In-process: a bare
// run of the real binary would scan the machine's own package managers.)
TEST(Welcome, BareRunOnATerminalGreetsBeforeTheScan) {
    Screen screen(std::nullopt, "xterm-256color");
    screen.test.context.environment.set("BRINDLEWICK_NO_ANIMATION", "");
    ASSERT_EQ(runBrindlewick(screen.test.context, {}), 0) << screen.test.err.str();
    std::string output = screen.test.out.str();
    size_t greeting = output.find("One hub for all package managers");
    ASSERT_NE(greeting, std::string::npos) << output;
    EXPECT_NE(output.find("Homebrew", greeting), std::string::npos);

    screen.test.out.str("");
    screen.test.context.terminal.stdoutIsTerminal = false;
    ASSERT_EQ(runBrindlewick(screen.test.context, {}), 0);
    EXPECT_FALSE(text::contains(screen.test.out.str(), "One hub"));
    EXPECT_TRUE(text::contains(screen.test.out.str(), "Homebrew"));
}

// Any argument, on a real pseudo-terminal, means no greeting.
TEST(Welcome, BinaryWithArgumentsInATerminalShowsNone) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment.erase("NO_COLOR");
    environment["TERM"] = "xterm-256color";
    environment["BRINDLEWICK_NO_ANIMATION"] = "";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"scan", "-m", "brew", "--skip-outdated"},
                                                      std::vector<std::string>{"-m", "brew", "--skip-outdated"}}) {
        RunResult result = runBinaryOnTerminal(arguments, environment, {});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_TRUE(text::contains(result.out, "Homebrew")) << result.out;
        EXPECT_FALSE(text::contains(result.out, "One hub")) << result.out;
        EXPECT_FALSE(text::contains(result.out, "Welcome to")) << result.out;
    }
}
