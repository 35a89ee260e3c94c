// `note`, `notes`, `library` and `profile` as a user runs them: through the built binary, in English and
// German, as text and as JSON, with a fake Homebrew for the profile's install state and install.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Drives the commands for notes and profiles through the built program and compares their output,
// exit codes and the library.json they leave in a temporary config folder. Runs within one test
// build on each other, since the notes and profiles stored by one are read by the next. run()
// picks the language for each call, and the fake brew both answers the scans and records how it
// was called, so a test can also prove that something was not run.
struct LibraryTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    // Declared after `dir` because the fake program is written into a folder below it.
    FakeProgram brew{dir / "bin", "brew"};

    void SetUp() override {
        environment["COLUMNS"] = "200";
        brew.on("--version", {"Homebrew 4.4.0\n"});
        // The fake knows exactly one installed package, the formula wget 1.24.5, and no casks. Any
        // other brew ID in these tests therefore counts as missing.
        brew.on("info --json=v2 --installed --formula",
                {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.24.5"},)"
                 R"("installed":[{"version":"1.24.5","installed_on_request":true}],"linked_keg":"1.24.5"}]})"});
        brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
    }
    // The language is set on a copy of the environment, so a German run does not affect the
    // English ones after it.
    RunResult run(const Args& arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }
    // Returns the stored text as it is, so that a test can parse it or compare it byte for byte.
    std::string libraryFile() const { return dir.read("config/library.json"); }
};

TEST_F(LibraryTest, NotesAreWrittenShownAndRemoved) {
    auto none = run({"note", "brew:wget"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "brew:wget has no note.\n");
    // Asking for a note must not create the store: the file appears only with the first change.
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "library.json"));
    EXPECT_EQ(run({"note", "brew:wget", "--json", "--compact"}).out, "[]\n");
    EXPECT_EQ(run({"notes"}).out, "No notes yet – add one with: brindlewick note <id> \"…\"\n");
    EXPECT_EQ(run({"notes"}, "de").out, "Noch keine Notizen – eine anlegen mit: brindlewick note <id> \"…\"\n");
    EXPECT_EQ(run({"library", "--compact"}).out, "{\"notes\":[],\"profiles\":[]}\n");

    // Words are joined with single blanks; the package need not be installed.
    EXPECT_EQ(run({"note", "brew:wget", "needed", "for", "the", "build"}).out, "✓ Note saved for brew:wget.\n");
    EXPECT_EQ(run({"note", "brew:wget"}).out, "needed for the build\n");
    // Blanks and line breaks at the ends are trimmed while the one in the middle is kept, so "
    // two\nlines \n" is stored as "two\nlines".
    auto saved = run({"note", "npm:nothing-installed", "  two\nlines \n", "--json"});
    auto notes = BrindlewickJSON::parse(saved.out);
    ASSERT_EQ(notes.size(), 1u) << saved.out;
    EXPECT_EQ(notes[0]["packageId"], "npm:nothing-installed");
    EXPECT_EQ(notes[0]["text"], "two\nlines");
    EXPECT_TRUE(text::contains(saved.out, "\n  {\n")) << "pretty by default";
    EXPECT_EQ(run({"note", "brew:zlib", "Kompression"}, "de").out, "✓ Notiz für brew:zlib gespeichert.\n");

    // Rows are sorted by ID. The first column is as wide as the longest ID, 21 characters, plus
    // three blanks. A line break inside a note becomes a blank here, so each note stays on one
    // row.
    EXPECT_EQ(run({"notes"}).out, "ID                      NOTE\n"
                                  "brew:wget               needed for the build\n"
                                  "brew:zlib               Kompression\n"
                                  "npm:nothing-installed   two lines\n");
    auto all = BrindlewickJSON::parse(run({"notes", "--json"}).out);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["packageId"], "brew:wget");
    // `library` prints JSON without being asked to, and its notes are the same list that `notes
    // --json` gives.
    auto library = BrindlewickJSON::parse(run({"library"}).out);
    EXPECT_EQ(library["notes"], all);
    EXPECT_EQ(library["profiles"], json::array());

    // --clear ignores the words; blank words clear as well.
    EXPECT_EQ(run({"note", "brew:wget", "--clear", "keep me"}).out, "✓ Note of brew:wget removed.\n");
    // The note is already gone at this point: clearing it again succeeds with the same message
    // instead of failing.
    EXPECT_EQ(run({"note", "brew:wget", "--clear"}, "de").out, "✓ Notiz von brew:wget entfernt.\n");
    EXPECT_EQ(run({"note", "brew:zlib", "   "}).out, "✓ Note of brew:zlib removed.\n");
    EXPECT_EQ(run({"note", "brew:zlib", "--json"}).out, "[]\n");
    // Of the three notes two were cleared, which leaves the one for npm:nothing-installed.
    EXPECT_EQ(BrindlewickJSON::parse(libraryFile())["notes"].size(), 1u);

    // One ID without a manager, one with the manager in capitals and one with an empty name. Each
    // is refused as a usage error.
    for (const auto& bad : {"wget", "BREW:wget", "brew:"}) {
        auto refused = run({"note", bad, "x"});
        EXPECT_EQ(refused.exitCode, 64) << bad;
        EXPECT_TRUE(text::startsWith(refused.err, std::string("Error: Invalid package ID “") + bad +
                                                      "”. Use <manager>:<name>, e.g. brew:wget, npm:typescript, "
                                                      "mas:497799835."))
            << refused.err;
    }
    // The ID is checked when a note is read as well as when it is written, and the message follows
    // the chosen language.
    EXPECT_TRUE(text::startsWith(run({"note", "wget"}, "de").err, "Error: Ungültige Paket-ID „wget“. Format"));
    EXPECT_EQ(BrindlewickJSON::parse(libraryFile())["notes"].size(), 1u);
}

TEST_F(LibraryTest, AnUnreadableLibraryIsNeverWrittenOver) {
    dir.write("config/library.json", "{ not json");
    // Reading is no "no note" either: the file is named and the command fails.
    for (const Args& reading : {Args{"note", "brew:wget"}, Args{"library", "--compact"}}) {
        auto refused = run(reading);
        EXPECT_EQ(refused.exitCode, 1) << reading[0];
        // Nothing goes to standard output, so a script cannot mistake the failure for an empty
        // library.
        EXPECT_EQ(refused.out, "") << reading[0];
        EXPECT_TRUE(text::contains(refused.err, (dir / "config" / "library.json").string())) << refused.err;
    }
    // Each of these would normally rewrite the file. They have to load it first, and a failed load
    // must end the command before anything is saved.
    for (const Args& change : {Args{"note", "brew:wget", "x"}, Args{"profile", "add", "Web", "brew:wget"},
                               Args{"profile", "create", "Web"}}) {
        auto refused = run(change);
        EXPECT_EQ(refused.exitCode, 1) << change[1];
        EXPECT_TRUE(text::contains(refused.err, (dir / "config" / "library.json").string())) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    // Compared byte for byte: the content is neither repaired nor replaced, so the user can still
    // rescue it by hand.
    EXPECT_EQ(libraryFile(), "{ not json");
}

// A profile stored before names had to be plain text may hold a line separator: shown escaped, and without the
// install hint, which could not name it as it is stored.
TEST_F(LibraryTest, AProfileWhoseNameCannotBeTypedGetsNoInstallHint) {
    // The profile is created under an ordinary name and gets a package that is missing, because
    // only a profile with something missing would be offered the install hint.
    ASSERT_EQ(run({"profile", "create", "Web dev"}).exitCode, 0);
    ASSERT_EQ(run({"profile", "add", "Web dev", "port:git"}).exitCode, 0);
    std::string stored = libraryFile();
    auto at = stored.find("Web dev");
    ASSERT_NE(at, std::string::npos) << stored;
    // Replaces the seven bytes of "Web dev" in the stored text. The doubled backslash puts the
    // JSON escape into the file, which the parser then turns into the real character.
    dir.write("config/library.json", stored.replace(at, 7, "Web\\u2028dev"));
    // Here the argument holds the character itself, so the profile is found under exactly the name
    // that is stored.
    auto shown = run({"profile", "show", "Web\u2028dev"});
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    EXPECT_TRUE(text::startsWith(shown.out, "Web\\u{2028}dev\n")) << shown.out;
    // The package does show as missing, so the hint checked next is absent because of the name and
    // not because there was nothing to install.
    EXPECT_TRUE(text::contains(shown.out, "port:git   missing\n")) << shown.out;
    EXPECT_FALSE(text::contains(shown.out, "profile install")) << shown.out;
}

TEST_F(LibraryTest, ProfilesAreKeptAndShownWithTheirInstallState) {
    EXPECT_EQ(run({"profile"}).out, "No profiles yet – create one with: brindlewick profile create <name>\n");
    EXPECT_EQ(run({"profile", "list", "--json"}).out, "[]\n");
    // The message repeats the name as typed, blanks included, while the stored name is trimmed, as
    // the JSON list below shows.
    EXPECT_EQ(run({"profile", "create", " Web dev ", "--description", "Node, PHP, databases"}).out,
              "✓ Profile “ Web dev ” created.\n");
    // Profile names are compared without regard to case, so "web DEV" is the same profile as "Web
    // dev".
    auto exists = run({"profile", "create", "web DEV"});
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_EQ(exists.err, "Error: The profile “web DEV” already exists.\n");
    EXPECT_EQ(run({"profile", "create", " "}, "de").err, "Error: Profilnamen dürfen nicht leer sein.\n");

    // Three IDs are given but port:git appears twice, so two are added. An ID that is already in
    // the profile counts as zero in the next run.
    EXPECT_EQ(run({"profile", "add", "web dev", "port:git", "brew:wget", "port:git"}).out, "✓ 2 added to “web dev”.\n");
    EXPECT_EQ(run({"profile", "add", "Web dev", "brew:wget"}, "de").out, "✓ 0 zu „Web dev“ hinzugefügt.\n");
    // One invalid ID refuses the whole command: brew:jq is valid but is not added either, and the
    // list below still counts two packages.
    auto invalid = run({"profile", "add", "Web dev", "brew:jq", "jq"});
    EXPECT_EQ(invalid.exitCode, 64);
    // Adding to a profile that does not exist creates it, here without a description, which the
    // JSON list shows as null.
    EXPECT_EQ(run({"profile", "add", "Photo", "brew:Wget"}).out, "✓ 1 added to “Photo”.\n");

    // Profiles are sorted by name, and the package counts are aligned to the right.
    EXPECT_EQ(run({"profile", "list"}).out, "PROFILE   PACKAGES   DESCRIPTION\n"
                                            "Photo            1\n"
                                            "Web dev          2   Node, PHP, databases\n");
    auto listed = BrindlewickJSON::parse(run({"profile", "list", "--json"}).out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["name"], "Web dev");
    EXPECT_EQ(listed[1]["packages"], json(Args{"brew:wget", "port:git"}));
    EXPECT_EQ(listed[0]["description"], nullptr);

    // Only the managers the IDs name are scanned; MacPorts is not on this Mac.
    std::size_t before = brew.calls().size();
    auto shown = run({"profile", "show", "WEB DEV"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The heading uses the name as stored, not as typed. The hint quotes it because of its blank,
    // so that it can be pasted into a shell.
    EXPECT_EQ(shown.out, "Web dev – Node, PHP, databases\n"
                         "ID          STATUS\n"
                         "brew:wget   installed 1.24.5\n"
                         "port:git    missing\n"
                         "Install the missing ones: brindlewick profile install 'Web dev'\n");
    std::size_t scanned = brew.calls().size();
    EXPECT_GT(scanned, before);
    // IDs compare exactly: brew:Wget is not the installed brew:wget.
    EXPECT_TRUE(text::contains(run({"profile", "show", "photo"}, "de").out, "brew:Wget   fehlt\n"));
    auto document = run({"profile", "show", "web dev", "--json", "--compact"});
    EXPECT_EQ(BrindlewickJSON::parse(document.out), listed[1]);
    // One text display costs scanned - before calls, and two have run by now. With 2 calls before
    // and 5 after the first, a scan takes 3, so 8 are expected, which is 2 * 5 - 2. A scan by the
    // --json run would raise the count.
    EXPECT_EQ(brew.calls().size(), 2 * scanned - before) << "--json does not scan";

    auto missing = run({"profile", "show", "Nope"}, "de");
    EXPECT_EQ(missing.exitCode, 1);
    // The message is translated, but the word "Error:" in front of it is not.
    EXPECT_EQ(missing.err, "Error: Es gibt kein Profil „Nope“.\n");

    EXPECT_EQ(run({"profile", "rename", "photo", "Foto"}, "de").out, "✓ Umbenannt in „Foto“.\n");
    EXPECT_EQ(run({"profile", "rename", "Foto", "web dev"}).err, "Error: The profile “web dev” already exists.\n");
    // Two IDs are given and only brew:Wget is in the profile, so one is removed. The unknown one
    // is passed over without an error.
    EXPECT_EQ(run({"profile", "remove", "foto", "brew:Wget", "brew:x"}).out, "✓ 1 removed from “foto”.\n");
    EXPECT_EQ(run({"profile", "remove", "Gone", "brew:x"}).err, "Error: There is no profile “Gone”.\n");
    EXPECT_EQ(run({"profile", "delete", "FOTO"}).out, "✓ Profile “FOTO” deleted – its packages stay installed.\n");
    auto library = BrindlewickJSON::parse(run({"library"}).out);
    ASSERT_EQ(library["profiles"].size(), 1u);
    EXPECT_EQ(library["profiles"][0]["name"], "Web dev");
}

TEST_F(LibraryTest, ProfileInstallHandsTheMissingPackagesToInstall) {
    // Adding creates both profiles. The app: entry is an ID a profile may hold although nothing
    // can install it, and "Apps" consists of nothing else.
    run({"profile", "add", "Web", "brew:wget", "brew:jq", "app:/Applications/Foo.app", "port:git"});
    run({"profile", "add", "Apps", "app:/Applications/Foo.app"});
    EXPECT_EQ(run({"profile", "install", "Apps"}).out, "The profile has no installable packages.\n");
    // With nothing to install no plan is run, so even with --json the answer is this plain
    // sentence.
    EXPECT_EQ(run({"profile", "install", "apps", "--json"}, "de").out,
              "Das Profil hat keine installierbaren Pakete.\n");
    EXPECT_EQ(run({"profile", "install", "none"}).err, "Error: There is no profile “none”.\n");

    auto preview = run({"profile", "install", "web", "--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    // The installed wget is named with its version and skipped, the app: entry is left out, and
    // the two missing packages form the table.
    EXPECT_EQ(preview.out, "– brew:wget: already installed (1.24.5)\n"
                           "MANAGER   NAME   VERSION\n"
                           "brew      jq     newest\n"
                           "port      git    newest\n");
    auto unconfirmed = run({"profile", "install", "Web", "--json"});
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    // Neither the preview nor the unconfirmed run got as far as calling brew to install something.
    EXPECT_TRUE(callsOf(brew, "install").empty());

    auto installed = run({"profile", "install", "Web", "-y", "--json"});
    // Only jq reaches brew, because wget is already installed and port:git belongs to another
    // manager.
    EXPECT_EQ(callsOf(brew, "install"), (std::vector<Args>{{"install", "--formula", "jq"}}));
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["action"], "install") << installed.out;
}

} // namespace

// An ID that `info` refuses is never stored to name a package later, by any command that stores one; a name
// that is only echoed comes back without the controls it carried.
TEST_F(LibraryTest, StoredIDsAreCheckedLikeEveryOperandAndEchoesAreCleaned) {
    // The IDs hold a text direction mark, a control character beyond ASCII, path steps with ".."
    // and ".", and a terminal escape sequence. The last literal is split in two because a hex
    // escape takes in every hex digit that follows: "\x07b" would be read as the single character
    // 0x7b.
    for (const std::string& id : {std::string("brew:x\u202Ey"), std::string("brew:c1\u009B31m"),
                                  std::string("brew:../../etc"), std::string("brew:a/./b"),
                                  std::string("brew:a\x1b]0;T\x07"
                                              "b")}) {
        // Pins, notes, automatic updates and profiles each have a command that stores an ID, and
        // all of them must refuse it with the same error.
        for (const Args& arguments : {Args{"pin", id}, Args{"note", id, "x"}, Args{"autoupdate", "add", id},
                                      Args{"profile", "add", "Web", id}}) {
            auto refused = run(arguments);
            std::string shown = text::join(arguments, " ");
            EXPECT_EQ(refused.exitCode, 64) << shown << "\n" << refused.out << refused.err;
            EXPECT_TRUE(text::startsWith(refused.err, "Error: Invalid package ID “")) << shown << "\n" << refused.err;
            // The refusal quotes the ID, so both output streams are searched for the raw
            // characters, which must not reach the terminal.
            for (const char* control : {"\x1b", "\u202E", "\u009B", "\x07"})
                EXPECT_FALSE(text::contains(refused.err + refused.out, control)) << shown;
        }
    }
    // No store was even created, so the profile "Web" was not left behind empty by the refused
    // `profile add`.
    for (const char* store : {"pins.json", "library.json", "auto-updates.json"})
        EXPECT_FALSE(fs::exists(dir / "config" / store)) << store;

    // A profile's name is stored too: one with controls is refused, and the refusal carries none of them.
    const std::string hostile = "Web\x1b]0;T\x07\u202E";
    for (const Args& arguments : {Args{"profile", "create", hostile}, Args{"profile", "add", hostile, "brew:wget"},
                                  Args{"profile", "rename", "Home", hostile}}) {
        // A rename needs an existing source. Without it the command could fail over the missing
        // profile instead of the new name.
        if (arguments[1] == "rename") ASSERT_EQ(run({"profile", "create", "Home"}).exitCode, 0);
        auto refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 1) << text::join(arguments, " ") << "\n" << refused.err;
        // The exact comparison also shows that the refused name is not quoted at all. The exit
        // code is 1 here, not the 64 of an invalid package ID.
        EXPECT_EQ(refused.err, "Error: Profile names must not hold control characters or invisible marks.\n");
    }
    // A name that is only looked up comes back without the controls it carried.
    for (const Args& arguments :
         {Args{"profile", "remove", hostile, "brew:wget"}, Args{"profile", "delete", hostile}}) {
        auto echoed = run(arguments);
        EXPECT_EQ(echoed.exitCode, 1) << text::join(arguments, " ") << "\n" << echoed.err;
        // The readable start of the name is still there, so the user can tell which profile is
        // meant.
        EXPECT_TRUE(text::contains(echoed.err, "“Web")) << echoed.err;
        for (const char* control : {"\x1b", "\u202E", "\x07"})
            EXPECT_FALSE(text::contains(echoed.out + echoed.err, control)) << text::join(arguments, " ");
    }
}
