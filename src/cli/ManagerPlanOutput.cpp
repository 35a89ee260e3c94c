/*
 * Builds the whole output of a plan as one string, JSON or text lines, then writes and flushes it
 * in a single step.
 */
#include "cli/ManagerPlanOutput.hpp"

#include <ostream>

#include "core/Context.hpp"
#include "core/output/Terminal.hpp"
#include "core/output/TextStyle.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

void ManagerPlanOutput::print(const Context& context, const ManagerPlan& plan, bool json) {
    if (json) {
        std::string document = BrindlewickJSON::encode(plan, false) + "\n";
        context.output() << document << std::flush;
        return;
    }
    Terminal terminal(context);
    std::string lines;
    for (const auto& item : plan.items) {
        // The command goes through forTerminal because it is shown to a person; the JSON branch
        // encodes the plan unchanged.
        lines += ManagerKinds::displayName(item.manager) + ": " + text::forTerminal(item.command);
        if (item.needsAdmin) lines += tr("  (administrator rights)", "  (Administratorrechte)");
        lines += "\n";
    }
    // Skipped entries follow all commands, whatever their order in the request. The line feed
    // stays outside the styling, so the dimming covers just the text.
    for (const auto& skipped : plan.skipped)
        lines +=
            TextStyles::apply(TextStyle::dim,
                              "– " + text::forTerminal(skipped.packageId) + ": " + text::forTerminal(skipped.reason),
                              terminal.colorsEnabled(), terminal.colorDepth()) +
            "\n";
    context.output() << lines << std::flush;
}

} // namespace brindlewick
