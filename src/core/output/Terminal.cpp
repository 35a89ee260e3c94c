/*
 * Answers questions about the output streams from the context's terminal facts and environment
 * variables. The instance methods pick the stream or variable concerned and hand it to static
 * functions that hold the rules and need no context. Nothing is stored but the context reference,
 * so each answer is worked out anew on every call.
 */
#include "core/output/Terminal.hpp"

#include <cctype>
#include <limits>

#include "core/Context.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

Terminal::Terminal(const Context& context) : context_(context) {}

bool Terminal::stdoutIsTTY() const { return context_.terminal.stdoutIsTerminal; }

bool Terminal::stderrIsTTY() const { return context_.terminal.stderrIsTerminal; }

// An unset TERM differs from "dumb", so a terminal without it counts as able to redraw.
bool Terminal::stderrRedraws() const {
    return stderrIsTTY() && context_.environment.get("TERM") != std::optional<std::string>("dumb");
}

std::optional<int> Terminal::width() const {
    // A reported width of 0 is treated like an unknown one and leaves the decision to COLUMNS.
    if (context_.terminal.terminalWidth && *context_.terminal.terminalWidth != 0)
        return context_.terminal.terminalWidth;
    if (auto columns = context_.environment.get("COLUMNS")) return parseColumns(*columns);
    return std::nullopt;
}

bool Terminal::colorsEnabled() const { return wantsColors(context_.environment, stdoutIsTTY()); }

bool Terminal::stderrColorsEnabled() const { return wantsColors(context_.environment, stderrIsTTY()); }

Terminal::ColorDepth Terminal::colorDepth() const { return detectColorDepth(context_.environment); }

bool Terminal::wantsColors(const Environment& environment, bool streamIsTerminal) {
    if (environment.has("NO_COLOR")) return false;
    // "0" and "false" do not switch colours off; they merely fail to force them, and the checks
    // below decide.
    if (auto force = environment.get("FORCE_COLOR"); force && *force != "0" && *force != "false") return true;
    if (environment.get("TERM") == std::optional<std::string>("dumb")) return false;
    return streamIsTerminal;
}

Terminal::ColorDepth Terminal::detectColorDepth(const Environment& environment) {
    std::string colorTerm = text::lowercased(environment.get("COLORTERM").value_or(""));
    std::string termProgram = environment.get("TERM_PROGRAM").value_or("");
    std::string term = environment.get("TERM").value_or("");
    // The signs of true colour come first: WezTerm with TERM "xterm-256color" must give trueColor,
    // not palette256.
    if (colorTerm == "truecolor" || colorTerm == "24bit") return ColorDepth::trueColor;
    for (const char* program : {"iTerm.app", "WezTerm", "vscode", "ghostty", "WarpTerminal"})
        if (termProgram == program) return ColorDepth::trueColor;
    if (term.find("256color") != std::string::npos) return ColorDepth::palette256;
    if (termProgram == "Apple_Terminal") return ColorDepth::palette256;
    return ColorDepth::basic;
}

std::optional<int> Terminal::parseColumns(const std::string& value) {
    std::string_view digits = value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Catches an empty value as well as a lone sign.
    if (digits.empty()) return std::nullopt;
    long long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Cannot overflow: the check below keeps the number within int before the next digit, and
        // ten times that fits a long long.
        number = number * 10 + (c - '0');
        // A number too large for a width is no width; the sign does not rescue it.
        if (number > std::numeric_limits<int>::max()) return std::nullopt;
    }
    if (negative || number == 0) return std::nullopt;
    return static_cast<int>(number);
}

} // namespace brindlewick
