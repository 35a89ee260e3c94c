/*
 * Exercises the search command at three depths: the built binary run against fake package
 * managers, the whole program run in process, and validation or rendering called directly. In the
 * binary tests a fixture scripts what the fake brew, npm and mas print, and a test then compares
 * stdout, stderr, the exit code and sometimes the arguments a fake program received. The table
 * tests rebuild the expected rows with small padding helpers instead of reading widths back from
 * the output. The language is chosen by an environment variable for whole runs and by a
 * process-wide override for direct calls, which has to be cleared again afterwards. The last test
 * talks to the real npm registry and skips itself when that is not possible.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/CLIError.hpp"
#include "cli/Entry.hpp"
#include "cli/SearchCommand.hpp"
#include "core/search/SearchService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The installed version differs from the stable one, so a table that mixes up the VERSION and
// STATUS columns cannot pass.
const char* searchInstalledFormulae = R"({"formulae": [{"name": "wget", "full_name": "wget",
    "versions": {"stable": "1.25.0"}, "installed": [{"version": "1.24.5"}]}]})";
const char* wgetInfo = R"({"formulae": [
    {"name": "wget", "full_name": "wget", "desc": "Internet file\u001b[31m retriever", "versions": {"stable": "1.25.0"}},
    {"name": "wget2", "full_name": "wget2", "versions": {"stable": "2.1.0"}}]})";

// brew finds two formulae (one installed), mas one app, npm's registry has no search.
struct Machine {
    // Declared first because the environment and the fake programs below are initialised from it;
    // members are built in declaration order and destroyed in reverse.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram npm{dir / "bin", "npm"};
    FakeProgram mas{dir / "bin", "mas"};

    Machine() {
        // Wide enough for the longest expected row, so no description is cut to fit.
        environment["COLUMNS"] = "200";
        brew.on("--version", {"Homebrew 4.4.0\n"});
        brew.on("info --json=v2 --installed --formula", {searchInstalledFormulae});
        brew.on("info --json=v2 --installed --cask", {R"({"casks": []})"});
        brew.on("search --formula wget", {"==> Formulae\nwget\nwget2\n"});
        // Exit code 1 with this message is brew's way of saying no match. The tests expect it to
        // count as "cask 0" and not as a warning.
        brew.on("search --cask wget", {"", "Error: No formulae or casks found for \"wget\".\n", 1});
        brew.on("info --json=v2 --formula wget wget2", {wgetInfo});
        // Answers the lookup that follows a limit of 1, when wget is the only name asked for. The
        // reply still lists wget2, so a report with one result also shows that this extra entry
        // was not taken over.
        brew.on("info --json=v2 --formula wget", {wgetInfo});
        // Matched by prefix because options such as --json and --searchlimit=10 stand between the
        // subcommand and the term.
        npm.onPrefix("search", {R"({"error": {"code": "E404"}})",
                                "npm error code E404\nnpm error 404 Not Found - GET /-/v1/search\n", 1});
        npm.otherwise({"{}"});
        mas.on("search wget", {"  123  Wget Helper  (2.0)\n"});
    }
    RunResult run(std::vector<std::string> arguments, const std::string& language = "en") {
        // A copy, so the language of one run does not carry over to the next run of the same
        // machine.
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }
};

// The table is expected without trailing blanks, so a row whose last cells are empty or padded has
// to be trimmed before it is compared.
std::string rstrip(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Pads by code points: every character used here is one column wide.
std::string pad(const std::string& text, size_t width) {
    size_t points = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The dash "–" takes
    // three bytes but adds one point, so pad("–", 19) appends 18 spaces.
    for (unsigned char c : text) points += (c & 0xC0) != 0x80;
    // The comparison comes before the subtraction because size_t would wrap around; text that is
    // already too wide is returned unpadded.
    return text + std::string(width > points ? width - points : 0, ' ');
}

} // namespace

// One failing manager must not spoil the search: the exit code stays 0, the hits go to stdout and
// npm's failure goes to stderr.
TEST(SearchCommand, PrintsOneRankedTableWithInstalledMarksWarningsAndCounts) {
    Machine machine;
    // Managers are named so that no program of this machine (a pip3 in /usr/bin) asks a public registry.
    const std::vector<std::string> arguments{"search", "wget", "-m", "brew", "-m", "cask", "-m", "npm", "-m", "mas"};
    RunResult english = machine.run(arguments);
    ASSERT_EQ(english.exitCode, 0) << english.err;
    std::vector<std::string> lines = text::split(english.out, "\n");
    // Header, three hits, an empty line and the count line make six; the seventh piece is the
    // empty text after the final newline.
    ASSERT_EQ(lines.size(), 7u) << english.out;
    // A column is as wide as its widest cell plus a gap of 3: "brew:wget2" gives 10 + 3 = 13, the
    // heading "VERSION" gives 7 + 3 and "installed 1.24.5" gives 16 + 3.
    EXPECT_EQ(lines[0], rstrip(pad("ID", 13) + pad("VERSION", 7 + 3) + pad("STATUS", 16 + 3) + "DESCRIPTION"));
    EXPECT_EQ(lines[1], rstrip(pad("brew:wget", 13) + pad("1.25.0", 10) + pad("installed 1.24.5", 19) +
                               "Internet file retriever"));
    // wget2 has no description in brew's answer, so the row ends with the dash of the status
    // column.
    EXPECT_EQ(lines[2], rstrip(pad("brew:wget2", 13) + pad("2.1.0", 10) + "–"));
    // The id of a mas app is only a number, so its name is shown in the description column.
    EXPECT_EQ(lines[3], rstrip(pad("mas:123", 13) + pad("2.0", 10) + pad("–", 19) + "Wget Helper"));
    EXPECT_EQ(lines[4], "");
    // cask answered with nothing and is counted as 0, while npm failed and is left out of the
    // counts altogether.
    EXPECT_EQ(lines[5], "3 results (brew 2 · cask 0 · mas 1) · install with: brindlewick install <ID>");
    // The two lines npm wrote to stderr are joined with " | ", which keeps the warning on one
    // line.
    EXPECT_EQ(english.err,
              "⚠ warning: npm (global): `npm search --json --searchlimit=10 wget` exited with code 1: npm error "
              "code E404 | npm error 404 Not Found - GET /-/v1/search\n");

    RunResult german = machine.run(arguments, "de");
    ASSERT_EQ(german.exitCode, 0) << german.err;
    EXPECT_NE(german.out.find("installiert 1.24.5"), std::string::npos) << german.out;
    EXPECT_NE(german.out.find("BESCHREIBUNG"), std::string::npos);
    EXPECT_NE(german.out.find("3 Treffer (brew 2 · cask 0 · mas 1) · installieren mit: brindlewick install <ID>\n"),
              std::string::npos);
    // Only the translated beginning is compared; what follows is npm's own text.
    EXPECT_TRUE(text::startsWith(german.err,
                                 "⚠ Warnung: npm (global): `npm search --json --searchlimit=10 wget` endete mit "
                                 "Code 1"))
        << german.err;
}

TEST(SearchCommand, JSONIsTheWholeReportAndNothingElse) {
    Machine machine;
    RunResult result =
        machine.run({"search", "wget", "-m", "npm", "-m", "brew", "--limit", "1", "--json", "--compact"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With --json the failure of npm travels in the report's error field, so stderr stays empty.
    EXPECT_EQ(result.err, "");
    // With --compact the document is a single line, and its closing newline is the only one.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    auto report = BrindlewickJSON::decode<SearchReport>(result.out);
    EXPECT_EQ(report.query, "wget");
    ASSERT_EQ(report.managers.size(), 2u);
    // brew comes first although the arguments name npm first, so the report does not follow the
    // order of the -m options.
    EXPECT_EQ(report.managers[0].kind, ManagerKind::brew);
    EXPECT_EQ(report.managers[1].kind, ManagerKind::npm);
    EXPECT_NE(report.managers[1].error.value_or("").find("E404"), std::string::npos);
    ASSERT_EQ(report.results.size(), 1u); // --limit 1 reaches brew's choice of names
    EXPECT_EQ(report.results[0].id(), "brew:wget");
    EXPECT_EQ(report.results[0].installedVersion, "1.24.5");
    EXPECT_EQ(report.results[0].description, "Internet file\x1b[31m retriever"); // JSON carries it as it came
    // The installed-package scan runs alongside the search, so the order of brew's calls is not fixed.
    auto brewCalls = machine.brew.calls();
    EXPECT_NE(std::find(brewCalls.begin(), brewCalls.end(),
                        std::vector<std::string>{"info", "--json=v2", "--formula", "wget"}),
              brewCalls.end());

    RunResult nothing = machine.run({"search", "zzz", "-m", "mas", "--json"});
    ASSERT_EQ(nothing.exitCode, 0);
    // Looking the key up with at() throws if it is missing, so a search without hits still has to
    // carry an empty array.
    EXPECT_EQ(BrindlewickJSON::parse(nothing.out).at("results"), json::array());
}

// Wrong use is told apart from a failed search by exit code 64, with the reason on stderr and
// nothing on stdout.
TEST(SearchCommand, RefusesWrongUseWithExitCode64) {
    Machine machine;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // 0 and 101 lie just outside the accepted range of 1 to 100. The last case, without any term,
    // pins only the "Error: " prefix and leaves the wording open.
    const Case cases[] = {
        {{"search", "   "}, "Error: Enter a search term."},
        {{"search", "x", "--limit", "0"}, "Error: --limit must be between 1 and 100."},
        {{"search", "x", "--limit", "101"}, "Error: --limit must be between 1 and 100."},
        {{"search", "foo", "-m", "app"}, "Error: Manual Apps cannot be searched."},
        {{"search"}, "Error: "},
    };
    for (const auto& c : cases) {
        RunResult result = machine.run(c.arguments);
        EXPECT_EQ(result.exitCode, 64) << text::join(c.arguments, " ");
        EXPECT_TRUE(text::startsWith(result.err, c.message)) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A lone tab is as blank as spaces. The "Error: " prefix stays the same in German; only the
    // message is translated.
    RunResult german = machine.run({"search", "\t"}, "de");
    EXPECT_TRUE(text::startsWith(german.err, "Error: Bitte einen Suchbegriff angeben.")) << german.err;
}

TEST(SearchCommand, NothingFoundNamesTheTermAndExplainsThePythonIndex) {
    // In process, with no folder of this machine searched: pip, pipx and uv take part but are not installed.
    TempDir dir;
    TestContext test(dir);
    FakeProgram mas(dir / "bin", "mas");
    // The three words are joined with spaces into one term, and 100 is the highest limit that is
    // accepted.
    ASSERT_EQ(runBrindlewick(test.context, {"search", "visual", "studio", "code", "--limit", "100"}), 0)
        << test.err.str();
    EXPECT_EQ(test.out.str(),
              "Nothing found for “visual studio code”.\nPyPI (pip, pipx, uv) only finds exact project names.\n");
    auto calls = mas.calls();
    // mas must receive the joined term as one argument, not as three.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"search", "visual studio code"}),
              calls.end());

    // Both runs write to the same stream, so the first output has to be cleared before the second
    // is compared.
    test.out.str("");
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    ASSERT_EQ(runBrindlewick(test.context, {"search", "nix", "-m", "mas", "--limit", "1"}), 0);
    // Only mas was asked this time, so the line about the Python index is gone; 1 is the lowest
    // limit that is accepted.
    EXPECT_EQ(test.out.str(), "Nichts gefunden für „nix“.\n");
}

TEST(SearchCommand, ATermThatBeginsWithADashNeverBecomesAnOption) {
    Machine machine;
    // The first "--" ends the options of brindlewick itself, so -rf arrives as the search term.
    RunResult result = machine.run({"search", "-m", "brew", "--", "-rf"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto calls = machine.brew.calls();
    // A second "--" has to be passed on, otherwise brew would read -rf as options of its own.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"search", "--formula", "--", "-rf"}),
              calls.end());
}

TEST(SearchCommand, RefusesADashTermForAManagerThatCannotTakeIt) {
    // No built-in searchable manager lacks an option end, so the check is exercised with one that does.
    class NoOptionEnd : public PackageManagerAdapter {
      public:
        NoOptionEnd() : PackageManagerAdapter(ManagerKind::opam, "opam") {}
        std::vector<ManagedPackage> scan(const ManagerContext&) const override { return {}; }
        // Claims to be searchable but overrides nothing about ending options, so the adapter's
        // inherited behaviour decides how a dash term is treated.
        bool supportsSearch() const override { return true; }
        std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
        CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    };
    TempDir dir;
    TestContext test(dir);
    SearchService service({std::make_shared<NoOptionEnd>()}, ExecutableLocator({}, std::vector<std::string>{}),
                          test.context);
    SearchCommand command;
    command.query = {"-x"};
    // Without a choice of managers such a manager is only left out of the search.
    EXPECT_NO_THROW(command.validate(service));
    // Naming the manager explicitly turns the silent omission into a refusal.
    command.managers = {ManagerKind::opam};
    // The expected message is English, so the language is fixed here instead of being taken from
    // the environment.
    L10n::setOverride(AppLanguage::en);
    // Caught by hand because the text of the error is checked as well as its type.
    try {
        command.validate(service);
        FAIL() << "expected a usage error";
    } catch (const ValidationError& error) {
        EXPECT_EQ(std::string(error.what()), "opam cannot search for a term that begins with “-”.");
    }
    L10n::setOverride(std::nullopt);
    // The same manager with an ordinary term passes, which shows that the dash alone caused the
    // refusal.
    command.query = {"x"};
    EXPECT_NO_THROW(command.validate(service));
}

TEST(SearchCommand, ShowsPythonIndexHitsWithPipsNoteOnce) {
    LoopbackServer index;
    index.answer("/pypi/black/json", R"({"info": {"name": "black", "version": "24.8.0", "summary": "The formatter"}})");
    TempDir dir;
    TestContext test(dir);
    // Redirects index lookups to the local server, so the test needs no network and can count the
    // requests.
    test.context.endpoints["pypi"] = index.base();
    test.context.environment.set("COLUMNS", "200");
    test.context.environment.set("NO_COLOR", "1");
    FakeProgram pip(dir / "bin", "pip3");
    pip.otherwise({"[]"});
    FakeProgram pipx(dir / "bin", "pipx");
    pipx.otherwise({R"({"venvs": {}})"});
    FakeProgram python(dir / "bin", "python3");
    python.otherwise({"True\n"});

    ASSERT_EQ(runBrindlewick(test.context, {"search", "black", "-m", "pip", "-m", "pipx"}), 0) << test.err.str();
    std::vector<std::string> lines = text::split(test.out.str(), "\n");
    // Header, two hits, an empty line, the note, an empty line, the count line and the empty text
    // after the last newline.
    ASSERT_EQ(lines.size(), 8u) << test.out.str();
    EXPECT_TRUE(text::startsWith(lines[1], "pip:black")) << lines[1];
    EXPECT_TRUE(text::startsWith(lines[2], "pipx:black")) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "⚠ pip: This Python is managed by Homebrew or the system (PEP 668) and refuses pip installs – "
                        "install tools with pipx or uv instead.");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "2 results (pip 1 · pipx 1) · install with: brindlewick install <ID>");
    EXPECT_EQ(index.targets().size(), 1u); // pip and pipx shared one request
}

TEST(SearchRenderer, DescribesHitsAndListsEachNoteOnce) {
    SearchReport report;
    // cask and mas have hits, npm carries an error and pip is marked as not available; the count
    // line at the end names only the first two.
    report.managers = {SearchReport::ManagerResult(ManagerKind::cask, true, 1, std::nullopt),
                       SearchReport::ManagerResult(ManagerKind::npm, true, 0, "failed"),
                       SearchReport::ManagerResult(ManagerKind::pip, false, 0, std::nullopt),
                       SearchReport::ManagerResult(ManagerKind::mas, true, 2, std::nullopt)};
    // The hits cover a name alone, a name with a description, and neither. The two mas hits share
    // one note containing a clear-screen sequence, which must appear once and without that
    // sequence.
    report.results = {
        SearchResult(ManagerKind::cask, "firefox", "Mozilla Firefox", std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, true),
        SearchResult(ManagerKind::mas, "42", "Tool", "2.0", "Does things", std::nullopt, std::nullopt, false, false,
                     "Sign in \x1b[2Jfirst"),
        SearchResult(ManagerKind::mas, "43", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     false, false, "Sign in \x1b[2Jfirst"),
    };
    L10n::setOverride(AppLanguage::de);
    std::string rendered = SearchRenderer::render(report, 200, false, Terminal::ColorDepth::basic);
    L10n::setOverride(std::nullopt);
    // The widths follow the cells again: "cask:firefox" is 12 + 3 = 15 and "– (Admin)" is 9 code
    // points + 3 = 12. A name and a description are joined with a dash, as in "Tool – Does
    // things".
    EXPECT_EQ(rendered, rstrip(pad("ID", 15) + pad("VERSION", 10) + pad("STATUS", 12) + "BESCHREIBUNG") + "\n" +
                            rstrip(pad("cask:firefox", 15) + pad("–", 10) + pad("– (Admin)", 12) + "Mozilla Firefox") +
                            "\n" + rstrip(pad("mas:42", 15) + pad("2.0", 10) + pad("–", 12) + "Tool – Does things") +
                            "\n" + rstrip(pad("mas:43", 15) + pad("–", 10) + "–") + "\n" + "\n⚠ mas: Sign in first\n" +
                            "\n3 Treffer (cask 1 · mas 2) · installieren mit: brindlewick install <ID>");
}

TEST(SearchCommand, RealNpmRegistryRanksAWellKnownPackageFirst) {
    // The real npm with its own registry configuration; everything it writes stays in a temporary folder.
    // The search leaves the machine, so it is skipped when the registry cannot be reached (npm's own probe
    // says so before the search runs).
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);
    environment["COLUMNS"] = "200";
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment)) GTEST_SKIP() << *unreachable;

    RunResult result =
        againWhileTheNetworkFails([&] { return runBinary({"search", "express", "-m", "npm", "--json"}, environment); });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto report = BrindlewickJSON::decode<SearchReport>(result.out);
    ASSERT_EQ(report.managers.size(), 1u);
    ASSERT_TRUE(report.managers[0].available);
    if (auto error = report.managers[0].error) {
        // The probe has already reached the registry, so any error other than E404 is a real
        // failure of the search.
        ASSERT_TRUE(text::contains(*error, "E404")) << "the search failed though the registry answers: " << *error;
        // The registry is there but offers no search: npm's 404 is this manager's warning, never a failed
        // search.
        EXPECT_TRUE(report.results.empty());
        // Repeats the search without --json to check how the same failure looks to a person: a
        // warning on stderr, "Nothing found" on stdout and still exit code 0.
        RunResult shown = runBinary({"search", "express", "-m", "npm"}, environment);
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(
            text::startsWith(shown.err, "⚠ warning: npm (global): `npm search --json --searchlimit=10 express`"))
            << shown.err;
        EXPECT_EQ(shown.out, "Nothing found for “express”.\n");
        // Skipping returns from the test, so the ranking checks below run only when the registry
        // delivered results.
        GTEST_SKIP() << "the npm registry answers searches with 404 (" << *error
                     << "), so no ranking can be checked against it";
    }
    ASSERT_FALSE(report.results.empty());
    EXPECT_EQ(report.results[0].id(), "npm:express");
    EXPECT_TRUE(report.results[0].supportsExactVersion);
}
