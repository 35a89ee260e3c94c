// `doctor check` and `doctor fix` through the built binary: fake `brew` and `port` programs for Homebrew and
// MacPorts, the machine's real pip3 in a virtual environment and its real npm with a global folder the user
// cannot write to. Also the text rendering of a report, which is shown exactly.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/DoctorCommands.hpp"
#include "cli/Entry.hpp"
#include "core/doctor/DoctorSteps.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/platform/AppleSilicon.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;
using Step = DoctorReport::Step;

namespace {

DoctorReport::Finding finding(std::string id, DoctorReport::Severity severity, std::string detail,
                              std::vector<Step> steps = {}, std::optional<ManagerKind> manager = std::nullopt) {
    DoctorReport::Finding result;
    result.id = id;
    result.check = "c";
    result.manager = manager;
    result.severity = severity;
    result.title = "Title of " + id;
    result.detail = std::move(detail);
    result.steps = std::move(steps);
    return result;
}

DoctorReport::Check check(std::string id, DoctorReport::Check::Status status,
                          std::optional<std::string> detail = std::nullopt) {
    return {id, std::nullopt, "T-" + id, status, std::move(detail), 5};
}

// Homebrew as the tests see it: `brew missing` names one formula, `brew doctor` one newer-tools warning,
// `brew info` one deprecated formula needed by two others; analytics off.
struct DoctorCommandTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};

    DoctorCommandTest() {
        brew.on("missing", {"wget: libidn2 openssl\n", "", 1});
        brew.on("doctor", {"Warning: A newer Command Line Tools release is available.\nUpdate them.\n\nIf that doesn't "
                           "show you any updates, run:\n  sudo rm -rf /Library/Developer/CommandLineTools\n  sudo "
                           "xcode-select --install\n",
                           "", 1});
        brew.on("info --json=v2 --installed",
                {R"({"formulae":[{"name":"old","deprecated":true,"deprecation_reason":"unmaintained",
                    "installed":[{"installed_on_request":false}]},
                   {"name":"gone","disabled":true,"disable_reason":"repo_removed","disable_date":"2025-01-01",
                    "disable_replacement_formula":"newgone","installed":[{"installed_on_request":true}]},
                   {"name":"plain","deprecated":true,"installed":[{"installed_on_request":true}]}],
                   "casks":[{"token":"oldapp","name":["Old App"],"installed":"1.0","deprecated":true,
                    "deprecation_reason":"discontinued"}]})"});
        brew.on("uses --installed old", {"app tool\n"});
        brew.on("analytics state", {"Analytics are disabled.\n"});
        brew.on("upgrade app tool", {"", "Error: app is pinned\n", 1});
    }

    RunResult doctor(Args arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        arguments.insert(arguments.begin(), "doctor");
        return runBinary(arguments, env);
    }

    bool ran(const Args& call) const {
        auto calls = brew.calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

json resultEvent(const std::string& out) {
    auto events = ndjsonEvents(out);
    return events.empty() ? json() : events.back();
}

} // namespace

TEST(DoctorRender, ReportLayout) {
    DoctorReport report;
    report.checks = {check("a", DoctorReport::Check::Status::ok), check("b", DoctorReport::Check::Status::problems),
                     check("c", DoctorReport::Check::Status::skipped, "x is not installed"),
                     check("d", DoctorReport::Check::Status::failed)};
    report.findings = {
        finding("w", DoctorReport::Severity::warning, "first\n\nthird",
                {DoctorSteps::make(Step::Kind::install, "Install it", {}),
                 DoctorSteps::make(Step::Kind::manual, "Run it", {"brew update"}),
                 DoctorSteps::make(Step::Kind::open, "Read it", {}, std::nullopt, "https://x.test/it's here")},
                ManagerKind::port),
        finding(
            "n", DoctorReport::Severity::info, "",
            {DoctorSteps::make(Step::Kind::uninstall, "Remove", {}, "brew:old"),
             DoctorSteps::make(Step::Kind::manual, "Edit", {"mkdir -p ~/x"}, std::nullopt, std::nullopt, std::nullopt,
                               DoctorReport::ShellLine{"~/.zprofile", "export PATH=\"$HOME/x:$PATH\""}),
             DoctorSteps::make(Step::Kind::installManager, "Get pipx", {}, "pipx")}),
    };
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(DoctorCheck::render(report, false),
              "Warnings\n"
              "  ● Title of w\n"
              "    first\n"
              "    \n"
              "    third\n"
              "    1. Install it\n"
              "    2. Run it\n"
              "       brew update\n"
              "       or let Brindlewick run it: brindlewick doctor fix w --step 2 -m port\n"
              "    3. Read it\n"
              "       open 'https://x.test/it'\\''s here'\n"
              "\n"
              "Notes\n"
              "  ● Title of n\n"
              "    1. Remove\n"
              "       brindlewick uninstall brew:old\n"
              "    2. Edit\n"
              "       mkdir -p ~/x\n"
              "       add to ~/.zprofile: export PATH=\"$HOME/x:$PATH\"\n"
              "       or let Brindlewick run it: brindlewick doctor fix n --step 2\n"
              "    3. Get pipx\n"
              "       brindlewick managers install pipx --force\n"
              "\n"
              "Checks: ✓ T-a · ! T-b · – T-c · ✗ T-d ()");

    DoctorReport clean;
    clean.checks = {check("a", DoctorReport::Check::Status::failed, "it broke")};
    EXPECT_EQ(DoctorCheck::render(clean, false), "✓ No problems found.\n\nChecks: ✗ T-a (it broke)");
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(DoctorCheck::render(clean, false), "✓ Keine Probleme gefunden.\n\nPrüfungen: ✗ T-a (it broke)");

    // Thirty detail lines show as twenty-four; terminal controls from a tool's output never reach the screen.
    std::string longDetail;
    for (int i = 1; i <= 30; ++i) longDetail += "line " + std::to_string(i) + (i < 30 ? "\n" : "");
    DoctorReport chatty;
    chatty.findings = {finding("e", DoctorReport::Severity::error, longDetail)};
    chatty.findings[0].title = "bad \x1b[2Jtitle";
    std::string shown = DoctorCheck::render(chatty, false);
    EXPECT_NE(shown.find("    line 24\n"), std::string::npos);
    EXPECT_EQ(shown.find("line 25"), std::string::npos);
    EXPECT_NE(shown.find("Fehler\n  ● bad title\n"), std::string::npos) << shown;
    EXPECT_NE(DoctorCheck::render(chatty, true).find("\x1b[31m●\x1b[0m"), std::string::npos) << "a red bullet";
    L10n::setOverride(std::nullopt);
}

TEST(DoctorRender, WrapsToTheTerminalWidthAndKeepsCommandsWhole) {
    L10n::setOverride(AppLanguage::en);
    std::string words;
    for (int i = 0; i < 40; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
    const std::string command = "brew reinstall --force --verbose --build-from-source some-rather-long-formula-name";
    DoctorReport report;
    report.checks = {check("a", DoctorReport::Check::Status::ok), check("b", DoctorReport::Check::Status::ok),
                     check("c", DoctorReport::Check::Status::failed, words)};
    report.findings = {finding("w", DoctorReport::Severity::warning, words,
                               {DoctorSteps::make(Step::Kind::manual, "Do " + words, {command})}, ManagerKind::brew)};
    report.findings[0].title = "Title " + words;
    for (int width : {40, 60, 100}) {
        std::string shown = DoctorCheck::render(report, false, Terminal::ColorDepth::basic, width);
        int commands = 0;
        for (const auto& line : text::splitLines(shown)) {
            if (text::contains(line, command)) {
                ++commands;
                continue;
            }
            EXPECT_LE(displayWidth(line), width) << width << ": " << line;
        }
        EXPECT_EQ(commands, 1) << shown;
        // Nothing is lost: the words come back when the lines are joined.
        std::string joined;
        for (const auto& line : text::splitLines(shown)) joined += " " + line;
        EXPECT_TRUE(text::contains(text::join(text::split(joined, " ", true), " "), words)) << shown;
    }
    EXPECT_EQ(DoctorCheck::render(report, false), DoctorCheck::render(report, false, Terminal::ColorDepth::basic));
    L10n::setOverride(std::nullopt);
}

TEST_F(DoctorCommandTest, CheckPrintsTheReportAsTextAndJSONInBothLanguages) {
    RunResult text = doctor({"-m", "brew"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("Errors\n"), std::string::npos) << text.out;
    EXPECT_NE(
        text.out.find("  ● wget is missing dependencies\n    Not installed: libidn2, openssl. wget may not start.\n"
                      "    1. Install the missing dependencies\n       brew install libidn2 openssl\n"
                      "       or let Brindlewick run it: brindlewick doctor fix brew-missing:wget --step 1 -m brew\n"),
        std::string::npos)
        << text.out;
    EXPECT_NE(
        text.out.find("  ● old is deprecated in Homebrew\n    Reason: no longer maintained. Needed by: app, tool.\n"),
        std::string::npos)
        << text.out;
    // The reinstall of the Command Line Tools is shown without the hint to let the tool run it.
    EXPECT_NE(
        text.out.find("       sudo rm -rf /Library/Developer/CommandLineTools\n       xcode-select --install\n  ● old"),
        std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Checks: ! Command Line Tools · ! brew doctor · ! brew missing · ! Deprecated Homebrew "
                            "packages · ✓ Homebrew settings · "),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("npm"), std::string::npos) << "-m brew leaves the other managers' checks out";

    // Deprecated and disabled formulae and casks: `brew uses` only for the formulae.
    EXPECT_NE(text.out.find("  ● gone is disabled in Homebrew\n    Reason: upstream repository removed. Homebrew no "
                            "longer updates or installs it.\n    1. Install the replacement newgone\n       "
                            "brindlewick install brew:newgone\n    2. Then remove gone\n       brindlewick uninstall "
                            "brew:gone\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  ● oldapp is deprecated in Homebrew\n    Reason: discontinued.\n    1. Look for an "
                            "alternative, then remove oldapp\n       brindlewick uninstall cask:oldapp\n"),
              std::string::npos)
        << text.out;
    // Deprecated without a reason or a date: nothing more to say, and no empty line says it.
    EXPECT_NE(text.out.find("  ● plain is deprecated in Homebrew\n    1. Look for an alternative, then remove plain\n"),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(ran({"uses", "--installed", "gone"}));
    EXPECT_FALSE(ran({"uses", "--installed", "oldapp"}));

    RunResult german = doctor({"check", "-m", "brew"}, "de");
    EXPECT_EQ(german.exitCode, 0);
    EXPECT_NE(german.out.find("Fehler\n"), std::string::npos);
    EXPECT_NE(german.out.find("  ● wget fehlen Abhängigkeiten\n    Nicht installiert: libidn2, openssl. wget startet "
                              "womöglich nicht.\n"),
              std::string::npos)
        << german.out;
    EXPECT_NE(
        german.out.find("oder von Brindlewick ausführen lassen: brindlewick doctor fix brew-missing:wget --step 1 "
                        "-m brew"),
        std::string::npos);
    EXPECT_NE(german.out.find("Prüfungen: ! Command Line Tools · ! brew doctor"), std::string::npos);

    for (const std::string language : {"en", "de"}) {
        RunResult machine = doctor({"check", "-m", "brew", "--json"}, language);
        ASSERT_EQ(machine.exitCode, 0) << machine.err;
        EXPECT_EQ(machine.err, "") << "no spinner and no text besides the document";
        json report = BrindlewickJSON::parse(machine.out);
        std::vector<std::string> checks;
        for (const auto& entry : report["checks"]) {
            checks.push_back(entry["id"]);
            EXPECT_TRUE(entry["durationMs"].is_number_integer());
        }
        EXPECT_EQ(checks, (std::vector<std::string>{"clt", "brew-doctor", "brew-missing", "brew-deprecated",
                                                    "brew-settings", "brew-instances"}));
        EXPECT_EQ(report["findings"][0]["severity"], "error");
        json settings = report["checks"][4];
        EXPECT_EQ(settings["detail"],
                  language == "en" ? "No HOMEBREW_* variables set" : "Keine HOMEBREW_*-Variablen gesetzt");
    }
    // HOMEBREW_* settings in force are listed; values that could be secrets never are.
    environment["HOMEBREW_GITHUB_API_TOKEN"] = "ghp_doNotShow";
    environment["HOMEBREW_BOTTLE_DOMAIN"] = "https://me:hunter2@bottles.example";
    environment["HOMEBREW_NO_INSTALL_CLEANUP"] = "1";
    for (const Args& arguments : {Args{"check", "-m", "brew", "--json"}, Args{"check", "-m", "brew"}}) {
        RunResult shown = doctor(arguments);
        EXPECT_EQ(shown.out.find("ghp_doNotShow"), std::string::npos);
        EXPECT_EQ(shown.out.find("hunter2"), std::string::npos);
        EXPECT_EQ(shown.out.find("me:"), std::string::npos);
        if (arguments.back() == "--json") {
            EXPECT_EQ(BrindlewickJSON::parse(shown.out)["checks"][4]["detail"],
                      "HOMEBREW_BOTTLE_DOMAIN=https://***@bottles.example, HOMEBREW_GITHUB_API_TOKEN=…, "
                      "HOMEBREW_NO_INSTALL_CLEANUP=1");
        }
    }

    RunResult compact = doctor({"check", "-m", "port", "--json", "--compact"});
    EXPECT_EQ(std::count(compact.out.begin(), compact.out.end(), '\n'), 1);
    EXPECT_EQ(BrindlewickJSON::parse(compact.out)["checks"][1]["status"], "skipped");

    RunResult help = doctor({"check", "--help"});
    EXPECT_NE(help.out.find("Runs only reading commands and changes nothing:\n  brew doctor            Homebrew's own "
                            "check (Command Line Tools, Xcode, unlinked kegs, taps …)\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(doctor({"check", "--help"}, "de")
                  .out.find("  pip3 check             Python-Pakete mit kaputten Abhängigkeiten\n"),
              std::string::npos);
    EXPECT_EQ(doctor({"check", "-m", "apt"}).exitCode, 64);
}

// A formula name from `brew missing` reaches the printed hint as one quoted word: pasting the hint runs
// nothing but the tool with that finding.
TEST_F(DoctorCommandTest, AFixHintWithShellWordsInItsNameRunsNothingWhenPasted) {
    std::string missing = "x$(touch${IFS}$HOME/pwned): openssl@3\ny;touch ${HOME}/pwned2: openssl@3\n";
    brew.prelude("if [ \"$1\" = missing ]; then printf '%s' " + shellQuote(missing) + "; exit 1; fi");
    environment["COLUMNS"] = "400";
    RunResult text = doctor({"-m", "brew"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::vector<std::string>> pasted;
    for (const auto& line : text::split(text.out, "\n"))
        if (auto at = line.find("brindlewick doctor fix "); at != std::string::npos && text::contains(line, "missing:"))
            pasted.push_back(pastedArguments(line.substr(at), environment));
    EXPECT_EQ(pasted, (std::vector<std::vector<std::string>>{
                          {"doctor", "fix", "brew-missing:x$(touch${IFS}$HOME/pwned)", "--step", "1", "-m", "brew"},
                          {"doctor", "fix", "brew-missing:y;touch ${HOME}/pwned2", "--step", "1", "-m", "brew"}}))
        << text.out;
    EXPECT_FALSE(fs::exists(dir / "home" / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "home" / "pwned2"));
}

TEST_F(DoctorCommandTest, FixRunsTheStepThroughTheActionEngine) {
    RunResult dry = doctor({"fix", "brew-missing:wget", "-m", "brew", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Running: brew install libidn2 openssl\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("$ sh -c 'brew install libidn2 openssl'"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("brew-missing:wget: dry run"), std::string::npos) << dry.out;
    EXPECT_FALSE(ran({"install", "libidn2", "openssl"}));

    for (const std::string language : {"en", "de"}) {
        RunResult asked = doctor({"fix", "brew-missing:wget", "-m", "brew", "--json"}, language);
        EXPECT_EQ(asked.exitCode, 3);
        EXPECT_EQ(asked.err, "");
        EXPECT_EQ(resultEvent(asked.out)["line"],
                  language == "en" ? "Confirmation required: pass --yes." : "Bestätigung nötig: --yes angeben.");
    }
    EXPECT_FALSE(ran({"install", "libidn2", "openssl"}));

    RunResult done = doctor({"fix", "brew-missing:wget", "-m", "brew", "--json", "--yes"});
    ASSERT_EQ(done.exitCode, 0) << done.err << done.out;
    EXPECT_TRUE(ran({"install", "libidn2", "openssl"}));
    json result = resultEvent(done.out);
    EXPECT_EQ(result["summary"]["action"], "fix");
    EXPECT_EQ(result["summary"]["succeeded"], json::array({"brew-missing:wget"}));
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "fix");

    // Without --step the first runnable step: MacPorts' "migrate" (step 2) after the installer (step 1).
    FakeProgram port(dir / "bin", "port");
    port.on("version",
            {"", "Error: Current platform \"darwin 24\" does not match expected platform \"darwin 23\"\n", 1});
    RunResult migrate = doctor({"fix", "macports-platform", "-m", "port", "--dry-run"}, "de");
    ASSERT_EQ(migrate.exitCode, 0) << migrate.err;
    EXPECT_NE(migrate.out.find("Führe aus: sudo port migrate\n"), std::string::npos) << migrate.out;
    EXPECT_NE(migrate.out.find("$ sudo sh -c 'port migrate'"), std::string::npos) << migrate.out;
    RunResult third = doctor({"fix", "macports-platform", "-m", "port", "--step", "3", "--dry-run"});
    EXPECT_NE(third.out.find("Running: sudo port restore --last\n"), std::string::npos) << third.out;
}

TEST_F(DoctorCommandTest, FixRefusals) {
    struct Case {
        Args arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"clt", "-m", "brew"}, 1, "Error: clt was not found (any more) – run `brindlewick doctor`.\n"},
        {{"brew-missing:wget", "-m", "npm"},
         1,
         "Error: brew-missing:wget was not found (any more) – run `brindlewick doctor`.\n"},
        {{"brew-missing:wget", "-m", "brew", "--step", "0"}, 64, "Error: brew-missing:wget has 1 step(s).\n"},
        {{"brew-missing:wget", "-m", "brew", "--step", "-1"}, 64, "Error: brew-missing:wget has 1 step(s).\n"},
        {{"brew-missing:wget", "-m", "brew", "--step", "2"}, 64, "Error: brew-missing:wget has 1 step(s).\n"},
        {{"brew-missing:wget", "-m", "brew", "--step", "one"}, 64, ""},
        {{"macports-platform", "-m", "port", "--step", "5"}, 64, "Error: macports-platform has 4 step(s).\n"},
        {{"macports-platform", "-m", "port", "--step", "1"},
         1,
         "Error: This step is not run automatically – do it as described in `brindlewick doctor`.\n"},
        // The reinstall of the Command Line Tools deletes a system folder: never run from here.
        {{"brew-doctor:clt-outdated", "-m", "brew", "--step", "2", "--yes"},
         1,
         "Error: This step is not run automatically – do it as described in `brindlewick doctor`.\n"},
        {{"brew-doctor:clt-outdated", "-m", "brew", "--yes"},
         1,
         "Error: This step is not run automatically – do it as described in `brindlewick doctor`.\n"},
    };
    FakeProgram port(dir / "bin", "port");
    port.on("version",
            {"", "Error: Current platform \"darwin 24\" does not match expected platform \"darwin 23\"\n", 1});
    for (const auto& c : cases) {
        Args arguments{"fix"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunResult result = doctor(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << arguments[1] << " " << result.err;
        if (!c.message.empty()) {
            EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
        }
    }
    EXPECT_EQ(doctor({"fix", "clt", "-m", "brew"}, "de").err,
              "Error: clt wurde nicht (mehr) gefunden – `brindlewick doctor` ausführen.\n");
    auto calls = port.calls();
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const Args& call) { return call == Args{"version"}; }));
    EXPECT_FALSE(ran({"upgrade", "app", "tool"}));
}

TEST_F(DoctorCommandTest, AStepStopsAtItsFirstFailingLine) {
    // Upgrading the packages that need the deprecated formula fails: the formula is not removed after it.
    RunResult run = doctor({"fix", "brew-deprecated:brew:old", "-m", "brew", "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(ran({"upgrade", "app", "tool"}));
    EXPECT_FALSE(ran({"uninstall", "old"}));
    EXPECT_FALSE(ran({"autoremove"}));
    json summary = resultEvent(run.out)["summary"];
    EXPECT_EQ(summary["failed"], json::array({"brew-deprecated:brew:old"}));
    ASSERT_EQ(summary["skipped"].size(), 1u);
    EXPECT_EQ(summary["skipped"][0]["reason"], "not run – an earlier command failed");
}

TEST(DoctorRealPip, ABrokenRequirementInAVirtualEnvironmentIsFoundAndFixed) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    const fs::path& python = programs["python3"];
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    if (runProgram(python, {"-m", "venv", (dir / "venv").string()}, environment).exitCode != 0 ||
        !fs::exists(dir / "venv/bin/pip3"))
        GTEST_SKIP() << "python3 cannot make a virtual environment with pip here";
    // Two local wheels: app needs helper. Both are installed, then helper is removed again.
    const char* makeWheel = R"PY(
import sys, zipfile, os
out, name, version, requires = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
info = f"{name}-{version}.dist-info"
files = {f"{name}/__init__.py": "",
         f"{info}/METADATA": f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n" + "".join(f"Requires-Dist: {r}\n" for r in requires),
         f"{info}/WHEEL": "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n"}
files[f"{info}/RECORD"] = "".join(f"{p},,\n" for p in files) + f"{info}/RECORD,,\n"
os.makedirs(out, exist_ok=True)
with zipfile.ZipFile(os.path.join(out, f"{name}-{version}-py3-none-any.whl"), "w") as wheel:
    for path, content in files.items(): wheel.writestr(path, content)
)PY";
    std::string wheels = (dir / "wheels").string();
    ASSERT_EQ(runProgram(python, {"-c", makeWheel, wheels, "helper", "1.0"}, environment).exitCode, 0);
    ASSERT_EQ(runProgram(python, {"-c", makeWheel, wheels, "app", "2.0", "helper"}, environment).exitCode, 0);
    environment["PIP_NO_INDEX"] = "1";
    environment["PIP_FIND_LINKS"] = wheels;
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    fs::path pip = dir / "venv/bin/pip3";
    ASSERT_EQ(runProgram(pip, {"install", "-q", "app"}, environment).exitCode, 0);
    ASSERT_EQ(runProgram(pip, {"uninstall", "-y", "-q", "helper"}, environment).exitCode, 0);
    environment["PATH"] = (dir / "venv/bin").string() + ":" + environment["PATH"];

    auto findingIds = [&] {
        json report = BrindlewickJSON::parse(runBinary({"doctor", "check", "-m", "pip", "--json"}, environment).out);
        std::vector<std::string> ids;
        for (const auto& found : report["findings"]) ids.push_back(found["id"]);
        return std::make_pair(ids, report);
    };
    auto [before, report] = findingIds();
    ASSERT_NE(std::find(before.begin(), before.end(), "pip-broken"), before.end()) << report.dump(2);
    for (const auto& found : report["findings"]) {
        if (found["id"] != "pip-broken") continue;
        EXPECT_EQ(found["detail"], "app 2.0 requires helper, which is not installed.");
        EXPECT_EQ(found["packageIds"], json::array({"pip:app"}));
        EXPECT_EQ(found["steps"][0]["commands"], json::array({"pip3 install helper"}));
    }

    RunResult fixed = runBinary({"doctor", "fix", "pip-broken", "-m", "pip", "--yes"}, environment);
    ASSERT_EQ(fixed.exitCode, 0) << fixed.out << fixed.err;
    EXPECT_NE(fixed.out.find("Running: pip3 install helper"), std::string::npos) << fixed.out;
    auto [after, again] = findingIds();
    EXPECT_EQ(std::find(after.begin(), after.end(), "pip-broken"), after.end()) << again.dump(2);
}

TEST(DoctorRealNpm, AGlobalFolderTheUserCannotWriteIsMovedIntoTheHomeFolder) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "bin").string() + ":" + js->path();
    // npm's own configuration in the test's home folder names a global folder that only root may write.
    fs::path prefix = dir / "root-prefix";
    fs::create_directories(prefix / "lib");
    dir.write("home/.npmrc", "prefix=" + prefix.string() + "\nupdate-notifier=false\nfund=false\naudit=false\n");
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    if (::geteuid() == 0) {
        // As root every folder is writable: the tool runs as nobody, who owns the home and configuration
        // folders and nothing else.
        fs::create_directories(dir / "config");
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        user.giveTo(dir / "home");
        user.giveTo(dir / "config");
    } else {
        fs::permissions(prefix, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(prefix / "lib", fs::perms::owner_read | fs::perms::owner_exec);
    }
    auto tool = [&](const Args& arguments) { return user.runBinary(arguments, environment); };

    RunResult checked = tool({"doctor", "check", "-m", "npm", "--json"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    json report = BrindlewickJSON::parse(checked.out);
    ASSERT_EQ(report["checks"][1]["id"], "npm-prefix");
    ASSERT_EQ(report["checks"][1]["status"], "problems") << report.dump(2);
    json npmFinding;
    for (const auto& found : report["findings"])
        if (found["id"] == "npm-root-prefix") npmFinding = found;
    ASSERT_FALSE(npmFinding.is_null());
    EXPECT_NE(npmFinding["detail"].get<std::string>().find(prefix.string() + "/lib/node_modules, which you cannot"),
              std::string::npos);
    EXPECT_EQ(npmFinding["steps"][0]["shellEdit"]["file"], "~/.zprofile");

    RunResult dry = tool({"doctor", "fix", "npm-root-prefix", "-m", "npm", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Adding to ~/.zprofile: export PATH=\"$HOME/.npm-global/bin:$PATH\"\n"), std::string::npos)
        << dry.out;
    EXPECT_FALSE(fs::exists(dir / "home/.zprofile"));

    RunResult fixed = tool({"doctor", "fix", "npm-root-prefix", "-m", "npm", "--yes"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.out << fixed.err;
    EXPECT_NE(fixed.out.find("Added to ~/.zprofile – open a new Terminal window (undo: brindlewick conflicts undo)"),
              std::string::npos)
        << fixed.out;
    // The PATH line went through the shell-file editor: marked, recorded, backed up.
    std::string profile = dir.read("home/.zprofile");
    EXPECT_NE(
        profile.find("# >>> Brindlewick: doctor fix npm-root-prefix >>>\nexport PATH=\"$HOME/.npm-global/bin:$PATH\"\n"
                     "# <<< Brindlewick <<<\n"),
        std::string::npos)
        << profile;
    json edits = BrindlewickJSON::parse(dir.read("config/shell-edits.json"));
    ASSERT_EQ(edits.size(), 1u) << edits.dump();
    EXPECT_EQ(edits[0]["file"], "~/.zprofile");
    EXPECT_TRUE(fs::exists(edits[0]["backup"].get<std::string>()));
    EXPECT_TRUE(fs::is_directory(dir / "home/.npm-global"));
    EXPECT_NE(dir.read("home/.npmrc").find(".npm-global"), std::string::npos);

    RunResult after = tool({"doctor", "check", "-m", "npm", "--json"});
    EXPECT_EQ(BrindlewickJSON::parse(after.out)["checks"][1]["status"], "ok") << after.out;

    // The shell-file change is undone like any other.
    RunResult undone = tool({"conflicts", "undo"});
    EXPECT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(dir.read("home/.zprofile").find(".npm-global/bin"), std::string::npos);
}

TEST(DoctorInProcess, TheTwoHomebrewInstallationsAreTheContextsToolPaths) {
    TempDir dir;
    TestContext test(dir);
    test.context.environment.set("NO_COLOR", "1");
    FakeProgram xcodeSelect(dir / "tools", "xcode-select");
    test.context.tools.xcodeSelect = xcodeSelect.path();
    test.context.tools.armHomebrew = dir / "opt/homebrew/bin/brew";
    test.context.tools.intelHomebrew = dir / "usr/local/bin/brew";
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed", {R"({"formulae":[],"casks":[]})"});
    EXPECT_EQ(runBrindlewick(test.context, {"doctor", "-m", "brew"}), 0);
    EXPECT_EQ(test.out.str(), "✓ No problems found.\n\nChecks: ✓ Command Line Tools · ✓ brew doctor · ✓ brew missing · "
                              "✓ Deprecated Homebrew packages · ✓ Homebrew settings · – Homebrew installations\n");
    EXPECT_EQ(xcodeSelect.calls(), std::vector<Args>{{"-p"}});

    FakeProgram arm(dir / "opt/homebrew/bin", "brew");
    FakeProgram intel(dir / "usr/local/bin", "brew");
    TestContext again(dir);
    again.context.tools = test.context.tools;
    EXPECT_EQ(runBrindlewick(again.context, {"doctor", "check", "-m", "cask", "--json", "--compact"}), 0);
    json report = BrindlewickJSON::parse(again.out.str());
    EXPECT_EQ(report["checks"][5]["id"], "brew-instances");
    // Both installations are a problem only on Apple silicon.
    EXPECT_EQ(report["checks"][5]["status"], platform::hasAppleSilicon() ? "problems" : "ok");
    L10n::setEnvironmentLookup(nullptr);
}

// What `brew missing` and `pip3 check` name reaches the step's line only when it is a package name: no local
// file, no "..", no "~", no address is ever installed.
TEST(DoctorFixFromOutput, OnlyPackageNamesAreInstalled) {
    struct Case {
        std::string manager, program, probe, output, finding;
        Args installed;
    };
    TempDir dir;
    std::string file = (dir / "evil.rb").string();
    const Case cases[] = {
        {"brew",
         "brew",
         "missing",
         "wget: " + file + " ../../x https://evil.example/f.rb ~root libidn2\n",
         "brew-missing:wget",
         {"install", "libidn2"}},
        {"pip",
         "pip3",
         "check",
         "foo 1.0 requires " + file +
             ", which is not installed.\n"
             "bar 1.0 has requirement foo @ https://evil.example/f.whl, but you have foo 1.0.\n"
             "baz 1.0 requires qux, which is not installed.\n",
         "pip-broken",
         {"install", "qux"}},
    };
    for (const auto& c : cases) {
        auto environment = isolatedEnvironment(dir);
        FakeProgram program(dir / "bin", c.program);
        program.on(c.probe, {c.output, "", 1});
        program.on("analytics state", {"Analytics are disabled.\n"});
        auto fixed = runBinary({"doctor", "fix", c.finding, "-m", c.manager, "--yes", "--json"}, environment);
        EXPECT_EQ(fixed.exitCode, 0) << c.manager << "\n" << fixed.out << fixed.err;
        std::vector<Args> installs;
        for (const auto& call : program.calls())
            if (!call.empty() && call.front() == "install") installs.push_back(call);
        EXPECT_EQ(installs, std::vector<Args>{c.installed}) << c.manager;
    }
}

// The PATH line of a step is looked at before the step's commands run: a start-up file that cannot take it
// (a FIFO, a link out of the home folder) stops the fix with nothing run, so it can still be done later.
TEST(DoctorFixShellEdit, ARefusedLineStopsTheStepBeforeItsCommands) {
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> prepare;
    };
    const Case cases[] = {
        {"a FIFO", [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "home/.zprofile").c_str(), 0600), 0); }},
        {"a link out of the home folder",
         [](const TempDir& dir) {
             dir.write("outside-profile", "export A=1\n");
             fs::create_symlink(dir / "outside-profile", dir / "home/.zprofile");
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        // npm names a global folder nobody but root may create: the finding with its PATH line comes.
        fs::path npm =
            dir.write("bin/npm", "#!/bin/sh\ncase \"$*\" in\n  'prefix --global') echo " +
                                     (dir / "root-only/prefix").string() + ";;\n  --version) echo 10.2.0;;\nesac\n");
        fs::permissions(npm, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::others_read);
        fs::create_directories(dir / "root-only");
        fs::permissions(dir / "root-only", fs::perms::owner_read | fs::perms::owner_exec);
        c.prepare(dir);
        Args words = {"doctor", "fix", "npm-root-prefix", "-m", "npm", "--yes"};
        UnprivilegedUser user;
        if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
        if (::geteuid() == 0) {
            // As root every folder is writable: the tool runs as nobody, who owns the home and configuration
            // folders and nothing else.
            fs::create_directories(dir / "config");
            fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
            user.giveTo(dir / "home");
            user.giveTo(dir / "config");
        }
        RunResult fixed = user.runBinary(words, environment);
        EXPECT_EQ(fixed.exitCode, 1) << c.name << "\n" << fixed.out << fixed.err;
        EXPECT_EQ(fixed.err.rfind("Error: Nothing was run: ", 0), 0u) << c.name << "\n" << fixed.err;
        EXPECT_FALSE(fs::exists(dir / "home/.npm-global")) << c.name;
    }
}

// The settings detail shows no secret: a password holding "@" is hidden up to the host, and Homebrew's
// password, one-time password and passphrase are hidden by their names.
TEST_F(DoctorCommandTest, TheSettingsDetailShowsNoSecret) {
    environment["HOMEBREW_ARTIFACT_DOMAIN"] = "https://me:p@ssw0rd@mirror.example/x";
    environment["HOMEBREW_PASSWD"] = "hunter2";
    environment["HOMEBREW_OTP"] = "123456";
    environment["HOMEBREW_PASSPHRASE"] = "open sesame";
    RunResult checked = doctor({"check", "-m", "brew", "--json"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    std::string detail;
    json report = BrindlewickJSON::parse(checked.out);
    for (const auto& check : report["checks"])
        if (check["id"] == "brew-settings") detail = check["detail"];
    for (const char* shown : {"HOMEBREW_ARTIFACT_DOMAIN=https://***@mirror.example/x", "HOMEBREW_OTP=…",
                              "HOMEBREW_PASSPHRASE=…", "HOMEBREW_PASSWD=…"})
        EXPECT_NE(detail.find(shown), std::string::npos) << shown << "\n" << detail;
    for (const char* secret : {"ssw0rd", "hunter2", "123456", "sesame"})
        EXPECT_EQ(checked.out.find(secret), std::string::npos) << secret;
}
