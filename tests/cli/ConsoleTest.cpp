/*
 * Runs a table of warnings through Console::warning and compares the captured error stream byte
 * for byte, so that language, colour choice and the filtering of control characters are pinned as
 * exact strings.
 */
#include "cli/Console.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

TEST(ConsoleTest, WarningIsOneYellowLineOnStandardError) {
    struct Case {
        AppLanguage language;
        std::map<std::string, std::string> colorVariables;
        bool stderrIsTerminal;
        std::string message;
        std::string expected;
    } cases[] = {
        {AppLanguage::en, {}, false, "x", "⚠ warning: x\n"},
        {AppLanguage::de, {}, false, "x", "⚠ Warnung: x\n"},
        {AppLanguage::de, {{"FORCE_COLOR", "1"}}, false, "x", "\x1b[33m⚠ Warnung: x\x1b[0m\n"},
        {AppLanguage::en, {{"TERM", "xterm-256color"}}, true, "disk", "\x1b[38;5;214m⚠ warning: disk\x1b[0m\n"},
        {AppLanguage::en, {{"NO_COLOR", ""}}, true, "x", "⚠ warning: x\n"},
        // A tool's output quoted in a warning cannot move the cursor or change colours.
        {AppLanguage::en, {}, false, "bad\x1b[2J\rline\tend", "⚠ warning: badline\tend\n"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        testing::TestContext test(dir);
        // NO_COLOR is set to an empty value in one case: the variable being present is enough to
        // turn colour off, even on a terminal.
        for (const auto& [name, value] : c.colorVariables) test.context.environment.set(name, value);
        test.context.terminal.stderrIsTerminal = c.stderrIsTerminal;
        L10n::setOverride(c.language);
        Console::warning(test.context, c.message);
        // The override outlives the loop body, so it is cleared here, before the expectations and
        // the next case.
        L10n::setOverride(std::nullopt);
        EXPECT_EQ(test.err.str(), c.expected);
        EXPECT_EQ(test.out.str(), "");
    }
}

} // namespace
} // namespace brindlewick
