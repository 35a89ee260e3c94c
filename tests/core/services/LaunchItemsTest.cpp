// The launch-item inventory over temporary launchd folders with property lists written by libplist (XML and
// binary) and a fake launchctl at the context's tool path; the plans of the three actions; the log tails.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "PropertyListFixture.hpp"
#include "TestSupport.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/services/LaunchItems.hpp"
#include "core/services/LogTail.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;
using Scope = LaunchItem::Scope;

namespace {

// Titles, schedules and skip reasons are compared as texts, so the language is fixed before each
// test and released after it, even when a test switched to German.
struct LaunchItemsTest : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// Sends the fixture through a real file, so the tests cover the reading too. The two formats have
// separate names, but a later call in the same folder overwrites the earlier file of its format.
PropertyListDictionary read(const PropertyListFixture& fixture, const TempDir& dir, bool binary = false) {
    fs::path file = dir / (binary ? "fixture-bin.plist" : "fixture.plist");
    fixture.write(file, binary);
    return PropertyListDictionary::fromFile(file);
}

// Builds an item without reading any file. The owner comes from the label as in the real
// inventory, so com.acme.agent gets "Acme" and the plan titles can name it.
LaunchItem agent(const std::string& label, Scope scope, const fs::path& file, bool loaded, bool disabled) {
    LaunchItem item;
    item.label = label;
    item.scope = scope;
    item.file = file.string();
    item.program = "/bin/sh";
    item.owner = LaunchItems::vendor(label);
    item.loaded = loaded;
    item.disabled = disabled;
    return item;
}

} // namespace

TEST_F(LaunchItemsTest, ServiceTableOfPrint) {
    // Rows count only inside the first services block, so the one before it and the whole second
    // block must be left out. Within the block are a row whose first column is no number, an empty
    // line, a label with blanks and a repeated label.
    std::string text = "gui/501 = {\n"
                       "\tname = x\n"
                       "\t0\t-\tcom.before.block\n"
                       "\tservices = {\n"
                       "\t\t1234\t-\tcom.example.agent\n"
                       "\t\t0\t78\tcom.example.job\n"
                       "\t\t0\t-9\tcom.example.killed\n"
                       "\t\t-\t0\tnot.a.row\n"
                       "\n"
                       "\t\t77\t0\tcom.example.with blanks   \n"
                       "\t\t5\t0\tcom.example.job\n"
                       "\t}\n"
                       "\tservices = {\n"
                       "\t\t9\t0\tcom.second.block\n"
                       "\t}\n";
    auto loaded = LaunchItems::parseServices(text);
    using Loaded = LaunchItems::Loaded;
    // A process ID of 0 means not running and a "-" status means none, so both become nullopt.
    // Blanks inside a label stay while trailing ones go. com.example.job appears twice and the
    // later row wins: {5, 0} replaces the exit code 78.
    std::map<std::string, Loaded> expected = {
        {"com.example.agent", Loaded{1234, std::nullopt}},
        {"com.example.job", Loaded{5, 0}},
        {"com.example.killed", Loaded{std::nullopt, -9}},
        {"com.example.with blanks", Loaded{77, 0}},
    };
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(LaunchItems::parseServices("").empty());
    // A well-formed row counts for nothing without the line that opens the block.
    EXPECT_TRUE(LaunchItems::parseServices("\t\t1234\t-\tcom.example.agent\n").empty());
}

TEST_F(LaunchItemsTest, DisabledFlagsOfPrintDisabled) {
    std::string text = "disabled services = {\n"
                       "\t\"com.a\" => disabled\n"
                       "\t\"com.b\" => enabled\n"
                       "\t\"com.c\" => true\n"
                       "\t\"com.d\" => false\n"
                       "\t'com.e' => disabled\n"
                       "}\n"
                       "login item associations = {\n"
                       "\t\"com.b\" => true\n"
                       "}\n";
    // "disabled" and "true" both mean switched off. Rows are taken from either block and the last
    // one for a label wins, so com.b goes from enabled to true. The label in single quotes is not
    // read.
    std::map<std::string, bool> expected = {{"com.a", true}, {"com.b", true}, {"com.c", true}, {"com.d", false}};
    EXPECT_EQ(LaunchItems::parseDisabled(text), expected);
}

TEST_F(LaunchItemsTest, ScheduleTexts) {
    TempDir dir;
    struct Case {
        std::string name;
        // Fills a fresh fixture for the case. The setters return the fixture, so one case can
        // chain several keys.
        std::function<void(PropertyListFixture&)> build;
        std::optional<std::string> english;
        std::optional<std::string> german;
    };
    // An interval is shown in the largest unit that divides it: 90 stays in seconds, 120 becomes 2
    // min, 7200 becomes 2 h, and 86400 stays 24 h because there is no unit for days. An interval
    // that is zero, negative or a text is passed over, and the next kind of trigger decides. A
    // calendar goes before watched paths, and RunAtLoad is no schedule.
    const std::vector<Case> cases = {
        {"90 s", [](auto& p) { p.integer("StartInterval", 90); }, "every 90 s", "alle 90 s"},
        {"120 s", [](auto& p) { p.integer("StartInterval", 120); }, "every 2 min", "alle 2 min"},
        {"7200 s", [](auto& p) { p.integer("StartInterval", 7200); }, "every 2 h", "alle 2 h"},
        {"86400 s", [](auto& p) { p.integer("StartInterval", 86400); }, "every 24 h", "alle 24 h"},
        // An interval of 0 starts nothing: never "every 0 h".
        {"0 s", [](auto& p) { p.integer("StartInterval", 0); }, std::nullopt, std::nullopt},
        {"0 s and calendar", [](auto& p) { p.integer("StartInterval", 0).dictionary("StartCalendarInterval"); },
         "on a schedule", "zeitgesteuert"},
        {"negative", [](auto& p) { p.integer("StartInterval", -60); }, std::nullopt, std::nullopt},
        {"text interval", [](auto& p) { p.string("StartInterval", "60").strings("WatchPaths", {"/tmp"}); },
         "when files change", "bei Dateiänderungen"},
        {"calendar and watch", [](auto& p) { p.dictionary("StartCalendarInterval").strings("WatchPaths", {"/tmp"}); },
         "on a schedule", "zeitgesteuert"},
        {"queue", [](auto& p) { p.strings("QueueDirectories", {"/tmp"}); }, "when files change", "bei Dateiänderungen"},
        {"sockets", [](auto& p) { p.dictionary("Sockets"); }, "on demand", "bei Bedarf"},
        {"mach", [](auto& p) { p.dictionary("MachServices"); }, "on demand", "bei Bedarf"},
        {"nothing", [](auto& p) { p.boolean("RunAtLoad", true); }, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PropertyListFixture fixture;
        c.build(fixture);
        // Both formats must give the same answer, since a number or a dictionary is stored quite
        // differently in each.
        for (bool binary : {false, true}) {
            auto plist = read(fixture, dir, binary);
            // The text is made on each call in the language set at that moment, so one parsed list
            // serves both checks.
            L10n::setOverride(AppLanguage::en);
            EXPECT_EQ(LaunchItems::schedule(plist), c.english) << c.name;
            L10n::setOverride(AppLanguage::de);
            EXPECT_EQ(LaunchItems::schedule(plist), c.german) << c.name;
        }
    }
}

TEST_F(LaunchItemsTest, OwnersAndVendors) {
    using Kind = LaunchItem::Kind;
    struct Case {
        std::string label;
        std::optional<std::string> program;
        std::string name;
        std::optional<std::string> app;
        std::optional<std::string> packageId;
        Kind kind;
    };
    // The program's path comes before the label: one inside an app bundle names the app, one in
    // Homebrew's Cellar names the formula. Otherwise the label decides: a known first part such as
    // com, org or de is dropped whatever its case, empty parts are skipped, and the next part gets
    // a capital, also for "ö". With jp in front, or with a single part, the whole label is kept.
    // org.redis gets a Homebrew package but stays Kind::other; only the homebrew.mxcl label makes
    // a Homebrew service, and the plans treat that kind differently.
    const Case cases[] = {
        {"homebrew.mxcl.redis", "/opt/homebrew/opt/redis/bin/redis-server", "Homebrew redis", std::nullopt,
         "brew:redis", Kind::homebrewService},
        {"at.ferzum.brindlewick.check", "/usr/local/bin/brindlewick", "Brindlewick", std::nullopt, std::nullopt,
         Kind::brindleWick},
        {"com.foo.helper", "/Applications/Foo.app/Contents/MacOS/Foo", "Foo", "/Applications/Foo.app",
         "app:/Applications/Foo.app", Kind::other},
        {"org.redis", "/usr/local/Cellar/redis/7.2.4/bin/redis-server", "Homebrew redis", std::nullopt, "brew:redis",
         Kind::other},
        {"com.acme.agent", std::nullopt, "Acme", std::nullopt, std::nullopt, Kind::other},
        {"com.AcmeSoft.agent", "sh", "AcmeSoft", std::nullopt, std::nullopt, Kind::other},
        {"COM.acme.agent", std::nullopt, "Acme", std::nullopt, std::nullopt, Kind::other},
        {"org.example.tool", std::nullopt, "Example", std::nullopt, std::nullopt, Kind::other},
        {"de.ölwerk.agent", std::nullopt, "Ölwerk", std::nullopt, std::nullopt, Kind::other},
        {"jp.co.example.agent", std::nullopt, "jp.co.example.agent", std::nullopt, std::nullopt, Kind::other},
        {"localagent", std::nullopt, "localagent", std::nullopt, std::nullopt, Kind::other},
        {"com..acme", std::nullopt, "Acme", std::nullopt, std::nullopt, Kind::other},
    };
    for (const auto& c : cases) {
        auto owner = LaunchItems::owner(c.label, c.program);
        EXPECT_EQ(owner.name, c.name) << c.label;
        EXPECT_EQ(owner.app, c.app) << c.label;
        EXPECT_EQ(owner.packageId, c.packageId) << c.label;
        EXPECT_EQ(owner.kind, c.kind) << c.label;
    }
}

TEST_F(LaunchItemsTest, ItemFromItsPropertyList) {
    TempDir dir;
    // The program has to exist on disk, or the item would be reported as missing its program.
    fs::path tool = dir.write("tool", "#!/bin/sh\n");
    PropertyListFixture full;
    full.string("Label", "com.acme.agent")
        .strings("ProgramArguments", {tool.string(), "--daemon", "-v"})
        .dictionary("KeepAlive")
        .boolean("Disabled", true)
        .string("StandardOutPath", "/tmp/out.log")
        .string("StandardErrorPath", "/tmp/err.log");
    // The launchctl table is keyed by label, not by file name, and holds the process ID and the
    // last exit code.
    std::map<std::string, LaunchItems::Loaded> loaded = {{"com.acme.agent", {4321, 0}}};
    // Nothing exists at this path: item() takes the already parsed list and uses the path only for
    // the file field and as a fallback for the label.
    auto item = LaunchItems::item(dir / "x/com.acme.agent.plist", Scope::allUsers, read(full, dir, true), loaded, {});
    EXPECT_EQ(item.label, "com.acme.agent");
    EXPECT_EQ(item.program, tool.string());
    EXPECT_EQ(item.arguments, (Args{"--daemon", "-v"}));
    EXPECT_FALSE(item.programMissing);
    // A KeepAlive dictionary holds conditions and counts as true, whatever is in it.
    EXPECT_TRUE(item.keepAlive);
    EXPECT_FALSE(item.runAtLoad);
    // The map of launchd's flags is empty, so the file's own Disabled key decides.
    EXPECT_TRUE(item.disabled);
    EXPECT_TRUE(item.loaded);
    EXPECT_EQ(item.pid, 4321);
    // A process ID makes the state running even though the item is also disabled.
    EXPECT_EQ(item.state(), LaunchItem::State::running);
    EXPECT_EQ(item.owner, "Acme");
    EXPECT_EQ(item.logPath, "/tmp/out.log");
    EXPECT_EQ(item.errorLogPath, "/tmp/err.log");
    EXPECT_EQ(item.file, (dir / "x/com.acme.agent.plist").string());

    // launchd's own flag wins over the file's.
    item = LaunchItems::item(dir / "a.plist", Scope::user, read(full, dir), {}, {{"com.acme.agent", false}});
    EXPECT_FALSE(item.disabled);
    EXPECT_FALSE(item.loaded);
    EXPECT_EQ(item.pid, std::nullopt);

    PropertyListFixture missing;
    // Program goes before the first entry of ProgramArguments. That list has just this one entry,
    // the program's own name, so no arguments remain.
    missing.strings("ProgramArguments", {(dir / "gone").string()}).boolean("KeepAlive", false).string("Program", "sh");
    item = LaunchItems::item(dir / "com.x.y.plist", Scope::user, read(missing, dir), {}, {});
    // Without a Label key, the file name without its extension stands in.
    EXPECT_EQ(item.label, "com.x.y");
    EXPECT_EQ(item.program, "sh"); // a bare name is never missing
    EXPECT_FALSE(item.programMissing);
    EXPECT_TRUE(item.arguments.empty());

    PropertyListFixture gone;
    // KeepAlive as a text is neither a boolean nor a dictionary and therefore counts as false.
    gone.strings("ProgramArguments", {(dir / "gone").string()}).string("KeepAlive", "yes");
    item = LaunchItems::item(dir / "g.plist", Scope::user, read(gone, dir), {}, {});
    // Only a path can be missing: this one is absolute and leads to no file.
    EXPECT_TRUE(item.programMissing);
    EXPECT_FALSE(item.keepAlive);

    // An unreadable list is named after its file and has no program; it is unreadable, not missing one.
    item = LaunchItems::item(dir / "broken.agent.plist", Scope::system, PropertyListDictionary{}, {}, {});
    // Only the last extension is removed, so the dot inside the name survives.
    EXPECT_EQ(item.label, "broken.agent");
    EXPECT_EQ(item.program, std::nullopt);
    EXPECT_TRUE(item.unreadable);
    EXPECT_FALSE(item.programMissing);
}

TEST_F(LaunchItemsTest, ListReadsTheThreeFoldersAndAsksLaunchctl) {
    TempDir dir;
    TestContext test(dir);
    FakeProgram launchctl(dir / "fake", "launchctl");
    // list() asks for the domain of the user who runs it, so the fake must answer for the real
    // user ID and not for a fixed one.
    std::string gui = "gui/" + std::to_string(::getuid());
    launchctl.on("print " + gui, {"services = {\n\t812\t-\tcom.acme.agent\n\t0\t78\tB\n}\n", "", 0});
    // The exit code 113 comes with a usable table, which must still be read; com.zeta.daemon is
    // expected to be loaded further down.
    launchctl.on("print system", {"services = {\n\t0\t0\tcom.zeta.daemon\n}\n", "", 113});
    // This row stands without any enclosing block, which is enough for the disabled flags.
    launchctl.on("print-disabled " + gui, {"\t\"a\" => disabled\n", "", 0});
    launchctl.on("print-disabled system", {"", "", 5}); // an exit code outside the allowed ones: no answer
    auto& folders = test.context.launchd;
    PropertyListFixture a, b, acme, zeta;
    a.string("Program", "sh"); // no label: named after the file
    // Its label comes from the file name, and that same label must match the "a" that launchctl
    // reports as disabled.
    a.write(folders.userAgents / "a.plist");
    b.string("Program", "sh");
    // One binary file among the XML ones. "B" is the label under which the table above gives the
    // exit code 78.
    b.write(folders.userAgents / "B.plist", true);
    dir.write("home/Library/LaunchAgents/notes.txt", "not a list");
    // A folder and a FIFO may carry the .plist extension too. Both must be left out, and the FIFO
    // without being opened, because opening one for reading blocks until a writer comes.
    fs::create_directories(folders.userAgents / "folder.plist");
    ::mkfifo((folders.userAgents / "pipe.plist").c_str(), 0600);
    acme.string("Label", "com.acme.agent").string("Program", "sh");
    acme.write(folders.allUsersAgents / "com.acme.agent.plist");
    zeta.string("Label", "com.zeta.daemon").string("Program", "sh").boolean("Disabled", true);
    zeta.write(folders.systemDaemons / "com.zeta.daemon.plist", true);
    // The XML breaks off in the middle. The file must still be listed, marked as unreadable and
    // named after itself.
    dir.write("Library/LaunchDaemons/damaged.plist", "<plist><dict><key>Label");

    auto list = LaunchItems::fromContext(test.context).list(Date(std::chrono::seconds(1'700'000'000)));
    // Left over are a, B, com.acme.agent, com.zeta.daemon and damaged; notes.txt, the folder and
    // the FIFO are gone.
    ASSERT_EQ(list.items.size(), 5u);
    std::vector<std::string> labels;
    for (const auto& item : list.items) labels.push_back(item.label);
    // Owners lower-cased: "a", "acme", "b", "damaged", "zeta"; equal owners would go by label.
    EXPECT_EQ(labels, (Args{"a", "com.acme.agent", "B", "damaged", "com.zeta.daemon"}));
    EXPECT_EQ(list.items[0].state(), LaunchItem::State::disabled);
    EXPECT_EQ(list.items[1].state(), LaunchItem::State::running);
    EXPECT_EQ(list.items[1].scope, Scope::allUsers);
    // Loaded without a process and with 78 as the last exit code, which makes it failed.
    EXPECT_EQ(list.items[2].state(), LaunchItem::State::failed);
    EXPECT_EQ(list.items[3].unreadable, true);
    EXPECT_EQ(list.items[3].scope, Scope::system);
    // print-disabled of the system domain failed, so the file's flag counts; it is loaded from "print
    // system".
    EXPECT_TRUE(list.items[4].disabled);
    EXPECT_TRUE(list.items[4].loaded);
    // The failed B and the unreadable file. Being switched off, as "a" is, counts as no problem.
    EXPECT_EQ(list.problemCount(), 2u);
    EXPECT_EQ(list.error, std::nullopt);
    // print and print-disabled, once each for the user's domain and the system's. Agents of the
    // user and of all users share the gui domain and need no further call.
    EXPECT_EQ(launchctl.calls().size(), 4u);

    // Without launchctl every item is simply not loaded.
    fs::remove(launchctl.path());
    list = LaunchItems::fromContext(test.context).list(Date(std::chrono::seconds(1'700'000'000)));
    ASSERT_EQ(list.items.size(), 5u);
    // The files alone are enough for the list, so all five items stay when nobody can say what is
    // loaded.
    for (const auto& item : list.items) EXPECT_FALSE(item.loaded) << item.label;
}

TEST_F(LaunchItemsTest, OwnersEqualButForCaseGoByLabel) {
    TempDir dir;
    TestContext test(dir);
    PropertyListFixture one, two;
    one.string("Label", "com.acme.zz").string("Program", "sh");
    one.write(test.context.launchd.userAgents / "1.plist");
    // The owners are "Acme" and "ACME", equal once lower-cased, so the labels decide. The file
    // names run the other way, so an order by file would fail.
    two.string("Label", "com.ACME.aa").string("Program", "sh");
    two.write(test.context.launchd.userAgents / "2.plist");
    auto list = LaunchItems::fromContext(test.context).list(Date(std::chrono::seconds(0)));
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].label, "com.ACME.aa");
    EXPECT_EQ(list.items[1].label, "com.acme.zz");
}

// disable sets the flag first and then stops a loaded job; it is skipped only when the item is
// both off and not loaded. enable clears the flag only if it is set and loads the file only if it
// is not loaded yet, so an item can need either step, both or neither. remove stops a loaded job
// before moving its file to the Trash.
TEST_F(LaunchItemsTest, PlansOfTheThreeActions) {
    TempDir dir;
    TestContext test(dir);
    const auto& folders = test.context.launchd;
    // Planning runs nothing, so a fixed user ID works here and keeps the expected targets
    // constant.
    const std::uint32_t uid = 501;
    // All that a plan depends on is passed in, the date included, so the result does not change
    // with the time of the run.
    LaunchItems::PlanSetting setting{"/bin/launchctl", folders, test.context.homeDirectory,
                                     Date(std::chrono::seconds(1'700'000'000))};
    using Action = LaunchItems::Action;
    using P = PrivilegeRequirement;
    // The executable is not listed, since the loop below tells it from the first argument.
    struct Expected {
        Args arguments;
        P privilege;
        std::string title;
    };
    struct Case {
        std::string name;
        Action action;
        LaunchItem item;
        std::vector<Expected> commands;
        std::optional<std::string> skipped;
    };
    fs::path userFile = folders.userAgents / "com.acme.agent.plist";
    fs::path allFile = folders.allUsersAgents / "com.acme.agent.plist";
    fs::path systemFile = folders.systemDaemons / "com.acme.daemon.plist";
    // The common case, an agent of the user in the right folder, where only the two flags vary.
    auto user = [&](bool loaded, bool disabled) {
        return agent("com.acme.agent", Scope::user, userFile, loaded, disabled);
    };
    LaunchItem own = user(true, false);
    // When the owner has the same name as the label, the title gives the name once and leaves out
    // the brackets.
    own.owner = own.label = "local.agent";
    LaunchItem brew = user(true, false);
    // For this item the kind alone decides: it lies in the right folder and has a usable label,
    // yet it must be left to the Homebrew services.
    brew.kind = LaunchItem::Kind::homebrewService;
    LaunchItem check = user(true, false);
    check.kind = LaunchItem::Kind::brindleWick;
    // Only its folder is wrong. A plan must not touch a file outside the launchd folders, even if
    // its name and label look right.
    LaunchItem elsewhere = agent("com.acme.agent", Scope::user, dir / "elsewhere/com.acme.agent.plist", true, false);
    // The label becomes the last part of a launchctl target and ".." could be read as a path step,
    // so no command may be built from it.
    LaunchItem dashed = agent("..", Scope::user, folders.userAgents / "x.plist", true, false);
    // Agents are addressed as gui, user ID and label, including those installed for all users;
    // daemons of the system use system and the label.
    const std::string t = "gui/501/com.acme.agent";
    // The Trash holds no file of this name in this test, so the file keeps its own name there.
    const std::string trash = (test.context.homeDirectory / ".Trash/com.acme.agent.plist").string();
    // Root rights follow the folder and the domain: a user's own file moves without them, a file
    // for all users needs them, and so do both steps for a system daemon. Stopping an agent for
    // all users needs none, because it runs in the user's domain. Only these two steps differ in
    // rights within one plan.
    const std::vector<Case> cases = {
        {"disable loaded",
         Action::disable,
         user(true, false),
         {{{"disable", t}, P::none, "Switching off com.acme.agent (Acme)"},
          {{"bootout", t}, P::none, "Stopping com.acme.agent (Acme) now"}},
         std::nullopt},
        {"disable system",
         Action::disable,
         agent("com.acme.daemon", Scope::system, systemFile, true, false),
         {{{"disable", "system/com.acme.daemon"}, P::root, "Switching off com.acme.daemon (Acme)"},
          {{"bootout", "system/com.acme.daemon"}, P::root, "Stopping com.acme.daemon (Acme) now"}},
         std::nullopt},
        {"disable off", Action::disable, user(false, true), {}, "already off"},
        {"disable off but loaded",
         Action::disable,
         user(true, true),
         {{{"disable", t}, P::none, "Switching off com.acme.agent (Acme)"},
          {{"bootout", t}, P::none, "Stopping com.acme.agent (Acme) now"}},
         std::nullopt},
        {"disable own name",
         Action::disable,
         own,
         {{{"disable", "gui/501/local.agent"}, P::none, "Switching off local.agent"},
          {{"bootout", "gui/501/local.agent"}, P::none, "Stopping local.agent now"}},
         std::nullopt},
        {"enable off",
         Action::enable,
         user(false, true),
         {{{"enable", t}, P::none, "Switching on com.acme.agent (Acme)"},
          {{"bootstrap", "gui/501", userFile.string()}, P::none, "Loading com.acme.agent (Acme)"}},
         std::nullopt},
        {"enable off but loaded",
         Action::enable,
         user(true, true),
         {{{"enable", t}, P::none, "Switching on com.acme.agent (Acme)"}},
         std::nullopt},
        {"enable not loaded",
         Action::enable,
         user(false, false),
         {{{"bootstrap", "gui/501", userFile.string()}, P::none, "Loading com.acme.agent (Acme)"}},
         std::nullopt},
        {"enable on", Action::enable, user(true, false), {}, "already on"},
        {"remove loaded all users",
         Action::remove,
         agent("com.acme.agent", Scope::allUsers, allFile, true, false),
         {{{"bootout", t}, P::none, "Stopping com.acme.agent (Acme)"},
          {{"-n", allFile.string(), trash}, P::root, "Moving com.acme.agent.plist to the Trash"}},
         std::nullopt},
        {"remove user not loaded",
         Action::remove,
         user(false, false),
         {{{"-n", userFile.string(), trash}, P::none, "Moving com.acme.agent.plist to the Trash"}},
         std::nullopt},
        {"remove Homebrew service",
         Action::remove,
         brew,
         {},
         "a Homebrew service – switch it under Services (brindlewick services)"},
        {"enable own check",
         Action::enable,
         check,
         {},
         "Brindlewick's background check – switch it in Settings ▸ Background"},
        {"outside the folders", Action::remove, elsewhere, {}, "not a property list of a launchd folder"},
        {"label unfit for launchctl",
         Action::disable,
         dashed,
         {},
         "its label or file name cannot be handed to launchctl safely"},
    };
    for (const auto& c : cases) {
        auto plan = LaunchItems::plan(c.action, {c.item}, uid, setting);
        // Fatal on purpose, since the loop below indexes the plan's commands by the expected ones.
        ASSERT_EQ(plan.commands.size(), c.commands.size()) << c.name;
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            const auto& command = plan.commands[i];
            EXPECT_EQ(command.arguments, c.commands[i].arguments) << c.name << " " << i;
            EXPECT_EQ(command.privilege, c.commands[i].privilege) << c.name << " " << i;
            EXPECT_EQ(command.title, c.commands[i].title) << c.name << " " << i;
            // Only the move begins with -n, the option that keeps mv from overwriting an existing
            // file, so it tells the two programs apart.
            EXPECT_EQ(command.executable, fs::path(c.commands[i].arguments[0] == "-n" ? "/bin/mv" : "/bin/launchctl"))
                << c.name;
            EXPECT_EQ(command.packageIDs, Args{"launchd:" + c.item.label}) << c.name;
            EXPECT_EQ(command.manager, ManagerKind::bin) << c.name;
        }
        if (c.skipped) {
            ASSERT_EQ(plan.skipped.size(), 1u) << c.name;
            EXPECT_EQ(plan.skipped[0].packageId, "launchd:" + c.item.label);
            EXPECT_EQ(plan.skipped[0].reason, *c.skipped) << c.name;
        } else {
            EXPECT_TRUE(plan.skipped.empty()) << c.name;
        }
    }

    // An item inside an app plans under `app`.
    LaunchItem inApp = user(false, false);
    // An item that is enabled but not loaded yields the single command that loads it, enough to
    // see the manager change from bin to app.
    inApp.appPath = "/Applications/Foo.app";
    EXPECT_EQ(LaunchItems::plan(Action::enable, {inApp}, uid, setting).commands.at(0).manager, ManagerKind::app);
}

TEST_F(LaunchItemsTest, TwoRemovedFilesOfOneNameGetTwoTrashPlaces) {
    TempDir dir;
    TestContext test(dir);
    const auto& folders = test.context.launchd;
    fs::create_directories(test.context.homeDirectory / ".Trash");
    // Already in the Trash from earlier.
    dir.write("home/.Trash/com.acme.agent.plist", "old");
    LaunchItems::PlanSetting setting{"/bin/launchctl", folders, test.context.homeDirectory,
                                     Date(std::chrono::seconds(1'700'000'000))};
    // Neither item is loaded, so each contributes its move and nothing else. Both destinations are
    // chosen before either file is moved, so looking at the Trash folder alone would offer both
    // the same free name; the plan must also keep track of the names it has given out.
    auto plan = LaunchItems::plan(
        LaunchItems::Action::remove,
        {agent("com.acme.agent", Scope::user, folders.userAgents / "com.acme.agent.plist", false, false),
         agent("com.acme.agent", Scope::allUsers, folders.allUsersAgents / "com.acme.agent.plist", false, false)},
        501, setting);
    ASSERT_EQ(plan.commands.size(), 2u);
    std::set<std::string> destinations;
    for (const auto& command : plan.commands) {
        ASSERT_EQ(command.arguments.size(), 3u);
        EXPECT_EQ(command.arguments[0], "-n");
        // A new name must still lie directly in the Trash, not in a folder below it.
        EXPECT_EQ(fs::path(command.arguments[2]).parent_path(), test.context.homeDirectory / ".Trash");
        // The old file keeps its name. With -n a move onto it would do nothing and leave the
        // property list in place.
        EXPECT_NE(command.arguments[2], (test.context.homeDirectory / ".Trash/com.acme.agent.plist").string());
        destinations.insert(command.arguments[2]);
    }
    // A set drops duplicates, so two entries prove two different destinations.
    EXPECT_EQ(destinations.size(), 2u);
}

TEST_F(LaunchItemsTest, LogTails) {
    TempDir dir;
    std::string line = std::string(99, 'x') + "\n"; // 100 bytes a line
    // 50 + 2,999 × 100 + 50 = 300,000 bytes; lines begin at 50 + 100 k, so byte 44,000 lies inside one.
    std::string big = std::string(49, 'h') + "\n";
    // At most the last 256,000 bytes are read, so reading starts at 300,000 − 256,000 = 44,000.
    // The line around it runs from 43,950 to 44,050, and only its second half would be seen.
    for (int i = 0; i < 2999; ++i) big += line;
    big += std::string(49, 'z') + "\n";
    ASSERT_EQ(big.size(), 300'000u);
    fs::path large = dir.write("large.log", big);
    std::string exact;
    exact += "first line\n";
    while (exact.size() < 256'000 - 100) exact += line;
    // The loop stops at 11 + 2,559 × 100 = 255,911 bytes. Another 88 letters and a line break fill
    // the file to exactly the limit.
    exact += std::string(256'000 - exact.size() - 1, 'y') + "\n";
    ASSERT_EQ(exact.size(), 256'000u);
    fs::path whole = dir.write("exact.log", exact);
    fs::path empty = dir.write("empty.log", "");
    // The last line has no line break and must still be shown.
    fs::path open = dir.write("open.log", "a\nb");
    fs::path twoBreaks = dir.write("breaks.log", "a\n\n");
    // A tab stays, while the colour sequences and the carriage return have to go, since they would
    // disturb the display.
    fs::path control = dir.write("control.log", "plain\t1\n\x1b[31mred\x1b[0m\rback\n");
    fs::path fifo = dir / "fifo.log";
    ::mkfifo(fifo.c_str(), 0600);

    // Nine paths, but large.log is given twice and appears once, at its first place. The limit of
    // 5,000 lines is above what any of these files yields, so only the byte limit cuts here.
    auto files = LogTail::files({large.string(), whole.string(), large.string(), empty.string(), open.string(),
                                 twoBreaks.string(), control.string(), fifo.string(), (dir / "missing.log").string()},
                                5000);
    ASSERT_EQ(files.size(), 8u);
    // From byte 44,000 on: the cut line dropped, 2,559 whole lines and the last one left.
    EXPECT_EQ(files[0].lines.size(), 2560u);
    EXPECT_EQ(files[0].lines.front(), std::string(99, 'x'));
    EXPECT_EQ(files[0].lines.back(), std::string(49, 'z'));
    EXPECT_TRUE(files[0].exists);
    // At exactly the limit nothing is cut off, so the first line must not be dropped as a partial
    // one.
    EXPECT_EQ(files[1].lines.front(), "first line");
    EXPECT_EQ(files[2].lines, Args{});
    EXPECT_TRUE(files[2].exists);
    EXPECT_EQ(files[3].lines, (Args{"a", "b"}));
    // The first line break ends "a" and the second ends an empty line, which is kept.
    EXPECT_EQ(files[4].lines, (Args{"a", ""}));
    EXPECT_EQ(files[5].lines, (Args{"plain\t1", "redback"}));
    EXPECT_FALSE(files[6].exists); // a FIFO is never opened for reading
    EXPECT_FALSE(files[7].exists);
    // A file that is absent keeps its entry, so its path can still be shown.
    EXPECT_EQ(files[7].path, (dir / "missing.log").string());

    auto last = LogTail::files({open.string()}, 1);
    // The line limit counts from the end.
    EXPECT_EQ(last[0].lines, Args{"b"});
    auto none = LogTail::files({open.string()}, 0);
    // A limit of zero gives no lines but still tells whether the file exists.
    EXPECT_TRUE(none[0].lines.empty());
    EXPECT_TRUE(none[0].exists);

    LaunchItem item = agent("com.acme.agent", Scope::user, dir / "x.plist", false, false);
    EXPECT_TRUE(LaunchItems::log(item, 10).files.empty());
    // With one file for both streams, the log must list it once.
    item.logPath = item.errorLogPath = open.string();
    auto log = LaunchItems::log(item, 10);
    EXPECT_EQ(log.name, "com.acme.agent");
    EXPECT_EQ(log.files.size(), 1u);
}
