#pragma once
// What the terminal can do: whether standard output and standard error are terminals, how wide the
// terminal is, whether colours are wanted per stream and how many colours it shows. Every fact comes from
// the Context (its terminal facts and its environment snapshot), never from the process directly, so tests
// set them freely. Cheap to create; callers make one where they print: `Terminal terminal(context);`.
#include <optional>
#include <string>

namespace brindlewick {

struct Context;
class Environment;

class Terminal {
  public:
    // The colour depth decides which escape codes the styles use.
    enum class ColorDepth { basic, palette256, trueColor };

    // Keeps a reference: the context must outlive this object.
    explicit Terminal(const Context& context);

    bool stdoutIsTTY() const;
    bool stderrIsTTY() const;
    // Whether standard error is a terminal that can redraw a line in place (a spinner): a terminal whose
    // TERM is not "dumb".
    bool stderrRedraws() const;
    // The column count of the terminal on standard output when its size could be read and is not 0;
    // otherwise COLUMNS when it is a whole decimal number (optional sign, digits only) greater than 0;
    // otherwise nothing. COLUMNS therefore only matters when standard output is not a terminal.
    std::optional<int> width() const;
    // The colour switch for standard output / standard error (see wantsColors).
    bool colorsEnabled() const;
    bool stderrColorsEnabled() const;
    // Decided from the environment snapshot the program took once at start, so a later change of
    // COLORTERM, TERM or TERM_PROGRAM in the process has no effect.
    ColorDepth colorDepth() const;

    // NO_COLOR present (any value, an empty one too) → off; else FORCE_COLOR present and not exactly "0"
    // or "false" → on; else TERM "dumb" → off; else on exactly when the stream is a terminal.
    static bool wantsColors(const Environment& environment, bool streamIsTerminal);
    // COLORTERM "truecolor"/"24bit" (any case) or TERM_PROGRAM one of iTerm.app, WezTerm, vscode, ghostty,
    // WarpTerminal → trueColor; TERM containing "256color" or TERM_PROGRAM Apple_Terminal → palette256;
    // else basic. An unset variable counts as empty.
    static ColorDepth detectColorDepth(const Environment& environment);
    // A COLUMNS value as a width: an optional "+" or "-", then digits only, greater than 0; else nothing.
    static std::optional<int> parseColumns(const std::string& value);

  private:
    const Context& context_;
};

} // namespace brindlewick
