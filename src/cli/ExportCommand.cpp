/*
 * Gathers pins, a fresh scan and the library's notes and profiles into one packfile value, renders
 * it as JSON or as a Brewfile, and writes the text to standard output or to a file. The parser
 * fills a shared options object that runExport reads once the command is called. The run goes from
 * cheap checks to costly work: destination, pins, scan, library, rendering, writing. A step that
 * refuses throws, and as the destination is touched only at the very end, a refused export leaves
 * it as it was.
 */
#include "cli/ExportCommand.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Console.hpp"
#include "cli/OutputOptions.hpp"
#include "cli/ScanFailures.hpp"
#include "cli/StateFiles.hpp"
#include "core/Context.hpp"
#include "core/actions/Brewfile.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/config/LibraryStore.hpp"
#include "core/config/PinStore.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/HomePaths.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/Packfile.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

enum class FileFormat { json, brewfile };

// The defaults here are what runExport sees for options the user did not give. The parser writes
// straight into these fields, so the object has to live until the command has run.
struct ExportOptions {
    // Empty means the default file name of the chosen format, which is why the name is settled in
    // runExport and not here. A single dash means standard output.
    std::optional<std::string> output;
    FileFormat fileFormat = FileFormat::json;
    std::vector<ManagerKind> managers;
    bool force = false;
    // Accepts an export without pins, or without notes and profiles, when their files cannot be
    // read. It does not allow overwriting, and it does not get past a failed scan.
    bool yes = false;
    std::optional<std::string> profile;
    OutputOptions format;
};

// Used by the early check and again by the final commit, so that both refusals read the same to
// the user.
CLIError alreadyExists(const std::string& path) {
    return CLIError(tr(path + " already exists. Use --force to overwrite.",
                       path + " existiert bereits. Mit --force überschreiben."));
}

// The pins to export. A pins file that exists but cannot be read would silently give a packfile without
// pins, so the run stops unless the user accepted that with --yes.
std::vector<std::string> pinIDs(const Context& context, bool yes) {
    PinStore store(PinStore::defaultURL(context));
    std::vector<std::string> ids;
    // entries() is called once, before the first push_back. When reading fails there, the list is
    // still empty and the --yes path returns no pins.
    try {
        for (const auto& entry : store.entries()) ids.push_back(entry.id);
    } catch (const LocalizedError& error) {
        std::string file = store.fileURL().string();
        if (!yes) {
            Console::warning(context,
                             tr("The pins file “" + file + "” could not be read (" + error.message() +
                                    "). Nothing was exported; use --yes to export without pins.",
                                "Die Pin-Datei „" + file + "“ konnte nicht gelesen werden (" + error.message() +
                                    "). Nichts wurde exportiert; mit --yes ohne Pins exportieren."));
            // The warning above has already told the user everything, so only the exit code is
            // left to pass on.
            throw ExitCodeError(1);
        }
        Console::warning(context, tr("The pins file “" + file + "” could not be read (" + error.message() +
                                         "); exporting without pins.",
                                     "Die Pin-Datei „" + file + "“ konnte nicht gelesen werden (" + error.message() +
                                         "); es wird ohne Pins exportiert."));
    }
    return ids;
}

// Both output forms share the steps up to the rendered text. After that, standard output returns
// early and the rest deals with the file alone.
void runExport(Context& context, const ExportOptions& options) {
    bool brewfile = options.fileFormat == FileFormat::brewfile;
    std::string destination = options.output.value_or(brewfile ? Brewfile::defaultFileName : Packfile::defaultFileName);
    // Compared before the path is made absolute. The lines below still build a path for the dash,
    // so each check of the destination has to ask this flag first.
    bool toStandardOutput = destination == "-";
    fs::path path = expandTilde(destination, context.homeDirectory);
    if (path.is_relative()) path = context.workingDirectory / path;
    // Works on the text alone and follows no links. With the working directory /a/b and -o
    // ../out.json, /a/b/../out.json becomes /a/out.json, which the messages show and whose parent
    // folder is checked later.
    path = path.lexically_normal();
    std::string pathText = path.string();

    std::error_code error;
    // Looks at the link itself and not at its target, so a link that points nowhere still counts
    // as existing. With the error_code form a failed lookup does not throw.
    auto existing = fs::symlink_status(path, error);
    // Refused before the scan, so the user does not wait for work that cannot be saved. The commit
    // at the end tests again, as the scan leaves time for a file to appear.
    if (!toStandardOutput && !options.force && fs::exists(existing)) throw alreadyExists(pathText);
    // --force replaces a file, never a link, folder, pipe, device or socket that happens to have the name.
    if (!toStandardOutput && options.force && fs::exists(existing) && !fs::is_regular_file(existing))
        throw CLIError(tr(pathText + " is not a regular file; it was left as it is.",
                          pathText + " ist keine reguläre Datei; sie blieb unverändert."));

    std::vector<std::string> pins = pinIDs(context, options.yes);

    std::optional<std::set<ManagerKind>> filter = managerSelection(options.managers);
    ScanReport report = scanForAction(context, filter, false, !(toStandardOutput || options.format.json));
    ScanFailures::nameMissing(context, report.managers, filter);
    // A manager that could not be scanned would silently be missing from the packfile. Install sources (apps,
    // Docker images …) are never written to it, so their failures do not matter here.
    ScanFailures failures(report, false);
    std::vector<std::string> names;
    for (const auto& [kind, error] : failures.errors())
        if (ManagerKinds::isPackageManager(kind)) names.push_back(ManagerKinds::displayName(kind));
    // Neither --yes nor --force gets past this: the packfile would look complete although a whole
    // manager is absent from it.
    if (!names.empty()) {
        std::string joined = text::join(names, ", ");
        throw CLIError(tr("Nothing was exported: the scan of " + joined + " failed.",
                          "Nichts wurde exportiert: der Scan von " + joined + " ist fehlgeschlagen."));
    }
    // The read error is asked for before load(), so that library data is used only after an
    // unreadable file has been dealt with.
    LibraryStore libraryStore(LibraryStore::defaultURL(context));
    if (auto unreadable = libraryStore.readError())
        StateFile::library().stopUnlessYes(
            context, libraryStore.fileURL(), *unreadable, options.yes,
            tr("Nothing was exported; use --yes to export without notes and profiles.",
               "Nichts wurde exportiert; mit --yes ohne Notizen und Profile exportieren."),
            tr("exporting without notes and profiles", "es wird ohne Notizen und Profile exportiert"));
    LibraryData library = libraryStore.load();
    // One moment for the whole export: the packfile and a Brewfile rendered from it are given the
    // same time.
    Date now = context.now();
    // A package whose name a packfile cannot carry is named, as import and compare name it.
    std::vector<ActionSummary::Skipped> refused;
    // Packages that cannot be written are collected in refused and do not stop the run. They are
    // warned about one by one, and the exit code is not changed by them.
    Packfile packfile = PackfileService::makePackfile(report, pins, library, options.profile, now, &refused);
    for (const auto& entry : refused)
        Console::warning(context, tr("Not exported: " + entry.packageId + " – " + entry.reason,
                                     "Nicht exportiert: " + entry.packageId + " – " + entry.reason));

    std::string bytes;
    ExportResult result;
    result.path = pathText;
    // A Brewfile counts only the entries it can really hold: of 10 packages of which 7 pass
    // holds(), the count is 7, although all 10 are handed to render(). Pins are counted in the
    // packfile branch only.
    if (brewfile) {
        bytes = Brewfile::render(packfile.packages, now);
        for (const auto& entry : packfile.packages)
            if (Brewfile::holds(entry)) ++result.packageCount;
    } else {
        bytes = BrindlewickJSON::encode(packfile, true);
        result.packageCount = static_cast<std::int64_t>(packfile.packages.size());
        result.pinCount = static_cast<std::int64_t>(packfile.pins.size());
    }

    if (toStandardOutput) {
        // Only the JSON text gets a line feed added. The return skips the summary below, so that a
        // pipe receives nothing but the export.
        context.output() << bytes << (brewfile ? "" : "\n") << std::flush;
        return;
    }

    // The folder must be there already: a mistyped folder is an error, not a new tree of folders.
    fs::path folder = path.parent_path();
    // Unlike the check of the file itself, stat follows links, so a link to a folder is accepted
    // as the destination folder.
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw FileError(path, "the folder does not exist", "der Ordner existiert nicht");
    // The text goes into the atomic file first and takes the destination's name only with one of
    // the commits below. If writing throws, the destination has not been touched.
    AtomicFile file(path, 0644);
    file.write(bytes);
    if (options.force) {
        // Checked again just before the rename: something else may have taken the name meanwhile.
        auto now = fs::symlink_status(path, error);
        if (fs::exists(now) && !fs::is_regular_file(now))
            throw CLIError(tr(pathText + " is not a regular file; it was left as it is.",
                              pathText + " ist keine reguläre Datei; sie blieb unverändert."));
        file.commit();
    } else if (!file.commitIfAbsent()) {
        // Something appeared at the destination since the check above; it is left as it is.
        throw alreadyExists(pathText);
    }

    // Reached only after a commit, so a reported path names a file that has been written.
    if (options.format.json) {
        options.format.printJSON(context, result);
        return;
    }
    auto packages = static_cast<long long>(result.packageCount);
    auto pinCount = static_cast<long long>(result.pinCount);
    // Put together from pieces because German has its verb at the end: 12 packages and 1 pin give
    // "Exported 12 packages and 1 pin to" and the path, while the German text closes with
    // "exportiert".
    context.output() << tr("✓ Exported ", "✓ ") + trCount(packages, "package", "packages", "Paket", "Pakete") +
                            tr(" and ", " und ") + trCount(pinCount, "pin", "pins", "Pin", "Pins") +
                            tr(" to " + pathText, " nach " + pathText + " exportiert")
                     << "\n"
                     << std::flush;
}

} // namespace

// The callback holds a copy of the shared pointer, which keeps the options alive after this
// function returns. The command line is captured by reference and must outlive the parse.
void registerExportCommand(CommandLine& commandLine, cli::App& root) {
    auto options = std::make_shared<ExportOptions>();
    cli::App* command =
        commandLine.addCommand(root, "export",
                               tr("Write all explicitly installed packages to a packfile (Brindlewick.json).",
                                  "Alle explizit installierten Pakete in eine Packdatei (Brindlewick.json) schreiben."),
                               [&commandLine, options] { runExport(commandLine.context(), *options); });
    command->footer(
        tr("Dependencies are left out – they come back automatically on restore. Brindlewick pins are included. Use "
           "-o - to print to stdout. --format brewfile writes a Homebrew Bundle Brewfile (Homebrew, casks, App Store, "
           "Go, Cargo, uv – the rest as comments).",
           "Abhängigkeiten werden weggelassen – sie kommen bei der Wiederherstellung automatisch zurück. "
           "Brindlewick-Pins sind enthalten. Mit -o - auf stdout ausgeben. --format brewfile schreibt ein Brewfile "
           "für Homebrew Bundle (Homebrew, Casks, App Store, Go, Cargo, uv – der Rest als Kommentar)."));
    command
        ->add_option("-o,--output", options->output,
                     tr("Output file (default: ./Brindlewick.json or ./Brewfile, - for stdout).",
                        "Zieldatei (Standard: ./Brindlewick.json bzw. ./Brewfile, - für stdout)."))
        ->check(fileNames());
    // The format by its name only: a mapping transformer would also take the enumeration's number.
    command
        ->add_option_function<std::string>(
            "--format",
            [options](const std::string& value) {
                // The check below admits just the two names, so whatever is not brewfile is json
                // here.
                options->fileFormat = value == "brewfile" ? FileFormat::brewfile : FileFormat::json;
            },
            tr("json (Brindlewick packfile) or brewfile.", "json (Brindlewick-Packdatei) oder brewfile."))
        ->check(valueChoice({"json", "brewfile"}));
    addManagerOption(*command, options->managers);
    command->add_flag("--force", options->force, tr("Overwrite an existing file.", "Vorhandene Datei überschreiben."));
    command->add_option("--profile", options->profile,
                        tr("Only the packages of this profile (also ones not installed here).",
                           "Nur die Pakete dieses Profils (auch hier nicht installierte)."));
    addYesFlag(*command, options->yes);
    options->format.declare(*command);
}

} // namespace brindlewick
