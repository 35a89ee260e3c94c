#pragma once
// The read-only health checks of the package managers, run concurrently into one DoctorReport.
//
// The list of checks is fixed (commandLineTools first, then Homebrew's, MacPorts', pip's, npm's, Homebrew's
// settings and installations, tool folders, PEP 668). A manager filter leaves out the checks of other
// managers entirely; the Command Line Tools check always runs. Every check ends with a status instead of
// failing: `skipped` when its tool is not installed, `failed` when its probe could not be run or read,
// `problems` or `ok` after reading the probe's output. The checks only run reading commands; their findings
// carry the steps that remedy them, which `doctor fix` runs on request.
//
// Text from the managers' output that ends up in a step's shell line passes shellWord(): only a package name
// (Operand::name) stands in the line, so no output can add an option, a second command, a local file or an
// address to what `doctor fix` installs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/SystemFolders.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DoctorReport.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

class DoctorService {
  public:
    using Duration = std::chrono::duration<double>;

    // One check's outcome: its record and its findings, in the order the check produced them.
    struct CheckResult {
        DoctorReport::Check check;
        std::vector<DoctorReport::Finding> findings;
    };

    // Programs at fixed places that the checks look at (the context's tool paths).
    struct FixedPaths {
        std::filesystem::path xcodeSelect = "/usr/bin/xcode-select";
        // The Apple silicon Homebrew and the Intel Homebrew; the Intel one's prefix (two folders up) holds
        // its Cellar and Caskroom.
        std::filesystem::path armHomebrew = SystemFolders().homebrew / "bin/brew";
        std::filesystem::path intelHomebrew = SystemFolders().usrLocal / "bin/brew";
    };

    // One block of `brew doctor` output.
    struct BrewWarning {
        // After "Warning:" or "Error:", spaces and tabs trimmed.
        std::string title;
        // The following lines unchanged, trailing blank lines removed.
        std::vector<std::string> body;
        bool operator==(const BrewWarning&) const = default;
    };

    // One deprecated or disabled Homebrew package.
    struct Deprecation {
        std::string name;
        bool isCask = false;
        bool disabled = false;
        std::optional<std::string> reason;
        // The disable date of a disabled package, the deprecation date of a deprecated one.
        std::optional<std::string> date;
        // Only for a package that is only deprecated: when Homebrew will disable it.
        std::optional<std::string> disableDate;
        std::optional<std::string> replacementFormula;
        std::optional<std::string> replacementCask;
        // Always true for a cask.
        bool installedOnRequest = false;
        bool operator==(const Deprecation&) const = default;
    };

    // `runner` is made from the locator (its child environment, a default limit of 120 seconds, at most
    // 64 MB of output per child); every probe runs with `timeout`.
    DoctorService(const ExecutableLocator& locator, Duration timeout, FixedPaths paths);
    // The same with the system's fixed paths.
    DoctorService(const ExecutableLocator& locator, Duration timeout);
    // The locator of the context (its environment, its search folders, its stop) and its tool paths.
    static DoctorService fromContext(const Context& context, Duration timeout);

    ExecutableLocator locator;
    ProcessRunner runner;
    Duration timeout;
    FixedPaths paths;
    // The tool's own environment (the Homebrew settings check lists its HOMEBREW_* variables).
    std::map<std::string, std::string> environment;
    // Seams: whether the Mac has Apple silicon (default: the kernel reports this process as translated),
    // and whether the user may write at a path (default WriteAccess::isWritable; tests replace it because
    // CI runs as root).
    std::function<bool()> appleSilicon;
    // The clock of the report's generatedAt (the context's clock when made from one).
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    std::function<bool(const std::filesystem::path&)> isWritable;

    // Runs the selected checks concurrently: all when `managers` is absent, else the Command Line Tools check
    // and those whose managers meet the set. Checks in table order, each with its duration; findings sorted
    // by severity, stable. Never fails.
    DoctorReport report(const std::optional<std::set<ManagerKind>>& managers) const;

    // The ids of the checks `report` runs for that filter, in order.
    static std::vector<std::string> selectedChecks(const std::optional<std::set<ManagerKind>>& managers);

    // The checks. None fails.
    CheckResult commandLineTools() const;
    CheckResult brewDoctor() const;
    CheckResult brewMissing() const;
    CheckResult brewDeprecated() const;
    CheckResult macPorts() const;
    CheckResult pipCheck() const;
    CheckResult npmPrefix() const;
    CheckResult brewSettings() const;
    CheckResult secondHomebrew() const;
    CheckResult selfUpdatingTools() const;
    CheckResult externallyManagedPython() const;

    // ---- reading the probes' output (no process, no file) ----

    static std::vector<BrewWarning> parseBrewDoctor(std::string_view text);
    static std::vector<DoctorReport::Finding> brewDoctorFindings(const std::vector<BrewWarning>& warnings);
    static std::vector<std::string> indentedNames(const std::vector<std::string>& body);
    static std::vector<std::string> commandLines(const std::vector<std::string>& body);
    static std::vector<DoctorReport::Finding> brewMissingFindings(std::string_view output);
    static std::vector<DoctorReport::Finding> macPortsFindings(std::string_view output, std::int32_t exitCode);
    static std::vector<DoctorReport::Finding> pipCheckFindings(std::string_view output);
    // Throws ProcessError::invalidOutput naming "brew info --json=v2 --installed".
    static std::vector<Deprecation> parseDeprecations(std::string_view data);
    static std::string reasonText(const std::string& code);
    static DoctorReport::Finding deprecationFinding(const Deprecation& deprecation,
                                                    const std::vector<std::string>& dependents);
    static std::vector<DoctorReport::Finding> npmPrefixFindings(const std::string& prefix, bool writable);
    static std::vector<DoctorReport::Finding> brewAnalyticsFindings(std::string_view output);
    // "NAME=value" of every HOMEBREW_* variable, sorted; the value is "…" when the name suggests a secret
    // (looksLikeCredential: OTP, PASSPHRASE, PASSWD, TOKEN …), and the user information of a URL, up to its
    // last "@", is "…".
    static std::vector<std::string> homebrewVariables(const std::map<std::string, std::string>& environment);
    static std::vector<DoctorReport::Finding> toolLocationFindings(const std::string& name, const std::string& path,
                                                                   const std::string& resolved, bool writable);
    static std::vector<DoctorReport::Finding> pep668Findings(const std::string& python, bool externallyManaged,
                                                             bool pipxInstalled);
    static std::vector<DoctorReport::Finding> secondHomebrewFindings(bool appleSilicon, bool armBrew, bool intelBrew,
                                                                     std::int64_t intelPackages);

    // The word as it may stand in a step's shell line (shellQuoteIfNeeded), or nothing when it is no package
    // name (Operand::tryName: empty, an option, control characters, a path, "~", "..", an address).
    static std::optional<std::string> shellWord(const std::string& text);
    // The line a step adds to ~/.zprofile to put `folder` (relative to the home folder) first in PATH.
    static DoctorReport::ShellLine pathLine(const std::string& folder);

  private:
    CheckResult skipped(DoctorReport::Check check, const std::string& tool) const;
};

} // namespace brindlewick
