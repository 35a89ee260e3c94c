/*
 * Runs planned commands through the executor with real shell scripts in a temporary folder, and
 * checks the outcomes, the logged events, the summary and what is left on disk. The fixture's
 * run() is the way in: it passes the commands on, collects the events and keeps the summary of the
 * last run. Events add up over the runs of a test, so a test that looks at a later run clears them
 * first. Root commands meet a fake sudo whose answers can be changed between runs. The removal
 * tests use a hook called before a folder is opened, to swap it or ask for a stop at exactly that
 * moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "TestSupport.hpp"
#include "core/actions/ActionExecutor.hpp"
#include "core/actions/PlanExecution.hpp"
#include "core/actions/RemovalCommand.hpp"
#include "core/util/Stop.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

namespace {

// `dir` has to stay the first member: the test context, the locator and the fake sudo are built
// from it, and members are built in the order they are declared.
struct ActionExecutorTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    ExecutableLocator locator{std::map<std::string, std::string>{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}},
                              std::vector<std::string>{}};
    // sudo -v and sudo -n -v answer with the codes in these files; a run executes what follows "--".
    FakeProgram sudo{dir / "fake", "sudo"};
    std::vector<LogEvent> events;
    // The summary the last run folded its outcomes into.
    ActionSummary recorded;

    void SetUp() override {
        L10n::setOverride(AppLanguage::en);
        // The fake sudo reads these files at each call, so a test changes its answer by writing a
        // new code, even between two runs.
        dir.write("validate-code", "0");
        dir.write("renew-code", "0");
        // The order matters: both checks leave the script before the loop, which would find no
        // "--" in their arguments. For a command the loop drops the words up to and including "--"
        // and executes the rest as the current user, so nothing here really runs as root. A call
        // that begins with -n counts as a renewal whatever follows it.
        sudo.prelude("if [ \"$1\" = -v ]; then exit $(/bin/cat " + shellQuote((dir / "validate-code").string()) +
                     "); fi\n"
                     "if [ \"$1\" = -n ]; then exit $(/bin/cat " +
                     shellQuote((dir / "renew-code").string()) +
                     "); fi\n"
                     "while [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
        test.context.tools.sudo = sudo.path();
        // Temporary files of the executor land in the test's own folder, where the test of the
        // password helper looks for leftovers.
        test.context.environment.set("TMPDIR", dir.path().string());
    }
    // The override is not part of the fixture and would otherwise stay set for the tests that run
    // after this one.
    void TearDown() override { L10n::setOverride(std::nullopt); }

    ActionExecutor executor(AuthMode mode = AuthMode::terminal) {
        return ActionExecutor(test.context, locator, mode, fs::path("/opt/brindlewick"));
    }
    fs::path script(const std::string& name, const std::string& body) {
        auto path = dir.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // The command gets the one argument x and a title made from the file name, such as "Step slow"
    // for bin/slow; tests compare both.
    PlannedCommand command(const fs::path& program, PrivilegeRequirement privilege = PrivilegeRequirement::none,
                           Args ids = {"brew:a"}, ManagerKind manager = ManagerKind::brew) {
        return PlannedCommand{manager,   program,        {"x"},
                              privilege, std::move(ids), "Step " + program.filename().string()};
    }
    // pipx's removal of `paths` in the home folder, each with the identity it has now.
    static PlannedCommand removalOf(const std::vector<fs::path>& paths) {
        // The arguments and the observed paths are filled side by side, so they name the same
        // paths in the same order. A test creates its files before it calls this, and swaps them
        // only afterwards.
        CommandArguments arguments{"-rf", "--"};
        std::vector<ActedPath> actsOn;
        for (const auto& path : paths) {
            arguments.add(Operand::path(path));
            actsOn.push_back(ActedPath::observed(path));
        }
        return PlannedCommand{ManagerKind::pipx,
                              "/bin/rm",
                              arguments,
                              PrivilegeRequirement::none,
                              {"pipx"},
                              "Deleting the files of pipx",
                              actsOn};
    }
    // Runs `commands` the one way the program runs them, each event into `events`, the summary into `recorded`.
    std::vector<CommandOutcome> run(const ActionExecutor& executor, const std::vector<PlannedCommand>& commands,
                                    const ActionExecutor::Log& log = {}, StopToken stop = {}) {
        // A log given by the test replaces the collecting one. Such a log has to push into
        // `events` itself if lines() is to find anything afterwards.
        ActionExecutor::Log into = log;
        if (!into) into = [this](const LogEvent& event) { events.push_back(event); };
        recorded = ActionSummary{};
        return runCommands(executor, commands, into, recorded, std::move(stop));
    }
    std::vector<std::string> lines(LogEvent::Kind kind) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.type == kind && e.line) out.push_back(*e.line);
        return out;
    }
};

TEST_F(ActionExecutorTest, OutputIsLoggedWhileTheCommandStillRuns) {
    // The program prints its second line only after the log has seen the first one.
    fs::path seen = dir / "seen";
    // The wait is bounded to 400 turns of 0.05 seconds, about 20 seconds. If the log gets the
    // first line only at the end, the script prints "late" and the test fails instead of hanging.
    auto slow = script("slow", "echo first\ni=0\nwhile [ ! -e " + shellQuote(seen.string()) +
                                   " ] && [ $i -lt 400 ]; do /bin/sleep 0.05; i=$((i+1)); done\n"
                                   "if [ -e " +
                                   shellQuote(seen.string()) + " ]; then echo second; else echo late; fi");
    auto outcomes = run(executor(), {command(slow)}, [&](const LogEvent& event) {
        events.push_back(event);
        // Opening the stream is enough to create the file the script waits for; the temporary
        // stream closes it again at once.
        if (event.line == std::optional<std::string>("first")) std::ofstream(seen) << "";
    });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(lines(LogEvent::Kind::standardOutput), (Args{"first", "second"}));
    EXPECT_EQ(events.front().type, LogEvent::Kind::progress);
    EXPECT_EQ(events.front().line, "Step slow");
    EXPECT_EQ(events.back().type, LogEvent::Kind::exit);
}

TEST_F(ActionExecutorTest, FailuresBecomeOutcomesAndTheListGoesOn) {
    // This script exits with 0, yet its output holds a text that counts as a failure. The outcome
    // therefore has exit code 0 and still did not succeed.
    auto marker = script("marker", "echo 'Error: Another active Homebrew update process is already in progress.'");
    auto failing = script("failing", "echo broken >&2\nexit 7");
    auto outcomes = run(executor(), {command(marker, PrivilegeRequirement::none, {"brew:a", "brew:b"}),
                                     command(dir / "bin/missing"), command(failing)});
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].exitCode, 0);
    EXPECT_FALSE(outcomes[0].succeeded());
    ASSERT_EQ(outcomes[0].warnings.size(), 1u);
    EXPECT_TRUE(outcomes[0].warnings[0].isFailure);
    // The program does not exist, so no process ran: there is an error but no exit code, unlike
    // the 7 of the script that ran and failed.
    EXPECT_FALSE(outcomes[1].exitCode);
    EXPECT_TRUE(outcomes[1].error);
    EXPECT_EQ(outcomes[2].exitCode, 7);
    // A command with several IDs streams without a package ID.
    for (const auto& e : events)
        if (e.type == LogEvent::Kind::standardOutput) {
            EXPECT_FALSE(e.packageId);
        }
    EXPECT_EQ(lines(LogEvent::Kind::warning).size(), 2u);

    const ActionSummary& summary = recorded;
    // All three commands failed, and the last two carry brew:a like the first, so the ID is listed
    // once. The warning of the command with two IDs is booked on the first of them.
    EXPECT_EQ(summary.failed, (Args{"brew:a", "brew:b"}));
    ASSERT_EQ(summary.warnings.size(), 1u);
    EXPECT_EQ(summary.warnings[0].packageId, "brew:a");
    EXPECT_EQ(summary.warnings[0].remedy->commands, Args{"pgrep -fl brew.rb"});
    EXPECT_EQ(summary.exitCode(), 1);
}

TEST_F(ActionExecutorTest, WithStopAfterFailureTheCommandsAfterAFailedOneDoNotStart) {
    auto failing = script("failing", "exit 3");
    // The script appends to the file, so a second run would leave two lines. That shows whether
    // the third command, which starts the same program, ran.
    auto later = script("later", "echo ran >> " + shellQuote((dir / "later-ran").string()));
    ActionExecutor stopping = executor();
    stopping.stopAfterFailure = true;
    std::vector<PlannedCommand> planned{command(later, PrivilegeRequirement::none, {"fix:a"}),
                                        command(failing, PrivilegeRequirement::none, {"fix:a"}),
                                        command(dir / "bin/later", PrivilegeRequirement::none, {"fix:b"})};
    planned[2].title = "Again";
    auto outcomes = run(stopping, planned);
    // A command that was not started gets no outcome. It turns up in the summary's skipped list
    // instead, under its own ID and with the reason.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(dir.read("later-ran"), "ran\n") << "only the first command ran it";
    // The summary knows the executor stopped after the failure.
    const ActionSummary& summary = recorded;
    // fix:a counts as failed although its first command succeeded: one failure outweighs the
    // success.
    EXPECT_EQ(summary.failed, Args{"fix:a"});
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].packageId, "fix:b");
    EXPECT_EQ(summary.skipped[0].reason, "not run – an earlier command failed");

    // Without the setting the list goes on.
    EXPECT_EQ(run(executor(), planned).size(), 3u);
}

TEST_F(ActionExecutorTest, OutputChecksSeeTheEndOfALongOutput) {
    // The text that marks the failure comes after 7000 other lines, so a check that looked only at
    // the beginning of the output would miss it.
    auto chatty = script("chatty", "i=0\nwhile [ $i -lt 7000 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                                   "echo 'Error: Another active Homebrew update process is already in progress.'");
    auto outcomes = run(executor(), {command(chatty)});
    EXPECT_EQ(lines(LogEvent::Kind::standardOutput).size(), 7001u);
    ASSERT_EQ(outcomes[0].warnings.size(), 1u);
    EXPECT_FALSE(outcomes[0].succeeded());
}

TEST_F(ActionExecutorTest, RootCommandsGoThroughSudoValidatedOnceThenRenewedWithoutAsking) {
    auto root = script("rooted", "echo ran as root");
    auto outcomes =
        run(executor(), {command(root, PrivilegeRequirement::root), command(root, PrivilegeRequirement::root)});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].succeeded() && outcomes[1].succeeded());
    auto calls = sudo.calls();
    ASSERT_EQ(calls.size(), 4u);
    // The first call asks for the password and the third renews without asking; the second and
    // fourth run the commands. Only two words are compared here, because the prompt follows -p.
    EXPECT_EQ(Args(calls[0].begin(), calls[0].begin() + 2), (Args{"-v", "-p"}));
    EXPECT_EQ(calls[1].back(), "x");
    EXPECT_EQ(calls[1][calls[1].size() - 2], root.string());
    EXPECT_EQ(calls[2], (Args{"-n", "-v"}));
    EXPECT_EQ(lines(LogEvent::Kind::standardOutput), (Args{"ran as root", "ran as root"}));

    // An expired cache is asked for again; a failed password check fails the command, not the list.
    dir.write("renew-code", "1");
    // With both codes at 1, neither a renewal nor a new question lets a command through. Each of
    // the two commands then fails with the same message, and none of them counts as cancelled.
    dir.write("validate-code", "1");
    events.clear();
    auto failed =
        run(executor(), {command(root, PrivilegeRequirement::root), command(root, PrivilegeRequirement::root)});
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].error, "Administrator authentication failed.");
    EXPECT_FALSE(failed[1].cancelled);
    EXPECT_EQ(lines(LogEvent::Kind::warning),
              (Args{"Administrator authentication failed.", "Administrator authentication failed."}));
}

TEST_F(ActionExecutorTest, ToolManagedCommandsGetThePasswordHelperOnlyInDialogMode) {
    // Prints the contents of the helper while it still exists. The test could not read it later,
    // as it is deleted when the command ends.
    auto shows = script("shows", "if [ -n \"$SUDO_ASKPASS\" ]; then /bin/cat \"$SUDO_ASKPASS\"; else echo none; fi");
    run(executor(AuthMode::terminal), {command(shows, PrivilegeRequirement::toolManaged)});
    EXPECT_EQ(lines(LogEvent::Kind::standardOutput), Args{"none"});
    events.clear();
    run(executor(AuthMode::dialog), {command(shows, PrivilegeRequirement::toolManaged)});
    EXPECT_EQ(lines(LogEvent::Kind::standardOutput), (Args{"#!/bin/sh", "exec '/opt/brindlewick' askpass \"$@\""}));
    // The helper is gone once the command has ended.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("brindlewick-askpass-", 0), std::string::npos);
}

TEST_F(ActionExecutorTest, AFailureDuringSleepIsTriedOnceMoreExceptAsRoot) {
    auto counter = dir / "count";
    // Each run adds a line and fails, so the lines in the file are the attempts. A second failure
    // must not lead to a third attempt.
    auto flaky = script("flaky", "echo x >> " + shellQuote(counter.string()) + "\nexit 1");
    auto attempts = [&] { return text::splitLines(dir.read("count")).size(); };
    struct Case {
        double slept;
        PrivilegeRequirement privilege;
        size_t attempts;
        std::string warning;
    };
    // The limit is 10 seconds of sleep: 9.9 is not enough, 10 is. The message speaks of at least
    // one minute, so 10 seconds become 1 min, and 150 seconds become 2 min. A root command is not
    // repeated even after 600 seconds.
    const Case cases[] = {
        {9.9, PrivilegeRequirement::none, 1, ""},
        {10, PrivilegeRequirement::none, 2, "The Mac slept for 1 min while this ran – trying once more."},
        {150, PrivilegeRequirement::toolManaged, 2, "The Mac slept for 2 min while this ran – trying once more."},
        {600, PrivilegeRequirement::root, 1, ""},
    };
    for (const auto& c : cases) {
        fs::remove(counter);
        events.clear();
        ActionExecutor sleepy = executor();
        // The meter is a function that returns another one: the outer call begins a measurement,
        // the inner one tells the seconds slept since. Both hold `c` by reference, which lives as
        // long as this turn of the loop.
        sleepy.sleepMeter = [&c] { return [&c] { return c.slept; }; };
        sleepy.retryPause = std::chrono::milliseconds(0);
        run(sleepy, {command(flaky, c.privilege, {"brew:a", "brew:b"})});
        EXPECT_EQ(attempts(), c.attempts) << c.slept;
        auto warnings = lines(LogEvent::Kind::warning);
        EXPECT_EQ(warnings, c.warning.empty() ? Args{} : Args{c.warning}) << c.slept;
        for (const auto& e : events)
            if (e.type == LogEvent::Kind::warning) {
                EXPECT_EQ(e.packageId, "brew:a");
            }
    }
}

TEST_F(ActionExecutorTest, RecordBooksIDsOnceAndListsWhatDidNotRun) {
    auto make = [](Args ids, std::optional<std::int32_t> code, bool cancelled = false) {
        PlannedCommand command{ManagerKind::npm, "/x/npm", {}, PrivilegeRequirement::none, std::move(ids), "t"};
        return CommandOutcome{command, code, std::nullopt, cancelled, {}, std::nullopt};
    };
    // npm:a succeeds twice and must be listed once. npm:b succeeds and then fails, so it belongs
    // to the failed ones alone.
    std::vector<CommandOutcome> outcomes{make({"npm:a", "npm:b"}, 0), make({"npm:b"}, 1), make({"npm:a"}, 0),
                                         make({"npm:c"}, std::nullopt, true)};
    // Two equal warnings without a package ID: both are kept, and each takes the ID of its
    // command, npm:a.
    outcomes[2].warnings = {{std::nullopt, "w", false, std::nullopt}, {std::nullopt, "w", false, std::nullopt}};
    // Even without an ID to book, the cancelled command has to mark the whole summary as
    // cancelled.
    outcomes[3].command.packageIDs = {};
    // npm:d is named twice by the command that did not run and is already in the skipped list,
    // which must still end up with one entry.
    auto notRun = make({"npm:d", "npm:d"}, 0).command;
    notRun.title = "other";
    std::vector<PlannedCommand> planned;
    for (const auto& o : outcomes) planned.push_back(o.command);
    planned.push_back(notRun);
    ActionSummary summary;
    summary.skipped = {{"npm:d", "not run (cancelled)", std::nullopt}};
    ActionSummaries::record(summary, outcomes, planned);
    EXPECT_EQ(summary.succeeded, Args{"npm:a"});
    EXPECT_EQ(summary.failed, Args{"npm:b"});
    EXPECT_TRUE(summary.cancelled);
    // There is a failed package as well, which alone would give 1; the cancellation takes
    // precedence.
    EXPECT_EQ(summary.exitCode(), 4);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.warnings.size(), 2u);
    EXPECT_EQ(summary.warnings[0].packageId, "npm:a");

    EXPECT_TRUE(run(executor(), {}).empty());
    EXPECT_TRUE(events.empty());
}

} // namespace

// A removal of ours works through open folders. A folder swapped for a link at the moment the removal is
// about to open it (the item itself, or a folder below it) leads nowhere: nothing behind the link is
// deleted, the link stays, and the step fails naming the folder. Without a swap everything goes.
TEST_F(ActionExecutorTest, ARemovalNeverFollowsAFolderSwappedForALinkWhileItRuns) {
    fs::path home = test.context.homeDirectory;
    fs::path pipx = home / ".local/pipx";
    fs::path outside = dir / "outside";
    // Built anew for each run, because the observed identity has to belong to the folder that was
    // just created, not to one from an earlier turn.
    auto removal = [&] {
        return PlannedCommand{
            ManagerKind::pipx,          "/bin/rm", CommandArguments{"-rf", "--"}.add(Operand::path(pipx)),
            PrivilegeRequirement::none, {"pipx"},  "Deleting the files of pipx",
            {ActedPath::observed(pipx)}};
    };
    for (const std::string swapped : {".local/pipx", ".local/pipx/venvs"}) {
        // The second turn needs a clean start: the rename to "moved" below would fail if the
        // folder from the first turn were still there.
        fs::remove_all(home);
        fs::remove_all(outside);
        fs::remove_all(dir / "moved");
        dir.write("home/.local/pipx/venvs/black/bin/black", "#!/bin/sh\n");
        dir.write("home/.local/pipx/shared/lib.txt", "x");
        dir.write("outside/venvs/mine/keep.txt", "keep");
        dir.write("outside/shared/lib.txt", "keep");
        events.clear();
        ActionExecutor executor = this->executor();
        bool staged = false;
        executor.removalStep = [&](const fs::path& folder) {
            // The hook is called for other folders too, and the swap must happen once; a second
            // rename of the same path would move the link itself.
            if (folder != home / swapped || staged) return;
            staged = true;
            fs::rename(folder, dir / "moved");
            // The link leads to a folder laid out like the one it replaces, with names such as
            // shared/lib.txt in both. A removal that followed it would find files to delete, so
            // the checks below would notice.
            fs::create_symlink(swapped == ".local/pipx" ? outside : outside / "venvs", folder);
        };
        auto outcomes = run(executor, {removal()});
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(staged) << swapped;
        EXPECT_FALSE(outcomes[0].succeeded()) << swapped;
        ASSERT_TRUE(outcomes[0].error) << swapped;
        // The closing quote belongs to the match: it makes sure the swapped folder itself is
        // named, not one below it.
        EXPECT_TRUE(text::contains(*outcomes[0].error, (home / swapped).string() + "” was replaced by a link"))
            << *outcomes[0].error;
        EXPECT_EQ(dir.read("outside/venvs/mine/keep.txt"), "keep") << swapped;
        EXPECT_EQ(dir.read("outside/shared/lib.txt"), "keep") << swapped;
        EXPECT_TRUE(fs::is_symlink(home / swapped)) << swapped;
    }

    // After the last turn venvs is a link. fs::remove takes away the link and not its target, so
    // the next removal meets ordinary folders only.
    fs::remove(pipx / "venvs");
    ActionExecutor executor = this->executor();
    events.clear();
    auto outcomes = run(executor, {removal()});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeeded()) << outcomes[0].error.value_or("");
    // symlink_status does not follow links, so even a link left behind with no target would count
    // as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(pipx)));
    EXPECT_TRUE(fs::exists(dir / "outside/venvs/mine/keep.txt"));
    EXPECT_EQ(lines(LogEvent::Kind::progress).back(), "$ rm -rf -- " + pipx.string());
}

// A path of a removal that cannot be removed does not keep the removal from its other paths: each is tried,
// each that failed is named (a warning of its own, and all of them in the outcome), and the step fails.
TEST_F(ActionExecutorTest, ARemovalGoesOnWithItsOtherPathsAndNamesEachItCouldNotRemove) {
    fs::path home = test.context.homeDirectory;
    const std::vector<fs::path> paths{home / ".local/pipx", home / "Library/Logs/pipx", home / "Library/Caches/pipx"};
    dir.write("home/.local/pipx/venvs/black/bin/black", "#!/bin/sh\n");
    dir.write("home/Library/Logs/pipx/cmd.log", "x");
    dir.write("home/Library/Caches/pipx/shared/lib.txt", "x");
    dir.write("outside/keep.txt", "keep");
    // The first and the last path each have a folder swapped for a link just before the removal opens it.
    const std::vector<fs::path> swapped{home / ".local/pipx/venvs", home / "Library/Caches/pipx/shared"};
    ActionExecutor executor = this->executor();
    executor.removalStep = [&](const fs::path& folder) {
        if (std::find(swapped.begin(), swapped.end(), folder) == swapped.end()) return;
        // The two folders get different names, moved-venvs and moved-shared, so the second swap
        // does not collide with the first.
        fs::rename(folder, dir / ("moved-" + folder.filename().string()));
        fs::create_symlink(dir / "outside", folder);
    };
    auto outcomes = run(executor, {removalOf(paths)});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].succeeded());
    Args messages;
    for (const auto& folder : swapped)
        messages.push_back("“" + folder.string() +
                           "” was replaced by a link or another file while it was removed – it was left there.");
    EXPECT_EQ(lines(LogEvent::Kind::warning), messages);
    EXPECT_EQ(outcomes[0].error, messages[0] + "\n" + messages[1]);
    EXPECT_FALSE(fs::exists(paths[1])) << "the path between the two that failed is removed";
    EXPECT_TRUE(fs::is_symlink(swapped[0]));
    EXPECT_TRUE(fs::is_symlink(swapped[1]));
    EXPECT_EQ(dir.read("outside/keep.txt"), "keep");
}

// A stop that comes while a removal of several paths walks its first path ends the walk there, before the
// folder it was about to open: that folder is left whole, the path is named as cut off, the later paths are
// left and named, and the step is cut off, so the record says what went.
TEST_F(ActionExecutorTest, AStopDuringARemovalEndsItsWalkAndNamesWhatItLeft) {
    fs::path home = test.context.homeDirectory;
    const std::vector<fs::path> paths{home / ".local/pipx", home / "Library/Logs/pipx", home / "Library/Caches/pipx"};
    dir.write("home/.local/pipx/venvs/black/bin/black", "#!/bin/sh\n");
    dir.write("home/Library/Logs/pipx/cmd.log", "x");
    dir.write("home/Library/Caches/pipx/lib.txt", "x");
    StopSource stop;
    ActionExecutor executor = this->executor();
    executor.removalStep = [&](const fs::path& folder) {
        // The request comes from inside the walk, just before venvs is opened, so the test does
        // not depend on timing.
        if (folder == paths[0] / "venvs") stop.requestStop();
    };
    auto outcomes = run(executor, {removalOf(paths)}, {}, stop.token());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].cancelled);
    EXPECT_FALSE(outcomes[0].succeeded());
    // The path being walked gets a message of its own, while the two that were not begun share
    // one.
    const Args messages{"Cut off: Brindlewick was stopped while it removed “" + paths[0].string() +
                            "” – what was not yet removed of it is still there.",
                        "Cut off: Brindlewick was stopped before it removed “" + paths[1].string() + "”, “" +
                            paths[2].string() + "”."};
    EXPECT_EQ(outcomes[0].error, messages[0] + "\n" + messages[1]);
    EXPECT_EQ(lines(LogEvent::Kind::warning), messages);
    // Nothing is lost in any of the three paths: venvs was not opened, and the other two were not
    // begun.
    EXPECT_EQ(dir.read("home/.local/pipx/venvs/black/bin/black"), "#!/bin/sh\n");
    EXPECT_EQ(dir.read("home/Library/Logs/pipx/cmd.log"), "x");
    EXPECT_EQ(dir.read("home/Library/Caches/pipx/lib.txt"), "x");
}

// A root removal is done by the real rm under sudo, told to stay on the file system of each path in the way
// of the rm it is planned for; either way it is a removal whose paths are looked at again before it starts,
// so a link on the way keeps sudo from being asked at all. The rm of this system removes what it was given.
TEST_F(ActionExecutorTest, ARootRemovalKeepsToItsFileSystemAndIsCheckedBeforeItRuns) {
    fs::path home = test.context.homeDirectory;
    dir.write("outside/pipx/keep.txt", "keep");
    fs::create_directories(home / ".local");
    fs::create_symlink(dir / "outside", home / ".local/link");
    // Unlike removalOf(), this plan brings no observed paths. The refusal below comes from how the
    // path looks now, not from a comparison with an earlier state.
    auto removal = [&](const fs::path& path, RemovalCommand::Flavour flavour) {
        return PlannedCommand{
            ManagerKind::port,          "/bin/rm", RemovalCommand::arguments({Operand::path(path)}, flavour),
            PrivilegeRequirement::root, {"port"},  "Deleting system folders"};
    };
    const std::pair<RemovalCommand::Flavour, Args> flavours[] = {
        {RemovalCommand::Flavour::bsd, {"-rf", "-x", "--"}},
        {RemovalCommand::Flavour::gnu, {"-rf", "--one-file-system", "--"}}};
    for (const auto& [flavour, options] : flavours) {
        SCOPED_TRACE(options[1]);
        fs::path behindLink = home / ".local/link/pipx";
        auto refused = run(executor(), {removal(behindLink, flavour)});
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].error, "“" + (home / ".local/link").string() +
                                        "” is a link or no folder any more – nothing was changed there.");
        // Not even the password check reached sudo, so the user is not asked for a password for a
        // removal that is refused.
        EXPECT_TRUE(sudo.calls().empty());
        EXPECT_EQ(dir.read("outside/pipx/keep.txt"), "keep");
    }

    // Here the real rm is executed through the fake sudo, so the option has to be one that the rm
    // of this system knows.
    auto flavour = RemovalCommand::ofThisSystem();
    fs::path folder = home / "opt-local";
    dir.write("home/opt-local/bin/port", "x");
    auto removed = run(executor(), {removal(folder, flavour)});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].succeeded()) << removed[0].error.value_or("");
    EXPECT_FALSE(fs::exists(folder));
    auto calls = sudo.calls();
    ASSERT_FALSE(calls.empty());
    Args expected{"/bin/rm", "-rf", flavour == RemovalCommand::Flavour::bsd ? "-x" : "--one-file-system", "--",
                  folder.string()};
    // Only the end of the call is compared, since the words before /bin/rm are sudo's own. The
    // size is checked first, because stepping back past the beginning of the call would be
    // undefined.
    ASSERT_GE(calls.back().size(), expected.size());
    EXPECT_EQ(Args(calls.back().end() - static_cast<std::ptrdiff_t>(expected.size()), calls.back().end()), expected);
}
