/*
 * Runs Prompt::confirm against a pseudo-terminal whose path is passed in, so no test needs a
 * person or a real terminal. Each case opens a fresh terminal, types the answer, calls confirm,
 * and then checks the returned answer or the text on the screen. Typing has to come first:
 * everything happens on one thread, and nobody could answer once confirm waits for input.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "PseudoTerminal.hpp"
#include "cli/Prompt.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

// A pseudo-terminal standing in for the controlling terminal: the answer is typed in advance on the
// master side, and what the prompt wrote is read back from it.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        char name[256] = {};
        EXPECT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        // Line mode as on a real terminal, without echo so that the screen holds only what the prompt wrote.
        struct termios settings{};
        ::tcgetattr(slave_, &settings);
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave_, TCSANOW, &settings);
        path_ = name;
    }
    ~PseudoTerminal() {
        ::close(master_);
        ::close(slave_);
    }
    void type(const std::string& text) { EXPECT_EQ(::write(master_, text.data(), text.size()), (ssize_t)text.size()); }
    // Byte 4 is the end-of-file character of line mode. Typed at the start of a line, it makes the
    // reader see the end of input instead of an empty line.
    void endInput() { type(std::string(1, '\x04')); }
    // What was written to the terminal so far.
    std::string screen() {
        std::string text;
        // Without O_NONBLOCK the last read would wait forever for more output. With it, the loop
        // ends once everything written so far is drained; the old flags are then put back.
        int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buffer[512];
        ssize_t got;
        while ((got = ::read(master_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        ::fcntl(master_, F_SETFL, flags);
        return text;
    }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    // Held open until destruction, so that the terminal still has an open slave side when screen()
    // reads after confirm has returned.
    int slave_ = -1;
    std::string path_;
};

TEST(Prompt, ReadsTheAnswerFromTheTerminal) {
    struct Case {
        std::string typed;
        bool defaultAnswer;
        bool expected;
    };
    // Answers are trimmed and compared without regard to case, and English and German words both
    // count. Only a blank line takes the default. An unknown word is a no: sure returns false
    // although the default is true.
    const Case cases[] = {
        {"  JA  \n", false, true}, {"y\n", false, true}, {"Yes\n", false, true}, {"j\n", false, true},
        {"nein\n", true, false},   {"n\n", true, false}, {"no\n", true, false},  {"sure\n", true, false},
        {"\n", true, true},        {"\n", false, false}, {"   \n", true, true},
    };
    for (const auto& c : cases) {
        PseudoTerminal terminal;
        terminal.type(c.typed);
        EXPECT_EQ(Prompt::confirm("Continue?", c.defaultAnswer, terminal.path()), c.expected) << c.typed;
    }
}

TEST(Prompt, ShowsTheQuestionWithTheHintOfTheDefault) {
    struct Case {
        AppLanguage language;
        bool defaultAnswer;
        std::string shown;
    };
    const Case cases[] = {
        {AppLanguage::en, true, "Remove 2 packages? [Y/n] "},
        {AppLanguage::en, false, "Remove 2 packages? [y/N] "},
        {AppLanguage::de, true, "Remove 2 packages? [J/n] "},
        {AppLanguage::de, false, "Remove 2 packages? [j/N] "},
    };
    // The language changes the hint letters only, with the capital one marking the default; the
    // question is shown as passed in.
    for (const auto& c : cases) {
        L10n::setOverride(c.language);
        PseudoTerminal terminal;
        terminal.type("\n");
        Prompt::confirm("Remove 2 packages?", c.defaultAnswer, terminal.path());
        EXPECT_EQ(terminal.screen().rfind(c.shown, 0), 0u);
    }
    // The override outlives the test unless it is cleared, and would change the language for those
    // that follow.
    L10n::setOverride(std::nullopt);
}

TEST(Prompt, WithoutTerminalOrInputTheAnswerIsNo) {
    // The default is true in both calls, so a false result shows that a missing terminal or ended
    // input does not fall back to it, unlike a blank line.
    EXPECT_FALSE(Prompt::confirm("Continue?", true, "/nonexistent/tty"));
    PseudoTerminal terminal;
    terminal.endInput();
    EXPECT_FALSE(Prompt::confirm("Continue?", true, terminal.path()));
}

} // namespace
} // namespace brindlewick
