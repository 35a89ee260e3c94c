// The comparison of one check with the previous one, the notification made from it, and the state file.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/background/UpdateCheck.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Feeds hand-built scans and audits to UpdateCheck::evaluate and passes earlier results back in as
// the previous one, because what counts as new depends on that comparison. The lists of new items
// then feed notification(), which turns them into a title and a body in the current language. The
// last test takes a result through save() and lastResult() and shows how the state file is
// protected when it is damaged or is a link. The helpers build only as much of a report as a case
// needs, and the fixed time keeps the results independent of the real clock.
const Date now = *dates::parseISO8601("2026-03-02T09:00:00Z");

// Outdated and unpinned are the defaults, so a test spells out only what keeps a package off the
// list. An empty `latest` stands for a package whose newest version is not known.
ManagedPackage package(ManagerKind manager, const std::string& name, const std::string& installed,
                       std::optional<std::string> latest, bool outdated = true,
                       ManagedPackage::PinState pin = ManagedPackage::PinState::unpinned) {
    return ManagedPackage(manager, name, name, installed, std::move(latest), outdated, pin,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, {});
}

// An error marks the manager's scan as failed. The two versions matter only for updates of the
// manager itself and stay empty elsewhere.
ManagerStatus manager(ManagerKind kind, std::optional<std::string> error = std::nullopt,
                      std::optional<std::string> version = std::nullopt,
                      std::optional<std::string> latest = std::nullopt) {
    return ManagerStatus(kind, true, "/bin/x", std::move(version), 0, 0, 1, std::move(error), std::move(latest),
                         std::nullopt);
}

ScanReport report(std::vector<ManagerStatus> managers, std::vector<ManagedPackage> packages) {
    ScanReport scan;
    scan.managers = std::move(managers);
    scan.packages = std::move(packages);
    return scan;
}

std::vector<std::string> ids(const std::vector<CheckResult::Update>& updates) {
    std::vector<std::string> result;
    for (const auto& update : updates) result.push_back(update.packageId + "@" + update.latestVersion);
    return result;
}

std::vector<std::string> ids(const std::vector<CheckResult::Vulnerable>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.packageId);
    return result;
}

AuditReport::Finding finding(const std::string& id, const std::vector<std::string>& advisories) {
    AuditReport::Finding result;
    result.packageId = id;
    // Takes the name from behind the first colon: "npm:b" gives "b". Without a colon, find()
    // returns npos, adding 1 wraps to 0 and the whole ID becomes the name.
    result.name = id.substr(id.find(':') + 1);
    result.installedVersion = "1.0";
    result.severity = AuditReport::Severity::high;
    for (const auto& advisory : advisories)
        result.vulnerabilities.emplace_back(advisory, std::vector<std::string>{}, std::nullopt,
                                            AuditReport::Severity::high);
    return result;
}

// TearDown runs even when an ASSERT ends a test early, so a language set by one test does not leak
// into the next.
struct Languages : ::testing::Test {
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

} // namespace

TEST(UpdateCheckEvaluate, WhatCountsAsNewAgainstThePreviousResult) {
    // Only wget and typescript qualify. curl is pinned, jq has no newest version and git is not
    // outdated.
    ScanReport first = report({manager(ManagerKind::brew), manager(ManagerKind::npm)},
                              {package(ManagerKind::brew, "wget", "1.0", "1.1"),
                               package(ManagerKind::brew, "curl", "7.0", "8.0", true, ManagedPackage::PinState::native),
                               package(ManagerKind::brew, "jq", "1.6", std::nullopt),
                               package(ManagerKind::npm, "typescript", "5.0", "5.4"),
                               package(ManagerKind::brew, "git", "2.0", "2.0", false)});
    CheckResult one = UpdateCheck::evaluate(first, std::nullopt, std::nullopt, now);
    // Pinned and outdated-without-newest are in neither list; sorted by package ID.
    EXPECT_EQ(ids(one.updates), (std::vector<std::string>{"brew:wget@1.1", "npm:typescript@5.4"}));
    // Without a previous result there is nothing to compare with, so the whole list is new.
    EXPECT_EQ(one.newUpdates, one.updates);
    EXPECT_TRUE(one.errors.empty());
    EXPECT_FALSE(one.audited);
    EXPECT_EQ(one.checkedAt, now);

    // Unchanged: nothing new.
    CheckResult two = UpdateCheck::evaluate(first, std::nullopt, one, now);
    // An update that is already known stays in the full list and leaves only the list of new ones.
    EXPECT_EQ(two.updates, one.updates);
    EXPECT_TRUE(two.newUpdates.empty());

    // wget moved on to 1.2: new again. npm failed: its error line, and typescript carried along, not new.
    ScanReport third =
        report({manager(ManagerKind::brew), manager(ManagerKind::npm, "network is down")},
               {package(ManagerKind::brew, "wget", "1.0", "1.2"), package(ManagerKind::brew, "zsh", "5.8", "5.9")});
    CheckResult three = UpdateCheck::evaluate(third, std::nullopt, two, now);
    // typescript is missing from the third scan and comes from the previous result, since a failed
    // manager says nothing about its packages. The merged list is sorted by ID again.
    EXPECT_EQ(ids(three.updates), (std::vector<std::string>{"brew:wget@1.2", "brew:zsh@5.9", "npm:typescript@5.4"}));
    EXPECT_EQ(ids(three.newUpdates), (std::vector<std::string>{"brew:wget@1.2", "brew:zsh@5.9"}));
    // The line begins with the manager's display name, "npm (global)", not with the "npm" used in
    // package IDs.
    EXPECT_EQ(three.errors, (std::vector<std::string>{"npm (global): network is down"}));

    // npm recovered and no longer lists typescript: the old entry is gone.
    ScanReport fourth = report({manager(ManagerKind::brew), manager(ManagerKind::npm)},
                               {package(ManagerKind::brew, "wget", "1.0", "1.2")});
    // The previous result holds typescript only because it was carried along. Such an entry lasts
    // until its manager answers again, and then the fresh scan alone counts.
    EXPECT_EQ(ids(UpdateCheck::evaluate(fourth, std::nullopt, three, now).updates),
              (std::vector<std::string>{"brew:wget@1.2"}));

    // Two previous entries of one ID: the first decides.
    CheckResult duplicated = one;
    duplicated.updates = {{"brew:wget", ManagerKind::brew, "wget", "1.0", "1.1"},
                          {"brew:wget", ManagerKind::brew, "wget", "1.0", "0.9"}};
    // The scan offers wget 1.1. The first previous entry has 1.1 as well, so wget is not new; had
    // 0.9 replaced it, wget would be listed here. typescript is new because the replaced list no
    // longer contains it.
    EXPECT_EQ(ids(UpdateCheck::evaluate(first, std::nullopt, duplicated, now).newUpdates),
              (std::vector<std::string>{"npm:typescript@5.4"}));
}

TEST(UpdateCheckEvaluate, VulnerabilitiesFollowTheAudit) {
    ScanReport scan = report({manager(ManagerKind::npm)}, {});
    AuditReport audit;
    // Findings and advisory IDs are given out of order on purpose, so the checks below show that
    // both are sorted.
    audit.findings = {finding("npm:b", {"GHSA-2", "GHSA-1"}), finding("npm:a", {"CVE-1"})};
    CheckResult first = UpdateCheck::evaluate(scan, audit, std::nullopt, now);
    EXPECT_TRUE(first.audited);
    EXPECT_EQ(ids(first.vulnerable), (std::vector<std::string>{"npm:a", "npm:b"}));
    // A fixed order of advisory IDs keeps equal findings equal, whatever order the audit returned
    // them in.
    EXPECT_EQ(first.vulnerable[1].vulnerabilityIds, (std::vector<std::string>{"GHSA-1", "GHSA-2"}));
    EXPECT_EQ(first.newVulnerable, first.vulnerable);

    // b gains an advisory: new; a is unchanged: not new. Losing an advisory without gaining one is not new.
    AuditReport later;
    later.findings = {finding("npm:b", {"GHSA-1", "GHSA-2", "GHSA-3"}), finding("npm:a", {"CVE-1"})};
    CheckResult second = UpdateCheck::evaluate(scan, later, first, now);
    EXPECT_EQ(ids(second.newVulnerable), (std::vector<std::string>{"npm:b"}));
    AuditReport fewer;
    fewer.findings = {finding("npm:b", {"GHSA-1"})};
    // GHSA-1 was already known for b, so nothing was gained. That npm:a is no longer found is not
    // news either.
    EXPECT_TRUE(UpdateCheck::evaluate(scan, fewer, first, now).newVulnerable.empty());

    // A failed audit keeps the previous state and says so; nothing is new.
    AuditReport failed;
    failed.error = "osv.dev could not be reached";
    CheckResult kept = UpdateCheck::evaluate(scan, failed, first, now);
    // The result counts as audited because the previous one was, and its findings are taken over
    // with that mark.
    EXPECT_TRUE(kept.audited);
    EXPECT_EQ(kept.vulnerable, first.vulnerable);
    EXPECT_TRUE(kept.newVulnerable.empty());
    EXPECT_EQ(kept.errors.back(), "Security check: osv.dev could not be reached");
    // With no previous result there is no state to keep, so a failed audit counts as no audit.
    EXPECT_FALSE(UpdateCheck::evaluate(scan, failed, std::nullopt, now).audited);

    // Without an audit nothing is kept; after an unaudited result every finding is new.
    CheckResult plain = UpdateCheck::evaluate(scan, std::nullopt, first, now);
    EXPECT_FALSE(plain.audited);
    EXPECT_TRUE(plain.vulnerable.empty());
    EXPECT_EQ(ids(UpdateCheck::evaluate(scan, audit, plain, now).newVulnerable),
              (std::vector<std::string>{"npm:a", "npm:b"}));
}

TEST(UpdateCheckEvaluate, ManagerSelfUpdatesAreCarriedOnlyWhileTheInstalledVersionStays) {
    // npm has 10.0.0 installed and 9.0.0 as newest, which is no update. Compared as text, "9.0.0"
    // would come after "10.0.0" and wrongly count as one, so the versions must be compared as
    // numbers.
    ScanReport known = report({manager(ManagerKind::brew, std::nullopt, "4.0.0", "4.1.0"),
                               manager(ManagerKind::npm, std::nullopt, "10.0.0", "9.0.0")},
                              {});
    CheckResult first = UpdateCheck::evaluate(known, std::nullopt, std::nullopt, now);
    ASSERT_EQ(first.managerUpdates.size(), 1u);
    EXPECT_EQ(first.managerUpdates[0], (CheckResult::ManagerUpdate{ManagerKind::brew, "4.0.0", "4.1.0"}));
    EXPECT_EQ(first.newManagerUpdates, first.managerUpdates);

    // The newest version is unknown this time, but 4.0.0 is still installed. The known step to
    // 4.1.0 therefore still holds and is carried along without being new.
    ScanReport unknownLatest = report({manager(ManagerKind::brew, std::nullopt, "4.0.0")}, {});
    CheckResult carried = UpdateCheck::evaluate(unknownLatest, std::nullopt, first, now);
    EXPECT_EQ(carried.managerUpdates, first.managerUpdates);
    EXPECT_TRUE(carried.newManagerUpdates.empty());

    // The installed version moved from 4.0.0 to 4.1.0, so the carried entry no longer describes
    // this manager and is dropped.
    ScanReport updated = report({manager(ManagerKind::brew, std::nullopt, "4.1.0")}, {});
    EXPECT_TRUE(UpdateCheck::evaluate(updated, std::nullopt, first, now).managerUpdates.empty());

    // The installed version is the same, but the newest is now 4.2.0 instead of 4.1.0, which makes
    // the update new again.
    ScanReport newer = report({manager(ManagerKind::brew, std::nullopt, "4.0.0", "4.2.0")}, {});
    EXPECT_EQ(UpdateCheck::evaluate(newer, std::nullopt, first, now).newManagerUpdates.size(), 1u);
}

TEST_F(Languages, NotificationTexts) {
    auto update = [](const std::string& name, const std::string& installed, const std::string& latest) {
        return CheckResult::Update{"brew:" + name, ManagerKind::brew, name, installed, latest};
    };
    // Builds p1, p2 and so on up to the count, each going from version 1 to 2, so the expected
    // texts can be read off the number.
    auto updates = [&](int count) {
        std::vector<CheckResult::Update> list;
        for (int i = 1; i <= count; ++i) list.push_back(update("p" + std::to_string(i), "1", "2"));
        return list;
    };
    // `all` becomes the full list and `fresh` the new part of it; the difference between the two
    // decides about the line with the total. `vulnerable` is a count from which the findings v1,
    // v2 and so on are made.
    struct Case {
        std::vector<CheckResult::Update> all;
        std::vector<CheckResult::Update> fresh;
        std::vector<CheckResult::ManagerUpdate> managers;
        int vulnerable;
        std::string title;
        std::string body;
        std::string germanBody;
    };
    std::vector<CheckResult::Update> five = updates(5);
    // A single update shows its versions, several show up to three names, and a fourth turns into
    // "…". The total line appears only when some updates are not new: 2 of 7 gives "2 new updates"
    // and a total, while 4 of 4 gives "4 updates available" and none. A vulnerability changes the
    // title and adds its own line.
    const std::vector<Case> cases = {
        {five,
         {update("wget", "1.0", "1.1")},
         {},
         0,
         "Brindlewick",
         "Update available: wget 1.0 → 1.1\n5 updates in total",
         "Update verfügbar: wget 1.0 → 1.1\nInsgesamt 5 Updates"},
        {updates(4),
         updates(4),
         {},
         0,
         "Brindlewick",
         "4 updates available: p1, p2, p3 …",
         "4 Updates verfügbar: p1, p2, p3 …"},
        {updates(3),
         updates(3),
         {},
         0,
         "Brindlewick",
         "3 updates available: p1, p2, p3",
         "3 Updates verfügbar: p1, p2, p3"},
        {updates(7),
         updates(2),
         {},
         0,
         "Brindlewick",
         "2 new updates: p1, p2\n7 updates in total",
         "2 neue Updates: p1, p2\nInsgesamt 7 Updates"},
        {{},
         {},
         {{ManagerKind::brew, "4.0", "4.1"}},
         0,
         "Brindlewick",
         "Homebrew itself: 4.0 → 4.1",
         "Homebrew selbst: 4.0 → 4.1"},
        {{},
         {},
         {{ManagerKind::brew, "4.0", "4.1"}, {ManagerKind::npm, "9", "10"}},
         0,
         "Brindlewick",
         "Package managers with updates: Homebrew, npm (global)",
         "Paketmanager mit Updates: Homebrew, npm (global)"},
        {{}, {}, {}, 1, "Brindlewick – security", "Known vulnerability in v1", "Bekannte Sicherheitslücke in v1"},
        {updates(1),
         updates(1),
         {},
         2,
         "Brindlewick – security",
         "Update available: p1 1 → 2\nKnown vulnerabilities in 2 packages: v1, v2",
         "Update verfügbar: p1 1 → 2\nBekannte Sicherheitslücken in 2 Paketen: v1, v2"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CheckResult result;
        result.updates = c.all;
        result.newUpdates = c.fresh;
        result.managerUpdates = result.newManagerUpdates = c.managers;
        for (int v = 1; v <= c.vulnerable; ++v)
            result.newVulnerable.push_back(
                {"npm:v" + std::to_string(v), "v" + std::to_string(v), "1", AuditReport::Severity::low, {"X"}});
        // The same result is turned into text twice. The language is picked when notification() is
        // called and is not stored in the result.
        L10n::setOverride(AppLanguage::en);
        auto english = UpdateCheck::notification(result);
        // An ASSERT is needed here because the lines below look into the optional.
        ASSERT_TRUE(english) << i;
        EXPECT_EQ(english->title, c.title) << i;
        EXPECT_EQ(english->body, c.body) << i;
        L10n::setOverride(AppLanguage::de);
        auto german = UpdateCheck::notification(result);
        ASSERT_TRUE(german) << i;
        EXPECT_EQ(german->body, c.germanBody) << i;
        // The table holds only the English title, so the German one is checked here for the cases
        // in which vulnerabilities change it.
        if (c.vulnerable) EXPECT_EQ(german->title, "Brindlewick – Sicherheit");
    }
    // Nothing new: no notification, whatever else the result holds.
    CheckResult old;
    // Five known updates and an error line are not enough, because only the lists of new items
    // lead to a notification.
    old.updates = five;
    old.errors = {"npm: failed"};
    EXPECT_FALSE(UpdateCheck::notification(old));
}

TEST(UpdateCheckState, SavedResultsReadBackAndDamagedOnesAreNeverWrittenOver) {
    TempDir dir;
    TestContext test(dir);
    fs::path state = UpdateCheck::defaultStateURL(test.context);
    EXPECT_EQ(state, dir / "config" / "last-check.json");
    // A state file that does not exist gives no result and no exception; this is the situation
    // before the first check.
    EXPECT_FALSE(UpdateCheck::readResult(state));

    CheckResult result;
    result.checkedAt = now;
    result.durationMs = 2500;
    result.updates = {{"brew:wget", ManagerKind::brew, "wget", "1.0", "1.1"}};
    result.newUpdates = result.updates;
    result.notified = true;
    // The scanner gets no adapters because nothing is scanned here; the check is needed only for
    // reading and saving its state.
    SystemScanner scanner({}, ExecutableLocator::fromContext(test.context), PinStore(dir / "pins.json"), test.context);
    UpdateCheck check(scanner, state);
    check.save(result);
    // The whole result is compared, so a field that is lost on the way to the file or back fails
    // here.
    EXPECT_EQ(check.lastResult(), result);
    std::string saved = dir.read("config/last-check.json");
    // The line feeds and the two blanks tie the match to a line of its own at the top level of the
    // indented JSON.
    EXPECT_NE(saved.find("\n  \"checkedAt\": \"2026-03-02T09:00:00Z\",\n"), std::string::npos) << saved;

    EXPECT_FALSE(check.stateError());
    // A damaged file, or a link that leads nowhere, is named and never written over.
    fs::path outside = dir / "elsewhere.json";
    // The first text breaks off, the second is an object with only one of the fields, and the
    // third has the wrong root. "dangling link" is not content but a marker for the branch that
    // creates a link.
    for (const std::string damaged : {"{", "{\"checkedAt\":\"2026-03-02T09:00:00Z\"}", "[]", "dangling link"}) {
        // Removes whatever the round before left, and a link itself rather than its target.
        // Otherwise creating the link would fail on the existing file.
        fs::remove(state);
        if (damaged == "dangling link") {
            fs::create_symlink(outside, state);
        } else {
            dir.write("config/last-check.json", damaged);
        }
        EXPECT_FALSE(check.lastResult()) << damaged;
        // lastResult() only comes back empty, just as readResult() did for the missing file;
        // stateError() is what reports the damage.
        EXPECT_TRUE(check.stateError()) << damaged;
        EXPECT_THROW(check.save(result), FileError) << damaged;
        if (damaged == "dangling link") {
            // The refused save neither replaced the link with a file nor created the file it
            // points to.
            EXPECT_TRUE(fs::is_symlink(state));
            EXPECT_FALSE(fs::exists(outside));
        } else {
            EXPECT_EQ(dir.read("config/last-check.json"), damaged);
        }
    }
    // A link to a result (the user's dotfiles) is read and written through, and stays a link.
    fs::remove(state);
    dir.write("elsewhere.json", "{}");
    fs::create_symlink(outside, state);
    // The link now leads to an existing file with valid JSON, but "{}" is not a result, so the
    // state is still reported as damaged.
    EXPECT_TRUE(check.stateError());
    dir.write("elsewhere.json", saved);
    // The same check object accepts the file once its content is repaired, so the error is worked
    // out afresh on each call and not remembered.
    EXPECT_FALSE(check.stateError());
    EXPECT_EQ(check.lastResult(), result);
    check.save(result);
    EXPECT_TRUE(fs::is_symlink(state));
    // Saving an equal result through the link gives the same bytes as the first save, so the
    // output depends on the result alone.
    EXPECT_EQ(dir.read("elsewhere.json"), saved);
    fs::remove(state);
    // With the link gone there is no file to protect, and save() creates the state file anew.
    check.save(result);
    EXPECT_EQ(check.lastResult(), result);
}
