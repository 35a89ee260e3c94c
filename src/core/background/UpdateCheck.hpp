#pragma once
// The update check: one scan of every package manager with the outdated check, optionally the vulnerability
// audit of the packages of that scan, and the comparison with the result of the previous check kept in
// last-check.json. The result lists everything outdated or vulnerable now and, apart, what is new since the
// previous check; only the "new" lists make a notification.
//
// The check neither notifies nor stores: the caller decides on the notification, sets `notified` and then
// stores the result with save(). Nothing is locked: when two checks overlap, the one saving last decides.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/scanner/SystemScanner.hpp"
#include "models/AuditReport.hpp"
#include "models/CheckResult.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

using Auditor = std::function<AuditReport(const std::vector<ManagedPackage>& packages)>;

class UpdateCheck {
  public:
    struct Notification {
        std::string title;
        std::string body;
        bool operator==(const Notification&) const = default;
    };

    // last-check.json in the configuration folder.
    static std::filesystem::path defaultStateURL(const Context& context);

    UpdateCheck(SystemScanner scanner, std::filesystem::path stateURL);

    const std::filesystem::path& stateURL() const { return stateURL_; }

    // The stored result; nothing when the file is missing, unreadable (not a regular file, too large) or does
    // not decode. Never fails.
    std::optional<CheckResult> lastResult() const;
    // The same for any state file.
    static std::optional<CheckResult> readResult(const std::filesystem::path& stateURL);
    // Why the file at the state path cannot be used: it is not a regular file (a link is read through, and
    // one that leads nowhere is this error), too large, or does not decode as a result. Nothing when it is
    // missing or readable.
    std::optional<LocalizedError> stateError() const;
    // The same for any state file.
    static std::optional<LocalizedError> stateError(const std::filesystem::path& stateURL);
    // Writes the result atomically (pretty JSON), creating the folder first. A file at the path that cannot be
    // used (stateError) is never written over. Throws FileError; the old file then stays as it was.
    void save(const CheckResult& result) const;

    // One complete check, not stored: every manager scanned with the outdated check and index refresh,
    // `timeout` per manager command; with an auditor, the packages of that scan are audited. Never fails:
    // a failed manager, a failed audit and an unreadable pins file become lines of `errors`; a manager whose
    // daemon is not running a line of `notRunning`.
    // The time of the check is taken from `clock` after the scan and the audit.
    CheckResult run(const Auditor* auditor, std::chrono::seconds timeout, const std::function<Date()>& clock) const;

    // The comparison that decides what is new. Pure. `durationMs` is 0 and `notified` false in the result.
    static CheckResult evaluate(const ScanReport& report, const std::optional<AuditReport>& audit,
                                const std::optional<CheckResult>& previous, Date now);

    // The notification's title and body made from the "new" lists, in the current language; nothing when
    // nothing is new. Names and versions have their control characters removed.
    static std::optional<Notification> notification(const CheckResult& result);

  private:
    SystemScanner scanner_;
    std::filesystem::path stateURL_;
};

} // namespace brindlewick
