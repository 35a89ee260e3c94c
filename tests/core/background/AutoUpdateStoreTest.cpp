// The store of packages marked for automatic updating, and the plan of an automatic-update run.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/background/AutoUpdateStore.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Checks the stored set of packages marked for automatic updating, then the plan made from a scan
// and such a set. The store gets its file path and its clock from outside, so the first test can
// move time on, rewrite the file between calls and compare the exact bytes left on disk. The
// second test hands planAutoUpdate a hand-built report and a set of IDs and looks at what is
// planned, what is skipped with a reason and what is left out without a word. The two tests share
// no state; only the `manager:name` form of the IDs links them.
const Date first = *dates::parseISO8601("2026-03-01T08:00:00Z");
const Date second = *dates::parseISO8601("2026-03-02T08:00:00Z");

} // namespace

TEST(AutoUpdateStore, MarksOnceKeepsOrderAndVersionAndNeverWritesOverADamagedFile) {
    TempDir dir;
    TestContext test(dir);
    fs::path file = AutoUpdateStore::defaultURL(test.context);
    EXPECT_EQ(file, dir / "config" / "auto-updates.json");
    // The store's clock reads this variable by reference, so assigning to it later changes the
    // time that the next add records.
    Date clock = first;
    AutoUpdateStore store(file, [&] { return clock; });

    // Nothing to remove: no file, no folder.
    EXPECT_FALSE(store.remove(ManagerKind::brew, "wget"));
    // A remove that finds nothing must not write either, or it would leave a config folder behind
    // for a user who never marked a package.
    EXPECT_FALSE(fs::exists(dir / "config"));
    EXPECT_TRUE(store.entries().empty());

    EXPECT_TRUE(store.add(ManagerKind::npm, "typescript"));
    // With a later time from here on, the entries show which add stamped them: typescript keeps
    // the first day, both brew entries get the second.
    clock = second;
    EXPECT_TRUE(store.add(ManagerKind::brew, "wget"));
    EXPECT_FALSE(store.add(ManagerKind::brew, "wget"));
    EXPECT_TRUE(store.add(ManagerKind::brew, "WGET")); // IDs compare exactly
    auto entries = store.entries();
    ASSERT_EQ(entries.size(), 3u);
    // Entries come sorted by ID, not by time of adding. Upper case sorts before lower case, so
    // "brew:WGET" precedes "brew:wget", and typescript, added first, comes last.
    EXPECT_EQ(entries[0], (AutoUpdateStore::Entry{"brew:WGET", ManagerKind::brew, "WGET", second}));
    EXPECT_EQ(entries[1].id, "brew:wget");
    EXPECT_EQ(entries[2], (AutoUpdateStore::Entry{"npm:typescript", ManagerKind::npm, "typescript", first}));
    EXPECT_EQ(store.ids(), (std::set<std::string>{"brew:WGET", "brew:wget", "npm:typescript"}));
    // The whole text is compared, which fixes the alphabetical key order, the two-space indent and
    // the final line feed along with the values.
    EXPECT_EQ(dir.read("config/auto-updates.json"),
              "{\n  \"packages\": [\n    {\n      \"addedAt\": \"2026-03-02T08:00:00Z\",\n      \"id\": "
              "\"brew:WGET\",\n"
              "      \"identifier\": \"WGET\",\n      \"manager\": \"brew\"\n    },\n    {\n      \"addedAt\": "
              "\"2026-03-02T08:00:00Z\",\n      \"id\": \"brew:wget\",\n      \"identifier\": \"wget\",\n      "
              "\"manager\": \"brew\"\n    },\n    {\n      \"addedAt\": \"2026-03-01T08:00:00Z\",\n      \"id\": "
              "\"npm:typescript\",\n      \"identifier\": \"typescript\",\n      \"manager\": \"npm\"\n    }\n  "
              "],\n"
              "  \"schemaVersion\": 1\n}\n");

    // Hand-written order and another schema version: kept until the next add sorts.
    dir.write(
        "config/auto-updates.json",
        R"({"schemaVersion":2,"packages":[{"id":"npm:b","manager":"npm","identifier":"b","addedAt":"2026-03-01T08:00:00Z"},)"
        R"({"id":"brew:a","manager":"brew","identifier":"a","addedAt":"2026-03-01T08:00:00Z","note":"x"}]})");
    // The same store object returns what was just written by hand, so it reads the file again
    // instead of answering from memory. The order is the file's own, with npm before brew.
    EXPECT_EQ(store.entries()[0].id, "npm:b");
    EXPECT_TRUE(store.remove(ManagerKind::npm, "b"));
    EXPECT_TRUE(store.remove(ManagerKind::brew, "a"));
    // Removing the last entry leaves an empty list rather than no file, and the schema version 2
    // found in the file is kept, not reset to 1.
    EXPECT_EQ(dir.read("config/auto-updates.json"), "{\n  \"packages\": [],\n  \"schemaVersion\": 2\n}\n");

    // One unknown manager damages the whole file; it is never written over.
    const std::string damaged =
        R"({"schemaVersion":1,"packages":[{"id":"brewx:a","manager":"brewx","identifier":"a","addedAt":"2026-03-01T08:00:00Z"}]})";
    // Three kinds of damage: a manager name that is not known, JSON that breaks off, and a date
    // with a fraction of a second in an otherwise valid entry.
    for (
        const std::string& content :
        {damaged, std::string("{"),
         std::string(
             R"({"schemaVersion":1,"packages":[{"id":"brew:a","manager":"brew","identifier":"a","addedAt":"2026-03-01T08:00:00.5Z"}]})")}) {
        dir.write("config/auto-updates.json", content);
        EXPECT_THROW(store.entries(), LocalizedError) << content;
        EXPECT_THROW(store.add(ManagerKind::brew, "wget"), LocalizedError) << content;
        EXPECT_THROW(store.remove(ManagerKind::brew, "a"), LocalizedError) << content;
        // Unlike entries(), ids() does not throw on a damaged file but gives an empty set, so a
        // caller sees no package as marked.
        EXPECT_TRUE(store.ids().empty());
        EXPECT_EQ(dir.read("config/auto-updates.json"), content);
    }
}

namespace {

// The name is also the part of the ID after the colon: package(ManagerKind::brew, "wget", true) is
// matched by the mark "brew:wget".
ManagedPackage package(ManagerKind manager, const std::string& name, bool outdated,
                       ManagedPackage::PinState pin = ManagedPackage::PinState::unpinned, bool privileged = false) {
    return ManagedPackage(manager, name, name, "1.0", "2.0", outdated, pin, ManagedPackage::InstallReason::explicit_,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, privileged, {});
}

ManagerStatus located(ManagerKind kind, const std::string& path) {
    return ManagerStatus(kind, true, path, "1.0", 1, 1, 1, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(AutoUpdatePlan, OnlyMarkedOutdatedUnpinnedPackagesAndNothingThatNeedsAPassword) {
    TempDir dir;
    TestContext test(dir);
    // The skip reason is compared as English text further down, so the language is fixed before
    // the plan is made.
    L10n::setOverride(AppLanguage::en);
    ActionPlanner planner(SystemScanner::defaultAdapters(test.context), ExecutableLocator::fromContext(test.context));
    ScanReport report;
    report.managers = {located(ManagerKind::brew, "/opt/homebrew/bin/brew"),
                       located(ManagerKind::cask, "/opt/homebrew/bin/brew"),
                       located(ManagerKind::port, "/opt/local/bin/port"), located(ManagerKind::npm, "/usr/bin/npm")};
    report.packages = {package(ManagerKind::brew, "wget", true),
                       package(ManagerKind::brew, "jq", true),
                       package(ManagerKind::brew, "curl", true, ManagedPackage::PinState::brindlewick),
                       package(ManagerKind::brew, "git", false),
                       package(ManagerKind::cask, "docker", true, ManagedPackage::PinState::unpinned, true),
                       package(ManagerKind::port, "zlib", true, ManagedPackage::PinState::unpinned, true),
                       package(ManagerKind::npm, "typescript", true)};
    // Each mark stands for one case: curl is pinned, git is up to date, docker and zlib are
    // privileged, and "brew:gone" is not in the report at all. The reverse case is jq, which is
    // outdated but not marked.
    std::set<std::string> marked{"brew:wget", "brew:curl",      "brew:git", "cask:docker",
                                 "port:zlib", "npm:typescript", "brew:gone"};
    ActionPlanner::Plan plan = planAutoUpdate(planner, report, marked);
    std::vector<std::string> planned;
    for (const auto& command : plan.commands) {
        EXPECT_EQ(command.privilege, PrivilegeRequirement::none) << command.title;
        for (const auto& id : command.packageIDs) planned.push_back(id);
    }
    EXPECT_EQ(planned, (std::vector<std::string>{"brew:wget", "npm:typescript"}));
    // A cask whose installer asks for the password (toolManaged) and a MacPorts port updated as root: skipped
    // with the reason, never planned.
    ASSERT_EQ(plan.skipped.size(), 2u);
    EXPECT_EQ(plan.skipped[0].packageId, "cask:docker");
    EXPECT_EQ(plan.skipped[1].packageId, "port:zlib");
    EXPECT_EQ(plan.skipped[1].reason, "needs administrator rights – update it with `brindlewick update port:zlib`");
    // Without marks nothing is planned, even though the report still holds outdated packages.
    EXPECT_TRUE(planAutoUpdate(planner, report, {}).commands.empty());
    L10n::setOverride(std::nullopt);
}
