// The action engine end to end, in processes of their own: the test driver (the tool plus a command that
// runs plan files as an `update`) and the tool itself for `history`, `resume` and `remedy`. The managers
// are fake programs; sudo is a fake at the driver's tool path.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>

#include "ProgramSupport.hpp"
#include "TerminalSupport.hpp"
#include "cli/Entry.hpp"
#include "cli/HistoryCommand.hpp"
#include "cli/ResumeCommand.hpp"
#include "core/history/HistoryStore.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Waits for the driver to end and returns its exit code and both output streams. Tests use it for
// `update --plan`, and runBinary for what the tool does itself; given the same environment, both
// work on the same history and journal.
RunResult runDriver(const Args& arguments, const std::map<std::string, std::string>& environment) {
    return runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, environment);
}

// Gives each test its own directory, scripts and settings, so history and journal files of one
// test cannot reach another. A typical test writes scripts, lists them in a plan, runs the driver
// on it and then asks the tool what was recorded.
struct ActionEngineTest : ::testing::Test {
    TempDir dir;
    // Must stay declared after dir: members are initialized in declaration order, and this
    // initializer reads dir.
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);

    // Writes a shell script under bin/ and makes it executable by its owner. A second call with
    // the same name replaces the body, which the resume test uses to turn a hanging program into
    // one that ends at once.
    fs::path script(const std::string& name, const std::string& body) {
        auto path = dir.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Writes the plan file: each command is (manager, program, privilege, package IDs, title).
    fs::path plan(const std::vector<std::tuple<std::string, fs::path, std::string, Args, std::string>>& commands) {
        // The array is set explicitly so that an empty plan still writes "commands": [] and not a
        // file without the key.
        json document{{"commands", json::array()}};
        // Every command gets the single argument "x", which is why the expected command lines read
        // "$ slow x" or "$ hello x".
        for (const auto& [manager, program, privilege, ids, title] : commands)
            document["commands"].push_back({{"manager", manager},
                                            {"executable", program.string()},
                                            {"arguments", Args{"x"}},
                                            {"privilege", privilege},
                                            {"packageIDs", ids},
                                            {"title", title}});
        // The file name is the same for every plan, so a second call overwrites the first plan:
        // run a plan before writing the next one.
        return dir.write("plan.json", document.dump());
    }
    // The record of a running action. The tests expect it to be gone after a run that ended, even
    // one with failures, and to remain after the driver was killed.
    fs::path journal() const { return dir / "config/running-action.json"; }
};

// Covers three outcomes in one run: a success, a failure known by its output alone, and a failure
// by exit code. The same run is then followed through the events, the history list, the single
// entry and its deletion.
TEST_F(ActionEngineTest, NDJSONStreamExitCodeAndHistory) {
    // The pause makes the two lines arrive at different times; they must still come out as two
    // events in their order.
    auto slow = script("slow", "echo one\n/bin/sleep 0.05\necho two");
    // echo ends with 0, so nothing but the printed text can mark brew:b as failed.
    auto marker = script("marker", "echo 'Error: Another active Homebrew update process is already in progress.'");
    auto failing = script("failing", "echo bad >&2\nexit 3");
    auto file = plan({{"brew", slow, "none", {"brew:a"}, "Updating a (Homebrew)"},
                      {"brew", marker, "none", {"brew:b"}, "Updating b (Homebrew)"},
                      {"npm", failing, "none", {"npm:c"}, "Updating c (npm)"}});
    auto result = runDriver({"update", "--plan", file.string(), "--json", "--yes"}, environment);
    // The run ends with 1 although the failing script ended with 3: the code of a single command
    // is not passed on.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    auto events = ndjsonEvents(result.out);
    ASSERT_FALSE(events.empty());
    const json& last = events.back();
    EXPECT_EQ(last["type"], "result");
    EXPECT_EQ(last["exitCode"], 1);
    EXPECT_EQ(last["summary"]["succeeded"], json(Args{"brew:a"}));
    EXPECT_EQ(last["summary"]["failed"], json(Args{"brew:b", "npm:c"}));
    EXPECT_EQ(last["summary"]["warnings"][0]["remedy"]["commands"], json(Args{"pgrep -fl brew.rb"}));
    Args stdoutLines;
    // The package ID is read with value() and a default because [] on a const JSON object requires
    // the key to exist, and not every event need belong to a package.
    for (const auto& event : events)
        if (event["type"] == "stdout" && event.value("packageId", "") == "brew:a") stdoutLines.push_back(event["line"]);
    EXPECT_EQ(stdoutLines, (Args{"one", "two"}));
    EXPECT_FALSE(fs::exists(journal()));

    auto list = runBinary({"history", "--json"}, environment);
    auto history = BrindlewickJSON::parse(list.out);
    // The three commands of one plan make one entry, not three.
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "update");
    EXPECT_EQ(history["entries"][0]["exitCode"], 1);
    std::string id = history["entries"][0]["id"];

    auto table = runBinary({"history"}, environment);
    // The row names the succeeded packages before the failed ones and ends with the ID, which
    // `history show` takes.
    EXPECT_NE(table.out.find("update   ✓ 1 ✗ 2   brew:a, brew:b, npm:c   " + id), std::string::npos) << table.out;
    auto show = runBinary({"history", "show", id}, environment);
    EXPECT_NE(show.out.find("Result:   1 succeeded, 2 failed, 0 skipped · exit 1\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\nLog\n==> Updating a (Homebrew)\n$ slow x\none\ntwo\n"), std::string::npos) << show.out;
    EXPECT_EQ(runBinary({"history", "show", "20260101-000000-000-00000000"}, environment).err,
              "Error: No history entry 20260101-000000-000-00000000.\n");
    // The order matters: the refused clear must leave the entry in place, as the confirmed one
    // after it still reports one deleted entry.
    EXPECT_EQ(runBinary({"history", "clear"}, environment).exitCode, 3);
    EXPECT_EQ(runBinary({"history", "clear", "--yes"}, environment).out, "✓ 1 entry deleted.\n");
    EXPECT_EQ(runBinary({"history"}, environment).out, "Nothing recorded yet.\n");
}

TEST_F(ActionEngineTest, HumanOutputShowsStepsToolOutputAndSummary) {
    auto hello = script("hello", "echo hello");
    auto failing = script("failing", "echo bad >&2\nexit 3");
    auto file = plan({{"brew", hello, "none", {"brew:a"}, "Say hello"}, {"brew", failing, "none", {"brew:b"}, "Fail"}});
    auto result = runDriver({"update", "--plan", file.string(), "--yes"}, environment);
    EXPECT_EQ(result.exitCode, 1);
    // Titles, command lines, the tools' standard output and the summary go to stdout, while the
    // tools' error output and the exit code line go to stderr. "bad" therefore appears twice: as
    // it was printed, and as the reason in the summary.
    EXPECT_EQ(result.out, "⏺ Say hello\n  ⎿  $ hello x\n     hello\n⏺ Fail\n  ⎿  $ failing x\n\n"
                          "⏺ ✓ 1 succeeded · ✗ 1 failed\n  ⎿  ✗ brew:b: bad\n");
    EXPECT_EQ(result.err, "     bad\n     ✗ exited with code 3\n");
}

TEST_F(ActionEngineTest, ConfirmationDryRunAndEmptyPlans) {
    // Each run of this script appends to the file "ran", so the absence of that file later proves
    // that no command was started.
    auto hello = script("hello", "echo ran >> " + shellQuote((dir / "ran").string()));
    // Both commands name brew:a on purpose: the dry run below must list the package once under
    // "skipped", not twice.
    auto file = plan({{"brew", hello, "none", {"brew:a"}, "Say hello"}, {"brew", hello, "none", {"brew:a"}, "Again"}});
    for (Args extra : {Args{"--json"}, Args{}}) {
        Args arguments{"update", "--plan", file.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto result = runDriver(arguments, environment);
        EXPECT_EQ(result.exitCode, 3);
        if (!extra.empty()) {
            auto events = ndjsonEvents(result.out);
            // The refusal is the sole event and carries both the message and the summary, so a
            // reader of the stream sees no step announced that never ran.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0]["line"], "Confirmation required: pass --yes.");
            // A refused run reports no package as skipped, unlike the dry run below, which gives
            // "dry run" as the reason.
            EXPECT_EQ(events[0]["summary"]["skipped"], json::array());
        } else {
            EXPECT_EQ(result.err, "Confirmation required: pass --yes.\n");
        }
    }
    auto dry = ndjsonEvents(runDriver({"update", "--plan", file.string(), "--dry-run", "--json"}, environment).out);
    // Two commands give a title and a command line each, and the result event makes five; so
    // dry[1] is the first command line and dry[4] the result.
    ASSERT_EQ(dry.size(), 5u);
    EXPECT_EQ(dry[1]["line"], "$ hello x");
    EXPECT_EQ(dry[4]["summary"]["skipped"], BrindlewickJSON::parse(R"([{"packageId":"brew:a","reason":"dry run"}])"));
    EXPECT_FALSE(fs::exists(dir / "ran"));
    // Neither the refused runs nor the dry run leave an entry in the history.
    EXPECT_EQ(BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out)["total"], 0);

    // An empty plan needs no --yes: it ends with 0 before any confirmation is demanded.
    auto empty = plan({});
    auto nothing = runDriver({"update", "--plan", empty.string()}, environment);
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "\n⏺ Nothing to do.\n");
}

TEST_F(ActionEngineTest, PrivilegedCommandsGoThroughSudoAndTheDialogPasswordHelper) {
    FakeProgram sudo(dir / "fake", "sudo");
    // A call that starts with -v or -n succeeds at once. Otherwise everything up to and including
    // "--" is dropped and the rest is executed, so the planned command really runs, but as the
    // current user.
    sudo.prelude("case \"$1\" in -v|-n) exit 0;; esac\nwhile [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
    auto whoami = script("whoami", "echo as root");
    // Prints the file that SUDO_ASKPASS names, which brings the content of the password helper
    // into the output, where the test can look at it.
    auto shows = script("shows", "/bin/cat \"$SUDO_ASKPASS\"");
    environment["BRINDLEWICK_TEST_SUDO"] = sudo.path().string();
    environment["BRINDLEWICK_AUTH"] = "terminal";
    auto rootPlan =
        plan({{"port", whoami, "root", {"port:a"}, "Root"}, {"port", whoami, "root", {"port:b"}, "Root again"}});
    auto result = runDriver({"update", "--plan", rootPlan.string(), "--yes"}, environment);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("     as root\n"), std::string::npos);
    auto calls = sudo.calls();
    // Two root commands need four calls: `-v` first, so that a password is asked for once, the
    // first command, `-n -v`, which checks without prompting whether sudo still lets us in, and
    // the second command with its argument "x" last.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0][0], "-v");
    EXPECT_EQ(calls[2], (Args{"-n", "-v"}));
    EXPECT_EQ(calls[3].back(), "x");

    environment["BRINDLEWICK_AUTH"] = "dialog";
    auto dialogPlan = plan({{"cask", shows, "toolManaged", {"cask:a"}, "Cask"}});
    auto dialog = runDriver({"update", "--plan", dialogPlan.string(), "--yes"}, environment);
    EXPECT_EQ(dialog.exitCode, 0) << dialog.err;
    // The helper hands over to the very program that is running, here the driver, with the command
    // `askpass`; its path is quoted, since it may hold blanks.
    EXPECT_NE(dialog.out.find(std::string("exec '") + BRINDLEWICK_ENGINE_DRIVER + "' askpass"), std::string::npos)
        << dialog.out;
    // The newest entry comes first, so this is the dialog run and not the terminal run before it.
    auto entry = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out)["entries"][0];
    EXPECT_EQ(entry["origin"], "app");
}

TEST_F(ActionEngineTest, AKilledActionIsFoundAndResumed) {
    fs::path pidFile = dir / "hang.pid";
    // exec keeps the process ID, so the number the shell wrote to the file is later that of the
    // sleeping program itself and can be used to kill it.
    auto hang = script("hang", "echo $$ > " + shellQuote(pidFile.string()) + "\nexec /bin/sleep 60");
    auto file = plan({{"brew", hang, "none", {"brew:a"}, "Hanging"}});
    // Started without waiting: runDriver would not return until the script has slept for its 60
    // seconds.
    pid_t driver = startProgram(BRINDLEWICK_ENGINE_DRIVER, {"update", "--plan", file.string(), "--yes"}, environment);
    // Waits up to 20 seconds (2000 times 10 ms) for the script to write its ID. Killing the driver
    // earlier could hit it before the command has started.
    for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pidFile));
    ::kill(driver, SIGKILL);
    // A process ended by a signal is reported as 128 plus its number, here 137. The signal reaches
    // the driver alone, so the script is killed separately afterwards, or it would sleep on.
    EXPECT_EQ(exitCodeOf(driver), 128 + SIGKILL);
    ::kill(std::stoi(dir.read("hang.pid")), SIGKILL);
    // SIGKILL cannot be caught, so the driver had no chance to tidy up; the file it leaves is what
    // `resume` works from.
    ASSERT_TRUE(fs::exists(journal()));

    // Asked of the program that can repeat it (the driver's `update --plan`), resume is offered.
    auto check = runDriver({"resume", "--check"}, environment);
    EXPECT_EQ(check.exitCode, 0);
    auto lines = text::splitLines(check.out);
    ASSERT_GE(lines.size(), 3u) << check.out;
    // rfind with position 0 tests for a prefix; the start time that follows differs from run to
    // run.
    EXPECT_EQ(lines[0].rfind("Cut off (Brindlewick was stopped): Update all, started ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "  $ brindlewick update --plan " + shellQuoteIfNeeded(file.string()) + " --yes");
    EXPECT_EQ(lines[2], "Continue: brindlewick resume · forget: brindlewick resume --discard");
    // Given together with --discard, --check still just reports: the action is there to be resumed
    // below.
    auto checkJSON = BrindlewickJSON::parse(runBinary({"resume", "--check", "--json", "--discard"}, environment).out);
    EXPECT_EQ(checkJSON["arguments"], json(Args{"update", "--plan", file.string(), "--yes"}));
    EXPECT_EQ(checkJSON["restartedSince"], false);
    EXPECT_EQ(checkJSON["pid"], driver);

    // The repeat runs the same command line again in a child: now the program ends at once.
    script("hang", "echo done");
    // No --yes is needed here, as the stored command line already holds it. --json is handed on to
    // the repeated command, so its events arrive on this output.
    auto resumed = runDriver({"resume", "--json"}, environment);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    auto events = ndjsonEvents(resumed.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["summary"]["succeeded"], json(Args{"brew:a"}));
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(runBinary({"resume"}, environment).out, "No action was cut off.\n");
    // With nothing to resume, the JSON form prints null, so that a reader always gets a valid
    // document.
    EXPECT_EQ(runBinary({"resume", "--check", "--json"}, environment).out, "null\n");
}

TEST_F(ActionEngineTest, RemedyRunsItsCommandThroughThePlanRunner) {
    FakeProgram rustup(dir / "bin", "rustup");
    rustup.on("update", {"info: syncing channel updates\n", "", 0});
    auto dry = ndjsonEvents(runBinary({"remedy", "rustup-update", "--dry-run", "--json"}, environment).out);
    // One command gives three events: its title, its command line and the result.
    ASSERT_EQ(dry.size(), 3u);
    EXPECT_EQ(dry[0]["line"], "Updating Rust (rustup update)");
    EXPECT_EQ(dry[1]["line"], "$ rustup update");
    EXPECT_TRUE(rustup.calls().empty());
    EXPECT_EQ(runBinary({"remedy", "rustup-update"}, environment).exitCode, 3);

    auto run = runBinary({"remedy", "rustup-update", "--yes"}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "⏺ Updating Rust (rustup update)\n  ⎿  $ rustup update\n     info: syncing channel updates\n\n"
                       "⏺ ✓ 1 succeeded\n");
    // Exactly one call in total: neither the dry run nor the run refused for lack of --yes started
    // the program.
    EXPECT_EQ(rustup.calls(), std::vector<Args>{Args{"update"}});
    EXPECT_EQ(BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out)["entries"][0]["action"], "fix");

    // A failure marker behind exit code 0 fails the fix and carries its own remedy.
    FakeProgram busy(dir / "bin", "rustup");
    busy.on("update", {"Error: Another active Homebrew update process is already in progress.\n", "", 0});
    auto marked = runBinary({"remedy", "rustup-update", "--yes"}, environment);
    EXPECT_EQ(marked.exitCode, 1);
    EXPECT_NE(marked.out.find("→ Wait until the other Homebrew command has finished"), std::string::npos) << marked.out;

    auto unknown = runBinary({"remedy", "no-such-id"}, environment);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Error: Unknown remedy: no-such-id\n");
    // The ID is shown as it was given: an escape sequence in it is written out, not sent to the terminal.
    auto steering = runBinary({"remedy", "rustup-update\x1b[8m"}, environment);
    EXPECT_EQ(steering.exitCode, 1);
    // Only the escape character is rewritten; "[8m" after it is ordinary text once the ESC is
    // gone.
    EXPECT_EQ(steering.err, "Error: Unknown remedy: rustup-update\\u{1B}[8m\n");
}

TEST(ResumeTest, AddedOptionsGoBeforeAStoredDoubleDash) {
    // The first flag asks for --yes, the second for --json. Behind "--" everything counts as an
    // operand, so an option appended at the end would be taken for a package name.
    EXPECT_EQ(Resume::rerunArguments({"install", "--", "-weird"}, true, true),
              (Args{"install", "--yes", "--json", "--", "-weird"}));
    // The stored "-y" already confirms, so no second --yes is added.
    EXPECT_EQ(Resume::rerunArguments({"update", "-y", "brew:a"}, true, false), (Args{"update", "-y", "brew:a"}));
    EXPECT_EQ(Resume::rerunArguments({"update", "--all"}, false, true), (Args{"update", "--all", "--json"}));
}

// The stored command line is shown by the one quoting rule of command lines (shellJoined), so that it can be
// pasted: a path with a blank comes back in quotes; it was shown bare before.
TEST(ResumeTest, TheStoredCommandLineIsShownQuoted) {
    InterruptedAction action;
    action.arguments = {"import", "/Users/a/My Packs/team.json", "--profile", "it's"};
    std::string text = Resume::describe(action, Environment{});
    // Skips the headline, which holds a time, and compares the rest. In 'it'\''s' the quote is
    // closed, an escaped quote added and the quoting opened again, as a single-quoted shell string
    // cannot hold its own quote.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "  $ brindlewick import '/Users/a/My Packs/team.json' --profile 'it'\\''s'");
}

TEST(HistoryTextTest, ChangesCellShowsFourChangesThenTheRest) {
    HistoryEntry entry;
    EXPECT_EQ(HistoryText::changes(entry), "");
    entry.summary.succeeded = {"npm:a"};
    entry.summary.failed = {"npm:b"};
    // Without recorded changes the cell falls back to the package IDs, succeeded before failed.
    EXPECT_EQ(HistoryText::changes(entry), "npm:a, npm:b");
    for (int i = 0; i < 6; ++i)
        entry.changes.push_back(
            {"brew:p" + std::to_string(i), i == 0 ? std::nullopt : std::optional<std::string>("1"), "2"});
    // Once changes exist they replace the ID list. Of the six, four are written out and "+2"
    // stands for the rest; p0 has no earlier version and shows a dash in its place.
    EXPECT_EQ(HistoryText::changes(entry), "brew:p0 – → 2, brew:p1 1 → 2, brew:p2 1 → 2, brew:p3 1 → 2 +2");
}

// Entries whose files cannot be read are named with their count and files, never folded into "older entries"
// that no --limit would ever show, wherever they lie: within the limit or past it. The exit status says so in
// the text form and with --json alike.
TEST(HistoryCommandTest, UnreadableEntriesAreNamedNotCountedAsOlder) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    // Opened on the directory the tool reads under this environment, so what is saved here is what
    // the child process lists.
    HistoryStore store(dir / "config/history", 1000);
    // Newest first: one good entry, five damaged ones, and a good one older than all of them.
    Date newest = Date{} + std::chrono::hours(24 * 365 * 56);
    for (Date startedAt : {newest, newest - std::chrono::hours(24)}) {
        HistoryEntry good;
        good.startedAt = startedAt;
        good.id = HistoryStore::makeID(good.startedAt);
        good.exitCode = 0;
        good.summary.succeeded = {"brew:x"};
        store.save(good, {});
    }
    std::vector<std::string> damaged;
    for (int i = 1; i <= 5; ++i) {
        // The ID is made from the start time, so the damaged files, one to five hours older than
        // the newest entry, take their place between the two good ones although their content
        // gives no time.
        std::string id = HistoryStore::makeID(newest - std::chrono::hours(i));
        damaged.push_back((dir / "config/history" / (id + ".json")).string());
        dir.write("config/history/" + id + ".json", "{\"id\": broken");
    }
    struct Case {
        std::string limit;
        std::size_t shown;
        std::string older; // the last line, when one says so
    };
    // With limit 10 both good entries are shown and nothing is left over. With limit 1 the older
    // good entry is left, and the line says 1, not 6, as the damaged ones are not counted there.
    for (const Case& c : std::vector<Case>{{"10", 2, ""}, {"1", 1, "1 older entry – use --limit"}}) {
        SCOPED_TRACE("--limit " + c.limit);
        auto listed = runBinary({"history", "--limit", c.limit}, environment);
        EXPECT_EQ(listed.exitCode, 1) << listed.out << listed.err;
        auto lines = text::splitLines(listed.out);
        // A header, the shown entries and perhaps the line about older ones: 1 + 2 + 0 for limit
        // 10 and 1 + 1 + 1 for limit 1.
        EXPECT_EQ(lines.size(), 1 + c.shown + (c.older.empty() ? 0 : 1)) << listed.out;
        if (!c.older.empty()) EXPECT_EQ(lines.back(), c.older) << listed.out;
        if (c.older.empty()) EXPECT_FALSE(text::contains(listed.out, "older entries")) << listed.out;
        EXPECT_EQ(listed.err, "⚠ warning: 5 history entries could not be read: " + text::join(damaged, ", ") + "\n");
        auto asJSON = runBinary({"history", "--limit", c.limit, "--json"}, environment);
        EXPECT_EQ(asJSON.exitCode, 1) << asJSON.out << asJSON.err;
        auto document = BrindlewickJSON::parse(asJSON.out);
        // The total covers the two good and five damaged entries whatever the limit is; "entries"
        // holds just the readable ones shown.
        EXPECT_EQ(document["total"], 7);
        EXPECT_EQ(document["entries"].size(), c.shown);
        EXPECT_EQ(document["unreadable"], json(damaged));
    }
}

// `history clear` asks on a terminal: a no is answered with "Nothing was done." and ends as every declined
// question does, with 0 and the history kept; a yes deletes it.
TEST(HistoryCommandTest, ClearAnsweredNoSaysNothingWasDone) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    HistoryStore store(dir / "config/history", 1000);
    HistoryEntry entry;
    entry.startedAt = Date{} + std::chrono::hours(24 * 365 * 56);
    entry.id = HistoryStore::makeID(entry.startedAt);
    entry.exitCode = 0;
    entry.summary.succeeded = {"brew:x"};
    store.save(entry, {});
    struct Case {
        std::string language, question, answer, said;
        std::int64_t left;
    };
    // The cases share one store with a single entry, so the "y" case must stay last: it deletes
    // what the others expect to find.
    const std::vector<Case> cases = {
        {"en", "Delete the whole history? [y/N]", "n", "Nothing was done.", 1},
        {"de", "Den ganzen Verlauf löschen? [j/N]", "n", "Nichts wurde getan.", 1},
        {"en", "Delete the whole history? [y/N]", "y", "✓ 1 entry deleted.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + " " + c.answer);
        auto env = environment;
        env["BRINDLEWICK_LANG"] = c.language;
        // The question needs a terminal: without one, `history clear` ends with 3, as the first
        // test of the fixture shows.
        auto cleared = runBinaryOnTerminal({"history", "clear"}, env, {{c.question, c.answer}});
        EXPECT_EQ(cleared.exitCode, 0) << cleared.out;
        // The terminal echoes the typed answer behind the question and turns each line feed into
        // CR LF, hence "\r\n" in the expected text.
        EXPECT_TRUE(text::contains(cleared.out, c.question + " " + c.answer + "\r\n" + c.said + "\r\n")) << cleared.out;
        EXPECT_EQ(store.list(std::nullopt, std::nullopt).total, c.left);
    }
}

// The versions of a recorded change are the managers' words: shown, they cannot steer the terminal (an OSC
// title sequence and a bell in a version are dropped, the version's own text stays).
TEST(HistoryCommandTest, ShownVersionsCannotSteerTheTerminal) {
    TempDir dir;
    HistoryStore store(dir / "config/history", 1000);
    HistoryEntry entry;
    entry.startedAt = Date{} + std::chrono::hours(24 * 365 * 56);
    entry.id = HistoryStore::makeID(entry.startedAt);
    entry.exitCode = 0;
    entry.summary.succeeded = {"brew:wget"};
    // The store is given the raw sequences: one that sets the window title and ends with a bell,
    // and one that clears the screen. Cleaning is thus tested where the entry is shown.
    entry.changes = {{"brew:wget", "1.24.4\x1b]0;owned\x07", "1.24.5\x1b[2J"}};
    store.save(entry, {});
    auto shown = runBinary({"history", "show", entry.id}, isolatedEnvironment(dir));
    EXPECT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    EXPECT_TRUE(text::contains(shown.out, "brew:wget  1.24.4")) << shown.out;
    // find_first_of looks for either character, so one ESC or one bell anywhere in the output
    // fails the test.
    EXPECT_EQ(shown.out.find_first_of("\x1b\x07"), std::string::npos) << shown.out;
}

TEST(HistoryCommandTest, ListLimitsAndCountsOlderEntries) {
    TempDir dir;
    // Here the command runs inside the test process. Its output gathers in test.out, which must be
    // emptied before each further call, or old lines would be counted again.
    TestContext test(dir);
    test.context.environment.set("TZ", "UTC");
    test.context.environment.set("LC_ALL", "C.UTF-8");
    HistoryStore store(dir / "config/history", 1000);
    // Entries lie one hour apart and the last one saved is the newest, so the entry from the app
    // (i = 2) must be the first row.
    for (int i = 0; i < 3; ++i) {
        HistoryEntry entry;
        entry.startedAt = Date{} + std::chrono::hours(24 * 365 * 56 + i);
        entry.id = HistoryStore::makeID(entry.startedAt);
        entry.origin = i == 2 ? "app" : "terminal";
        entry.exitCode = 0;
        entry.summary.succeeded = {"brew:x"};
        store.save(entry, {});
    }
    EXPECT_EQ(runBrindlewick(test.context, {"history", "--limit", "2"}), 0);
    auto lines = text::splitLines(test.out.str());
    // A header, two entries and the line about the one left out; lines[1] is therefore the newest
    // entry.
    ASSERT_EQ(lines.size(), 4u) << test.out.str();
    EXPECT_NE(lines[1].find("update (App)   ✓ 1"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[3], "1 older entry – use --limit");
    test.out.str("");
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    EXPECT_EQ(runBrindlewick(test.context, {"history", "--limit", "1"}), 0);
    EXPECT_EQ(text::splitLines(test.out.str()).back(), "2 ältere Einträge – mit --limit zeigen");
    test.context.environment.set("BRINDLEWICK_LANG", "en");

    // For one package only its own entries count as older: none of the three above names brew:y.
    HistoryEntry other;
    other.startedAt = Date{} + std::chrono::hours(24 * 365 * 55);
    other.id = HistoryStore::makeID(other.startedAt);
    other.exitCode = 0;
    other.summary.succeeded = {"brew:y"};
    store.save(other, {});
    // Counted over the whole history, both packages would report 3 older entries, as four are
    // stored and one is shown. Counted per package, brew:y has none left and brew:x has 3 - 1 = 2.
    for (const auto& [package, older] : std::vector<std::pair<std::string, std::string>>{
             {"brew:y", ""}, {"brew:x", "2 older entries – use --limit"}}) {
        test.out.str("");
        EXPECT_EQ(runBrindlewick(test.context, {"history", "--package", package, "--limit", "1"}), 0);
        auto listed = text::splitLines(test.out.str());
        ASSERT_EQ(listed.size(), older.empty() ? 2u : 3u) << test.out.str();
        if (!older.empty()) EXPECT_EQ(listed.back(), older);
    }
    test.out.str("");
    EXPECT_EQ(runBrindlewick(test.context, {"history", "--limit", "0"}), 0);
    EXPECT_EQ(test.out.str(), "Nothing recorded yet.\n");
    // A name without a manager prefix such as "brew:" ends with 64, the usual code for wrong
    // usage, and not with an empty list.
    EXPECT_EQ(runBrindlewick(test.context, {"history", "--package", "nope"}), 64);
}

} // namespace
