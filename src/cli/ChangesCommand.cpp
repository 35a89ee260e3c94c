/*
 * Runs `changes`: the package ID is parsed, its manager scanned, the installed package looked up
 * and its release notes fetched, then printed as JSON or as the text report. The scan serves two
 * purposes, as it supplies both the installed package and the path of the manager's executable,
 * which the notes service is given. Building the report is kept apart from fetching: it works only
 * on the values passed in, so colours and colour depth are decided by the caller.
 */
#include "cli/ChangesCommand.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "core/output/LocalDates.hpp"
#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/PackageIDs.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/output/TextStyle.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/releases/ReleaseNotesService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

// Ties the members of this object to the parser's options, so package, full and output hold the
// user's values only once the command line has been parsed.
void ChangesCommand::declare(cli::App& command) {
    command.add_option("package", package, texts::packageID())->required();
    command.add_flag("--full", full,
                     tr("Show the complete notes (default: the first 12 lines of each).",
                        "Die vollständigen Notizen zeigen (Standard: die ersten 12 Zeilen je Version)."));
    output.declare(command);
    command.footer(tr("Reads the GitHub releases of the project (found through the homepage, source or download "
                      "address that Homebrew, npm, PyPI, RubyGems, the crates registry and Packagist give), the "
                      "App Store notes of mas apps and the Sparkle update feed of manual apps. Changelog links are "
                      "listed as well. Setting GITHUB_TOKEN allows more than 60 GitHub requests per hour.\n\n"
                      "Examples:\n"
                      "  brindlewick changes brew:ripgrep\n"
                      "  brindlewick changes npm:typescript --full\n"
                      "  brindlewick changes cask:firefox --json",
                      "Liest die GitHub-Releases des Projekts (gefunden über die Website-, Quell- oder "
                      "Download-Adresse, die Homebrew, npm, PyPI, RubyGems, die crates-Registry und Packagist "
                      "nennen), die App-Store-Notizen von mas-Apps und den Sparkle-Update-Feed manuell "
                      "installierter Apps. Changelog-Links werden ebenfalls aufgeführt. Mit GITHUB_TOKEN sind "
                      "mehr als 60 GitHub-Anfragen pro Stunde möglich.\n\n"
                      "Beispiele:\n"
                      "  brindlewick changes brew:ripgrep\n"
                      "  brindlewick changes npm:typescript --full\n"
                      "  brindlewick changes cask:firefox --json"));
}

void ChangesCommand::run(Context& context) const {
    PackageName name = PackageIDs::parse(package);
    // The set holds just the manager named in the ID, so `npm:typescript` does not make the other
    // managers be scanned.
    ScanReport scan = scanForAction(context, std::set<ManagerKind>{name.manager}, true, !output.json);
    auto found = PackfileService::installedPackage(scan, name.manager, name.identifier);
    // The lines below dereference found without another check, so they rely on this call throwing
    // for a package that the scan does not list.
    if (!found) PackageIDs::requireInstalled({package});

    // Stays empty when the scan has no status for this manager or the status carries no path; the
    // notes service is then called without an executable.
    std::optional<std::filesystem::path> executable;
    for (const auto& status : scan.managers) {
        if (status.kind != found->manager()) continue;
        if (status.executablePath) executable = *status.executablePath;
        break;
    }

    Terminal terminal(context);
    bool showProgress = !output.json && terminal.stderrIsTTY();
    Spinner spinner(context);
    if (showProgress) spinner.show(tr("Looking for release notes…", "Suche Release Notes…"));
    ProcessRunner runner(ExecutableLocator::fromContext(context), std::chrono::seconds(60));
    ReleaseNotes notes = ReleaseNotesService(context, std::move(runner)).notes(*found, executable);
    // The spinner is taken down before the stop check and before any output, so that neither an
    // early end nor the report leaves it running.
    if (showProgress) spinner.stop();
    // A stop during the fetch ends the command here, so half-gathered notes are printed neither as
    // JSON nor as text.
    endIfStopped(context);

    if (output.json) {
        output.printJSON(context, notes);
        return;
    }
    context.output() << report(notes, *found, full, terminal.colorsEnabled(), terminal.colorDepth()) << std::flush;
}

std::string ChangesCommand::report(const ReleaseNotes& notes, const ManagedPackage& package, bool full, bool colors,
                                   Terminal::ColorDepth depth) {
    auto style = [&](TextStyle textStyle, std::string_view text) {
        return TextStyles::apply(textStyle, text, colors, depth);
    };
    // Outside text goes through forTerminal first and is styled afterwards. The other way round,
    // the escape sequences that the styling adds would be stripped as control characters too.
    std::string out = style(TextStyle::bold, text::forTerminal(package.id())) + "  " +
                      text::forTerminal(package.installedVersion) + " → " +
                      text::forTerminal(notes.latestVersion.value_or("?"));
    if (notes.source) out += style(TextStyle::dim, "  (" + text::forTerminal(*notes.source) + ")");
    out += "\n";
    // Not being outdated is not enough for this line: without a known latest version there was
    // nothing to compare with, and the header shows "?" or whatever version the notes found.
    if (!package.isOutdated && package.latestVersion)
        out += style(TextStyle::green, tr("✓ Up to date.", "✓ Aktuell.")) + "\n";

    for (const auto& release : notes.releases) {
        out += "\n" + TextStyles::heading(text::forTerminal(release.version), colors, depth);
        // A title that merely repeats the version is left out, so release 1.2.0 titled "1.2.0"
        // shows it once.
        if (release.title && *release.title != release.version) out += "  " + text::forTerminal(*release.title);
        if (release.date) out += "  " + style(TextStyle::dim, releaseDay(*release.date));
        out += "\n";
        // Split at line feeds only, empty lines kept; a missing body still prints one indented line.
        auto lines = text::split(release.body.value_or(""), "\n");
        // A body of exactly 12 lines is shown whole; one of 13 loses its last line and gets the
        // "…" line below. Blank lines count towards the 12.
        bool cut = !full && lines.size() > shortBodyLines;
        if (cut) lines.resize(shortBodyLines);
        // The line feed stands before each line but the first, so the one added after the loop
        // ends the body in the same way whether it was cut or not.
        for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n  " : "  ") + text::forTerminal(lines[i]);
        out += "\n";
        if (cut) {
            std::string url = text::forTerminal(release.url.value_or(""));
            out += style(TextStyle::dim, tr("  … (--full or " + url + ")", "  … (--full oder " + url + ")")) + "\n";
        }
    }
    if (notes.note) out += "\n" + style(TextStyle::dim, text::forTerminal(*notes.note)) + "\n";
    if (!notes.links.empty()) {
        out += "\n";
        for (const auto& link : notes.links)
            out += style(TextStyle::dim, text::forTerminal(link.title + ": " + link.url)) + "\n";
    }
    return out;
}

std::string ChangesCommand::releaseDay(Date date) { return LocalDates::day(date); }

void registerChangesCommand(CommandLine& commandLine, cli::App& root) {
    // The callback shares ownership because it runs after this function has returned, and declare
    // ties the parser to the members of this same object. A local object would be gone by the time
    // of parsing.
    auto command = std::make_shared<ChangesCommand>();
    cli::App* app = commandLine.addCommand(
        root, "changes",
        tr("Show what changed between the installed and the newest version (release notes).",
           "Zeigen, was sich zwischen installierter und neuester Version geändert hat (Release Notes)."),
        [&commandLine, command] { command->run(commandLine.context()); });
    command->declare(*app);
}

} // namespace brindlewick
