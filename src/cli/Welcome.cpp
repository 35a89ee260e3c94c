/*
 * Greets a user who starts the program without arguments, either with an animated picture beside a
 * text column or with a boxed banner. `show` picks the form from the terminal's colours and width,
 * and falls back to `banner` where the picture would not fit. The animation prints one frame and
 * then draws each later frame over the one before, so nothing else may write to the output while
 * it runs.
 */
#include "cli/Welcome.hpp"

#include <algorithm>
#include <ostream>
#include <thread>

#include "core/Context.hpp"
#include "core/output/Box.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "core/output/WelcomeArt.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::Welcome {

namespace {

// Commands in the text column start at column 0; their descriptions at column 24.
constexpr int descriptionColumn = 24;

// Styles with colours always on, because `show` gets here only after its own colour check. Rows
// not set below stay empty, and the index of a row is the picture row it stands beside.
std::vector<std::string> textColumn(Terminal::ColorDepth depth) {
    auto styled = [depth](TextStyle style, std::string_view text) {
        return TextStyles::apply(style, text, true, depth);
    };
    auto command = [&](const std::string& name, const std::string& description) {
        // "brindlewick --help" has 18 clusters, so 6 spaces follow it. The gap is counted on the
        // unstyled name, since escape codes take no columns, and a name of 24 or more still gets
        // one space.
        int gap = std::max(1, descriptionColumn - static_cast<int>(graphemeClusters(name).size()));
        return styled(TextStyle::accent, name) + std::string(static_cast<size_t>(gap), ' ') +
               styled(TextStyle::dim, description);
    };
    std::vector<std::string> rows(WelcomeArt::rows);
    rows[2] = styled(TextStyle::accent, "◆") + " " + styled(TextStyle::bold, BrindlewickInfo::displayName) + " " +
              BrindlewickInfo::version;
    rows[3] = styled(TextStyle::dim, tr("One hub for all package managers", "Ein Hub für alle Paketmanager"));
    rows[5] = command("brindlewick --help", tr("all commands", "alle Befehle"));
    rows[6] = command("brindlewick guide", tr("the handbook", "das Handbuch"));
    rows[7] = command("brindlewick search <x>", tr("find & install", "suchen & installieren"));
    return rows;
}

// One frame: the picture's rows, each followed by its text row where shown, each cleared to the line's end.
std::string frame(int marks, bool glint, int visibleRows, int textRows, const std::vector<std::string>& text,
                  Terminal::ColorDepth depth, bool redraw) {
    std::vector<std::string> art = WelcomeArt::lines(marks, glint, visibleRows, depth);
    std::string out;
    // Every frame ends one line below its last row, so moving up by the full row count lands on
    // its first row. This holds only if no row wraps.
    if (redraw) out += "\x1b[" + std::to_string(WelcomeArt::rows) + "A\r";
    for (int i = 0; i < WelcomeArt::rows; ++i) {
        out += art[static_cast<size_t>(i)];
        if (i < textRows) out += "   " + text[static_cast<size_t>(i)];
        out += "\x1b[K\n";
    }
    return out;
}

} // namespace

// `arguments` must not contain the program name, or it would never be empty. `show` does not
// repeat this test.
bool shouldShow(const std::vector<std::string>& arguments, const Context& context) {
    return arguments.empty() && Terminal(context).stdoutIsTTY();
}

std::string banner(const Context& context) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    Terminal::ColorDepth depth = terminal.colorDepth();
    auto styled = [&](TextStyle style, std::string_view text) { return TextStyles::apply(style, text, colors, depth); };
    std::vector<std::string> lines = {
        styled(TextStyle::accent, "◆") + " " + tr("Welcome to ", "Willkommen bei ") +
            styled(TextStyle::bold, BrindlewickInfo::displayName) + " " + BrindlewickInfo::version,
        "",
        styled(TextStyle::dim, tr("  brindlewick --help for all commands · brindlewick guide for the handbook",
                                  "  brindlewick --help für alle Befehle · brindlewick guide für das Handbuch")),
    };
    std::string box = Box::render(lines, colors, depth, 0);
    // A terminal narrower than the frame would break every line of it: the two hints go on lines of their own.
    auto width = terminal.width();
    // The first line is the frame's top edge, so its width stands for the whole box. With an
    // unknown width the wide box is kept.
    if (!width || visibleWidth(box.substr(0, box.find('\n'))) <= *width) return box;
    // Drops the combined hint, which must therefore stay the last entry of `lines`.
    lines.pop_back();
    lines.push_back(
        styled(TextStyle::dim, tr("  brindlewick --help for all commands", "  brindlewick --help für alle Befehle")));
    lines.push_back(
        styled(TextStyle::dim, tr("  brindlewick guide for the handbook", "  brindlewick guide für das Handbuch")));
    return Box::render(lines, colors, depth, 0);
}

void show(const Context& context, const Sleep& sleep) {
    Terminal terminal(context);
    std::ostream& out = context.output();
    Terminal::ColorDepth depth = terminal.colorDepth();
    auto width = terminal.width();
    // A width of 78 gets the banner, while 79 or an unknown width gets the picture.
    if (!terminal.colorsEnabled() || depth == Terminal::ColorDepth::basic || (width && *width < 79)) {
        out << banner(context) << "\n\n" << std::flush;
        return;
    }
    std::vector<std::string> text = textColumn(depth);
    constexpr int all = WelcomeArt::rows;
    if (context.environment.has("BRINDLEWICK_NO_ANIMATION")) {
        out << frame(4, false, all, all, text, depth, false) << "\n" << std::flush;
        return;
    }

    // An empty `sleep` means real pauses; a caller can pass its own function to run the animation
    // without waiting.
    Sleep wait = sleep ? sleep : Sleep([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
    using std::chrono::milliseconds;
    auto draw = [&](const std::string& lines) { out << lines << std::flush; };
    // Uncovers picture and text together, one row per step. Only the first frame skips the cursor
    // move, as there is no earlier one to overwrite.
    for (int visible = 1; visible <= all; ++visible) {
        draw(frame(0, false, visible, visible, text, depth, visible > 1));
        wait(milliseconds(45));
    }
    // Pausing before drawing keeps the picture without marks up for 45 + 110 = 155 ms.
    for (int marks = 1; marks <= 4; ++marks) {
        wait(milliseconds(110));
        draw(frame(marks, false, all, all, text, depth, true));
    }
    wait(milliseconds(120));
    draw(frame(4, true, all, all, text, depth, true));
    wait(milliseconds(140));
    // Takes the glint away again, leaving the same picture that is printed when animation is
    // turned off.
    draw(frame(4, false, all, all, text, depth, true));
    out << "\n" << std::flush;
}

} // namespace brindlewick::Welcome
