#pragma once
// The automatic updater: updates the packages marked with `autoupdate add` that are outdated, not pinned and
// need no password, as one `update` action (printed in human form, recorded in the history), and reports
// the run in a notification. `check --auto-update` (the daily background check) and `autoupdate run` use it.
#include <string>
#include <vector>

namespace brindlewick {

struct Context;

namespace AutoUpdater {

struct Outcome {
    // The IDs updated successfully, in the order of the action summary.
    std::vector<std::string> updated;
    // The number of failed entries of the summary (a package, or a marked manager whose scan failed).
    int failedCount = 0;
    // The pins file exists but could not be read: nothing was updated, and the run counts as failed.
    bool pinsUnreadable = false;
    // The list of marked packages exists but could not be read: nothing was updated, and the run counts as
    // failed.
    bool listUnreadable = false;
    // Either store stopped the run.
    bool stopped() const { return pinsUnreadable || listUnreadable; }
    bool operator==(const Outcome&) const = default;
};

// One run. `interactive` shows the spinner and the two "nothing to do" lines; the action's own output is
// printed either way (never as JSON). Never fails: scan errors, command failures and an unreadable store
// end up in the output or the outcome; with a pins file or list that cannot be read nothing is updated. A run stopped
// by a signal ends the command.
Outcome run(Context& context, bool interactive);

// One notification when something was updated or failed: "Updated automatically: <first three IDs>[ …]",
// "Nothing was updated automatically: the pins file could not be read", "Nothing was updated automatically:
// the automatic-update list could not be read" and "<n> automatic updates failed",
// titled "Brindlewick". Nothing for an empty outcome.
void notify(const Context& context, const Outcome& outcome);

// The notification body of an outcome; empty when there is nothing to say.
std::string notificationBody(const Outcome& outcome);

} // namespace AutoUpdater

} // namespace brindlewick
