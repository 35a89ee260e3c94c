/*
 * Runs commands with administrator rights through a fake osascript, so that no dialog appears, and
 * checks the script files this needs. The runner puts a script, a log and a status file in a
 * folder under TMPDIR; osascript is handed the script, the log's lines come back as stdout events
 * and the status as the exit event. The first tests check those files and their quoting alone. The
 * others use DialogBench, which gives TMPDIR a folder of its own, so a workspace left behind after
 * a run is noticed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "TestSupport.hpp"
#include "core/macos/AppleScript.hpp"
#include "core/privileges/AdminWorkspace.hpp"
#include "core/privileges/AskpassHelper.hpp"
#include "core/privileges/PrivilegeError.hpp"
#include "core/privileges/PrivilegedRunner.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

unsigned dialogFileMode(const fs::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::vector<fs::path> workspaces(const TempDir& tmp) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp.path())) found.push_back(entry.path());
    return found;
}

// A fake osascript: logs its arguments, then runs the script it was given (argument 7) as the current user,
// the way the real one does after the dialog, unless `behaviour` says otherwise.
struct DialogBench {
    TempDir dir;
    TempDir tmp;
    TestContext test{dir};
    ExecutableLocator locator{std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                              std::vector<std::string>{}};
    DialogBench() {
        test.context.environment.set("TMPDIR", tmp.path().string());
        test.context.environment.set("PATH", "/usr/bin:/bin");
        // Nothing exists at this path until osascript() is called or a test puts its own fake
        // there; the missing-program case depends on that.
        test.context.tools.osascript = dir / "fake/osascript";
    }
    void osascript(const std::string& behaviour) {
        FakeProgram fake(dir / "fake", "osascript");
        fake.prelude(behaviour);
    }
    PrivilegedRunner runner() {
        ProcessRunner processes(std::map<std::string, std::string>{{"HOMEBREW_X", "it's"}},
                                ProcessRunner::Duration(20));
        processes.killGrace = ProcessRunner::Duration(0.3);
        return PrivilegedRunner(processes, locator, test.context);
    }
    fs::path script(const std::string& name, const std::string& body) {
        auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

struct Outcome {
    std::vector<std::string> events;
    std::string error;
};

// Flattens the stream to texts such as "stdout one" or "exit 2". A PrivilegeError thrown by next()
// ends the reading but keeps the events seen before it, so a test can compare both; other
// exceptions pass through. An empty error means the stream ended by itself.
Outcome drain(EventStream stream) {
    Outcome outcome;
    try {
        while (auto event = stream.next()) {
            std::string text = rawValue(event->type);
            if (event->line) text += " " + *event->line;
            if (event->exitCode) text += " " + std::to_string(*event->exitCode);
            outcome.events.push_back(text);
        }
    } catch (const PrivilegeError& error) {
        outcome.error = error.english();
    }
    return outcome;
}

} // namespace

TEST(AdminWorkspaceTest, ScriptQuotesEveryWordAndSkipsOddNames) {
    // A quote inside a word closes the quoting, adds an escaped quote and opens it again, while
    // $HOME stays literal. A variable's name stands outside the quotes, so BAD;rm would start a
    // command and is left out. The status line has to follow the command directly, as $? holds the
    // last exit code.
    EXPECT_EQ(AdminWorkspace::script("/opt/local/bin/port", {"install", "it's $HOME"},
                                     {{"PATH", "/usr/bin"}, {"A_B", "x'y"}, {"BAD;rm", "z"}}, "/t/output.log",
                                     "/t/status"),
              "#!/bin/sh\ncd /\nexport A_B='x'\\''y'\nexport PATH='/usr/bin'\n"
              "'/opt/local/bin/port' 'install' 'it'\\''s $HOME' >> '/t/output.log' 2>&1 < /dev/null\n"
              "echo $? > '/t/status'");
    EXPECT_EQ(AdminWorkspace::script("/x", {}, {}, "/l", "/s"),
              "#!/bin/sh\ncd /\n\n'/x' >> '/l' 2>&1 < /dev/null\necho $? > '/s'");
}

TEST(AdminWorkspaceTest, ReadsTheStatusFile) {
    TempDir tmp;
    AdminWorkspace workspace(tmp.path(), "/x", {}, {});
    EXPECT_EQ(dialogFileMode(workspace.directory()), 0700u);
    EXPECT_EQ(dialogFileMode(workspace.scriptPath()), 0700u);
    EXPECT_EQ(dialogFileMode(workspace.logPath()), 0644u);
    EXPECT_EQ(workspace.readStatus(), std::nullopt);
    // Blanks around the number and a sign are accepted. Empty text, a second number and
    // 99999999999, beyond the int32 limit of 2147483647, give no status rather than 0, which would
    // read as success.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{{" 0\n", 0},
                                                                                 {"2\n", 2},
                                                                                 {"-1", -1},
                                                                                 {"+7", 7},
                                                                                 {"abc\n", std::nullopt},
                                                                                 {"", std::nullopt},
                                                                                 {"99999999999", std::nullopt},
                                                                                 {"1 2", std::nullopt}};
    for (const auto& [content, status] : cases) {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before readStatus opens it.
        std::ofstream(workspace.statusPath()) << content;
        EXPECT_EQ(workspace.readStatus(), status) << content;
    }
    workspace.remove();
    EXPECT_FALSE(fs::exists(workspace.directory()));
}

TEST(AskpassHelperTest, ScriptStartsTheToolEvenWithAQuoteInItsPath) {
    TempDir dir;
    // Prints a bar after each argument to show where it ends: the prompt with its blanks must
    // arrive as a single one, behind the word askpass.
    auto tool = dir.write("it's here/brindlewick", "#!/bin/sh\nprintf '%s|' \"$@\"\n");
    ::chmod(tool.c_str(), 0755);
    AskpassHelper helper(dir.path(), tool);
    EXPECT_EQ(AskpassHelper::script(tool),
              "#!/bin/sh\nexec '" + dir.path().string() + "/it'\\''s here/brindlewick' askpass \"$@\"");
    EXPECT_EQ(helper.directory().filename().string().rfind("brindlewick-askpass-", 0), 0u);
    EXPECT_EQ(dialogFileMode(helper.directory()), 0700u);
    EXPECT_EQ(dialogFileMode(helper.scriptPath()), 0700u);
    ProcessRunner runner(std::map<std::string, std::string>{}, ProcessRunner::Duration(10));
    EXPECT_EQ(runner.run(helper.scriptPath(), {"[sudo] password for me: "}).stdoutString(),
              "askpass|[sudo] password for me: |");
    helper.remove();
    EXPECT_FALSE(fs::exists(helper.directory()));
}

TEST(AdministratorDialogTest, RunsTheCommandAndFollowsItsLog) {
    DialogBench bench;
    // The fake itself ends with 0, so the exit 2 expected below has to come from the status file
    // the script wrote.
    bench.osascript("/bin/sh \"$7\"; exit 0");
    auto command = bench.script("cmd", "printf 'one\\n'; printf 'two\\n' >&2; printf '%s\\n' \"$@\"; "
                                       "printf '%s\\n' \"$HOMEBREW_X\"; printf 'a\\rb'; exit 2");
    PrivilegedCommand planned{command, {"it's", "a b", "$HOME"}, ManagerKind::port, {"port:x"}, "sudo cmd it's"};
    auto outcome = drain(bench.runner().authorizedStream(planned, true));
    EXPECT_EQ(outcome.error, "");
    // stderr arrives as stdout, since the script sends both to one log. The second it's is
    // HOMEBREW_X. The carriage return splits a from b, and b is delivered although no newline
    // follows it.
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"progress $ sudo cmd it's", "stdout one", "stdout two",
                                                        "stdout it's", "stdout a b", "stdout $HOME", "stdout it's",
                                                        "stdout a", "stdout b", "exit 2"}));
    EXPECT_TRUE(workspaces(bench.tmp).empty());
}

TEST(AdministratorDialogTest, HandsOsascriptTheScriptAndPromptAsArguments) {
    DialogBench bench;
    FakeProgram osascript(bench.dir / "fake", "osascript");
    osascript.otherwise({"", "", 0});
    bench.test.context.environment.set("TMPDIR", bench.tmp.path().string());
    PrivilegedCommand planned{"/usr/local/bin/brew", {"x"}, std::nullopt, {}, "sudo brew x"};
    drain(bench.runner().authorizedStream(planned, true));
    auto calls = osascript.calls();
    ASSERT_EQ(calls.size(), 1u);
    auto arguments = AppleScript::administratorRunArguments(
        calls[0].at(6), "Brindlewick wants to run “sudo brew x” with administrator rights.", true);
    EXPECT_EQ(calls[0], arguments);
    EXPECT_EQ(fs::path(calls[0].at(6)).filename(), "run.sh");
}

TEST(AdministratorDialogTest, CancelFailureAndMissingProgram) {
    struct Case {
        const char* name;
        std::optional<std::string> behaviour; // nothing: no osascript at all
        std::vector<std::string> events;
        std::string error;
    };
    // The first two both exit with 1, so the text on stderr tells a cancelled dialog from a
    // failure. A message is trimmed before it is shown; without one the program's name and exit
    // code stand in. The progress line has gone out by then, even when there is no program to
    // start.
    const std::vector<Case> cases{
        {"cancelled",
         "echo '0:1: execution error: User canceled. (-128)' >&2; exit 1",
         {"progress $ sudo brew x"},
         "Administrator authorization was cancelled."},
        {"failed with a message",
         "printf '\\n  boom  \\n' >&2; exit 1",
         {"progress $ sudo brew x"},
         "Running with administrator rights failed: boom"},
        {"failed silently",
         "exit 3",
         {"progress $ sudo brew x"},
         "Running with administrator rights failed: osascript exit 3"},
        {"missing",
         std::nullopt,
         {"progress $ sudo brew x"},
         "Running with administrator rights failed: No such file or directory"},
    };
    for (const auto& c : cases) {
        DialogBench bench;
        if (c.behaviour) bench.osascript(*c.behaviour);
        PrivilegedCommand planned{"/usr/local/bin/brew", {"x"}, std::nullopt, {}, "sudo brew x"};
        auto outcome = drain(bench.runner().authorizedStream(planned, true));
        EXPECT_EQ(outcome.events, c.events) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_TRUE(workspaces(bench.tmp).empty()) << c.name;
    }
}

TEST(AdministratorDialogTest, AWorkspaceThatCannotBeCreatedFailsWithoutEvents) {
    DialogBench bench;
    // This folder's parent is missing. The workspace is made before the first event, hence no
    // progress line, unlike the failures above.
    bench.test.context.environment.set("TMPDIR", (bench.tmp / "missing/folder").string());
    PrivilegedCommand planned{"/usr/local/bin/brew", {"x"}, std::nullopt, {}, "sudo brew x"};
    auto outcome = drain(bench.runner().authorizedStream(planned, true));
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.error.rfind("Running with administrator rights failed: ", 0), 0u) << outcome.error;
}

TEST(AdministratorDialogTest, CancellingEndsOsascript) {
    DialogBench bench;
    // A shell runs a trap only once its foreground command ends, so a plain sleep would hold TERM
    // up for 30 seconds; wait is interrupted at once. The started file is touched after the trap
    // is set.
    bench.osascript("trap 'echo ended > " + (bench.dir / "ended").string() + "; exit 1' TERM; touch " +
                    (bench.dir / "started").string() + "; sleep 30 & wait");
    PrivilegedCommand planned{"/usr/local/bin/brew", {"x"}, std::nullopt, {}, "sudo brew x"};
    {
        auto stream = bench.runner().authorizedStream(planned, true);
        EXPECT_EQ(stream.next()->type, LogEvent::Kind::progress);
        // Waits up to 10 seconds (1000 times 10 ms) for the trap to be in place; cancelled
        // earlier, the fake could die without writing the ended file.
        for (int i = 0; i < 1000 && !fs::exists(bench.dir / "started"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stream.cancel();
    }
    // Checked after the stream's block: by then the fake must have handled TERM and the workspace
    // must be gone.
    EXPECT_TRUE(fs::exists(bench.dir / "ended"));
    EXPECT_TRUE(workspaces(bench.tmp).empty());
}
