// `import` through the built binary on a fresh temporary home: fake Homebrew, mas, VS Code and npm programs
// whose installed packages live in files, so that what they install shows up in the next scan; once the real
// npm installing from its registry into a temporary prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// A Mac of fake managers. Installed packages are lines in files under `state`: formulae, casks, App Store apps
// ("<id> <name> (<version>)"), VS Code extensions (also written to the editor's extensions.json, which the
// scan reads) and npm packages ("<name> <version>"). Every install call adds its package at version 1.0 (npm:
// the version asked for, if any; VS Code takes "<id>@<version>" like the real one but records the id).
struct FakeMac {
    // Folder of the fakes' memory: one file per manager, one line per installed package. Deleting
    // a line would uninstall that package for the next scan.
    fs::path state;
    FakeProgram brew, mas, code;
    // Stays empty when the test wants the real npm or none at all; a fake npm in `bin` would
    // otherwise be there to be found.
    std::optional<FakeProgram> npm;

    // Writes the shell scripts that make the fakes remember. A script reads its arguments by
    // position, so a change in the order in which the program passes them to a manager has to be
    // followed here. Calls are recorded even though the scripts exit by themselves, which is what
    // installCalls relies on.
    FakeMac(const TempDir& dir, bool withNpm)
        : state(dir / "state"), brew(dir / "bin", "brew"), mas(dir / "bin", "mas"), code(dir / "bin", "code") {
        fs::create_directories(state);
        // The temporary path becomes part of script text, so it is quoted once here and then used
        // in all four scripts.
        std::string s = shellQuote(state.string());
        std::string extensions = shellQuote((dir / "home" / ".vscode" / "extensions").string());
        brew.prelude(
            "state=" + s +
            "\n"
            "case \"$1\" in\n"
            "  --version) echo 'Homebrew 4.4.0'; exit 0;;\n"
            "  install) if [ \"$2\" = --cask ]; then echo \"$3\" >> \"$state/casks\"; "
            "else echo \"$3\" >> \"$state/formulae\"; fi; exit 0;;\n"
            "  info) list=''\n"
            "    if [ \"$4\" = --cask ]; then\n"
            "      if [ -e \"$state/casks\" ]; then while read n; do list=\"$list${list:+,}{\\\"token\\\":\\\"$n\\\","
            "\\\"name\\\":[\\\"$n\\\"],\\\"installed\\\":\\\"1.0\\\",\\\"version\\\":\\\"1.0\\\"}\"; done < "
            "\"$state/casks\"; fi\n"
            "      printf '{\"casks\":[%s]}' \"$list\"; exit 0\n"
            "    fi\n"
            "    if [ -e \"$state/formulae\" ]; then while read n; do "
            "list=\"$list${list:+,}{\\\"name\\\":\\\"${n##*/}\\\","
            "\\\"full_name\\\":\\\"$n\\\",\\\"versions\\\":{\\\"stable\\\":\\\"1.0\\\"},\\\"installed\\\":[{"
            "\\\"version\\\":"
            "\\\"1.0\\\",\\\"installed_on_request\\\":true}]}\"; done < \"$state/formulae\"; fi\n"
            "    printf '{\"formulae\":[%s]}' \"$list\"; exit 0;;\n"
            "esac");
        // The listing prints the file as it is, so the install has to write lines in the form `mas
        // list` uses: id 497799835 becomes “497799835 App497799835 (1.0)”.
        mas.prelude("state=" + s +
                    "\n"
                    "case \"$1\" in\n"
                    "  version) echo 1.8.6; exit 0;;\n"
                    "  list) if [ -e \"$state/mas\" ]; then cat \"$state/mas\"; fi; exit 0;;\n"
                    "  install) echo \"$2 App$2 (1.0)\" >> \"$state/mas\"; exit 0;;\n"
                    "esac");
        code.prelude("state=" + s +
                     "\n"
                     "if [ \"$1\" = --install-extension ]; then\n"
                     "  echo \"${2%@*}\" >> \"$state/vscode\"; list=''\n"
                     "  while read e; do list=\"$list${list:+,}{\\\"identifier\\\":{\\\"id\\\":\\\"$e\\\"},"
                     "\\\"version\\\":\\\"1.0\\\"}\"; done < \"$state/vscode\"\n"
                     "  mkdir -p " +
                     extensions + "; printf '[%s]' \"$list\" > " + extensions +
                     "/extensions.json; exit 0\n"
                     "fi");
        if (!withNpm) return;
        npm.emplace(dir / "bin", "npm");
        npm->prelude("state=" + s +
                     "\n"
                     "case \"$1\" in\n"
                     "  install) spec=\"$4\"; name=\"${spec%@*}\"; version=\"${spec##*@}\"\n"
                     "    if [ \"$name\" = \"$spec\" ]; then version=1.0; fi\n"
                     "    echo \"$name $version\" >> \"$state/npm\"; exit 0;;\n"
                     "  ls) list=''; if [ -e \"$state/npm\" ]; then while read n v; do "
                     "list=\"$list${list:+,}\\\"$n\\\":{\\\"version\\\":\\\"$v\\\"}\"; done < \"$state/npm\"; fi\n"
                     "    printf '{\"dependencies\":{%s}}' \"$list\"; exit 0;;\n"
                     "  root) echo \"$state/npm-root\"; exit 0;;\n"
                     "  outdated) printf '{}'; exit 0;;\n"
                     "  --version) echo 10.8.2; exit 0;;\n"
                     "esac");
    }
    // Installs a package the way the import would, through the fake itself.
    void has(const FakeProgram& program, const Args& arguments,
             const std::map<std::string, std::string>& environment) const {
        // ASSERT_EQ leaves this function and not the calling test, which goes on after a failure
        // here. The call is also recorded by the fake, so packages set up this way appear among
        // its install calls.
        ASSERT_EQ(runProgram(program.path(), arguments, environment).exitCode, 0);
    }
};

// The install calls of a fake, each as one line.
Args installCalls(const FakeProgram& program, const std::string& first) {
    // Joining with spaces makes the expected values easy to read, but hides where one argument
    // ends and the next begins.
    Args lines;
    for (const auto& call : callsOf(program, first)) lines.push_back(text::join(call, " "));
    return lines;
}

// One entry for each fate: wget is already installed by the set-up, git needs a manager that is
// absent, “-rf” is refused as a name, firefox and jq can be installed. That gives the counts used
// below: 1 already installed, 3 to install, 2 pins. Some tests cut this text at “pins”, “notes” or
// “profiles” preceded by two spaces and write the rest anew, so the order of the keys and their
// indentation matter.
const char* packfileText = R"({
  "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
  "tool": {"name": "brindlewick", "version": "0.65.2"},
  "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
  "packages": [
    {"manager": "brew", "identifier": "wget", "name": "wget", "version": "1.21", "spec": null},
    {"manager": "port", "identifier": "git", "name": "git", "version": "2.40", "spec": null},
    {"manager": "cask", "identifier": "firefox", "name": "Firefox", "version": "120.0", "spec": null},
    {"manager": "brew", "identifier": "-rf", "name": "x", "version": null, "spec": null},
    {"manager": "brew", "identifier": "jq", "name": "jq", "version": null, "spec": null}
  ],
  "pins": ["brew:jq", "cask:firefox"],
  "notes": {"brew:jq": "for JSON", "brew:wget": "downloads"},
  "profiles": [{"name": "Work", "description": "office", "packages": ["brew:jq", "cask:firefox"]},
               {"name": "Home", "packages": ["brew:wget"]}]
})";

// The machine's own managers (npm, pip … in /usr/bin) must not take part: this Mac is the fakes only.
const Args onlyFakes = {"-m", "brew", "-m", "cask", "-m", "port"};

// A Mac on which wget is installed and a packfile waits in the work folder. The members are built
// from one another in the order of declaration: `dir` comes first, and `packfile` needs `work`.
// Tests change `environment` to switch the language, which holds for the runs that follow in the
// same test.
struct ImportTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeMac mac{dir, false};
    fs::path work = dir / "work";
    fs::path packfile = work / "Brindlewick.json";

    // wget is installed through the fake, so “install --formula wget” is the first install call in
    // each test of this fixture, also where the import itself installs nothing.
    void SetUp() override {
        fs::create_directories(work);
        fs::create_directories(dir / "config");
        std::ofstream(packfile) << packfileText;
        mac.has(mac.brew, {"install", "--formula", "wget"}, environment);
    }
    // The binary run from the work folder, so the default file is found there.
    RunResult run(Args arguments, const Args& filter = onlyFakes) const {
        // The filter goes behind the test's own arguments, so a test can pass another one without
        // repeating the command.
        arguments.insert(arguments.end(), filter.begin(), filter.end());
        // “sh” fills $0 and the work folder $1; after the `shift`, "$@" is the binary with its
        // arguments. They reach it unchanged, as none of them is pasted into the script text.
        // `exec` lets the binary take the shell's place, so the exit code is its own.
        Args shell = {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", work.string(), BRINDLEWICK_BINARY};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return runProgram("/bin/sh", shell, environment);
    }
    // The calls are grouped by fake: Homebrew's, then mas, then VS Code's. Within one fake the
    // order is that of the calls, but the list does not tell which of two fakes was called first.
    Args installs() const {
        Args all = installCalls(mac.brew, "install");
        for (const auto& line : installCalls(mac.mas, "install")) all.push_back(line);
        for (const auto& line : installCalls(mac.code, "--install-extension")) all.push_back(line);
        return all;
    }
    // Puts a file of the program's own configuration in place before a run, replacing what is
    // there. The folder exists since SetUp.
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(dir / "config" / name) << content;
    }
    std::string config(const std::string& name) const { return readFile(dir / "config" / name); }
};

// The same reason has to appear in the plan, in the skipped entries of the summary and in the list
// of refused names, so it is written once.
const std::string rejectedReason = "“-rf” is not a valid package name";

} // namespace

TEST_F(ImportTest, DryRunShowsThePlanAndInstallsNothing) {
    // The output is compared as exact text, so the order of the keys counts too. The entries are
    // grouped by manager: firefox comes before git, although the packfile names git first.
    auto plan = run({"import", "--dry-run", "--json"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    // The entry the loading refused is named among what is not imported.
    EXPECT_EQ(plan.out,
              R"({"alreadyInstalled":1,"ignored":["brew:-rf – “-rf” is not a valid package name"],)"
              R"("missingManagers":["port"],"pins":["brew:jq","cask:firefox"],)"
              R"("source":")" +
                  packfile.string() +
                  R"(","toInstall":[)"
                  R"({"identifier":"jq","manager":"brew","name":"jq","spec":null,"version":null},)"
                  R"({"identifier":"firefox","manager":"cask","name":"Firefox","spec":null,"version":"120.0"},)"
                  R"({"identifier":"git","manager":"port","name":"git","spec":null,"version":"2.40"}]})"
                  "\n");
    // With --json the missing manager and the refused entry are fields of the document, so the
    // warnings that the readable form prints do not appear on the error output as well.
    EXPECT_EQ(plan.err, "");

    struct Case {
        std::string language;
        std::string out;
        std::string err;
    };
    // A null version is shown as “–”, and the identifier is added in brackets where it differs
    // from the name, as in “Firefox (firefox)”. The German error text ends before the reason,
    // which is why the error output is compared by its beginning.
    const Case cases[] = {
        {"en",
         "Packfile: " + packfile.string() +
             "\n1 already installed · 3 to install · 2 pins\n\n"
             "MANAGER   NAME                VERSION\n"
             "brew      jq                  –\n"
             "cask      Firefox (firefox)   120.0\n"
             "port      git                 2.40\n",
         "⚠ warning: Not installed right now: MacPorts – may be provided by the Homebrew section, or add "
         "--install-managers.\n"
         "⚠ warning: Not imported: brew:-rf – " +
             rejectedReason + "\n"},
        {"de",
         "Packdatei: " + packfile.string() +
             "\n1 bereits installiert · 3 zu installieren · 2 Pins\n\n"
             "MANAGER   NAME                VERSION\n"
             "brew      jq                  –\n"
             "cask      Firefox (firefox)   120.0\n"
             "port      git                 2.40\n",
         "⚠ Warnung: Derzeit nicht installiert: MacPorts – wird evtl. vom Homebrew-Abschnitt nachgeliefert, oder "
         "--install-managers angeben.\n"
         "⚠ Warnung: Nicht übernommen: brew:-rf – "},
    };
    for (const auto& c : cases) {
        environment["BRINDLEWICK_LANG"] = c.language;
        // --yes does not turn a dry run into an import.
        auto shown = run({"import", "--dry-run", "--yes"});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.out, c.out);
        EXPECT_TRUE(text::startsWith(shown.err, c.err)) << shown.err;
    }
    // MacPorts cannot be installed without the Command Line Tools: the manager installation plans nothing, so
    // nothing is printed besides the plan.
    environment["BRINDLEWICK_LANG"] = "en";
    auto managers = run({"import", "--dry-run", "--json", "--install-managers"});
    EXPECT_EQ(managers.exitCode, 0) << managers.err;
    // The document is the same as without --install-managers: MacPorts stays in the list of
    // missing managers, and git stays in the plan.
    EXPECT_EQ(managers.out, plan.out);
    EXPECT_EQ(managers.err, "");

    EXPECT_EQ(installs(), Args{"install --formula wget"}); // only the set-up's own
    // A dry run leaves nothing on disk either: no notes, no pins and no history entry.
    EXPECT_FALSE(fs::exists(dir / "config" / "library.json"));
    EXPECT_FALSE(fs::exists(dir / "config" / "pins.json"));
    EXPECT_FALSE(fs::exists(dir / "config" / "history"));
}

TEST_F(ImportTest, InstallsReappliesPinsMergesTheLibraryAndListsWhatWasSkipped) {
    // Without --yes nothing happens: --json gets the result event, a pipe the message.
    auto unconfirmed = run({"import", "--json"});
    // Exit code 3 stands for a confirmation that could not be asked for, both with --json and
    // without it.
    EXPECT_EQ(unconfirmed.exitCode, 3);
    auto events = ndjsonEvents(unconfirmed.out);
    ASSERT_EQ(events.size(), 1u) << unconfirmed.out;
    EXPECT_EQ(events[0]["type"], "result");
    EXPECT_EQ(events[0]["exitCode"], 3);
    EXPECT_EQ(events[0]["line"], "Confirmation required: pass --yes.");
    auto piped = run({"import"});
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_EQ(piped.err, "Confirmation required: pass --yes.\n");
    // A person at the terminal sees the plan and may say no.
    auto declined = runBinaryOnTerminal({"import", packfile.string(), "-m", "brew", "-m", "cask", "-m", "port"},
                                        environment, {{"Install 3 packages? [y/N]", "n"}});
    // Saying no is an ordinary end with exit code 0, unlike the missing confirmation above. This
    // run gets the packfile by its full path and its own manager options, because it does not go
    // through run(), which would change to the work folder and add them.
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(text::contains(declined.out, "1 already installed · 3 to install · 2 pins")) << declined.out;
    EXPECT_EQ(installs(), Args{"install --formula wget"});
    EXPECT_FALSE(fs::exists(dir / "config" / "library.json"));

    auto imported = run({"import", "--yes", "--json"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    // The first call is the set-up's. firefox is installed without the 120.0 of the packfile, and
    // git causes no call, as its manager is not there.
    EXPECT_EQ(installs(), (Args{"install --formula wget", "install --formula jq", "install --cask firefox"}));
    events = ndjsonEvents(imported.out);
    auto result = events.back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["exitCode"], 0);
    EXPECT_EQ(result["summary"]["action"], "import");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:jq", "cask:firefox"}));
    EXPECT_EQ(result["summary"]["failed"], json::array());
    // An entry refused while loading and an entry whose manager is missing both end up here.
    // Neither counts as failed, so the exit code stays 0.
    EXPECT_EQ(result["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"brew:-rf","reason":")" + rejectedReason +
                                     R"("},)"
                                     R"({"packageId":"port:git","reason":"MacPorts is not installed"}])"));
    // Progress events carry the readable steps. The two pin lines are looked up wherever they
    // stand, so other steps may come before, between or after them.
    Args lines;
    for (const auto& event : events)
        if (event["type"] == "progress") lines.push_back(event["line"]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Pinned brew:jq"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Pinned cask:firefox"), lines.end());

    auto pins = BrindlewickJSON::parse(config("pins.json"));
    Args pinned;
    for (const auto& pin : pins["pins"]) pinned.push_back(pin["id"]);
    EXPECT_EQ(pinned, (Args{"brew:jq", "cask:firefox"}));
    auto library = BrindlewickJSON::parse(config("library.json"));
    // Both notes are taken over, also the one on wget, which this import did not install.
    ASSERT_EQ(library["notes"].size(), 2u);
    EXPECT_EQ(library["notes"][0]["packageId"], "brew:jq");
    EXPECT_EQ(library["notes"][0]["text"], "for JSON");
    ASSERT_EQ(library["profiles"].size(), 2u);
    // The packfile names Work before Home, yet Work is stored second.
    EXPECT_EQ(library["profiles"][1]["name"], "Work");
    EXPECT_EQ(library["profiles"][1]["description"], "office");
    EXPECT_EQ(library["profiles"][1]["packages"], json(Args{"brew:jq", "cask:firefox"}));
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    // A total of 1 also shows that the two unconfirmed runs and the declined one left no history
    // entry.
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "import");

    // Everything of Homebrew is there now; the German summary says so.
    environment["BRINDLEWICK_LANG"] = "de";
    // port is left out of the filter this time. With it git would still be waiting for its
    // manager, and the import would not be complete.
    auto again = run({"import", "--json"}, {"-m", "brew", "-m", "cask"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ndjsonEvents(again.out).back()["line"], "Alles aus der Packdatei ist bereits installiert.");
    EXPECT_EQ(installs().size(), 3u);
}

// Every package installed and pinned, only the library merge failed: the import failed, and its history
// entry says so as the exit code does.
TEST_F(ImportTest, AFailedLibraryMergeIsRecordedAsAFailure) {
    // Text that is no JSON makes the merge fail, while the installs and the pins, which do not
    // need this file, can go through.
    write("library.json", "{ not json either");
    auto imported = run({"import", "--yes"});
    EXPECT_EQ(imported.exitCode, 1) << imported.err << imported.out;
    EXPECT_EQ(installs(), (Args{"install --formula wget", "install --formula jq", "install --cask firefox"}));
    // The unreadable file keeps its content, so a user can still repair it by hand.
    EXPECT_EQ(config("library.json"), "{ not json either");
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["total"], 1) << history.dump();
    EXPECT_EQ(history["entries"][0]["action"], "import");
    EXPECT_EQ(history["entries"][0]["exitCode"], 1);
}

TEST_F(ImportTest, FailedPinsAndAnUnreadableLibraryAreFailures) {
    // Both files are broken here, unlike in the test before, so the pins fail as well as the
    // merge.
    write("pins.json", "{ not json");
    write("library.json", "{ not json either");
    auto imported = run({"import", "--yes"});
    EXPECT_EQ(imported.exitCode, 1) << imported.err << imported.out;
    EXPECT_EQ(installs(), (Args{"install --formula wget", "install --formula jq", "install --cask firefox"}));
    // Nothing the user had is written over.
    EXPECT_EQ(config("pins.json"), "{ not json");
    EXPECT_EQ(config("library.json"), "{ not json either");
    fs::path library = dir / "config" / "library.json";
    // jq itself was installed, as the calls above show. It is listed as failed because its pin
    // could not be stored.
    EXPECT_TRUE(text::contains(imported.out, "✗ brew:jq")) << imported.out;
    EXPECT_TRUE(text::contains(imported.out, "⚠ brew:jq: could not be pinned: ")) << imported.out;
    EXPECT_TRUE(text::contains(imported.out, "⚠ library.json: notes and profiles were not merged: The library file " +
                                                 library.string() + " could not be read and was left unchanged"))
        << imported.out;

    // With nothing left to install the pins and the library are still tried, and still fail.
    auto again = run({"import", "--json"}, {"-m", "brew", "-m", "cask"});
    EXPECT_EQ(again.exitCode, 1) << again.err;
    auto result = ndjsonEvents(again.out).back();
    EXPECT_EQ(result["exitCode"], 1);
    // Nothing had to be installed in this run, so these two failures come from the pins alone.
    EXPECT_EQ(result["summary"]["failed"], json(Args{"brew:jq", "cask:firefox"}));
    // Two warnings for the pins and one for the library, which comes last; that is why index 2 is
    // read below.
    ASSERT_EQ(result["summary"]["warnings"].size(), 3u) << result.dump();
    EXPECT_EQ(result["summary"]["warnings"][2]["packageId"], "library.json");
    EXPECT_EQ(config("library.json"), "{ not json either");

    // A readable library takes the notes and profiles; --profile keeps only that profile (any letter case).
    fs::remove(library);
    // Both broken files have to go: a leftover pins.json would make the pins fail again, and the
    // exit code would not be 0.
    fs::remove(dir / "config" / "pins.json");
    auto merged = run({"import", "--json", "--profile", "WORK"}, {"-m", "brew", "-m", "cask"});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    auto written = BrindlewickJSON::parse(config("library.json"));
    ASSERT_EQ(written["profiles"].size(), 1u);
    EXPECT_EQ(written["profiles"][0]["name"], "Work");
    // --profile limits the profiles and not the notes: the note on wget is kept, although wget is
    // not in Work.
    EXPECT_EQ(written["notes"].size(), 2u);
    EXPECT_EQ(BrindlewickJSON::parse(config("pins.json"))["pins"].size(), 2u);
}

TEST_F(ImportTest, RefusesFilesAndProfilesItCannotRead) {
    // Three ways of not being a packfile: valid JSON of another kind, text that is no JSON, and a
    // number beyond the range of a double. In the last one 1e400 takes up bytes 53 to 57, so the
    // error points at byte 57, its final digit.
    std::ofstream(work / "other.json") << R"({"entries": {}})";
    std::ofstream(work / "notes.txt") << "# only a comment\n";
    std::ofstream(work / "huge.json") << R"({"format": "brindlewick-packfile", "schemaVersion": 1e400})";
    struct Case {
        Args arguments;
        int exitCode;
        std::string error;
    };
    // A file or profile that cannot be used gives 1, a wrong option value gives 64. Most errors
    // are given by their beginning, since what follows may hold a path or further details.
    const Case cases[] = {
        {{"import", "missing.json", "--dry-run"}, 1, "Error: The packfile could not be read: "},
        {{"import", "other.json", "--dry-run"}, 1, "Error: This is not a Brindlewick packfile.\n"},
        {{"import", "notes.txt", "--dry-run"}, 1, "Error: The packfile could not be read: "},
        {{"import", "huge.json", "--dry-run"},
         1,
         "Error: The packfile could not be read: no valid JSON (at byte 57)\n"},
        {{"import", "--dry-run", "--profile", "garden"}, 1, "Error: There is no profile “garden”.\n"},
        {{"import", "--dry-run", "-m", "nosuch"}, 64, "Error: --manager: nosuch "},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << text::join(c.arguments, " ") << "\n" << result.err;
        EXPECT_TRUE(text::startsWith(result.err, c.error)) << result.err;
        // An error must not leave half a plan on the standard output, where a script would read
        // it.
        EXPECT_EQ(result.out, "");
    }
    // Just the set-up's call is there: none of the refused imports reached Homebrew.
    EXPECT_EQ(installs(), Args{"install --formula wget"});
}

TEST_F(ImportTest, ABrewfileWithTapsCasksAppStoreAppsEditorExtensionsAndLinesItDoesNotTake) {
    // A mix of lines that are taken and lines that are not. wget is already installed, and four
    // more entries can be installed: the formula from a tap, firefox, the App Store app with an id
    // and the editor extension. The tap homebrew/cask-fonts appears neither in the plan nor among
    // the ignored lines. The last line carries escape sequences that would clear the screen and
    // change the window title if they were printed raw.
    std::ofstream(work / "Brewfile") << "# Brewfile of the old Mac\n"
                                        "tap \"homebrew/cask-fonts\"\n"
                                        "tap \"user/tap\", \"https://example.com/tap.git\"\n"
                                        "tap \"--force/x\"\n"
                                        "mas \"-y\", id: 123\n"
                                        "brew \"wget\"\n"
                                        "brew \"user/tap/tool\", args: [\"with-x\"]   # options are not taken over\n"
                                        "cask 'firefox'\n"
                                        "mas \"Xcode\", id: 497799835\n"
                                        "mas \"Pages\"\n"
                                        "vscode \"ms-python.python\"\n"
                                        "whalebrew \"whalebrew/wget\"\n"
                                        "cask_args appdir: \"/Applications\"\n"
                                        "brew \"evil\x1b[2J\x1b]0;title\x07\"\n";
    // npm and the other managers of this machine stay out, while mas and VS Code have to be named,
    // since the default filter lacks them.
    const Args filter = {"-m", "brew", "-m", "cask", "-m", "mas", "-m", "vscode"};

    auto plan = run({"import", "Brewfile", "--dry-run", "--json"}, filter);
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    auto document = BrindlewickJSON::parse(plan.out);
    EXPECT_EQ(document["format"], "brewfile");
    EXPECT_EQ(document["alreadyInstalled"], 1);
    EXPECT_EQ(document["pins"], json::array());
    Args ids;
    for (const auto& entry : document["toInstall"])
        ids.push_back(entry["manager"].get<std::string>() + ":" + entry["identifier"].get<std::string>());
    // The file names the App Store app before the extension, but the plan puts mas last. The id
    // “user/tap/tool” keeps its tap, as Homebrew needs it for the install.
    EXPECT_EQ(ids, (Args{"brew:user/tap/tool", "cask:firefox", "vscode:ms-python.python", "mas:497799835"}));
    // Every line not taken is named with its reason, the entries refused as names last.
    ASSERT_EQ(document["ignored"].size(), 7u) << document.dump();
    EXPECT_EQ(document["ignored"][0],
              "tap \"user/tap\", \"https://example.com/tap.git\" – tap with its own URL: add it with `brew tap` first");
    EXPECT_EQ(document["ignored"][1], "tap \"--force/x\" – “--force/x” is not a valid tap");
    EXPECT_EQ(document["ignored"][2], "mas \"Pages\" – App Store app without id");
    EXPECT_EQ(document["ignored"][3], "whalebrew \"whalebrew/wget\" – “whalebrew” is not supported");
    EXPECT_EQ(document["ignored"][4], "cask_args appdir: \"/Applications\" – not a package line");
    // In the file this line stands before most of the others. It was read as a proper mas line and
    // refused later because of its name, so it follows the six lines that were turned away while
    // reading.
    EXPECT_EQ(document["ignored"][6], "mas:123 – “-y” is not a valid package name");
    // The line's own escape sequences are gone, in the plan and on the terminal.
    std::string evil = document["ignored"][5];
    // The sequences are gone as a whole and not just their first byte: neither “[2J” nor the title
    // text is left between the quotes.
    EXPECT_TRUE(text::startsWith(evil, "brew \"evil\" – ")) << evil;

    auto shown = run({"import", "Brewfile", "--dry-run"}, filter);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(text::startsWith(shown.out, "Brewfile: " + (work / "Brewfile").string() +
                                                "\n1 already installed · 4 to install · 0 pins\n"))
        << shown.out;
    // The name comes from the Brewfile. For a formula from a tap the last part of the identifier
    // serves as the name, as the next check shows.
    EXPECT_TRUE(text::contains(shown.out, "Xcode (497799835)")) << shown.out;
    EXPECT_TRUE(text::contains(shown.out, "tool (user/tap/tool)")) << shown.out;
    EXPECT_TRUE(text::contains(shown.err, "⚠ warning: Not imported: mas \"Pages\" – App Store app without id\n"))
        << shown.err;
    EXPECT_TRUE(text::contains(shown.err, "⚠ warning: Not imported: brew \"evil\" – ")) << shown.err;
    // The warnings quote lines of the file, so they are searched for the escape character and for
    // the bell that ends a title sequence.
    EXPECT_EQ(shown.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.err.find('\x07'), std::string::npos);

    auto imported = run({"import", "Brewfile", "--yes"}, filter);
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    // Homebrew first, the App Store last: the fixed manager order.
    EXPECT_EQ(installs(), (Args{"install --formula wget", "install --formula user/tap/tool", "install --cask firefox",
                                "install 497799835", "--install-extension ms-python.python --force"}));
    // The four are the formula, the cask, the app and the extension; the seven lines not taken
    // over do not turn the import into a failure.
    EXPECT_TRUE(text::contains(imported.out, "✓ 4 succeeded")) << imported.out;
    // The lines that were not taken over are listed after the import as well.
    // Each under its own manager's name, a line of no manager under the file's.
    EXPECT_TRUE(text::contains(imported.out,
                               "⚠ Brewfile: Not imported: whalebrew \"whalebrew/wget\" – “whalebrew” is not "
                               "supported"))
        << imported.out;
    EXPECT_TRUE(text::contains(imported.out, "⚠ mas: Not imported: mas \"Pages\" – App Store app without id"))
        << imported.out;
    EXPECT_TRUE(
        text::contains(imported.out, "⚠ brew: Not imported: tap \"--force/x\" – “--force/x” is not a valid tap"))
        << imported.out;
    EXPECT_EQ(imported.out.find('\x1b'), std::string::npos);
    // A Brewfile holds no pins, so the import must not create the file, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "config" / "pins.json"));

    auto again = run({"import", "Brewfile", "--json"}, filter);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The seven ignored lines do not count as missing: all that could be taken from the file is
    // there.
    EXPECT_EQ(ndjsonEvents(again.out).back()["line"], "Everything in the packfile is already installed.");
}

// Export of a Mac of fake managers and the machine's real npm (offline, a temporary prefix), import of that
// packfile on a fresh home whose fakes record what they install, and compare: no difference is left.
TEST(ImportRoundTrip, ExportImportCompareShowsNoDifference) {
    auto programs = realPrograms({"npm", "node"});
    // This test needs the machine's own npm and node; without them it is skipped and not failed.
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto npm = &programs["npm"], node = &programs["node"];
    const Args managers = {"-m", "brew", "-m", "cask", "-m", "mas", "-m", "vscode", "-m", "npm"};
    // Takes the arguments by value and adds the same managers to each command. Export, import and
    // compare have to look at the same managers, or the comparison would report packages that one
    // of them left out.
    auto with = [&](Args arguments) {
        arguments.insert(arguments.end(), managers.begin(), managers.end());
        return arguments;
    };

    TempDir old;
    auto oldEnvironment = offlineNpmEnvironment(old, *npm, *node);
    // No fake npm here: the export must list the package through the real one.
    FakeMac oldMac(old, false);
    // The packages are installed with the same words the import uses, so both Macs remember them
    // in the same form.
    oldMac.has(oldMac.brew, {"install", "--formula", "wget"}, oldEnvironment);
    oldMac.has(oldMac.brew, {"install", "--formula", "user/tap/tool"}, oldEnvironment);
    oldMac.has(oldMac.brew, {"install", "--cask", "firefox"}, oldEnvironment);
    oldMac.has(oldMac.mas, {"install", "497799835"}, oldEnvironment);
    oldMac.has(oldMac.code, {"--install-extension", "ms-python.python", "--force"}, oldEnvironment);
    // A package as `npm install --global` leaves it in the prefix; the real npm lists it without the network.
    old.write("prefix/lib/node_modules/brindle-roundtrip-demo/package.json",
              R"({"name": "brindle-roundtrip-demo", "version": "0.3.0"})");
    fs::path packfile = old / "Old.json";
    auto exported = runBinary(with({"export", "-o", packfile.string()}), oldEnvironment);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Two formulae, a cask, an app, an extension and the npm package make six. The same number is
    // expected in the comparison before the import, in its summary and in the comparison after it.
    ASSERT_EQ(BrindlewickJSON::parse(readFile(packfile))["packages"].size(), 6u) << readFile(packfile);

    TempDir fresh;
    auto environment = isolatedEnvironment(fresh);
    // The new Mac has a fake npm, so the package, which exists in no registry as far as this test
    // is concerned, can be “installed” and listed again.
    FakeMac newMac(fresh, true);
    auto before = runBinary(with({"compare", packfile.string()}), environment);
    // Before the import all six are missing on the new Mac. This shows that the comparison can
    // find differences, which gives the last check its meaning.
    EXPECT_TRUE(text::contains(before.out, "Only on Old.json (6)")) << before.out << before.err;

    auto imported = runBinary(with({"import", packfile.string(), "--yes", "--exact-versions", "--json"}), environment);
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    EXPECT_EQ(ndjsonEvents(imported.out).back()["summary"]["succeeded"].size(), 6u) << imported.out;
    EXPECT_EQ(installCalls(*newMac.npm, "install"), Args{"install --global -- brindle-roundtrip-demo@0.3.0"});

    auto after = runBinary(with({"compare", packfile.string()}), environment);
    ASSERT_EQ(after.exitCode, 0) << after.err;
    // The whole output is compared, so a difference in a version or an added warning would show as
    // well.
    EXPECT_EQ(after.out, "Old.json ↔ this Mac\n  ✓ Same packages (6).\n");
}

// The real npm installs a package from its registry into a temporary prefix; without a reachable registry
// the test is skipped.
TEST(ImportRealNpm, InstallsAPackfileEntryFromTheRegistry) {
    auto programs = realPrograms({"npm", "node"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto npm = &programs["npm"], node = &programs["node"];
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, *npm, *node);

    // The registry npm is configured with, asked before anything else.
    if (auto unreachable = npmRegistryUnreachable(*npm, environment, "is-number")) GTEST_SKIP() << *unreachable;
    // The call is passed as a lambda so that the helper can run it again after a network failure.
    auto asked =
        againWhileTheNetworkFails([&] { return runProgram(*npm, {"view", "is-number", "version"}, environment); });
    std::string newest = text::trimmed(asked.out);
    ASSERT_EQ(asked.exitCode, 0) << asked.err;

    // The version is null, so the import takes whatever the registry offers and the test does not
    // age with new releases.
    fs::path packfile = dir.write("Brindlewick.json", R"({
      "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
      "tool": {"name": "brindlewick", "version": "0.65.2"},
      "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
      "packages": [{"manager": "npm", "identifier": "is-number", "name": "is-number", "version": null, "spec": null}],
      "pins": ["npm:is-number"]
    })");
    auto imported = againWhileTheNetworkFails(
        [&] { return runBinary({"import", packfile.string(), "-m", "npm", "--yes", "--json"}, environment); });
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    EXPECT_EQ(ndjsonEvents(imported.out).back()["summary"]["succeeded"], json(Args{"npm:is-number"}));

    auto compared = runBinary({"compare", packfile.string(), "-m", "npm"}, environment);
    // An entry without a version matches the installed package whatever its version is.
    EXPECT_EQ(compared.out, "Brindlewick.json ↔ this Mac\n  ✓ Same packages (1).\n") << compared.err;
    auto pins = runBinary({"pins", "--json"}, environment);
    EXPECT_TRUE(text::contains(pins.out, "npm:is-number")) << pins.out;
}

// A Mac with Homebrew but without pipx: `import --install-managers` installs pipx as a Homebrew formula (the
// fake brew then puts a fake pipx on the PATH), scans again and imports the packfile's pipx package with it.
TEST(ImportInstallManagers, InstallsTheMissingManagerThenItsPackages) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    fs::path state = dir / "state";
    fs::create_directories(state);
    std::string s = shellQuote(state.string());
    // The package is the third word of an install. The list is built from the remembered names in
    // the shape pipx gives as JSON, each at version 1.0, and is empty as long as nothing was
    // installed.
    std::string pipxScript =
        "#!/bin/sh\nstate=" + s +
        "\ncase \"$1\" in\n"
        "  --version) echo 1.7.1;;\n"
        "  install) echo \"$3\" >> \"$state/pipx\";;\n"
        "  list) list=''; if [ -e \"$state/pipx\" ]; then while read n; do list=\"$list${list:+,}\\\"$n\\\":"
        "{\\\"metadata\\\":{\\\"main_package\\\":{\\\"package\\\":\\\"$n\\\",\\\"package_version\\\":\\\"1.0\\\"}}}\"; "
        "done < \"$state/pipx\"; fi; printf '{\"venvs\":{%s}}' \"$list\";;\n"
        "esac\n";
    // The path lies in the same folder as the fake brew, where the program looks for managers.
    // Nothing is there yet, so the first scan finds no pipx.
    fs::path pipx = dir / "bin" / "pipx";
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n", "", 0});
    // Exactly this one install creates the program. The script is quoted as a whole and written
    // with `printf '%s'`, which leaves its own percent signs and backslashes as they are; without
    // the chmod it could not be run.
    brew.prelude("if [ \"$1 $2 $3\" = 'install --formula pipx' ]; then printf '%s' " + shellQuote(pipxScript) + " > " +
                 shellQuote(pipx.string()) + "; /bin/chmod +x " + shellQuote(pipx.string()) + "; fi");
    fs::path packfile = dir.write("Brindlewick.json", R"({
      "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
      "tool": {"name": "brindlewick", "version": "0.65.2"},
      "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
      "packages": [{"manager": "pipx", "identifier": "black", "name": "black", "version": "24.1.0", "spec": null}],
      "pins": []
    })");

    // A dry run shows the formula it would install and the plan as it stands; nothing is installed.
    auto dry = runBinary({"import", packfile.string(), "-m", "pipx", "--install-managers", "--dry-run"}, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // The manager's installation is shown first with the command that would run, then the plan.
    // black still counts as to be installed, since pipx has not been asked yet.
    EXPECT_EQ(dry.out, "⏺ Installing pipx (formula pipx)\n"
                       "  ⎿  $ brew install --formula pipx\n"
                       "Packfile: " +
                           packfile.string() +
                           "\n0 already installed · 1 to install · 0 pins\n\n"
                           "MANAGER   NAME    VERSION\n"
                           "pipx      black   24.1.0\n");
    // Neither the call nor its result exists after the dry run, so the real run below starts from
    // the same state.
    EXPECT_TRUE(installCalls(brew, "install").empty());
    EXPECT_FALSE(fs::exists(pipx));

    auto imported =
        runBinary({"import", packfile.string(), "-m", "pipx", "--install-managers", "--yes", "--json"}, environment);
    ASSERT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    EXPECT_EQ(installCalls(brew, "install"), Args{"install --formula pipx"});
    // The package was installed by the new pipx, as only its script writes this file. The name
    // stands there without 24.1.0, because --exact-versions was not given.
    EXPECT_EQ(readFile(state / "pipx"), "black\n");
    auto events = ndjsonEvents(imported.out);
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(events.empty());
    const json& result = events.back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["summary"]["action"], "import");
    // The manager is reported by its bare name, the package by its full ID, in the order in which
    // they were installed.
    EXPECT_EQ(result["summary"]["succeeded"], json({"pipx", "pipx:black"}));
    EXPECT_EQ(result["summary"]["failed"], json::array());
    // The manager came first, then the package through the manager just installed.
    std::vector<std::string> steps;
    for (const auto& event : events)
        if (event["type"] == "progress" && event["line"].is_string()) steps.push_back(event["line"]);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), "Installing pipx (formula pipx)");
    EXPECT_TRUE(text::contains(text::join(steps, "\n"), "black")) << text::join(steps, "\n");
}

// Notes and profiles from a packfile pass the same package-ID check as typed ones: what does not pass is
// left out of the library and named in the summary.
TEST_F(ImportTest, ImportedNotesAndProfilesHoldOnlyValidPackageIDs) {
    std::string content = packfileText;
    // Keeps the packages and pins of the shared text and replaces the rest. If the key were not
    // found, substr would keep the whole text and the file would be broken JSON.
    std::size_t notes = content.find("  \"notes\"");
    content = content.substr(0, notes) +
              R"(  "notes": {"brew:jq": "for JSON", "wget": "no manager"},
  "profiles": [{"name": "Work", "packages": ["npm:typescript", "BREW:x", "brew:jq"]}]
})";
    std::ofstream(packfile) << content;
    auto imported = run({"import", "--json", "--yes"}, {"-m", "brew", "-m", "cask"});
    // Refused IDs in notes and profiles are warnings. Unlike a library that cannot be read, they
    // leave the exit code at 0.
    EXPECT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    auto library = BrindlewickJSON::parse(config("library.json"));
    ASSERT_EQ(library["notes"].size(), 1u);
    EXPECT_EQ(library["notes"][0]["packageId"], "brew:jq");
    // “BREW:x” is dropped, as the manager's name must be in lower case, while npm:typescript stays
    // although it is not installed. The two IDs left are stored in another order than the packfile
    // has them.
    EXPECT_EQ(library["profiles"][0]["packages"], json(Args{"brew:jq", "npm:typescript"}));
    Args refused;
    auto result = ndjsonEvents(imported.out).back();
    for (const auto& warning : result["summary"]["warnings"]) {
        refused.push_back(warning["packageId"]);
        EXPECT_TRUE(text::startsWith(warning["reason"].get<std::string>(), "Invalid package ID “")) << warning.dump();
    }
    // The note's ID comes first, then the profile's. The package “-rf” is not among them, since
    // refused packages are listed as skipped.
    EXPECT_EQ(refused, (Args{"wget", "BREW:x"})) << imported.out;
}

// Profiles named with emoji sequences or words that need a joiner are imported as they are named.
TEST_F(ImportTest, ProfilesNamedWithEmojiAndJoinedWordsAreImported) {
    // The names hold a variation selector, a zero-width joiner and a zero-width non-joiner. They
    // are invisible too, but part of how the text is written, so the rule against invisible marks
    // must let them pass.
    const Args names = {"\u2764\uFE0F Favourites", "\U0001F9D1\u200D\U0001F4BB Dev",
                        "\u06A9\u0627\u0631\u0647\u0627\u200C\u06CC \u0645\u0646"};
    std::string content = packfileText;
    std::size_t profiles = content.find("  \"profiles\"");
    json entries = json::array();
    for (const auto& name : names) entries.push_back({{"name", name}, {"packages", Args{"brew:jq"}}});
    // “profiles” is the last key of the shared text, so the closing brace is cut off with it and
    // has to be added again.
    std::ofstream(packfile) << content.substr(0, profiles) + "  \"profiles\": " + entries.dump() + "\n}";

    auto imported = run({"import", "--yes"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    // A warning about the package “-rf” is expected on this output, so just the profile's name is
    // looked for.
    EXPECT_FALSE(text::contains(imported.err, "Not imported: \u2764")) << imported.err;
    Args stored;
    json library = BrindlewickJSON::parse(config("library.json"));
    for (const auto& profile : library["profiles"]) stored.push_back(profile["name"].get<std::string>());
    // Both sides are sorted, because the order in which profiles are stored is not the point here.
    std::sort(stored.begin(), stored.end());
    Args expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected) << config("library.json");
}

// Pins, notes and profiles of a packfile pass the rule of typed IDs and names: what it refuses is named as not
// imported, with its reason, and never stored. The plan names exactly what the run refuses, and a refused name
// is shown with its control characters and invisible marks escaped: never raw, never shortened into another.
TEST_F(ImportTest, RefusedPinsNotesAndProfilesAreNamedAndNeverStored) {
    std::string content = packfileText;
    std::size_t pins = content.find("  \"pins\"");
    content = content.substr(0, pins) +
              R"(  "pins": ["brew:jq", "brew:../../etc", "brew:a\u2028b", "brew:x\u200Ey"],
  "notes": {"brew:jq": "for JSON", "brew:\u001b[31m": "red", "brew:a\u200bb": "hidden"},
  "profiles": [{"name": "Work", "packages": ["brew:jq"]},
               {"name": "Evil\u001b]0;title\u0007\nTwo", "packages": ["brew:--force"]}]
})";
    std::ofstream(packfile) << content;
    const std::string idRule = "”: a name must not start with “-”, hold control characters or invisible marks or walk "
                               "a path with “.” or “..”.";
    const Args refused = {
        "brew:-rf – " + rejectedReason,
        "brew:../../etc – the pin of “brew:../../etc” is not a valid package ID",
        "brew:a\\u{2028}b – the pin of “brew:a\\u{2028}b” is not a valid package ID",
        "brew:x\\u{200E}y – the pin of “brew:x\\u{200E}y” is not a valid package ID",
        "brew:\\u{1B}[31m – Invalid package ID “brew:\\u{1B}[31m" + idRule,
        "brew:a\\u{200B}b – Invalid package ID “brew:a\\u{200B}b" + idRule,
        "Evil\\u{1B}]0;title\\u{7}\\u{A}Two – Profile names must not hold control characters or invisible marks.",
    };

    auto plan = run({"import", "--dry-run"});
    EXPECT_EQ(plan.exitCode, 0) << plan.err << plan.out;
    const std::string notImported = "⚠ warning: Not imported: ";
    Args warned;
    // Going line by line also catches a raw line break in a name: “Evil…Two” would then be cut in
    // two and would not match.
    for (const auto& line : text::splitLines(plan.err))
        if (text::startsWith(line, notImported)) warned.push_back(line.substr(notImported.size()));
    EXPECT_EQ(warned, refused) << plan.err;
    for (const std::string raw : {"\x1b", "\u2028", "\u200e", "\u200b", "\a"})
        EXPECT_FALSE(text::contains(plan.err + plan.out, raw)) << plan.err;
    auto planned = run({"import", "--dry-run", "--json"});
    EXPECT_EQ(planned.exitCode, 0) << planned.err << planned.out;
    // The JSON plan has to give the same list in the same order as the warnings, without their
    // prefix.
    EXPECT_EQ(BrindlewickJSON::parse(planned.out)["ignored"], json(refused)) << planned.out;

    auto imported = run({"import", "--json", "--yes"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err << imported.out;
    auto pinned = BrindlewickJSON::parse(config("pins.json"));
    ASSERT_EQ(pinned["pins"].size(), 1u) << config("pins.json");
    EXPECT_EQ(pinned["pins"][0]["id"], "brew:jq");
    auto library = BrindlewickJSON::parse(config("library.json"));
    ASSERT_EQ(library["notes"].size(), 1u) << config("library.json");
    EXPECT_EQ(library["notes"][0]["packageId"], "brew:jq");
    ASSERT_EQ(library["profiles"].size(), 1u) << config("library.json");
    EXPECT_EQ(library["profiles"][0]["name"], "Work");
    auto summary = ndjsonEvents(imported.out).back()["summary"];
    Args named;
    // The refused entries are spread over two lists of the summary, packages among the skipped
    // ones and others among the warnings. Both are gathered, and each expected text is then looked
    // up, so their order does not matter here.
    for (const auto& list : {summary["skipped"], summary["warnings"]})
        for (const auto& entry : list)
            named.push_back(entry["packageId"].get<std::string>() + " – " + entry["reason"].get<std::string>());
    for (const auto& expected : refused)
        EXPECT_NE(std::find(named.begin(), named.end(), expected), named.end()) << expected << "\n" << imported.out;
}

// What an import claims is checked by listing again: an entry of a packfile or a Brewfile that `brew install`
// did not add is a failure with its reason (its pin still applied), and a resumed import is held to the same.
TEST(ImportListedAfterwards, AnEntryTheInstallDidNotAddIsAFailure) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Brindlewick.json",
         R"({"format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
             "tool": {"name": "brindlewick", "version": "0.65.2"},
             "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
             "packages": [{"manager": "brew", "identifier": "jq", "name": "jq", "version": null, "spec": null}],
             "pins": ["brew:jq"]})"},
        {"Brewfile", "brew \"jq\"\n"},
    };
    for (const auto& [name, content] : files) {
        // Each file is imported directly and through `resume`, each time in a new folder, so that
        // no pin or history entry of one round reaches the next.
        for (bool resumed : {false, true}) {
            SCOPED_TRACE(name + (resumed ? " resumed" : ""));
            TempDir dir;
            auto environment = isolatedEnvironment(dir);
            // Its install exits 0 and adds nothing.
            FakeProgram brew{dir / "bin", "brew"};
            brew.on("--version", {"Homebrew 4.4.0\n"});
            // The listing is empty before and after the install. So jq is planned as missing at
            // first, and the check after the install does not find it either.
            brew.onPrefix("info --json=v2", {R"({"formulae":[],"casks":[]})"});
            fs::path file = dir.write(name, content);
            // The command has no --json here because the journal stores these arguments as they
            // are; the direct run adds it, and `resume` gets its own.
            Args command = {"import", file.string(), "--yes", "-m", "brew"};
            RunResult imported;
            if (resumed) {
                // The journal of an import whose process is gone.
                dir.write("config/running-action.json", json{{"arguments", command},
                                                             {"pid", 2147480001},
                                                             {"restartedSince", false},
                                                             {"startedAt", "2026-12-01T10:00:00Z"}}
                                                            .dump());
                imported = runBinary({"resume", "--yes", "--json"}, environment);
            } else {
                command.push_back("--json");
                imported = runBinary(command, environment);
            }
            EXPECT_EQ(imported.exitCode, 1) << imported.out << imported.err;
            // The install is tried once and not repeated when the package fails to appear.
            EXPECT_EQ(callsOf(brew, "install").size(), 1u) << imported.out;
            auto events = ndjsonEvents(imported.out);
            ASSERT_FALSE(events.empty()) << imported.err;
            EXPECT_EQ(events.back()["exitCode"], 1) << events.back();
            EXPECT_EQ(events.back()["summary"]["succeeded"], json::array()) << events.back();
            EXPECT_EQ(events.back()["summary"]["failed"], json(Args{"brew:jq"})) << events.back();
            Args warnings;
            for (const auto& event : events)
                if (event["type"] == "warning") warnings.push_back(event["line"]);
            // This is the whole list of warnings: the reason is given once, and the applied pin
            // adds none.
            EXPECT_EQ(warnings, Args{"brew:jq: not installed after the import"}) << imported.out;
            // The packfile's pin is applied all the same, for when jq is there: pins hold whether or not the
            // import installed the package. A Brewfile has none.
            if (name == "Brewfile") {
                EXPECT_FALSE(fs::exists(dir / "config/pins.json")) << readFile(dir / "config/pins.json");
            } else {
                ASSERT_TRUE(fs::exists(dir / "config/pins.json"));
                EXPECT_EQ(BrindlewickJSON::parse(readFile(dir / "config/pins.json"))["pins"][0]["id"], "brew:jq");
            }
            auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
            // The resumed import is recorded as one entry too, with the same exit code 1 as the
            // run itself.
            ASSERT_EQ(history["total"], 1) << history;
            EXPECT_EQ(history["entries"][0]["exitCode"], 1) << history;
        }
    }
}

// A packfile's pins are applied whether or not the import installed the package, also for entries it skipped
// (gem:rails with no RubyGems on this Mac) or that failed; the import says how many it applied, in the singular
// and the plural of both languages.
TEST(ImportPins, ThePinsOfSkippedEntriesAreAppliedAndCounted) {
    struct Case {
        Args pins;
        std::string language;
        std::string line;
    };
    // One pin and two pins in each language cover the four forms of the line.
    const Case cases[] = {
        {{"gem:rails"}, "en", "1 pin applied"},
        {{"gem:rails", "gem:rake"}, "en", "2 pins applied"},
        {{"gem:rails"}, "de", "1 Pin angewendet"},
        {{"gem:rails", "gem:rake"}, "de", "2 Pins angewendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = c.language;
        json packages = json::array();
        // `substr(4)` cuts off “gem:”, so “gem:rails” becomes the identifier “rails”. Each pin
        // thus has an entry of its own that the import will skip.
        for (const auto& pin : c.pins)
            packages.push_back({{"manager", "gem"},
                                {"identifier", pin.substr(4)},
                                {"name", pin.substr(4)},
                                {"version", "7.1.0"},
                                {"spec", nullptr}});
        json packfile = {{"format", "brindlewick-packfile"},
                         {"schemaVersion", 2},
                         {"exportedAt", "2026-12-01T10:00:00Z"},
                         {"tool", {{"name", "brindlewick"}, {"version", "0.65.2"}}},
                         {"host", {{"hostname", "old-mac"}, {"osVersion", "15.1.0"}, {"architecture", "arm64"}}},
                         {"packages", packages},
                         {"pins", c.pins}};
        fs::path file = dir.write("Brindlewick.json", packfile.dump());

        // Only the test's own folder is searched: this Mac has no RubyGems.
        auto imported = runConfined({"import", file.string(), "--yes", "-m", "gem"}, environment);
        // Skipping entries whose manager is missing is no failure, so the exit code is 0 although
        // nothing was installed.
        EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
        EXPECT_TRUE(text::contains(imported.out, "– gem:rails: ")) << imported.out;
        EXPECT_NE(lineWith(imported.out, c.line), "") << imported.out;
        json stored = BrindlewickJSON::parse(readFile(dir / "config/pins.json"));
        Args pinned;
        for (const auto& pin : stored["pins"]) pinned.push_back(pin["id"]);
        // The pins are compared with their manager prefix, in the order in which the packfile
        // names them.
        EXPECT_EQ(pinned, c.pins);
    }
}
