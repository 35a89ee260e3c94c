// What a user sees beyond the command's own texts, through the built binary: the parser's words and dates in
// the chosen language, and what a terminal that cannot show colours or redraw lines gets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Returns a map of its own for each call, so a test can add variables to it without affecting
// another run.
std::map<std::string, std::string> inLanguage(const TempDir& dir, const std::string& language) {
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_LANG"] = language;
    return environment;
}

} // namespace

// Runs the built binary once for each row and looks for phrases in the stream where they belong.
// Most rows also list phrases of the other language that must be absent, which catches a text that
// was only partly translated.
TEST(ParserTexts, HelpAndUsageErrorsSpeakTheChosenLanguage) {
    TempDir dir;
    struct Case {
        std::string language;
        Args arguments;
        // Decides two things at once: which stream is searched and which exit code is expected.
        // True means standard error and 64, false means standard output and 0.
        bool toErrors;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    // Phrases are matched as plain substrings, so a forbidden one must not be part of a correct
    // text. "Options:" can be forbidden in German because "Optionen:" does not contain it. The
    // spelling --nope and the command names stay the same in both languages.
    const std::vector<Case> cases{
        {"en",
         {"variants", "--help"},
         false,
         {"Usage: brindlewick variants [OPTIONS] package", "Options:", "REQUIRED", "Print this help message and exit"},
         {"Aufruf", "Optionen"}},
        {"de",
         {"variants", "--help"},
         false,
         {"Aufruf: brindlewick variants [OPTIONEN] package", "Optionen:", "ERFORDERLICH",
          "Diese Hilfe zeigen und beenden"},
         {"Usage:", "Options:", "REQUIRED", "Print this help"}},
        {"de",
         {"--help"},
         false,
         {"Aufruf: brindlewick [OPTIONEN] BEFEHL", "Befehle:", "Die Programmversion zeigen"},
         {"Usage:", "Subcommands:", "SUBCOMMAND", "Display program version"}},
        {"en",
         {"scan", "--nope"},
         true,
         {"Error: The following argument was not expected: --nope\n", "Usage: brindlewick scan",
          "See 'brindlewick scan --help' for more information."},
         {}},
        {"de",
         {"scan", "--nope"},
         true,
         {"Error: Dieses Argument wurde nicht erwartet: --nope\n", "Aufruf: brindlewick scan",
          "Mehr dazu mit 'brindlewick scan --help'."},
         {"Usage:", "not expected", "for more information"}},
        {"de", {"history", "--limit", "x"}, true, {"Aufruf: brindlewick history"}, {"Usage:"}},
        {"de", {"managers", "install"}, true, {"Aufruf: brindlewick managers install"}, {"Usage:", " is required"}},
        // The texts that several commands share read the same in each of them.
        {"de",
         {"install", "--help"},
         false,
         {"Nur zeigen, was installiert würde (mit --json: ein ImportPlan-Objekt).",
          "Paket-IDs, z. B. brew:wget npm:typescript."},
         {"Only show"}},
        {"de",
         {"import", "--help"},
         false,
         {"Nur zeigen, was installiert würde (mit --json: ein ImportPlan-Objekt)."},
         {"Only show"}},
        {"de", {"services", "log", "--help"}, false, {"Anzahl Zeilen."}, {"Number of lines."}},
        {"de", {"autostart", "log", "--help"}, false, {"Anzahl Zeilen."}, {"Number of lines."}},
        {"en", {"autostart", "log", "--help"}, false, {"Number of lines."}, {"Anzahl Zeilen."}},
        {"de", {"note", "--help"}, false, {"Paket-ID."}, {"Package ID."}},
        {"de", {"changes", "--help"}, false, {"Paket-ID."}, {"Package ID."}},
        {"de", {"uninstall"}, true, {"Mindestens eine Paket-ID angeben."}, {"Pass at least one"}},
        {"en", {"install"}, true, {"Pass at least one package ID."}, {"Mindestens"}},
    };
    for (const auto& c : cases) {
        auto result = runBinary(c.arguments, inLanguage(dir, c.language));
        // The reference points into result, which lives until the end of the loop body. It does
        // not hide the namespace of the same name: a name followed by two colons is looked up
        // among namespaces and types only, so text::join still works.
        const std::string& text = c.toErrors ? result.err : result.out;
        std::string label = c.language + ": " + text::join(c.arguments, " ");
        // These checks do not stop the loop, so one run lists all phrases that are missing or
        // misplaced in all rows.
        EXPECT_EQ(result.exitCode, c.toErrors ? 64 : 0) << label << "\n" << result.err;
        for (const auto& shown : c.shown)
            EXPECT_TRUE(text::contains(text, shown)) << label << " lacks " << shown << "\n" << text;
        for (const auto& notShown : c.notShown)
            EXPECT_FALSE(text::contains(text, notShown)) << label << " shows " << notShown << "\n" << text;
    }
}

// Lets the program store moments of its own through pin, autoupdate and background, then checks
// how three listings show them. The stored times are those of the test run, so they are checked by
// shape. Only the planted last check has a known time.
TEST(DatesShown, OneFormForAMomentInEachLanguage) {
    TempDir dir;
    auto environment = inLanguage(dir, "en");
    // Enabling the background check is done for real here, so its agents folder has to be inside
    // the temporary one.
    environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
    environment["BRINDLEWICK_NO_LAUNCHCTL"] = "1";
    ASSERT_EQ(runBinary({"pin", "brew:wget"}, environment).exitCode, 0);
    ASSERT_EQ(runBinary({"autoupdate", "add", "brew:wget"}, environment).exitCode, 0);
    ASSERT_EQ(runBinary({"background", "enable"}, environment).exitCode, 0);
    // Written after background enable, so the content the listing reads is this one with its fixed
    // time.
    dir.write("config/last-check.json",
              R"({"checkedAt":"2026-07-22T13:41:00Z","durationMs":10,"audited":false,"updates":[],"newUpdates":[],)"
              R"("vulnerable":[],"newVulnerable":[],"errors":[],"notified":false})");
    // "Jul 22, 2026, 1:41 PM" and "22. Juli 2026, 13:41".
    const std::map<std::string, std::regex> forms{
        {"en", std::regex(R"([A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2} (AM|PM))")},
        {"de", std::regex(R"([0-9]{1,2}\. [A-ZÄÖÜ][a-zäöü]+\.? [0-9]{4}, [0-9]{2}:[0-9]{2})")}};
    for (const auto& [language, form] : forms) {
        environment["BRINDLEWICK_LANG"] = language;
        for (const Args& arguments : {Args{"pins"}, Args{"autoupdate", "list"}, Args{"background", "status"}}) {
            auto result = runBinary(arguments, environment);
            std::string label = language + ": " + text::join(arguments, " ");
            EXPECT_EQ(result.exitCode, 0) << label << "\n" << result.err;
            EXPECT_TRUE(std::regex_search(result.out, form)) << label << "\n" << result.out;
            // Rejects a stored timestamp that reached the user as it is, such as 2026-07-22T, and
            // a date with slashes such as 7/22/2026. The shape check alone would miss one printed
            // beside a correct date.
            EXPECT_FALSE(
                std::regex_search(result.out, std::regex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T|[0-9]+/[0-9]+/[0-9]{4})")))
                << label << "\n"
                << result.out;
        }
    }
    // The map is walked in key order, de before en, so the loop leaves the language on English and
    // it must be set back.
    environment["BRINDLEWICK_LANG"] = "de";
    // The shapes above accept any date, so this checks the actual moment: 13:41Z must appear as
    // 13:41, which holds only where the program shows times in UTC.
    EXPECT_TRUE(text::contains(runBinary({"background", "status"}, environment).out, "22. Juli 2026, 13:41"));
}

// Runs the same scan on two kinds of terminal. The capable one is the control: it proves that
// colours and the status line do appear in this setup, so their absence on the dumb one means
// something.
TEST(Terminals, ADumbTerminalGetsNoColoursAndNoSpinner) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},"outdated":true,)"
             R"("installed":[{"version":"1.24.5"}]}]})"});
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
    for (const char* term : {"dumb", "xterm-256color"}) {
        auto environment = isolatedEnvironment(dir);
        // NO_COLOR would switch colours off on both terminals, and the comparison would then fail
        // for xterm-256color. Erasing a variable that is not set does nothing.
        environment.erase("NO_COLOR");
        environment["TERM"] = term;
        auto result = runBinaryOnTerminal({"scan", "-m", "brew"}, environment, {});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_TRUE(text::contains(result.out, "wget")) << result.out;
        // Every terminal escape sequence looked for here starts with the ESC byte and a bracket,
        // so this one search covers colours as well as line redrawing.
        bool escapes = text::contains(result.out, "\x1b[");
        EXPECT_EQ(escapes, std::string(term) != "dumb") << term << "\n" << result.out;
        EXPECT_EQ(text::contains(result.out, "Scanning"), std::string(term) != "dumb") << term << "\n" << result.out;
    }
}

// Takes the status from the row of one cask at a time and compares it with the wording for its
// situation.
TEST(ScanTable, AnAutoUpdatingCaskWithANewerReleaseIsNotShownAsCurrent) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.on("info --json=v2 --installed --formula", {R"({"formulae":[]})"});
    // The three casks separate the cases. Docker updates itself and is behind, 4.36.0 against
    // 4.37.1, although brew says it is not outdated. Slack updates itself and has the newest
    // version. VLC does not update itself and is current too. Only the first may differ from
    // current.
    brew.on(
        "info --json=v2 --installed --cask",
        {R"({"casks":[)"
         R"({"token":"docker","name":["Docker"],"version":"4.37.1","installed":"4.36.0","outdated":false,"auto_updates":true},)"
         R"({"token":"slack","name":["Slack"],"version":"4.41","installed":"4.41","outdated":false,"auto_updates":true},)"
         R"({"token":"vlc","name":["VLC"],"version":"3.0.21","installed":"3.0.21","outdated":false}]})"});
    struct Case {
        std::string language;
        std::string name;
        std::string status;
    };
    for (const Case& c : std::vector<Case>{{"en", "Docker", "↻ updates itself"},
                                           {"de", "Docker", "↻ aktualisiert sich selbst"},
                                           {"en", "Slack", "✓ current"},
                                           {"en", "VLC", "✓ current"}}) {
        auto environment = inLanguage(dir, c.language);
        // Asks for a wide table, because the search below needs the name and the status on the
        // same line.
        environment["COLUMNS"] = "200";
        auto result = runBinary({"scan", "-m", "cask"}, environment);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::string row;
        // The spaces around the name keep it from matching inside a longer word. If no line
        // matches, row stays empty and the check below fails with the whole output shown.
        for (const auto& line : text::splitLines(result.out))
            if (text::contains(line, " " + c.name + " ")) row = line;
        EXPECT_TRUE(text::contains(row, c.status)) << c.name << "\n" << result.out;
    }
}

// A slow manager is what the user waits for: the status line names it while it runs, not the manager that
// finished last. npm's listing waits on a pipe that the test opens only once that line showed.
TEST(Terminals, TheSpinnerNamesTheManagersStillRunning) {
    TempDir dir;
    fs::path gate = dir / "gate";
    // A named pipe makes the wait exact: a reader is held until a writer opens the other end, so
    // the test needs no sleep and does not depend on the speed of the machine.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.on("info --json=v2 --installed --formula", {R"({"formulae":[]})"});
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
    FakeProgram npm(dir / "bin", "npm");
    // Runs at the start of each npm call but waits only when the first argument is ls. The calls
    // for --version and root are answered at once, so npm is held up just in its listing.
    npm.prelude("if [ \"$1\" = ls ]; then read line < " + shellQuote(gate.string()) + "; fi");
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{}})"});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    auto environment = isolatedEnvironment(dir);
    // Opening the pipe lets the waiting read go on. The stream is a temporary, so it is flushed
    // and closed at the end of the statement.
    auto opened = [&] { std::ofstream(gate) << "go\n"; };
    // The step waits for the given text on the terminal, types nothing and then calls opened. In
    // that text 1/2 means that brew has finished and npm, the second of the two managers, has not.
    auto result = runBinaryOnTerminal({"scan", "-m", "brew", "-m", "npm", "--skip-outdated"}, environment,
                                      {{"Scanning… 1/2 – waiting for npm", "", opened}});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // The count of one must not be paired with the manager that has just finished, which is the
    // wording the user cannot act on.
    EXPECT_FALSE(text::contains(result.out, "1/2 – Homebrew done")) << result.out;
}

TEST(ByteCounts, AnEmptyFolderHasZeroBytesInEachLanguage) {
    TempDir dir;
    // Creates folders only, with no file in them, so the size is zero. There is no package.json
    // either, which is why the package is shown as unknown.
    fs::create_directories(dir / "home/.npm/_npx/0123/node_modules");
    // The gaps are part of the check: "0 bytes" with four spaces and "0 Byte" with five both fill
    // eleven characters, so the next column starts at the same place in each language.
    for (const auto& [language, zero] : std::vector<std::pair<std::string, std::string>>{
             {"en", "0 bytes    (unknown)  0123"}, {"de", "0 Byte     (unbekannt)  0123"}}) {
        auto result = runBinary({"npx-cache", "list"}, inLanguage(dir, language));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(text::contains(result.out, zero)) << result.out;
    }
}
