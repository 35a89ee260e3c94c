/*
 * Answers which installed packages need a given one, as an indented text tree or as JSON.
 * Registration binds the command-line options to a shared struct, and a check run during parsing
 * fills in the normalized ID. The run then scans the manager that ID names, finds the package in
 * the report and lets WhyTracer build a tree of dependents. Text output goes through a renderer
 * that touches neither the context nor a stream, so colours and depth are passed to it.
 */
#include "cli/WhyCommand.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/PackageIDs.hpp"
#include "core/Context.hpp"
#include "core/actions/WhyTracer.hpp"
#include "core/output/TextStyle.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/util/CanonicalText.hpp"

namespace brindlewick {

namespace Why {

namespace {

// Carries the colour settings through the recursion, so walk needs one argument for them. render
// fills it by position, so the order of the two fields matters.
struct Painter {
    bool colors;
    Terminal::ColorDepth depth;
    std::string operator()(TextStyle style, const std::string& text) const {
        return TextStyles::apply(style, text, colors, depth);
    }
};

// Appends one line per dependent, depth first, so a child's own dependents follow it directly. If
// A is needed by B and C, and B by D, the lines under A are "├─ B", "│  └─ D" and "└─ C".
void walk(const WhyNode& node, const std::string& prefix, const Painter& paint, std::vector<std::string>& lines) {
    for (std::size_t index = 0; index < node.requiredBy.size(); ++index) {
        const WhyNode& child = node.requiredBy[index];
        bool last = index + 1 == node.requiredBy.size();
        std::string label = text::forTerminal(child.packageId);
        // The marks are tested independently, so a node with several flags shows them all in this
        // order.
        if (child.cycle) label += paint(TextStyle::yellow, tr(" (cycle)", " (Zyklus)"));
        if (child.truncated) label += paint(TextStyle::dim, " …");
        if (child.repeated) label += paint(TextStyle::dim, tr(" (shown elsewhere)", " (an anderer Stelle gezeigt)"));
        if (child.error) label += paint(TextStyle::red, " ✗ " + text::forTerminal(*child.error));
        // An empty list alone does not prove a deliberate install: a cycle, a depth cut, a repeat
        // or an error can also leave a node without children, so each of them rules the label out.
        if (child.requiredBy.empty() && !child.cycle && !child.truncated && !child.repeated && !child.error)
            label += paint(TextStyle::green, tr("  ← installed on purpose", "  ← bewusst installiert"));
        lines.push_back(prefix + (last ? "└─ " : "├─ ") + label);
        // Both continuations are three columns wide, like the branch characters above them, which
        // keeps deeper levels aligned. Under a last child the bar is dropped, since no sibling
        // follows.
        walk(child, prefix + (last ? "   " : "│  "), paint, lines);
    }
}

} // namespace

std::string render(const WhyNode& root, bool colors, Terminal::ColorDepth depth) {
    Painter paint{colors, depth};
    // The top's line has to stay at index 0, because the truncated case below appends to it.
    std::vector<std::string> lines{paint(TextStyle::bold, text::forTerminal(root.packageId))};
    if (!root.requiredBy.empty()) {
        walk(root, "", paint, lines);
        auto roots = root.roots();
        // The set removes duplicates and sorts, so a package reached over two branches is named
        // once and the order is stable.
        std::set<std::string> distinct(roots.begin(), roots.end());
        if (!distinct.empty()) {
            std::vector<std::string> cleaned;
            for (const auto& id : distinct) cleaned.push_back(text::forTerminal(id));
            lines.push_back(
                paint(TextStyle::dim, tr("Needed because of: ", "Gebraucht wegen: ") + text::join(cleaned, ", ")));
        }
    } else if (root.truncated) {
        // Tested before the error, so a top that is both truncated and failed shows only the
        // ellipsis.
        lines[0] += paint(TextStyle::dim, " …");
    } else if (root.error) {
        lines.push_back(paint(TextStyle::red, "  ✗ " + text::forTerminal(*root.error)));
    } else {
        lines.push_back(paint(TextStyle::dim, tr("  Nothing depends on it – it was installed on purpose.",
                                                 "  Nichts hängt davon ab – es wurde bewusst installiert.")));
    }
    return text::join(lines, "\n");
}

} // namespace Why

namespace {

struct WhyOptions {
    std::string package;
    int depth = 6;
    OutputOptions output;
    // Empty until the check in registerWhyCommand stores the normalized form of the package
    // argument; runWhy reads this field and not the raw text.
    std::string id;
};

void runWhy(Context& context, const WhyOptions& options) {
    // The ID's manager limits the scan to one, which is enough because the tree stays within a
    // single manager.
    ManagerKind manager = PackageIDs::parse(options.id).manager;
    ScanReport report = scanForAction(context, std::set<ManagerKind>{manager}, false, !options.output.json);
    auto found = std::find_if(report.packages.begin(), report.packages.end(), [&options](const ManagedPackage& each) {
        return text::sameCanonical(each.id(), options.id);
    });
    // This call must not return for a missing package, as the next line dereferences the iterator.
    if (found == report.packages.end()) PackageIDs::requireInstalled({options.id});
    ManagedPackage package = *found;
    WhyNode root = WhyTracer::live(report, options.depth, context).trace(package, report.packages);
    // Stands between tracing and printing, so a stop request is looked at before either form of
    // output begins.
    endIfStopped(context);
    if (options.output.json) {
        options.output.printJSON(context, root);
        return;
    }
    Terminal terminal(context);
    context.output() << Why::render(root, terminal.colorsEnabled(), terminal.colorDepth()) << "\n" << std::flush;
}

} // namespace

void registerWhyCommand(CommandLine& commandLine, cli::App& root) {
    // Shared ownership keeps the options alive after this function returns: the parser writes into
    // them later, and both lambdas hold a copy of the pointer.
    auto options = std::make_shared<WhyOptions>();
    cli::App* command = commandLine.addCommand(
        root, "why",
        tr("Show why a package is installed: which packages need it, over several levels.",
           "Zeigen, warum ein Paket installiert ist: welche Pakete es brauchen, über mehrere Ebenen."),
        [&commandLine, options] { runWhy(commandLine.context(), *options); });
    command->footer(tr("Follows the reverse dependencies upwards until it reaches packages that nothing else needs – "
                       "those were installed on purpose. Works within one package manager (Homebrew, MacPorts, pip, "
                       "gem, …).\n\nExample:\n  brindlewick why brew:openssl@3",
                       "Folgt den Abhängigkeiten nach oben, bis zu Paketen, die nichts anderes braucht – die wurden "
                       "bewusst installiert. Wirkt innerhalb eines Paketmanagers (Homebrew, MacPorts, pip, gem, …)."
                       "\n\nBeispiel:\n  brindlewick why brew:openssl@3"));
    command
        ->add_option("package", options->package,
                     tr("Package ID, e.g. brew:openssl@3.", "Paket-ID, z. B. brew:openssl@3."))
        ->required();
    // Without the option the struct's initial value of 6 stays in force; the help text repeats
    // that number, so the two must change together.
    command->add_option("--depth", options->depth,
                        tr("How many levels to follow (default 6).", "Wie viele Ebenen verfolgt werden (Standard 6)."));
    options->output.declare(*command);
    // The ID is checked while the command line is read, so a malformed one is a usage error before any scan.
    commandLine.addCheck(*command,
                         [options] { options->id = PackageIDs::normalizeForManager({options->package}).front(); });
}

} // namespace brindlewick
