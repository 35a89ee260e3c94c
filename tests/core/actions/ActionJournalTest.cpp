/*
 * Tests how the journal of a running action is written, read back and removed. begin() stores the
 * arguments, pid and start time as JSON in running-action.json, end() deletes that file for the
 * pid it names, and interrupted() turns a leftover file into a report of a cut-off action. The
 * tests give interrupted() the boot time and a probe for live processes, so its answers don't
 * depend on the machine. Each test that touches the disk works in a temporary directory of its
 * own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TestSupport.hpp"
#include "core/actions/ActionJournal.hpp"
#include "core/util/TextFiles.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The text must be a valid ISO 8601 date: the optional is dereferenced without a check.
Date journalDate(const char* text) { return *dates::parseISO8601(text); }

TEST(ActionJournal, KnowsWhichCommandLinesAreResumable) {
    // `stored` is the argument list a later resume would run; nullopt marks a command line that is
    // not resumable.
    struct Case {
        Args arguments;
        std::optional<Args> stored;
    };
    // Output flags such as --json and --compact are dropped, while -y and --yes stay. The command
    // word must come first and match in case, so `--json update` and `Update` give nothing. Only
    // the exact word --dry-run blocks: `--dry-run=false` is kept as it stands.
    const Case cases[] = {
        {{"update", "--all", "--json", "--yes"}, Args{"update", "--all", "--yes"}},
        {{"install", "--compact", "brew:wget", "-y"}, Args{"install", "brew:wget", "-y"}},
        {{"managers", "install", "pipx"}, Args{"managers", "install", "pipx"}},
        {{"cleanup"}, Args{"cleanup"}},
        {{"update-managers", "--json"}, Args{"update-managers"}},
        {{"managers", "list"}, std::nullopt},
        {{"managers"}, std::nullopt},
        {{"install", "--dry-run", "brew:wget"}, std::nullopt},
        {{"update", "-h"}, std::nullopt},
        {{"cleanup", "--help"}, std::nullopt},
        {{"update", "--version"}, std::nullopt},
        {{}, std::nullopt},
        {{"--json", "update"}, std::nullopt},
        {{"Update"}, std::nullopt},
        {{"update", "--dry-run=false"}, Args{"update", "--dry-run=false"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionJournal::resumableArguments(c.arguments), c.stored) << ::testing::PrintToString(c.arguments);
}

TEST(ActionJournal, BeginWritesTheRecordAndEndRemovesOnlyItsOwn) {
    TempDir dir;
    // Neither directory exists yet, so begin() has to create both levels.
    ActionJournal journal(dir / "config" / "nested");
    journal.begin({"update", "--all"}, 4242, journalDate("2026-11-07T09:30:12Z"));
    EXPECT_EQ(dir.read("config/nested/running-action.json"),
              "{\n  \"arguments\": [\n    \"update\",\n    \"--all\"\n  ],\n  \"pid\": 4242,\n"
              "  \"restartedSince\": false,\n  \"startedAt\": \"2026-11-07T09:30:12Z\"\n}");

    journal.end(1); // another process: the file stays
    EXPECT_TRUE(fs::exists(journal.url()));
    journal.end(4242);
    EXPECT_FALSE(fs::exists(journal.url()));
    journal.end(4242); // without a file nothing happens
    journal.discard();
}

TEST(ActionJournal, BeginNeverReplacesTheJournalOfAnotherActionOnlyItsRepeat) {
    TempDir dir;
    ActionJournal journal(dir.path());
    ASSERT_TRUE(journal.begin({"update", "--all"}, 10, journalDate("2026-11-07T09:30:12Z")));
    // Keeps the journal of pid 10 as text, so that each case below starts from the same file
    // whatever the case before wrote.
    std::string cutOff = dir.read("running-action.json");
    struct Case {
        Args arguments;
        std::int32_t pid;
        bool replaces;
    };
    // Sharing the word `update` is not enough: `update brew:x` differs from `update --all` in its
    // target. An added --yes still counts as the same action.
    const Case cases[] = {
        {{"install", "brew:wget"}, 11, false},
        {{"update", "brew:x"}, 11, false},
        {{"update", "--all", "--yes"}, 11, true}, // the repeat `resume --yes` starts
        {{"update", "--all"}, 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        dir.write("running-action.json", cutOff);
        EXPECT_EQ(journal.begin(c.arguments, c.pid, journalDate("2026-11-08T09:30:12Z")), c.replaces);
        // Without a boot time and with every process reported gone, whatever journal is on disk
        // gets reported; its pid tells whether 10 or the new process owns it.
        auto now = journal.interrupted(std::nullopt, [](std::int32_t) { return false; });
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pid, c.replaces ? c.pid : 10);
    }
    // A damaged journal is named by resume, never written over.
    dir.write("running-action.json", "not json");
    EXPECT_FALSE(journal.begin({"update"}, 13, journalDate("2026-11-08T09:30:12Z")));
    EXPECT_EQ(dir.read("running-action.json"), "not json");
}

TEST(ActionJournal, ADamagedJournalIsNoJournalAndStaysOnDisk) {
    TempDir dir;
    ActionJournal journal(dir.path());
    // The second text lacks startedAt, the third has fractional seconds, which the reader refuses.
    const std::string damaged[] = {
        "not json",
        R"({"arguments":["update"],"pid":7,"restartedSince":false})",
        R"({"arguments":["update"],"pid":7,"restartedSince":false,"startedAt":"2026-11-07T09:30:12.5Z"})",
    };
    for (const auto& text : damaged) {
        dir.write("running-action.json", text);
        EXPECT_EQ(journal.interrupted(std::nullopt, [](std::int32_t) { return false; }), std::nullopt) << text;
        // Pid 7 matches the one in the last two texts, yet the file stays because it does not read
        // as a journal.
        journal.end(7);
        EXPECT_EQ(dir.read("running-action.json"), text);
    }
}

TEST(ActionJournal, ReportsTheCutOffAction) {
    TempDir dir;
    ActionJournal journal(dir.path());
    journal.begin({"install", "brew:wget"}, 99, journalDate("2026-11-07T09:30:12Z"));
    auto running = [](std::int32_t) { return true; };
    auto gone = [](std::int32_t) { return false; };

    struct Case {
        std::optional<Date> boot;
        bool alive;
        std::optional<bool> restartedSince; // nothing: not reported
    };
    // The action started at 09:30:12. A boot at 10:00 is later, so its process cannot have
    // survived; after a boot at 09:00 the pid decides.
    const Case cases[] = {
        {journalDate("2026-11-07T10:00:00Z"), true, true}, // rebooted since: reported even though the pid runs now
        {journalDate("2026-11-07T09:00:00Z"), true, std::nullopt},
        {journalDate("2026-11-07T09:00:00Z"), false, false},
        {std::nullopt, true, std::nullopt}, // no boot time: only the process decides
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // The two lambdas have different types, so one is converted to std::function to give the
        // conditional a common type.
        auto found = journal.interrupted(c.boot, c.alive ? std::function<bool(std::int32_t)>(running) : gone);
        ASSERT_EQ(found.has_value(), c.restartedSince.has_value());
        if (found) {
            EXPECT_EQ(found->restartedSince, *c.restartedSince);
            EXPECT_EQ(found->arguments, (Args{"install", "brew:wget"}));
            EXPECT_EQ(found->pid, 99);
        }
    }
    EXPECT_TRUE(fs::exists(journal.url())) << "reading never removes the journal";
}

TEST(ActionJournal, AProcessCountsAsRunningWhenItExistsOrIsSomeoneElses) {
    EXPECT_TRUE(ActionJournal::isRunning(static_cast<std::int32_t>(::getpid())));
    EXPECT_TRUE(ActionJournal::isRunning(1)); // init: EPERM for others, running for root
    // Positive as an int32, but far above the pids that systems hand out.
    EXPECT_FALSE(ActionJournal::isRunning(0x7ffffff0));
}

// An action must not start without its journal: a journal that cannot be written is the caller's error.
TEST(ActionJournal, AJournalThatCannotBeWrittenIsAnError) {
    TempDir dir;
    dir.write("file", "x");
    // `file` is a regular file, so no directory can be created beneath it.
    ActionJournal journal(dir / "file" / "config");
    EXPECT_THROW(journal.begin({"update"}, 1, journalDate("2026-11-07T09:30:12Z")), FileError);
    // With no journal written, end() must neither throw nor touch the file in the way.
    journal.end(1);
    EXPECT_EQ(dir.read("file"), "x");
}

} // namespace
} // namespace brindlewick
