// `check`, `background` and `autoupdate` through the tool (the test driver: the tool with a fake launchctl at
// its tool path and PATH as the only place programs are looked for), with a fake Homebrew whose lists change
// between the runs, notifications written to a log file, in English and German.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "cli/BackgroundCommands.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/platform/OwnExecutable.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// The `outdated` flag follows from comparing the two version strings: formula("wget", "1.0",
// "1.1") is outdated, formula("git", "2.0", "2.0") is current. The arguments go into the JSON
// unescaped, so a quote or backslash in one would break the document. `pinned` stays false here; a
// test that needs a pin sets it with the tool's own `pin` command.
std::string formula(const std::string& name, const std::string& installed, const std::string& stable) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + stable +
           R"("},"outdated":)" + (installed != stable ? "true" : "false") +
           R"(,"pinned":false,"installed":[{"version":")" + installed + R"("}]})";
}

// An empty list gives {"formulae":[]}, a valid answer that stands for a Homebrew with nothing
// installed.
std::string formulae(const std::vector<std::string>& entries) {
    return "{\"formulae\":[" + text::join(entries, ",") + "]}";
}

// GoogleTest builds a new fixture for each test, so folders, fakes and settings are not shared
// between tests. `dir` has to stay the first member: the initialisers below use it, and members
// are destroyed in reverse order, so it outlives the fakes that live in it.
struct BackgroundChecks : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram launchctl{dir / "tools", "launchctl"};
    // The job's address in launchd, made of the domain of the user's graphical session and the
    // label. The user id is read at run time, so the expected launchctl calls hold for whoever
    // runs the tests.
    std::string service = "gui/" + std::to_string(::getuid()) + "/at.ferzum.brindlewick.check";

    // These are defaults. A test may change or erase entries in `environment` afterwards, because
    // run() reads the map anew at each call.
    void SetUp() override {
        environment["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
        environment["BRINDLEWICK_TEST_LAUNCHCTL"] = launchctl.path().string();
        // Without a count, a single `print` after `bootout` is enough before the label counts as
        // gone. The test that needs a slower launchd calls this again with 3.
        letGoAfterAsks(launchctl, dir / "launchd-asks");
        // While this is set, a notification ends up in the file as title, tab and text. Two tests
        // erase it to reach the application and the script runner instead.
        environment["BRINDLEWICK_NOTIFY_LOG"] = (dir / "notify.log").string();
        environment["BRINDLEWICK_LOG_DIR"] = (dir / "logs").string();
        // Keeps the runs from recording their actions. TheDailyRunUpdatesMarkedPackagesFirst
        // erases it, since it looks at the history.
        environment["BRINDLEWICK_NO_HISTORY"] = "1";
        brew.on("--version", {"Homebrew 4.4.0\n"});
    }

    // What `brew info --json=v2 --installed --formula` prints from now on; no casks.
    void listFormulae(const std::vector<std::string>& entries) {
        dir.write("formulae.json", formulae(entries));
        // Just the first four arguments are compared, so further options do not matter, and other
        // calls fall through to the answers set with on(). The list is read from the file at each
        // call. /bin/cat carries its full path because the fake may run with a PATH that lacks the
        // system folders.
        brew.prelude("if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --formula' ]; then /bin/cat " +
                     shellQuote((dir / "formulae.json").string()) +
                     "; exit 0; fi\n"
                     "if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --cask' ]; then printf '%s' "
                     "'{\"casks\":[]}'; exit 0; fi");
    }

    // The language goes into a copy of the environment, so one German run does not change the
    // language of the runs after it.
    RunResult run(const Args& arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, env);
    }

    // A log file that does not exist counts as no notifications.
    std::string notifications() const {
        return fs::exists(dir / "notify.log") ? dir.read("notify.log") : std::string();
    }
    // Reads the file again at each call, so it shows what the latest storing run left behind,
    // which is also what the next check compares its findings with.
    json stored() const { return BrindlewickJSON::parse(dir.read("config/last-check.json")); }
};

// The lines of a text after its first (the header with the local date).
std::vector<std::string> bodyLines(const std::string& out) {
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline; that piece is
    // dropped so that it does not count as a line.
    auto lines = text::split(out, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // With nothing left after the split, the offset is 0: begin() + 1 on an empty vector would lie
    // past its end.
    return std::vector<std::string>(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
}

} // namespace

TEST_F(BackgroundChecks, CheckReportsOnlyWhatIsNewSinceTheLastCheck) {
    // git has the same version twice and so is not outdated. It shows that the count of 1 below
    // comes from outdated packages and not from installed ones.
    listFormulae({formula("wget", "1.0", "1.1"), formula("git", "2.0", "2.0")});
    // There is no stored result yet, so whatever is outdated counts as new.
    auto first = run({"check", "--notify"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(text::endsWith(text::split(first.out, "\n")[0], "  1 update (1 new)")) << first.out;
    EXPECT_EQ(bodyLines(first.out), (std::vector<std::string>{"  ↑ brew:wget  1.0 → 1.1", "Notification shown."}));
    EXPECT_EQ(notifications(), "Brindlewick\tUpdate available: wget 1.0 → 1.1\n");
    EXPECT_EQ(stored()["notified"], true);

    // The outdated list grew: only jq is new, and the notification says so with the total.
    listFormulae({formula("wget", "1.0", "1.1"), formula("jq", "1.6", "1.7")});
    auto second = run({"check", "--notify", "--json"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");
    json result = BrindlewickJSON::parse(second.out);
    // The printed document and the stored file hold the same content, so a reader of either sees
    // the same result.
    EXPECT_EQ(result, stored());
    EXPECT_EQ(result["updates"].size(), 2u);
    // wget was already in the result of the first run, so it is among the 2 updates but not here.
    // Comparing parsed JSON makes the order of keys and the spacing irrelevant.
    EXPECT_EQ(result["newUpdates"],
              BrindlewickJSON::parse(R"([{"installedVersion":"1.6","latestVersion":"1.7","manager":"brew",
        "name":"jq","packageId":"brew:jq"}])"));
    EXPECT_EQ(result["notified"], true);
    EXPECT_EQ(result["audited"], false);
    // The log keeps the line of the first run. The second message names jq alone and adds the
    // total, because 2 updates are open and just 1 of them is new.
    EXPECT_EQ(notifications(), "Brindlewick\tUpdate available: wget 1.0 → 1.1\n"
                               "Brindlewick\tUpdate available: jq 1.6 → 1.7 | 2 updates in total\n");

    // Nothing new, in German: only the header, nothing posted, stored as not notified.
    auto third = run({"check", "--notify"}, "de");
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_TRUE(text::endsWith(third.out, "  2 Updates (0 neu)\n")) << third.out;
    EXPECT_TRUE(bodyLines(third.out).empty()) << third.out;
    // Two lines and the empty piece after the last newline make 3, so the third run added nothing
    // to the log.
    EXPECT_EQ(text::split(notifications(), "\n").size(), 3u);
    EXPECT_EQ(stored()["notified"], false);

    // Homebrew fails: a warning, exit code 0, and its updates are kept but not new.
    brew.prelude("if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --formula' ]; then echo broken >&2; exit 1; fi\n"
                 "if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --cask' ]; then printf '%s' '{\"casks\":[]}'; "
                 "exit 0; fi");
    auto failing = run({"check"}, "de");
    EXPECT_EQ(failing.exitCode, 0);
    EXPECT_NE(failing.err.find("⚠ Warnung: Homebrew: "), std::string::npos) << failing.err;
    // wget and jq are carried over from the previous result. Had the failure emptied the list,
    // both would be reported as new once Homebrew answers again.
    EXPECT_EQ(stored()["updates"].size(), 2u);
    EXPECT_TRUE(stored()["newUpdates"].empty());
}

TEST_F(BackgroundChecks, TheCheckTrimsItsLogWhenItNotifies) {
    listFormulae({});
    // 200001 bytes of one line and 100001 of another, 300002 in all, well over the limit of
    // 131072. The last 131072 bytes begin in the middle of the first line, so a cut at a line
    // start leaves just the second line with its 100001 bytes.
    std::string log = std::string(200000, 'a') + "\n" + std::string(100000, 'b') + "\n";
    dir.write("logs/check.log", log);
    // Without `--notify` the log keeps its size, however long it is.
    ASSERT_EQ(run({"check"}).exitCode, 0);
    EXPECT_EQ(dir.read("logs/check.log").size(), log.size());
    ASSERT_EQ(run({"check", "--notify"}).exitCode, 0);
    std::string kept = dir.read("logs/check.log");
    EXPECT_LE(kept.size(), 131072u);
    EXPECT_EQ(kept, std::string(100000, 'b') + "\n");

    // As launchd runs it, the check's output appended to the very log it cuts: the output stays in the file.
    dir.write("logs/check.log", log);
    struct stat before{};
    ASSERT_EQ(::stat((dir / "logs" / "check.log").c_str(), &before), 0);
    // The shell opens the log for appending and `exec` puts the tool in its place, so the tool
    // holds the log as its own output while cutting it. `$0` is the driver and `$1` the log.
    // Appending matters: each write goes to the current end of the file, which after the cut is
    // the end of the kept line.
    auto launched = runProgram("/bin/sh",
                               {"-c", "exec \"$0\" check --notify >> \"$1\" 2>&1", BRINDLEWICK_ENGINE_DRIVER,
                                (dir / "logs" / "check.log").string()},
                               environment);
    ASSERT_EQ(launched.exitCode, 0) << launched.out << launched.err;
    struct stat after{};
    ASSERT_EQ(::stat((dir / "logs" / "check.log").c_str(), &after), 0);
    // If the shortened log were a new file moved over the old one, the open output would still
    // lead to the old file and the lines of this run would be lost. An unchanged inode number
    // rules that out.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, cut in place";
    std::string written = dir.read("logs/check.log");
    // A prefix test, not rfind(…, 0): libc++ seeks a needle this long at every position, which takes minutes.
    EXPECT_TRUE(text::startsWith(written, std::string(100000, 'b') + "\n"));
    // On failure just the text after the 100001 bytes of the kept line is printed, not the long
    // line itself.
    EXPECT_TRUE(text::endsWith(written, "  0 updates (0 new)\n")) << written.substr(100001);
}

TEST_F(BackgroundChecks, ATabInANameNeitherHidesTheNotificationNorMarksItKnown) {
    // With the log setting gone, the notification takes the real way: first the application, then
    // possibly osascript. Both are fakes here that record their arguments.
    environment.erase("BRINDLEWICK_NOTIFY_LOG");
    FakeProgram osascript(dir / "tools", "osascript");
    environment["BRINDLEWICK_TEST_OSASCRIPT"] = osascript.path().string();
    FakeProgram application(dir / "Brindlewick.app" / "Contents" / "MacOS", "Brindlewick");
    environment["BRINDLEWICK_APP"] = (dir / "Brindlewick.app").string();
    // A cask whose display name holds a tab and an escape sequence.
    brew.prelude("if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --formula' ]; then printf '%s' "
                 "'{\"formulae\":[]}'; exit 0; fi\n"
                 "if [ \"$1 $2 $3 $4\" = 'info --json=v2 --installed --cask' ]; then printf '%s' "
                 "'{\"casks\":[{\"token\":\"tabbed\",\"name\":[\"Tab\\tbed\\u001b[2J App\"],"
                 "\"version\":\"2.0\",\"installed\":\"1.0\",\"outdated\":true,\"artifacts\":[]}]}'; exit 0; fi");

    // Not shown (the application declines): nothing is stored, so the entry is still new the next time.
    application.otherwise({"", "", 3});
    auto declined = run({"check", "--notify"});
    EXPECT_EQ(declined.exitCode, 0) << declined.err;
    EXPECT_TRUE(text::contains(declined.err, "The notification could not be shown")) << declined.err;
    EXPECT_FALSE(fs::exists(dir / "config" / "last-check.json"));

    application.otherwise({"", "", 0});
    auto shown = run({"check", "--notify", "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(BrindlewickJSON::parse(shown.out)["notified"], true);
    // The declined run asked the application too, so the call of the second run is at index 1.
    ASSERT_EQ(application.calls().size(), 2u);
    EXPECT_EQ(application.calls()[1],
              (Args{"--post-notification", "Brindlewick", "Update available: Tab bed App 1.0 → 2.0"}));
    EXPECT_TRUE(osascript.calls().empty());
    EXPECT_EQ(stored()["notified"], true);
    // The cask is still new in the second run because the declined run stored no result.
    EXPECT_EQ(stored()["newUpdates"].size(), 1u);
}

TEST_F(BackgroundChecks, AutomaticUpdatesStopWhenThePinsCannotBeRead) {
    listFormulae({formula("wget", "1.0", "1.1")});
    // The mark has to be set while the pins file is still absent; with wget marked and outdated,
    // the pins are what holds the update back below.
    ASSERT_EQ(run({"autoupdate", "add", "brew:wget"}).exitCode, 0);
    // An opening brace alone is not valid JSON. A damaged file is a different case from a missing
    // one, with which automatic updates go ahead in the other tests.
    dir.write("config/pins.json", "{");
    const std::string named = "The pins file “" + (dir / "config" / "pins.json").string() + "” could not be read";

    // Without readable pins the tool cannot tell whether a marked package is pinned, so it updates
    // nothing rather than upgrade one the user wanted to hold.
    auto stopped = run({"autoupdate", "run", "--notify"});
    EXPECT_EQ(stopped.exitCode, 1) << stopped.out << stopped.err;
    EXPECT_TRUE(text::contains(stopped.err, named)) << stopped.err;
    EXPECT_TRUE(text::contains(stopped.err, "Nothing was updated automatically.")) << stopped.err;
    EXPECT_EQ(notifications(), "Brindlewick\tNothing was updated automatically: the pins file could not be read\n");

    // The daily run still checks and reports, but ends with exit code 1.
    auto daily = run({"check", "--auto-update"});
    EXPECT_EQ(daily.exitCode, 1) << daily.out << daily.err;
    EXPECT_TRUE(text::contains(daily.err, named)) << daily.err;
    EXPECT_TRUE(text::contains(daily.out, "  ↑ brew:wget  1.0 → 1.1")) << daily.out;

    // Covers both runs above: neither `autoupdate run` nor the daily check started an upgrade.
    EXPECT_TRUE(callsOf(brew, "upgrade").empty());
    // The damaged file stays byte for byte as it was, so the pins in it can still be repaired by
    // hand.
    EXPECT_EQ(dir.read("config/pins.json"), "{");
}

TEST_F(BackgroundChecks, TheAgentGetsAbsoluteFoldersAndNeverABrokenPropertyList) {
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    fs::path plist = dir / "agents" / "at.ferzum.brindlewick.check.plist";
    // Run from the temporary folder with relative folders, as a user might set them in a shell.
    auto runHere = [&](const std::map<std::string, std::string>& env) {
        return runProgram("/bin/sh",
                          {"-c", "cd \"$0\" || exit 9; exec \"$@\"", dir.path().string(), BRINDLEWICK_ENGINE_DRIVER,
                           "background", "enable"},
                          env);
    };
    auto env = environment;
    // launchd does not start the job in the folder where the user typed the command, so a relative
    // folder written to the property list as it stands would lead somewhere else. The values must
    // be made absolute when the check is enabled.
    env["BRINDLEWICK_CONFIG_DIR"] = "rel/config";
    // The dots are resolved as well: ./rel/../cache becomes the folder `cache` directly below the
    // working folder.
    env["BRINDLEWICK_CACHE_DIR"] = "./rel/../cache";
    env["BRINDLEWICK_NOTIFY_LOG"] = "notes/notify.log";
    auto enabled = runHere(env);
    ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
    auto variables = PropertyListDictionary::fromFile(plist).dictionary("EnvironmentVariables");
    // The temporary folder can be reached through a symbolic link, as is usual on macOS, while the
    // tool takes its working folder with links resolved. The expected paths therefore start from
    // the canonical one.
    fs::path here = fs::canonical(dir.path());
    EXPECT_EQ(variables.string("BRINDLEWICK_CONFIG_DIR"), (here / "rel/config").string());
    EXPECT_EQ(variables.string("BRINDLEWICK_CACHE_DIR"), (here / "cache").string());
    EXPECT_EQ(variables.string("BRINDLEWICK_NOTIFY_LOG"), (here / "notes/notify.log").string());

    // A control character in a passed setting: refused, and the list launchd reads stays as it was.
    std::string before = dir.read("agents/at.ferzum.brindlewick.check.plist");
    // The number of calls is kept to show that a refusal comes before launchctl is involved: a job
    // that is already loaded must not be booted out for a setting that is then turned down.
    std::size_t calls = launchctl.calls().size();
    // An escape sequence, a line break and a lone byte 0xff, which can never occur in valid UTF-8.
    // Each of them has to be turned down with the same message.
    for (const std::string& bad : {std::string("cache\x1b[2Jx"), std::string("cache\nx"), std::string("c\xff")}) {
        env["BRINDLEWICK_CACHE_DIR"] = (dir / bad).string();
        auto refused = runHere(env);
        EXPECT_EQ(refused.exitCode, 1) << refused.out;
        EXPECT_TRUE(text::contains(refused.err, "Error: The background check was not set up: BRINDLEWICK_CACHE_DIR "
                                                "holds a control character or is not valid UTF-8"))
            << refused.err;
        EXPECT_FALSE(text::contains(refused.out, "enabled")) << refused.out;
        EXPECT_EQ(dir.read("agents/at.ferzum.brindlewick.check.plist"), before);
        EXPECT_EQ(launchctl.calls().size(), calls);
    }
}

TEST_F(BackgroundChecks, EnableStatusAndDisableTheDailyCheck) {
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    fs::path plist = dir / "agents" / "at.ferzum.brindlewick.check.plist";
    auto enabled = run({"background", "enable", "--at", "08:30"});
    ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
    EXPECT_EQ(enabled.out, "✓ Daily check at 08:30 enabled.\n" + plist.string() + "\n");
    // Loaded once launchd let the label go, then read back (print).
    EXPECT_EQ(launchctl.calls(), (std::vector<Args>{{"bootout", service},
                                                    {"print", service},
                                                    {"bootstrap", "gui/" + std::to_string(::getuid()), plist.string()},
                                                    {"print", service}}));
    auto written = PropertyListDictionary::fromFile(plist);
    // The job calls the tool by its full path with `--notify` and `--auto-update`. `--audit` is
    // absent because it was not asked for.
    EXPECT_EQ(written.strings("ProgramArguments"),
              (Args{BRINDLEWICK_ENGINE_DRIVER, "check", "--notify", "--auto-update"}));
    EXPECT_EQ(written.dictionary("StartCalendarInterval").integer("Hour"), 8);
    EXPECT_EQ(written.dictionary("EnvironmentVariables").string("BRINDLEWICK_LOG_DIR"), (dir / "logs").string());

    auto status = run({"background"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    // No line about a last check appears, since this test has not run `check` yet.
    EXPECT_EQ(status.out, "● Daily check at 08:30\nLog: " + (dir / "logs" / "check.log").string() + "\n");
    EXPECT_EQ(status.err, "");
    auto german = run({"background", "status"}, "de");
    EXPECT_EQ(german.out, "● Tägliche Prüfung um 08:30\nLog: " + (dir / "logs" / "check.log").string() + "\n");

    // An invalid time changes nothing.
    auto invalid = run({"background", "enable", "--at", "25:00"});
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_EQ(invalid.err, "Error: “25:00” is not a time – use HH:MM, e.g. 09:30.\n");
    // The minute 60 is just past the end of its range. The quotation marks and the example follow
    // the language, while the leading "Error:" does not change.
    EXPECT_EQ(run({"background", "enable", "--at", "9:60"}, "de").err,
              "Error: „9:60“ ist keine Uhrzeit – bitte HH:MM, z. B. 09:30.\n");
    // The hour is still the 8 of the first call, so neither of the two refused times reached the
    // property list.
    EXPECT_EQ(PropertyListDictionary::fromFile(plist).dictionary("StartCalendarInterval").integer("Hour"), 8);

    // A bare hour means the full hour: "7" gives hour 7 and minute 0.
    auto audit = run({"background", "enable", "--at", "7", "--audit", "--json"}, "de");
    ASSERT_EQ(audit.exitCode, 0) << audit.err;
    json state = BrindlewickJSON::parse(audit.out);
    EXPECT_EQ(state["hour"], 7);
    EXPECT_EQ(state["minute"], 0);
    EXPECT_EQ(state["audit"], true);
    EXPECT_EQ(state["loaded"], true);
    EXPECT_EQ(state["enabled"], true);
    EXPECT_EQ(state["executable"], BRINDLEWICK_ENGINE_DRIVER);
    EXPECT_EQ(state["executableExists"], true);
    // Null because no check has run in this test so far; the `check` further down creates one.
    EXPECT_EQ(state["lastCheck"], nullptr);
    // Single digits are accepted for both parts and filled up in the output, so "7:5" is shown as
    // 07:05.
    EXPECT_EQ(run({"background", "enable", "--at", "7:5", "--audit"}, "de").out,
              "✓ Tägliche Prüfung um 07:05 eingeschaltet (mit Sicherheitsprüfung).\n" + plist.string() + "\n");

    // launchd lost the job and the tool moved: two warnings, exit code 0; the last check is shown.
    launchctl.onPrefix("print", {"", "Could not find service\n", 113});
    PropertyListDictionary before = PropertyListDictionary::fromFile(plist);
    std::string moved = std::string(BRINDLEWICK_ENGINE_DRIVER) + "-moved";
    // A variable named `text` does not get in the way of the calls to `text::` below, because a
    // name before `::` is looked up only among namespaces and types.
    std::string text = dir.read("agents/at.ferzum.brindlewick.check.plist");
    // The move is simulated by putting a path that does not exist into the property list. The
    // driver itself stays in place, as the following runs still need it.
    dir.write("agents/at.ferzum.brindlewick.check.plist",
              text.replace(text.find(BRINDLEWICK_ENGINE_DRIVER), std::string(BRINDLEWICK_ENGINE_DRIVER).size(), moved));
    listFormulae({formula("wget", "1.0", "1.1")});
    // Gives `background status` a last check to show; up to here there was none.
    ASSERT_EQ(run({"check"}).exitCode, 0);
    auto warned = run({"background", "status"});
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.err, "⚠ warning: launchd has not loaded the job – run `brindlewick background enable` again.\n"
                          "⚠ warning: The tool " +
                              moved + " no longer exists – run `brindlewick background enable` again.\n");
    auto lines = text::split(warned.out, "\n");
    // Three lines of output and the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 4u) << warned.out;
    EXPECT_EQ(lines[0], "● Daily check at 07:05, with security check");
    // rfind() with position 0 can match only at the very start, so a result of 0 means that the
    // text begins with these words. The time that follows depends on the clock and is not
    // compared.
    EXPECT_EQ(lines[1].rfind("Last check: ", 0), 0u);
    EXPECT_TRUE(text::endsWith(lines[1], " – 1 update (1 new)")) << lines[1];

    auto off = run({"background", "disable"});
    EXPECT_EQ(off.out, "✓ Daily check turned off.\n");
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_EQ(launchctl.calls().back(), (Args{"bootout", service}));
    // Turning it off a second time is no failure, but a different message says that there was
    // nothing to turn off.
    EXPECT_EQ(run({"background", "disable"}, "de").out, "Die tägliche Prüfung war nicht eingeschaltet.\n");
    json disabled = BrindlewickJSON::parse(run({"background", "disable", "--json"}).out);
    EXPECT_EQ(disabled["enabled"], false);
    EXPECT_EQ(disabled["loaded"], false);
    // With no property list to read, the state reports the default hour 9, while `executable` is
    // null.
    EXPECT_EQ(disabled["hour"], 9);
    EXPECT_EQ(disabled["executable"], nullptr);
    EXPECT_EQ(run({"background", "status"})
                  .out.rfind("○ Daily check is off – turn it on with `brindlewick background enable`.\n", 0),
              0u);
}

// launchd lets a booted-out label go a moment later; a bootstrap before that is refused.
TEST_F(BackgroundChecks, EnableWaitsUntilLaunchdHasLetTheLabelGo) {
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    // Three `print` calls still find the label and the fourth finds it gone. Only then does
    // `bootstrap` follow, and a fifth `print` reads the result back, which gives the five in the
    // expected list.
    letGoAfterAsks(launchctl, dir / "launchd-asks", 3);
    auto enabled = run({"background", "enable", "--at", "08:30"});
    EXPECT_EQ(enabled.exitCode, 0) << enabled.err;
    Args print{"print", service};
    EXPECT_EQ(launchctl.calls(), (std::vector<Args>{{"bootout", service},
                                                    print,
                                                    print,
                                                    print,
                                                    print,
                                                    {"bootstrap", "gui/" + std::to_string(::getuid()),
                                                     (dir / "agents" / "at.ferzum.brindlewick.check.plist").string()},
                                                    print}));
}

TEST_F(BackgroundChecks, AFailedBootstrapEndsEnableAndLeavesLaunchdAloneWhenAsked) {
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    // This answer stays in force for the rest of the test, so the successful `enable` further down
    // also shows that `bootstrap` is not called there.
    launchctl.onPrefix("bootstrap", {"", "Bootstrap failed: 5: Input/output error\n", 5});
    auto refused = run({"background", "enable"}, "de");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "Error: launchd hat den Auftrag nicht angenommen: Bootstrap failed: 5: Input/output error\n");
    // The property list is written before launchd is asked and is not removed when launchd refuses
    // the job.
    EXPECT_TRUE(fs::exists(dir / "agents" / "at.ferzum.brindlewick.check.plist"));

    // From here on the commands work on the property list alone. The count taken next must not
    // change through two `enable` or `disable` calls and two looks at the state.
    environment["BRINDLEWICK_NO_LAUNCHCTL"] = "1";
    std::size_t calls = launchctl.calls().size();
    EXPECT_EQ(run({"background", "enable"}).exitCode, 0);
    auto status = run({"background", "status"});
    EXPECT_EQ(status.err, "");
    // Null rather than false: without launchctl nobody knows whether the job is loaded. That is
    // also why the status above prints no warning about it.
    EXPECT_EQ(BrindlewickJSON::parse(run({"background", "--json"}).out)["loaded"], nullptr);
    EXPECT_EQ(run({"background", "disable"}).out, "✓ Daily check turned off.\n");
    EXPECT_EQ(launchctl.calls().size(), calls);
}

TEST_F(BackgroundChecks, AutoupdateMarksListsAndUpdates) {
    fs::path store = dir / "config" / "auto-updates.json";
    EXPECT_EQ(run({"autoupdate"}).out, "No packages are updated automatically. Store: " + store.string() + "\n");
    EXPECT_EQ(run({"autoupdate", "list", "--json"}).out, "[]\n");
    auto removed = run({"autoupdate", "remove", "brew:wget"});
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(removed.err, "brew:wget is not updated automatically.\n");
    // Listing an empty store and removing an entry that is not in it must not create the file.
    EXPECT_FALSE(fs::exists(store));
    EXPECT_EQ(run({"autoupdate", "run"}).out, "No packages are updated automatically.\n");

    // "brew", "wget" and "brew:wget" name the same package: the next call uses the other form and
    // finds it already marked.
    EXPECT_EQ(run({"autoupdate", "add", "brew", "wget"}).out, "🔄 brew:wget is now updated automatically\n");
    EXPECT_EQ(run({"autoupdate", "add", "brew:wget"}, "de").out, "brew:wget wird bereits automatisch aktualisiert\n");
    EXPECT_EQ(run({"autoupdate", "add", "brew:curl"}, "de").out, "🔄 brew:curl wird jetzt automatisch aktualisiert\n");
    EXPECT_EQ(run({"autoupdate", "add", "cask:docker"}).exitCode, 0);
    EXPECT_EQ(run({"autoupdate", "add", "brew:jq"}).exitCode, 0);
    // An unknown manager is a mistake in the command line and ends with 64, the customary code for
    // wrong usage, not with the 1 of a failed action.
    EXPECT_EQ(run({"autoupdate", "add", "brewx", "wget"}).exitCode, 64);

    auto listed = BrindlewickJSON::parse(run({"autoupdate", "list", "--json", "--compact"}).out);
    ASSERT_EQ(listed.size(), 4u);
    // The list is ordered by id and not by when a package was marked: wget came first, yet curl
    // leads and the cask is last.
    EXPECT_EQ(listed[0]["id"], "brew:curl");
    EXPECT_EQ(listed[3]["id"], "cask:docker");
    auto table = text::split(run({"autoupdate", "list"}, "de").out, "\n");
    EXPECT_EQ(text::split(table[0], " ", true), (Args{"MANAGER", "PAKET", "SEIT"}));
    EXPECT_EQ(text::split(table[1], " ", true)[0], "brew");
    EXPECT_EQ(text::split(table[1], " ", true)[1], "curl");

    // curl is pinned, jq current, docker's installer asks for a password: only wget is updated, docker is
    // skipped with the reason.
    ASSERT_EQ(run({"pin", "brew:curl"}).exitCode, 0);
    fs::path upgraded = dir / "upgraded";
    // The list changes once `upgrade` has been called, so a tool that reads it again sees wget at
    // 1.1. curl stays outdated in both lists, which leaves the pin as the one thing that holds it
    // back.
    answerFormulaeUntil(
        brew, "upgrade", upgraded,
        formulae({formula("curl", "7.0", "8.0"), formula("jq", "1.7", "1.7"), formula("wget", "1.0", "1.1")}),
        formulae({formula("curl", "7.0", "8.0"), formula("jq", "1.7", "1.7"), formula("wget", "1.1", "1.1")}));
    // The `pkg` artifact is what marks this cask as one with an installer package, which needs
    // administrator rights. Nobody can type a password during an automatic run, so the cask is
    // skipped instead of waiting for one.
    brew.on("info --json=v2 --installed --cask",
            {R"({"casks":[{"token":"docker","name":["Docker"],"version":"4.2","installed":"4.1","outdated":true,)"
             R"("artifacts":[{"pkg":["Docker.pkg"]}]}]})"});
    auto updated = run({"autoupdate", "run", "--notify"});
    EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
    // The package is named in the call. A plain `brew upgrade` would also upgrade packages that
    // nobody has marked.
    EXPECT_EQ(callsOf(brew, "upgrade"), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));
    EXPECT_NE(updated.out.find("cask:docker"), std::string::npos) << updated.out << updated.err;
    EXPECT_NE(updated.out.find("needs administrator rights – update it with `brindlewick update cask:docker`"),
              std::string::npos)
        << updated.out;
    // The skipped cask is explained in the output but not in the notification, and it does not
    // turn the exit code into a failure.
    EXPECT_EQ(notifications(), "Brindlewick\tUpdated automatically: brew:wget\n");

    // Now current, in German, docker unmarked: nothing to do.
    EXPECT_EQ(run({"autoupdate", "remove", "cask:docker"}).exitCode, 0);
    auto nothing = run({"autoupdate", "run", "--notify"}, "de");
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "Alles Markierte ist aktuell.\n");
    // One line and the empty piece after it: the run with nothing to do posted no notification.
    EXPECT_EQ(text::split(notifications(), "\n").size(), 2u);

    // A failing upgrade: exit code 1, the failure in the notification.
    answerFormulaeUntil(brew, "never", dir / "never", formulae({formula("wget", "1.1", "1.2")}),
                        formulae({formula("wget", "1.1", "1.2")}));
    brew.onPrefix("upgrade", {"", "Error: no bottle\n", 1});
    auto failed = run({"autoupdate", "run", "--notify"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(text::split(notifications(), "\n")[1], "Brindlewick\t1 automatic updates failed");

    EXPECT_EQ(run({"autoupdate", "remove", "brew", "wget"}, "de").out,
              "brew:wget wird nicht mehr automatisch aktualisiert\n");

    // A damaged store: add, remove and list fail and leave it; the check's automatic run updates nothing.
    dir.write("config/auto-updates.json", "{");
    for (const Args& arguments :
         {Args{"autoupdate", "add", "brew:x"}, Args{"autoupdate", "remove", "brew:jq"}, Args{"autoupdate", "list"}}) {
        auto damaged = run(arguments);
        EXPECT_EQ(damaged.exitCode, 1) << text::join(arguments, " ");
        EXPECT_EQ(damaged.err.rfind("Error: The automatic-update list “" + store.string() + "” could not be read", 0),
                  0u)
            << damaged.err;
    }
    // Saving a new list over the damaged file would lose the marks that might still be rescued
    // from it.
    EXPECT_EQ(dir.read("config/auto-updates.json"), "{");
}

TEST_F(BackgroundChecks, TheDailyRunUpdatesMarkedPackagesFirst) {
    fs::path upgraded = dir / "upgraded";
    // After the upgrade the list shows wget as current, so the check that follows can tell whether
    // it really ran second.
    answerFormulaeUntil(brew, "upgrade", upgraded, formulae({formula("wget", "1.0", "1.1")}),
                        formulae({formula("wget", "1.1", "1.1")}));
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
    environment.erase("BRINDLEWICK_NO_HISTORY");
    ASSERT_EQ(run({"autoupdate", "add", "brew:wget"}).exitCode, 0);
    auto daily = run({"check", "--notify", "--auto-update", "--json"});
    ASSERT_EQ(daily.exitCode, 0) << daily.err;
    EXPECT_EQ(callsOf(brew, "upgrade").size(), 1u);
    // The action's human output comes first, then the document of the check after the update.
    auto start = daily.out.find("{\n");
    ASSERT_NE(start, std::string::npos) << daily.out;
    EXPECT_NE(daily.out.substr(0, start).find("⏺ "), std::string::npos) << daily.out;
    json result = BrindlewickJSON::parse(daily.out.substr(start));
    // Had the check run before the update, wget would still be listed here with 1.1 as its latest
    // version.
    EXPECT_TRUE(result["updates"].empty());
    // A single line, from the update itself. The check after it found nothing new and posted
    // nothing, although `--notify` was given.
    EXPECT_EQ(notifications(), "Brindlewick\tUpdated automatically: brew:wget\n");
    // The run is an `update` action of the history, with the version it replaced.
    auto history = BrindlewickJSON::parse(run({"history", "--json"}).out);
    // Just the update is counted. Marking the package and the check itself left no entries.
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "update");
    EXPECT_EQ(history["entries"][0]["summary"]["succeeded"], json(Args{"brew:wget"}));
    EXPECT_NE(dir.read("config/previous-versions.json").find("\"1.0\""), std::string::npos);
}

TEST(BackgroundText, TheAgentStartsTheToolByItsAbsolutePath) {
    TempDir dir;
    TestContext test(dir);
    // The folder `build` is not created in this test: the dots in the paths are resolved as text
    // and not by looking at the disk.
    test.context.workingDirectory = dir / "build";
    EXPECT_EQ(BackgroundText::executablePath(test.context, "./brindlewick"), (dir / "build" / "brindlewick").string());
    EXPECT_EQ(BackgroundText::executablePath(test.context, "../build/./x/../brindlewick"),
              (dir / "build" / "brindlewick").string());
    EXPECT_EQ(BackgroundText::executablePath(test.context, "/opt/a/../b/brindlewick"), "/opt/b/brindlewick");
    // A bare name holds no slash, so it is looked for on PATH and not in the working folder. The
    // agent needs the place where it was found, because launchd does not search the PATH of the
    // user's shell.
    FakeProgram onPath(dir / "bin", "brindlewick");
    EXPECT_EQ(BackgroundText::executablePath(test.context, "brindlewick"), onPath.path().string());
    // Not on PATH: the running program's own file.
    EXPECT_EQ(BackgroundText::executablePath(test.context, "elsewhere"),
              fs::canonical(platform::ownExecutable().value()).string());
}

TEST_F(BackgroundChecks, MoreThanTwentyFiveNewUpdatesAreCounted) {
    std::vector<std::string> many;
    // Thirty packages, p10 to p39. With two digits in each name the alphabetical order is also the
    // numerical one, which makes the position of each line predictable.
    for (int i = 10; i < 40; ++i) many.push_back(formula("p" + std::to_string(i), "1.0", "2.0"));
    listFormulae(many);
    auto english = bodyLines(run({"check"}).out);
    // 25 updates and the closing line make 26. Index 24 is therefore p34, and 30 - 25 leaves the 5
    // named at the end.
    ASSERT_EQ(english.size(), 26u);
    EXPECT_EQ(english[0], "  ↑ brew:p10  1.0 → 2.0");
    EXPECT_EQ(english[24], "  ↑ brew:p34  1.0 → 2.0");
    EXPECT_EQ(english[25], "  … and 5 more – see brindlewick scan --outdated-only");
    // Without the stored result all 30 are new again; otherwise the German run would find nothing
    // new and print the header alone.
    fs::remove(dir / "config" / "last-check.json");
    auto german = run({"check"}, "de");
    EXPECT_EQ(bodyLines(german.out).back(), "  … und 5 weitere – siehe brindlewick scan --outdated-only");
    EXPECT_TRUE(text::endsWith(text::split(german.out, "\n")[0], "  30 Updates (30 neu)"));
    // A time limit of zero would end every command at once.
    EXPECT_EQ(run({"check", "--timeout", "0"}).exitCode, 64);
}

TEST_F(BackgroundChecks, WithoutALogTheNotificationGoesToTheApplicationAndThenTheScriptRunner) {
    environment.erase("BRINDLEWICK_NOTIFY_LOG");
    FakeProgram osascript(dir / "tools", "osascript");
    environment["BRINDLEWICK_TEST_OSASCRIPT"] = osascript.path().string();
    FakeProgram application(dir / "Brindlewick.app" / "Contents" / "MacOS", "Brindlewick");
    // Exit code 2 makes the tool try osascript next, so both programs receive the same title and
    // text.
    application.otherwise({"", "", 2});
    environment["BRINDLEWICK_APP"] = (dir / "Brindlewick.app").string();
    listFormulae({formula("wget", "1.0", "1.1"), formula("jq", "1.6", "1.7")});

    auto shown = run({"check", "--notify", "--json"}, "de");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(BrindlewickJSON::parse(shown.out)["notified"], true);
    // Several new updates are counted and given by name without versions, in alphabetical order
    // and not in that of Homebrew's list.
    EXPECT_EQ(application.calls(),
              (std::vector<Args>{{"--post-notification", "Brindlewick", "2 Updates verfügbar: jq, wget"}}));
    ASSERT_EQ(osascript.calls().size(), 1u);
    // Title and text are handed to the script as arguments and are not built into its source. A
    // quotation mark in a package name thus cannot end a string in the script.
    EXPECT_EQ(osascript.calls()[0],
              (Args{"-e", "on run argv", "-e", "display notification (item 2 of argv) with title (item 1 of argv)",
                    "-e", "end run", "Brindlewick", "2 Updates verfügbar: jq, wget"}));

    // Not shown (the script runner fails): the stored result stays the previous one, so that wget 1.2 is new
    // again next time, and the run says so.
    osascript.otherwise({"", "execution error\n", 1});
    json previous = stored();
    // The stored result knows wget with 1.1 as its latest version. With 1.2 it counts as new,
    // although the package itself was reported before.
    listFormulae({formula("wget", "1.0", "1.2")});
    auto failed = run({"check", "--notify"});
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_EQ(failed.out.find("Notification shown."), std::string::npos) << failed.out;
    EXPECT_EQ(failed.err, "⚠ warning: The notification could not be shown; what is new is reported again next time.\n");
    // Storing the result would mark wget 1.2 as known, and a user who never saw the notification
    // would not hear of it again.
    EXPECT_EQ(stored(), previous);
    auto again = BrindlewickJSON::parse(run({"check", "--json"}).out);
    EXPECT_EQ(again["newUpdates"].size(), 1u) << again.dump();

    // A damaged pins file is named among the errors: pinned packages may show as updates.
    dir.write("config/pins.json", "{");
    auto pins = BrindlewickJSON::parse(run({"check", "--json"}).out);
    EXPECT_NE(pins["errors"].back().get<std::string>().find("pins.json"), std::string::npos) << pins.dump();
}

TEST_F(BackgroundChecks, TheAuditedCheckReportsNewVulnerabilities) {
    listFormulae({});
    FakeProgram npm(dir / "bin", "npm");
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{"lodash":{"version":"4.17.11"}}})"});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    // An empty object means that nothing is outdated. The package still turns up below, because
    // the security check looks at installed versions and not at pending updates.
    npm.on("outdated --global --json", {"{}"});
    LoopbackServer osv;
    osv.postWith("/v1/querybatch", [](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
        json results = json::array();
        json body = BrindlewickJSON::parse(request.body);
        // OSV matches answers to questions by position, so each query gets exactly one result, in
        // the same order. A package without known vulnerabilities gets an empty object and must
        // not be left out.
        for (const auto& query : body["queries"])
            results.push_back(query["package"]["name"] == "lodash" ? json{{"vulns", {{{"id", "GHSA-jf85-cpcp-j695"}}}}}
                                                                   : json::object());
        response.setContent(json{{"results", results}}.dump(), "application/json");
    });
    // The batch answer carries just the id; severity and affected versions come from this second
    // request. The range runs from 0 up to, but not including, 4.17.12, so the installed 4.17.11
    // falls within it.
    osv.answer("/v1/vulns/GHSA-jf85-cpcp-j695",
               R"({"id": "GHSA-jf85-cpcp-j695", "aliases": ["CVE-2019-10744"],
        "summary": "Prototype Pollution in lodash", "database_specific": {"severity": "CRITICAL"},
        "affected": [{"package": {"ecosystem": "npm", "name": "lodash"},
                      "ranges": [{"type": "SEMVER", "events": [{"introduced": "0"}, {"fixed": "4.17.12"}]}]}]})");
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = osv.base();

    auto first = run({"check", "--audit", "--notify"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(
        text::endsWith(text::split(first.out, "\n")[0], "  0 updates (0 new) · 1 package with vulnerabilities (1 new)"))
        << first.out;
    EXPECT_EQ(bodyLines(first.out), (std::vector<std::string>{"  ● npm:lodash 4.17.11  critical – GHSA-jf85-cpcp-j695",
                                                              "Notification shown."}));
    EXPECT_EQ(notifications(), "Brindlewick – security\tKnown vulnerability in lodash\n");

    auto again = run({"check", "--audit", "--notify"}, "de");
    // The package still counts as vulnerable, but it is no longer new, so no second notification
    // is posted.
    EXPECT_TRUE(text::endsWith(again.out, "  0 Updates (0 neu) · 1 Paket mit Sicherheitslücken (0 neu)\n"))
        << again.out;
    EXPECT_EQ(text::split(notifications(), "\n").size(), 2u);

    // The database cannot be asked: the previous state stays, and the failure is named.
    LoopbackServer broken;
    broken.answer("/v1/querybatch", "<html>502 Bad Gateway</html>");
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = broken.base();
    auto failed = BrindlewickJSON::parse(run({"check", "--audit", "--json"}).out);
    EXPECT_EQ(failed["audited"], true);
    // lodash is taken over from the previous result. If an outage emptied the list, the same
    // vulnerability would be reported as new after the next successful check.
    EXPECT_EQ(failed["vulnerable"].size(), 1u);
    EXPECT_TRUE(failed["newVulnerable"].empty());
    EXPECT_EQ(failed["errors"].back().get<std::string>().rfind("Security check: ", 0), 0u) << failed.dump();
}

TEST_F(BackgroundChecks, AHandWrittenTimeOutOfRangeIsReportedAsInvalid) {
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    environment["BRINDLEWICK_NO_LAUNCHCTL"] = "1";
    // Creates a valid property list, which each case below changes in one place.
    ASSERT_EQ(run({"background", "enable", "--at", "09:00"}).exitCode, 0);
    fs::path plist = dir / "agents" / "at.ferzum.brindlewick.check.plist";
    std::string original = dir.read("agents/at.ferzum.brindlewick.check.plist");
    struct Case {
        std::string key;
        std::string value;
        std::string shown;
    };
    // The first three values lie just outside the ranges 0 to 59 and 0 to 23. The long ones are
    // 2^32 + 9 and 2^32 + 30: cut down to 32 bits they would turn into hour 9 and minute 30, both
    // of which look valid.
    for (const Case& c : std::vector<Case>{{"Minute", "-1", "Hour 9, Minute -1"},
                                           {"Minute", "60", "Hour 9, Minute 60"},
                                           {"Hour", "24", "Hour 24, Minute 0"},
                                           // Past what 32 bits hold: never narrowed into a time that looks valid.
                                           {"Hour", "4294967305", "Hour 4294967305, Minute 0"},
                                           {"Minute", "4294967326", "Hour 9, Minute 4294967326"}}) {
        // Each case starts from the unchanged list, so no earlier wrong value is left in it.
        std::string text = original;
        std::size_t key = text.find("<key>" + c.key + "</key>");
        ASSERT_NE(key, std::string::npos) << text;
        // The search for the number starts at the key, since other integers may stand earlier in
        // the list. `open` is the position right after the opening tag, and what lies between it
        // and the closing tag is replaced.
        std::size_t open = text.find("<integer>", key) + std::string("<integer>").size();
        text.replace(open, text.find("</integer>", open) - open, c.value);
        dir.write("agents/at.ferzum.brindlewick.check.plist", text);
        auto status = run({"background", "status"});
        EXPECT_EQ(status.exitCode, 0);
        EXPECT_TRUE(text::startsWith(status.out, "● Daily check at an invalid time (" + c.shown + ")\n")) << status.out;
        EXPECT_EQ(status.err, "⚠ warning: The time in " + plist.string() +
                                  " is invalid – run `brindlewick background enable --at HH:MM` again.\n");
        EXPECT_TRUE(text::startsWith(run({"background", "status"}, "de").out,
                                     "● Tägliche Prüfung zu einer ungültigen Zeit (" + c.shown + ")\n"));
        // The JSON form holds no number launchd cannot keep either, and says the same.
        auto document = run({"background", "status", "--json"});
        json parsed = BrindlewickJSON::parse(document.out);
        EXPECT_TRUE(parsed["hour"].is_null()) << document.out;
        EXPECT_TRUE(parsed["minute"].is_null()) << document.out;
        // The warning goes to the error stream in the JSON form as well, so the document on
        // standard output can still be parsed.
        EXPECT_EQ(document.err, status.err);
    }
}

TEST_F(BackgroundChecks, AutoupdateRefusesTheIDsPinsRefuse) {
    // A leading dash could be taken for an option by the package manager. The literal with \x01 is
    // split in two because a hexadecimal escape takes in every hex digit that follows: written in
    // one piece, \x01b would be the single character 0x1b. \x7f is the delete character, and the
    // tab arrives in the form with two arguments.
    for (const Args& id : {Args{"brew:-rf"},
                           Args{"brew:a\x01"
                                "b"},
                           Args{"brew", "a\tb"}, Args{"brew:a\x7f"}}) {
        Args add{"autoupdate", "add"};
        add.insert(add.end(), id.begin(), id.end());
        Args pin{"pin"};
        pin.insert(pin.end(), id.begin(), id.end());
        auto refused = run(add);
        auto pinned = run(pin);
        EXPECT_EQ(refused.exitCode, 64) << text::join(id, " ");
        EXPECT_EQ(pinned.exitCode, 64) << text::join(id, " ");
        EXPECT_TRUE(text::contains(
            refused.err, "must not start with “-”, hold control characters or invisible marks or walk a path"))
            << refused.err;
        // Only the first lines are compared, since what follows may differ between the two
        // commands. If there is no line break, find() returns npos and substr() takes the whole
        // text.
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), pinned.err.substr(0, pinned.err.find('\n')));
    }
    // The ids are turned down before anything is saved, so neither store comes into being.
    EXPECT_FALSE(fs::exists(dir / "config" / "auto-updates.json"));
    EXPECT_FALSE(fs::exists(dir / "config" / "pins.json"));
}
