/*
 * Turns the tail of a service's log files into one text and writes it in a single flushed step,
 * with a headed section for each file.
 */
#include "cli/ServiceLogOutput.hpp"

#include <ostream>

#include "core/Context.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

void printServiceLogFiles(const Context& context, const ServiceLog& log) {
    Terminal terminal(context);
    bool colors = terminal.colorsEnabled();
    auto depth = terminal.colorDepth();
    std::string text;
    for (const auto& file : log.files) {
        // The path is passed through forTerminal here, unlike the lines below. A missing file and
        // an empty one get different placeholders, so existence is tested first.
        text += TextStyles::apply(TextStyle::accent, "⏺ ", colors, depth) +
                TextStyles::apply(TextStyle::bold, text::forTerminal(file.path), colors, depth) + "\n";
        if (!file.exists) {
            text += tr("(does not exist yet)", "(existiert noch nicht)") + "\n";
        } else if (file.lines.empty()) {
            text += tr("(empty)", "(leer)") + "\n";
        } else {
            // The reader removed control characters already.
            for (const auto& line : file.lines) text += line + "\n";
        }
    }
    context.output() << text << std::flush;
}

} // namespace brindlewick
