// Files the tool reads from a path are regular files of a bounded size: a FIFO, a device or a huge file is
// that file's error, named, and never hangs the tool or fills its memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The tool under a short deadline, so that a regression shows as a failure instead of a hung test run.
RunResult runWithDeadline(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env) {
    return runBinary(arguments, env, "", std::chrono::seconds(30));
}

void makeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

} // namespace

TEST(BoundedReads, PackfilesThatAreNoRegularFileOrTooLargeAreNamedErrors) {
    TempDir dir;
    auto env = isolatedEnvironment(dir);
    fs::path fifo = dir / "pack.fifo";
    makeFifo(fifo);
    fs::path sparse = dir / "huge.json";
    {
        int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0); // 2 GB of nothing, taking no disk
        ::close(fd);
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"import", fifo.string(), "--dry-run"}, fifo.string(), "not a regular file"},
        {{"import", "/dev/zero", "--dry-run"}, "/dev/zero", "not a regular file"},
        {{"import", sparse.string(), "--dry-run"}, sparse.string(), "larger than 64 MB"},
        {{"compare", fifo.string()}, fifo.string(), "not a regular file"},
    };
    for (const auto& c : cases) {
        RunResult result = runWithDeadline(c.arguments, env);
        SCOPED_TRACE(c.arguments.front() + " " + c.file);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(text::contains(result.err, c.file)) << result.err;
        EXPECT_TRUE(text::contains(result.err, c.reason)) << result.err;
    }
}

TEST(BoundedReads, AFifoInTheConfigurationFolderIsThatStoresErrorInBothLanguages) {
    TempDir dir;
    auto env = isolatedEnvironment(dir);
    fs::path pins = dir / "config" / "pins.json";
    makeFifo(pins);
    RunResult english = runWithDeadline({"pins"}, env);
    EXPECT_EQ(english.exitCode, 1) << english.out << english.err;
    EXPECT_TRUE(text::contains(english.err, pins.string() + ": not a regular file")) << english.err;

    env["BRINDLEWICK_LANG"] = "de";
    RunResult german = runWithDeadline({"pins"}, env);
    EXPECT_EQ(german.exitCode, 1);
    EXPECT_TRUE(text::contains(german.err, pins.string() + " nicht möglich: keine gewöhnliche Datei")) << german.err;
}

TEST(BoundedReads, ADamagedJournalIsNamedByResumeAndCanBeDiscarded) {
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "broken JSON");
        TempDir dir;
        auto env = isolatedEnvironment(dir);
        fs::path journal = dir / "config" / "running-action.json";
        if (fifo)
            makeFifo(journal);
        else
            dir.write("config/running-action.json", "{broken");
        RunResult check = runWithDeadline({"resume", "--check"}, env);
        EXPECT_EQ(check.exitCode, 1) << check.out;
        EXPECT_TRUE(
            text::contains(check.err, "The journal of the running action “" + journal.string() + "” could not be read"))
            << check.err;
        EXPECT_TRUE(text::contains(check.err, "Remove it with: brindlewick resume --discard")) << check.err;
        RunResult discard = runWithDeadline({"resume", "--discard"}, env);
        EXPECT_EQ(discard.exitCode, 0) << discard.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
    }
}

// A folder where the journal belongs is no journal of ours: `resume --discard` names it, says what to do and
// fails, and what the folder holds stays.
TEST(BoundedReads, AFolderInPlaceOfTheJournalIsNeverSaidToBeForgotten) {
    TempDir dir;
    auto env = isolatedEnvironment(dir);
    fs::path journal = dir / "config" / "running-action.json";
    dir.write("config/running-action.json/notes.txt", "mine\n");
    RunResult discard = runWithDeadline({"resume", "--discard"}, env);
    EXPECT_EQ(discard.exitCode, 1) << discard.out << discard.err;
    EXPECT_EQ(discard.out, "");
    EXPECT_EQ(discard.err, "Error: The journal “" + journal.string() +
                               "” could not be removed (it is a folder, not a journal of Brindlewick). Nothing was "
                               "forgotten; move it out of the way yourself, then run: brindlewick resume --check\n");
    EXPECT_EQ(dir.read("config/running-action.json/notes.txt"), "mine\n");
}

// With a folder where the journal belongs, the advice is one that acts: `resume --discard` leaves a folder, so
// every action and `resume` name the path and say to move it out of the way, in both languages.
TEST(BoundedReads, AFolderInPlaceOfTheJournalIsAdvisedToBeMovedNotDiscarded) {
    TempDir dir;
    auto env = isolatedEnvironment(dir);
    fs::path journal = dir / "config" / "running-action.json";
    dir.write("config/running-action.json/notes.txt", "mine\n");
    std::string path = journal.string();
    struct Case {
        std::vector<std::string> arguments;
        std::string language;
        std::string advice;
    };
    const std::string english = "Error: The journal of the running action “" + path +
                                "” could not be read (Could not "
                                "access " +
                                path + ": is a folder).";
    const std::string german = "Error: Die Journaldatei der laufenden Aktion „" + path +
                               "“ konnte nicht gelesen "
                               "werden (Zugriff auf " +
                               path + " nicht möglich: ist ein Ordner).";
    const std::string notStarted = " Nothing was started; move it out of the way yourself, then try again.\n";
    const std::string nichtGestartet = " Nichts wurde gestartet; räume sie selbst beiseite, dann erneut versuchen.\n";
    const std::vector<Case> cases = {
        {{"install", "brew:x", "--yes"}, "en", english + notStarted},
        {{"update", "--all", "--yes"}, "en", english + notStarted},
        {{"install", "brew:x", "--yes"}, "de", german + nichtGestartet},
        {{"resume"}, "en", english + " Move it out of the way yourself.\n"},
        {{"resume", "--check"}, "en", english + " Move it out of the way yourself.\n"},
        {{"resume"}, "de", german + " Räume sie selbst beiseite.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::join(c.arguments, " ") + " (" + c.language + ")");
        env["BRINDLEWICK_LANG"] = c.language;
        RunResult refused = runWithDeadline(c.arguments, env);
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        EXPECT_EQ(refused.err, c.advice);
    }
    EXPECT_EQ(dir.read("config/running-action.json/notes.txt"), "mine\n");
}

// A journal written by hand is titled by what it holds, never by a command it does not hold; and since `resume`
// refuses to repeat a removal of a manager, `resume --check` offers only to forget it, with the refusal.
TEST(BoundedReads, AJournalIsTitledByWhatItHolds) {
    TempDir dir;
    auto env = isolatedEnvironment(dir);
    dir.write("config/running-action.json",
              R"({"arguments":["managers","remove","pipx","-y"],"pid":2147480001,"restartedSince":false,)"
              R"("startedAt":"2026-11-07T09:30:12Z"})");
    RunResult check = runWithDeadline({"resume", "--check"}, env);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(text::startsWith(check.out, "Cut off (")) << check.out;
    EXPECT_TRUE(text::contains(check.out, "): managers remove pipx -y, started ")) << check.out;
    EXPECT_FALSE(text::contains(check.out, "Install package managers")) << check.out;
    const std::string refusal = "The interrupted action cannot be resumed: “managers” is not part of a command "
                                "that can be resumed.";
    auto lines = text::splitLines(check.out);
    ASSERT_EQ(lines.size(), 4u) << check.out;
    EXPECT_EQ(lines[2], refusal);
    EXPECT_EQ(lines[3], "Forget it: brindlewick resume --discard");
    RunResult resumed = runWithDeadline({"resume", "--yes"}, env);
    EXPECT_EQ(resumed.exitCode, 1);
    EXPECT_EQ(resumed.err, "Error: " + refusal + "\n");
    env["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(text::splitLines(runWithDeadline({"resume", "--check"}, env).out).back(),
              "Vergessen: brindlewick resume --discard");
}
