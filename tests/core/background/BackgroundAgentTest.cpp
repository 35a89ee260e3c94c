// The launch agent: its property list read back field by field, the launchctl calls (a fake program at the
// context's tool path), its state, the time of day and the trimmed log.
#include <gtest/gtest.h>

#include <unistd.h>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "core/background/BackgroundAgent.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Drives the launch agent in a temporary folder with a fake launchctl, which records the calls
// that would otherwise reach launchd. The fixture points the context at that fake before each
// test; a test then sets environment variables, builds a BackgroundAgent and calls enable, status,
// disable or trimLog on it. Two sources of truth run through the checks: the property list on disk
// decides whether the job counts as enabled, and launchctl's answer decides whether it is loaded.
// The folder is declared first because the context and the fake program are built from it. Parsing
// the time of day needs none of this and is tested without the fixture.
struct AgentTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    FakeProgram launchctl{dir / "tools", "launchctl"};
    std::string service = "gui/" + std::to_string(::getuid()) + "/at.ferzum.brindlewick.check";

    void SetUp() override {
        test.context.tools.launchctl = launchctl.path();
        letGoAfterAsks(launchctl, dir / "launchd-asks");
        // The same folder stands at both ends so that the enable test can see what happens to a
        // duplicate in the PATH written to the property list.
        test.context.environment.set("PATH", (dir / "bin").string() + ":/usr/bin:" + (dir / "bin").string());
    }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

} // namespace

TEST(BackgroundAgentTime, ParsesHoursAndMinutesAndRejectsTheRest) {
    // Minutes may be missing and count as 0. Both parts are read as plain numbers, so "9:5" is
    // five past nine, not ten to ten, and extra leading zeros do no harm: "007:0030" is 7:30.
    const std::vector<std::pair<std::string, std::pair<int, int>>> valid = {{"7", {7, 0}},       {"07:30", {7, 30}},
                                                                            {"23:59", {23, 59}}, {"9:5", {9, 5}},
                                                                            {"0:00", {0, 0}},    {"007:0030", {7, 30}}};
    for (const auto& [text, time] : valid) EXPECT_EQ(BackgroundAgent::parseTime(text), time) << text;
    // 24:00 and 9:60 lie one past the allowed ranges, and "123" is an hour out of range. Signs,
    // blanks and "0x9" are here because common number parsers accept some of them.
    for (const std::string text :
         {"24:00", "9:60", "9:", ":30", "9:30:00", "", " 9:30", "9:30 ", "+9", "-1", "0x9", "123"}) {
        // The failure is recorded inside the try block, so a wrongly accepted text is reported and
        // the loop still goes on to the next one.
        try {
            BackgroundAgent::parseTime(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const BackgroundError& error) {
            EXPECT_EQ(error.kind(), BackgroundError::Kind::invalidTime);
            // The error carries its text in both languages, so no language has to be set to check
            // them.
            EXPECT_EQ(error.english(), "“" + text + "” is not a time – use HH:MM, e.g. 09:30.");
            EXPECT_EQ(error.german(), "„" + text + "“ ist keine Uhrzeit – bitte HH:MM, z. B. 09:30.");
        }
    }
    // A refused time is shown whole, an escape sequence and a zero width space written out: cleaned for the
    // terminal, "9:30\x1b[8m" would show as a time.
    const std::pair<std::string, std::string> escaped[] = {{"9:30\x1b[8m", "9:30\\u{1B}[8m"},
                                                           {"9:30\u200B", "9:30\\u{200B}"}};
    for (const auto& [text, shown] : escaped) {
        try {
            BackgroundAgent::parseTime(text);
            ADD_FAILURE() << "accepted " << shown;
        } catch (const BackgroundError& error) {
            EXPECT_EQ(error.english(), "“" + shown + "” is not a time – use HH:MM, e.g. 09:30.");
        }
    }
}

TEST_F(AgentTest, EnableWritesThePropertyListAndLoadsTheJob) {
    // Four variables for four cases: a plain value, a file path with "~", an empty value and a
    // folder path with "~".
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    test.context.environment.set("BRINDLEWICK_NOTIFY_LOG", "~/notes.log");
    test.context.environment.set("BRINDLEWICK_CACHE_DIR", "");
    test.context.environment.set("BRINDLEWICK_LOG_DIR", "~/logs");
    BackgroundAgent agent(test.context);
    EXPECT_EQ(agent.directory(), dir / "home" / "Library" / "LaunchAgents");
    // The "~" stands for the context's home folder, so the log path lies inside the temporary
    // folder.
    EXPECT_EQ(agent.logURL(), dir / "home" / "logs" / "check.log");
    agent.enable("/opt/tool/brindlewick", 8, 30, true);

    fs::path file = agent.plistURL();
    ASSERT_EQ(file, dir / "home" / "Library" / "LaunchAgents" / "at.ferzum.brindlewick.check.plist");
    // The file is parsed instead of compared as text, so the order of its keys does not matter.
    // The key names are sorted before the comparison for the same reason.
    auto plist = PropertyListDictionary::fromFile(file);
    std::vector<std::string> keys = plist.keys();
    std::sort(keys.begin(), keys.end());
    // This is the full list of keys, so a key that is added to or dropped from the property list
    // fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"EnvironmentVariables", "Label", "LowPriorityIO", "Nice", "ProcessType",
                                              "ProgramArguments", "StandardErrorPath", "StandardOutPath",
                                              "StartCalendarInterval"}));
    EXPECT_EQ(plist.string("Label"), "at.ferzum.brindlewick.check");
    // "--audit" is there because enable() was called with true as its last argument; status()
    // reports the same choice as `audit` further down.
    EXPECT_EQ(plist.strings("ProgramArguments"),
              (std::vector<std::string>{"/opt/tool/brindlewick", "check", "--notify", "--auto-update", "--audit"}));
    EXPECT_EQ(plist.dictionary("StartCalendarInterval").integer("Hour"), 8);
    EXPECT_EQ(plist.dictionary("StartCalendarInterval").integer("Minute"), 30);
    auto environment = plist.dictionary("EnvironmentVariables");
    std::vector<std::string> names = environment.keys();
    std::sort(names.begin(), names.end());
    // An empty variable is left out; the log folder goes along as the tool resolved it.
    EXPECT_EQ(names, (std::vector<std::string>{"BRINDLEWICK_CONFIG_DIR", "BRINDLEWICK_LANG", "BRINDLEWICK_LOG_DIR",
                                               "BRINDLEWICK_NOTIFY_LOG", "PATH"}));
    // The locator's search folders (Homebrew's Ruby before /usr/bin); the same folder twice in PATH is listed
    // once, at its first place.
    EXPECT_EQ(environment.string("PATH"),
              (dir / "bin").string() + ":/opt/homebrew/opt/ruby/bin:/usr/local/opt/ruby/bin:/usr/bin");
    EXPECT_EQ(environment.string("BRINDLEWICK_LANG"), "de");
    // Paths go along as this run resolves them: launchd expands no "~".
    EXPECT_EQ(environment.string("BRINDLEWICK_NOTIFY_LOG"), (dir / "home" / "notes.log").string());
    EXPECT_EQ(environment.string("BRINDLEWICK_CONFIG_DIR"), (dir / "config").string());
    EXPECT_EQ(environment.string("BRINDLEWICK_LOG_DIR"), (dir / "home" / "logs").string());
    // Both output streams of the job go to one file, the same one that trimLog() keeps short.
    EXPECT_EQ(plist.string("StandardOutPath"), agent.logURL().string());
    EXPECT_EQ(plist.string("StandardErrorPath"), agent.logURL().string());
    EXPECT_EQ(plist.string("ProcessType"), "Background");
    EXPECT_EQ(plist.boolean("LowPriorityIO"), true);
    EXPECT_EQ(plist.integer("Nice"), 10);
    EXPECT_NE(dir.read("home/Library/LaunchAgents/at.ferzum.brindlewick.check.plist").find("<?xml"), std::string::npos);
    // The owner may write the file and others may only read it. The mask removes bits outside the
    // ordinary permissions before the comparison.
    EXPECT_EQ((fs::status(file).permissions() & fs::perms::all), fs::perms(0644));
    // The log folder did not exist before; enable() creates it so that the output paths in the
    // property list lead somewhere.
    EXPECT_TRUE(fs::is_directory(dir / "home" / "logs"));

    // The order matters: bootout drops an earlier job of the same label, print asks whether
    // launchd still has it, and bootstrap then loads the new file. The first two take the service
    // name, while bootstrap takes the user's domain and the path of the file.
    EXPECT_EQ(launchctl.calls(), (std::vector<std::vector<std::string>>{
                                     {"bootout", service},
                                     {"print", service},
                                     {"bootstrap", "gui/" + std::to_string(::getuid()), file.string()}}));

    // launchd has it: loaded; the executable does not exist.
    BackgroundStatus status = agent.status(std::nullopt);
    // Hour, minute, audit and executable are read back from the property list, so they match the
    // arguments given to enable().
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(status.loaded, true);
    EXPECT_EQ(status.hour, 8);
    EXPECT_EQ(status.minute, 30);
    EXPECT_TRUE(status.audit);
    EXPECT_EQ(status.executable, "/opt/tool/brindlewick");
    EXPECT_FALSE(status.executableExists);
    EXPECT_EQ(status.plistPath, file.string());
    EXPECT_EQ(launchctl.calls().back(), (std::vector<std::string>{"print", service}));

    // disable() returns true when there was a job file to remove. The second call finds none and
    // returns false.
    EXPECT_TRUE(agent.disable());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(launchctl.calls().back(), (std::vector<std::string>{"bootout", service}));
    EXPECT_FALSE(agent.disable());
    BackgroundStatus off = agent.status(std::nullopt);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.loaded, false);
    // With no property list the time falls back to 9:00 instead of keeping the 8:30 that was set
    // before.
    EXPECT_EQ(off.hour, 9);
    EXPECT_EQ(off.minute, 0);
    EXPECT_FALSE(off.executable);
}

TEST_F(AgentTest, ARefusedBootstrapKeepsTheFileAndReadsAsNotLoaded) {
    // The fake answers with an error text and exit code 5. The text ends in a line feed, which
    // must not show up in the message checked below.
    launchctl.onPrefix("bootstrap", {"", "Bootstrap failed: 5: Input/output error\n", 5});
    launchctl.onPrefix("print", {"", "Could not find service\n", 113});
    BackgroundAgent agent(test.context);
    try {
        agent.enable("/bin/sh", 9, 0, false);
        ADD_FAILURE() << "no error";
    } catch (const BackgroundError& error) {
        EXPECT_EQ(error.english(), "launchd did not accept the job: Bootstrap failed: 5: Input/output error");
        EXPECT_EQ(error.german(), "launchd hat den Auftrag nicht angenommen: Bootstrap failed: 5: Input/output error");
    }
    // The property list was written before launchd refused it and is not taken back. The job
    // therefore counts as enabled, while the failing print makes it not loaded.
    BackgroundStatus status = agent.status(std::nullopt);
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(status.loaded, false);
    // /bin/sh is used as the executable because it exists, in contrast to the made-up path in the
    // test above.
    EXPECT_TRUE(status.executableExists);
    EXPECT_FALSE(status.audit);

    // No launchctl where the system has none: the launch failure is the message.
    test.context.tools.launchctl = dir / "tools" / "missing";
    // The agent built earlier uses the changed path, so it looks up launchctl in the context when
    // it makes the call.
    try {
        agent.enable("/bin/sh", 9, 0, false);
        ADD_FAILURE() << "no error";
    } catch (const BackgroundError& error) {
        // Searching from position 0 for a match at position 0 is a test for the beginning only;
        // the rest of the launch failure's text is left open.
        EXPECT_EQ(std::string(error.english()).rfind("launchd did not accept the job: Could not launch", 0), 0u)
            << error.english();
    }
}

TEST_F(AgentTest, WithoutLaunchctlOnlyTheFileChanges) {
    test.context.environment.set("BRINDLEWICK_NO_LAUNCHCTL", "1");
    test.context.environment.set("BRINDLEWICK_LAUNCHAGENTS_DIR", "~/tmp/agents");
    BackgroundAgent agent(test.context);
    agent.enable("/bin/sh", 7, 5, false);
    // The folder from the environment did not exist, so enable() creates it with its parents, and
    // its "~" is resolved against the context's home.
    EXPECT_TRUE(fs::exists(dir / "home" / "tmp" / "agents" / "at.ferzum.brindlewick.check.plist"));
    BackgroundStatus status = agent.status(std::nullopt);
    EXPECT_TRUE(status.enabled);
    EXPECT_FALSE(status.loaded);
    // The answer depends on the file alone: one was removed, so it is true even though launchctl
    // was not asked.
    EXPECT_TRUE(agent.disable());
    // The variable covers enable, status and disable alike; none of them ran the fake program.
    EXPECT_TRUE(launchctl.calls().empty());

    // An empty value counts as unset.
    test.context.environment.set("BRINDLEWICK_LAUNCHAGENTS_DIR", "");
    EXPECT_EQ(BackgroundAgent(test.context).directory(), dir / "home" / "Library" / "LaunchAgents");
}

TEST_F(AgentTest, AHandWrittenPropertyListIsReadForWhatItHolds) {
    test.context.environment.set("BRINDLEWICK_NO_LAUNCHCTL", "1");
    BackgroundAgent agent(test.context);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // A dictionary without arguments and without a start time is still a job file. It counts as
    // enabled, has no executable and falls back to 9:00.
    dir.write("home/Library/LaunchAgents/at.ferzum.brindlewick.check.plist",
              head + "<dict><key>Label</key><string>x</string></dict></plist>");
    BackgroundStatus bare = agent.status(std::nullopt);
    EXPECT_TRUE(bare.enabled);
    EXPECT_FALSE(bare.executable);
    EXPECT_FALSE(bare.executableExists);
    EXPECT_FALSE(bare.audit);
    EXPECT_EQ(bare.hour, 9);
    EXPECT_EQ(bare.minute, 0);
    // One text is no property list at all, the other is a valid one whose root is an array. Both
    // read as not enabled, although a file exists at the path.
    for (const std::string& broken : {std::string("not a plist"), head + "<array/></plist>"}) {
        dir.write("home/Library/LaunchAgents/at.ferzum.brindlewick.check.plist", broken);
        EXPECT_FALSE(agent.status(std::nullopt).enabled) << broken;
    }
}

TEST_F(AgentTest, TheLogIsCutToItsLastHalfFromALineStart) {
    test.context.environment.set("BRINDLEWICK_LOG_DIR", (dir / "logs").string());
    BackgroundAgent agent(test.context);
    agent.trimLog(100); // no log yet: nothing happens
    EXPECT_FALSE(fs::exists(dir / "logs"));

    std::string exact(100, 'a');
    // Exactly 100 bytes is still within the limit, so the file must stay as it is.
    dir.write("logs/check.log", exact);
    agent.trimLog(100);
    EXPECT_EQ(dir.read("logs/check.log"), exact);

    // 101 bytes: of the last 50, what follows the first line feed stays.
    std::string longer = std::string(60, 'a') + "\n" + std::string(20, 'b') + "\n" + std::string(18, 'c') + "\n";
    // The lengths are 61, 21 and 19 bytes. The last 50 bytes begin at offset 51, inside the first
    // line, and hold nine "a" and a line feed before the "b" line. Cutting after that line feed
    // leaves 40 bytes and no broken first line.
    ASSERT_EQ(longer.size(), 101u);
    dir.write("logs/check.log", longer);
    agent.trimLog(100);
    EXPECT_EQ(dir.read("logs/check.log"), std::string(20, 'b') + "\n" + std::string(18, 'c') + "\n");

    // No line feed in the kept part: the whole tail stays.
    dir.write("logs/check.log", std::string(101, 'z'));
    agent.trimLog(100);
    EXPECT_EQ(dir.read("logs/check.log"), std::string(50, 'z'));

    // A link in the log's place is not followed: what it points to stays whole.
    fs::remove(dir / "logs" / "check.log");
    dir.write("outside.log", std::string(101, 'o'));
    fs::create_symlink(dir / "outside.log", dir / "logs" / "check.log");
    agent.trimLog(100);
    EXPECT_EQ(dir.read("outside.log"), std::string(101, 'o'));
}
