// The checks of how tools are set up rather than of packages: Homebrew's settings, a second Homebrew, tool
// folders a self-updating tool cannot write, and a Python marked as externally managed.
#include <algorithm>

#include <unistd.h>

#include "core/doctor/CheckSupport.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/doctor/DoctorService.hpp"
#include "core/doctor/DoctorSteps.hpp"
#include "core/privileges/PrivilegedRunner.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/URLCredentials.hpp"
#include "models/L10n.hpp"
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

// Entries whose names do not begin with "."; a folder that is missing or cannot be read counts 0.
std::int64_t countEntries(const fs::path& folder) {
    // One entry is one installed formula or cask, since Homebrew gives each its own folder in
    // Cellar or Caskroom. Several installed versions of one formula therefore still count as 1.
    return static_cast<std::int64_t>(FolderListing::visibleNames(folder).size());
}

} // namespace

// ---- Homebrew settings ----

std::vector<Finding> DoctorService::brewAnalyticsFindings(std::string_view output) {
    // Lowercasing first makes the two word tests below independent of how Homebrew capitalises its
    // answer.
    std::string lower = text::lowercased(output);
    // "analytics are enabled" gives the finding. Text with neither word gives none, so an
    // unrecognised answer is never reported as analytics being on, and one that mentions both
    // words counts as off.
    if (!text::contains(lower, "enabled") || text::contains(lower, "disabled")) return {};
    return {makeFinding("brew-analytics", "brew-settings", ManagerKind::brew, Severity::info,
                        tr("Homebrew analytics are on", "Homebrew-Analysedaten sind eingeschaltet"),
                        tr("Homebrew sends anonymous usage data (which packages are installed) to its own "
                           "server. That is allowed "
                           "and helps the maintainers; turn it off if you prefer.",
                           "Homebrew schickt anonyme Nutzungsdaten (welche Pakete installiert werden) an den "
                           "eigenen Server. Das "
                           "ist erlaubt und hilft den Entwicklern; schalte es aus, wenn dir das lieber ist."),
                        {},
                        {DoctorSteps::make(Step::Kind::manual, tr("Turn analytics off", "Analysedaten ausschalten"),
                                           {"brew analytics off"})})};
}

std::vector<std::string> DoctorService::homebrewVariables(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> listed;
    for (const auto& [name, value] : environment) {
        // Only the prefix selects a variable, so settings such as HOMEBREW_NO_AUTO_UPDATE are
        // listed without a table of known names to maintain.
        if (!text::startsWith(name, "HOMEBREW_")) continue;
        // The name alone decides here (HOMEBREW_PASSWD, HOMEBREW_OTP …); an address keeps its host.
        bool secret = looksLikeCredential(name, std::string());
        // These strings end up in the report's detail text. A secret-looking name loses its whole
        // value, as in HOMEBREW_X_TOKEN=…, while other values only have credentials inside
        // addresses masked.
        listed.push_back(name + "=" + (secret ? std::string("…") : maskURLCredentials(value)));
    }
    // The map is ordered by name alone, but the finished strings also compare the "=":
    // HOMEBREW_A1=x sorts before HOMEBREW_A=x, because "1" comes before "=" in ASCII.
    std::sort(listed.begin(), listed.end());
    return listed;
}

// Two independent results are joined here: the analytics probe supplies the findings, and the
// HOMEBREW_* variables supply the detail text. The variables are added only after a successful
// probe; a failed one returns before them.
DoctorService::CheckResult DoctorService::brewSettings() const {
    Check check = checkRecord("brew-settings", ManagerKind::brew, tr("Homebrew settings", "Homebrew-Einstellungen"));
    auto brew = locator.locate("brew");
    if (!brew) return skipped(std::move(check), "brew");
    CheckResult result;
    try {
        // Every child gets HOMEBREW_NO_ANALYTICS, with which Homebrew always answers "disabled". The question
        // is what Homebrew does for this user, so the probe sees the user's own value, or an empty one (which
        // Homebrew reads as not set).
        auto own = environment.find("HOMEBREW_NO_ANALYTICS");
        std::map<std::string, std::string> asTheUser{
            {"HOMEBREW_NO_ANALYTICS", own != environment.end() ? own->second : std::string()}};
        // The run completes before check is moved from, so the catch block still holds the full
        // record when the command fails.
        auto run = runner.run(*brew, CommandArguments{"analytics", "state"}, timeout, {0, 1}, asTheUser);
        // Both streams are searched together, so it does not matter on which one Homebrew prints
        // its answer.
        result = finished(std::move(check), brewAnalyticsFindings(run.stdoutString() + run.stderrString()));
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
    auto variables = homebrewVariables(environment);
    // The list comes from the user's environment and not from the probe's map, so the empty
    // HOMEBREW_NO_ANALYTICS made up above never shows here. The detail is set on result.check
    // because check itself has been moved from.
    result.check.detail = variables.empty() ? tr("No HOMEBREW_* variables set", "Keine HOMEBREW_*-Variablen gesetzt")
                                            : text::join(variables, ", ");
    return result;
}

// ---- a second Homebrew ----

std::vector<Finding> DoctorService::secondHomebrewFindings(bool appleSilicon, bool armBrew, bool intelBrew,
                                                           std::int64_t intelPackages) {
    // All three must hold. On an Intel Mac the Homebrew under /usr/local is the native one, and on
    // Apple silicon a lone Intel Homebrew is not a second one. The package count plays no part, so
    // 0 packages still give the warning.
    if (!appleSilicon || !armBrew || !intelBrew) return {};
    std::string n = std::to_string(intelPackages);
    // The listing step passes runnable as false. By default a manual step with a command would be
    // runnable, and `doctor fix` would then run a command that only shows something to the user.
    return {makeFinding(
        "brew-intel", "brew-instances", ManagerKind::brew, Severity::warning,
        tr("A second Homebrew for Intel is installed", "Ein zweites Homebrew für Intel ist installiert"),
        tr("Besides /opt/homebrew there is an Intel Homebrew under /usr/local with " + n +
               " packages (probably from a Migration Assistant transfer). Its programs run under Rosetta and "
               "can "
               "shadow the native ones in PATH. Brindlewick manages only /opt/homebrew; brindlewick managers "
               "instances shows both.",
           "Neben /opt/homebrew gibt es ein Intel-Homebrew unter /usr/local mit " + n +
               " Paketen (meist vom Migrationsassistenten). Seine Programme laufen unter Rosetta und können "
               "die "
               "nativen im PATH verdecken. Brindlewick verwaltet nur /opt/homebrew; brindlewick managers "
               "instances "
               "zeigt beide."),
        {},
        {DoctorSteps::make(Step::Kind::manual,
                           tr("See what the Intel Homebrew holds", "Ansehen, was im Intel-Homebrew liegt"),
                           {"arch -x86_64 /usr/local/bin/brew list"}, std::nullopt, std::nullopt, false)})};
}

DoctorService::CheckResult DoctorService::secondHomebrew() const {
    Check check =
        checkRecord("brew-instances", ManagerKind::brew, tr("Homebrew installations", "Homebrew-Installationen"));
    bool armBrew = isExecutableFile(paths.armHomebrew);
    bool intelBrew = isExecutableFile(paths.intelHomebrew);
    // Two levels up from the program is the prefix: /usr/local/bin/brew gives /usr/local, which
    // holds Cellar and Caskroom.
    fs::path intelPrefix = paths.intelHomebrew.parent_path().parent_path();
    // With 3 formulae and 2 casks the message says 5 packages. Without an Intel Homebrew the
    // folders are normally missing and the sum is 0, so no check for existence is needed first.
    std::int64_t intelPackages = countEntries(intelPrefix / "Cellar") + countEntries(intelPrefix / "Caskroom");
    // The probe may be unset; the machine then counts as not Apple silicon and no finding can
    // arise.
    bool silicon = appleSilicon ? appleSilicon() : false;
    // Skipped only when neither program exists. With just one of them the check finishes normally
    // and finds nothing.
    if (!armBrew && !intelBrew) return skipped(std::move(check), "brew");
    return finished(std::move(check), secondHomebrewFindings(silicon, armBrew, intelBrew, intelPackages));
}

// ---- tool folders ----

std::vector<Finding> DoctorService::toolLocationFindings(const std::string& name, const std::string& path,
                                                         const std::string& resolved, bool writable) {
    // The resolved path is tested, not the one found in PATH: /usr/local/bin/composer may be a
    // link into /usr/local/Cellar/…, where Homebrew does the updating. A marker may stand anywhere
    // in the path, so "/Cellar/" also covers Homebrew under other prefixes.
    for (const char* marker : {"/Cellar/", "/opt/homebrew/", "/nix/", "/.local/share/"})
        if (text::contains(resolved, marker)) return {};
    if (writable) return {};
    // Quoted once for both the cp and the rm command, so that a path with spaces stays one
    // argument in each.
    std::string quoted = shellQuote(path);
    // The PATH line goes through the shell-file editor (backed up, undoable), never through echo >>.
    std::vector<Step> steps{
        DoctorSteps::make(
            Step::Kind::manual,
            tr("Copy it to ~/.local/bin and put that folder first in PATH (open a new Terminal window "
               "afterwards)",
               "Nach ~/.local/bin kopieren und diesen Ordner im PATH voranstellen (danach ein neues "
               "Terminalfenster öffnen)"),
            {"mkdir -p ~/.local/bin", "cp " + quoted + " ~/.local/bin/" + name, "chmod +x ~/.local/bin/" + name},
            std::nullopt, std::nullopt, std::nullopt, pathLine(".local/bin")),
        DoctorSteps::make(Step::Kind::manual,
                          tr("Then remove the old copy (administrator password)",
                             "Danach die alte Kopie entfernen (Administrator-Passwort)"),
                          {"sudo rm " + quoted}),
    };
    // The tool name is part of the id, as in "tool-location:composer", which keeps findings for
    // different tools apart. The steps must stay in this order, because the copy is made from the
    // very file that the second step removes.
    return {makeFinding("tool-location:" + name, "tool-location", ManagerKind::composer, Severity::warning,
                        tr(name + " cannot update itself", name + " kann sich nicht selbst aktualisieren"),
                        tr(path + " lies in a folder you cannot write to, so “" + name +
                               " self-update” needs sudo. A copy in ~/.local/bin (in your home folder) updates "
                               "without administrator rights.",
                           path + " liegt in einem Ordner, in dem du nicht schreiben darfst – „" + name +
                               " self-update“ braucht deshalb sudo. Eine Kopie in ~/.local/bin (im Benutzerordner) "
                               "aktualisiert sich ohne Administratorrechte."),
                        {}, std::move(steps))};
}

DoctorService::CheckResult DoctorService::selfUpdatingTools() const {
    Check check = checkRecord("tool-location", ManagerKind::composer, tr("Tool folders", "Tool-Ordner"));
    auto composer = locator.locate("composer");
    if (!composer) return skipped(std::move(check), "composer");
    std::error_code error;
    // The overload with an error code does not throw. If the links cannot be resolved, the path as
    // located is judged instead of failing the check.
    fs::path resolved = fs::canonical(*composer, error);
    if (error) resolved = *composer;
    // Both are needed: a file the user owns inside a root-owned /usr/local/bin still counts as not
    // writable.
    bool writable = isWritable(resolved.parent_path()) && isWritable(resolved);
    // The located path goes into the text and the commands because it is the one the user knows,
    // while the resolved path only serves the marker test.
    return finished(std::move(check),
                    toolLocationFindings("composer", composer->string(), resolved.string(), writable));
}

// ---- PEP 668 ----

std::vector<Finding> DoctorService::pep668Findings(const std::string& python, bool externallyManaged,
                                                   bool pipxInstalled) {
    if (!externallyManaged) return {};
    std::vector<Step> steps;
    // Only this step depends on pipx; the link below is added every time, so the finding always
    // has at least one step. Neither is of the manual kind, so DoctorSteps::make leaves both not
    // runnable.
    if (!pipxInstalled)
        steps.push_back(DoctorSteps::make(
            Step::Kind::installManager,
            tr("Install pipx for command-line programs", "pipx für Kommandozeilen-Programme installieren"), {},
            "pipx"));
    steps.push_back(DoctorSteps::make(Step::Kind::open, tr("Read PEP 668", "PEP 668 lesen"), {}, std::nullopt,
                                      "https://peps.python.org/pep-0668/"));
    return {makeFinding(
        "pep668", "pep668", ManagerKind::pip, Severity::info,
        tr("pip may not install into this Python", "pip darf in dieses Python nicht installieren"),
        tr(python + " is marked as managed by another tool (PEP 668, usually Homebrew). “pip install” then stops "
                    "with “externally-managed-environment”. Install programs with pipx or uv, libraries into a "
                    "virtual environment (python3 -m venv). --break-system-packages works but can break "
                    "Homebrew’s "
                    "Python.",
           python + " ist als von einem anderen Werkzeug verwaltet markiert (PEP 668, meist Homebrew). „pip "
                    "install“ bricht dann mit „externally-managed-environment“ ab. Programme mit pipx oder uv "
                    "installieren, Bibliotheken in eine virtuelle Umgebung (python3 -m venv). "
                    "--break-system-packages geht, kann aber Homebrews Python beschädigen."),
        {}, std::move(steps))};
}

DoctorService::CheckResult DoctorService::externallyManagedPython() const {
    Check check = checkRecord("pep668", ManagerKind::pip, tr("pip and PEP 668", "pip und PEP 668"));
    auto python = locator.locate("python3");
    if (!python) return skipped(std::move(check), "python3");
    std::string stdlib;
    try {
        // The interpreter itself is asked because each Python has its own stdlib folder. Trimming
        // removes the newline that print adds, which would otherwise become part of the path.
        stdlib = text::trimmed(runner
                                   .run(*python,
                                        CommandArguments{"-c", "import sysconfig; print(sysconfig.get_path('stdlib'))"},
                                        timeout, {0})
                                   .stdoutString());
    } catch (const std::exception& error) {
        return failedWith(std::move(check), error);
    }
    bool externallyManaged = false;
    // An empty path joined with the file name would be the relative path "EXTERNALLY-MANAGED", and
    // the test would look in the current folder.
    if (!stdlib.empty()) {
        std::error_code error;
        // For a stdlib of /usr/lib/python3.12 this looks for
        // /usr/lib/python3.12/EXTERNALLY-MANAGED. Only the presence of the marker counts, not its
        // content, and an error while looking reads as absent.
        externallyManaged = fs::exists(fs::path(stdlib) / "EXTERNALLY-MANAGED", error);
    }
    bool pipxInstalled = locator.locate("pipx").has_value();
    return finished(std::move(check), pep668Findings(python->string(), externallyManaged, pipxInstalled));
}

} // namespace brindlewick
