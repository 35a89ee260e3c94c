// `conflicts`, `conflicts fix` and `conflicts undo` through the built binary. The login shell is the
// machine's real zsh (or bash) on a temporary home whose start-up files set PATH with repeats, a missing
// folder, a file and a folder name holding an escape sequence; a fake Homebrew owns `tool` in two PATH
// folders and a plain copy sits in a third. Fixes are applied and undone byte for byte.
#include <gtest/gtest.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "cli/ConflictsCommands.hpp"
#include "core/platform/Sha256.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

const char* zprofile = "export PATH=\"$HOME/a:$PATH\"\n"
                       "export PATH=$HOME/gone:$PATH\n"
                       "export PATH=$HOME/gone2:$PATH; export X=1\n";
const char* zshrc = "PATH=~/a:$PATH\n"
                    "export PATH=\"$PATH:${HOME}/b\"\n"
                    "export PATH=\"$HOME/afile:$PATH\"\n"
                    "export PATH=\"$PATH:$HOME/c\"\n"
                    "PATH=\"$PATH:$HOME/bad\"$'\\e'\"[31m\"";
const char* bashProfile = "export PATH=\"$HOME/a:$PATH\"\nexport PATH=\"$HOME/a:$PATH\"\n";

struct ConflictsTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram open{dir / "bin", "open"};
    std::string home = (dir / "home").string();
    RealPrograms programs = realPrograms({"zsh"});
    std::optional<fs::path> zsh = programs.missing ? std::nullopt : std::optional<fs::path>(programs["zsh"]);

    void SetUp() override {
        if (programs.missing) GTEST_SKIP() << *programs.missing;
        environment["SHELL"] = zsh->string();
        brew.on(
            "info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"tool","full_name":"tool","versions":{"stable":"2.0"},"installed":[{"version":"2.0"}]},)"
             R"({"name":"tool@1","full_name":"tool@1","versions":{"stable":"1.0"},"installed":[{"version":"1.0"}]}]})"});
        for (const auto& [folder, cellar] :
             {std::pair{"a", "Cellar/tool/2.0/bin/tool"}, std::pair{"b", "Cellar/tool@1/1.0/bin/tool"}}) {
            fs::path target = dir.write(cellar, "#!/bin/sh\n");
            fs::permissions(target, fs::perms::owner_all);
            fs::create_directories(dir / "home" / folder);
            fs::create_symlink(target, dir / "home" / folder / "tool");
        }
        fs::path plain = dir.write("home/c/tool", "#!/bin/sh\n");
        fs::permissions(plain, fs::perms::owner_all);
        dir.write("home/afile", "not a folder\n");
        dir.write("home/.zprofile", zprofile);
        dir.write("home/.zshrc", zshrc);
        dir.write("home/.bash_profile", bashProfile);
    }

    RunResult run(Args arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        arguments.insert(arguments.begin(), "conflicts");
        // `conflicts` asks every manager: confined to the test's PATH, this machine's own stay out of it.
        return runConfined(arguments, env);
    }
    static bool has(const std::string& out, const std::string& line) {
        return ("\n" + out + "\n").find("\n" + line + "\n") != std::string::npos;
    }
    static std::vector<std::string> fixIds(const json& report) {
        std::vector<std::string> ids;
        for (const auto& fix : report["fixes"]) ids.push_back(fix["id"]);
        return ids;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
};

} // namespace

TEST_F(ConflictsTest, ListsCopiesPathProblemsAndFixesInBothLanguages) {
    auto result = run({});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    std::string h = home;
    for (const std::string& line : std::vector<std::string>{
             "Commands installed several times", "  tool  → Homebrew tool 2.0  " + h + "/a/tool",
             "      hidden: Homebrew tool@1 1.0  " + h + "/b/tool", "      hidden: ~/c  " + h + "/c/tool",
             "PATH  (from a new " + zsh->string() + " login shell)",
             "  1. " + h + "/afile  is a file, not a folder  ← ~/.zshrc:3",
             "  5. " + h +
                 "/a  repeated (same as entry 2)  ← ~/.zprofile:1, ~/.zshrc:1, ~/.bash_profile:1, "
                 "~/.bash_profile:2",
             "  4. " + h + "/gone  does not exist  ← ~/.zprofile:2",
             "  3. " + h + "/gone2  does not exist  ← ~/.zprofile:3", "Same name in several package managers",
             "How to fix it", "  1. recommended Remove the repeated ~/a (~/.zshrc line 1)",
             "     ~/.zprofile line 1 already adds it; this line adds it a second time.",
             "     brindlewick conflicts fix 'comment:~/.zshrc:1'", "     brindlewick uninstall brew:tool@1",
             "     brindlewick link brew:tool@1", "     brindlewick conflicts fix 'manual:edit:~/.zprofile:3'"})
        EXPECT_TRUE(has(out, line)) << line << "\n" << out;
    // The folder whose name carries an escape sequence is shown without it.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_TRUE(out.find(h + "/bad  does not exist  ← source unknown") != std::string::npos) << out;
    // A zsh user's repeat is never removed from bash's file.
    EXPECT_EQ(out.find("comment:~/.bash_profile"), std::string::npos);

    auto german = run({"list"}, "de");
    ASSERT_EQ(german.exitCode, 0);
    for (const std::string& line :
         std::vector<std::string>{"Mehrfach installierte Befehle", "      verdeckt: ~/c  " + h + "/c/tool",
                                  "PATH  (aus einer neuen " + zsh->string() + "-Login-Shell)",
                                  "  4. " + h + "/gone  existiert nicht  ← ~/.zprofile:2", "So behebst du es",
                                  "  1. empfohlen Doppeltes ~/a entfernen (~/.zshrc Zeile 1)"})
        EXPECT_TRUE(has(german.out, line)) << line << "\n" << german.out;
}

// A PATH folder whose name holds shell syntax is named in the printed fix as one quoted word: pasting the
// fix runs nothing but the tool with that fix.
TEST_F(ConflictsTest, AFixForAFolderWithShellWordsInItsNameRunsNothingWhenPasted) {
    std::string folder = "d$(touch ${HOME}/pwned)";
    fs::path program = dir.write("home/" + folder + "/tool", "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    dir.write("home/.zshrc", std::string(zshrc) + "\nexport PATH=\"$PATH:$HOME/d\\$(touch \\${HOME}/pwned)\"\n");
    environment["COLUMNS"] = "400";
    auto listed = run({});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::vector<std::string>> pasted;
    for (const auto& line : text::split(listed.out, "\n"))
        if (auto at = line.find("brindlewick conflicts fix prefer:"); at != std::string::npos)
            pasted.push_back(pastedArguments(line.substr(at), environment));
        else if (auto quoted = line.find("brindlewick conflicts fix 'prefer:"); quoted != std::string::npos)
            pasted.push_back(pastedArguments(line.substr(quoted), environment));
    EXPECT_TRUE(std::find(pasted.begin(), pasted.end(),
                          std::vector<std::string>{"conflicts", "fix", "prefer:" + home + "/" + folder}) !=
                pasted.end())
        << listed.out;
    EXPECT_FALSE(fs::exists(dir / "home" / "pwned"));
}

// A record of shell-file edits that cannot be read could not lead undo to a new change: the fix is refused,
// naming the record, and nothing is changed or set aside.
TEST_F(ConflictsTest, ADamagedEditRecordStopsAFixAndChangesNothing) {
    fs::path record = dir / "config" / "shell-edits.json";
    dir.write("config/shell-edits.json", "[\n  {\n    \"backup\": \"");
    for (const std::string& format : {"", "--json"}) {
        Args arguments{"fix", "comment:~/.zshrc:1", "--yes"};
        if (!format.empty()) arguments.push_back(format);
        auto refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        EXPECT_TRUE(text::contains(refused.out + refused.err, "The record of shell-file edits “" + record.string() +
                                                                  "” could not be read; nothing was changed"))
            << refused.out << refused.err;
        EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
        EXPECT_EQ(dir.read("config/shell-edits.json"), "[\n  {\n    \"backup\": \"");
        EXPECT_FALSE(fs::exists(dir / "config" / "shell-backups"));
        for (const auto& entry : fs::directory_iterator(dir / "config"))
            EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
    }
}

// A job that ~/.zshrc leaves running in the background keeps the login shell's output open long after the
// shell has ended: the PATH is still the login shell's, read when the shell itself is done.
TEST_F(ConflictsTest, ABackgroundJobOfTheStartUpFileDoesNotHoldTheLoginShell) {
    dir.write("home/.zshrc", std::string(zshrc) + "\nsleep 40 &\nexport PATH=\"$PATH:$HOME/late\"\n");
    auto result = run({"--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(report["pathSource"], "loginShell") << result.err;
    EXPECT_TRUE(text::contains(report["path"].dump(), home + "/late")) << report["path"];
}

TEST_F(ConflictsTest, JsonReportAndBashUsersGetTheirOwnFixes) {
    auto result = run({"--all", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(report["shell"], zsh->string());
    EXPECT_EQ(report["pathSource"], "loginShell");
    EXPECT_EQ(report["edits"], json::array());
    json tool;
    for (const auto& conflict : report["conflicts"])
        if (conflict["command"] == "tool") tool = conflict;
    ASSERT_FALSE(tool.is_null()) << result.out;
    EXPECT_EQ(tool["kind"], "installations");
    EXPECT_EQ(tool["winner"]["packageId"], "brew:tool");
    EXPECT_EQ(tool["winner"]["target"], (dir / "Cellar/tool/2.0/bin/tool").string());
    EXPECT_EQ(tool["shadowed"][0]["packageId"], "brew:tool@1");
    EXPECT_TRUE(tool["shadowed"][1]["packageId"].is_null());
    auto ids = fixIds(report);
    std::vector<std::string> recommended{"comment:~/.zshrc:1", "comment:~/.zshrc:3", "manual:edit:~/.zprofile:3",
                                         "comment:~/.zprofile:2", "uninstall:brew:tool@1"};
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5), recommended) << result.out;
    for (const std::string& id :
         std::vector<std::string>{"dedupe-path", "link:brew:tool@1", "comment:~/.zshrc:4", "prefer:" + home + "/c"})
        EXPECT_TRUE(contains(ids, id)) << id;
    EXPECT_FALSE(contains(ids, "comment:~/.bash_profile:2"));

    auto compact = run({"list", "--json", "--compact"});
    EXPECT_EQ(std::count(compact.out.begin(), compact.out.end(), '\n'), 1);

    auto programs = systemPrograms({"bash"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    environment["SHELL"] = programs["bash"].string();
    json bash = BrindlewickJSON::parse(run({"--json"}).out);
    EXPECT_EQ(bash["shell"], programs["bash"].string());
    auto bashIds = fixIds(bash);
    EXPECT_TRUE(contains(bashIds, "comment:~/.bash_profile:2")) << bash.dump();
    EXPECT_FALSE(contains(bashIds, "comment:~/.zshrc:1"));
    EXPECT_FALSE(contains(bashIds, "dedupe-path"));
}

TEST_F(ConflictsTest, FixThenUndoRoundTripsByteForByte) {
    std::string prefer = "prefer:" + home + "/c";
    auto fixed = run({"fix", "comment:~/.zshrc:1", "comment:~/.zprofile:2", prefer, "dedupe-path", "comment:~/.zshrc:1",
                      "--yes", "--json"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.out << fixed.err;
    auto events = ndjsonEvents(fixed.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["summary"]["succeeded"],
              (json{"comment:~/.zshrc:1", "comment:~/.zprofile:2", prefer, "dedupe-path"}));
    std::string zshrcNow = dir.read("home/.zshrc");
    EXPECT_EQ(zshrcNow.rfind("# [Brindlewick ", 0), 0u) << zshrcNow;
    EXPECT_NE(zshrcNow.find("\n# >>> Brindlewick: Use ~/c instead (put ~/c first) >>>\nexport PATH='" + home +
                            "/c':\"$PATH\"\n# <<< Brindlewick <<<\n"),
              std::string::npos)
        << zshrcNow;
    EXPECT_NE(dir.read("home/.zprofile").find("\n# [Brindlewick "), std::string::npos);

    auto listed = run({});
    EXPECT_TRUE(has(listed.out, "Last change by Brindlewick: Let zsh drop repeated PATH entries automatically – undo "
                                "with: brindlewick conflicts undo"))
        << listed.out;

    auto first = run({"undo"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(has(first.out, "⏺ Restored ~/.zshrc (undid: Let zsh drop repeated PATH entries automatically)"))
        << first.out;
    auto second = run({"undo"}, "de");
    EXPECT_TRUE(has(second.out, "⏺ ~/.zshrc wiederhergestellt (rückgängig: Use ~/c instead (put ~/c first))"))
        << second.out;
    auto third = run({"undo", "--json"});
    EXPECT_EQ(ndjsonEvents(third.out).back()["summary"]["succeeded"], json{"comment:~/.zprofile:2"});
    EXPECT_EQ(ndjsonEvents(third.out).back()["summary"]["action"], "undo");
    // The history tells the undo from the fix it took back.
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_GE(history["entries"].size(), 2u) << history;
    EXPECT_EQ(history["entries"][0]["action"], "undo") << history["entries"][0];
    EXPECT_EQ(history["entries"][0]["summary"]["succeeded"], json{"comment:~/.zprofile:2"}) << history["entries"][0];
    EXPECT_EQ(run({"undo"}).exitCode, 0);
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
    EXPECT_EQ(dir.read("home/.zprofile"), zprofile);
    EXPECT_EQ(dir.read("config/shell-edits.json"), "[]\n");

    auto nothing = run({"undo"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_NE(nothing.err.find("Brindlewick has not changed any shell file."), std::string::npos) << nothing.err;
    auto nothingGerman = run({"undo", "--json"}, "de");
    auto last = ndjsonEvents(nothingGerman.out);
    EXPECT_EQ(last.front()["line"], "Brindlewick hat keine Shell-Datei geändert.");
    EXPECT_EQ(last.back()["summary"]["failed"], json{"undo"});
}

TEST_F(ConflictsTest, DryRunConfirmationAndFixesThatAreNotAutomatic) {
    auto dry = run({"fix", "comment:~/.zshrc:1", "dedupe-path", "uninstall:brew:tool@1", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    for (std::string line :
         {"⏺ Remove the repeated ~/a (~/.zshrc line 1)", "  ⎿  ~/.zshrc:1  - PATH=~/a:$PATH",
          "     ~/.zshrc:1  + # [Brindlewick] PATH=~/a:$PATH", "⏺ Let zsh drop repeated PATH entries automatically",
          "  ⎿  append to ~/.zshrc: typeset -U path PATH"})
        EXPECT_TRUE(has(dry.out, line)) << line << "\n" << dry.out;
    EXPECT_NE(dry.err.find("Uninstall the hidden Homebrew tool@1 1.0: brindlewick uninstall brew:tool@1"),
              std::string::npos)
        << dry.err;
    auto dryJson = run({"fix", "dedupe-path", "uninstall:brew:tool@1", "--dry-run", "--json"}, "de");
    json summary = ndjsonEvents(dryJson.out).back()["summary"];
    EXPECT_EQ(summary["skipped"],
              (json{{{"packageId", "uninstall:brew:tool@1"}, {"reason", "nicht automatisch – siehe Befehl oben"}},
                    {{"packageId", "dedupe-path"}, {"reason", "Probelauf"}}}));
    EXPECT_NE(dryJson.out.find("an ~/.zshrc anhängen: typeset -U path PATH"), std::string::npos);

    // Not automatic even with --yes; nothing runs.
    auto skipped = run({"fix", "uninstall:brew:tool@1", "link:brew:tool@1", "--yes"});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_TRUE(callsOf(brew, "uninstall").empty());
    EXPECT_TRUE(callsOf(brew, "link").empty());

    // Without --yes and without a terminal: exit 3, nothing changed.
    auto unconfirmed = run({"fix", "comment:~/.zshrc:1"});
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_NE(unconfirmed.err.find("Confirmation required: pass --yes."), std::string::npos);
    auto unconfirmedJson = run({"fix", "comment:~/.zshrc:1", "--json"});
    EXPECT_EQ(unconfirmedJson.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmedJson.out).back()["exitCode"], 3);
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);

    // At a terminal the login shell is asked too (away from the terminal's job control), so the fix exists
    // and its question comes.
    auto declined = runBinaryOnTerminal({"conflicts", "fix", "comment:~/.zshrc:1"}, environment,
                                        {{"Change 1 shell file line(s)? A backup is made first.", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(text::contains(declined.out, "Change 1 shell file line(s)? A backup is made first.")) << declined.out;
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
    EXPECT_FALSE(fs::exists(dir / "config" / "shell-edits.json"));

    EXPECT_EQ(run({"fix"}).exitCode, 64);
}

TEST_F(ConflictsTest, TheListsNumbersAndCommandsWorkAsPrintedAndAFixThatIsNotThereIsAnError) {
    auto listed = run({});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> lines = text::split(listed.out, "\n", false);
    auto numbered = std::find(lines.begin(), lines.end(), "  1. recommended Remove the repeated ~/a (~/.zshrc line 1)");
    ASSERT_TRUE(numbered != lines.end() && numbered + 2 < lines.end()) << listed.out;
    const std::string howTo = text::trimmed(*(numbered + 2));
    ASSERT_TRUE(text::startsWith(howTo, "brindlewick conflicts fix ")) << howTo;

    // The number the list shows, the command it prints, and the ID all name the same fix, acted on once.
    Args pasted = pastedArguments(howTo, environment);
    EXPECT_EQ(pasted, (Args{"conflicts", "fix", "comment:~/.zshrc:1"}));
    for (Args arguments :
         {Args{"fix", "1"}, Args(pasted.begin() + 1, pasted.end()), Args{"fix", "1", "comment:~/.zshrc:1"}}) {
        arguments.insert(arguments.end(), {"--dry-run", "--json"});
        auto dry = run(arguments);
        ASSERT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_EQ(ndjsonEvents(dry.out).back()["summary"]["skipped"],
                  (json{{{"packageId", "comment:~/.zshrc:1"}, {"reason", "dry run"}}}))
            << text::join(arguments, " ");
    }

    // A fix that is not there: the same answer as `doctor fix`, exit code 1, nothing done, even for the fix
    // that is there beside it.
    struct Missing {
        Args arguments;
        std::string language;
        std::string err;
    };
    const Missing missing[] = {
        {{"fix", "99"}, "en", "Error: 99 was not found (any more) – run `brindlewick conflicts`.\n"},
        {{"fix", "0", "--json"}, "en", "Error: 0 was not found (any more) – run `brindlewick conflicts`.\n"},
        {{"fix", "1", "nope", "99", "--yes"},
         "en",
         "Error: nope, 99 were not found (any more) – run `brindlewick conflicts`.\n"},
        {{"fix", "nope"}, "de", "Error: nope wurde nicht (mehr) gefunden – `brindlewick conflicts` ausführen.\n"},
    };
    for (const auto& c : missing) {
        auto result = run(c.arguments, c.language);
        EXPECT_EQ(result.exitCode, 1) << text::join(c.arguments, " ");
        // After what the scan said about the managers of this machine.
        EXPECT_TRUE(text::endsWith(result.err, "\n" + c.err)) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
    EXPECT_FALSE(fs::exists(dir / "config" / "shell-edits.json"));
}

// A number names the fix the list showed under it, also after another fix has taken a fix out of the list; a
// number whose fix is gone, or that no list showed, acts on nothing.
TEST_F(ConflictsTest, AFixNumberMeansTheFixTheListShowed) {
    // Before any list there is nothing to count in.
    auto unlisted = run({"fix", "1", "--dry-run"});
    EXPECT_EQ(unlisted.exitCode, 1);
    EXPECT_TRUE(text::endsWith(unlisted.err, "Error: Fix number 1 refers to no list shown in this terminal. Nothing "
                                             "was done – run `brindlewick conflicts` to show the list again.\n"))
        << unlisted.err;

    ASSERT_EQ(run({}).exitCode, 0);
    auto listed = run({"--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> shown = fixIds(BrindlewickJSON::parse(listed.out));
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown[0], "comment:~/.zshrc:1");
    auto applied = run({"fix", shown[0], "--yes"});
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;

    // The second fix of the list read, not the one that moved up to second place.
    auto second = run({"fix", "2", "--dry-run", "--json"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(ndjsonEvents(second.out).back()["summary"]["skipped"][0]["packageId"], shown[1]) << second.out;

    const std::pair<std::string, std::string> gone[] = {
        {"en", "Error: The list of fixes has changed since it was shown: fix 1 (comment:~/.zshrc:1) is no longer "
               "suggested. Nothing was done – run `brindlewick conflicts` to see the list as it is now.\n"},
        {"de", "Error: Die Liste der Korrekturen hat sich geändert, seit sie gezeigt wurde: Korrektur 1 "
               "(comment:~/.zshrc:1) wird nicht mehr vorgeschlagen. Nichts wurde getan – `brindlewick conflicts` "
               "zeigt die Liste, wie sie jetzt ist.\n"},
    };
    std::string afterFix = dir.read("home/.zshrc");
    for (const auto& [language, err] : gone) {
        auto result = run({"fix", "1", "3", "--yes"}, language);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_TRUE(text::endsWith(result.err, "\n" + err)) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(dir.read("home/.zshrc"), afterFix);
    EXPECT_TRUE(callsOf(brew, "uninstall").empty());

    // Listing again makes the new numbers count.
    ASSERT_EQ(run({}).exitCode, 0);
    auto relisted = run({"fix", "1", "--dry-run", "--json"});
    ASSERT_EQ(relisted.exitCode, 0) << relisted.err;
    EXPECT_EQ(ndjsonEvents(relisted.out).back()["summary"]["skipped"][0]["packageId"], shown[1]) << relisted.out;
}

// A fix number belongs to the terminal that showed the list. Terminal A lists and waits; terminal B applies A's
// first fix and lists again, so its numbers move up; A's number 2 is still the second fix A saw. A list printed
// as JSON (for a program) records nothing, so a number typed after it refers to no list: the one answer, in
// either language, with nothing done. Each terminal is a pseudo-terminal with a shell of its own session.
TEST_F(ConflictsTest, AFixNumberMeansTheListThisTerminalShowed) {
    auto listed = run({"--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> shown = fixIds(BrindlewickJSON::parse(listed.out));
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown[0], "comment:~/.zshrc:1");
    auto env = environment;
    env["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
    auto onTerminal = [&](const std::string& script, const std::vector<TerminalReply>& replies = {}) {
        return runProgramOnTerminal("/bin/sh", {"-c", script, "sh", std::string(BRINDLEWICK_ENGINE_DRIVER)}, env,
                                    replies);
    };
    fs::path result = dir / "fix-2.json";
    const std::string zshrcBefore = dir.read("home/.zshrc");
    RunResult b;
    auto a = onTerminal("\"$1\" conflicts; printf 'A listed? '; read go; \"$1\" conflicts fix 2 --dry-run --json > " +
                            shellQuote(result.string()) + "; echo \"fix exit $?\"",
                        {{"A listed? ", "", [&] {
                              b = onTerminal("\"$1\" conflicts fix " + shellQuote(shown[0]) +
                                             " --yes && \"$1\" conflicts && echo 'B listed'");
                          }}});
    ASSERT_TRUE(text::contains(b.out, "B listed")) << b.out;
    EXPECT_NE(dir.read("home/.zshrc"), zshrcBefore) << "B applied the first fix";
    EXPECT_TRUE(text::contains(a.out, "fix exit 0")) << a.out;
    EXPECT_EQ(ndjsonEvents(dir.read(result.filename())).back()["summary"]["skipped"][0]["packageId"], shown[1])
        << dir.read(result.filename());

    // A terminal whose only list was JSON: nothing recorded, nothing done.
    const std::pair<std::string, std::string> answers[] = {
        {"en", "Error: Fix number 1 refers to no list shown in this terminal. Nothing was done – run `brindlewick "
               "conflicts` to show the list again."},
        {"de", "Error: Die Korrekturnummer 1 gehört zu keiner Liste, die in diesem Terminal gezeigt wurde. Nichts "
               "wurde getan – `brindlewick conflicts` zeigt die Liste erneut."},
    };
    std::string zshrcNow = dir.read("home/.zshrc");
    for (const auto& [language, answer] : answers) {
        env["BRINDLEWICK_LANG"] = language;
        auto c = onTerminal("\"$1\" conflicts --json > /dev/null; \"$1\" conflicts fix 1 --yes; echo \"fix exit $?\"");
        EXPECT_TRUE(text::contains(c.out, answer + "\r\nfix exit 1")) << c.out;
    }
    EXPECT_EQ(dir.read("home/.zshrc"), zshrcNow);
    EXPECT_TRUE(callsOf(brew, "uninstall").empty());
}

TEST_F(ConflictsTest, RunnableManualFixRunsThroughTheActionEngine) {
    auto result = run({"fix", "manual:edit:~/.zprofile:3", "manual:edit:~/.zprofile:3", "--yes", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    auto events = ndjsonEvents(result.out);
    EXPECT_EQ(events.front()["line"], "$ sh -c 'open -e ~/.zprofile'");
    EXPECT_EQ(events.back()["summary"]["succeeded"], json{"manual:edit:~/.zprofile:3"});
    ASSERT_EQ(open.calls().size(), 1u) << "an id given twice runs once";
    EXPECT_EQ(open.calls()[0], (Args{"-e", home + "/.zprofile"}));

    open.otherwise({"", "no editor\n", 1});
    auto failed = run({"fix", "manual:edit:~/.zprofile:3", "comment:~/.zshrc:1", "--yes"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(dir.read("home/.zshrc"), zshrc) << "shell-file fixes still apply after a failed command";
}

TEST_F(ConflictsTest, TwoFixesAtOnceLoseNoEdit) {
    // The first run's editor step waits until the test lets it go; its shell-file fix follows.
    fs::path started = dir / "editor.pid";
    dir.write("hold", "");
    open.prelude("echo $$ > " + shellQuote(started.string() + ".new") + "; /bin/mv " +
                 shellQuote(started.string() + ".new") + " " + shellQuote(started.string()) + "\n" + "while [ -e " +
                 shellQuote((dir / "hold").string()) + " ]; do /bin/sleep 0.05; done");
    auto env = environment;
    pid_t first = startProgram(BRINDLEWICK_BINARY,
                               {"conflicts", "fix", "manual:edit:~/.zprofile:3", "comment:~/.zshrc:1", "--yes"}, env);
    bool editorRuns = eventually([&] { return fs::exists(started); });
    auto second = run({"fix", "comment:~/.zprofile:2", "--yes"});
    fs::remove(dir / "hold");
    ASSERT_TRUE(editorRuns);
    EXPECT_EQ(exitCodeOf(first), 0);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "Error: Another action is running: brindlewick conflicts fix 'manual:edit:~/.zprofile:3' "
                          "'comment:~/.zshrc:1' --yes (process " +
                              std::to_string(first) + "). Try again when it has finished.\n");
    EXPECT_EQ(dir.read("home/.zprofile"), zprofile);

    // Once the first has ended, the second runs; both edits are in the files and in the record.
    ASSERT_EQ(run({"fix", "comment:~/.zprofile:2", "--yes"}).exitCode, 0);
    EXPECT_EQ(dir.read("home/.zshrc").rfind("# [Brindlewick ", 0), 0u);
    EXPECT_NE(dir.read("home/.zprofile").find("\n# [Brindlewick "), std::string::npos);
    json edits = BrindlewickJSON::parse(dir.read("config/shell-edits.json"));
    ASSERT_EQ(edits.size(), 2u) << edits.dump();
    EXPECT_EQ(edits[0]["fixId"], "comment:~/.zshrc:1");
    EXPECT_EQ(edits[1]["fixId"], "comment:~/.zprofile:2");
    ASSERT_EQ(run({"undo"}).exitCode, 0);
    ASSERT_EQ(run({"undo"}).exitCode, 0);
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
    EXPECT_EQ(dir.read("home/.zprofile"), zprofile);
}

TEST_F(ConflictsTest, AnEditCutOffOnEitherSideOfTheFileChangeCanBeUndone) {
    // A ceiling on the size of the files the tool writes ends it (SIGXFSZ) exactly while it writes the
    // changed start-up file, which is the one file larger than the ceiling: after the backup and the record,
    // before the file is replaced.
    std::string padded = zshrc + std::string("\n");
    while (padded.size() < 64 * 1024) padded += "# keeps the start-up file larger than anything else written\n";
    dir.write("home/.zshrc", padded);
    auto cutOff = [&] {
        return runBinaryWithFileSizeLimit({"conflicts", "fix", "comment:~/.zshrc:1", "--yes"}, environment,
                                          padded.size() + 8);
    };
    for (bool fileReplaced : {false, true}) {
        SCOPED_TRACE(fileReplaced ? "cut off after the file was replaced" : "cut off before the file was replaced");
        ASSERT_EQ(cutOff(), 128 + SIGXFSZ);
        ASSERT_EQ(dir.read("home/.zshrc"), padded);
        // The record was written first and describes exactly the change that was about to land.
        json edits = BrindlewickJSON::parse(dir.read("config/shell-edits.json"));
        ASSERT_EQ(edits.size(), 1u) << edits.dump();
        EXPECT_EQ(edits[0]["fixId"], "comment:~/.zshrc:1");
        EXPECT_EQ(edits[0]["pending"], true);
        std::string changed = "# [Brindlewick " + edits[0]["date"].get<std::string>().substr(0, 10) + "] " + padded;
        EXPECT_EQ(edits[0]["contentHash"], Sha256::of(changed));
        // The rename the process did not live to do.
        if (fileReplaced) dir.write("home/.zshrc", changed);

        auto undone = run({"undo"});
        EXPECT_EQ(undone.exitCode, 0) << undone.out << undone.err;
        EXPECT_TRUE(has(undone.out, "⏺ Restored ~/.zshrc (undid: Remove the repeated ~/a (~/.zshrc line 1))"))
            << undone.out;
        EXPECT_EQ(dir.read("home/.zshrc"), padded);
        EXPECT_EQ(dir.read("config/shell-edits.json"), "[]\n");
    }
}

TEST(ConflictsText, EmptyReportAndTheOverviewOfCommandsThatReplaceMacOSOnes) {
    L10n::setOverride(AppLanguage::en);
    ConflictReport report;
    report.shell = "/bin/zsh";
    report.pathSource = "loginShell";
    EXPECT_EQ(ConflictsText::render(report, false, false, Terminal::ColorDepth::basic),
              "Commands installed several times\n✓ none\n\nPATH  (from a new /bin/zsh login shell)\n✓ no "
              "problems\n\n"
              "Same name in several package managers\n✓ none");
    report.pathSource = "environment";
    ConflictReport::Provider system{"/usr/bin/x", "/usr/bin/x", "macOS", std::nullopt, true};
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        report.conflicts.push_back({name,
                                    ConflictReport::CommandConflict::Kind::overridesSystem,
                                    {std::string("/opt/bin/") + name, "/opt/bin/x", "~/opt", std::nullopt, false},
                                    {system}});
    report.path = {{1, "/usr/bin/gone", false, false, std::nullopt, {}, true},
                   {2, "/usr/bin", true, true, std::nullopt, {}, true},
                   {3, "/usr/bin", true, true, 2, {}, true}};
    report.duplicates = {{"node", {{"brew:node", ManagerKind::brew, "22"}, {"npm:node", ManagerKind::npm, ""}}}};
    report.fixes = {ConflictReport::Fix::make("uninstall:x", ConflictReport::Fix::Kind::uninstall, "T", "D", false, {}),
                    ConflictReport::Fix::make("manual:etc:/etc/paths.d/x", ConflictReport::Fix::Kind::manual, "M", "E",
                                              true, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, {"sudo nano '/etc/paths.d/x'", "b"}, false)};
    report.edits = {{"~/.zshrc", "/b", {}, "dedupe-path", "Older", ""},
                    {"~/.zshrc", "/c", {}, "prefer:/x", "Newest", ""}};
    EXPECT_EQ(ConflictsText::render(report, false, false, Terminal::ColorDepth::basic),
              "Commands installed several times\n✓ none\n\n"
              "7 commands replace a macOS command (a, b, c, d, e, f …) – show with --all\n\n"
              "PATH  (from the environment – the login shell could not be asked)\n"
              "  3. /usr/bin  repeated (same as entry 2)  ← macOS\n"
              "  (1 missing entries added by macOS itself are normal and not listed)\n\n"
              "Same name in several package managers\n  node: brew:node 22 · npm:node \n\n"
              "How to fix it\n"
              "  1. T\n     D\n     brindlewick uninstall ''\n"
              "  2. recommended M\n     E\n     sudo nano '/etc/paths.d/x'  ·  b\n\n"
              "Last change by Brindlewick: Newest – undo with: brindlewick conflicts undo");
    report.conflicts.resize(1);
    std::string all = ConflictsText::render(report, true, false, Terminal::ColorDepth::basic);
    EXPECT_NE(all.find("\n\nCommands that replace a macOS command\n  a  → ~/opt  (/usr/bin/x)\n\nPATH"),
              std::string::npos)
        << all;
    L10n::setOverride(std::nullopt);
}

TEST_F(ConflictsTest, NothingIsChangedOnceTheRunWasStopped) {
    // The editor step stops the whole run with Ctrl-C while it is open: the shell-file fix that would follow
    // is not applied.
    open.prelude("p=$PPID\n"
                 "while [ \"$p\" -gt 1 ]; do\n"
                 "  case \"$(ps -o comm= -p \"$p\")\" in *brindlewick) kill -INT \"$p\"; break;; esac\n"
                 "  p=$(ps -o ppid= -p \"$p\" | tr -d ' ')\n"
                 "done\n"
                 "sleep 5");
    // The program itself, whose name the stand-in looks for.
    auto stopped = runBinary({"conflicts", "fix", "manual:edit:~/.zprofile:3", "comment:~/.zshrc:1", "--yes", "--json"},
                             environment);
    EXPECT_NE(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_EQ(dir.read("home/.zshrc"), zshrc);
    EXPECT_FALSE(fs::exists(dir / "config" / "shell-edits.json"));
}

TEST_F(ConflictsTest, AManagerWhoseScanFailedIsNamed) {
    brew.prelude("if [ \"$4\" = --formula ]; then echo 'Error: broken' >&2; exit 1; fi");
    auto result = run({"--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("⚠ warning: Homebrew: "), std::string::npos) << result.err;
    // Without the scan the copies are classified by their paths alone.
    json report = BrindlewickJSON::parse(result.out);
    for (const auto& conflict : report["conflicts"]) {
        if (conflict["command"] == "tool") {
            EXPECT_TRUE(conflict["winner"]["packageId"].is_null()) << result.err;
        }
    }
}

// The shell files as the login shell reads them. A bash user with only ~/.profile gets the line appended there
// (a new ~/.bash_profile would stop bash from reading ~/.profile); a zsh user without ~/.zshrc gets the file,
// and undoing the change removes it again. Broken entries are fixed only in the files bash reads.
TEST_F(ConflictsTest, EditsGoToTheFilesTheLoginShellReads) {
    auto programs = systemPrograms({"bash"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    std::string prefer = "prefer:" + home + "/c";
    const std::string profile = "export PATH=\"$HOME/a:$PATH\"\nexport PATH=\"$PATH:$HOME/c\"\nexport EDITOR=vim\n";
    fs::remove(dir / "home/.bash_profile");
    dir.write("home/.profile", profile);
    auto bash = environment;
    bash["SHELL"] = programs["bash"].string();
    auto fixed = runBinary({"conflicts", "fix", prefer, "--yes", "--json"}, bash);
    ASSERT_EQ(fixed.exitCode, 0) << fixed.out << fixed.err;
    EXPECT_FALSE(fs::exists(dir / "home/.bash_profile"));
    EXPECT_TRUE(text::startsWith(dir.read("home/.profile"), profile + "\n# >>> Brindlewick: "))
        << dir.read("home/.profile");
    EXPECT_EQ(runBinary({"conflicts", "undo"}, bash).exitCode, 0);
    EXPECT_EQ(dir.read("home/.profile"), profile);

    // No ~/.zshrc: the change creates it, and its undo removes it.
    fs::remove(dir / "home/.zshrc");
    dir.write("home/.zprofile", "export PATH=\"$HOME/a:$PATH\"\nexport PATH=\"$PATH:$HOME/c\"\n");
    auto created = run({"fix", prefer, "--yes", "--json"});
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_TRUE(fs::exists(dir / "home/.zshrc"));
    EXPECT_EQ(run({"undo"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "home/.zshrc"));

    // ~/.zprofile adds the missing ~/gone too, but bash never reads it: only the line of ~/.bash_profile.
    dir.write("home/.bash_profile", "export PATH=\"$HOME/gone:$PATH\"\n");
    dir.write("home/.zprofile", zprofile);
    auto ids = fixIds(BrindlewickJSON::parse(runBinary({"conflicts", "--json"}, bash).out));
    EXPECT_TRUE(contains(ids, "comment:~/.bash_profile:1")) << text::join(ids, ", ");
    EXPECT_FALSE(contains(ids, "comment:~/.zprofile:2")) << text::join(ids, ", ");
}

// A link at the store's lock leads nowhere: the lock is never opened through it.
TEST_F(ConflictsTest, TheStoresLockIsNeverOpenedThroughALink) {
    fs::create_directories(dir / "config");
    fs::create_symlink(dir / "elsewhere", dir / "config/shell-edits.json.lock");
    auto fixed = run({"fix", "comment:~/.zshrc:1", "--yes", "--json"});
    EXPECT_NE(fixed.exitCode, 0) << fixed.out;
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}
