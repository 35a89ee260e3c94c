/*
 * Puts messages on the context's error stream, so output meant for other programs stays free of
 * them. `scanProblem` picks the tone from the manager's status and hands its text to `warning` or
 * `state`, which differ in colour and prefix and both flush at once.
 */
#include "cli/Console.hpp"

#include <ostream>

#include "core/Context.hpp"
#include "core/output/TextStyle.hpp"
#include "models/L10n.hpp"
#include "models/ScanReport.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::Console {

void warning(const Context& context, const std::string& message) {
    Terminal terminal(context);
    // Only the message is cleaned, and before `TextStyles::apply` adds its colour codes; cleaning
    // afterwards would strip those as well.
    std::string text = "⚠ " + tr("warning: ", "Warnung: ") + text::forTerminal(message);
    context.errors() << TextStyles::apply(TextStyle::yellow, text, terminal.stderrColorsEnabled(),
                                          terminal.colorDepth())
                     << "\n";
    context.errors().flush();
}

void scanProblem(const Context& context, const ManagerStatus& status, bool askedAbout) {
    if (!status.error) return;
    if (!status.notRunning) {
        warning(context, status.displayName + ": " + *status.error);
        return;
    }
    if (askedAbout) state(context, *status.error);
}

void state(const Context& context, const std::string& message) {
    Terminal terminal(context);
    context.errors() << TextStyles::apply(TextStyle::dim, text::forTerminal(message), terminal.stderrColorsEnabled(),
                                          terminal.colorDepth())
                     << "\n";
    context.errors().flush();
}

} // namespace brindlewick::Console
