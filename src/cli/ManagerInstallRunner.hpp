#pragma once
// Installs missing package managers: detects what is installed and whether the Command Line Tools are
// there, plans with ManagerSetup, confirms, then works through the steps strictly one after another.
// Homebrew and MacPorts come from their vendors' installer packages (found on GitHub, downloaded, checked
// for signature and notarization, then run by the system's installer with administrator rights); every
// other manager is `brew install --formula <formula>`. After Homebrew was installed, its shell line can go
// into ~/.zprofile as an undoable edit. Every step is an event of the caller's printer; the outcome is one
// ActionSummary with the action `tools` whose IDs are bare manager ids. Printing the summary and recording
// the history are the caller's business.
#include <vector>

#include "cli/OutputOptions.hpp"
#include "models/ActionSummary.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ManagerPlan.hpp"

namespace brindlewick {

struct Context;
class EventPrinter;

struct ManagerInstallRunner {
    // The outside world; must outlive the run.
    const Context& context;
    // Reinstall installer packages that are there already (never a formula).
    bool force = false;
    // Allows Homebrew's shell line after a successful Homebrew installation.
    bool shellSetup = true;
    // Show the commands instead of running them; nothing is asked, downloaded, verified or installed (the
    // newest release is still looked up, to name the package).
    bool dryRun = false;
    // --json and --yes of the calling command.
    ActionOptions action;
    // Every event goes through its sink.
    EventPrinter& printer;

    // Never fails: every failure is an event and an entry of the summary. The run stops early only at a
    // cancelled command (`cancelled` set). Nothing is printed or asked when the plan has no step. Without a
    // way to confirm (and no --yes) a warning and one "not confirmed" skip per step; a refused confirmation
    // the same skips without the warning. `confirmationMissing`, when given, is set to whether the run ended
    // for want of a way to confirm (the caller's exit code 3).
    ActionSummary run(const std::vector<ManagerKind>& managers, bool* confirmationMissing = nullptr) const;

    // What a run would do, without storing a before-state, looking up a release or emitting anything.
    static ManagerPlan preview(const Context& context, const std::vector<ManagerKind>& managers, bool force);

    // The major version of the macOS this runs on (elsewhere the first number of the system's release).
    static int runningMacOSMajor();

  private:
    // Homebrew's shell line into ~/.zprofile through the shell-file editor; a progress event when it was
    // added, a warning when the edit failed, nothing when no line is needed.
    void addHomebrewToShell() const;
};

} // namespace brindlewick
