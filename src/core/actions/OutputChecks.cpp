/*
 * Scans the output lines of one package manager command for known trouble messages and turns what
 * it finds into warnings, often with a remedy. Control enters at warnings, which picks the checks
 * by manager and then runs two that apply to every manager. The checks match regexes or plain
 * substrings and take their fixes from Remedies, where forInstalled exchanges an install fix for
 * another one when the runtime is already there.
 */
#include "core/actions/OutputChecks.hpp"

#include <algorithm>
#include <set>

#include "core/util/ShellQuote.hpp"
#include "models/ManagedPackage.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::OutputChecks {

namespace Remedies {

namespace {
// Every remedy here is built by this helper and carries exactly one command. Install remedies name
// a package ID, run remedies an action ID, and manual ones a package ID at most, so pass
// std::nullopt for whatever does not apply.
ActionSummary::Remedy make(ActionSummary::Remedy::Kind kind, std::string title, std::optional<std::string> packageId,
                           std::optional<std::string> actionId, std::string command) {
    ActionSummary::Remedy remedy;
    remedy.kind = kind;
    remedy.title = std::move(title);
    remedy.packageId = std::move(packageId);
    remedy.actionId = std::move(actionId);
    remedy.commands = {std::move(command)};
    return remedy;
}
using Kind = ActionSummary::Remedy::Kind;
} // namespace

ActionSummary::Remedy ruby() {
    return make(Kind::install, tr("Install a current Ruby (Homebrew)", "Aktuelles Ruby installieren (Homebrew)"),
                "brew:ruby", std::nullopt, "brindlewick install brew:ruby");
}
ActionSummary::Remedy python() {
    return make(Kind::install, tr("Install a current Python (Homebrew)", "Aktuelles Python installieren (Homebrew)"),
                "brew:python", std::nullopt, "brindlewick install brew:python");
}
ActionSummary::Remedy node() {
    return make(Kind::install, tr("Install a current Node.js (Homebrew)", "Aktuelles Node.js installieren (Homebrew)"),
                "brew:node", std::nullopt, "brindlewick install brew:node");
}
ActionSummary::Remedy go() {
    return make(Kind::install, tr("Install a current Go (Homebrew)", "Aktuelles Go installieren (Homebrew)"), "brew:go",
                std::nullopt, "brindlewick install brew:go");
}
// Tries the cases in order: outdated or unchecked leads to an update, unlinked to a link command,
// and the rest to a search in PATH. The order matters, because a package that is both outdated and
// unlinked gets the update. Each result is a manual remedy, so passing it in again gives nothing.
std::optional<ActionSummary::Remedy> forInstalled(const ActionSummary::Remedy& install,
                                                  const ManagedPackage& installed) {
    // Refuses a remedy of another kind, one without a package and one for a different package;
    // past this point install.packageId may be dereferenced.
    if (install.kind != Kind::install || !install.packageId || *install.packageId != installed.id())
        return std::nullopt;
    struct Named {
        const char* packageId;
        const char* name;
        const char* command;
    };
    // The IDs must equal the ones that ruby, python, node and go above put into their remedies, or
    // forInstalled finds no runtime. The command can differ from the package name: brew:python
    // goes with python3.
    static const Named runtimes[] = {
        {"brew:ruby", "Ruby", "ruby"},
        {"brew:python", "Python", "python3"},
        {"brew:node", "Node.js", "node"},
        {"brew:go", "Go", "go"},
    };
    const Named* runtime = nullptr;
    for (const auto& each : runtimes)
        if (*install.packageId == each.packageId) runtime = &each;
    if (!runtime) return std::nullopt;
    std::string name = runtime->name;
    std::string command = runtime->command;
    // Behind, or not known to be current: the update brings the current one.
    if (installed.isOutdated || !installed.outdatedChecked)
        return make(Kind::manual, tr("Update " + name + " (Homebrew)", name + " aktualisieren (Homebrew)"),
                    install.packageId, std::nullopt, "brindlewick update " + *install.packageId);
    // Current already: the one the manager ran is another, older one. An update would do nothing; Homebrew's
    // must be the one found first in PATH.
    if (installed.metadataEntry("linked") == std::optional<std::string>("false"))
        return make(Kind::manual,
                    tr("Homebrew's " + name + " is current but not linked – link it",
                       name + " von Homebrew ist aktuell, aber nicht verlinkt – verlinken"),
                    install.packageId, std::nullopt, "brindlewick link " + *install.packageId);
    // Also taken when metadataEntry gives no value, because only the exact text false counts as
    // not linked.
    return make(Kind::manual,
                tr("Homebrew's " + name + " is current – find the older " + command + " that comes first in PATH",
                   name + " von Homebrew ist aktuell – das ältere " + command + " suchen, das im PATH zuerst kommt"),
                install.packageId, std::nullopt, "brindlewick conflicts");
}
ActionSummary::Remedy pnpmSetup() {
    return make(Kind::run, tr("Set up pnpm's global folder", "Globalen pnpm-Ordner einrichten"), std::nullopt,
                "pnpm-setup", "pnpm setup");
}
ActionSummary::Remedy rust() {
    return make(Kind::run, tr("Update Rust", "Rust aktualisieren"), std::nullopt, "rustup-update", "rustup update");
}
ActionSummary::Remedy commandLineTools() {
    return make(Kind::run, tr("Install the Command Line Tools", "Command Line Tools installieren"), std::nullopt,
                "command-line-tools", "xcode-select --install");
}
ActionSummary::Remedy ghLogin() {
    return make(Kind::manual,
                tr("Log in to GitHub (in Terminal, it opens the browser)",
                   "Bei GitHub anmelden (im Terminal, öffnet den Browser)"),
                std::nullopt, std::nullopt, "gh auth login");
}
// The command changes nothing: pgrep only lists the processes whose command line matches brew.rb,
// which shows whether Homebrew is still busy.
ActionSummary::Remedy homebrewBusy() {
    return make(Kind::manual,
                tr("Wait until the other Homebrew command has finished (e.g. in Terminal), then try again",
                   "Warten, bis der andere Homebrew-Befehl fertig ist (z. B. im Terminal), dann erneut "
                   "versuchen"),
                std::nullopt, std::nullopt, "pgrep -fl brew.rb");
}
// For @scope/tool the words are install, --global, --allow-scripts=@scope/tool, -- and
// @scope/tool. The name goes in twice, first as the package whose script may run and then as the
// package to install. The -- ends npm's options, so what follows is read as an operand.
CommandArguments allowScriptsArguments(const std::string& package) {
    static const Regex packageName(R"((@[A-Za-z0-9._-]+/)?[A-Za-z0-9._-]+)");
    // Operand::name shows a text it refuses escaped; what passes it is plain text, shown as it is when it is
    // no npm package name.
    Operand name = Operand::name(package);
    // The regex lets a leading dot through, so it is tested apart. An empty name fails fullMatch
    // first, so front is never called on an empty string.
    if (!packageName.fullMatch(package) || package.front() == '.')
        throw LocalizedError("“" + package + "” is not a valid package name",
                             "„" + package + "“ ist kein gültiger Paketname");
    CommandArguments arguments{"install", "--global"};
    arguments.add("--allow-scripts=", name).add({"--", name});
    return arguments;
}

// Builds the arguments first, so a name they refuse never reaches the command text. The refusal
// turns into an empty result, and npm still reports the blocked script, just without a remedy.
std::optional<ActionSummary::Remedy> allowScripts(const std::string& package) {
    CommandArguments arguments;
    try {
        arguments = allowScriptsArguments(package);
    } catch (const LocalizedError&) {
        return std::nullopt;
    }
    return make(Kind::run,
                tr("Allow the install script of " + package, "Installations-Skript von " + package + " erlauben"),
                std::nullopt, "npm-allow-scripts:" + package, "npm " + shellJoined(arguments.words()));
}

} // namespace Remedies

namespace {

Warning warning(std::optional<std::string> packageId, std::string text, bool isFailure,
                std::optional<ActionSummary::Remedy> remedy) {
    return Warning{std::move(packageId), std::move(text), isFailure, std::move(remedy)};
}

bool anyLineContains(const std::vector<std::string>& lines, std::string_view part) {
    for (const auto& line : lines)
        if (text::contains(line, part)) return true;
    return false;
}

} // namespace

// Gives one warning per package, for the first script found, even if the output lists several. The
// remedy allows scripts by package, so one is enough.
std::vector<Warning> npm(const std::vector<std::string>& lines) {
    static const Regex blocked(
        R"(install-scripts\s+(?<package>(?:@[^\s/@]+/)?[^\s@]+)@\S+\s+\((?<script>preinstall|install|postinstall))");
    std::vector<Warning> found;
    std::set<std::string> reported;
    for (const auto& line : lines) {
        auto match = blocked.firstMatch(line);
        if (!match) continue;
        std::string package = *match->named("package");
        std::string script = *match->named("script");
        if (!reported.insert(package).second) continue;
        found.push_back(warning(
            "npm:" + package,
            tr("npm blocked the " + script + " script of " + package + " – the package may not work.",
               "npm hat das " + script + "-Skript von " + package + " blockiert – das Paket funktioniert evtl. nicht."),
            false, Remedies::allowScripts(package)));
    }
    return found;
}

// Reads the engine messages as blocks: the line naming the package starts one, and the required
// and current versions are looked for on that line and the three after it. Without a required
// Node.js version nothing is reported, while a missing current version shows as a question mark.
std::vector<Warning> npmEngines(const std::vector<std::string>& lines) {
    static const Regex name(R"(EBADENGINE\s+package:\s*'(?<name>(?:@[^\s/@']+/)?[^\s@']+))");
    static const Regex needed(R"(EBADENGINE\s+required:.*\bnode:\s*'(?<needed>[^']+)')");
    // The v stays outside the group, so 'v16.20.0' is shown as 16.20.0.
    static const Regex current(R"(EBADENGINE\s+current:.*\bnode:\s*'v?(?<current>[^']+)')");
    std::vector<Warning> found;
    std::set<std::string> reported;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto nameMatch = name.firstMatch(lines[i]);
        if (!nameMatch) continue;
        size_t end = std::min(lines.size(), i + 4);
        std::optional<std::string> neededVersion;
        for (size_t j = i; j < end && !neededVersion; ++j)
            if (auto match = needed.firstMatch(lines[j])) neededVersion = match->named("needed");
        if (!neededVersion) continue;
        std::string package = *nameMatch->named("name");
        if (reported.count(package)) continue;
        std::string currentVersion = "?";
        for (size_t j = i; j < end; ++j)
            if (auto match = current.firstMatch(lines[j])) {
                currentVersion = *match->named("current");
                break;
            }
        // Recorded only now, so a block without a required version doesn't keep a later complete
        // block for the same package from being reported.
        reported.insert(package);
        found.push_back(warning("npm:" + package,
                                tr(package + " needs Node.js " + *neededVersion + ", this Node.js is " +
                                       currentVersion + " – it may not work.",
                                   package + " braucht Node.js " + *neededVersion + ", dieses Node.js ist " +
                                       currentVersion + " – es funktioniert evtl. nicht."),
                                false, Remedies::node()));
    }
    return found;
}

// The warning has no package ID, because the missing folder concerns pnpm as a whole.
std::vector<Warning> pnpm(const std::vector<std::string>& lines) {
    if (!anyLineContains(lines, "ERR_PNPM_NO_GLOBAL_BIN_DIR")) return {};
    return {warning(std::nullopt,
                    tr("pnpm has no folder for global commands yet (PNPM_HOME is not set).",
                       "pnpm hat noch keinen Ordner für globale Befehle (PNPM_HOME fehlt)."),
                    true, Remedies::pnpmSetup())};
}

// Each error line gives one warning, and up to three lines after it supply the reason. If one of
// them states a Ruby version conflict, both versions go into the text with the Ruby remedy;
// otherwise the first of them is quoted without a remedy. Both kinds count as failures.
std::vector<Warning> gem(const std::vector<std::string>& lines) {
    static const Regex error(R"(^ERROR:\s+Error installing (?<name>[^\s:]+):)");
    // From requires Ruby version >= 3.0. The current ruby version is 2.6.10 this captures >= 3.0
    // and 2.6. The lazy group runs on past the dot inside 3.0 until it meets one followed by the
    // next sentence, and current stops after major and minor.
    static const Regex ruby(
        R"(requires Ruby version (?<needed>.+?)\. The current ruby version is (?<current>\d+\.\d+))");
    std::vector<Warning> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto match = error.firstMatch(lines[i]);
        if (!match) continue;
        std::string name = *match->named("name");
        std::vector<std::string> details;
        // An error on the last line leaves details empty, which the fallback below turns into an
        // empty reason.
        for (size_t j = i + 1; j < lines.size() && j <= i + 3; ++j) details.push_back(text::trimmedOf(lines[j], " \t"));
        std::optional<Regex::Match> versions;
        for (const auto& detail : details)
            if ((versions = ruby.firstMatch(detail))) break;
        if (versions) {
            std::string needed = *versions->named("needed");
            std::string current = *versions->named("current");
            found.push_back(
                warning("gem:" + name,
                        tr(name + " was not updated: it needs Ruby " + needed + ", this Ruby is " + current + ".",
                           name + " wurde nicht aktualisiert: es braucht Ruby " + needed + ", dieses Ruby ist " +
                               current + "."),
                        true, Remedies::ruby()));
        } else {
            std::string first = details.empty() ? "" : details.front();
            found.push_back(warning("gem:" + name,
                                    tr("RubyGems could not install " + name + ": " + first,
                                       "RubyGems konnte " + name + " nicht installieren: " + first),
                                    true, std::nullopt));
        }
    }
    return found;
}

// Knows two wordings of the same problem. The first names the package, so it is reported once per
// name under the manager's own prefix. The second names none and gives a warning without an ID.
// Both are tried whatever the manager is, which only sets the prefix.
std::vector<Warning> python(const std::vector<std::string>& lines, ManagerKind manager) {
    static const Regex installer(
        R"(Package '(?<name>[^']+)' requires a different Python: (?<current>\S+) not in '(?<needed>[^']+)')");
    // The needed group stops at a comma or a space, so Python>=3.9,<4 shows only >=3.9.
    static const Regex resolver(
        R"(current Python version \((?<current>[^)]+)\) does not satisfy Python(?<needed>[<>=!~][^\s,]+))");
    std::vector<Warning> found;
    std::set<std::string> reported;
    for (const auto& line : lines) {
        if (auto match = installer.firstMatch(line)) {
            std::string name = *match->named("name");
            if (!reported.count(name)) {
                reported.insert(name);
                std::string needed = *match->named("needed");
                std::string current = *match->named("current");
                found.push_back(warning(ManagerKinds::rawValue(manager) + ":" + name,
                                        tr(name + " needs Python " + needed + ", this Python is " + current + ".",
                                           name + " braucht Python " + needed + ", dieses Python ist " + current + "."),
                                        false, Remedies::python()));
                continue;
            }
        }
        if (auto match = resolver.firstMatch(line)) {
            // At most one such warning per output; it is remembered under the name "uv".
            if (reported.count("uv")) continue;
            reported.insert("uv");
            std::string needed = *match->named("needed");
            std::string current = *match->named("current");
            found.push_back(warning(std::nullopt,
                                    tr("The package needs Python " + needed + ", this Python is " + current + ".",
                                       "Das Paket braucht Python " + needed + ", dieses Python ist " + current + "."),
                                    false, Remedies::python()));
        }
    }
    return found;
}

// Returns at the first matching line, so one output gives at most one warning. From requires go >=
// 1.22 (running go 1.20.3 it takes 1.22 and 1.20.3. The pattern captures no package, so the
// warning has no ID.
std::vector<Warning> goVersion(const std::vector<std::string>& lines) {
    static const Regex pattern(R"(requires go >= (?<needed>[\d.]+) \(running go (?<current>[\d.]+))");
    for (const auto& line : lines) {
        auto match = pattern.firstMatch(line);
        if (!match) continue;
        std::string needed = *match->named("needed");
        std::string current = *match->named("current");
        return {warning(std::nullopt,
                        tr("The program needs Go " + needed + " or newer, this Go is " + current + ".",
                           "Das Programm braucht Go " + needed + " oder neuer, dieses Go ist " + current + "."),
                        false, Remedies::go())};
    }
    return {};
}

// Like goVersion, it stops at the first match and gives no ID. Both versions must stand on one
// line, or the pattern doesn't match.
std::vector<Warning> rustVersion(const std::vector<std::string>& lines) {
    static const Regex pattern(
        R"(requires rustc (?<needed>[\d.]+) or newer, while the currently active rustc version is (?<current>[\d.]+))");
    for (const auto& line : lines) {
        auto match = pattern.firstMatch(line);
        if (!match) continue;
        std::string needed = *match->named("needed");
        std::string current = *match->named("current");
        return {warning(std::nullopt,
                        tr("The crate needs Rust " + needed + " or newer, this Rust is " + current + ".",
                           "Das Crate braucht Rust " + needed + " oder neuer, dieses Rust ist " + current + "."),
                        false, Remedies::rust())};
    }
    return {};
}

// Either text is enough on its own, and the result is marked as a failure because gh did no work
// without a login.
std::vector<Warning> ghLogin(const std::vector<std::string>& lines) {
    if (!anyLineContains(lines, "gh auth login") && !anyLineContains(lines, "GH_TOKEN")) return {};
    return {warning(std::nullopt,
                    tr("gh is not logged in to GitHub – it did nothing.",
                       "gh ist nicht bei GitHub angemeldet – es hat nichts getan."),
                    true, Remedies::ghLogin())};
}

// Since warnings calls this for every manager, the two texts have to be specific enough not to
// turn up in ordinary output. The warning doesn't mark the command as failed.
std::vector<Warning> commandLineTools(const std::vector<std::string>& lines) {
    if (!anyLineContains(lines, "xcrun: error: invalid active developer path") &&
        !anyLineContains(lines, "No developer tools were found"))
        return {};
    return {warning(std::nullopt,
                    tr("Building needs the Command Line Tools (compiler), and they are missing or broken – often "
                       "after a macOS update.",
                       "Zum Bauen braucht es die Command Line Tools (Compiler), und die fehlen oder sind kaputt – "
                       "oft nach einem macOS-Update."),
                    false, Remedies::commandLineTools())};
}

// The second wording needs brew on the same line, because another program's message could also say
// that a process has already locked something. One hit is enough, so the scan stops there.
std::vector<Warning> homebrewLock(const std::vector<std::string>& lines) {
    bool locked = false;
    for (const auto& line : lines)
        if (text::contains(line, "Another active Homebrew") ||
            (text::contains(line, "process has already locked") && text::contains(line, "brew"))) {
            locked = true;
            break;
        }
    if (!locked) return {};
    return {warning(std::nullopt,
                    tr("Another Homebrew command is running right now (in Terminal or another app) and holds "
                       "Homebrew's lock. Nothing is broken – try again when it is done.",
                       "Gerade läuft ein anderer Homebrew-Befehl (im Terminal oder einer anderen App) und hält "
                       "Homebrews Sperre. Nichts ist kaputt – versuch es erneut, wenn er fertig ist."),
                    true, Remedies::homebrewBusy())};
}

// Keeps the order of the checks in its result. The managers npm, pnpm, yarn and bun share
// npmEngines, but only npm itself gets the blocked script check. A new check for one manager goes
// into its case, and one for all managers after the switch.
std::vector<Warning> warnings(ManagerKind manager, const std::vector<std::string>& lines) {
    std::vector<Warning> found;
    auto add = [&found](std::vector<Warning> more) {
        for (auto& w : more) found.push_back(std::move(w));
    };
    // Without a default case a compiler can warn when a new ManagerKind isn't listed.
    switch (manager) {
    case ManagerKind::npm:
        add(npm(lines));
        add(npmEngines(lines));
        break;
    case ManagerKind::pnpm:
        add(pnpm(lines));
        add(npmEngines(lines));
        break;
    case ManagerKind::yarn:
    case ManagerKind::bun:
        add(npmEngines(lines));
        break;
    case ManagerKind::pip:
    case ManagerKind::pipx:
    case ManagerKind::uv:
        add(python(lines, manager));
        break;
    case ManagerKind::gem:
        add(gem(lines));
        break;
    case ManagerKind::cargo:
        add(rustVersion(lines));
        break;
    case ManagerKind::go:
        add(goVersion(lines));
        break;
    case ManagerKind::gh:
        add(ghLogin(lines));
        break;
    case ManagerKind::brew:
    case ManagerKind::cask:
    case ManagerKind::port:
    case ManagerKind::deno:
    case ManagerKind::composer:
    case ManagerKind::dotnet:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::vscode:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        break;
    }
    add(commandLineTools(lines));
    add(homebrewLock(lines));
    return found;
}

} // namespace brindlewick::OutputChecks
