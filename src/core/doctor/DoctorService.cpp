/*
 * Runs a set of health checks side by side and merges their results into one report. A table pairs
 * each check's id with its method and the managers that call for it; the selection picks entries,
 * a task group runs them, and the results return to table order before the findings are sorted by
 * severity. A check typically locates its tool, runs a probe and hands the output to a separate
 * function that builds the findings. Checks share one const object at the same time and must not
 * change its state. Remedies are attached to findings as steps and are not carried out here.
 */
#include "core/doctor/DoctorService.hpp"

#include <algorithm>
#include <exception>
#include <tuple>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/Context.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/doctor/CheckSupport.hpp"
#include "core/doctor/DoctorSteps.hpp"
#include "core/platform/AppleSilicon.hpp"
#include "core/platform/Clocks.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using Finding = DoctorReport::Finding;
using Step = DoctorReport::Step;
using Check = DoctorReport::Check;
using Severity = DoctorReport::Severity;

using namespace doctorchecks;

namespace {

// The most a probe may print: `brew info --json=v2 --installed` of a large installation is tens of MB.
constexpr std::size_t probeOutputCeiling = std::size_t{64} << 20;

// Whole milliseconds, with the rest cut off: 1.9 ms counts as 1. `start` must come from
// clocks::continuousNow too, as only readings of the same clock can be subtracted.
std::int64_t millisecondsSince(std::chrono::nanoseconds start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clocks::continuousNow() - start).count();
}

// The slug of an unrecognised `brew doctor` title: lower-cased, every character that is neither a letter nor
// a number replaced by "-", the first 48 characters, runs of dashes and dashes at either end removed.
std::string slug(const std::string& title) {
    std::string lower = text::lowercased(title);
    std::string mapped;
    std::size_t characters = 0;
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(lower.size());
    // The limit counts code points, dashes included, before runs of dashes are collapsed, so a
    // slug can end up shorter than 48. Counting code points rather than bytes keeps a multi-byte
    // letter whole.
    while (offset < length && characters < 48) {
        int32_t start = offset;
        UChar32 c = 0;
        // Moves `offset` past one code point and gives a negative value for malformed UTF-8, which
        // therefore becomes a dash like any other unwanted character.
        U8_NEXT(lower.data(), offset, length, c);
        bool keep = false;
        if (c >= 0) {
            switch (u_charType(c)) {
            case U_UPPERCASE_LETTER:
            case U_LOWERCASE_LETTER:
            case U_TITLECASE_LETTER:
            case U_MODIFIER_LETTER:
            case U_OTHER_LETTER:
            case U_DECIMAL_DIGIT_NUMBER:
            case U_LETTER_NUMBER:
            case U_OTHER_NUMBER:
                keep = true;
                break;
            default:
                break;
            }
        }
        if (keep)
            mapped.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
        else
            mapped += '-';
        ++characters;
    }
    // Splitting without the empty pieces removes runs and outer dashes in one go: "--a---b-" gives
    // "a" and "b", joined as "a-b". A title without a letter or number gives an empty slug.
    return text::join(text::split(mapped, "-", true), "-");
}

} // namespace

// ---- the frame ----

DoctorService::DoctorService(const ExecutableLocator& locator, Duration timeout, FixedPaths paths)
    : locator(locator), runner(locator, Duration(120)), timeout(timeout), paths(std::move(paths)),
      environment(locator.baseEnvironment()), appleSilicon(platform::hasAppleSilicon),
      isWritable(WriteAccess::isWritable) {
    // The checks share this runner, so the ceiling needed for one large answer applies to each of
    // its commands.
    runner.outputCeiling = probeOutputCeiling;
}

DoctorService::DoctorService(const ExecutableLocator& locator, Duration timeout)
    : DoctorService(locator, timeout, FixedPaths()) {}

// Builds the service the normal way and then replaces what the context decides: the child
// variables and the clock that stamps the report. These assignments must follow the construction,
// which first fills `environment` from the locator.
DoctorService DoctorService::fromContext(const Context& context, Duration timeout) {
    FixedPaths paths;
    paths.xcodeSelect = context.tools.xcodeSelect;
    paths.armHomebrew = context.tools.armHomebrew;
    paths.intelHomebrew = context.tools.intelHomebrew;
    DoctorService service(ExecutableLocator::fromContext(context), timeout, std::move(paths));
    service.environment = context.environment.variables();
    service.now = context.now;
    return service;
}

namespace {

// One row of the check table. The method is stored as a pointer to a const member, so it needs a
// service object to run on and the table itself holds no state of a run.
struct Entry {
    const char* id;
    DoctorService::CheckResult (DoctorService::*operation)() const;
    // Empty: runs whatever the filter.
    std::vector<ManagerKind> gate;
};

// The order of the rows is the order of the checks in the report, and a check without a row is not
// run by it. The id also names the record when an exception escapes the method, so keep it equal
// to the id the method gives its own record.
const std::vector<Entry>& checkTable() {
    const std::vector<ManagerKind> homebrew{ManagerKind::brew, ManagerKind::cask};
    static const std::vector<Entry> table{
        {"clt", &DoctorService::commandLineTools, {}},
        {"brew-doctor", &DoctorService::brewDoctor, homebrew},
        {"brew-missing", &DoctorService::brewMissing, homebrew},
        {"brew-deprecated", &DoctorService::brewDeprecated, homebrew},
        {"macports", &DoctorService::macPorts, {ManagerKind::port}},
        {"pip-check", &DoctorService::pipCheck, {ManagerKind::pip}},
        {"npm-prefix", &DoctorService::npmPrefix, {ManagerKind::npm}},
        {"brew-settings", &DoctorService::brewSettings, homebrew},
        {"brew-instances", &DoctorService::secondHomebrew, homebrew},
        {"tool-location", &DoctorService::selfUpdatingTools, {ManagerKind::composer}},
        {"pep668", &DoctorService::externallyManagedPython, {ManagerKind::pip, ManagerKind::pipx}},
    };
    return table;
}

// No filter selects every row; an empty filter set selects only the rows without a gate. With
// {pip} the result is clt, pip-check and pep668. The pointers stay valid because they point into
// the static table, which is not changed after it is built.
std::vector<const Entry*> selectedEntries(const std::optional<std::set<ManagerKind>>& managers) {
    std::vector<const Entry*> selected;
    for (const auto& entry : checkTable()) {
        bool included = entry.gate.empty() || !managers ||
                        std::any_of(entry.gate.begin(), entry.gate.end(),
                                    [&managers](ManagerKind kind) { return managers->count(kind) > 0; });
        if (included) selected.push_back(&entry);
    }
    return selected;
}

} // namespace

// Tells which checks a report with the same filter would run, without running them; the two agree
// because both use selectedEntries.
std::vector<std::string> DoctorService::selectedChecks(const std::optional<std::set<ManagerKind>>& managers) {
    std::vector<std::string> ids;
    for (const Entry* entry : selectedEntries(managers)) ids.emplace_back(entry->id);
    return ids;
}

DoctorReport DoctorService::report(const std::optional<std::set<ManagerKind>>& managers) const {
    auto start = clocks::continuousNow();
    auto entries = selectedEntries(managers);
    using Indexed = std::pair<std::size_t, CheckResult>;
    // Filled in the order in which the checks finish; the index kept with each result restores the
    // table order later.
    std::vector<Indexed> results;
    {
        // The group gets the locator's stop signal. The loop at the end of this block takes the
        // results until none is left, so sorting starts only when the checks are done.
        TaskGroup<Indexed> group(locator.runStop());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Entry* entry = entries[index];
            // `entry` and `index` are captured by value because the loop goes on while the task
            // runs, and a reference would see later values or a variable that is gone.
            group.spawn([this, entry, index](StopToken) -> Indexed {
                auto began = clocks::continuousNow();
                CheckResult result;
                try {
                    result = (this->*(entry->operation))();
                } catch (const std::exception& error) {
                    // A check turns its own failures into a status; anything that still escapes is one too.
                    result = failedWith(checkRecord(entry->id, std::nullopt, entry->id), error);
                }
                // Set here for each outcome, failed and skipped ones included, so no check has to
                // time itself.
                result.check.durationMs = millisecondsSince(began);
                return {index, std::move(result)};
            });
        }
        while (auto next = group.next()) results.push_back(std::move(*next));
    }
    // The indexes are unique, so this order leaves no ties and needs no stable sort.
    std::sort(results.begin(), results.end(), [](const Indexed& a, const Indexed& b) { return a.first < b.first; });
    DoctorReport report;
    for (auto& [index, result] : results) {
        report.checks.push_back(std::move(result.check));
        for (auto& found : result.findings) report.findings.push_back(std::move(found));
    }
    // Stability matters here: findings of equal severity keep the order of the checks and, within
    // a check, the order in which it produced them. The severities sort as their enumeration
    // orders them.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
    // Elapsed time of the whole run. As checks overlap, it can be less than the sum of their own
    // durations.
    report.durationMs = millisecondsSince(start);
    report.generatedAt = now();
    return report;
}

// The end state of a check whose tool is not found. The detail names the tool, and the status
// keeps the empty list of findings from reading as a passed check.
DoctorService::CheckResult DoctorService::skipped(Check check, const std::string& tool) const {
    check.status = Check::Status::skipped;
    check.detail = notInstalled(tool);
    return {std::move(check), {}};
}

// Turns text from a tool's output into one word for a command line. Text that Operand::tryName
// does not accept gives nothing, and callers then leave that word out; other text is quoted where
// the shell needs it.
std::optional<std::string> DoctorService::shellWord(const std::string& text) {
    auto name = Operand::tryName(text);
    if (!name) return std::nullopt;
    return shellQuoteIfNeeded(name->text());
}

// `folder` is relative to the home folder: ".npm-global/bin" gives export
// PATH="$HOME/.npm-global/bin:$PATH". The variables stay unexpanded for the shell to fill in, and
// the folder goes in front so that its commands are found first.
DoctorReport::ShellLine DoctorService::pathLine(const std::string& folder) {
    return {"~/.zprofile", "export PATH=\"$HOME/" + folder + ":$PATH\""};
}

// ---- Command Line Tools ----

DoctorService::CheckResult DoctorService::commandLineTools() const {
    Check check = checkRecord("clt", std::nullopt, tr("Command Line Tools", "Command Line Tools"));
    bool present = false;
    try {
        // Codes 1 and 2 are accepted so that they come back as a result, but only 0 counts as
        // present.
        present = runner.run(paths.xcodeSelect, CommandArguments{"-p"}, timeout, {0, 1, 2}).exitCode == 0;
    } catch (const std::exception&) {
        // Any trouble with the probe counts as missing tools: the step installs them.
        present = false;
    }
    if (present) return finished(std::move(check), {});
    Step install = DoctorSteps::make(
        Step::Kind::manual, tr("Install them (a macOS dialog opens)", "Installieren (ein macOS-Dialog öffnet sich)"),
        {"xcode-select --install"});
    return finished(
        std::move(check),
        {makeFinding("clt-missing", "clt", std::nullopt, Severity::error,
                     tr("Command Line Tools are missing", "Command Line Tools fehlen"),
                     tr("Homebrew, MacPorts, pip and gem need Apple's command-line developer tools "
                        "(compiler, git, make).",
                        "Homebrew, MacPorts, pip und gem brauchen Apples Kommandozeilen-Entwicklerwerkzeuge "
                        "(Compiler, git, make)."),
                     {}, {install})});
}

// ---- brew doctor ----

std::vector<DoctorService::BrewWarning> DoctorService::parseBrewDoctor(std::string_view text) {
    // Text before the first heading belongs to no warning and is dropped. Each heading starts a
    // new entry, and the lines after it, blank ones included, form its body until the next
    // heading.
    std::vector<BrewWarning> warnings;
    for (const auto& line : text::split(text, "\n")) {
        if (text::startsWith(line, "Warning: ") || text::startsWith(line, "Error: ")) {
            // The first colon is the one that ends the heading word, so colons in the title
            // survive: "Warning: Some: text" gives "Some: text".
            warnings.push_back({text::trimmedOf(std::string_view(line).substr(line.find(':') + 1), " \t"), {}});
        } else if (!warnings.empty()) {
            warnings.back().body.push_back(line);
        }
    }
    // Blank lines at the end of a body are removed; those inside it stay, as they divide its
    // paragraphs in the detail text.
    for (auto& warning : warnings)
        while (!warning.body.empty() && text::trimmedOf(warning.body.back(), " \t").empty()) warning.body.pop_back();
    return warnings;
}

// Collects names listed one per line and indented by at least two spaces. "  openssl@3" gives a
// name; "  brew link openssl@3" holds a space and is passed over, as is a line with "://".
std::vector<std::string> DoctorService::indentedNames(const std::vector<std::string>& body) {
    std::vector<std::string> names;
    for (const auto& line : body) {
        if (!text::startsWith(line, "  ")) continue;
        std::string name = text::trimmedOf(line, " \t");
        if (!name.empty() && name.find(' ') == std::string::npos && !text::contains(name, "://"))
            names.push_back(std::move(name));
    }
    return names;
}

// Picks the indented lines that begin with one of four commands. The space after each command word
// is part of the test, so "brewery" does not count as brew. Apart from the outer white space the
// lines stay as they were printed.
std::vector<std::string> DoctorService::commandLines(const std::vector<std::string>& body) {
    std::vector<std::string> lines;
    for (const auto& line : body) {
        if (!text::startsWith(line, "  ")) continue;
        std::string command = text::trimmedOf(line, " \t");
        for (const char* start : {"sudo ", "brew ", "xcode-select ", "softwareupdate "})
            if (text::startsWith(command, start)) {
                lines.push_back(command);
                break;
            }
    }
    return lines;
}

// Maps each known title to a finding with its own id, wording and steps. The first branch that
// fits ends with `continue`, so the order of the tests decides when a title would fit several; a
// title that none of them knows reaches the general finding at the end.
std::vector<Finding> DoctorService::brewDoctorFindings(const std::vector<BrewWarning>& warnings) {
    static const Regex xcodeOutdated(R"(Your Xcode \((.+)\) is outdated)");
    std::vector<Finding> findings;
    for (const auto& warning : warnings) {
        const std::string& title = warning.title;
        std::string block = text::trimmed(text::join(warning.body, "\n"));
        std::string detail = block.empty() ? title : title + "\n" + block;
        // Adds the finding for the current warning. `detail` holds brew's own title and text, so
        // the original wording stays visible below the translated title. Headings that began with
        // "Error: " get the severity warning here as well.
        auto make = [&](std::string id, std::string shownTitle, std::vector<std::string> packageIds,
                        std::vector<Step> steps) {
            findings.push_back(makeFinding("brew-doctor:" + id, "brew-doctor", ManagerKind::brew, Severity::warning,
                                           std::move(shownTitle), detail, std::move(packageIds), std::move(steps)));
        };
        // brewDeprecated reports such packages one by one with their reason and steps; a finding
        // here would name them a second time.
        if (text::contains(title, "are deprecated or disabled")) continue;
        if (text::startsWith(title, "A newer Command Line Tools release is available")) {
            // Removing the tools' folder is for the user to do by hand, never for `doctor fix`.
            make("clt-outdated", tr("Newer Command Line Tools available", "Neuere Command Line Tools verfügbar"), {},
                 {DoctorSteps::make(Step::Kind::open,
                                    tr("Update in System Settings → Software Update",
                                       "In Systemeinstellungen → Softwareupdate aktualisieren"),
                                    {}, std::nullopt,
                                    "x-apple.systempreferences:com.apple.Software-Update-Settings.extension"),
                  DoctorSteps::make(Step::Kind::manual,
                                    tr("If none is offered: reinstall them (a macOS dialog opens)",
                                       "Wird keines angeboten: neu installieren (ein macOS-Dialog öffnet sich)"),
                                    {"sudo rm -rf /Library/Developer/CommandLineTools", "xcode-select --install"},
                                    std::nullopt, std::nullopt, false)});
            continue;
        }
        std::optional<Regex::Match> xcode;
        // A pattern that fails to run counts as no match, so the warning still reaches the later
        // branches instead of ending the check.
        try {
            xcode = xcodeOutdated.firstMatch(title);
        } catch (const std::exception&) {
            xcode.reset();
        }
        if (xcode) {
            // From "Your Xcode (16.1) is outdated" this takes "16.1".
            std::string version = xcode->group(1);
            make("xcode-outdated", tr("Xcode " + version + " is outdated", "Xcode " + version + " ist veraltet"), {},
                 {DoctorSteps::make(Step::Kind::open,
                                    tr("Update Xcode in the App Store", "Xcode im App Store aktualisieren"), {},
                                    std::nullopt, "macappstore://apps.apple.com/app/id497799835")});
            continue;
        }
        if (text::startsWith(title, "You have unlinked kegs")) {
            std::vector<std::string> ids;
            std::vector<Step> steps;
            // Each name gives both an affected package and a link step of its own, under the same
            // "brew:" id. When no names are listed, the finding remains without either.
            for (const auto& name : indentedNames(warning.body)) {
                ids.push_back("brew:" + name);
                steps.push_back(
                    DoctorSteps::make(Step::Kind::link, tr("Link " + name, name + " verlinken"), {}, "brew:" + name));
            }
            make("unlinked-kegs", tr("Formulae not linked into PATH", "Formeln nicht im PATH verlinkt"), std::move(ids),
                 std::move(steps));
            continue;
        }
        if (text::contains(title, "deprecated, official taps tapped")) {
            std::vector<std::string> commands;
            // A name that shellWord refuses gets no command, but the finding still shows it in its
            // detail.
            for (const auto& name : indentedNames(warning.body))
                if (auto word = shellWord(name)) commands.push_back("brew untap " + *word);
            make("deprecated-taps", tr("Deprecated Homebrew taps", "Veraltete Homebrew-Taps"), {},
                 {DoctorSteps::make(Step::Kind::manual, tr("Remove them", "Entfernen"), std::move(commands))});
            continue;
        }
        if (text::contains(title, "deprecated \"master\" branch")) {
            make("master-branch", tr("Taps still on the old “master” branch", "Taps noch auf dem alten „master“-Zweig"),
                 {},
                 {DoctorSteps::make(Step::Kind::manual, tr("Migrate to “main”", "Auf „main“ umstellen"),
                                    {"brew update"})});
            continue;
        }
        // Only the branches from here on use commands taken from brew's text; those above bring
        // their own.
        auto suggested = commandLines(warning.body);
        if (text::startsWith(title, "Root certificates in")) {
            std::vector<Step> steps;
            if (!suggested.empty())
                steps.push_back(
                    DoctorSteps::make(Step::Kind::manual,
                                      tr("Back up the file and remove these roots (read Homebrew’s note first)",
                                         "Datei sichern und diese Stammzertifikate entfernen (vorher "
                                         "Homebrews Hinweis lesen)"),
                                      suggested, std::nullopt, std::nullopt, false));
            make("root-certificates",
                 tr("Untrustworthy root certificates in /etc/ssl/cert.pem",
                    "Nicht vertrauenswürdige Stammzertifikate in /etc/ssl/cert.pem"),
                 {}, std::move(steps));
            continue;
        }
        std::vector<Step> steps;
        // Commands quoted from brew's text become a step with the same closing `false` as the
        // removal of the tools' folder above. When brew suggests none, the finding has no step.
        if (!suggested.empty())
            steps.push_back(DoctorSteps::make(Step::Kind::manual, tr("Suggested by Homebrew", "Vorschlag von Homebrew"),
                                              suggested, std::nullopt, std::nullopt, false));
        // The id comes from the title alone, so it stays the same while the lines below the title
        // change. The shown title keeps brew's words, since an unknown one has no translation.
        make(slug(title), "Homebrew: " + title, {}, std::move(steps));
    }
    return findings;
}

DoctorService::CheckResult DoctorService::brewDoctor() const {
    Check check = checkRecord("brew-doctor", ManagerKind::brew, "brew doctor");
    auto brew = locator.locate("brew");
    if (!brew) return skipped(std::move(check), "brew");
    try {
        // brew doctor exits with 1 when it has something to warn about, so 1 is an answer here and
        // not a failure.
        auto result = runner.run(*brew, CommandArguments{"doctor"}, timeout, {0, 1});
        // Headings are looked for on both streams. The line break between them keeps an unfinished
        // last line of the first from swallowing a heading at the start of the second.
        std::string text = result.stdoutString() + "\n" + result.stderrString();
        return finished(std::move(check), brewDoctorFindings(parseBrewDoctor(text)));
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
}

// ---- brew missing ----

std::vector<Finding> DoctorService::brewMissingFindings(std::string_view output) {
    std::vector<Finding> findings;
    for (const auto& line : text::splitLines(output)) {
        if (line.empty()) continue;
        std::vector<std::string> pieces;
        // A line counts only with a name before its first colon and something after it. "ffmpeg:
        // lame x264" gives "ffmpeg" and "lame x264"; "ffmpeg:" or a line without a colon leaves a
        // single piece and is passed over below.
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            pieces.push_back(line);
        } else {
            for (std::string piece : {line.substr(0, colon), line.substr(colon + 1)})
                if (!piece.empty()) pieces.push_back(std::move(piece));
        }
        for (auto& piece : pieces) piece = text::trimmedOf(piece, " \t");
        if (pieces.size() != 2 || pieces[0].empty()) continue;
        const std::string& formula = pieces[0];
        auto dependencies = text::split(pieces[1], " ", true);
        if (dependencies.empty()) continue;
        std::vector<std::string> words;
        // The command holds only the names that shellWord accepts, whereas the detail text lists
        // all of them. If it accepts none, the finding has no step.
        for (const auto& dependency : dependencies)
            if (auto word = shellWord(dependency)) words.push_back(*word);
        std::vector<Step> steps;
        if (!words.empty())
            steps.push_back(DoctorSteps::make(
                Step::Kind::manual, tr("Install the missing dependencies", "Fehlende Abhängigkeiten installieren"),
                {"brew install " + text::join(words, " ")}));
        std::string listed = text::join(dependencies, ", ");
        // For "ffmpeg: lame x264" the id is brew-missing:ffmpeg, the affected package brew:ffmpeg
        // and the command `brew install lame x264`. Each such line gives its own finding.
        findings.push_back(
            makeFinding("brew-missing:" + formula, "brew-missing", ManagerKind::brew, Severity::error,
                        tr(formula + " is missing dependencies", formula + " fehlen Abhängigkeiten"),
                        tr("Not installed: " + listed + ". " + formula + " may not start.",
                           "Nicht installiert: " + listed + ". " + formula + " startet womöglich nicht."),
                        {"brew:" + formula}, std::move(steps)));
    }
    return findings;
}

DoctorService::CheckResult DoctorService::brewMissing() const {
    Check check = checkRecord("brew-missing", ManagerKind::brew, "brew missing");
    auto brew = locator.locate("brew");
    if (!brew) return skipped(std::move(check), "brew");
    try {
        // brew missing exits with 1 when something is missing, so that code is accepted. Only
        // standard output is parsed, which keeps messages on the error stream from being read as
        // formulae.
        auto result = runner.run(*brew, CommandArguments{"missing"}, timeout, {0, 1});
        return finished(std::move(check), brewMissingFindings(result.stdoutString()));
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
}

// ---- MacPorts ----

std::vector<Finding> DoctorService::macPortsFindings(std::string_view output, std::int32_t exitCode) {
    // The delimiter rx is needed because the pattern contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    static const Regex platform(R"rx(Current platform "([^"]+)" does not match expected platform "([^"]+)")rx");
    std::optional<Regex::Match> match;
    try {
        match = platform.firstMatch(output);
    } catch (const std::exception&) {
        match.reset();
    }
    // Tested before the exit code because a mismatch has a known remedy. With current platform
    // "darwin 24" and expected platform "darwin 23", the text says that MacPorts expects darwin 23
    // and this Mac runs darwin 24.
    if (match) {
        std::string current = match->group(1);
        std::string expected = match->group(2);
        // The order matters: the migration needs the new MacPorts in place, and trying failed
        // ports again makes sense only after the migration.
        std::vector<Step> steps{
            DoctorSteps::make(Step::Kind::installManager,
                              tr("Install MacPorts for this macOS (signed installer from MacPorts)",
                                 "MacPorts für dieses macOS installieren (signierter Installer von MacPorts)"),
                              {}, "port", "https://www.macports.org/install.php"),
            DoctorSteps::make(
                Step::Kind::manual,
                tr("Then move the installed ports over (MacPorts 2.10 or later; rebuilds them, takes a "
                   "while)",
                   "Danach die installierten Ports übernehmen (ab MacPorts 2.10; baut sie neu, dauert eine "
                   "Weile)"),
                {"sudo port migrate"}),
            DoctorSteps::make(Step::Kind::manual,
                              tr("If some ports failed: try them again later",
                                 "Sind einzelne Ports gescheitert: später erneut versuchen"),
                              {"sudo port restore --last"}),
            DoctorSteps::make(Step::Kind::open,
                              tr("Step-by-step guide by MacPorts", "Schritt-für-Schritt-Anleitung von MacPorts"), {},
                              std::nullopt, "https://trac.macports.org/wiki/Migration"),
        };
        return {makeFinding(
            "macports-platform", "macports", ManagerKind::port, Severity::error,
            tr("MacPorts was installed for an older macOS", "MacPorts wurde für ein älteres macOS installiert"),
            tr("MacPorts expects " + expected + ", this Mac runs " + current +
                   ". After a macOS upgrade MacPorts must be reinstalled for the new version "
                   "and the ports moved "
                   "over; until then no port command works.",
               "MacPorts erwartet " + expected + ", dieser Mac läuft mit " + current +
                   ". Nach einem macOS-Upgrade muss MacPorts für die neue Version neu "
                   "installiert und die Ports "
                   "übernommen werden; bis dahin funktioniert kein port-Befehl."),
            {}, std::move(steps))};
    }
    // Without a mismatch, a run that ended with 0 gives no finding, whatever it printed.
    if (exitCode == 0) return {};
    // The tool's own words serve as the detail. If it printed nothing, the exit code is named
    // instead, so that the finding is not left without an explanation.
    std::string detail = text::trimmed(output);
    if (detail.empty()) {
        std::string code = std::to_string(exitCode);
        detail = tr("`port version` failed with exit code " + code + ".",
                    "`port version` scheiterte mit Exit-Code " + code + ".");
    }
    return {makeFinding("macports-broken", "macports", ManagerKind::port, Severity::error,
                        tr("MacPorts does not start", "MacPorts startet nicht"), detail, {}, {})};
}

DoctorService::CheckResult DoctorService::macPorts() const {
    Check check = checkRecord("macports", ManagerKind::port, "MacPorts");
    auto port = locator.locate("port");
    if (!port) return skipped(std::move(check), "port");
    try {
        // Code 1 is accepted so that macPortsFindings can judge it together with the output of
        // both streams.
        auto result = runner.run(*port, CommandArguments{"version"}, timeout, {0, 1});
        std::string output = result.stdoutString() + "\n" + result.stderrString();
        return finished(std::move(check), macPortsFindings(output, result.exitCode));
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
}

// ---- pip check ----

std::vector<Finding> DoctorService::pipCheckFindings(std::string_view output) {
    // Takes "idna" from "requests 2.0 requires idna, which is not installed".
    static const Regex missing(R"( requires (\S+), which is not installed)");
    // Takes "b<2,>=1" from "a 1.0 has requirement b<2,>=1, but you have b 3.0". The group runs up
    // to the last ", but you have ", so the commas inside a version range stay in it.
    static const Regex mismatch(R"( has requirement (.+), but you have )");
    // Gives the first group, or nothing when the line does not match or the pattern fails on it.
    // Such a line adds no requirement but still appears in the detail.
    auto search = [](const Regex& expression, const std::string& line) -> std::optional<std::string> {
        try {
            if (auto match = expression.firstMatch(line)) return match->group(1);
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    std::vector<std::string> problems;
    for (const auto& line : text::splitLines(output))
        if (!line.empty() && !text::startsWith(line, "No broken requirements")) problems.push_back(line);
    if (problems.empty()) return {};
    // A set, because one package may have several broken requirements but is named once. The id
    // comes from the first word of the line, lower-cased: "Foo 1.0 requires idna, …" gives
    // pip:foo.
    std::set<std::string> ids;
    std::vector<std::string> requirements;
    for (const auto& line : problems) {
        auto words = text::split(line, " ", true);
        if (!words.empty()) ids.insert("pip:" + text::lowercased(words.front()));
        // A missing package needs only its name. For a wrong version the whole requirement is
        // passed on, because pip leaves an installed package as it is when given the bare name.
        if (auto name = search(missing, line)) {
            if (auto word = shellWord(*name)) requirements.push_back(*word);
        } else if (auto requirement = search(mismatch, line)) {
            // Always quoted: a version range holds < and >. Never an option of pip.
            if (shellWord(*requirement)) requirements.push_back(shellQuote(*requirement));
        }
    }
    std::vector<Step> steps;
    if (!requirements.empty())
        steps.push_back(DoctorSteps::make(Step::Kind::manual,
                                          tr("Install the required versions", "Die verlangten Versionen installieren"),
                                          {"pip3 install " + text::join(requirements, " ")}));
    // All problem lines share one finding and one install command, so that pip sees the
    // requirements together and not one after the other.
    return {makeFinding("pip-broken", "pip-check", ManagerKind::pip, Severity::warning,
                        tr("Python packages with broken requirements", "Python-Pakete mit kaputten Abhängigkeiten"),
                        text::join(problems, "\n"), {ids.begin(), ids.end()}, std::move(steps))};
}

DoctorService::CheckResult DoctorService::pipCheck() const {
    Check check = checkRecord("pip-check", ManagerKind::pip, "pip check");
    auto pip = locator.locate("pip3");
    if (!pip) return skipped(std::move(check), "pip3");
    try {
        // pip check exits with 1 when it finds broken requirements, so that code has to reach the
        // parser.
        auto result = runner.run(*pip, CommandArguments{"check"}, timeout, {0, 1});
        return finished(std::move(check), pipCheckFindings(result.stdoutString()));
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
}

// ---- deprecated Homebrew packages ----

std::vector<DoctorService::Deprecation> DoctorService::parseDeprecations(std::string_view data) {
    // Reads the installed packages and keeps those marked deprecated or disabled. A wrong type in
    // a top-level list or in a field read as text or flag fails the whole document, and the check
    // then ends as failed instead of showing a part. A "name" that is no text and an unreadable
    // "installed" list are tolerated.
    return ParseSupport::decode(data, "brew info --json=v2 --installed", [](const json& document) {
        if (!document.is_object()) throw DecodingError::expectedObject();
        // A missing list counts as empty. The pointers refer to `document` and must not leave this
        // callback; the results copy the texts they need.
        auto list = [&document](const char* key) -> std::vector<const json*> {
            std::vector<const json*> items;
            const json* value = ParseSupport::field(document, key);
            if (!value) return items;
            if (!value->is_array()) throw DecodingError::wrongType(key);
            for (const auto& item : *value) items.push_back(&item);
            return items;
        };
        auto read = [](const json& item, bool isCask) -> std::optional<Deprecation> {
            if (!item.is_object()) throw DecodingError::expectedObject();
            auto text = [&item](const char* name) { return ParseSupport::optional<std::string>(item, name); };
            auto flag = [&item](const char* name) { return ParseSupport::optional<bool>(item, name).value_or(false); };
            // Every field is read first, so that a value of the wrong type fails the document whatever else.
            std::optional<std::string> formulaName;
            // Homebrew gives a cask's "name" as a list of display names, so only a text counts
            // here. Casks are identified by their token instead.
            if (const json* name = ParseSupport::field(item, "name"); name && name->is_string())
                formulaName = name->get<std::string>();
            auto token = text("token");
            bool deprecated = flag("deprecated");
            auto deprecationDate = text("deprecationDate");
            auto deprecationReason = text("deprecationReason");
            auto deprecationFormula = text("deprecationReplacementFormula");
            auto deprecationCask = text("deprecationReplacementCask");
            bool disabled = flag("disabled");
            auto disableDate = text("disableDate");
            auto disableReason = text("disableReason");
            auto disableFormula = text("disableReplacementFormula");
            auto disableCask = text("disableReplacementCask");
            bool onRequest = false;
            if (const json* kegs = ParseSupport::field(item, "installed"); kegs && kegs->is_array()) {
                try {
                    // One keg installed on request is enough. An entry that is no object makes the
                    // whole list count as unreadable, even after a keg that was installed on
                    // request.
                    for (const auto& keg : *kegs)
                        if (keg.is_object() && ParseSupport::optional<bool>(keg, "installedOnRequest").value_or(false))
                            onRequest = true;
                        else if (!keg.is_object())
                            throw DecodingError::expectedObject();
                } catch (const DecodingError&) {
                    // A list that cannot be read as kegs counts as none.
                    onRequest = false;
                }
            }
            std::optional<std::string> name = isCask ? token : formulaName;
            if (!name || (!deprecated && !disabled)) return std::nullopt;
            Deprecation result;
            result.name = *name;
            result.isCask = isCask;
            result.disabled = disabled;
            // For a disabled package the disable fields win and the deprecation fields fill their
            // gaps: with no disable reason and the deprecation reason "unmaintained", the result
            // says "unmaintained". The date has no such fallback, since the deprecation date marks
            // a different event.
            if (disabled) {
                result.reason = disableReason ? disableReason : deprecationReason;
                result.date = disableDate;
                result.replacementFormula = disableFormula ? disableFormula : deprecationFormula;
                result.replacementCask = disableCask ? disableCask : deprecationCask;
            } else {
                result.reason = deprecationReason;
                result.date = deprecationDate;
                // On a package that is not yet disabled this date is an announcement. It is kept
                // apart from `date` so that the finding can say when updates end.
                result.disableDate = disableDate;
                result.replacementFormula = deprecationFormula;
                result.replacementCask = deprecationCask;
            }
            // Casks count as asked for, so only a formula can be treated as a leftover dependency.
            result.installedOnRequest = isCask || onRequest;
            return result;
        };
        std::vector<Deprecation> found;
        auto formulae = list("formulae");
        auto casks = list("casks");
        for (const json* item : formulae)
            if (auto deprecation = read(*item, false)) found.push_back(std::move(*deprecation));
        for (const json* item : casks)
            if (auto deprecation = read(*item, true)) found.push_back(std::move(*deprecation));
        return found;
    });
}

// Translates the reason codes in the table. Homebrew also allows a reason in free words, and such
// a text is returned unchanged.
std::string DoctorService::reasonText(const std::string& code) {
    static const std::vector<std::tuple<const char*, const char*, const char*>> texts{
        {"does_not_build", "does not build", "lässt sich nicht bauen"},
        {"no_license", "has no licence", "hat keine Lizenz"},
        {"repo_archived", "upstream repository archived", "Quell-Repository archiviert"},
        {"repo_removed", "upstream repository removed", "Quell-Repository entfernt"},
        {"unmaintained", "no longer maintained", "wird nicht mehr gepflegt"},
        {"unsupported", "not supported upstream", "vom Hersteller nicht mehr unterstützt"},
        {"deprecated_upstream", "deprecated upstream", "vom Hersteller eingestellt"},
        {"versioned_formula", "older version of a formula that has a newer one",
         "ältere Version einer Formel, von der es eine neuere gibt"},
        {"checksum_mismatch", "download checksum does not match", "Prüfsumme des Downloads passt nicht"},
        {"discontinued", "discontinued", "eingestellt"},
        {"moved_to_mas", "now in the Mac App Store", "jetzt im Mac App Store"},
        {"no_longer_available", "no longer available", "nicht mehr erhältlich"},
        {"no_longer_meets_criteria", "no longer meets Homebrew’s criteria", "erfüllt Homebrews Kriterien nicht mehr"},
        {"unsigned", "not signed", "nicht signiert"},
        {"fails_gatekeeper_check", "fails macOS Gatekeeper", "scheitert an macOS Gatekeeper"},
    };
    for (const auto& [known, english, german] : texts)
        if (code == known) return tr(english, german);
    return code;
}

// Builds the text and chooses one course of steps, tested in this order: a replacement is named,
// other packages need this one, it is a leftover dependency, or it was installed on request. An
// earlier case hides the later ones in the steps, though the text may still mention the dependents
// beside a replacement.
Finding DoctorService::deprecationFinding(const Deprecation& deprecation, const std::vector<std::string>& dependents) {
    const std::string& name = deprecation.name;
    std::string packageId = (deprecation.isCask ? "cask:" : "brew:") + name;
    // Both languages grow side by side, sentence by sentence, and tr picks one at the end. A
    // sentence added to one list needs its counterpart in the other.
    std::vector<std::string> english;
    std::vector<std::string> german;
    if (deprecation.reason) {
        english.push_back("Reason: " + reasonText(*deprecation.reason) + ".");
        german.push_back("Grund: " + reasonText(*deprecation.reason) + ".");
    }
    // For a package that is already disabled an announced date says nothing new, so the date is
    // looked at only in the other case.
    if (deprecation.disabled) {
        english.emplace_back("Homebrew no longer updates or installs it.");
        german.emplace_back("Homebrew aktualisiert und installiert es nicht mehr.");
    } else if (deprecation.disableDate) {
        english.push_back("Homebrew will disable it on " + *deprecation.disableDate + " – no updates after that.");
        german.push_back("Homebrew schaltet es am " + *deprecation.disableDate +
                         " ab – danach gibt es keine Updates mehr.");
    }
    if (!dependents.empty()) {
        english.push_back("Needed by: " + text::join(dependents, ", ") + ".");
        german.push_back("Gebraucht von: " + text::join(dependents, ", ") + ".");
    } else if (!deprecation.installedOnRequest) {
        english.emplace_back("Installed as a dependency, nothing needs it any more.");
        german.emplace_back("Als Abhängigkeit installiert, wird nicht mehr gebraucht.");
    }

    // A step for this package removes this package only: `brew autoremove` would take every other orphan
    // along with it.
    std::optional<std::string> uninstallLine;
    // Stays empty for a name that shellWord refuses; the manual steps below then come without this
    // command.
    if (auto word = shellWord(name)) uninstallLine = "brew uninstall " + *word;
    std::vector<Step> steps;
    std::optional<std::string> replacement;
    // A formula wins over a cask when both are named. The prefix makes the name a package id,
    // which the install step takes as its target; the shown name is cut from it again, so
    // "cask:foo" shows as foo.
    if (deprecation.replacementFormula)
        replacement = "brew:" + *deprecation.replacementFormula;
    else if (deprecation.replacementCask)
        replacement = "cask:" + *deprecation.replacementCask;
    if (replacement) {
        std::string shown = replacement->substr(replacement->find(':') + 1);
        // Installing comes before removing, so that the user is not left without either package in
        // between.
        steps.push_back(DoctorSteps::make(Step::Kind::install,
                                          tr("Install the replacement " + shown, "Ersatz " + shown + " installieren"),
                                          {}, *replacement));
        steps.push_back(DoctorSteps::make(Step::Kind::uninstall,
                                          tr("Then remove " + name, "Danach " + name + " entfernen"), {}, packageId));
    } else if (!dependents.empty()) {
        // The upgrades go before the removal because a newer dependent may no longer need the
        // package. For x needed by a and b the commands are `brew upgrade a b` and then `brew
        // uninstall x`.
        std::vector<std::string> words;
        for (const auto& dependent : dependents)
            if (auto word = shellWord(dependent)) words.push_back(*word);
        std::vector<std::string> commands;
        if (!words.empty()) commands.push_back("brew upgrade " + text::join(words, " "));
        if (uninstallLine) commands.push_back(*uninstallLine);
        steps.push_back(
            DoctorSteps::make(Step::Kind::manual,
                              tr("Keep the packages that need it up to date – once their new versions no longer "
                                 "need it, remove it",
                                 "Die Pakete, die es brauchen, aktuell halten – sobald ihre neuen Versionen es "
                                 "nicht mehr brauchen, entfernen"),
                              std::move(commands)));
    } else if (!deprecation.installedOnRequest) {
        std::vector<std::string> commands;
        if (uninstallLine) commands.push_back(*uninstallLine);
        steps.push_back(DoctorSteps::make(Step::Kind::manual,
                                          tr("Remove the unneeded dependency " + name,
                                             "Die nicht mehr gebrauchte Abhängigkeit " + name + " entfernen"),
                                          std::move(commands)));
    } else {
        // The package was asked for and no replacement is named, so the search for an alternative
        // is left to the user and only the removal is offered as a step.
        steps.push_back(DoctorSteps::make(Step::Kind::uninstall,
                                          tr("Look for an alternative, then remove " + name,
                                             "Nach einer Alternative suchen, dann " + name + " entfernen"),
                                          {}, packageId));
    }
    // The id contains the kind as well as the name, so a formula and a cask of the same name give
    // two distinct findings.
    return makeFinding(
        "brew-deprecated:" + packageId, "brew-deprecated", deprecation.isCask ? ManagerKind::cask : ManagerKind::brew,
        deprecation.disabled ? Severity::error : Severity::warning,
        deprecation.disabled ? tr(name + " is disabled in Homebrew", name + " ist in Homebrew abgeschaltet")
                             : tr(name + " is deprecated in Homebrew", name + " ist in Homebrew veraltet (deprecated)"),
        tr(text::join(english, " "), text::join(german, " ")), {packageId}, std::move(steps));
}

DoctorService::CheckResult DoctorService::brewDeprecated() const {
    Check check = checkRecord("brew-deprecated", ManagerKind::brew,
                              tr("Deprecated Homebrew packages", "Veraltete Homebrew-Pakete"));
    auto brew = locator.locate("brew");
    if (!brew) return skipped(std::move(check), "brew");
    std::vector<Deprecation> deprecations;
    try {
        // One call covers all installed packages; after it, only the formulae found deprecated or
        // disabled cost a further call each.
        auto result = runner.run(*brew, CommandArguments{"info", "--json=v2", "--installed"}, timeout, {0});
        deprecations = parseDeprecations(result.stdout_);
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
    std::map<std::string, std::vector<std::string>> dependents;
    for (const auto& deprecation : deprecations) {
        // The question below is asked for formulae only, so casks get no entry in the map.
        if (deprecation.isCask) continue;
        std::vector<std::string> names;
        try {
            CommandArguments arguments{"uses", "--installed"};
            // Built inside the try block, so an exception over one name affects that formula alone
            // and not the whole check.
            arguments.add(Operand::name(deprecation.name));
            names = HomebrewFormulaAdapter::parseUses(runner.run(*brew, arguments, timeout, {0}).stdoutString());
        } catch (const std::exception&) {
            // Without an answer this formula has no known dependents; the check goes on.
            names.clear();
        }
        dependents[deprecation.name] = std::move(names);
    }
    std::vector<Finding> findings;
    for (const auto& deprecation : deprecations) {
        // The cask test is needed although casks add no entry: a formula of the same name would
        // otherwise lend the cask its dependents.
        auto it = dependents.find(deprecation.name);
        findings.push_back(deprecationFinding(
            deprecation, it != dependents.end() && !deprecation.isCask ? it->second : std::vector<std::string>{}));
    }
    return finished(std::move(check), std::move(findings));
}

// ---- npm global folder ----

std::vector<Finding> DoctorService::npmPrefixFindings(const std::string& prefix, bool writable) {
    if (writable) return {};
    // For the prefix /usr/local this is /usr/local/lib/node_modules. It must stay the same folder
    // whose write access npmPrefix tests, or the text would name the wrong one.
    std::string folder = prefix + "/lib/node_modules";
    // The PATH line goes through the shell-file editor (backed up, undoable), never through echo >>.
    Step step =
        DoctorSteps::make(Step::Kind::manual,
                          tr("Use ~/.npm-global for global packages (open a new Terminal window afterwards)",
                             "~/.npm-global für globale Pakete verwenden (danach ein neues Terminalfenster öffnen)"),
                          {"mkdir -p ~/.npm-global", "npm config set prefix ~/.npm-global"}, std::nullopt, std::nullopt,
                          std::nullopt, pathLine(".npm-global/bin"));
    // The step carries a PATH line besides its commands because npm puts the programs of global
    // packages into bin below the prefix, where the shell would not look after the change.
    return {makeFinding(
        "npm-root-prefix", "npm-prefix", ManagerKind::npm, Severity::warning,
        tr("Global npm packages need administrator rights", "Globale npm-Pakete brauchen Administratorrechte"),
        tr("npm installs global packages into " + folder +
               ", which you cannot write to. Every install and update then needs sudo. A folder in "
               "your home directory avoids that.",
           "npm installiert globale Pakete nach " + folder +
               ", wo du nicht schreiben darfst. Jede Installation und jedes Update braucht dann sudo. "
               "Ein Ordner im Benutzerordner vermeidet das."),
        {}, {step})};
}

DoctorService::CheckResult DoctorService::npmPrefix() const {
    Check check = checkRecord("npm-prefix", ManagerKind::npm, tr("npm global folder", "Globaler npm-Ordner"));
    auto npm = locator.locate("npm");
    if (!npm) return skipped(std::move(check), "npm");
    std::string prefix;
    try {
        // The line break after the printed path has to go, or it would become part of the folder
        // name.
        prefix = text::trimmed(runner.run(*npm, CommandArguments{"prefix", "--global"}, timeout, {0}).stdoutString());
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
    // An empty prefix ends here without a finding. Joined below, it would give the relative path
    // lib/node_modules and test a folder under the current directory.
    if (prefix.empty()) return finished(std::move(check), {});
    return finished(std::move(check), npmPrefixFindings(prefix, isWritable(fs::path(prefix) / "lib/node_modules")));
}

} // namespace brindlewick
