/*
 * Turns a scan report, per-package usage hints and the shell history into a sorted list of usage
 * verdicts. The analysis first works out the cutoff and the set of required Homebrew names, then
 * gathers the hints one package after another, and only then starts the tasks that read dates and
 * measure folders. Each task fills one entry from its own work item and otherwise reads shared
 * data that stays unchanged until the tasks are drained. The finished entries are sorted back into
 * report order.
 */
#include "core/usage/UsageAnalyzer.hpp"

#include <algorithm>
#include <system_error>

#include "core/Context.hpp"
#include "core/macos/SpotlightDates.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// A missing date never wins over a present one, so folding a list that starts from nothing gives
// its latest date, or nothing when no item had one.
std::optional<Date> latest(std::optional<Date> a, std::optional<Date> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

} // namespace

UsageAnalyzer::UsageAnalyzer(ActionPlanner planner, const Context& context)
    : planner_(std::move(planner)), context_(&context) {}

std::optional<std::int64_t> UsageAnalyzer::allocatedSize(const fs::path& path) {
    return AllocatedBytes::ofRegularFiles(path);
}

// The required set counts only for Homebrew packages, because its names are Homebrew names: a
// package of another manager that shares a name with a required formula is not affected.
bool UsageAnalyzer::isLeaf(const ManagedPackage& package, const std::set<std::string>& requiredBrew) {
    if (package.manager() == ManagerKind::brew && requiredBrew.count(package.name)) return false;
    return package.installReason != ManagedPackage::InstallReason::dependency;
}

// A package without a dependency list adds nothing, and a name listed by several packages is kept
// once.
std::set<std::string> UsageAnalyzer::requiredBrew(const ScanReport& report) {
    std::set<std::string> names;
    for (const auto& package : report.packages)
        if (package.manager() == ManagerKind::brew && package.dependencies)
            names.insert(package.dependencies->begin(), package.dependencies->end());
    return names;
}

// Works in four steps: collect the dates, measure the size, pick the latest date with its source,
// then choose the reason. The first matching reason wins, so the order of the tests is part of the
// verdict.
UsageEntry UsageAnalyzer::entry(const Context& context, const ManagedPackage& package, const UsageHints& hints,
                                bool isLeaf, const ShellHistory& history, Date cutoff, std::int64_t days) {
    std::optional<Date> spotlight;
    for (const auto& app : hints.apps) spotlight = latest(spotlight, SpotlightDates::of(context, app).lastUsed);
    std::optional<Date> access;
    for (const auto& executable : hints.executables) access = latest(access, platform::accessDate(executable));
    std::optional<Date> historyDate;
    bool inHistory = false;
    for (const auto& command : hints.commands) {
        if (auto found = history.lastUse.find(command); found != history.lastUse.end())
            historyDate = latest(historyDate, found->second);
        if (history.commands.count(command)) inHistory = true;
    }
    // True only when no command of the package has a date. If one command is dated and another is
    // not, the dated one decides and the undated hit is ignored.
    bool undatedHit = inHistory && !historyDate;

    // A folder that could not be read whole counts with what could be counted, and is named.
    std::optional<std::int64_t> size;
    // Size and error can both be set: the size is then a lower figure and the error names the
    // folders behind it.
    std::optional<std::string> sizeError;
    if (!hints.sizePaths.empty()) {
        std::int64_t total = 0;
        std::string unread;
        for (const auto& path : hints.sizePaths) {
            auto measured = AllocatedBytes::measureRegularFiles(path);
            // A path that gives no measurement at all is passed over: it adds nothing to the total
            // and is not named in the error.
            if (!measured) continue;
            total += measured->bytes;
            if (!measured->complete) unread += (unread.empty() ? "" : ", ") + path.string();
        }
        size = total;
        if (!unread.empty()) sizeError = AllocatedBytes::incompleteError(unread);
    }

    // Lists what was looked for, not what was found. Executable names stand in only when there are
    // no command names, since the two lists often hold the same names.
    std::vector<std::string> checked;
    for (const auto& app : hints.apps) checked.push_back(app.filename().string());
    if (!hints.commands.empty()) {
        checked.insert(checked.end(), hints.commands.begin(), hints.commands.end());
    } else {
        for (const auto& executable : hints.executables) checked.push_back(executable.filename().string());
    }

    std::optional<Date> lastUsed;
    UsageEntry::Source source = UsageEntry::Source::unknown;
    for (auto [date, from] :
         {std::pair{spotlight, UsageEntry::Source::spotlight}, std::pair{access, UsageEntry::Source::accessTime},
          std::pair{historyDate, UsageEntry::Source::shellHistory}}) {
        // The strict comparison lets the earlier source win a tie: with equal Spotlight and access
        // dates, the source stays Spotlight.
        if (date && (!lastUsed || *date > *lastUsed)) {
            lastUsed = date;
            source = from;
        }
    }
    // Without a date, "never" is claimed only when there was something to judge by; otherwise the
    // source stays unknown.
    if (!lastUsed) {
        if (undatedHit)
            source = UsageEntry::Source::shellHistory;
        else if (hints.canJudgeUsage())
            source = UsageEntry::Source::never;
        else
            source = UsageEntry::Source::unknown;
    }

    std::string span = std::to_string(days);
    // A package without an installation date does not count as recently installed, so it gets no
    // protection from this test.
    bool installedRecently = package.installedAt && *package.installedAt > cutoff;
    bool isCandidate = false;
    std::string reason;
    if (!hints.canJudgeUsage()) {
        reason = tr("usage cannot be determined (no commands or app)",
                    "Nutzung nicht feststellbar (keine Befehle oder App)");
    } else if (!isLeaf) {
        reason = tr("other packages depend on it", "andere Pakete hängen davon ab");
    } else if (installedRecently) {
        reason = tr("installed within the last " + span + " days", "in den letzten " + span + " Tagen installiert");
    } else if (lastUsed && *lastUsed > cutoff) {
        // From here on only leaf packages with usable hints and no recent installation are left.
        reason = tr("used within the last " + span + " days", "in den letzten " + span + " Tagen benutzt");
    } else if (undatedHit) {
        // An undated hit may be recent, so it keeps the package off the candidate list even beside
        // an old date. With a 90-day window, an access 200 days ago and an undated history line,
        // this reason is given while the source still names the access time.
        reason = tr("found in your shell history", "im Shell-Verlauf gefunden");
    } else if (!lastUsed) {
        isCandidate = true;
        reason = texts::noUseRecorded();
    } else {
        isCandidate = true;
        reason = tr("not used for more than " + span + " days", "seit über " + span + " Tagen nicht benutzt");
    }

    UsageEntry result;
    result.packageId = package.id();
    result.manager = package.manager();
    result.name = package.name;
    result.lastUsed = lastUsed;
    result.source = source;
    result.installedAt = package.installedAt;
    result.sizeBytes = size;
    result.error = sizeError;
    result.isLeaf = isLeaf;
    result.isCandidate = isCandidate;
    result.checked = std::move(checked);
    result.reason = std::move(reason);
    return result;
}

UsageReport UsageAnalyzer::analyze(const ScanReport& report, std::int64_t thresholdDays, const ShellHistory& history,
                                   Date now) const {
    // A window longer than the clock can count back from now starts at the clock's earliest moment instead
    // of wrapping round into the future. Counted in doubles: the days in seconds may pass any integer.
    double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    // With 90 days the cutoff lies 90 * 86400 = 7,776,000 seconds before now.
    Date cutoff = dates::fromSeconds(nowSeconds - static_cast<double>(thresholdDays) * 86400.0).value_or(Date::min());
    std::set<std::string> required = requiredBrew(report);

    // The position is the index in the report. It is kept because skipped packages leave gaps, and
    // the sort at the end needs it.
    struct Work {
        std::size_t position;
        ManagedPackage package;
        UsageHints hints;
    };
    std::vector<Work> work;
    for (std::size_t index = 0; index < report.packages.size(); ++index) {
        const auto& package = report.packages[index];
        auto adapter = planner_.adapter(package.manager());
        auto executable = ActionPlanner::executable(package.manager(), report);
        if (!adapter || !executable) continue;
        work.push_back({index, package, adapter->usageHints(package, *executable)});
    }

    std::vector<std::pair<std::size_t, UsageEntry>> results;
    {
        TaskGroup<std::pair<std::size_t, UsageEntry>> group;
        const Context& context = *context_;
        std::size_t next = 0;
        // Tasks hold a reference to their work item, so the vector must not grow once the first
        // task has started. The counter is touched only here and in the loops below, never inside
        // a task.
        auto start = [&] {
            const Work& item = work[next++];
            group.spawn([&context, &item, &required, &history, cutoff, thresholdDays](StopToken) {
                bool leaf = isLeaf(item.package, required);
                return std::pair{item.position,
                                 entry(context, item.package, item.hints, leaf, history, cutoff, thresholdDays)};
            });
        };
        while (next < work.size() && next < 8) start();
        // Each finished task makes room for the next one, which keeps the number running at eight
        // or fewer. The loop must run until the group is empty, because the tasks refer to locals
        // of this function.
        while (auto result = group.next()) {
            results.push_back(std::move(*result));
            if (next < work.size()) start();
        }
    }
    // Results are collected as tasks hand them over, which need not be the order they were started
    // in.
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    UsageReport usage;
    usage.generatedAt = now;
    usage.thresholdDays = thresholdDays;
    usage.historyHasTimestamps = history.hasTimestamps;
    usage.historySources = history.sources;
    for (auto& [position, entry] : results) usage.entries.push_back(std::move(entry));
    return usage;
}

} // namespace brindlewick
