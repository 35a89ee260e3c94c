/*
 * Both commands here follow one path: parsed options land in a shared struct, a run function scans
 * and builds a report, and the report is printed as JSON or rendered as text. The rendering,
 * filtering and threshold functions work on a finished report alone and need no context. In the
 * audit the output comes before the --fail-on verdict, so a failing gate still shows what it
 * found. Managers whose listing failed are tracked beside the report, because they can make a gate
 * fail even without a finding.
 */
#include "cli/AuditCommands.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "core/util/ShellQuote.hpp"
#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/Spinner.hpp"
#include "core/Context.hpp"
#include "core/audit/AuditService.hpp"
#include "core/audit/OSVClient.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/CLIExitCode.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace {

// Holds the colour settings of one rendering, so that each call has to name just the style and the
// text.
struct Painter {
    bool colors;
    Terminal::ColorDepth depth;
    std::string operator()(TextStyle style, const std::string& text) const {
        return TextStyles::apply(style, text, colors, depth);
    }
};

// Critical and high share red, and unknown is as dim as low. The colour alone therefore does not
// tell the severities apart; the word printed with it does.
TextStyle severityStyle(AuditReport::Severity severity) {
    switch (severity) {
    case AuditReport::Severity::critical:
    case AuditReport::Severity::high:
        return TextStyle::red;
    case AuditReport::Severity::medium:
        return TextStyle::yellow;
    case AuditReport::Severity::low:
    case AuditReport::Severity::unknown:
        break;
    }
    return TextStyle::dim;
}

// Returning a std::string lets the texts below join string literals to it with +.
std::string domain() { return OSV::webDomain; }

} // namespace

namespace Audit {

// This does not look at report.error. The caller has to turn an error into a failure first, as
// runAudit does for the text form; otherwise a check that never took place would be shown as "no
// known vulnerabilities".
std::string render(const AuditReport& report, bool colors, Terminal::ColorDepth depth) {
    Painter paint{colors, depth};
    std::vector<std::string> lines;
    if (!report.findings.empty()) {
        for (const auto& finding : report.findings) {
            // Outside text is cleaned before it is painted. The other way round, removing control
            // characters would also damage the escape codes that make up the colours.
            std::string fix = finding.fixedVersion
                                  ? tr("fixed in ", "behoben in ") + text::forTerminal(*finding.fixedVersion)
                                  : tr("no fix yet", "noch keine Korrektur");
            lines.push_back(paint(severityStyle(finding.severity),
                                  "● " + text::uppercased(AuditSeverity::displayName(finding.severity))) +
                            "  " + paint(TextStyle::bold, text::forTerminal(finding.packageId)) + " " +
                            text::forTerminal(finding.installedVersion) + paint(TextStyle::dim, "  → " + fix));
            for (const auto& vulnerability : finding.vulnerabilities) {
                std::string rating = AuditSeverity::displayName(vulnerability.severity);
                // The score is rounded to one decimal, so 10 is shown as "10.0". An advisory
                // without a score shows the severity word alone.
                if (vulnerability.score) rating += fmt::format(" {:.1f}", *vulnerability.score);
                std::string line = "    " + paint(severityStyle(vulnerability.severity), rating) + "  " +
                                   text::forTerminal(vulnerability.id);
                // The first alias that starts with "CVE-" is added in parentheses after the
                // advisory's own ID; further CVE aliases are left out to keep the advisory on one
                // line.
                auto cve = std::find_if(vulnerability.aliases.begin(), vulnerability.aliases.end(),
                                        [](const std::string& alias) { return text::startsWith(alias, "CVE-"); });
                if (cve != vulnerability.aliases.end()) line += " (" + text::forTerminal(*cve) + ")";
                if (vulnerability.summary) line += " – " + text::forTerminal(*vulnerability.summary);
                lines.push_back(line);
            }
        }
        lines.emplace_back();
        std::vector<std::string> counts;
        for (AuditReport::Severity severity : AuditSeverity::allCases()) {
            // The count goes by the finding's own severity, not by its advisories: a package with
            // three advisories counts once. Severities without a finding are left out of the list.
            auto n = std::count_if(report.findings.begin(), report.findings.end(),
                                   [severity](const auto& finding) { return finding.severity == severity; });
            if (n > 0) counts.push_back(std::to_string(n) + " " + AuditSeverity::displayName(severity));
        }
        // One finding is one affected package. One high and two low findings among 40 checked
        // packages give "3 of 40 packages affected", followed by the counts 1 and 2 in
        // parentheses.
        std::string found = std::to_string(report.findings.size());
        std::string checked = std::to_string(report.checkedPackages);
        lines.push_back(tr(found + " of " + checked + " packages affected (" + text::join(counts, ", ") + ").",
                           found + " von " + checked + " Paketen betroffen (" + text::join(counts, ", ") + ")."));
        // The hint names just the packages with a known fixed version, since an update would not
        // help the others. If no finding has one, the line is omitted.
        std::vector<std::string> fixable;
        for (const auto& finding : report.findings)
            if (finding.fixedVersion) fixable.push_back(text::forTerminal(finding.packageId));
        if (!fixable.empty())
            lines.push_back(
                paint(TextStyle::dim,
                      tr("Update: brindlewick update ", "Aktualisieren: brindlewick update ") + shellJoined(fixable)));
    } else {
        std::string checked = std::to_string(report.checkedPackages);
        lines.push_back(paint(TextStyle::green, tr("✓ No known vulnerabilities in " + checked + " packages.",
                                                   "✓ Keine bekannten Sicherheitslücken in " + checked + " Paketen.")));
    }
    // This follows both outcomes, so that the green line is not taken to include managers whose
    // packages were never looked up.
    if (!report.notCovered.empty()) {
        std::vector<std::string> entries;
        for (const auto& [manager, count] : report.notCovered)
            entries.push_back(text::forTerminal(manager) + " " + std::to_string(count));
        lines.push_back(
            paint(TextStyle::dim, tr("Not covered by " + domain() + ": ", "Von " + domain() + " nicht abgedeckt: ") +
                                      text::join(entries, ", ")));
    }
    return text::join(lines, "\n");
}

// "Not less than" makes the threshold itself count: with high, a high or critical finding matches
// and a medium one does not. Unknown is ruled out by name, so its place in the severity order
// cannot trip a gate.
bool reaches(const AuditReport& report, AuditReport::Severity threshold) {
    return std::any_of(report.findings.begin(), report.findings.end(), [threshold](const auto& finding) {
        return finding.severity != AuditReport::Severity::unknown && !AuditSeverity::less(finding.severity, threshold);
    });
}

} // namespace Audit

namespace Licenses {

// Builds one entry per package, with the kind worked out from the licence text, and applies the
// filters before sorting. Both filters must match when both are given. The time is passed in, so
// the result depends on the arguments alone.
LicenseReport report(const std::vector<ManagedPackage>& packages, const std::optional<PackageLicenseKind>& kind,
                     const std::optional<std::string>& license, Date generatedAt) {
    std::optional<std::string> wanted;
    if (license) wanted = text::lowercased(*license);
    std::vector<LicenseReport::Entry> entries;
    for (const auto& package : packages) {
        LicenseReport::Entry entry{package.id(), package.name, package.installedVersion, package.license(),
                                   PackageLicenseKinds::classify(package.license())};
        if (kind && entry.kind != *kind) continue;
        // This is a substring search with both sides in lower case, so "gpl" also finds
        // "LGPL-3.0". As soon as a text is wanted, packages without a licence drop out.
        if (wanted && (!entry.license || !text::contains(text::lowercased(*entry.license), *wanted))) continue;
        entries.push_back(std::move(entry));
    }
    // UTF-8 bytes compare in code-point order; a missing licence sorts as "~", after every ASCII text.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // The two arms differ in type, so the conditional makes a temporary string, and binding it
        // to a const reference keeps it alive for the comparison. The order is by bytes:
        // "Apache-2.0", "MIT", "mit", then the entries without a licence.
        const std::string& keyA = a.license ? *a.license : "~";
        const std::string& keyB = b.license ? *b.license : "~";
        if (keyA != keyB) return keyA < keyB;
        return a.packageId < b.packageId;
    });
    return LicenseReport(generatedAt, std::move(entries));
}

// Counts the entries the filters left over, not all installed packages. It serves both as the
// whole output of --summary and as the last line of the full list.
std::string renderSummary(const LicenseReport& report) {
    std::vector<std::string> parts;
    for (PackageLicenseKind kind : PackageLicenseKinds::allCases()) {
        auto n = std::count_if(report.packages.begin(), report.packages.end(),
                               [kind](const auto& entry) { return entry.kind == kind; });
        if (n > 0) parts.push_back(PackageLicenseKinds::title(kind) + ": " + std::to_string(n));
    }
    return text::join(parts, " · ");
}

std::string render(const LicenseReport& report, bool colors, Terminal::ColorDepth depth) {
    if (report.packages.empty()) return tr("No packages.", "Keine Pakete.");
    Painter paint{colors, depth};
    int width = 0;
    // The width is measured on the cleaned ID, the same text that is printed below, and in display
    // columns instead of bytes, so that IDs outside ASCII line up too.
    for (const auto& entry : report.packages) width = std::max(width, displayWidth(text::forTerminal(entry.packageId)));
    // The cap keeps one very long ID from pushing every licence far to the right.
    width = std::min(width, 40);
    std::vector<std::string> lines;
    for (const auto& entry : report.packages) {
        std::string id = text::forTerminal(entry.packageId);
        // With a longest ID of 52 columns the width is 40: an ID of 12 columns gets 28 spaces, and
        // the long one gets none, so its licence starts further right. Without the max, the
        // negative difference would become a huge size in the cast.
        id += std::string(static_cast<std::size_t>(std::max(0, width - displayWidth(id))), ' ');
        std::string license = entry.license ? text::forTerminal(*entry.license) : tr("unknown", "unbekannt");
        // Copyleft stands out in yellow and unknown is dimmed; the remaining kinds, weakCopyleft
        // among them, stay plain. Only the licence is painted, so escape codes never enter the
        // padding.
        TextStyle style = entry.kind == PackageLicenseKind::copyleft  ? TextStyle::yellow
                          : entry.kind == PackageLicenseKind::unknown ? TextStyle::dim
                                                                      : TextStyle::plain;
        lines.push_back(id + "  " + paint(style, license));
    }
    lines.emplace_back();
    lines.push_back(renderSummary(report));
    return text::join(lines, "\n");
}

} // namespace Licenses

namespace {

// These words are the raw values that fromRawValue reads back, so the list offered for --fail-on
// follows the severities without a second table to maintain.
std::vector<std::string> severityWords() {
    std::vector<std::string> words;
    for (AuditReport::Severity severity : AuditSeverity::allCases()) words.push_back(AuditSeverity::rawValue(severity));
    return words;
}

std::vector<std::string> kindWords() {
    std::vector<std::string> words;
    for (PackageLicenseKind kind : PackageLicenseKinds::allCases())
        words.push_back(PackageLicenseKinds::rawValue(kind));
    return words;
}

// failOn stays empty unless --fail-on is given, and then findings do not affect the exit code.
struct AuditOptions {
    std::vector<ManagerKind> managers;
    std::optional<AuditReport::Severity> failOn;
    OutputOptions output;
};

// Scans, checks, prints and then judges, in that order. The spinner is stopped before the first
// message or report line is written, and a stopped run ends before it can print a result.
void runAudit(Context& context, const AuditOptions& options) {
    Terminal terminal(context);
    bool showProgress = !options.output.json && terminal.stderrIsTTY();
    std::optional<Spinner> spinner;
    if (showProgress) {
        spinner.emplace(context);
        spinner->show(tr("Checking with " + domain() + "…", "Prüfe bei " + domain() + "…"));
    }
    // The scan's own report stays here: a manager whose listing failed was not checked, which the person
    // and a --fail-on gate must learn.
    std::optional<ScanReport> scanned;
    // The service hands back just the audit report, so the callback keeps the scan in a local that
    // outlives the call and returns a copy. `scanned` stays empty if the service never asks for a
    // scan, hence the tests below.
    AuditService service(context, [&context, &scanned](const std::optional<std::set<ManagerKind>>& managers) {
        const ActionScanners& scanners = ActionContext::scanners();
        if (!scanners.scan) throw CLIError(texts::noScannerAvailable());
        scanned = scanners.scan(context, managers, false);
        return *scanned;
    });
    AuditReport report = service.audit(managerSelection(options.managers));
    if (spinner) spinner->stop();
    endIfStopped(context);
    if (scanned) ScanFailures::nameMissing(context, scanned->managers, managerSelection(options.managers));

    bool uncheckedManager = false;
    if (scanned)
        for (const auto& status : scanned->managers) {
            if (!status.error) continue;
            // The last argument says whether the person named this manager with -m; without any -m
            // it is false for every manager.
            Console::scanProblem(context, status,
                                 std::find(options.managers.begin(), options.managers.end(), status.kind) !=
                                     options.managers.end());
            // A manager without an ecosystem would not have been checked anyway, so its failed
            // listing takes nothing away from the result and does not fail the gate.
            if (AuditService::ecosystem(status.kind)) uncheckedManager = true;
        }

    // JSON comes first, so a failed check still prints its document and goes on to the gate. In
    // the text form the same failure ends the command here with a message.
    if (options.output.json) {
        options.output.printJSON(context, report);
    } else if (report.error) {
        throw CLIError(tr("The vulnerability check failed: " + *report.error,
                          "Die Sicherheitsprüfung ist fehlgeschlagen: " + *report.error));
    } else {
        context.output() << Audit::render(report, terminal.colorsEnabled(), terminal.colorDepth()) << "\n"
                         << std::flush;
    }
    // Without a gate, a JSON run ends normally even if the check failed. With one, a finding at
    // the threshold is tested first, so code 5 wins over code 1 when the check was also
    // incomplete.
    if (!options.failOn) return;
    // A gate never passes on a check that could not be made.
    if (Audit::reaches(report, *options.failOn)) throw ExitCodeError(CLIExitCode::vulnerable);
    // The text form has already thrown on report.error, so that half matters for JSON; an
    // unchecked manager matters for both forms.
    if (report.error || uncheckedManager) throw ExitCodeError(1);
}

struct LicensesOptions {
    std::vector<ManagerKind> managers;
    std::optional<PackageLicenseKind> kind;
    std::optional<std::string> license;
    bool summary = false;
    OutputOptions output;
};

// A failed listing is named but does not change the exit code here, unlike in an audit with
// --fail-on.
void runLicenses(Context& context, const LicensesOptions& options) {
    ScanReport scan = scanForAction(context, managerSelection(options.managers), false, !options.output.json);
    ScanFailures::nameMissing(context, scan.managers, managerSelection(options.managers));
    LicenseReport report = Licenses::report(scan.packages, options.kind, options.license, context.now());
    // The document holds every entry that passed the filters; --summary has no effect on it.
    if (options.output.json) {
        options.output.printJSON(context, report);
        return;
    }
    Terminal terminal(context);
    std::string text = options.summary ? Licenses::renderSummary(report)
                                       : Licenses::render(report, terminal.colorsEnabled(), terminal.colorDepth());
    context.output() << text << "\n" << std::flush;
}

} // namespace

// The options live in a shared_ptr because parsing happens after this function has returned. The
// callbacks hold a share of it, which keeps the fields bound by reference below valid until the
// command has run.
void registerAuditCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<AuditOptions>();
    cli::App* command =
        commandLine.addCommand(root, "audit",
                               tr("Check installed packages for known security vulnerabilities (" + domain() + ").",
                                  "Installierte Pakete auf bekannte Sicherheitslücken prüfen (" + domain() + ")."),
                               [&commandLine, options] { runAudit(commandLine.context(), *options); });
    std::string host = OSV::apiHost;
    command->footer(
        tr("Sends the names and versions of npm, pip, pipx, uv, RubyGems, Cargo and Composer packages to " + host +
               " (nothing else) and lists known vulnerabilities with severity and the version that fixes them. "
               "Homebrew, "
               "casks, App Store apps and manual apps are not covered by " +
               domain() +
               ".\n--fail-on makes the command exit with code 5 when something at or above that severity is "
               "found.\n\n"
               "Examples:\n  brindlewick audit\n  brindlewick audit -m pip -m npm --json\n  brindlewick audit "
               "--fail-on high",
           "Schickt Namen und Versionen der npm-, pip-, pipx-, uv-, RubyGems-, Cargo- und Composer-Pakete an " + host +
               " (sonst nichts) und listet bekannte Sicherheitslücken mit Schweregrad und der Version, die sie "
               "behebt. "
               "Homebrew, Casks, App-Store-Apps und manuelle Apps deckt " +
               domain() +
               " nicht ab.\nMit --fail-on endet der Befehl mit Code 5, wenn etwas ab diesem Schweregrad "
               "gefunden wird.\n\n"
               "Beispiele:\n  brindlewick audit\n  brindlewick audit -m pip -m npm --json\n  brindlewick audit "
               "--fail-on high"));
    addManagerOption(*command, options->managers);
    // The check limits the word to the raw severity names, so the callback converts a word that it
    // can recognise.
    command
        ->add_option_function<std::string>(
            "--fail-on", [options](const std::string& word) { options->failOn = AuditSeverity::fromRawValue(word); },
            tr("Exit with code 5 if a vulnerability of this severity or worse is found (critical, high, "
               "medium, low).",
               "Mit Code 5 enden, wenn eine Lücke dieses oder eines höheren Schweregrads gefunden wird "
               "(critical, high, "
               "medium, low)."))
        ->check(valueChoice(severityWords()));
    options->output.declare(*command);
}

// Ownership works as for the audit command: the callbacks share the options struct, and the parser
// writes into its fields later.
void registerLicensesCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<LicensesOptions>();
    cli::App* command = commandLine.addCommand(
        root, "licenses",
        tr("List the licences of the installed packages.", "Die Lizenzen der installierten Pakete auflisten."),
        [&commandLine, options] { runLicenses(commandLine.context(), *options); });
    command->footer(
        tr("The licence comes from the package managers themselves: Homebrew formulae, npm (package.json), "
           "pip (package "
           "metadata), conda, pixi, .NET tools and CPAN. Other managers and apps show “unknown”. Kinds: "
           "permissive, "
           "weakCopyleft, copyleft, other, unknown – a rough guide, not legal advice.\n\nExamples:\n"
           "  brindlewick licenses\n  brindlewick licenses --kind copyleft\n  brindlewick licenses --license "
           "MIT -m npm",
           "Die Lizenz kommt von den Paketmanagern selbst: Homebrew-Formeln, npm (package.json), pip "
           "(Paket-Metadaten), "
           "conda, pixi, .NET-Tools und CPAN. Andere Manager und Apps zeigen „unbekannt“. Arten: permissive "
           "(freizügig), "
           "weakCopyleft, copyleft, other, unknown – eine grobe Einordnung, keine "
           "Rechtsberatung.\n\nBeispiele:\n"
           "  brindlewick licenses\n  brindlewick licenses --kind copyleft\n  brindlewick licenses --license "
           "MIT -m npm"));
    addManagerOption(*command, options->managers);
    command
        ->add_option_function<std::string>(
            "--kind", [options](const std::string& word) { options->kind = PackageLicenseKinds::fromRawValue(word); },
            tr("Only this kind of licence.", "Nur diese Art von Lizenz."))
        ->check(valueChoice(kindWords()));
    // Any text is accepted, since it is searched for and not matched against a list. One that fits
    // no licence leads to "No packages."
    command->add_option_function<std::string>(
        "--license", [options](const std::string& text) { options->license = text; },
        tr("Only licences containing this text (e.g. GPL).", "Nur Lizenzen, die diesen Text enthalten (z. B. GPL)."));
    command->add_flag("--summary", options->summary, tr("Only a count per licence.", "Nur die Anzahl je Lizenz."));
    options->output.declare(*command);
}

} // namespace brindlewick
