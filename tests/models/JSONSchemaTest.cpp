/*
 * Checks that the JSON the encoders write, the schemas that describe it and the C++ readers agree
 * with one another. Sample values are encoded, the helpers with and without turn them into copies
 * that differ in one place, and a table says which documents are valid. The readers run on each
 * row inside the process, then the same rows go to the schema validator in one batch, whose report
 * must be exactly "done" and a newline. The last two tests look at the schemas alone: where the
 * manager kinds are listed, and whether unnamed members are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "SchemaValidation.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/BrewService.hpp"
#include "models/CacheSizes.hpp"
#include "models/ConflictReport.hpp"
#include "models/DoctorReport.hpp"
#include "models/DiskUsage.hpp"
#include "models/CheckResult.hpp"
#include "models/HistoryEntry.hpp"
#include "models/HomebrewTap.hpp"
#include "models/LaunchItem.hpp"
#include "models/LeftoverReport.hpp"
#include "models/LibraryData.hpp"
#include "models/LogEvent.hpp"
#include "models/ManagerInstances.hpp"
#include "models/ManagerPlan.hpp"
#include "models/ManagerRemovalPlan.hpp"
#include "models/PackageDetails.hpp"
#include "models/Packfile.hpp"
#include "models/PortVariants.hpp"
#include "models/ReleaseNotes.hpp"
#include "models/ScanReport.hpp"
#include "models/SearchResult.hpp"
#include "models/UsageEntry.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;
namespace fs = std::filesystem;

namespace {
// The parse result is dereferenced without a check, so pass only text that is sure to parse.
Date schemaDate(const char* iso) { return *dates::parseISO8601(iso); }

// Fills the pin, the dependencies and the metadata, so that the nested parts exist in the
// document. Other tests patch paths such as /packages/0/pin/extra and /metadata, which rely on
// that.
ManagedPackage package() {
    return ManagedPackage(ManagerKind::brew, "wget", "wget", "1.24.5", "1.25.0", true,
                          ManagedPackage::PinState::brindlewick, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{"openssl@3"}, "Internet file retriever", std::nullopt,
                          schemaDate("2024-05-01T10:00:00Z"), false, {{"tap", "homebrew/core"}});
}

ManagerStatus status() {
    return ManagerStatus(ManagerKind::brew, true, "/opt/homebrew/bin/brew", "4.2.0", 1, 1, 830, std::nullopt, "4.3.0",
                         std::nullopt);
}

// With false, the dates and the size stay empty and the source is never, which gives the sparse
// form of the entry. With true, all three are filled and the source changes to accessTime along
// with lastUsed. The usage report holds both forms, so its schema has to allow for either.
UsageEntry usage(bool withValues) {
    UsageEntry entry{"brew:wget",      ManagerKind::brew, "wget", std::nullopt, UsageEntry::Source::never,
                     std::nullopt,     std::nullopt,      true,   true,         {"wget"},
                     "no use recorded"};
    if (withValues) {
        entry.lastUsed = schemaDate("2025-01-01T00:00:00Z");
        entry.installedAt = schemaDate("2024-01-01T00:00:00Z");
        entry.sizeBytes = 4'200'000;
        entry.source = UsageEntry::Source::accessTime;
    }
    return entry;
}

// Has one element in each of its lists, and the warning carries a remedy. The rows that patch
// /summary/warnings/0/remedy/kind need that depth, so emptying a list here would leave them
// nothing real to damage.
ActionSummary summary() {
    ActionSummary::Remedy remedy{
        ActionSummary::Remedy::Kind::run, "Update Rust", std::nullopt, "rustup-update", {"rustup update"}};
    return {ActionSummary::Action::update,         {"brew:wget"}, {"npm:x"},
            {{"brew:jq", "pinned", std::nullopt}}, false,         {{"cargo", "old rustup", remedy}}};
}

// One change has both versions and one has none before, so the schema must accept text as well as
// null for a version. Rows patch /changes/0/before, which is why the complete change comes first.
HistoryEntry historyEntry() {
    return {"20250302-140509-750-0a1b2c3d",
            ActionSummary::Action::update,
            "brindlewick update brew:wget",
            "terminal",
            schemaDate("2025-03-02T14:05:09Z"),
            schemaDate("2025-03-02T14:06:00Z"),
            1,
            summary(),
            {{"brew:wget", "1.24.4", "1.24.5"}, {"brew:new", std::nullopt, "1.0"}},
            2};
}

// Without extras, the notes and profiles stay unset, which is not the same as empty: the short
// document must be valid too. With extras, the second profile has neither a description nor
// packages, so the optional parts inside a profile are covered as well.
Packfile packfile(bool withExtras) {
    std::optional<std::map<std::string, std::string>> notes;
    std::optional<std::vector<Packfile::ProfileEntry>> profiles;
    if (withExtras) {
        notes = std::map<std::string, std::string>{{"brew:wget", "downloads"}};
        profiles =
            std::vector<Packfile::ProfileEntry>{{"work", "Work tools", {"brew:wget"}}, {"home", std::nullopt, {}}};
    }
    return Packfile(schemaDate("2025-03-02T14:05:09Z"), HostInfo{"mac", "15.1.0", "arm64"},
                    {{ManagerKind::brew, "wget", "wget", "1.24.5", std::nullopt},
                     {ManagerKind::pipx, "black", "black", "24.1", "black[d]"}},
                    {"brew:wget"}, notes, profiles);
}

// Wraps the decoder for T in one common function type, so that rows for different document types
// fit into the same table. The decoded value is dropped because a row only asks whether reading
// throws.
template <class T> std::function<void(const json&)> reader() {
    return [](const json& j) { (void)BrindlewickJSON::decode<T>(j); };
}

// Takes the document by value, so the caller's copy stays intact for the next row. The json
// pointer operator creates an object member that does not exist yet. The tests use this to add
// /extra, but it also means that a misspelled path adds a member instead of failing.
json with(json document, const json::json_pointer& pointer, json value) {
    document[pointer] = std::move(value);
    return document;
}

// Looks up the parent of the target and erases the last part of the pointer from it by name. That
// last part must therefore be an object key, not an array index. Erasing a key that is not there
// changes nothing and raises no error, so the row would then fail because its document is still
// valid.
json without(json document, const json::json_pointer& pointer) {
    document[pointer.parent_pointer()].erase(pointer.back());
    return document;
}

// One row of the tables. The single valid flag is applied to the reader and to the schema alike,
// so a document that one accepts and the other refuses cannot be written as a passing row.
struct Case {
    std::string schema;
    json document;
    bool valid;
    // Must throw DecodingError for a document it refuses; what it returns on success is not looked
    // at.
    std::function<void(const json&)> read;
};

// Validates every document against its schema in one run of the validator; returns its report.
std::string validate(const TempDir& dir, const std::vector<Case>& cases) {
    std::vector<brindlewick::testing::SchemaCase> checked;
    // The label uses the row's index, the same number that the reader loops print, so a complaint
    // from either side leads to the same row. The read function is left behind, since the
    // validator needs only the schema name, the document and the expected verdict.
    for (std::size_t i = 0; i < cases.size(); ++i)
        checked.push_back({cases[i].schema, cases[i].document, cases[i].valid, "case " + std::to_string(i)});
    return brindlewick::testing::schemaMismatches(dir, checked);
}
} // namespace

TEST(JSONSchemas, RealEncoderOutputValidatesAndWhatReadersRejectDoesNot) {
    // The samples from here on come in sparse and filled forms where a type has optional parts.
    // The filled ones are kept as json values because later rows damage copies of them.
    ScanReport report;
    report.tool = ToolInfo::current();
    report.generatedAt = schemaDate("2025-03-02T14:05:09Z");
    report.host = HostInfo{"mac", "15.1.0", "arm64"};
    report.outdatedChecked = true;
    report.durationMs = 1200;
    report.managers = {status()};
    report.packages = {package()};

    // Leaves the status, the usage and the other optional parts empty, while full supplies them.
    // Both must validate, so a schema that demands one of these parts, or that knows only their
    // empty form, is caught.
    PackageDetails bare(package(), std::nullopt, std::nullopt, std::nullopt, {}, {},
                        schemaDate("2025-03-02T14:05:09Z"));
    PackageDetails full(
        package(), status(), std::vector<std::string>{"curl"}, usage(true), {"/opt/homebrew/Cellar/wget"},
        {{"wget", "brew info wget", {{"License", "GPL-3.0"}}, "text"}, {"Files", std::nullopt, {}, std::nullopt}},
        schemaDate("2025-03-02T14:05:09Z"));
    // Has only a kind and a time, the least an event is built from here.
    LogEvent minimal(LogEvent::Kind::progress, schemaDate("2025-03-02T14:05:09Z"));
    // The byte FF never occurs in valid UTF-8, while JSON text has to be valid Unicode. The row
    // built from this event expects it to be read and validated all the same. The space after FF
    // also matters to the compiler, since a hex escape runs on for as long as hex digits follow.
    LogEvent result(LogEvent::Kind::result, schemaDate("2025-03-02T14:05:09Z"), ManagerKind::brew, "brew:wget",
                    std::string("bad \xFF byte"), 1, summary());
    // The history schema covers three shapes: a single entry, a list with a total, and this detail
    // with its log. Each has a valid row of its own.
    HistoryDetail detail{historyEntry(), {minimal, result}};
    // The sparse entry comes first. The row that writes the text "5" to /entries/0/sizeBytes
    // therefore puts a wrong type where this sample had no size, and it must still be refused.
    UsageReport usageReport{
        schemaDate("2025-03-02T14:05:09Z"), 90, false, {"/home/u/.zsh_history"}, {usage(false), usage(true)}};

    // A package is written and read here through its own toJSON and fromJSON, which is why its
    // rows use lambdas instead of reader.
    json packageJSON = package().toJSON();
    json reportJSON = report;
    json detailsJSON = full;
    json eventJSON = result;
    json entryJSON = historyEntry();
    json packfileJSON = packfile(true);
    json usageJSON = usageReport;
    // The second manager returned no results and carries an error text, so a failed search is part
    // of a valid report and does not spoil the rest.
    SearchReport searchReport{"wget",
                              schemaDate("2025-03-02T14:05:09Z"),
                              830,
                              {SearchReport::ManagerResult(ManagerKind::brew, true, 1, std::nullopt),
                               SearchReport::ManagerResult(ManagerKind::npm, true, 0, "npm failed")},
                              {SearchResult(ManagerKind::brew, "wget", std::nullopt, "1.25.0", "Retriever",
                                            std::nullopt, "1.24.5", false, false, std::nullopt)}};
    json searchJSON = searchReport;
    // Only the package id, the installed version and the time are set. The lists are empty rather
    // than missing, and a row that removes /links shows that the key itself is required.
    ReleaseNotes bareNotes{"brew:wget", "1.24.5", std::nullopt, std::nullopt,
                           {},          {},       std::nullopt, schemaDate("2025-03-02T14:05:09Z")};
    // The second release has a version and the prerelease flag but no title, date, text or link.
    // The row that removes /releases/1/isPrerelease therefore shows that the flag is needed even
    // in the barest release.
    json notesJSON =
        ReleaseNotes{"brew:wget",
                     "1.24.5",
                     "1.25.0",
                     "github:owner/wget",
                     {{"1.25.0", "Wget 1.25", schemaDate("2025-03-01T00:00:00Z"), "Fixes", "https://x/1", false},
                      {"1.24.9", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
                     {{"Homepage", "https://example.org"}},
                     "a note",
                     schemaDate("2025-03-02T14:05:09Z")};

    // The second profile has no description and no packages but still has a creation time. Rows
    // replace the package list with null and that time with a word, and both must fail: an empty
    // list is fine, null is not.
    json libraryJSON = LibraryData{{{"brew:wget", "for downloads", schemaDate("2025-03-01T09:15:00Z")}},
                                   {{"Work", "Office", {"brew:wget"}, schemaDate("2025-01-01T00:00:00Z")},
                                    {"home", std::nullopt, {}, schemaDate("2025-01-02T00:00:00Z")}}};

    json diskJSON =
        DiskUsageReport{schemaDate("2025-03-02T14:05:09Z"),
                        {{ManagerKind::brew, 2, 1, 100, 20, {{"Downloads", "/h/Library/Caches/Homebrew", 5}}}}};
    json cacheJSON = CacheSizes(schemaDate("2025-03-02T14:05:09Z"), {{ManagerKind::npm, "npx", "/h/.npm/_npx", 7}});
    // Each cache entry lacks something different: the first has no date, the second has no
    // packages. The packages key must still be present, as the row that removes it from the first
    // entry shows.
    json npxJSON = NpxCacheList({{"abc", {"a@1"}, "/h/.npm/_npx/abc", 7, std::nullopt},
                                 {"def", {}, "/h/.npm/_npx/def", 3, schemaDate("2025-03-01T00:00:00Z")}});
    // The bare LeftoverReport{} has a valid row too, so the members set here are optional or have
    // defaults that validate. Names inside an item are case-sensitive: a row with "Caches" for the
    // category must fail.
    LeftoverReport leftovers;
    leftovers.generatedAt = schemaDate("2025-03-02T14:05:09Z");
    leftovers.name = "Notes";
    leftovers.bundleID = "xy.notes";
    leftovers.items = {{"/h/Library/Caches/xy.notes", LeftoverReport::Item::Category::caches,
                        LeftoverReport::Item::Match::bundleID, 4096}};
    json leftoverJSON = leftovers;
    // The document is an array at its top level, so the pointers for its rows start with an index,
    // as in /1/caskCount. A row sets official to the number 1, which must not pass for true.
    json tapsJSON = std::vector<HomebrewTap>{
        {"homebrew/core", true, true, "https://github.com/Homebrew/homebrew-core", 7000, 0, {"brew:wget"}},
        {"me/tools", false, false, std::nullopt, 0, 1, {}}};
    // The second variant has no description but names a conflict, and the first is the reverse.
    // Even an empty conflict list has to be written, because the row that removes it from the
    // first variant must fail.
    json variantsJSON = PortVariants{"port:ffmpeg",
                                     "ffmpeg",
                                     {{"universal", "Build for multiple architectures", true, true, {}},
                                      {"x11", std::nullopt, false, false, {"quartz"}}}};

    ConflictReport conflicts;
    conflicts.generatedAt = schemaDate("2025-03-02T14:05:09Z");
    conflicts.shell = "/bin/zsh";
    conflicts.pathSource = "loginShell";
    // The second folder is the first one with a slash at its end. It carries 1, the position of
    // the entry it repeats, and the fix further down refers to it as path:2.
    conflicts.path = {{1, "/opt/homebrew/bin", true, true, std::nullopt, {"~/.zprofile:3"}, false},
                      {2, "/opt/homebrew/bin/", true, true, 1, {"~/.zprofile:3"}, false}};
    // The command as found on the path and the file inside the Cellar are given separately, so
    // both locations have to survive encoding.
    ConflictReport::Provider winner{"/opt/homebrew/bin/git", "/opt/homebrew/Cellar/git/2.44.0/bin/git",
                                    "Homebrew git 2.44.0", "brew:git", false};
    conflicts.conflicts = {{"git",
                            ConflictReport::CommandConflict::Kind::overridesSystem,
                            winner,
                            {{"/usr/bin/git", "/usr/bin/git", "macOS", std::nullopt, true}}}};
    // The same tool installed by two managers under different package ids and versions counts as
    // one duplicate with two members.
    conflicts.duplicates = {{"node", {{"brew:node", ManagerKind::brew, "22"}, {"npm:node", ManagerKind::npm, "20"}}}};
    conflicts.fixes = {ConflictReport::Fix::make("dedupe-path", ConflictReport::Fix::Kind::appendToShell, "t", "d",
                                                 true, {"path:2"}, "~/.zshrc", std::nullopt, std::nullopt,
                                                 "typeset -U path PATH")};
    // The hash is filler text of 64 equal characters, so no file has to exist or be read. A row
    // removes contentHash and expects both sides to refuse the edit.
    conflicts.edits = {{"~/.zshrc", "/c/shell-backups/.zshrc-2025-03-02T140509-0A1B2C3D",
                        schemaDate("2025-03-02T14:05:09Z"), "dedupe-path", "t", std::string(64, 'a')}};
    json conflictJSON = conflicts;
    DoctorReport bareDoctor;
    bareDoctor.generatedAt = schemaDate("2025-03-02T14:05:09Z");
    // Copied before the checks and findings are added, so bareDoctor remains the sparse report and
    // gets its own valid row.
    DoctorReport doctor = bareDoctor;
    doctor.durationMs = 830;
    // The first check belongs to no manager and the second to one. The row with the unknown
    // manager "apt" patches the second, where it replaces a real value.
    doctor.checks = {
        {"clt", std::nullopt, "Command Line Tools", DoctorReport::Check::Status::problems, std::nullopt, 3},
        {"brew-doctor", ManagerKind::brew, "brew doctor", DoctorReport::Check::Status::failed, "exit 2", 9}};
    // The first finding has steps and an empty detail; the second has a detail of two lines and no
    // steps. An empty detail is valid, but a missing one is not, as a row shows. The steps use
    // designated initializers, so the members named must keep the order in which Step declares
    // them, and the others take their defaults.
    doctor.findings = {
        {"npm-root-prefix",
         "npm-prefix",
         ManagerKind::npm,
         DoctorReport::Severity::warning,
         "Global npm",
         "",
         {},
         {DoctorReport::Step{.kind = DoctorReport::Step::Kind::manual,
                             .title = "Use ~/.npm-global",
                             .commands = {"mkdir -p ~/.npm-global"},
                             .shellEdit =
                                 DoctorReport::ShellLine{"~/.zprofile", "export PATH=\"$HOME/.npm-global/bin:$PATH\""},
                             .runnable = true},
          DoctorReport::Step{.kind = DoctorReport::Step::Kind::open, .title = "Read", .url = "https://example.org"}}},
        {"clt-missing",
         "clt",
         std::nullopt,
         DoctorReport::Severity::error,
         "Missing",
         "two\nlines",
         {"brew:wget"},
         {}}};
    json doctorJSON = doctor;

    LaunchItem launchItem;
    launchItem.label = "com.acme.agent";
    launchItem.file = "/Library/LaunchAgents/com.acme.agent.plist";
    launchItem.owner = "Acme";
    launchItem.loaded = true;
    launchItem.lastExitStatus = 78;
    launchItem.arguments = {"--daemon"};
    // Starts as a copy of the sparse item, so the two differ only in what is assigned below. The
    // list holds the sparse one at index 0 and this one at index 1.
    LaunchItem fullItem = launchItem;
    fullItem.program = "/Applications/Acme.app/Contents/MacOS/agent";
    fullItem.appPath = "/Applications/Acme.app";
    fullItem.packageId = "app:/Applications/Acme.app";
    fullItem.schedule = "every 2 h";
    fullItem.pid = 812;
    fullItem.logPath = fullItem.errorLogPath = "/tmp/acme.log";
    fullItem.scope = LaunchItem::Scope::system;
    fullItem.kind = LaunchItem::Kind::homebrewService;
    json launchJSON = LaunchItemList{schemaDate("2025-03-02T14:05:09Z"), {launchItem, fullItem}, std::nullopt};
    // Sets every optional argument, while bareService leaves all of them empty. Together they make
    // the schema accept both forms of each field in the same list.
    BrewService redis("redis", BrewService::Status::other, true, true, 812, 0, "root", "/x.plist", "redis-server",
                      "/l/out", "/l/err", "/var", "every 300 s");
    BrewService bareService("nginx", BrewService::Status::none, false, false, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The last member is a text that explains why there is no list. It is empty here, and another
    // row sets it with no services, so a missing Homebrew still gives a valid document.
    json servicesJSON = ServiceList{schemaDate("2025-03-02T14:05:09Z"), {redis, bareService}, std::nullopt};
    // The first log has an empty line, which is kept as a line, and the second stands for a file
    // that does not exist and so has no lines. The exists flag is required in both cases.
    json serviceLogJSON = ServiceLog{"redis", {{"/l/out", {"one", ""}, true}, {"/l/err", {}, false}}};

    CheckResult check;
    check.checkedAt = schemaDate("2025-03-02T14:05:09Z");
    check.durationMs = 2500;
    check.audited = true;
    check.updates = {{"brew:wget", ManagerKind::brew, "wget", "1.24.5", "1.25.0"}};
    // Repeats the updates as new ones, so both lists carry real elements of the same type.
    check.newUpdates = check.updates;
    check.vulnerable = {{"npm:x", "x", "1.0", AuditReport::Severity::critical, {"GHSA-1", "CVE-2"}}};
    check.errors = {"npm: offline"};
    check.managerUpdates = {{ManagerKind::brew, "4.0", "4.1"}};
    // The rows for this document fix which keys may be missing. Without managerUpdates and
    // newManagerUpdates it still reads and validates, but without notified, which is not set
    // above, it must fail. A time with a fraction of a second, such as 09.5Z, is refused as well.
    json checkJSON = check;

    // Each row names a schema, a document, the expected verdict and the matching reader. Rows
    // marked false are made from a valid sample by one edit: a missing key, a wrong type, null or
    // an unknown word. Since the same sample also has a valid row, the edit must be what causes
    // the refusal. Add new rows with the reader that belongs to the schema; the compiler cannot
    // notice a mismatch, because the schema is only a string. Row numbers in failure messages
    // count from 0.
    std::vector<Case> cases = {
        {"doctor-report", json(bareDoctor), true, reader<DoctorReport>()},
        {"doctor-report", doctorJSON, true, reader<DoctorReport>()},
        {"doctor-report", with(doctorJSON, "/findings/0/severity"_json_pointer, "fatal"), false,
         reader<DoctorReport>()},
        {"doctor-report", without(doctorJSON, "/findings/1/detail"_json_pointer), false, reader<DoctorReport>()},
        {"doctor-report", with(doctorJSON, "/findings/0/steps/0/kind"_json_pointer, "script"), false,
         reader<DoctorReport>()},
        {"doctor-report", with(doctorJSON, "/checks/1/manager"_json_pointer, "apt"), false, reader<DoctorReport>()},
        {"doctor-report", without(doctorJSON, "/findings/0/steps/0/shellEdit/line"_json_pointer), false,
         reader<DoctorReport>()},
        {"doctor-report", with(doctorJSON, "/checks/0/durationMs"_json_pointer, "3"), false, reader<DoctorReport>()},
        {"check-result", checkJSON, true, reader<CheckResult>()},
        {"check-result", json(CheckResult{}), true, reader<CheckResult>()},
        {"check-result", without(without(checkJSON, "/managerUpdates"_json_pointer), "/newManagerUpdates"_json_pointer),
         true, reader<CheckResult>()},
        {"check-result", without(checkJSON, "/notified"_json_pointer), false, reader<CheckResult>()},
        {"check-result", with(checkJSON, "/vulnerable/0/severity"_json_pointer, "severe"), false,
         reader<CheckResult>()},
        {"check-result", with(checkJSON, "/updates/0/manager"_json_pointer, "apt"), false, reader<CheckResult>()},
        {"check-result", with(checkJSON, "/checkedAt"_json_pointer, "2025-03-02T14:05:09.5Z"), false,
         reader<CheckResult>()},
        {"launch-items", launchJSON, true, reader<LaunchItemList>()},
        {"launch-items", json(LaunchItemList{schemaDate("2025-03-02T14:05:09Z"), {}, "no list"}), true,
         reader<LaunchItemList>()},
        {"service-list", servicesJSON, true, reader<ServiceList>()},
        {"service-list", json(ServiceList{schemaDate("2025-03-02T14:05:09Z"), {}, "Homebrew is not installed."}), true,
         reader<ServiceList>()},
        {"service-log", serviceLogJSON, true, reader<ServiceLog>()},
        {"launch-items", with(launchJSON, "/items/0/scope"_json_pointer, "User"), false, reader<LaunchItemList>()},
        {"launch-items", without(launchJSON, "/items/1/owner"_json_pointer), false, reader<LaunchItemList>()},
        {"launch-items", with(launchJSON, "/items/0/pid"_json_pointer, "812"), false, reader<LaunchItemList>()},
        {"service-list", without(servicesJSON, "/services/0/startsAtLogin"_json_pointer), false, reader<ServiceList>()},
        {"service-list", with(servicesJSON, "/services/1/status"_json_pointer, 3), false, reader<ServiceList>()},
        {"service-log", without(serviceLogJSON, "/files/1/exists"_json_pointer), false, reader<ServiceLog>()},
        {"disk-usage", diskJSON, true, reader<DiskUsageReport>()},
        {"disk-usage", json(DiskUsageReport{}), true, reader<DiskUsageReport>()},
        {"cache-sizes", cacheJSON, true, reader<CacheSizes>()},
        {"npx-cache", npxJSON, true, reader<NpxCacheList>()},
        {"leftover-report", leftoverJSON, true, reader<LeftoverReport>()},
        {"leftover-report", json(LeftoverReport{}), true, reader<LeftoverReport>()},
        {"disk-usage", without(diskJSON, "/managers/0/caches"_json_pointer), false, reader<DiskUsageReport>()},
        {"disk-usage", with(diskJSON, "/managers/0/manager"_json_pointer, "apt"), false, reader<DiskUsageReport>()},
        {"cache-sizes", with(cacheJSON, "/caches/0/sizeBytes"_json_pointer, "7"), false, reader<CacheSizes>()},
        {"npx-cache", without(npxJSON, "/entries/0/packages"_json_pointer), false, reader<NpxCacheList>()},
        {"leftover-report", with(leftoverJSON, "/items/0/category"_json_pointer, "Caches"), false,
         reader<LeftoverReport>()},
        {"leftover-report", without(leftoverJSON, "/items/0/match"_json_pointer), false, reader<LeftoverReport>()},
        {"package", packageJSON, true, [](const json& j) { (void)ManagedPackage::fromJSON(j); }},
        {"scan-report", reportJSON, true, reader<ScanReport>()},
        {"package-details", json(bare), true, reader<PackageDetails>()},
        {"package-details", detailsJSON, true, reader<PackageDetails>()},
        {"log-event", json(minimal), true, reader<LogEvent>()},
        {"log-event", eventJSON, true, reader<LogEvent>()},
        {"history", entryJSON, true, reader<HistoryEntry>()},
        {"history", json(HistoryList{{historyEntry()}, 30}), true, reader<HistoryList>()},
        {"history", json(detail), true, reader<HistoryDetail>()},
        {"packfile", json(packfile(false)), true, reader<Packfile>()},
        {"packfile", packfileJSON, true, reader<Packfile>()},
        {"usage-report", usageJSON, true, reader<UsageReport>()},
        {"search-results", searchJSON, true, reader<SearchReport>()},
        {"release-notes", json(bareNotes), true, reader<ReleaseNotes>()},
        {"release-notes", notesJSON, true, reader<ReleaseNotes>()},
        {"library", json(LibraryData{}), true, reader<LibraryData>()},
        {"library", libraryJSON, true, reader<LibraryData>()},
        {"conflict-report", conflictJSON, true, reader<ConflictReport>()},
        {"conflict-report", without(conflictJSON, "/edits/0/contentHash"_json_pointer), false,
         reader<ConflictReport>()},
        {"conflict-report", with(conflictJSON, "/conflicts/0/kind"_json_pointer, "shadows"), false,
         reader<ConflictReport>()},

        {"package", without(packageJSON, "/metadata"_json_pointer), false,
         [](const json& j) { (void)ManagedPackage::fromJSON(j); }},
        {"package", with(packageJSON, "/installReason"_json_pointer, "manual"), false,
         [](const json& j) { (void)ManagedPackage::fromJSON(j); }},
        {"scan-report", with(reportJSON, "/managers/0/kind"_json_pointer, "apt"), false, reader<ScanReport>()},
        {"scan-report", without(reportJSON, "/outdatedChecked"_json_pointer), false, reader<ScanReport>()},
        {"package-details", without(detailsJSON, "/locations"_json_pointer), false, reader<PackageDetails>()},
        {"package-details", with(detailsJSON, "/usage/source"_json_pointer, "guess"), false, reader<PackageDetails>()},
        {"package-details", with(detailsJSON, "/sections/0/fields/0/value"_json_pointer, 3), false,
         reader<PackageDetails>()},
        {"log-event", with(eventJSON, "/type"_json_pointer, "output"), false, reader<LogEvent>()},
        {"log-event", with(eventJSON, "/timestamp"_json_pointer, "2025-03-02 14:05"), false, reader<LogEvent>()},
        {"log-event", with(eventJSON, "/exitCode"_json_pointer, "1"), false, reader<LogEvent>()},
        {"log-event", with(eventJSON, "/summary/action"_json_pointer, "upgrade"), false, reader<LogEvent>()},
        {"log-event", without(eventJSON, "/summary/cancelled"_json_pointer), false, reader<LogEvent>()},
        {"log-event", with(eventJSON, "/summary/warnings/0/remedy/kind"_json_pointer, "fix"), false,
         reader<LogEvent>()},
        {"history", without(entryJSON, "/logLines"_json_pointer), false, reader<HistoryEntry>()},
        {"history", with(entryJSON, "/exitCode"_json_pointer, nullptr), false, reader<HistoryEntry>()},
        {"history", with(entryJSON, "/changes/0/before"_json_pointer, 1), false, reader<HistoryEntry>()},
        {"packfile", with(packfileJSON, "/packages/0/manager"_json_pointer, "apt"), false, reader<Packfile>()},
        {"packfile", without(packfileJSON, "/pins"_json_pointer), false, reader<Packfile>()},
        {"packfile", with(packfileJSON, "/profiles/0/packages"_json_pointer, nullptr), false, reader<Packfile>()},
        {"usage-report", with(usageJSON, "/entries/0/sizeBytes"_json_pointer, "5"), false, reader<UsageReport>()},
        {"usage-report", without(usageJSON, "/entries/0/reason"_json_pointer), false, reader<UsageReport>()},
        {"search-results", without(searchJSON, "/results/0/supportsExactVersion"_json_pointer), false,
         reader<SearchReport>()},
        {"search-results", with(searchJSON, "/managers/0/kind"_json_pointer, "apt"), false, reader<SearchReport>()},
        {"release-notes", without(notesJSON, "/releases/1/isPrerelease"_json_pointer), false, reader<ReleaseNotes>()},
        {"release-notes", with(notesJSON, "/releases/0/date"_json_pointer, "March 1"), false, reader<ReleaseNotes>()},
        {"release-notes", without(notesJSON, "/links"_json_pointer), false, reader<ReleaseNotes>()},
        {"library", without(libraryJSON, "/notes/0/updatedAt"_json_pointer), false, reader<LibraryData>()},
        {"library", with(libraryJSON, "/profiles/0/packages"_json_pointer, nullptr), false, reader<LibraryData>()},
        {"library", with(libraryJSON, "/profiles/1/createdAt"_json_pointer, "yesterday"), false, reader<LibraryData>()},
        {"taps", json(std::vector<HomebrewTap>{}), true, reader<std::vector<HomebrewTap>>()},
        {"taps", tapsJSON, true, reader<std::vector<HomebrewTap>>()},
        {"taps", without(tapsJSON, "/1/caskCount"_json_pointer), false, reader<std::vector<HomebrewTap>>()},
        {"taps", with(tapsJSON, "/0/official"_json_pointer, 1), false, reader<std::vector<HomebrewTap>>()},
        {"port-variants", variantsJSON, true, reader<PortVariants>()},
        {"port-variants", json(PortVariants{"port:zlib", "zlib", {}}), true, reader<PortVariants>()},
        {"port-variants", without(variantsJSON, "/variants/0/conflicts"_json_pointer), false, reader<PortVariants>()},
        {"port-variants", with(variantsJSON, "/variants/1/isActive"_json_pointer, nullptr), false,
         reader<PortVariants>()},
    };
    // Runs the readers first, without the validator. A refused document must raise DecodingError
    // itself; another exception type, such as one from the json library, fails the row. These are
    // EXPECT checks, so the loop goes on and shows every row that disagrees.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].valid)
            EXPECT_NO_THROW(cases[i].read(cases[i].document)) << "case " << i;
        else
            EXPECT_THROW(cases[i].read(cases[i].document), DecodingError) << "case " << i;
    }
    // The folder has to outlive the call to validate, so it is a named local rather than a
    // temporary made and dropped earlier.
    TempDir dir;
    // Comparing the whole text also catches an empty or cut-off report, which a search for error
    // lines would let through.
    EXPECT_EQ(validate(dir, cases), "done\n");
}

TEST(JSONSchemas, ManagerDocumentsValidateAndWhatReadersRejectDoesNot) {
    // The first instance is active and filled; the second is inactive, lacks a version, a folder
    // and a count, and has an error text instead. A failed version query thus leaves a valid
    // record with its reason.
    ManagerInstances instances{schemaDate("2025-03-02T14:05:09Z"),
                               {{ManagerKind::pip, "/opt/homebrew/bin/python3.13", "Homebrew", "3.13.1",
                                 "/opt/homebrew/lib/python3.13/site-packages", 12, true, std::nullopt},
                                {ManagerKind::npm, "/usr/local/bin/node", "Homebrew (Intel)", std::nullopt,
                                 std::nullopt, std::nullopt, false, "`node --version` timed out after 10s"}}};
    // The shell line keeps its leading blanks, and the reason at the end has curly quotes, so
    // spacing and text beyond ASCII pass through the encoder too. The 4 is a line number and must
    // stay a number: a row with the text "4" fails.
    ManagerRemovalPlan removal{"pipx",
                               "pipx",
                               {"pipx uninstall-all"},
                               {"/Users/ann/.local/pipx"},
                               {{"~/.zshrc", 4, "  eval \"$(register-python-argcomplete pipx)\""}},
                               false,
                               false,
                               {{"/Users/ann/Library/Caches/pipx", "“/Users/ann/Library/Caches” is a link"}}};
    // The skipped item has no third value, so the optional part of that record is covered in its
    // empty form.
    ManagerPlan plan{{{ManagerKind::brew, "installer -pkg Homebrew.pkg -target /", true}},
                     {{"gem", "comes with macOS", std::nullopt}}};
    json instancesJSON = instances;
    json removalJSON = removal;
    json planJSON = plan;
    // Follows the same pattern as the larger table: a valid sample first, then copies of it with
    // one edit. The row for port leaves off the last argument of the removal plan and still has to
    // validate, while a plan without the notInstalled key, or with null for the paths, must not.
    std::vector<Case> cases = {
        {"manager-instances", instancesJSON, true, reader<ManagerInstances>()},
        {"manager-instances", json(ManagerInstances{schemaDate("2025-03-02T14:05:09Z"), {}}), true,
         reader<ManagerInstances>()},
        {"manager-removal-plan", removalJSON, true, reader<ManagerRemovalPlan>()},
        {"manager-removal-plan", json(ManagerRemovalPlan{"port", "MacPorts", {}, {}, {}, false, true}), true,
         reader<ManagerRemovalPlan>()},
        {"manager-plan", planJSON, true, reader<ManagerPlan>()},
        {"manager-plan", json(ManagerPlan{}), true, reader<ManagerPlan>()},
        {"manager-instances", without(instancesJSON, "/instances/0/active"_json_pointer), false,
         reader<ManagerInstances>()},
        {"manager-instances", with(instancesJSON, "/instances/1/manager"_json_pointer, "node"), false,
         reader<ManagerInstances>()},
        {"manager-instances", with(instancesJSON, "/instances/0/packageCount"_json_pointer, "12"), false,
         reader<ManagerInstances>()},
        {"manager-instances", with(instancesJSON, "/generatedAt"_json_pointer, "2025-03-02 14:05"), false,
         reader<ManagerInstances>()},
        {"manager-removal-plan", without(removalJSON, "/notInstalled"_json_pointer), false,
         reader<ManagerRemovalPlan>()},
        {"manager-removal-plan", without(removalJSON, "/left/0/reason"_json_pointer), false,
         reader<ManagerRemovalPlan>()},
        {"manager-removal-plan", with(removalJSON, "/paths"_json_pointer, nullptr), false,
         reader<ManagerRemovalPlan>()},
        {"manager-removal-plan", with(removalJSON, "/shellLines/0/line"_json_pointer, "4"), false,
         reader<ManagerRemovalPlan>()},
        {"manager-plan", without(planJSON, "/items/0/needsAdmin"_json_pointer), false, reader<ManagerPlan>()},
        {"manager-plan", with(planJSON, "/items/0/manager"_json_pointer, "apt"), false, reader<ManagerPlan>()},
    };
    // A row has to pass here and in the validator run below, where it carries the same number.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].valid)
            EXPECT_NO_THROW(cases[i].read(cases[i].document)) << "case " << i;
        else
            EXPECT_THROW(cases[i].read(cases[i].document), DecodingError) << "case " << i;
    }
    TempDir dir;
    EXPECT_EQ(validate(dir, cases), "done\n");
}

// The schemas spell out the manager kinds once, in defs.json, in the code's order; every other schema refers
// to that list.
TEST(JSONSchemas, TheKindsAreListedOnceAsTheCodeKnowsThem) {
    // A file that cannot be opened gives an empty stream, on which parse throws, so a missing
    // schema fails the test instead of counting as an empty one.
    auto load = [](const fs::path& path) {
        std::ifstream file(path);
        return json::parse(file);
    };
    // The macro must be defined by the build as a string literal with the root of the source tree,
    // so the test reads the schemas from there, whatever the working directory is.
    fs::path folder = fs::path(BRINDLEWICK_SOURCE_DIR) / "schemas";
    json kinds = json::array();
    for (auto kind : ManagerKinds::allCases()) kinds.push_back(ManagerKinds::rawValue(kind));
    // Arrays are compared element by element, so a kind that is added, missing or moved on one
    // side fails. If a key on the way is absent, the lookup gives null and the comparison fails
    // without a crash.
    EXPECT_EQ(load(folder / "defs.json")["$defs"]["managerKind"]["enum"], kinds);

    std::vector<std::string> listing;
    // A lambda cannot call itself by its own name through auto, so find is a std::function that
    // captures itself by reference.
    std::function<void(const json&, const std::string&)> find = [&](const json& node, const std::string& file) {
        if (node.is_object() && node.contains("enum") && node["enum"].is_array()) {
            const auto& values = node["enum"];
            // The word docker marks a list of manager kinds: an enum that contains it counts as
            // one. If that kind were renamed, this search would have to use another.
            if (std::find(values.begin(), values.end(), json("docker")) != values.end()) listing.push_back(file);
        }
        // Without this check the search would not end, because looping over a plain json value
        // such as a string yields that same value once more. Looping over an object visits its
        // values, so the walk reaches every depth.
        if (node.is_structured())
            for (const auto& child : node) find(child, file);
    };
    // The order of files in a folder is not defined, but that does not matter while exactly one
    // name is expected.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".json") find(load(entry.path()), entry.path().filename().string());
    // One name is added for each list found, so a second list inside defs.json would fail as well.
    EXPECT_EQ(listing, std::vector<std::string>{"defs.json"});
}

// Every record is closed: a member the schema does not name fails, at the top and deep inside, in each
// alternative of a schema that has several.
TEST(JSONSchemas, AMemberTheSchemaLacksDoesNotValidate) {
    ScanReport report;
    report.tool = ToolInfo::current();
    report.generatedAt = schemaDate("2025-03-02T14:05:09Z");
    report.host = HostInfo{"mac", "15.1.0", "arm64"};
    report.managers = {status()};
    report.packages = {package()};
    json reportJSON = report;
    json packageJSON = package();
    json entryJSON = historyEntry();
    // Built by hand from the encoded entry, in the shape of a history list, to reach the other
    // alternative of the history schema.
    json listJSON = {{"entries", json::array({entryJSON})}, {"total", 1}};
    // These rows go straight to the validator with their own labels, and no reader is run, so
    // nothing is claimed about how a reader treats an extra member. Each schema first gets its
    // unchanged document as a valid row; only then does a refusal show that the added member is
    // the cause. The paths end in /extra, which does not exist, and with creates it there.
    std::vector<brindlewick::testing::SchemaCase> cases = {
        {"scan-report", reportJSON, true, "report"},
        {"scan-report", with(reportJSON, "/extra"_json_pointer, 1), false, "report member"},
        {"scan-report", with(reportJSON, "/host/extra"_json_pointer, 1), false, "host member"},
        {"scan-report", with(reportJSON, "/managers/0/extra"_json_pointer, 1), false, "manager member"},
        {"scan-report", with(reportJSON, "/packages/0/pin/extra"_json_pointer, 1), false, "pin member"},
        {"package", packageJSON, true, "package"},
        {"package", with(packageJSON, "/extra"_json_pointer, 1), false, "package member"},
        {"history", entryJSON, true, "entry"},
        {"history", with(entryJSON, "/extra"_json_pointer, 1), false, "entry member"},
        {"history", with(entryJSON, "/summary/extra"_json_pointer, 1), false, "summary member"},
        {"history", listJSON, true, "list"},
        {"history", with(listJSON, "/extra"_json_pointer, 1), false, "list member"},
    };
    TempDir dir;
    EXPECT_EQ(brindlewick::testing::schemaMismatches(dir, cases), "done\n");
}
