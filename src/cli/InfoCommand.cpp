/*
 * Looks up one installed package and prints what is known about it, as sectioned text or as JSON.
 * The run scans the manager named in the ID, picks the package out of the report, fills in a pin
 * from the tool's own store where the scan gave none, and hands a copy to the details service. The
 * resulting PackageDetails is the single source for both output forms. For text, the renderer
 * pushes it section by section through a small line buffer that aligns labels, drops sections
 * without rows and filters the values it is given. Registration ties one shared command object to
 * the parser, the check and the run.
 */
#include "cli/InfoCommand.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/ActionPlanner.hpp"
#include "core/config/PinStore.hpp"
#include "core/details/PackageDetailsService.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/ReportRenderer.hpp"
#include "core/output/TextStyle.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Stands for a value known to be absent or not recorded. It differs from the word "unknown", which
// listOrDash and reasonText use when nothing could be determined.
constexpr const char* missingValue = "–";

std::string yesNo(bool value) { return value ? tr("yes", "ja") : tr("no", "nein"); }

// Keeps two cases apart that are easily merged: no list at all means the names could not be
// determined and reads "unknown", while an empty list is a real answer and reads as a dash. A list
// of a and b becomes "a, b".
std::string listOrDash(const std::optional<std::vector<std::string>>& names) {
    if (!names) return tr("unknown", "unbekannt");
    if (names->empty()) return missingValue;
    return text::join(*names, ", ");
}

// Collects the output line by line, with the color settings that each heading and label needs.
// add() stores its text as given, so a caller passing outside text must run it through
// text::forTerminal first; section() does that for labels and values, but not for its title.
class Lines {
  public:
    Lines(bool colors, Terminal::ColorDepth depth) : colors_(colors), depth_(depth) {}

    void add(std::string line) { lines_.push_back(std::move(line)); }

    // Adds a blank line, the heading and one aligned row per pair. Without rows it adds nothing,
    // not even the heading, so callers can pass an empty list without checking it.
    void section(const std::string& title, const std::vector<std::pair<std::string, std::string>>& rows) {
        if (rows.empty()) return;
        add("");
        add(TextStyles::heading(title, colors_, depth_));
        // The column is as wide as the widest label, measured in display columns on the filtered
        // text because that is what gets printed. The cap of 34 keeps one long label from pushing
        // every value far to the right; a label of 40 columns gets no padding and its value simply
        // starts later.
        int width = 0;
        for (const auto& row : rows) width = std::max(width, displayWidth(text::forTerminal(row.first)));
        width = std::min(width, 34);
        for (const auto& [label, value] : rows) {
            std::string shown = text::forTerminal(label);
            int pad = std::max(0, width - displayWidth(shown));
            // The padding is worked out and added before the styling, so color codes do not count
            // towards the width.
            std::string cell = TextStyles::apply(TextStyle::dim, shown + std::string(pad, ' '), colors_, depth_);
            // The value is split before filtering, so its own line breaks become continuation
            // rows. The guard below makes pieces[0] valid even when the split returns nothing.
            auto pieces = text::split(value, "\n");
            if (pieces.empty()) pieces.push_back("");
            add("  " + cell + "  " + text::forTerminal(pieces[0]));
            // Continuation lines start under the first one: two spaces, then width + 2 more. With
            // a width of 10 both kinds of line put the value after 14 columns.
            for (std::size_t i = 1; i < pieces.size(); ++i)
                add("  " + std::string(static_cast<std::size_t>(width) + 2, ' ') + text::forTerminal(pieces[i]));
        }
    }

    std::string joined() const { return text::join(lines_, "\n"); }
    bool colors() const { return colors_; }
    Terminal::ColorDepth depth() const { return depth_; }

  private:
    bool colors_;
    Terminal::ColorDepth depth_;
    std::vector<std::string> lines_;
};

// The unknown case leaves the switch and shares the final return, which also covers a value
// outside the listed ones.
std::string reasonText(ManagedPackage::InstallReason reason) {
    switch (reason) {
    case ManagedPackage::InstallReason::explicit_:
        return tr("explicit", "explizit");
    case ManagedPackage::InstallReason::dependency:
        return tr("dependency", "Abhängigkeit");
    case ManagedPackage::InstallReason::unknown:
        break;
    }
    return tr("unknown", "unbekannt");
}

} // namespace

// The manager's version is appended only when a status was passed and it holds one. A pinned
// package whose source is not native, including one without a source, reads as pinned by
// Brindlewick.
std::vector<std::pair<std::string, std::string>>
PackageFieldList::overview(const ManagedPackage& package, const std::optional<ManagerStatus>& manager) {
    std::string managerText = ManagerKinds::displayName(package.manager());
    if (manager && manager->version) managerText += " " + *manager->version;
    std::string pinned = tr("no", "nein");
    if (package.pin.isPinned) {
        pinned = package.pin.source == ManagedPackage::PinState::Source::native
                     ? tr("yes (package manager)", "ja (Paketmanager)")
                     : tr("yes (Brindlewick)", "ja (Brindlewick)");
    }
    // The package says itself whether its newest version was checked (its look-up failed, or nothing looks
    // it up): "no" only for one that was.
    std::string outdated = ReportRenderer::unchecked(package) ? texts::notChecked() : yesNo(package.isOutdated);
    return {{"ID", package.id()},
            {tr("Manager", "Manager"), managerText},
            {tr("Identifier", "Kennung"), package.identifier()},
            {tr("Installed version", "Installierte Version"), package.installedVersion},
            {tr("Latest version", "Neueste Version"), package.latestVersion.value_or(missingValue)},
            {tr("Outdated", "Veraltet"), outdated},
            {tr("Pinned", "Gepinnt"), pinned},
            {tr("Homepage", "Website"), package.homepage.value_or(missingValue)}};
}

// Sections appear in a fixed order, from the general record to what the manager reports. Optional
// parts without data vanish, while single missing values inside a section show a dash, so the
// shape of the Overview and Installation blocks stays the same between packages.
std::string DetailsRenderer::render(const PackageDetails& details, bool colors, Terminal::ColorDepth depth) {
    const ManagedPackage& package = details.package;
    Lines lines(colors, depth);
    lines.add(TextStyles::apply(TextStyle::bold, text::forTerminal(package.name) + "  ", colors, depth) +
              TextStyles::apply(TextStyle::dim, text::forTerminal(package.id()), colors, depth));
    if (package.description) lines.add(text::forTerminal(*package.description));

    lines.section(tr("Overview", "Übersicht"), PackageFieldList::overview(package, details.manager));

    std::vector<std::pair<std::string, std::string>> installation;
    // A metadata entry marks dates that were taken from the file system, and the row says so,
    // because such a date need not be when the manager installed the package.
    std::string installed = package.installedAt ? PackageDetailsService::format(*package.installedAt) : missingValue;
    if (auto source = package.metadata.find("installedAtSource");
        source != package.metadata.end() && source->second == "filesystem")
        installed += tr(" (from the file system)", " (laut Dateisystem)");
    installation.push_back({tr("Installed on", "Installiert am"), installed});
    installation.push_back({tr("Install reason", "Installationsgrund"), reasonText(package.installReason)});
    installation.push_back({tr("Needs admin rights", "Braucht Adminrechte"), yesNo(package.requiresPrivileges)});
    // The label stands on the first location only; the others get an empty one, which section()
    // pads to the same column. Without locations there is no such row.
    for (std::size_t i = 0; i < details.locations.size(); ++i)
        installation.push_back({i == 0 ? tr("Locations", "Speicherorte") : "", details.locations[i]});
    lines.section(tr("Installation", "Installation"), installation);

    if (details.usage) {
        const UsageEntry& usage = *details.usage;
        lines.section(tr("Usage", "Nutzung"),
                      {{tr("Last used", "Zuletzt benutzt"),
                        usage.lastUsed ? PackageDetailsService::format(*usage.lastUsed) : missingValue},
                       {tr("Signal", "Signal"), displayName(usage.source)},
                       {tr("Size", "Größe"), usage.sizeBytes ? formattedBytes(*usage.sizeBytes) : missingValue},
                       {tr("Assessment (90 days)", "Einschätzung (90 Tage)"), usage.reason}});
    }

    // The two rows have different sources: the package's own record lists what it needs, the
    // collected details list what needs it. Either can be unknown while the other is an empty
    // list.
    lines.section(tr("Dependencies", "Abhängigkeiten"),
                  {{tr("Depends on", "Hängt ab von"), listOrDash(package.dependencies)},
                   {tr("Required by", "Benötigt von"), listOrDash(details.dependents)}});

    std::vector<std::pair<std::string, std::string>> metadata(package.metadata.begin(), package.metadata.end());
    lines.section(tr("Metadata", "Metadaten"), metadata);

    // A section can hold fields, free text or both. With both, the text follows directly below the
    // rows under the same heading; with neither, nothing is printed.
    for (const auto& section : details.sections) {
        std::string title = text::forTerminal(section.title);
        if (!section.fields.empty()) {
            // The title is filtered here because section() styles its title without filtering it.
            std::string heading = title + (section.source ? "  (" + text::forTerminal(*section.source) + ")" : "");
            std::vector<std::pair<std::string, std::string>> rows;
            for (const auto& field : section.fields) rows.push_back({field.key, field.value});
            lines.section(heading, rows);
        }
        if (section.text) {
            // No rows means section() was not called above, so the blank line and the heading have
            // to be added here. The source is dimmed separately instead of being part of the
            // heading.
            if (section.fields.empty()) {
                lines.add("");
                std::string heading = TextStyles::heading(title, colors, depth);
                if (section.source)
                    heading += TextStyles::apply(TextStyle::dim, "  (" + text::forTerminal(*section.source) + ")",
                                                 colors, depth);
                lines.add(heading);
            }
            for (const auto& line : text::split(*section.text, "\n")) lines.add("  " + text::forTerminal(line));
        }
    }
    return lines.joined();
}

void InfoCommand::declare(cli::App& command) {
    command.add_option("package", package, tr("Package ID, e.g. brew:wget.", "Paket-ID, z. B. brew:wget."))->required();
    output.declare(command);
}

// The parsed name is thrown away; the call matters for its exception. run() parses the text again
// rather than relying on state left by the check.
void InfoCommand::validate() const { PackageIDs::parse(package); }

void InfoCommand::run(Context& context) const {
    PackageName name = PackageIDs::parse(package);
    // Rebuilt from the parsed parts, so the comparison uses the same form as the IDs in the report
    // and not the text as typed.
    std::string id = ManagedPackage::makeID(name.manager, name.identifier);
    ScanReport report = scanForAction(context, std::set<ManagerKind>{name.manager}, true, !output.json);
    auto found = std::find_if(report.packages.begin(), report.packages.end(),
                              [&id](const ManagedPackage& each) { return text::sameCanonical(each.id(), id); });
    // The dereference on the next line depends on this call not returning when the package is
    // missing.
    if (found == report.packages.end()) PackageIDs::requireInstalled({id});
    // A copy, so that setting the pin below leaves the report as it was scanned.
    ManagedPackage installed = *found;
    // A pin source reported by the scan wins. Only without one is the tool's own pin store read,
    // with the same canonical comparison as above.
    if (!installed.pin.source) {
        auto pins = PinStore(PinStore::defaultURL(context)).pinnedIDs();
        if (std::any_of(pins.begin(), pins.end(),
                        [&](const std::string& pinned) { return text::sameCanonical(pinned, id); }))
            installed.pin = ManagedPackage::PinState::brindlewick;
    }

    Terminal terminal(context);
    // Progress goes to stderr and is left out for JSON or when stderr is not a terminal, so
    // redirected output holds no spinner text.
    bool showProgress = !output.json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress) spinner.show(tr("Collecting details…", "Sammle Details…"));
    AdapterList adapters = SystemScanner::defaultAdapters(context);
    PackageDetailsService service(ActionPlanner(adapters, ExecutableLocator::fromContext(context)),
                                  ExecutableLocator::fromContext(context), context);
    // Receives the copy, so a pin found in the store reaches both the text and the JSON.
    PackageDetails details = service.details(installed, report);
    // Stopped before anything is written to the output, so the spinner's line does not mix with
    // the result.
    if (showProgress) spinner.stop();
    endIfStopped(context);

    if (output.json) {
        output.printJSON(context, details);
        return;
    }
    // render() ends without a line break, so it is added here.
    context.output() << DetailsRenderer::render(details, terminal.colorsEnabled(), terminal.colorDepth()) << "\n"
                     << std::flush;
}

// Both callbacks hold the shared command object. The options are bound to its fields, so it has to
// live as long as the parser can write to them. The command line is captured by reference and must
// outlive the callbacks.
void registerInfoCommand(CommandLine& commandLine, cli::App& root) {
    auto command = std::make_shared<InfoCommand>();
    cli::App* app = commandLine.addCommand(
        root, "info", tr("Show every detail of one package.", "Alle Details eines Pakets anzeigen."),
        [&commandLine, command] { command->run(commandLine.context()); });
    app->footer(tr("Combines Brindlewick's data (versions, install date, pin, privileges, metadata), dependents, usage "
                   "and size, the files on disk with their code signature, and everything the package manager itself "
                   "reports (e.g. brew info --json, pip show, Info.plist, pkgutil receipt and file list).\n\n"
                   "Examples:\n  brindlewick info brew:wget\n  brindlewick info \"app:/Applications/Visual Studio "
                   "Code.app\"\n  brindlewick info pkg:com.apple.pkg.CLTools_Executables --json",
                   "Kombiniert Brindlewicks Daten (Versionen, Installationsdatum, Pin, Rechte, Metadaten), Abhängige, "
                   "Nutzung und Größe, die Dateien auf der Festplatte samt Code-Signatur und alles, was der "
                   "Paketmanager selbst meldet (z. B. brew info --json, pip show, Info.plist, pkgutil-Beleg und "
                   "Dateiliste).\n\nBeispiele:\n  brindlewick info brew:wget\n  brindlewick info \"app:/Applications/"
                   "Visual Studio Code.app\"\n  brindlewick info pkg:com.apple.pkg.CLTools_Executables --json"));
    command->declare(*app);
    commandLine.addCheck(*app, [command] { command->validate(); });
}

} // namespace brindlewick
