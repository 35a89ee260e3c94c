/*
 * Compares lists of packages and prints what differs: two files with each other, or one file or
 * each package list in a folder with a fresh scan of this Mac. Registration binds the parser's
 * options to one shared options object, and the run function reads it only after the command line
 * was parsed. From there, paths are made absolute, each side is loaded or built as a Packfile,
 * PackfileComparer turns a pair into a PackfileComparison, and the results go out together as text
 * or JSON. Entries that a side cannot carry are warned about once per run, and a bad file in a
 * folder is reported without ending the run.
 */
#include "cli/CompareCommand.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "core/Context.hpp"
#include "core/actions/PackfileComparer.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/output/TextStyle.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/HomePaths.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LibraryData.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// A shared folder may hold anything; a package list is far smaller than this.
constexpr std::uintmax_t largestFolderFile = 10 * 1024 * 1024;

// Both a text to show and a marker: render compares the right side's label with this string to
// choose its heading, so runCompare has to label the scanned side with exactly this.
std::string thisMacLabel() { return tr("this Mac", "dieser Mac"); }

// A file's label is its absolute path; the text shows only its name.
std::string shownName(const std::string& label) {
    // The leading slash tells a path from the label of this Mac: "/Users/a/Office.json" is shown
    // as "Office.json".
    if (text::startsWith(label, "/")) return text::forTerminal(fs::path(label).filename().string());
    return text::forTerminal(label);
}

} // namespace

namespace Compare {

// Looks at the names directly inside the folder, without descending, and throws when the listing
// failed, even if part of it was read. Entries are chosen by name alone, so a folder called
// "old.json" is kept here and is refused later by folderFileProblem.
std::vector<fs::path> packfiles(const fs::path& folder) {
    auto listing = FolderListing::list(folder, FolderListing::Hidden::leftOut, FolderListing::Order::asListed);
    // The standard library's own wording, as when the folder was iterated here.
    if (listing.error)
        throw fs::filesystem_error(listing.opened ? "directory iterator cannot advance"
                                                  : "directory iterator cannot open directory",
                                   folder, listing.error);
    std::vector<fs::path> kept;
    for (const auto& name : listing.names) {
        fs::path entry = folder / name;
        // The extension is matched in any case, the prefix exactly: "Mac.JSON" and "Brewfile.work"
        // are kept, "brewfile" is not.
        if (text::lowercased(entry.extension().string()) == ".json" || text::startsWith(name, "Brewfile"))
            kept.push_back(entry);
    }
    // The listing comes in no particular order, so this sort settles the order of the output.
    // Names that compare equal stay as they were listed.
    std::stable_sort(kept.begin(), kept.end(), [](const fs::path& a, const fs::path& b) {
        return text::compareNatural(a.filename().string(), b.filename().string()) < 0;
    });
    return kept;
}

// Builds the text of one comparison, a heading and its sections, without a final line break; emit
// adds the separators between several of them.
std::string render(const PackfileComparison& comparison, bool colors, Terminal::ColorDepth depth) {
    auto paint = [colors, depth](TextStyle style, const std::string& text) {
        return TextStyles::apply(style, text, colors, depth);
    };
    std::string left = shownName(comparison.left.label);
    std::string right = shownName(comparison.right.label);
    std::vector<std::string> lines{paint(TextStyle::bold, left + " ↔ " + right)};
    // With nothing different, the heading and one line with the count are the whole text.
    if (comparison.isIdentical()) {
        std::string count = std::to_string(comparison.sameCount);
        lines.push_back(
            paint(TextStyle::green, tr("  ✓ Same packages (" + count + ").", "  ✓ Gleiche Pakete (" + count + ").")));
        return text::join(lines, "\n");
    }
    // Appends to `lines` directly, so the order of the calls below is the order of the output. An
    // empty list adds nothing, not even a heading with "(0)".
    auto section = [&](const std::string& title, const std::vector<Packfile::Entry>& entries) {
        if (entries.empty()) return;
        lines.push_back(paint(TextStyle::bold, "  " + title + " (" + std::to_string(entries.size()) + ")"));
        for (const auto& entry : entries) {
            std::string line = "    " + text::forTerminal(entry.id());
            if (entry.version) line += paint(TextStyle::dim, " " + text::forTerminal(*entry.version));
            lines.push_back(line);
        }
    };
    section(tr("Only on " + left, "Nur auf " + left), comparison.onlyLeft);
    // The test uses the raw label, not the shown name, so a file that happens to be called "this
    // Mac" is not mistaken for it: its label is a path. The separate wording is needed because the
    // German label "dieser Mac" would be in the wrong case after "auf".
    section(comparison.right.label == thisMacLabel() ? tr("Only on this Mac", "Nur auf diesem Mac")
                                                     : tr("Only on " + right, "Nur auf " + right),
            comparison.onlyRight);
    if (!comparison.differentVersions.empty()) {
        std::string count = std::to_string(comparison.differentVersions.size());
        lines.push_back(paint(TextStyle::bold, tr("  Different version (", "  Andere Version (") + count + ")"));
        for (const auto& difference : comparison.differentVersions)
            lines.push_back("    " + text::forTerminal(difference.leftId) + "  " +
                            text::forTerminal(difference.leftVersion) + " ↔ " +
                            text::forTerminal(difference.rightVersion));
    }
    std::string same = std::to_string(comparison.sameCount);
    lines.push_back(paint(TextStyle::dim, tr("  Same on both: " + same, "  Gleich auf beiden: " + same)));
    return text::join(lines, "\n");
}

} // namespace Compare

namespace {

// The parser writes into these members by reference, so the object must stay at one address from
// registration until the command has run.
struct CompareOptions {
    std::string first;
    std::string second;
    // Set once the command line is read: whether `second` was given.
    cli::Option* secondOption = nullptr;
    // Asks the parser how often the argument was given instead of testing `second` for being
    // empty. Before registration has set the pointer, the answer is no.
    bool hasSecond() const { return secondOption && secondOption->count() > 0; }
    std::vector<ManagerKind> managers;
    OutputOptions output;
};

// The tilde is expanded first because "~/a.json" counts as a relative path and would otherwise be
// put under the working directory. With the working directory "/tmp", "a.json" becomes
// "/tmp/a.json".
fs::path resolve(const Context& context, const std::string& value) {
    fs::path path = expandTilde(value, context.homeDirectory);
    return path.is_absolute() ? path : context.workingDirectory / path;
}

// Why a folder entry is not read, or nothing: only regular files are opened (a FIFO would never end a read,
// a device could be endless), and nothing larger than a package list can be.
std::optional<std::string> folderFileProblem(const fs::path& file) {
    std::error_code error;
    // Follows symbolic links, so a link to a regular file is accepted. The error code keeps an
    // unreadable entry from throwing and ending the whole run.
    fs::file_status status = fs::status(file, error);
    std::uintmax_t size = 0;
    if (!error && fs::is_regular_file(status)) size = fs::file_size(file, error);
    // `error` may come from the status or from the size. It is tested before the size because a
    // failed file_size returns the largest possible number, which would be reported as a file over
    // 10 MB.
    if (error || !fs::is_regular_file(status))
        return tr("not a regular file, skipped.", "keine normale Datei, übersprungen.");
    // A file of exactly 10,485,760 bytes still passes; one byte more is skipped.
    if (size > largestFolderFile) return tr("larger than 10 MB, skipped.", "größer als 10 MB, übersprungen.");
    return std::nullopt;
}

// `asArray` fixes the shape of the JSON by the kind of call, not by the number of results: a
// folder with a single packfile still gives an array, a plain comparison one object.
void emit(const Context& context, const OutputOptions& output, const std::vector<PackfileComparison>& results,
          bool asArray) {
    if (output.json) {
        if (asArray)
            output.printJSON(context, results);
        else if (!results.empty())
            output.printJSON(context, results.front());
        return;
    }
    Terminal terminal(context);
    std::vector<std::string> blocks;
    for (const auto& comparison : results)
        blocks.push_back(Compare::render(comparison, terminal.colorsEnabled(), terminal.colorDepth()));
    context.output() << text::join(blocks, "\n\n") << "\n" << std::flush;
}

// The entries a side of the comparison could not carry, named on standard error once each (`named` keeps
// those named already): they are on neither side.
void nameNotCompared(const Context& context, const std::vector<ActionSummary::Skipped>& refused,
                     std::set<std::string>& named) {
    // Only the package ID counts as the key, so an entry refused on both sides or in several files
    // is named once, with the first reason met.
    for (const auto& entry : refused)
        if (named.insert(entry.packageId).second)
            Console::warning(context, tr("Not compared: " + entry.packageId + " – " + entry.reason,
                                         "Nicht verglichen: " + entry.packageId + " – " + entry.reason));
}

// Mistakes that need no scan, such as a folder with a second file or a folder without packfiles,
// are refused before the scan starts.
void runCompare(Context& context, const CompareOptions& options) {
    // The same selection goes to the scan and to each comparison, so both sides are limited to the
    // same managers.
    std::optional<std::set<ManagerKind>> managers = managerSelection(options.managers);
    std::set<std::string> named;

    fs::path first = resolve(context, options.first);
    std::error_code error;
    // A path that does not exist gives false here instead of throwing, and is then treated as a
    // single file.
    bool isFolder = fs::is_directory(first, error);

    if (isFolder && options.hasSecond())
        throw CLIError(tr("Compare a folder only with this Mac (no second file).",
                          "Einen Ordner nur mit diesem Mac vergleichen (keine zweite Datei)."));

    // Two files are compared without scanning, since the state of this Mac plays no part.
    if (options.hasSecond()) {
        PackfileService::Source left = PackfileService::loadAny(first);
        fs::path second = resolve(context, options.second);
        PackfileService::Source right = PackfileService::loadAny(second);
        nameNotCompared(context, left.rejected, named);
        nameNotCompared(context, right.rejected, named);
        emit(context, options.output,
             {PackfileComparer::compare(left.packfile, first.string(), right.packfile, second.string(), managers)},
             false);
        return;
    }

    std::vector<fs::path> files;
    if (isFolder) {
        files = Compare::packfiles(first);
        if (files.empty())
            throw CLIError(
                tr("No packfiles in " + first.string() + ".", "Keine Packdateien in " + first.string() + "."));
    } else {
        files.push_back(first);
    }

    // One scan serves all files, so each packfile of a folder is compared with the same state of
    // this Mac.
    ScanReport report = scanForAction(context, managers, false, !options.output.json);
    std::vector<ActionSummary::Skipped> refusedHere;
    Packfile thisMac =
        PackfileService::makePackfile(report, {}, LibraryData{}, std::nullopt, context.now(), &refusedHere);
    nameNotCompared(context, refusedHere, named);
    std::string label = thisMacLabel();

    std::vector<PackfileComparison> results;
    for (const auto& file : files) {
        // A file named by the user is loaded outside the try block below: if it cannot be read,
        // the error ends the command, as there is nothing else to compare.
        if (!isFolder) {
            PackfileService::Source source = PackfileService::loadAny(file);
            nameNotCompared(context, source.rejected, named);
            results.push_back(PackfileComparer::compare(source.packfile, file.string(), thisMac, label, managers));
            continue;
        }
        std::string name = file.filename().string();
        // Has to come before loadAny, which would open the file.
        if (auto problem = folderFileProblem(file)) {
            context.errors() << text::forTerminal(name) << ": " << *problem << "\n" << std::flush;
            continue;
        }
        // Only a PackfileError is confined to its file; the message goes to standard error and the
        // loop continues. Any other exception ends the run.
        try {
            PackfileService::Source source = PackfileService::loadAny(file);
            nameNotCompared(context, source.rejected, named);
            results.push_back(PackfileComparer::compare(source.packfile, file.string(), thisMac, label, managers));
        } catch (const PackfileError& failure) {
            context.errors() << text::forTerminal(name) << ": " << failure.message() << "\n" << std::flush;
        }
    }
    emit(context, options.output, results, isFolder);
}

} // namespace

void registerCompareCommand(CommandLine& commandLine, cli::App& root) {
    // Shared with the run function, which is called after this function has returned; its copy of
    // the pointer keeps alive the variables the options write to.
    auto options = std::make_shared<CompareOptions>();
    cli::App* command =
        commandLine.addCommand(root, "compare",
                               tr("Compare two packfiles, or a packfile with this Mac.",
                                  "Zwei Packdateien vergleichen, oder eine Packdatei mit diesem Mac."),
                               [&commandLine, options] { runCompare(commandLine.context(), *options); });
    command->footer(
        tr("Shows what is only on one side and what has a different version. With one file, the other side is this "
           "Mac. With a folder (e.g. a shared iCloud or OneDrive folder into which every Mac exports), each packfile "
           "in it is compared with this Mac.\n\nExamples:\n"
           "  brindlewick export -o ~/OneDrive/Macs/$(scutil --get ComputerName).json\n"
           "  brindlewick compare ~/OneDrive/Macs\n"
           "  brindlewick compare Office.json Laptop.json",
           "Zeigt, was nur auf einer Seite ist und was eine andere Version hat. Mit einer Datei ist die andere Seite "
           "dieser Mac. Mit einem Ordner (z. B. ein gemeinsamer iCloud- oder OneDrive-Ordner, in den jeder Mac "
           "exportiert) wird jede Packdatei darin mit diesem Mac verglichen.\n\nBeispiele:\n"
           "  brindlewick export -o ~/OneDrive/Macs/$(scutil --get ComputerName).json\n"
           "  brindlewick compare ~/OneDrive/Macs\n"
           "  brindlewick compare Buero.json Laptop.json"));
    command
        ->add_option("first", options->first, tr("Packfile, Brewfile or folder.", "Packdatei, Brewfile oder Ordner."))
        ->required()
        ->check(fileNames());
    // Kept so that hasSecond can ask after parsing whether the argument was given.
    options->secondOption =
        command
            ->add_option("second", options->second,
                         tr("Second file (default: this Mac).", "Zweite Datei (Standard: dieser Mac)."))
            ->check(fileNames());
    addManagerOption(*command, options->managers);
    options->output.declare(*command);
}

} // namespace brindlewick
