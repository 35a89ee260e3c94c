/*
 * Gathers what can be told about one installed package: its manager's own report, the packages
 * that depend on it, its use, its locations and a section for each of its main files. The usage
 * hints are worked out first, because the file sections, the usage entry and the locations all
 * start from them. Dependents, native details and file sections then run in the background while
 * usage is computed on the calling thread, and the results are joined at the end. A part that
 * fails or does not apply is mostly left empty, so the rest can still be shown.
 */
#include "core/details/PackageDetailsService.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/macos/CodeSignature.hpp"
#include "core/macos/SpotlightDates.hpp"
#include "core/output/LocalDates.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/util/HomePaths.hpp"
#include "core/usage/ShellHistory.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/FormattedBytes.hpp"
#include "models/L10n.hpp"
#include "core/util/Background.hpp"
#include "models/ManagedPackage.hpp"
#include "models/PackageDetails.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The last path component as the system names it: "/" for the root, trailing slashes ignored.
std::string baseName(const fs::path& path) {
    // Trailing slashes go first so that "/Applications/Foo.app/" gives "Foo.app" and not an empty
    // name; the size test keeps the root's single slash.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == "/") return "/";
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Gives the name of the containing folder: "bin" for "/opt/bin/wget", "/" for "/wget", and "." for
// a bare "wget", which has no folder in its text.
std::string parentBaseName(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    auto slash = text.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return baseName(text.substr(0, slash));
}

std::string octal(unsigned value) {
    // Zero needs its own answer, since the loop below would leave the string empty.
    if (value == 0) return "0";
    std::string digits;
    while (value > 0) {
        // The lowest three bits come out first, so each digit goes in front of the earlier ones:
        // 493 gives 5, then 5, then 7, read as "755".
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    }
    return digits;
}

std::optional<DetailSection> fileSection(const Context& context, const fs::path& path) {
    std::error_code error;
    bool isLink = fs::is_symlink(path, error);
    // exists() follows links and is false for a dangling one; the link test keeps such a link in
    // the result, so the user still sees where it points.
    if (!fs::exists(path, error) && !isLink) return std::nullopt;

    DetailSection section;
    section.title = tr("File: ", "Datei: ") + parentBaseName(path) + "/" + baseName(path);
    section.source = path.string();
    auto& rows = section.fields;
    if (isLink) {
        fs::path target = fs::read_symlink(path, error);
        if (!error) rows.push_back({tr("Symlink to", "Verknüpfung auf"), target.string()});
    }
    if (auto size = UsageAnalyzer::allocatedSize(path))
        rows.push_back({tr("Size on disk", "Größe auf der Festplatte"), formattedBytes(*size)});
    struct stat info{};
    // stat follows a link, so owner and permissions describe its target. For a dangling link it
    // fails, and the rows that depend on it are left out.
    bool attributes = ::stat(path.c_str(), &info) == 0;
    if (attributes) {
        if (auto created = UsageHints::creationDate(path))
            rows.push_back({tr("Created", "Erstellt"), PackageDetailsService::format(*created)});
        if (auto modified = platform::modificationDate(path))
            rows.push_back({tr("Modified", "Geändert"), PackageDetailsService::format(*modified)});
    }
    if (auto accessed = platform::accessDate(path))
        rows.push_back({tr("Last accessed", "Letzter Zugriff"), PackageDetailsService::format(*accessed)});
    SpotlightDates spotlight = SpotlightDates::of(context, path);
    if (spotlight.added)
        rows.push_back(
            {tr("Added (Spotlight)", "Hinzugefügt (Spotlight)"), PackageDetailsService::format(*spotlight.added)});
    if (spotlight.lastUsed)
        rows.push_back({tr("Last opened (Spotlight)", "Zuletzt geöffnet (Spotlight)"),
                        PackageDetailsService::format(*spotlight.lastUsed)});
    if (attributes) {
        if (auto owner = userRecord(info.st_uid)) {
            // getgrgid returns storage that a later call may overwrite, so the name is copied into
            // the row at once. A group ID without an entry gives no record and shows as "?".
            const struct group* group = ::getgrgid(info.st_gid);
            rows.push_back({tr("Owner", "Eigentümer"), owner->name + ":" + (group ? group->gr_name : "?")});
        }
        // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky
        // bits: a mode of 0100755 shows as "755".
        rows.push_back({tr("Permissions", "Rechte"), octal(info.st_mode & 07777)});
    }
    bool writable = WriteAccess::isWritable(path);
    rows.push_back({tr("Writable by you", "Für dich beschreibbar"), writable ? tr("yes", "ja") : tr("no", "nein")});
    // App bundles are accepted by their extension, other paths when the user may execute them. The
    // signature is read from the canonical path, so a link in a bin folder reports the program
    // behind it; a path that cannot be resolved just gets no signature rows.
    if (path.extension() == ".app" || ::access(path.c_str(), X_OK) == 0) {
        fs::path resolved = fs::canonical(path, error);
        if (!error) {
            auto signature = CodeSignature::of(context, resolved);
            rows.insert(rows.end(), signature.begin(), signature.end());
        }
    }
    return section;
}

} // namespace

// Only the address of `context` is kept, so the context has to outlive the service.
PackageDetailsService::PackageDetailsService(ActionPlanner planner, const ExecutableLocator& locator,
                                             const Context& context)
    : planner_(std::move(planner)), runner_(locator.childEnvironment(), ProcessRunner::Duration(60)),
      context_(&context) {}

std::vector<DetailSection> PackageDetailsService::fileDetails(const Context& context, const UsageHints& hints) {
    std::vector<fs::path> candidates;
    // The order decides what survives the limit below: apps, then size paths, then executables,
    // each path once. With 2 apps, 3 size paths and 10 executables, all different, only the first
    // 3 executables remain.
    for (const auto* list : {&hints.apps, &hints.sizePaths, &hints.executables})
        for (const auto& path : *list)
            if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) candidates.push_back(path);
    if (candidates.size() > 8) candidates.resize(8);
    std::vector<DetailSection> sections;
    // The limit counts candidates, not sections, so paths that do not exist are skipped without
    // later ones moving up.
    for (const auto& path : candidates)
        if (auto section = fileSection(context, path)) sections.push_back(std::move(*section));
    return sections;
}

std::string PackageDetailsService::format(Date date) { return LocalDates::moment(date); }

std::vector<std::string> PackageDetailsService::locations(const ManagedPackage& package, const UsageHints& hints) {
    std::vector<std::string> list;
    auto take = [&list](const fs::path& path) {
        std::string text = path.string();
        // A linear search keeps the order in which paths were first taken, which a sorted set
        // would lose.
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    };
    if (hints.installMarker) take(*hints.installMarker);
    for (const auto* paths : {&hints.sizePaths, &hints.apps, &hints.executables})
        for (const auto& path : *paths) take(path);
    // The path recorded by the scan goes to the front when it is new; if the hints already named
    // it, it keeps the place it has.
    if (auto path = package.metadata.find("path"); path != package.metadata.end())
        if (std::find(list.begin(), list.end(), path->second) == list.end()) list.insert(list.begin(), path->second);
    return list;
}

PackageDetails PackageDetailsService::details(const ManagedPackage& package, const ScanReport& report) const {
    const Context& context = *context_;
    std::optional<ManagerStatus> status;
    for (const auto& each : report.managers)
        if (each.kind == package.manager()) {
            status = each;
            break;
        }
    auto adapter = planner_.adapter(package.manager());
    // Without an adapter, a status for the manager or the path of its executable nothing can be
    // asked, so the result holds just the package and whatever status was found.
    if (!adapter || !status || !status->executablePath)
        return PackageDetails(package, status, std::nullopt, std::nullopt, {}, {}, context.now());

    ManagerContext managerContext;
    managerContext.executable = fs::path(*status->executablePath);
    managerContext.runner = &runner_;
    managerContext.options.checkOutdated = true;
    managerContext.options.timeout = std::chrono::seconds(60);
    managerContext.options.refreshIndex = true;
    managerContext.context = &context;

    UsageHints hints = adapter->usageHints(package, managerContext.executable);

    // The three tasks capture local variables by reference, among them `managerContext` and
    // `hints`, so these must stay alive and unchanged until the tasks have been waited for.
    auto dependents = inBackground([&]() -> std::optional<std::vector<std::string>> {
        try {
            return adapter->dependents(package, managerContext);
        } catch (...) {
            // An absent value means the dependents could not be determined; an empty list means
            // the manager named none. The two stay distinct in the result.
            return std::nullopt;
        }
    });
    auto native = inBackground([&] { return adapter->nativeDetails(package, managerContext); });
    auto files = inBackground([&] { return fileDetails(context, hints); });

    std::optional<UsageEntry> usage;
    std::vector<std::string> places;
    try {
        bool leaf = UsageAnalyzer::isLeaf(package, UsageAnalyzer::requiredBrew(report));
        ShellHistory history = ShellHistory::load(context.homeDirectory);
        // 7776000 seconds are 90 days of 86400 seconds, the same span as the 90 passed to the
        // usage entry; change both together.
        Date cutoff = context.now() - std::chrono::seconds(7776000);
        // Assigned before the locations are collected, so a failure there still leaves the usage
        // entry in the result.
        usage = UsageAnalyzer::entry(context, package, hints, leaf, history, cutoff, 90);
        places = locations(package, hints);
    } catch (...) {
        // The children still run: wait for them before leaving, whatever happened here.
    }

    std::optional<std::vector<std::string>> names = dependents.get();
    // A manager may count the package among its own dependents; it is taken out so that it does
    // not seem to be needed by itself.
    if (names) names->erase(std::remove(names->begin(), names->end(), package.identifier()), names->end());
    std::vector<DetailSection> sections = native.get();
    std::vector<DetailSection> fileSections = files.get();
    // The manager's own sections come first and the file sections follow, whichever task finished
    // earlier.
    sections.insert(sections.end(), fileSections.begin(), fileSections.end());
    return PackageDetails(package, status, names, usage, places, sections, context.now());
}

} // namespace brindlewick
