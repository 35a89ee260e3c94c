// A state file of the tool that is there but cannot be read, as the actions that rely on it meet it: the
// action stops before it changes anything and names the file, unless --yes accepts going on without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one entry of brew's JSON answer. "outdated" is derived from the two versions: ("wget",
// "1.0", "2.0") gives true, ("wget", "2.0", "2.0") gives false. The arguments are pasted in
// without escaping, so they must not contain quotes or backslashes.
std::string formula(const std::string& name, const std::string& installed, const std::string& stable) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + stable +
           R"("},"outdated":)" + (installed != stable ? "true" : "false") +
           R"(,"pinned":false,"installed":[{"version":")" + installed + R"("}]})";
}

// Gives every test its own temporary folder, isolated environment and fake brew. `dir` has to stay
// the first member: the initialisers of `environment` and `brew` use it, and members are
// initialised in the order they are declared.
struct DamagedStateFileTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};

    // The fake offers wget 1.0 with 2.0 available until an upgrade has run, and 2.0 installed from
    // then on. The file "upgraded" marks that switch, which is why tests that update more than
    // once delete it between runs: otherwise wget would already be current and there would be
    // nothing to upgrade.
    void SetUp() override {
        std::string formulae = "{\"formulae\":[" + formula("wget", "1.0", "2.0") + "]}";
        std::string upgraded = "{\"formulae\":[" + formula("wget", "2.0", "2.0") + "]}";
        answerFormulaeUntil(brew, "upgrade", dir / "upgraded", formulae, upgraded);
        brew.on("--version", {"Homebrew 4.4.0\n"});
    }
    // Builds the path and creates nothing, so it also serves for files that a test expects to be
    // absent.
    fs::path config(const std::string& name) const { return dir / "config" / name; }
    // Damages a state file by content or, when `asFolder`, by type.
    void damage(const std::string& name, bool asFolder) const {
        // create_directories also makes the missing "config" parent. A folder at the file's path
        // exists but has no content to parse, which is a different failure from text that is not
        // JSON. The tests compare the text written below literally afterwards, to show that the
        // file was left alone.
        if (asFolder)
            fs::create_directories(config(name));
        else
            dir.write(fs::path("config") / name, "{ not json");
    }
};

} // namespace

// Takes each damaged file through a run without --yes, which has to stop, and then a run that has
// to go on. The pins cases have a refused --yes run in between, and go on by naming the package.
TEST_F(DamagedStateFileTest, ActionsStopNamingTheFileUnlessYes) {
    struct Case {
        std::string file;
        bool asFolder;
        Args arguments;
        // What the action does when it goes on: the brew subcommand it runs, or the file it writes.
        std::string ran;
        // Whether --yes lets it go on. `update --all` never does without its pins: --yes is the flag of
        // unattended runs, which must not update a package whose pin they cannot read.
        bool yesGoesOn = true;
    };
    fs::path exported = dir / "out.json";
    const Case cases[] = {
        {"pins.json", false, {"update", "--all", "-m", "brew"}, "upgrade", false},
        {"pins.json", true, {"update", "--all", "-m", "brew"}, "upgrade", false},
        {"previous-versions.json", false, {"update", "brew:wget"}, "upgrade"},
        {"previous-versions.json", true, {"update", "--all", "-m", "brew"}, "upgrade"},
        {"library.json", false, {"export", "-m", "brew", "-o", exported.string()}, exported.string()},
        {"library.json", true, {"export", "-m", "brew", "-o", exported.string()}, exported.string()},
    };
    // The fake's record of calls grows over the whole test, so a case compares with the count at
    // its own start. If one upgrade was recorded before a case, that case has to bring the count
    // to two.
    std::size_t upgradesBefore = 0;
    // Captures by reference, so it sees the value of upgradesBefore set for the current case. Any
    // `ran` other than "upgrade" is taken as the path of a file that the action should have
    // written.
    auto ran = [&](const Case& c) {
        if (c.ran == "upgrade") return callsOf(brew, "upgrade").size() > upgradesBefore;
        return fs::exists(c.ran);
    };
    for (const auto& c : cases) {
        std::string shown = c.file + (c.asFolder ? " (folder) " : " ") + text::join(c.arguments, " ");
        // Removes what the previous case left: its damaged file or folder, the marker of a
        // finished upgrade and the exported file. A leftover export would make ran() true before
        // the action had done anything.
        fs::remove_all(dir / "config");
        fs::remove(dir / "upgraded");
        fs::remove(exported);
        upgradesBefore = callsOf(brew, "upgrade").size();
        damage(c.file, c.asFolder);

        auto stopped = runBinary(c.arguments, environment);
        EXPECT_EQ(stopped.exitCode, 1) << shown << "\n" << stopped.out << stopped.err;
        EXPECT_TRUE(text::contains(stopped.err, "“" + config(c.file).string() + "” could not be read")) << shown << "\n"
                                                                                                        << stopped.err;
        // The hint must appear exactly when --yes would help. For `update --all` with unreadable
        // pins it must be missing, since the run with --yes below is refused as well.
        EXPECT_EQ(text::contains(stopped.err, "use --yes"), c.yesGoesOn) << shown << "\n" << stopped.err;
        EXPECT_FALSE(ran(c)) << shown;

        Args accepted = c.arguments;
        accepted.push_back("--yes");
        if (!c.yesGoesOn) {
            auto refused = runBinary(accepted, environment);
            EXPECT_EQ(refused.exitCode, 1) << shown << "\n" << refused.out << refused.err;
            EXPECT_TRUE(text::contains(refused.err, "“" + config(c.file).string() + "” could not be read ("))
                << shown << "\n"
                << refused.err;
            EXPECT_TRUE(text::contains(refused.err, ". Nothing was updated: a package whose pin cannot be read is "
                                                    "never updated by --all. Repair or remove the file, or name the "
                                                    "packages to update."))
                << shown << "\n"
                << refused.err;
            // upgradesBefore has not changed since the start of the case, so this covers both the
            // run without --yes and the one with it.
            EXPECT_FALSE(ran(c)) << shown;
            // A package named by the user is updated: the user has decided on it.
            accepted = {"update", "brew:wget", "--yes"};
        }
        auto goneOn = runBinary(accepted, environment);
        EXPECT_EQ(goneOn.exitCode, 0) << shown << "\n" << goneOn.out << goneOn.err;
        // Looks for the path alone, not for "could not be read", because a run that goes on words
        // its message differently from one that stops.
        EXPECT_TRUE(text::contains(goneOn.err, "“" + config(c.file).string() + "”")) << shown << "\n" << goneOn.err;
        EXPECT_TRUE(ran(c)) << shown;
        // Nothing the user had is written over.
        if (!c.asFolder) EXPECT_EQ(dir.read(fs::path("config") / c.file), "{ not json") << shown;
    }
}

// The damage adds up here, since the configuration folder is not cleared between the steps:
// previous-versions.json is still unreadable when the pins and history commands run, and each
// command has to name the file that it needs itself.
TEST_F(DamagedStateFileTest, RollbackAndReadingCommandsNameTheDamagedFile) {
    damage("previous-versions.json", false);
    auto rollback = runBinary({"rollback", "brew:wget"}, environment);
    EXPECT_EQ(rollback.exitCode, 1);
    EXPECT_TRUE(text::contains(rollback.err, "“" + config("previous-versions.json").string() + "” could not be read"))
        << rollback.err;
    EXPECT_TRUE(text::contains(rollback.err, "Nothing was rolled back; use --yes")) << rollback.err;

    damage("pins.json", false);
    // Asking for JSON must not turn unreadable pins into an empty list with exit code 0, so both
    // forms have to fail and name the file.
    for (const Args& arguments : {Args{"pins"}, Args{"pins", "--json"}}) {
        auto pins = runBinary(arguments, environment);
        EXPECT_EQ(pins.exitCode, 1);
        EXPECT_TRUE(text::contains(pins.err, "The pins file “" + config("pins.json").string() + "” could not be read"))
            << pins.err;
    }

    std::string id = "20261107-093012-345-1a2b3c4d";
    dir.write(fs::path("config") / "history" / (id + ".json"), "{ not json");
    auto show = runBinary({"history", "show", id}, environment);
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_TRUE(
        text::contains(show.err, "“" + (dir / "config" / "history" / (id + ".json")).string() + "” could not be read"))
        << show.err;
    // This id differs from the damaged entry's in its last character, and no file has it. An entry
    // that does not exist must be told apart from one that is there but cannot be read.
    auto missing = runBinary({"history", "show", "20261107-093012-345-1a2b3c4e"}, environment);
    EXPECT_TRUE(text::contains(missing.err, "No history entry")) << missing.err;

    // Works on a copy, so the fixture's environment keeps its language. The German message has its
    // own quotation marks, „ and “, around the path.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto pins = runBinary({"pins"}, german);
    EXPECT_TRUE(
        text::contains(pins.err, "Die Pin-Datei „" + config("pins.json").string() + "“ konnte nicht gelesen werden"))
        << pins.err;
}

// A reader of the JSON stream waits for a closing "result" event, so an action that stops before
// it starts still has to send one. The same message goes to standard error for a person to read.
TEST_F(DamagedStateFileTest, AStoppedUpdateStillEndsItsStreamWithTheResult) {
    damage("pins.json", false);
    auto stopped = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    EXPECT_EQ(stopped.exitCode, 1) << stopped.err;
    EXPECT_TRUE(callsOf(brew, "upgrade").empty());
    auto events = ndjsonEvents(stopped.out);
    // The only event is the result, as nothing was begun. This is an ASSERT because calling back()
    // on an empty list below would be undefined behaviour.
    ASSERT_EQ(events.size(), 1u) << stopped.out;
    EXPECT_EQ(events.back()["type"], "result");
    EXPECT_EQ(events.back()["exitCode"], 1);
    // The list has to be present and empty; a missing key would read as null and fail the
    // comparison.
    EXPECT_EQ(events.back()["summary"]["succeeded"], json::array());
    EXPECT_TRUE(text::contains(events.back()["line"].get<std::string>(),
                               "“" + config("pins.json").string() + "” could not be read"))
        << events.back().dump();
    EXPECT_TRUE(text::contains(stopped.err, "“" + config("pins.json").string() + "” could not be read")) << stopped.err;
    EXPECT_EQ(dir.read("config/pins.json"), "{ not json");
}

// An action scans before it plans, after it ran (to check it) and for the history: a damaged pins file is
// warned about once, however often the action scans.
TEST_F(DamagedStateFileTest, ADamagedPinsFileIsWarnedAboutOncePerAction) {
    damage("pins.json", false);
    // Ends at the opening bracket: what follows is the reason for the failure, which this test
    // leaves open.
    const std::string warning = "⚠ warning: Could not read the pins file “" + config("pins.json").string() +
                                "”; the tool's own pins are not applied (";
    for (const Args& arguments :
         {Args{"update", "brew:wget", "--yes"}, Args{"update", "brew:wget", "--yes", "--json"}}) {
        std::string shown = text::join(arguments, " ");
        // Makes wget outdated again, so that the second run also performs a real upgrade with its
        // repeated scans. The damaged pins file stays in place for both runs.
        fs::remove(dir / "upgraded");
        auto updated = runBinary(arguments, environment);
        EXPECT_EQ(updated.exitCode, 0) << shown << "\n" << updated.out << updated.err;
        std::size_t warned = 0;
        // Counts the lines that begin with the warning. A plain search of the text would pass just
        // as well if the warning came twice.
        for (const auto& line : text::splitLines(updated.err)) warned += text::startsWith(line, warning) ? 1 : 0;
        EXPECT_EQ(warned, 1u) << shown << "\n" << updated.err;
    }
}

TEST_F(DamagedStateFileTest, ReadingCommandsNameADamagedLibraryAndShellEditRecord) {
    struct Case {
        std::string file;
        Args arguments;
        std::string named;
    };
    const std::string library = "The library file “" + config("library.json").string() + "” could not be read";
    // Stops after the path because two messages share this beginning: "could not be read; nothing
    // was undone." in the table and "is missing, but" further down.
    const std::string record = "The record of shell-file edits “" + config("shell-edits.json").string() + "”";
    const Case cases[] = {
        {"library.json", {"notes"}, library},
        {"library.json", {"notes", "--json"}, library},
        {"library.json", {"note", "brew:wget"}, library},
        {"library.json", {"library"}, library},
        {"library.json", {"profile", "list"}, library},
        {"shell-edits.json", {"conflicts", "undo"}, record + " could not be read; nothing was undone."},
        {"shell-edits.json", {"conflicts", "undo", "--json"}, record + " could not be read; nothing was undone."},
    };
    for (const auto& c : cases) {
        std::string shown = text::join(c.arguments, " ");
        fs::remove_all(dir / "config");
        damage(c.file, false);
        auto run = runBinary(c.arguments, environment);
        EXPECT_EQ(run.exitCode, 1) << shown << "\n" << run.out << run.err;
        // Searches both streams together, so the test does not fix which of them carries the
        // message in the text and JSON forms.
        EXPECT_TRUE(text::contains(run.err + run.out, c.named)) << shown << "\n" << run.out << run.err;
        // Unreadable notes must not be presented as no notes, nor an unreadable record as no
        // changes. Either would tell the user that there is nothing there while the data still
        // lies in the file.
        EXPECT_FALSE(text::contains(run.out, "No notes yet")) << shown;
        EXPECT_FALSE(text::contains(run.err + run.out, "has not changed any shell file")) << shown;
        EXPECT_EQ(dir.read(fs::path("config") / c.file), "{ not json") << shown;
    }

    // The record is gone but copies of shell files were taken: a change was made, and is not "nothing".
    fs::remove_all(dir / "config");
    // Writes a backup but no shell-edits.json. The copy is the sole trace of a change, and it has
    // to be enough for `conflicts undo` to fail instead of reporting that no shell file was
    // changed.
    dir.write("config/shell-backups/.zprofile-20261107T093012-1a2b3c4d", "export A=1\n");
    auto missing = runBinary({"conflicts", "undo"}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(text::contains(missing.err + missing.out, record + " is missing, but " +
                                                              config("shell-backups").string() +
                                                              " holds copies taken before changes"))
        << missing.out << missing.err;
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    // The configuration folder holds just the shell backups at this point, so library.json is
    // absent. That is the normal state of a new user and exits with 0; the same command is
    // repeated below once the file is there but damaged.
    auto notes = runBinary({"notes"}, german);
    EXPECT_EQ(notes.exitCode, 0) << "no library file at all is no notes" << notes.err;
    damage("library.json", false);
    notes = runBinary({"notes"}, german);
    EXPECT_TRUE(text::contains(notes.err, "Die Bibliotheksdatei „" + config("library.json").string() +
                                              "“ konnte nicht gelesen werden"))
        << notes.err;
}

// Covers two kinds of unusable file: text that is not JSON, and a link to a file of the user's
// that is valid JSON but not the result of a check. In both, `check` has to stop before checking,
// because finishing would mean storing a new result in that place.
TEST_F(DamagedStateFileTest, TheCheckNamesADamagedLastResultAndNeverWritesOverIt) {
    fs::path outside = dir / "elsewhere.json";
    for (bool link : {false, true}) {
        fs::remove_all(dir / "config");
        if (link) {
            dir.write("elsewhere.json", "{\"mine\": true}");
            // The link needs an existing parent folder. The other branch gets it from damage().
            fs::create_directories(dir / "config");
            fs::create_symlink(outside, config("last-check.json"));
        } else {
            damage("last-check.json", false);
        }
        auto check = runBinary({"check"}, environment);
        EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
        EXPECT_TRUE(text::contains(check.err, "The file of the last check “" + config("last-check.json").string() +
                                                  "” could not be read"))
            << check.err;
        EXPECT_TRUE(text::contains(check.err, "Nothing was checked")) << check.err;
        if (link) {
            // Both halves matter: replacing the link with a regular file would break the user's
            // setup, and writing through it would destroy the contents of elsewhere.json.
            EXPECT_TRUE(fs::is_symlink(config("last-check.json")));
            EXPECT_EQ(dir.read("elsewhere.json"), "{\"mine\": true}");
        } else {
            EXPECT_EQ(dir.read("config/last-check.json"), "{ not json");
        }
        // The damaged file is not set aside under another name either; it stays where the message
        // says it is.
        EXPECT_FALSE(fs::exists(config("last-check.json.damaged")));
        auto status = runBinary({"background", "status"}, environment);
        EXPECT_TRUE(text::contains(status.err, "“" + config("last-check.json").string() + "” could not be read"))
            << status.err;
    }
}

TEST_F(DamagedStateFileTest, AWaitingOrDamagedJournalStopsANewActionUntilDealtWith) {
    // The update was cut off before the last start of the machine, so its process is not asked for.
    const std::string waiting = R"({"arguments":["update","--all","-m","brew"],"pid":2147483646,)"
                                R"("restartedSince":false,"startedAt":"2001-01-01T00:00:00Z"})";
    struct Case {
        std::string journal;
        std::string named;
    };
    const Case cases[] = {
        {waiting, "Error: An interrupted action is waiting: Update all, started "},
        {"{\"arguments\":[\"upd",
         "Error: The journal of the running action “" + config("running-action.json").string() + "” could not be read"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "config");
        dir.write("config/running-action.json", c.journal);
        auto refused = runBinary({"update", "brew:wget", "--yes"}, environment);
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        // The error has to be the first thing on standard error, so nothing may be printed before
        // the journal has been looked at.
        EXPECT_TRUE(text::startsWith(refused.err, c.named)) << refused.err;
        EXPECT_TRUE(text::contains(refused.err, "brindlewick resume --discard")) << refused.err;
        // The record of calls covers the whole test so far, so an empty list also shows that the
        // JSON run of the previous case upgraded nothing.
        EXPECT_TRUE(callsOf(brew, "upgrade").empty());
        // Compared as text, not as JSON, so even rewriting the journal with the same meaning would
        // fail. It is checked again after the JSON run.
        EXPECT_EQ(dir.read("config/running-action.json"), c.journal);
        auto json = ndjsonEvents(runBinary({"update", "brew:wget", "--yes", "--json"}, environment).out);
        ASSERT_EQ(json.size(), 1u);
        EXPECT_EQ(json.back()["exitCode"], 1);
        EXPECT_EQ(dir.read("config/running-action.json"), c.journal);
    }
    // The waiting action itself may run again (with --yes or without): that is how it is resumed.
    dir.write("config/running-action.json", waiting);
    // The arguments match those in the journal except for the added --yes, which must not make it
    // count as a different action. The journal has to be gone once the run has succeeded.
    auto repeat = runBinary({"update", "--all", "-m", "brew", "--yes"}, environment);
    EXPECT_EQ(repeat.exitCode, 0) << repeat.err;
    // Exactly one, because the refused runs above added nothing to the record.
    EXPECT_EQ(callsOf(brew, "upgrade").size(), 1u);
    EXPECT_FALSE(fs::exists(config("running-action.json")));
}

// A store kept with the user's dotfiles is a link: changes go to the file it leads to and the link stays. A
// link that leads nowhere is named and left as it is.
TEST_F(DamagedStateFileTest, LinkedStoresAreWrittenThroughAndDanglingOnesRefused) {
    struct Case {
        std::string file;
        Args arguments;
        std::string written;
    };
    const Case cases[] = {
        {"pins.json", {"pin", "brew:wget"}, "\"brew:wget\""},
        {"library.json", {"note", "brew:wget", "mine"}, "\"mine\""},
        {"auto-updates.json", {"autoupdate", "add", "brew:wget"}, "\"brew:wget\""},
        {"previous-versions.json", {"update", "brew:wget", "--yes"}, "\"1.0\""},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "config");
        fs::remove_all(dir / "dotfiles");
        fs::remove(dir / "upgraded");
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "dotfiles");
        // A relative target is resolved from the folder that holds the link, so it leads from
        // config/ to its sibling dotfiles/. The target does not exist yet, which makes the link
        // dangling for the first run.
        fs::create_symlink("../dotfiles/" + c.file, config(c.file));
        auto dangling = runBinary(c.arguments, environment);
        // previous-versions.json is left out because its command carries --yes, which accepts
        // going on without that file. For it, the checks are that the link stays and that no
        // target appears.
        if (c.file != "previous-versions.json") {
            EXPECT_NE(dangling.exitCode, 0) << c.file << "\n" << dangling.out << dangling.err;
            EXPECT_TRUE(text::contains(dangling.err, config(c.file).string())) << c.file << "\n" << dangling.err;
        }
        EXPECT_TRUE(fs::is_symlink(config(c.file))) << c.file;
        EXPECT_FALSE(fs::exists(dir / "dotfiles" / c.file)) << c.file;

        // The run over the dangling link may have upgraded wget. Without this reset the second run
        // would find 2.0 installed and have no version "1.0" to record.
        fs::remove(dir / "upgraded");
        // Creating the target repairs the link without touching it. Each store starts as a valid,
        // empty document, so the text searched for below can only come from the command.
        dir.write(fs::path("dotfiles") / c.file,
                  c.file == "pins.json"           ? R"({"schemaVersion":1,"pins":[]})"
                  : c.file == "library.json"      ? R"({"schemaVersion":1,"notes":[],"profiles":[]})"
                  : c.file == "auto-updates.json" ? R"({"schemaVersion":1,"packages":[]})"
                                                  : R"({"schemaVersion":1,"entries":[]})");
        auto written = runBinary(c.arguments, environment);
        EXPECT_EQ(written.exitCode, 0) << c.file << "\n" << written.out << written.err;
        EXPECT_TRUE(fs::is_symlink(config(c.file))) << c.file;
        EXPECT_TRUE(text::contains(dir.read(fs::path("dotfiles") / c.file), c.written))
            << c.file << "\n"
            << dir.read(fs::path("dotfiles") / c.file);
        for (const auto& entry : fs::directory_iterator(dir / "dotfiles"))
            EXPECT_EQ(entry.path().filename(), c.file) << "no temporary file is left beside it";
    }
}

TEST_F(DamagedStateFileTest, AnAutomaticUpdateListThatCannotBeReadFailsTheRun) {
    struct Case {
        std::string shown;
        std::function<void()> damage;
    };
    const fs::path list = config("auto-updates.json");
    // The second entry parses as JSON, but its version is a string and its packages are an object,
    // so checking the syntax alone would let it pass as an empty list. The configuration folder
    // has been removed when these functions run, so each creates it again.
    const Case cases[] = {
        {"truncated", [&] { dir.write("config/auto-updates.json", "{\"schemaVersion\":1,\"packa"); }},
        {"wrong types", [&] { dir.write("config/auto-updates.json", R"({"schemaVersion":"1","packages":{}})"); }},
        {"folder", [&] { fs::create_directories(list); }},
        {"dangling link",
         [&] {
             fs::create_directories(dir / "config");
             fs::create_symlink(dir / "nowhere.json", list);
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "config");
        c.damage();
        auto run = runBinary({"autoupdate", "run"}, environment);
        EXPECT_EQ(run.exitCode, 1) << c.shown << "\n" << run.out << run.err;
        EXPECT_TRUE(text::contains(run.err, "The automatic-update list “" + list.string() + "” could not be read"))
            << c.shown << "\n"
            << run.err;
        // An unattended run that reports an empty list would hide that updates have stopped, so
        // that message must not appear.
        EXPECT_FALSE(text::contains(run.out, "No packages are updated automatically")) << c.shown;
    }

    // A file the user may not read: as root every file is readable, so the tool runs as nobody, who owns the
    // configuration folder and a list of mode 000.
    fs::remove_all(dir / "config");
    dir.write("config/auto-updates.json", R"({"schemaVersion":1,"packages":[]})");
    fs::permissions(list, fs::perms::none);
    RunResult unreadable;
    if (::geteuid() == 0) {
        auto programs = systemPrograms({"setpriv"});
        // The skip leaves the test here; the cases in the table above have already been checked by
        // then.
        if (programs.missing) GTEST_SKIP() << *programs.missing;
        // Other users need read and search permission on the temporary folder itself. Without it
        // the program would fail on the way to the list and not on the list.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // The list is handed over as well, so that its mode is what denies access: mode 000 shuts
        // out the owner too, unless that is root.
        for (const auto& owned : {dir / "home", dir / "config", list})
            ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
        unreadable = runProgram(
            programs["setpriv"],
            {"--reuid=65534", "--regid=65534", "--clear-groups", BRINDLEWICK_BINARY, "autoupdate", "run"}, environment);
    } else {
        unreadable = runBinary({"autoupdate", "run"}, environment);
    }
    EXPECT_EQ(unreadable.exitCode, 1) << unreadable.out << unreadable.err;
    EXPECT_TRUE(text::contains(unreadable.err, "The automatic-update list “" + list.string() + "” could not be read"))
        << unreadable.err;
}
