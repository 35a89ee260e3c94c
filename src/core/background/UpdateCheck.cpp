/*
 * Runs one check for updates and turns its outcome into a stored result and a notification text. A
 * run scans the package managers, optionally audits the packages found, reads the previous result
 * from the state file and hands all of it to the evaluation, which decides what counts as new. The
 * evaluation and the notification text work from their arguments alone, not from the state file.
 * Running does not store anything: the caller has to save the result, or the next run compares
 * against the older one and reports the same things as new again.
 */
#include "core/background/UpdateCheck.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <map>
#include <set>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/platform/Clocks.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The sort is stable, so entries with the same package id keep the order in which they were added.
template <class T> void sortByPackageId(std::vector<T>& list) {
    // Byte order of UTF-8 is the order of the code points.
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.packageId < b.packageId; });
}

// "<first three names joined by ", ">" and " …" when there are four or more.
std::string names(const std::vector<std::string>& all) {
    // Taking the smaller of 3 and the size keeps the end iterator inside a list of fewer than
    // three names; an empty list gives an empty string.
    std::vector<std::string> first(all.begin(),
                                   all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, all.size())));
    std::string joined = text::join(first, ", ");
    if (all.size() >= 4) joined += " \xE2\x80\xA6";
    return joined;
}

} // namespace

fs::path UpdateCheck::defaultStateURL(const Context& context) {
    return ConfigFolder::resolve(context) / "last-check.json";
}

UpdateCheck::UpdateCheck(SystemScanner scanner, fs::path stateURL)
    : scanner_(std::move(scanner)), stateURL_(std::move(stateURL)) {}

std::optional<CheckResult> UpdateCheck::lastResult() const { return readResult(stateURL_); }

// A file that gives no bytes and one that does not decode both end as "no result", so the
// evaluation then treats every finding as new. stateError() is what tells a missing file from a
// damaged one.
std::optional<CheckResult> UpdateCheck::readResult(const fs::path& stateURL) {
    auto bytes = TextFiles::readBytes(stateURL, FileLimit::state);
    if (!bytes) return std::nullopt;
    try {
        return BrindlewickJSON::decode<CheckResult>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<LocalizedError> UpdateCheck::stateError() const { return stateError(stateURL_); }

std::optional<LocalizedError> UpdateCheck::stateError(const fs::path& stateURL) {
    std::error_code error;
    // The link itself is looked at, not its target: a link that points nowhere counts as present
    // and goes on to the read below, whose failure is then reported. A missing file is no error,
    // since that is the normal state before the first save.
    auto status = fs::symlink_status(stateURL, error);
    if (!fs::exists(status)) return std::nullopt;
    try {
        // The decoded value is thrown away; only whether reading and decoding throw matters here.
        BrindlewickJSON::decode<CheckResult>(readFile(stateURL, FileLimit::state));
    } catch (const LocalizedError& failure) {
        return failure;
    } catch (const std::exception& failure) {
        // Other exceptions carry a single text, which has to serve as both the English and the
        // German one.
        return LocalizedError(failure.what(), failure.what());
    }
    return std::nullopt;
}

// Refuses to replace an existing state file that cannot be read or decoded, and throws FileError
// instead, so its content is not lost. A run with such a file still yields a result, because
// lastResult() merely gives nothing; the problem shows only here. A missing file is simply
// written.
void UpdateCheck::save(const CheckResult& result) const {
    std::string document = BrindlewickJSON::encode(json(result), true) + "\n";
    if (auto error = stateError())
        throw FileError(stateURL_, "could not be read (" + error->english() + ") and is left as it is",
                        "konnte nicht gelesen werden (" + error->german() + ") und bleibt, wie sie ist");
    writeFileAtomically(stateURL_, document, 0600, 0700);
}

// A null auditor means no audit was asked for, which the evaluation keeps apart from an audit that
// failed. The clock is called once, after scan and audit, so checkedAt is the time of evaluation
// and not of the start.
CheckResult UpdateCheck::run(const Auditor* auditor, std::chrono::seconds timeout,
                             const std::function<Date()>& clock) const {
    auto started = clocks::continuousNow();
    ScanOptions options;
    options.checkOutdated = true;
    options.timeout = timeout;
    options.refreshIndex = true;
    std::optional<std::string> pinsError;
    // The message is only kept here, because the result it belongs to does not exist until
    // evaluate() returns; it is appended to the errors afterwards. If the scan calls this more
    // than once, the last message remains.
    auto onPinsUnreadable = [&](const fs::path& file, const LocalizedError& error) {
        pinsError = tr("The pins file " + brindlewick::quoted(file.string()) +
                           " could not be read; pinned packages count as "
                           "updates (" +
                           error.message() + ")",
                       "Die Pin-Datei " + brindlewick::quoted(file.string()) +
                           " konnte nicht gelesen werden; gepinnte Pakete "
                           "zählen als Updates (" +
                           error.message() + ")");
    };
    ScanReport report = scanner_.scan(std::nullopt, options, {}, onPinsUnreadable);
    std::optional<AuditReport> audit;
    if (auditor) audit = (*auditor)(report.packages);
    // Read only after the scan and the audit, so a result saved by another run in the meantime is
    // the one compared against.
    std::optional<CheckResult> previous = lastResult();
    CheckResult result = evaluate(report, audit, previous, clock());
    if (pinsError) result.errors.push_back(*pinsError);
    auto elapsed = clocks::continuousNow() - started;
    result.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return result;
}

// Without a previous result nothing can be carried over, and every update and manager update found
// counts as new, as does each vulnerable package with at least one id.
CheckResult UpdateCheck::evaluate(const ScanReport& report, const std::optional<AuditReport>& audit,
                                  const std::optional<CheckResult>& previous, Date now) {
    CheckResult result;
    result.checkedAt = now;

    // 1. Managers that failed.
    std::set<ManagerKind> failed;
    // A manager that is not running lands in its own list instead of the errors, but both cases
    // count as failed, so both keep their earlier updates below.
    for (const auto& status : report.managers) {
        if (!status.error) continue;
        if (status.notRunning)
            result.notRunning.push_back(*status.error);
        else
            result.errors.push_back(status.displayName + ": " + *status.error);
        failed.insert(status.kind);
    }

    // 2.–4. Updates found now, and those a failed manager keeps from the previous result.
    std::set<std::string> freshIds;
    for (const auto& package : report.packages) {
        if (!package.isOutdated || package.pin.isPinned || !package.latestVersion) continue;
        result.updates.push_back(CheckResult::Update{package.id(), package.manager(), package.name,
                                                     package.installedVersion, *package.latestVersion});
        freshIds.insert(package.id());
    }
    // Keeps updates from vanishing just because their manager failed this time. Say a failed
    // manager had A and B stored and the scan still found A: A is taken from the scan, B from the
    // previous result, and freshIds prevents a second A. Earlier updates of a manager that did not
    // fail are dropped when the scan no longer finds them.
    if (previous)
        for (const auto& update : previous->updates)
            if (failed.count(update.manager) && !freshIds.count(update.packageId)) result.updates.push_back(update);
    sortByPackageId(result.updates);

    // 5. New: not reported before, or with another newest version.
    std::map<std::string, std::string> reported;
    if (previous)
        for (const auto& update : previous->updates) reported.emplace(update.packageId, update.latestVersion);
    // With 1.3 stored for a package, finding 1.3 again is not new, while finding 1.4 is. The
    // comparison is for inequality, so a lower newest version counts as new too.
    for (const auto& update : result.updates) {
        auto it = reported.find(update.packageId);
        if (it == reported.end() || it->second != update.latestVersion) result.newUpdates.push_back(update);
    }

    // 6. Vulnerabilities.
    if (!audit) {
        result.audited = false;
    } else if (audit->error) {
        result.errors.push_back(tr("Security check: " + *audit->error, "Sicherheitsprüfung: " + *audit->error));
        // After a failed audit the earlier findings and their audited flag stay, so the next
        // successful audit still has something to compare with. newVulnerable stays empty, so
        // nothing is announced twice.
        result.audited = previous ? previous->audited : false;
        if (previous) result.vulnerable = previous->vulnerable;
    } else {
        result.audited = true;
        for (const auto& finding : audit->findings) {
            std::vector<std::string> ids;
            for (const auto& vulnerability : finding.vulnerabilities) ids.push_back(vulnerability.id);
            std::sort(ids.begin(), ids.end());
            result.vulnerable.push_back(CheckResult::Vulnerable{finding.packageId, finding.name,
                                                                finding.installedVersion, finding.severity, ids});
        }
        sortByPackageId(result.vulnerable);
        // Findings count as known only if the previous result was audited; after a run without an
        // audit, each finding that has ids is new again.
        std::map<std::string, std::set<std::string>> known;
        if (previous && previous->audited)
            for (const auto& entry : previous->vulnerable)
                known.emplace(entry.packageId,
                              std::set<std::string>(entry.vulnerabilityIds.begin(), entry.vulnerabilityIds.end()));
        // With ids 1 and 2 known for a package, finding only 2 is not new; finding 2 and 3 is, and
        // the entry is then listed with both ids. A finding without ids is never new, since all_of
        // is true for an empty list.
        for (const auto& entry : result.vulnerable) {
            auto it = known.find(entry.packageId);
            bool allKnown =
                std::all_of(entry.vulnerabilityIds.begin(), entry.vulnerabilityIds.end(),
                            [&](const std::string& id) { return it != known.end() && it->second.count(id); });
            if (!allKnown) result.newVulnerable.push_back(entry);
        }
    }

    // 7.–9. Self-updates of the managers: found now, or kept while the newest version is unknown this time
    // and the installed version has not changed.
    for (const auto& status : report.managers)
        if (status.version && status.latestVersion && VersionOrder::isNewer(*status.latestVersion, *status.version))
            result.managerUpdates.push_back(
                CheckResult::ManagerUpdate{status.kind, *status.version, *status.latestVersion});
    // If 4.1 → 4.2 was stored and the newest version is unknown now, the entry stays while 4.1 is
    // installed and goes once 4.2 is. An entry added by the loop above had a newest version, so
    // the same status cannot add it twice. Managers absent from the report are dropped.
    if (previous) {
        std::map<ManagerKind, const ManagerStatus*> statuses;
        for (const auto& status : report.managers) statuses.emplace(status.kind, &status);
        for (const auto& update : previous->managerUpdates) {
            auto it = statuses.find(update.manager);
            if (it == statuses.end()) continue;
            const ManagerStatus& status = *it->second;
            if (!status.latestVersion && status.version && *status.version == update.installedVersion)
                result.managerUpdates.push_back(update);
        }
    }
    // Sorts the kept entries in among those found now.
    std::stable_sort(result.managerUpdates.begin(), result.managerUpdates.end(),
                     [](const auto& a, const auto& b) { return a.manager < b.manager; });

    // 10. New self-updates.
    std::map<ManagerKind, std::string> offered;
    if (previous)
        for (const auto& update : previous->managerUpdates) offered.emplace(update.manager, update.latestVersion);
    for (const auto& update : result.managerUpdates) {
        auto it = offered.find(update.manager);
        if (it == offered.end() || it->second != update.latestVersion) result.newManagerUpdates.push_back(update);
    }
    return result;
}

// Only the lists of new findings produce text, so outstanding updates that were already reported,
// or errors alone, give no notification.
std::optional<UpdateCheck::Notification> UpdateCheck::notification(const CheckResult& result) {
    static const std::string arrow = " \xE2\x86\x92 ";
    std::vector<std::string> lines;
    const std::size_t n = result.newUpdates.size();
    const std::size_t total = result.updates.size();
    if (n > 0) {
        std::vector<std::string> updateNames;
        for (const auto& update : result.newUpdates) updateNames.push_back(text::forTerminal(update.name));
        if (n == 1) {
            const auto& update = result.newUpdates.front();
            std::string versions = text::forTerminal(update.name) + " " + text::forTerminal(update.installedVersion) +
                                   arrow + text::forTerminal(update.latestVersion);
            lines.push_back(tr("Update available: " + versions, "Update verfügbar: " + versions));
        } else if (n == total) {
            lines.push_back(tr(std::to_string(n) + " updates available: " + names(updateNames),
                               std::to_string(n) + " Updates verfügbar: " + names(updateNames)));
        } else {
            lines.push_back(tr(std::to_string(n) + " new updates: " + names(updateNames),
                               std::to_string(n) + " neue Updates: " + names(updateNames)));
        }
        // With 2 new of 5 the text says "2 new updates: …" and then "5 updates in total"; with 2
        // of 2 it says "2 updates available: …" and this line is left out, as the total would
        // repeat the number.
        if (n < total)
            lines.push_back(
                tr(std::to_string(total) + " updates in total", "Insgesamt " + std::to_string(total) + " Updates"));
    }
    if (!result.newManagerUpdates.empty()) {
        if (result.newManagerUpdates.size() == 1) {
            const auto& update = result.newManagerUpdates.front();
            std::string name = ManagerKinds::displayName(update.manager);
            std::string versions =
                text::forTerminal(update.installedVersion) + arrow + text::forTerminal(update.latestVersion);
            lines.push_back(tr(name + " itself: " + versions, name + " selbst: " + versions));
        } else {
            std::vector<std::string> managerNames;
            for (const auto& update : result.newManagerUpdates)
                managerNames.push_back(ManagerKinds::displayName(update.manager));
            lines.push_back(tr("Package managers with updates: " + names(managerNames),
                               "Paketmanager mit Updates: " + names(managerNames)));
        }
    }
    bool security = !result.newVulnerable.empty();
    if (security) {
        std::vector<std::string> vulnerableNames;
        for (const auto& entry : result.newVulnerable) vulnerableNames.push_back(text::forTerminal(entry.name));
        std::size_t k = result.newVulnerable.size();
        if (k == 1)
            lines.push_back(tr("Known vulnerability in " + names(vulnerableNames),
                               "Bekannte Sicherheitslücke in " + names(vulnerableNames)));
        else
            lines.push_back(
                tr("Known vulnerabilities in " + std::to_string(k) + " packages: " + names(vulnerableNames),
                   "Bekannte Sicherheitslücken in " + std::to_string(k) + " Paketen: " + names(vulnerableNames)));
    }
    if (lines.empty()) return std::nullopt;
    Notification notification;
    // One new vulnerability is enough for the security title, even when the other lines are about
    // ordinary updates.
    notification.title = security ? tr("Brindlewick \xE2\x80\x93 security", "Brindlewick \xE2\x80\x93 Sicherheit")
                                  : std::string("Brindlewick");
    // Notifier::logLine later replaces these line breaks with " | ", which keeps a notification on
    // one line of the log.
    notification.body = text::join(lines, "\n");
    return notification;
}

} // namespace brindlewick
