// `autostart` end to end in a process of its own: the test driver (the tool plus its test command) with the
// launchd folders for all users and the system in the temporary folder, the user's own under the temporary
// home, property lists written by libplist in XML and binary form, and a fake launchctl that logs its calls.
// Moves to the Trash are real `mv -n` runs inside the temporary home.
#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "PropertyListFixture.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Each test starts from the same five launch items, spread over three folders in its own temporary
// directory. SetUp writes their property lists and gives the fake launchctl fixed answers, so an
// item's state comes from combining the two. run() starts the driver with the fixture's
// environment, and changes() reads back what the fake launchctl was told to do. The fake answers
// do not change when an item is switched, so later runs in a test still see the state that SetUp
// described.
struct AutostartCommand : ::testing::Test {
    TempDir dir;
    // Members are initialised in the order they are declared: dir has to stay above this line and
    // the paths below, which are all built from it.
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    fs::path userAgents = home / "Library/LaunchAgents";
    fs::path allUsers = dir / "Library/LaunchAgents";
    fs::path daemons = dir / "Library/LaunchDaemons";
    FakeProgram launchctl{dir / "fake", "launchctl"};
    FakeProgram sudo{dir / "fake", "sudo"};
    // The launchctl domain of the logged-in user, for example gui/501 for user id 501. The
    // expected calls combine it with a label, while daemons use the domain "system".
    std::string gui = "gui/" + std::to_string(::getuid());

    void SetUp() override {
        environment["BRINDLEWICK_TEST_LAUNCHCTL"] = launchctl.path().string();
        environment["BRINDLEWICK_TEST_LAUNCH_AGENTS"] = allUsers.string();
        environment["BRINDLEWICK_TEST_LAUNCH_DAEMONS"] = daemons.string();
        environment["BRINDLEWICK_TEST_SUDO"] = sudo.path().string();
        environment["BRINDLEWICK_AUTH"] = "terminal";
        // The fake sudo answers calls starting with -v or -n with success and runs nothing for
        // them. For others it drops its own arguments up to and including "--" and runs the rest,
        // so a launchctl call made through sudo also lands in the launchctl log. The loop relies
        // on "--" being in the call.
        sudo.prelude("case \"$1\" in -v|-n) exit 0;; esac\nwhile [ \"$1\" != -- ]; do shift; done; shift; "
                     "exec \"$@\"");
        fs::create_directories(home / ".Trash");
        // The columns are process id, last exit status and label: com.acme.agent runs as process
        // 812. Labels that neither this answer nor the next one names, such as com.example.old,
        // count as not loaded.
        launchctl.on("print " + gui, {"services = {\n\t812\t-\tcom.acme.agent\n}\n", "", 0});
        // Process id 0 with status 78 means loaded, not running and last ended with an error,
        // which the table shows as "error (78)".
        launchctl.on("print system", {"services = {\n\t0\t78\tcom.vendor.daemon\n}\n", "", 0});
        // This entry makes com.vendor.updater "off" rather than "not loaded", although neither
        // service list holds it.
        launchctl.on("print-disabled " + gui, {"\t\"com.vendor.updater\" => disabled\n", "", 0});
        PropertyListFixture acme, old, redis, updater, daemon;
        // Neither log file is created here; the log test depends on acme.err still being absent at
        // its first run.
        acme.string("Label", "com.acme.agent")
            .strings("ProgramArguments", {"/bin/sh", "-c", "sleep 1"})
            .boolean("RunAtLoad", true)
            .string("StandardOutPath", (dir / "acme.log").string())
            .string("StandardErrorPath", (dir / "acme.err").string());
        acme.write(userAgents / "com.acme.agent.plist");
        // Nothing creates gone/old, so this is the one item whose program is missing and the one
        // that triggers the removal hint under the table.
        old.string("Label", "com.example.old").string("Program", (dir / "gone/old").string());
        old.write(userAgents / "com.example.old.plist", true);
        // There is no RunAtLoad here: KeepAlive alone is enough for the table to say "at login".
        redis.string("Label", "homebrew.mxcl.redis").string("Program", "/bin/sh").boolean("KeepAlive", true);
        redis.write(userAgents / "homebrew.mxcl.redis.plist");
        updater.string("Label", "com.vendor.updater")
            .string("Program", "/bin/sh")
            .integer("StartInterval", 3600)
            .boolean("RunAtLoad", true);
        updater.write(allUsers / "com.vendor.updater.plist", true);
        // An interval of 0 is no schedule: the table prints a dash and the JSON holds null, where
        // 3600 above gives "every 1 h".
        daemon.string("Label", "com.vendor.daemon").string("Program", "/bin/sh").integer("StartInterval", 0);
        daemon.write(daemons / "com.vendor.daemon.plist");
    }

    // The language goes into a copy of the environment, so it holds for one run. A setting meant
    // for a whole test, such as COLUMNS, is written to the member instead.
    RunResult run(const Args& arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, env);
    }

    // launchctl's calls that change something (the four questions of every inventory left out).
    std::vector<Args> changes() const {
        // The log covers all runs of the test so far, so a test with several runs sees the earlier
        // changes first and has to count them in.
        std::vector<Args> result;
        for (const auto& call : launchctl.calls())
            if (call.at(0) != "print" && call.at(0) != "print-disabled") result.push_back(call);
        return result;
    }
};

} // namespace

// The rows are ordered by owner and then label, not by folder: the daemon stands before the
// updater of the same vendor. Column widths count displayed characters rather than bytes, as "●",
// "·" and "–" take several bytes each in UTF-8. Longer German texts widen their columns.
TEST_F(AutostartCommand, ListsTheItemsAsATableInBothLanguages) {
    auto english = run({"autostart"});
    EXPECT_EQ(english.exitCode, 0) << english.err;
    EXPECT_EQ(english.out,
              "OWNER            LABEL                 STATUS                           STARTS                FOR\n"
              "Acme             com.acme.agent        ● running                        at login              your "
              "account\n"
              "Example          com.example.old       ● not loaded · program missing   –                     your "
              "account\n"
              "Homebrew redis   homebrew.mxcl.redis   ● not loaded                     at login              your "
              "account\n"
              "Vendor           com.vendor.daemon     ● error (78)                     –                     "
              "system\n"
              "Vendor           com.vendor.updater    ● off                            at login, every 1 h   all "
              "users\n"
              "1 item(s) start a program that no longer exists – remove them: brindlewick autostart remove "
              "<label>\n");
    // The word "list" may be left out: both spellings give the same table.
    auto german = run({"autostart", "list"}, "de");
    EXPECT_EQ(german.exitCode, 0) << german.err;
    EXPECT_EQ(german.out,
              "BESITZER         LABEL                 STATUS                             STARTET                   "
              "FÜR\n"
              "Acme             com.acme.agent        ● läuft                            beim Anmelden             "
              "dein Benutzer\n"
              "Example          com.example.old       ● nicht geladen · Programm fehlt   –                         "
              "dein Benutzer\n"
              "Homebrew redis   homebrew.mxcl.redis   ● nicht geladen                    beim Anmelden             "
              "dein Benutzer\n"
              "Vendor           com.vendor.daemon     ● Fehler (78)                      –                         "
              "System\n"
              "Vendor           com.vendor.updater    ● aus                              beim Anmelden, alle 1 h   "
              "alle Benutzer\n"
              "1 Eintrag/Einträge starten ein Programm, das es nicht mehr gibt – entfernen: brindlewick autostart "
              "remove <label>\n");

    // NO_COLOR and FORCE_COLOR ask for opposite things, so the first is taken out before the
    // second is set. The check looks for the start of an escape sequence, not for particular
    // colours.
    auto colored = environment;
    colored.erase("NO_COLOR");
    colored["FORCE_COLOR"] = "1";
    auto withColors = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"autostart"}, colored);
    EXPECT_TRUE(text::contains(withColors.out, "\x1b[")) << withColors.out;
}

// `autostart remove <label>` takes the label as the table prints it: at 60 columns it stays whole, and the
// printed label acts.
TEST_F(AutostartCommand, ALabelIsWholeInANarrowTerminal) {
    // The label has 47 characters, which leaves 13 of the 60 columns for the other four, so a
    // table that shrank its columns evenly would cut it.
    const std::string label = "com.example.a-rather-long-label-of-a-sync-agent";
    PropertyListFixture sync;
    sync.string("Label", label).string("Program", "/bin/sh").boolean("RunAtLoad", true);
    sync.write(userAgents / (label + ".plist"));
    environment["COLUMNS"] = "60";
    for (const char* language : {"en", "de"}) {
        auto listed = run({"autostart"}, language);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::string row;
        // The search uses just the beginning of the label, so a shortened label still finds its
        // row and the check below fails with the row's real content.
        for (const auto& line : text::splitLines(listed.out))
            if (text::contains(line, "com.example.a-")) row = line;
        // The spaces on both sides make sure that the label stands complete in its cell, with no
        // ellipsis or line break attached.
        EXPECT_TRUE(text::contains(row, " " + label + " ")) << language << "\n" << listed.out;
    }
    auto removed = run({"autostart", "remove", label, "--dry-run"});
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
}

TEST_F(AutostartCommand, ListsTheInventoryAsJSONAndNothingWithoutItems) {
    // German is chosen to show which values are translated: states, kinds and scopes stay fixed
    // words, while the schedule is a text for people ("alle 1 h").
    auto result = run({"autostart", "--json"}, "de");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto document = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(document["error"], nullptr);
    ASSERT_EQ(document["items"].size(), 5u);
    // The indexes follow the order of the table: 0 is acme, 2 redis, 3 the daemon and 4 the
    // updater. The size is asserted first because reading past the end of the array would be
    // undefined.
    const json& acme = document["items"][0];
    EXPECT_EQ(acme["label"], "com.acme.agent");
    EXPECT_EQ(acme["state"], "running");
    EXPECT_EQ(acme["pid"], 812);
    EXPECT_EQ(acme["scope"], "user");
    // The first entry of ProgramArguments, /bin/sh, is the program itself and is not repeated
    // among the arguments.
    EXPECT_EQ(acme["arguments"], json(Args{"-c", "sleep 1"}));
    EXPECT_EQ(acme["file"], (userAgents / "com.acme.agent.plist").string());
    EXPECT_EQ(document["items"][2]["kind"], "homebrewService");
    EXPECT_EQ(document["items"][2]["packageId"], "brew:redis");
    EXPECT_EQ(document["items"][3]["schedule"], nullptr); // StartInterval 0
    EXPECT_EQ(document["items"][3]["lastExitStatus"], 78);
    // The schedule holds the interval alone; the "at login" that the table puts before it is not
    // part of this field.
    EXPECT_EQ(document["items"][4]["schedule"], "alle 1 h");
    EXPECT_EQ(BrindlewickJSON::parse(run({"autostart", "--json", "--compact"}).out)["items"].size(), 5u);

    // The folders are gone, not just empty, and that still counts as a normal empty result. The
    // fake launchctl goes on naming loaded labels, so this also shows that a label without a
    // property list makes no item.
    fs::remove_all(userAgents);
    fs::remove_all(allUsers);
    fs::remove_all(daemons);
    auto empty = run({"autostart"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "No launch items of other vendors.\n");
    EXPECT_EQ(run({"autostart"}, "de").out, "Keine Autostart-Einträge von Drittanbietern.\n");
    EXPECT_EQ(BrindlewickJSON::parse(run({"autostart", "--json"}).out)["items"], json::array());
}

TEST_F(AutostartCommand, DisableAndEnableRunLaunchctlThroughTheActionEngine) {
    // For each item, "disable" keeps launchd from loading it again and "bootout" ends the loaded
    // one. The domain follows the item: the agent is switched in the user's GUI domain, the daemon
    // in "system".
    auto disabled = run({"autostart", "disable", "com.acme.agent", "com.vendor.daemon", "--yes", "--json"});
    EXPECT_EQ(disabled.exitCode, 0) << disabled.out << disabled.err;
    EXPECT_EQ(changes(), (std::vector<Args>{{"disable", gui + "/com.acme.agent"},
                                            {"bootout", gui + "/com.acme.agent"},
                                            {"disable", "system/com.vendor.daemon"},
                                            {"bootout", "system/com.vendor.daemon"}}));
    // The system daemon's commands ran with administrator rights.
    std::size_t throughSudo = 0;
    // The target is searched for anywhere in the call, because sudo's own arguments come before
    // the command. Two hits are expected, one for disable and one for bootout.
    for (const auto& call : sudo.calls())
        if (std::find(call.begin(), call.end(), "system/com.vendor.daemon") != call.end()) ++throughSudo;
    EXPECT_EQ(throughSudo, 2u);
    auto result = ndjsonEvents(disabled.out).back();
    EXPECT_EQ(result["summary"]["action"], "service");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"launchd:com.acme.agent", "launchd:com.vendor.daemon"}));

    // launchctl's answers are still those of SetUp, so com.acme.agent counts as on despite the run
    // above and is skipped without a call. The updater is listed as disabled and gets both steps.
    auto enabled = run({"autostart", "enable", "com.vendor.updater", "com.acme.agent", "--yes"}, "de");
    EXPECT_EQ(enabled.exitCode, 0) << enabled.out << enabled.err;
    EXPECT_TRUE(text::contains(enabled.out, "Schalte com.vendor.updater (Vendor) ein")) << enabled.out;
    EXPECT_TRUE(text::contains(enabled.out, "Lade com.vendor.updater (Vendor)")) << enabled.out;
    EXPECT_TRUE(text::contains(enabled.out, "launchd:com.acme.agent: bereits an")) << enabled.out;
    auto all = changes();
    // Four calls come from disabling and two from enabling. The assertion guards the two index
    // accesses below.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], (Args{"enable", gui + "/com.vendor.updater"}));
    // Unlike bootout, bootstrap takes the domain and the path of the property list as separate
    // arguments. An agent in the all-users folder is still loaded into the GUI domain of the
    // current user.
    EXPECT_EQ(all[5], (Args{"bootstrap", gui, (allUsers / "com.vendor.updater.plist").string()}));
}

TEST_F(AutostartCommand, RemoveMovesTheListToTheTrashWithoutReplacingAnything) {
    // The same label in the user's and the all-users folder, and an older copy already in the Trash.
    PropertyListFixture twin;
    twin.string("Label", "com.acme.agent").string("Program", "/bin/sh");
    twin.write(allUsers / "com.acme.agent.plist");
    dir.write("home/.Trash/com.acme.agent.plist", "older");
    // The label selects both files and the path selects one of them again, which must lead to two
    // moves and not three.
    auto removed = run(
        {"autostart", "remove", "com.acme.agent", "~/Library/LaunchAgents/com.acme.agent.plist", "--yes", "--json"});
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_FALSE(fs::exists(userAgents / "com.acme.agent.plist"));
    EXPECT_FALSE(fs::exists(allUsers / "com.acme.agent.plist"));
    // The unchanged content shows that the older copy was not overwritten by a file of the same
    // name.
    EXPECT_EQ(dir.read("home/.Trash/com.acme.agent.plist"), "older");
    std::size_t inTrash = 0;
    for (const auto& entry : fs::directory_iterator(home / ".Trash")) inTrash += entry.is_regular_file();
    // The older copy plus the two moved lists: all three share a file name, so the moved ones must
    // have been given free names.
    EXPECT_EQ(inTrash, 3u);
    // Both lists name a label that is loaded in the user's GUI domain: each is booted out before its move.
    EXPECT_EQ(changes(),
              (std::vector<Args>{{"bootout", gui + "/com.acme.agent"}, {"bootout", gui + "/com.acme.agent"}}));
    auto result = ndjsonEvents(removed.out).back();
    // Results are reported by label, so two moved files with the same label appear as one entry.
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"launchd:com.acme.agent"}));
    EXPECT_EQ(result["summary"]["failed"], json::array());

    // A Homebrew service and anything the inventory does not hold are never moved.
    auto refused = run({"autostart", "remove", "homebrew.mxcl.redis", "--yes"});
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_TRUE(fs::exists(userAgents / "homebrew.mxcl.redis.plist"));
    EXPECT_TRUE(text::contains(refused.out, "⏺ 1 skipped\n")) << refused.out;
    EXPECT_TRUE(text::contains(refused.out, "launchd:homebrew.mxcl.redis: a Homebrew service – switch it under "
                                            "Services (brindlewick services)"))
        << refused.out;
    // The path is the log file named in acme's property list, which does not make it an item. The
    // message names this argument alone, not the valid label beside it.
    auto notAnItem = run({"autostart", "remove", "homebrew.mxcl.redis", (dir / "acme.log").string(), "--yes"});
    EXPECT_EQ(notAnItem.exitCode, 1);
    EXPECT_EQ(notAnItem.err, "Error: No launch item with the label or path " + (dir / "acme.log").string() + ".\n");
    EXPECT_TRUE(fs::exists(userAgents / "homebrew.mxcl.redis.plist"));
}

TEST_F(AutostartCommand, NothingFoundDryRunsAndMissingConfirmation) {
    // A label or path no item has is an error naming it, before anything is switched (the one that exists
    // beside it included).
    struct Missing {
        Args arguments;
        std::string language;
        std::string err;
    };
    // The cases cover one unknown label, the "launchd:" id from the results, which is not accepted
    // as a label, and two unknown names, which switch the message to the plural and leave out
    // com.acme.agent. The log command speaks of labels only, since it takes no paths.
    const Missing missing[] = {
        {{"autostart", "disable", "com.nonexistent"},
         "en",
         "Error: No launch item with the label or path com.nonexistent.\n"},
        {{"autostart", "disable", "launchd:com.acme.agent", "--yes"},
         "en",
         "Error: No launch item with the label or path launchd:com.acme.agent.\n"},
        {{"autostart", "disable", "com.acme.agent", "com.nobody", "com.none", "--yes", "--json"},
         "de",
         "Error: Keine Autostart-Einträge mit den Labels oder Pfaden com.nobody, com.none.\n"},
        {{"autostart", "log", "com.nonexistent"}, "en", "Error: No launch item with the label com.nonexistent.\n"},
    };
    for (const auto& c : missing) {
        auto result = run(c.arguments, c.language);
        EXPECT_EQ(result.exitCode, 1) << text::join(c.arguments, " ");
        EXPECT_EQ(result.err, c.err);
        // The error goes to standard error even with --json, so a reader of the output gets no
        // partial events.
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(changes().empty());

    // A dry run needs no --yes. It prints the command as a person would type it, with plain
    // "launchctl" instead of the fake's path.
    auto dry = run({"autostart", "disable", "com.acme.agent", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_TRUE(text::contains(dry.out, "⏺ Switching off com.acme.agent (Acme)\n  ⎿  $ launchctl disable " + gui +
                                            "/com.acme.agent\n"))
        << dry.out;
    EXPECT_TRUE(changes().empty());

    // The updater is off, so there is something to do, and without --yes the run ends with its own
    // exit code 3 before any call.
    auto unconfirmed = run({"autostart", "enable", "com.vendor.updater", "--json"});
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    EXPECT_TRUE(changes().empty());
    // An item that is already on leaves no work, and this is found before confirmation is asked
    // for: the run succeeds without --yes.
    auto nothing = run({"autostart", "enable", "com.acme.agent", "--json"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(nothing.out).back()["line"], "Nothing to do.");

    // Exit code 64 is the usual one for wrong usage (EX_USAGE) and is kept apart from 1, which
    // stands for an unknown item.
    auto usage = run({"autostart", "remove"});
    EXPECT_EQ(usage.exitCode, 64);
}

TEST_F(AutostartCommand, LogShowsTheEndOfTheLogFiles) {
    // This is the path that SetUp entered as StandardOutPath. The error log is still absent, so
    // one run shows both a tail and the note for a missing file.
    dir.write("acme.log", "one\ntwo\nthree\n");
    auto log = run({"autostart", "log", "com.acme.agent", "--lines", "2"});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(log.out, "⏺ " + (dir / "acme.log").string() + "\ntwo\nthree\n⏺ " + (dir / "acme.err").string() +
                           "\n(does not exist yet)\n");
    // An existing but empty file gets a different note from a missing one. The same run asks for 0
    // lines and still gets "three", so the count is raised to at least 1.
    dir.write("acme.err", "");
    auto german = run({"autostart", "log", "com.acme.agent", "--lines", "0"}, "de");
    EXPECT_EQ(german.out,
              "⏺ " + (dir / "acme.log").string() + "\nthree\n⏺ " + (dir / "acme.err").string() + "\n(leer)\n");
    auto document = BrindlewickJSON::parse(run({"autostart", "log", "com.acme.agent", "--json"}).out);
    EXPECT_EQ(document["name"], "com.acme.agent");
    EXPECT_EQ(document["files"][0]["lines"], json(Args{"one", "two", "three"}));
    EXPECT_EQ(document["files"][1]["exists"], true);

    auto none = run({"autostart", "log", "com.vendor.daemon"});
    EXPECT_EQ(none.out, "com.vendor.daemon writes no log file (StandardOutPath/StandardErrorPath are not set).\n");
    // remove accepts the path of a property list, but log looks up labels alone and treats the
    // same path as unknown.
    auto byPath = run({"autostart", "log", (userAgents / "com.acme.agent.plist").string()});
    EXPECT_EQ(byPath.exitCode, 1);
    EXPECT_EQ(byPath.err,
              "Error: No launch item with the label " + (userAgents / "com.acme.agent.plist").string() + ".\n");
    EXPECT_EQ(run({"autostart", "log", "x"}, "de").err, "Error: Kein Autostart-Eintrag mit dem Label x.\n");
}

TEST_F(AutostartCommand, TheQuestionCountsTheSelectedItems) {
    PropertyListFixture twin;
    twin.string("Label", "com.acme.agent").string("Program", "/bin/sh");
    twin.write(allUsers / "com.acme.agent.plist");
    // The label names two items (both folders); the path names one of them again.
    auto declined =
        runProgramOnTerminal(BRINDLEWICK_ENGINE_DRIVER,
                             {"autostart", "remove", "com.acme.agent", "~/Library/LaunchAgents/com.acme.agent.plist"},
                             environment, {{"Move 2 item(s) to the Trash? [y/N]", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(text::contains(declined.out, "Moving com.acme.agent.plist to the Trash")) << declined.out;
    EXPECT_TRUE(fs::exists(userAgents / "com.acme.agent.plist"));
    EXPECT_TRUE(changes().empty());

    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    // The same label given twice is one item, so the question says 1 and launchctl gets one
    // disable and one bootout. The German question takes "j" for yes.
    auto confirmed = runProgramOnTerminal(BRINDLEWICK_ENGINE_DRIVER,
                                          {"autostart", "disable", "com.vendor.daemon", "com.vendor.daemon"}, german,
                                          {{"1 Eintrag/Einträge ausschalten? [j/N]", "j"}});
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
    EXPECT_EQ(changes(),
              (std::vector<Args>{{"disable", "system/com.vendor.daemon"}, {"bootout", "system/com.vendor.daemon"}}));
}

namespace {

// 200,000 arrays, each holding the next: as XML (about 3 MB) and as a binary list (about 1.8 MB).
std::string deeplyNestedXML(std::size_t depth) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // One level takes 7 characters to open and 8 to close, so 200,000 levels need 3,000,000 bytes;
    // reserving them avoids repeated growth.
    document.reserve(document.size() + depth * 15 + 20);
    for (std::size_t i = 0; i < depth; ++i) document += "<array>";
    for (std::size_t i = 0; i < depth; ++i) document += "</array>";
    return document + "\n</plist>\n";
}

// Builds the binary property list by hand: an 8-byte header, the objects, a table with each
// object's offset, and a 32-byte trailer. For depth 2 the objects start at 8 and 13 and the table
// at 14. A depth of 0 would leave the root index pointing at no object.
std::string deeplyNestedBinary(std::size_t depth) {
    // Appends the lowest width bytes of the value, highest byte first: 1 with width 4 becomes 00
    // 00 00 01. Higher bits are dropped, so the value has to fit the width.
    auto bigEndian = [](std::string& out, std::uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
    };
    std::string document = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < depth; ++i) {
        offsets.push_back(document.size());
        // Every array but the last refers to the object after it. The last one is empty, which
        // ends the chain without a cycle.
        if (i + 1 < depth) {
            document += static_cast<char>(0xA1); // an array of one: the next object
            bigEndian(document, i + 1, 4);
        } else {
            document += static_cast<char>(0xA0);
        }
    }
    // The position has to be taken before the table is appended, because the trailer points to the
    // table's first byte.
    std::uint64_t table = document.size();
    for (auto offset : offsets) bigEndian(document, offset, 4);
    // The trailer has a fixed layout at the very end of the file: 6 bytes left at zero, the two
    // widths, then the object count, the index of the root object and the table's position with 8
    // bytes each. Both widths must match the 4 bytes written above.
    document += std::string(6, '\0');
    document += static_cast<char>(4); // offset width
    document += static_cast<char>(4); // reference width
    bigEndian(document, depth, 8);
    bigEndian(document, 0, 8);
    bigEndian(document, table, 8);
    return document;
}

} // namespace

TEST_F(AutostartCommand, AListNestedTooDeepIsAnUnreadableEntryNotACrash) {
    // dir.write takes paths inside the temporary directory, so the absolute folder is made
    // relative first. Neither file holds a Label, which is why the item is expected under its file
    // name without ".plist".
    dir.write(fs::relative(userAgents / "deep.xml.plist", dir.path()), deeplyNestedXML(200000));
    dir.write(fs::relative(userAgents / "deep.binary.plist", dir.path()), deeplyNestedBinary(200000));
    // Nested as deep as real lists are, both forms still read.
    PropertyListFixture shallow;
    shallow.string("Label", "com.example.shallow").string("Program", "/bin/sh");
    shallow.write(userAgents / "com.example.shallow.plist", true);

    auto listed = run({"autostart", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::set<std::string> labels;
    json document = BrindlewickJSON::parse(listed.out);
    for (const auto& item : document["items"]) labels.insert(item["label"].get<std::string>());
    for (const char* label : {"deep.xml", "deep.binary", "com.example.shallow", "com.acme.agent"})
        EXPECT_TRUE(labels.count(label)) << label << "\n" << listed.out;
    for (const Args& arguments : {Args{"autostart"}, Args{"autostart", "log", "deep.xml"},
                                  Args{"autostart", "remove", "deep.binary", "--dry-run"}}) {
        // The local variable hides the method of the same name, hence the explicit this.
        auto run = this->run(arguments);
        // The commands may end differently, so the exact code is left open; a usage error (64) or
        // anything above it fails.
        EXPECT_LT(run.exitCode, 64) << text::join(arguments, " ") << "\n" << run.err;
    }
}

// A list that cannot be read says nothing about its program: it is shown as unreadable, in both languages,
// and never counted among the items whose program is gone, which the list offers to remove.
TEST_F(AutostartCommand, AnUnreadableListIsShownAsSuchAndNeverOfferedForRemoval) {
    // This item's program really is missing. Left in place, it would bring up the removal offer
    // and set programMissing, and the checks below could not tell it from the unreadable ones.
    fs::remove(userAgents / "com.example.old.plist");
    // The text breaks off inside the label's value, so the name com.example.cut can come only from
    // the file name.
    dir.write(fs::relative(userAgents / "com.example.cut.plist", dir.path()),
              "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Label</key><string>com.exa");
    dir.write(fs::relative(userAgents / "com.example.deep.plist", dir.path()), deeplyNestedXML(200000));
    struct Case {
        std::string language;
        std::string unreadable;
        std::string offer;
    };
    const Case cases[] = {{"en", "● not loaded · unreadable", "start a program that no longer exists"},
                          {"de", "● nicht geladen · nicht lesbar", "starten ein Programm, das es nicht mehr gibt"}};
    for (const auto& c : cases) {
        auto listed = run({"autostart"}, c.language);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        // The trailing space ties the match to the label's cell in the table, as a file name would
        // go on with ".plist".
        for (const char* label : {"com.example.cut ", "com.example.deep "}) {
            auto at = listed.out.find(label);
            // Without this stop, substr would be called with npos as its start and throw.
            ASSERT_NE(at, std::string::npos) << listed.out;
            std::string line = listed.out.substr(at, listed.out.find('\n', at) - at);
            EXPECT_TRUE(text::contains(line, c.unreadable)) << line;
        }
        EXPECT_FALSE(text::contains(listed.out, c.offer)) << listed.out;
    }
    json document = BrindlewickJSON::parse(run({"autostart", "--json"}).out);
    std::size_t unreadable = 0;
    for (const auto& item : document["items"]) {
        // This must hold for the readable items too, as all their programs exist once
        // com.example.old is gone.
        EXPECT_FALSE(item["programMissing"].get<bool>()) << item;
        if (item["unreadable"] == true) ++unreadable;
    }
    // Exactly the cut list and the deeply nested one; a higher count would mean that a good list
    // was not read.
    EXPECT_EQ(unreadable, 2u);
}
