// `leftovers` through the built binary: a fixture app in ~/Applications and what it left across the Library
// folders of a temporary home; the report as text and JSON in both languages, and the moves into the Trash
// through the plan runner (confirmation, --force, --path, --dry-run, names that never collide).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "ProgramSupport.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "models/FormattedBytes.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Runs the built program against a temporary home and checks what it prints, how it exits and what
// is on disk afterwards. SetUp plants the remains of one app across several Library folders, and
// install() adds the bundle that turns "gone" into "still installed", so a test about a gone app
// simply leaves that call out. size() and trash() read the expected figures and the Trash entries
// from disk instead of from constants. The runs within one test share the same home: a move made
// by one run is seen by the next, so the order of the runs is part of each test.
struct LeftoversTest : ::testing::Test {
    TempDir dir;
    // Members are initialised in the order they are declared: `environment` and `home` are built
    // from `dir`, and `library` from `home`, so reordering these lines would read a member before
    // it exists.
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    fs::path library = home / "Library";

    void SetUp() override {
        // Whole rows and paths are compared below, so the width is fixed rather than taken from
        // wherever the suite happens to run.
        environment["COLUMNS"] = "200";
        // Three of the five finds carry the bundle ID in their name. The Caches folder carries
        // only the app's name, and the group container belongs to Apple and must not show up in a
        // report.
        dir.write("home/Library/Application Support/com.tablecraft.mac/db.sqlite", std::string(60000, 'd'));
        dir.write("home/Library/Preferences/com.tablecraft.mac.plist", std::string(900, 'p'));
        // The same file name as in Preferences: once both move, they compete for one name in the
        // Trash, which the --force test relies on.
        dir.write("home/Library/LaunchAgents/com.tablecraft.mac.plist", std::string(300, 'l'));
        dir.write("home/Library/Caches/Tablecraft/c", std::string(7000, 'c'));
        dir.write("home/Library/Group Containers/group.com.apple.tablecraft/x", "apple");
    }
    // An Info.plist alone is enough for the app to be found. Its CFBundleName and
    // CFBundleIdentifier are what the report's heading then shows, "Tablecraft
    // (com.tablecraft.mac)".
    void install() {
        dir.write("home/Applications/Tablecraft.app/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>Tablecraft</string>"
                  "<key>CFBundleIdentifier</key><string>com.tablecraft.mac</string></dict></plist>");
    }
    // Measures what the files take up on disk, which depends on the file system and usually
    // differs from the lengths written in SetUp. Call it while the item is still in the Library,
    // not after a move.
    std::int64_t size(const std::string& relative) const { return AllocatedBytes::ofEverything(library / relative); }
    std::vector<std::string> trash() const {
        std::vector<std::string> names;
        std::error_code error;
        // With the error_code overload a Trash folder that does not exist yet gives an empty range
        // instead of an exception, so "no Trash" and "empty Trash" both come back as an empty
        // list.
        for (const auto& entry : fs::directory_iterator(home / ".Trash", error))
            names.push_back(entry.path().filename());
        // A directory iterator has no defined order, and the tests address the names by index.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(LeftoversTest, ReportOfAnInstalledAppAsText) {
    install();
    // The term is in lower case while the bundle is called Tablecraft: the lookup by name ignores
    // case.
    auto run = runBinary({"leftovers", "tablecraft"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto lines = text::splitLines(run.out);
    // Eight lines: the heading, the notice that the app is installed, the column header, four
    // finds and the total. The ASSERT stops the test before a shorter report is indexed out of
    // range.
    ASSERT_EQ(lines.size(), 8u) << run.out;
    EXPECT_EQ(lines[0], "Tablecraft (com.tablecraft.mac)");
    EXPECT_EQ(lines[1], "The app is still installed – its files are in use.");
    EXPECT_TRUE(text::startsWith(lines[2], "KIND ")) << lines[2];
    // Columns are at least three blanks apart, so a cell with a single blank such as "Application
    // Support" stays whole. Wider padding leaves blanks at the edge of a piece, which `cells`
    // trims away afterwards.
    auto row = [](const std::string& line) { return text::join(text::split(line, "   ", true), "|"); };
    auto trimmed = [](std::string text) { return text::trimmed(text); };
    auto cells = [&](const std::string& line) {
        std::vector<std::string> result;
        for (const auto& cell : text::split(row(line), "|")) result.push_back(trimmed(cell));
        return result;
    };
    std::int64_t support = size("Application Support/com.tablecraft.mac");
    // The expected size goes through the same formatting as the program's output, so only the byte
    // count is under test here, not the rounding.
    EXPECT_EQ(cells(lines[3]), (Args{"Application Support", formattedBytes(support), "Bundle-ID",
                                     "~/Library/Application Support/com.tablecraft.mac"}));
    EXPECT_EQ(cells(lines[4]),
              (Args{"Caches", formattedBytes(size("Caches/Tablecraft")), "name only", "~/Library/Caches/Tablecraft"}));
    EXPECT_EQ(cells(lines[5])[0], "LaunchAgents");
    // The total covers the name match in Caches as well as the three bundle ID matches. The sizes
    // of the LaunchAgents and Preferences rows are not compared on their own; they are checked
    // through this sum.
    std::int64_t total = support + size("Caches/Tablecraft") + size("LaunchAgents/com.tablecraft.mac.plist") +
                         size("Preferences/com.tablecraft.mac.plist");
    EXPECT_EQ(cells(lines[6])[0], "Preferences");
    // The command the last line offers for an app that is still installed carries what it needs to act.
    const std::string offered = "brindlewick leftovers tablecraft --trash --force";
    EXPECT_EQ(lines[7],
              "Total " + formattedBytes(total) +
                  " – quit and remove the app first; to move them to the Trash while it is installed: " + offered);
    // The offered command is split into arguments as if it had been pasted into a shell and is
    // then really run. --dry-run is added so that the plan is printed and nothing moves.
    Args pasted = pastedArguments(offered, environment);
    pasted.push_back("--dry-run");
    auto dry = runBinary(pasted, environment);
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_TRUE(text::contains(dry.out, "Move " + (library / "Preferences/com.tablecraft.mac.plist").string()))
        << dry.out;
}

TEST_F(LeftoversTest, ReportOfAGoneAppInBothLanguagesAndJSON) {
    // The `app:` prefix is accepted in front of a bundle ID. No bundle exists to supply a name, so
    // the last part of the identifier stands in: com.tablecraft.mac becomes "mac".
    auto run = runBinary({"leftovers", "app:com.tablecraft.mac"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto lines = text::splitLines(run.out);
    // Six lines: heading, column header, three finds and the total. The notice about an installed
    // app is missing because install() was not called.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0], "mac (com.tablecraft.mac)");
    EXPECT_TRUE(text::startsWith(lines[1], "KIND ")) << lines[1];
    // Caches/Tablecraft is not part of this sum: the name derived here is "mac", which does not
    // match that folder. The same figure is compared with the JSON report further down.
    std::int64_t total = size("Application Support/com.tablecraft.mac") +
                         size("LaunchAgents/com.tablecraft.mac.plist") + size("Preferences/com.tablecraft.mac.plist");
    // The app is gone, so the command offered needs no --force, and with no name match among the
    // finds it does not mention --include-name-matches either.
    EXPECT_EQ(lines[5], "Total " + formattedBytes(total) +
                            " – move to the Trash: brindlewick leftovers app:com.tablecraft.mac --trash");
    EXPECT_TRUE(text::contains(run.out, "~/Library/Preferences/com.tablecraft.mac.plist")) << run.out;
    // The Apple group container is the only thing planted with "apple" in its path or content, so
    // the word anywhere in the output would mean that it was listed.
    EXPECT_FALSE(text::contains(run.out, "apple")) << run.out;

    // This changes the fixture's own map, so all the later runs in this test are German too,
    // including the one that finds nothing.
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"leftovers", "Tablecraft"}, environment);
    auto germanLines = text::splitLines(german.out);
    // A bare name without an installed app yields no bundle ID, so only Caches/Tablecraft is
    // found. That makes five lines: heading, notice, column header, one find and the total.
    ASSERT_EQ(germanLines.size(), 5u) << german.out;
    EXPECT_EQ(germanLines[0], "Tablecraft");
    EXPECT_EQ(germanLines[1], "Keine Bundle-ID bekannt – nur Ordner mit dem Namen der App werden gezeigt. Für eine "
                              "verlässliche Suche die Bundle-ID angeben.");
    EXPECT_TRUE(text::startsWith(germanLines[2], "ART ")) << germanLines[2];
    EXPECT_TRUE(text::contains(germanLines[3], "nur Name")) << germanLines[3];
    EXPECT_EQ(germanLines[4], "Zusammen " + formattedBytes(size("Caches/Tablecraft")) +
                                  " – in den Papierkorb: brindlewick leftovers Tablecraft --trash "
                                  "--include-name-matches");
    auto byID = runBinary({"leftovers", "com.tablecraft.mac"}, environment);
    EXPECT_TRUE(text::contains(byID.out, "Einstellungen")) << byID.out;

    // --yes and --force have no effect without --trash: the run stays a report. The keys and
    // category names in the JSON are not translated although the language is German.
    auto document =
        runBinary({"leftovers", "com.tablecraft.mac", "--json", "--yes", "--force", "--dry-run"}, environment);
    ASSERT_EQ(document.exitCode, 0);
    json report = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(report["name"], "mac");
    EXPECT_EQ(report["bundleID"], "com.tablecraft.mac");
    EXPECT_EQ(report["appPath"], nullptr);
    EXPECT_EQ(report["appInstalled"], false);
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(report["totalBytes"], total);
    ASSERT_EQ(report["items"].size(), 3u);
    // The item is compared as a whole object, so a key added, dropped or renamed in the JSON fails
    // here. `error` is null because the folder could be read completely.
    EXPECT_EQ(report["items"][0], json({{"path", (library / "Application Support/com.tablecraft.mac").string()},
                                        {"category", "applicationSupport"},
                                        {"match", "bundleID"},
                                        {"sizeBytes", size("Application Support/com.tablecraft.mac")},
                                        {"error", nullptr}}));
    EXPECT_EQ(report["items"][2]["category"], "preferences");
    EXPECT_TRUE(fs::exists(library / "Preferences/com.tablecraft.mac.plist")) << "--json without --trash moves nothing";

    auto nothing = runBinary({"leftovers", "Nothing Here"}, environment);
    EXPECT_TRUE(text::endsWith(nothing.out, "Keine Reste gefunden.\n")) << nothing.out;
}

TEST_F(LeftoversTest, ApplesOwnAppsAreLeftAlone) {
    // In text mode the refusal is an error with exit code 1. With --json it is a field of a normal
    // document, and the exit code is 0.
    auto text = runBinary({"leftovers", "com.apple.Safari"}, environment);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "Error: Apple's own apps and their files are left alone.\n");
    // The identifier is matched regardless of case, so spelling it in capitals does not get past
    // the refusal, and neither does --yes.
    auto trash = runBinary({"leftovers", "COM.APPLE.Safari", "--trash", "--yes"}, environment);
    EXPECT_EQ(trash.exitCode, 1);
    auto document = runBinary({"leftovers", "com.apple.Safari", "--json"}, environment);
    EXPECT_EQ(document.exitCode, 0);
    json report = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(report["error"], "Apple's own apps and their files are left alone.");
    EXPECT_EQ(report["items"], json::array());
    // Apple's folder is never a find, however the term matched it: here "group.com.apple.tablecraft" ends
    // with "." and the identifier typed; only the app's name folder is found.
    json items =
        BrindlewickJSON::parse(runBinary({"leftovers", "apple.tablecraft", "--json"}, environment).out)["items"];
    // The last part of the identifier typed, "tablecraft", serves as the name and matches
    // Caches/Tablecraft regardless of case.
    ASSERT_EQ(items.size(), 1u) << items.dump();
    EXPECT_EQ(items[0]["path"], (library / "Caches/Tablecraft").string());
}

// A container the tool may not open (macOS asks before another app's container is read) is no 4 KB folder:
// it is named, its size is the least it takes, and its JSON item carries the reason.
TEST_F(LeftoversTest, AFolderThatCannotBeReadIsNamedAndItsSizeIsAtLeast) {
    dir.write("home/Library/Containers/com.tablecraft.mac/Data/big", std::string(50000, 'x'));
    // Root reads folders whatever their mode, so the locked folder would have no effect on it. The
    // program is therefore run as an ordinary user, and the test is skipped where none can be had.
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    if (::geteuid() == 0) {
        // Only needed when the suite runs as root: the other user must be able to pass through the
        // temporary folder and must own the home and the config folder. The config folder is
        // created first so that there is something to hand over.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(dir / "config");
        user.giveTo(dir / "home");
        user.giveTo(dir / "config");
    }
    // Locked only after the content is written and the ownership changed. Both runs need the lock,
    // so it is lifted after the second one.
    fs::permissions(library / "Containers/com.tablecraft.mac/Data", fs::perms::none);
    auto text = user.runBinary({"leftovers", "com.tablecraft.mac"}, environment);
    auto document = user.runBinary({"leftovers", "com.tablecraft.mac", "--json"}, environment);
    // Restored before the first ASSERT, which returns from the test at once on failure and would
    // otherwise leave a folder behind that nobody can enter.
    fs::permissions(library / "Containers/com.tablecraft.mac/Data", fs::perms::owner_all);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::string row;
    for (const auto& line : text::splitLines(text.out))
        if (text::startsWith(line, "Containers")) row = line;
    // If no line starts with "Containers", `row` stays empty and this check fails as well, so a
    // find that is left out does not go unnoticed.
    EXPECT_TRUE(text::contains(row, "at least ")) << text.out;
    EXPECT_TRUE(text::contains(text.out, "Could not read everything in ~/Library/Containers/com.tablecraft.mac "
                                         "(macOS may ask before another app's files are read) – its size is at "
                                         "least what is shown.\n"))
        << text.out;
    // One size that is only a lower bound makes the sum a lower bound too, so the total carries
    // the same words.
    EXPECT_TRUE(text::startsWith(text::splitLines(text.out).back(), "Total at least ")) << text.out;

    json report = BrindlewickJSON::parse(document.out);
    for (const auto& item : report["items"]) {
        bool container = item["category"] == "containers";
        // Checks both directions: the container must give a reason, and the other finds, which
        // were read completely, must not.
        EXPECT_EQ(item["error"].is_string(), container) << item;
    }
}

TEST_F(LeftoversTest, TrashMovesOnlyWithForceForAnInstalledApp) {
    install();
    // --yes only answers the question. It does not stand in for --force, which is a separate
    // consent to touch an installed app's files.
    auto refused = runBinary({"leftovers", "Tablecraft", "--trash", "--yes"}, environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Error: Tablecraft is still installed – remove the app first, or pass --force.\n");
    EXPECT_TRUE(trash().empty());

    // With --json there is no question to answer, so a run without --yes ends with exit code 3,
    // and its last event says what is missing.
    auto unconfirmed = runBinary({"leftovers", "Tablecraft", "--trash", "--force", "--json"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");

    // A dry run needs no --yes since it changes nothing. It still needs --force here, because the
    // app is installed.
    auto dry = runBinary({"leftovers", "Tablecraft", "--trash", "--force", "--dry-run"}, environment);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_TRUE(text::contains(dry.out,
                               "Move " + (library / "Preferences/com.tablecraft.mac.plist").string() + " to the Trash"))
        << dry.out;
    EXPECT_TRUE(trash().empty());

    auto moved = runBinary({"leftovers", "Tablecraft", "--trash", "--force", "--yes", "--json"}, environment);
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    json summary = ndjsonEvents(moved.out).back()["summary"];
    // The three bundle ID matches count as one step, named after the identifier. The name match is
    // not part of it and is listed under `skipped` by its path.
    EXPECT_EQ(summary["succeeded"], json(Args{"leftovers:com.tablecraft.mac"}));
    EXPECT_EQ(summary["skipped"][0]["packageId"], (library / "Caches/Tablecraft").string());
    EXPECT_FALSE(fs::exists(library / "Preferences/com.tablecraft.mac.plist"));
    EXPECT_FALSE(fs::exists(library / "LaunchAgents/com.tablecraft.mac.plist"));
    EXPECT_TRUE(fs::exists(library / "Caches/Tablecraft")) << "name matches stay without --include-name-matches";
    // Two files of the same name each got a Trash entry of their own.
    auto names = trash();
    ASSERT_EQ(names.size(), 3u) << text::join(names, ", ");
    EXPECT_EQ(names[0], "com.tablecraft.mac");
    // A blank sorts before a full stop, so the renamed plist, whose added part follows a blank
    // after "com.tablecraft.mac", comes before the one that kept its name. The added part itself
    // is not fixed by the test.
    EXPECT_TRUE(text::startsWith(names[1], "com.tablecraft.mac ")) << names[1];
    EXPECT_EQ(names[2], "com.tablecraft.mac.plist");
    // The move is recorded in the history under the general action "cleanup", not under the name
    // of the command.
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    EXPECT_EQ(history["entries"][0]["action"], "cleanup");
}

TEST_F(LeftoversTest, TrashChoosesPathsAndNameMatches) {
    // Takes the name that the cache folder would get in the Trash, for the last move of this test.
    dir.write("home/.Trash/Tablecraft", "already there");
    // Searching by name finds only the name match. Without --include-name-matches it is skipped,
    // and a run that had nothing to move still ends with exit code 0.
    auto none = runBinary({"leftovers", "Tablecraft", "--trash", "--yes", "--json"}, environment);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(none.out).back()["summary"]["skipped"].size(), 1u);
    EXPECT_TRUE(fs::exists(library / "Caches/Tablecraft"));

    // --path selects among the finds and cannot add to them: a path that is not one of them
    // selects nothing, and even the finds themselves stay where they are.
    auto outside = runBinary(
        {"leftovers", "com.tablecraft.mac", "--trash", "--yes", "--path", (home / "elsewhere").string()}, environment);
    EXPECT_EQ(outside.exitCode, 0);
    EXPECT_TRUE(fs::exists(library / "Preferences/com.tablecraft.mac.plist"));

    // Three finds match the identifier. --path narrows the move to one of them, so the launch
    // agent must still be there afterwards.
    auto chosen = runBinary({"leftovers", "com.tablecraft.mac", "--trash", "--yes", "--json", "--path",
                             (library / "Preferences/com.tablecraft.mac.plist").string()},
                            environment);
    EXPECT_EQ(chosen.exitCode, 0) << chosen.out;
    EXPECT_FALSE(fs::exists(library / "Preferences/com.tablecraft.mac.plist"));
    EXPECT_TRUE(fs::exists(library / "LaunchAgents/com.tablecraft.mac.plist"));

    auto names = runBinary({"leftovers", "Tablecraft", "--trash", "--yes", "--include-name-matches"}, environment);
    EXPECT_EQ(names.exitCode, 0) << names.out << names.err;
    EXPECT_FALSE(fs::exists(library / "Caches/Tablecraft"));
    // The older entry keeps its content, which shows that the folder moved under another name
    // instead of replacing it or being merged into it.
    EXPECT_EQ(dir.read("home/.Trash/Tablecraft"), "already there");
}

TEST_F(LeftoversTest, TheMoveCommandWorksAsPrinted) {
    // The name contains a blank, so the printed command works only if the name is quoted. Both
    // folders match by name alone, as no bundle ID is known for it.
    dir.write("home/Library/Caches/Old Editor/cache.db", std::string(4000, 'o'));
    dir.write("home/Library/Application Support/Old Editor/state", std::string(3000, 's'));
    auto report = runBinary({"leftovers", "Old Editor"}, environment);
    ASSERT_EQ(report.exitCode, 0) << report.err;
    auto lines = text::splitLines(report.out);
    ASSERT_FALSE(lines.empty());
    const std::string marker = " – move to the Trash: ";
    auto at = lines.back().find(marker);
    ASSERT_NE(at, std::string::npos) << report.out;
    // Only name matches: without the flag `--trash` would move nothing, so the command names it.
    std::string printed = lines.back().substr(at + marker.size());
    EXPECT_EQ(printed, "brindlewick leftovers 'Old Editor' --trash --include-name-matches");

    // Undoes the shell quoting, so 'Old Editor' arrives as one operand. --yes is added because
    // this run has no terminal on which to answer.
    Args pasted = pastedArguments(printed, environment);
    pasted.push_back("--yes");
    auto moved = runBinary(pasted, environment);
    ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    EXPECT_FALSE(fs::exists(library / "Caches/Old Editor"));
    EXPECT_FALSE(fs::exists(library / "Application Support/Old Editor"));
}

TEST_F(LeftoversTest, TheQuestionInGerman) {
    environment["BRINDLEWICK_LANG"] = "de";
    // Each step pairs the prompt to wait for with the answer to type. The three objects are the
    // Application Support folder, the launch agent and the preferences file.
    auto declined = runBinaryOnTerminal({"leftovers", "com.tablecraft.mac", "--trash"}, environment,
                                        {{"3 Objekt(e) von mac in den Papierkorb legen? [j/N]", "n"}});
    // Declining is a choice, not a failure, so the exit code is 0. A missing operand, checked
    // below, is a usage error and gives 64.
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(fs::exists(library / "Preferences/com.tablecraft.mac.plist"));
    EXPECT_EQ(runBinary({"leftovers"}, environment).exitCode, 64);
}

// While the question waits, a link takes the item's Trash name, or the item's Library folder becomes a link to
// a folder outside holding a file of the same name: no link is followed and nothing outside moves. The item
// whose Trash name was taken goes to the next free name; the one behind a swapped folder stays, and that run
// does not end as a success.
TEST_F(LeftoversTest, NoLinkPlacedWhileTheQuestionWaitsIsFollowed) {
    fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::path preferences = library / "Preferences/com.tablecraft.mac.plist";
    // The third member of a step is a callback that changes the disk after the program has made
    // its plan and before the answer lets it act on that plan.
    auto takenName =
        runBinaryOnTerminal({"leftovers", "com.tablecraft.mac", "--trash", "--path", preferences.string()}, environment,
                            {{"Move 1 item(s) of mac to the Trash? [y/N]", "y",
                              [&] { fs::create_symlink(elsewhere, home / ".Trash/com.tablecraft.mac.plist"); }}});
    EXPECT_EQ(takenName.exitCode, 0) << takenName.out;
    EXPECT_FALSE(fs::exists(preferences));
    // Had the move gone through the link, the file would have landed in this folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    auto inTrash = trash();
    // Two entries: the file under its new name and the link itself, still a link. The new name has
    // a blank where the link has a full stop, so it sorts first.
    ASSERT_EQ(inTrash.size(), 2u) << text::join(inTrash, ", ");
    EXPECT_TRUE(text::startsWith(inTrash[0], "com.tablecraft.mac ")) << inTrash[0];
    EXPECT_TRUE(fs::is_symlink(home / ".Trash/com.tablecraft.mac.plist"));

    fs::path outside = dir / "outside";
    dir.write("outside/com.tablecraft.mac.plist", "someone else's");

    fs::path agent = library / "LaunchAgents/com.tablecraft.mac.plist";
    // The chosen path keeps its spelling, but after the swap it leads to the file in `outside`.
    // The real folder is renamed first so that its name is free for the link.
    auto swappedFolder =
        runBinaryOnTerminal({"leftovers", "com.tablecraft.mac", "--trash", "--path", agent.string()}, environment,
                            {{"Move 1 item(s) of mac to the Trash? [y/N]", "y", [&] {
                                  fs::rename(library / "LaunchAgents", dir / "agents-moved");
                                  fs::create_symlink(outside, library / "LaunchAgents");
                              }}});
    // The approved item was not moved, so the run must not report success. The real file is still
    // in the renamed folder, and the Trash lists the same two entries as after the first run.
    EXPECT_EQ(swappedFolder.exitCode, 1) << swappedFolder.out;
    EXPECT_EQ(dir.read("outside/com.tablecraft.mac.plist"), "someone else's");
    EXPECT_TRUE(fs::exists(dir / "agents-moved/com.tablecraft.mac.plist"));
    EXPECT_EQ(trash(), inTrash) << "nothing more than before";
}
