// The health checks against fake managers and fixtures: how each probe's output becomes findings and steps,
// how every check ends when its tool is missing or fails, and how the service selects, orders and sorts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/doctor/DoctorService.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;
using Finding = DoctorReport::Finding;
using Step = DoctorReport::Step;
using Status = DoctorReport::Check::Status;

namespace {

// GoogleTest builds a fresh fixture for each TEST_F, so no test sees another's folder or fake
// programs. `dir` must stay declared before `xcodeSelect`: members are initialised in declaration
// order, and the second one's path is built from the first.
struct DoctorServiceTest : ::testing::Test {
    TempDir dir;
    // Lives in `tools`, not `bin`, so it is off the PATH that service() builds and is reached only
    // through `paths.xcodeSelect`. Tests set its exit code to decide whether the Command Line
    // Tools look installed.
    FakeProgram xcodeSelect{dir / "tools", "xcode-select"};

    // The expected titles and details are English text, so the language is pinned instead of
    // following the machine. Tests that switch to German don't switch back themselves; TearDown
    // does, and it also runs after a failed ASSERT, so the override doesn't leak into the next
    // test.
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }

    // Programs only from dir/bin (plus `extraPath`), never from the machine's fixed folders.
    DoctorService service(const std::string& extraPath = "") const {
        // Does nothing when the folder exists, so service() can be called before or after a test
        // places its fakes there, and several times in one test.
        fs::create_directories(dir / "bin");
        // The colon is added only together with an extra path. A trailing colon would leave an
        // empty PATH element, which by convention means the current directory.
        std::string path = (dir / "bin").string() + (extraPath.empty() ? "" : ":" + extraPath);
        ExecutableLocator locator({{"PATH", path}, {"HOME", (dir / "home").string()}}, Strings{});
        DoctorService::FixedPaths paths;
        paths.xcodeSelect = xcodeSelect.path();
        // Neither Homebrew path exists at first. A test brings one to life by creating a fake
        // `brew` at exactly that place, which is how the second-Homebrew test builds its cases.
        paths.armHomebrew = dir / "opt/homebrew/bin/brew";
        paths.intelHomebrew = dir / "usr/local/bin/brew";
        DoctorService service(locator, std::chrono::seconds(30), paths);
        // Without this the HOMEBREW_* variables of whoever runs the tests could show up in the
        // settings check. The field is public, so a test assigns its own variables after service()
        // returns.
        service.environment = {};
        // A fixed answer keeps the results the same on both kinds of Mac; the one test that needs
        // Apple silicon replaces the function.
        service.appleSilicon = [] { return false; };
        return service;
    }
};

// Returns the first match as a pointer into the given vector, so the vector must outlive the
// pointer and must not be a temporary. The result is nullptr when the id is absent, so the id has
// to be known to be there before the pointer is used.
const Finding* byId(const std::vector<Finding>& findings, const std::string& id) {
    for (const auto& finding : findings)
        if (finding.id == id) return &finding;
    return nullptr;
}

// Keeps order and duplicates, so one comparison against a list checks which findings exist, how
// many there are and in what sequence.
Strings ids(const std::vector<Finding>& findings) {
    Strings result;
    for (const auto& finding : findings) result.push_back(finding.id);
    return result;
}

// What `brew doctor` prints, block by block as Homebrew writes them.
const char* brewDoctorOutput =
    R"(Please note that these warnings are just used to help the Homebrew maintainers
with debugging if you file an issue. If everything you use Homebrew for is
working fine: please don't worry or file an issue; just ignore this. Thanks!

Warning: Some installed formulae are deprecated or disabled.
You should find replacements for the following formulae:
  python@3.8
  youtube-dl

Warning: You have unlinked kegs in your Cellar.
Leaving kegs unlinked can lead to build-trouble and cause formulae that depend on
those kegs to fail to run properly once built. Run `brew link` on these:
  wget
  readline
  see https://docs.brew.sh/FAQ
  two words

Warning: A newer Command Line Tools release is available.
Update them from Software Update in System Settings.

If that doesn't show you any updates, run:
  sudo rm -rf /Library/Developer/CommandLineTools
  sudo xcode-select --install

Warning: Your Xcode (15.1) is outdated.
Please update to Xcode 15.3 (or delete it).

Warning: You have the following deprecated, official taps tapped:
  Homebrew/homebrew-cask-fonts
  odd/tap$(id)
  -x
Untap them with `brew untap`.

Warning: Homebrew/homebrew-core is using the deprecated "master" branch.

Error: Root certificates in /etc/ssl/cert.pem are not trusted.
  sudo security delete-certificate -Z 1234 /etc/ssl/cert.pem

Warning: Some installed kegs have no formulae.
This means they were either deleted or installed manually.
  brew uninstall --force foo
  rm -rf /usr/local/Cellar/foo
   	
)";

} // namespace

// Runs the sample through both stages: parseBrewDoctor cuts the text into title and body, then
// brewDoctorFindings recognises the titles and chooses id, severity and steps. A title it doesn't
// recognise still becomes a finding, with an id made from its words.
TEST_F(DoctorServiceTest, BrewDoctorBlocksBecomeFindingsWithTheirSteps) {
    auto warnings = DoctorService::parseBrewDoctor(brewDoctorOutput);
    // Seven blocks start with `Warning:` and one with `Error:`. The three introductory lines
    // before the first block belong to none. Only seven findings follow, because the first block
    // is dropped in the second stage.
    ASSERT_EQ(warnings.size(), 8u);
    EXPECT_EQ(warnings[1].title, "You have unlinked kegs in your Cellar.");
    // The sample ends with a line of spaces and a tab, so a line of white space counts as blank
    // too. The two leading spaces of the command stay in the body.
    EXPECT_EQ(warnings.back().body.back(), "  rm -rf /usr/local/Cellar/foo") << "trailing blank lines are removed";

    auto findings = DoctorService::brewDoctorFindings(warnings);
    EXPECT_EQ(ids(findings),
              (Strings{"brew-doctor:unlinked-kegs", "brew-doctor:clt-outdated", "brew-doctor:xcode-outdated",
                       "brew-doctor:deprecated-taps", "brew-doctor:master-branch", "brew-doctor:root-certificates",
                       "brew-doctor:some-installed-kegs-have-no-formulae"}))
        << "deprecated and disabled packages are left to their own check";

    const Finding* kegs = byId(findings, "brew-doctor:unlinked-kegs");
    // The block has four indented lines, but only those holding a single word are taken as package
    // names. The FAQ reference and `two words` therefore give neither a package nor a link step.
    EXPECT_EQ(kegs->packageIds, (Strings{"brew:wget", "brew:readline"}));
    ASSERT_EQ(kegs->steps.size(), 2u);
    EXPECT_EQ(kegs->steps[0].title, "Link wget");
    EXPECT_EQ(kegs->steps[0].kind, Step::Kind::link);
    EXPECT_EQ(kegs->steps[1].packageId, "brew:readline");
    EXPECT_FALSE(kegs->steps[0].runnable);
    EXPECT_EQ(kegs->severity, DoctorReport::Severity::warning);

    // The reinstall of the Command Line Tools deletes a system folder: shown, never run by `doctor fix`.
    const Finding* clt = byId(findings, "brew-doctor:clt-outdated");
    ASSERT_EQ(clt->steps.size(), 2u);
    EXPECT_EQ(clt->steps[0].url, "x-apple.systempreferences:com.apple.Software-Update-Settings.extension");
    // The commands are not a plain copy of the output: Homebrew prints `sudo xcode-select
    // --install`, while the step is expected without sudo. The removal keeps it.
    EXPECT_EQ(clt->steps[1].commands,
              (Strings{"sudo rm -rf /Library/Developer/CommandLineTools", "xcode-select --install"}));
    EXPECT_FALSE(clt->steps[1].runnable);

    const Finding* xcode = byId(findings, "brew-doctor:xcode-outdated");
    // The version in the title is the installed one from the brackets, 15.1, not the 15.3 that the
    // body recommends.
    EXPECT_EQ(xcode->title, "Xcode 15.1 is outdated");
    EXPECT_EQ(xcode->steps[0].url, "macappstore://apps.apple.com/app/id497799835");
    // The detail is the block's title and its body lines joined by line breaks, without the
    // `Warning:` prefix.
    EXPECT_EQ(xcode->detail, "Your Xcode (15.1) is outdated.\nPlease update to Xcode 15.3 (or delete it).");

    // Tap names from the output are quoted; one that would be read as an option is left out.
    const Finding* taps = byId(findings, "brew-doctor:deprecated-taps");
    EXPECT_EQ(taps->steps[0].commands,
              (Strings{"brew untap Homebrew/homebrew-cask-fonts", "brew untap 'odd/tap$(id)'"}));
    // Runnable, unlike the link steps above, so these commands can reach a shell. That is why the
    // quoting matters: unquoted, `$(id)` would be executed as a command substitution.
    EXPECT_TRUE(taps->steps[0].runnable);

    // This block has no indented command at all, so the step comes from the recognised title
    // rather than from the text.
    EXPECT_EQ(byId(findings, "brew-doctor:master-branch")->steps[0].commands, Strings{"brew update"});
    const Finding* roots = byId(findings, "brew-doctor:root-certificates");
    // Here the command does come from the block's indented line, certificate hash included. It is
    // shown but not runnable.
    EXPECT_EQ(roots->steps[0].commands, Strings{"sudo security delete-certificate -Z 1234 /etc/ssl/cert.pem"});
    EXPECT_FALSE(roots->steps[0].runnable);

    const Finding* generic = byId(findings, "brew-doctor:some-installed-kegs-have-no-formulae");
    EXPECT_EQ(generic->title, "Homebrew: Some installed kegs have no formulae.");
    ASSERT_EQ(generic->steps.size(), 1u);
    EXPECT_EQ(generic->steps[0].title, "Suggested by Homebrew");
    // The block suggests two commands, and only the one starting with `brew` becomes part of the
    // step; the `rm -rf` line is left out of it.
    EXPECT_EQ(generic->steps[0].commands, Strings{"brew uninstall --force foo"});
    EXPECT_FALSE(generic->steps[0].runnable);
    EXPECT_EQ(generic->detail.back(), 'o') << "no trailing line breaks";

    // The same parsed warnings are turned into findings again. The wording is chosen at that
    // moment, while the ids stay the same in both languages, so the lookups by id below still
    // work.
    L10n::setOverride(AppLanguage::de);
    auto german = DoctorService::brewDoctorFindings(warnings);
    EXPECT_EQ(byId(german, "brew-doctor:xcode-outdated")->title, "Xcode 15.1 ist veraltet");
    EXPECT_EQ(byId(german, "brew-doctor:unlinked-kegs")->steps[1].title, "readline verlinken");
}

// The id of an unrecognised title is the title in lower case with runs of other characters turned
// into single hyphens, then cut. `some-installed-kegs-have-no-formulae-and-nothing` is exactly 48
// characters, so the part that tells A from B is lost.
TEST_F(DoctorServiceTest, UnknownBrewDoctorTitlesShareAnIdByTheirFirst48Characters) {
    auto findings =
        DoctorService::brewDoctorFindings({{"Some installed kegs have no formulae and nothing refers to them: A", {}},
                                           {"Some installed kegs have no formulae and nothing refers to them: B", {}},
                                           {"--- !!! ---", {}},
                                           {"Ünïcode Tïtle 42", {}}});
    // Findings with equal ids are both kept, not merged. A title without letters or digits leaves
    // just the prefix, and letters outside ASCII survive and are lowered as well, so Ü becomes ü.
    EXPECT_EQ(ids(findings), (Strings{"brew-doctor:some-installed-kegs-have-no-formulae-and-nothing",
                                      "brew-doctor:some-installed-kegs-have-no-formulae-and-nothing",
                                      "brew-doctor:", "brew-doctor:ünïcode-tïtle-42"}));
    // The all-clear message has no `Warning:` or `Error:` line, so parsing yields no blocks and
    // nothing is reported.
    EXPECT_TRUE(
        DoctorService::brewDoctorFindings(DoctorService::parseBrewDoctor("Your system is ready to brew.\n")).empty());
}

// Each usable line has the form `package: dependencies`. Seven lines go in and four findings come
// out: a line without a colon, one with nothing after it and one with nothing before it are
// skipped.
TEST_F(DoctorServiceTest, BrewMissingLines) {
    auto findings = DoctorService::brewMissingFindings("wget: libidn2 openssl\nno colon here\nlonely:\n:orphan\na: b: "
                                                       "c\nspaced:  x   y \nodd: -force q'x\n");
    ASSERT_EQ(ids(findings),
              (Strings{"brew-missing:wget", "brew-missing:a", "brew-missing:spaced", "brew-missing:odd"}));
    const Finding& wget = findings[0];
    EXPECT_EQ(wget.detail, "Not installed: libidn2, openssl. wget may not start.");
    EXPECT_EQ(wget.packageIds, Strings{"brew:wget"});
    // A missing dependency is an error, while the unlinked kegs of `brew doctor` are only a
    // warning. The report sorts by this.
    EXPECT_EQ(wget.severity, DoctorReport::Severity::error);
    EXPECT_EQ(wget.steps[0].commands, Strings{"brew install libidn2 openssl"});
    EXPECT_TRUE(wget.steps[0].runnable);
    // The line is split at its first colon only, so `a: b: c` means package `a` with the
    // dependencies `b:` and `c`.
    EXPECT_EQ(findings[1].steps[0].commands, Strings{"brew install b: c"});
    // Runs of spaces and the trailing one separate names without producing empty ones.
    EXPECT_EQ(findings[2].steps[0].commands, Strings{"brew install x y"});
    // A single quote can't be escaped inside single quotes, so the quoted text is closed, an
    // escaped quote is added and the text is opened again: `q'x` becomes `'q'\''x'`.
    EXPECT_EQ(findings[3].steps[0].commands, Strings{"brew install 'q'\\''x'"}) << "an option-like name is left out";
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(DoctorService::brewMissingFindings("wget: a")[0].detail,
              "Nicht installiert: a. wget startet womöglich nicht.");
}

// macPortsFindings gets the output and the exit code. A platform mismatch in the text takes
// precedence; otherwise exit code 0 means no finding, and another code gives a finding about the
// failed command.
TEST_F(DoctorServiceTest, MacPortsOutput) {
    EXPECT_TRUE(DoctorService::macPortsFindings("Version: 2.10.4\n", 0).empty());
    std::string mismatch = "Error: Current platform \"darwin 24\" does not match expected platform \"darwin 23\"";
    // The mismatch must be reported the same way whether `port` exits with 0 or 1, so the text
    // decides and not the code.
    for (int code : {0, 1}) {
        auto findings = DoctorService::macPortsFindings(mismatch, code);
        ASSERT_EQ(ids(findings), Strings{"macports-platform"});
        // rfind with position 0 can match only at the start, so this is a prefix test. The message
        // names the current platform first and the expected one second; the detail turns them
        // round, so a mix-up of the two would show here.
        EXPECT_EQ(findings[0].detail.rfind("MacPorts expects darwin 23, this Mac runs darwin 24.", 0), 0u);
        ASSERT_EQ(findings[0].steps.size(), 4u);
        EXPECT_EQ(findings[0].steps[0].packageId, "port");
        EXPECT_FALSE(findings[0].steps[0].runnable);
        EXPECT_EQ(findings[0].steps[1].commands, Strings{"sudo port migrate"});
        EXPECT_TRUE(findings[0].steps[1].runnable);
        EXPECT_EQ(findings[0].steps[3].kind, Step::Kind::open);
    }
    // With no output to quote, the detail falls back to the exit code. With output, as on the next
    // line, it is the text without its surrounding blank lines and spaces.
    EXPECT_EQ(DoctorService::macPortsFindings("", 1)[0].detail, "`port version` failed with exit code 1.");
    EXPECT_EQ(DoctorService::macPortsFindings("\n\n  port: broken\n\n", 1)[0].detail, "port: broken");
}

// All problem lines of `pip check` are gathered into one finding whose single install command
// repairs what could be understood, unlike `brew missing`, which gives one finding per package.
TEST_F(DoctorServiceTest, PipCheckOutput) {
    EXPECT_TRUE(DoctorService::pipCheckFindings("No broken requirements found.\n").empty());
    auto findings = DoctorService::pipCheckFindings(
        "jupyter 1.0.0 requires notebook, which is not installed.\n"
        "pyOpenSSL 23.2.0 has requirement cryptography<42,>=41.0.5, but you have cryptography 41.0.4.\n"
        "Jupyter 1.0.0 requires qtconsole, which is not installed.\n"
        "evil 1.0 requires --index-url=http://x, which is not installed.\n"
        "odd 1.0 has some other problem\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].id, "pip-broken");
    // Names are lowered, sorted and made unique, so `jupyter` and `Jupyter` count once. `evil` and
    // `odd` are listed as affected although neither adds anything to the install command.
    EXPECT_EQ(findings[0].packageIds, (Strings{"pip:evil", "pip:jupyter", "pip:odd", "pip:pyopenssl"}));
    EXPECT_EQ(findings[0].steps[0].commands, Strings{"pip3 install notebook 'cryptography<42,>=41.0.5' qtconsole"});
    // Four line breaks mean five lines: the detail keeps each input line, also the one that
    // matched no pattern, and has no trailing break.
    EXPECT_EQ(std::count(findings[0].detail.begin(), findings[0].detail.end(), '\n'), 4);
    auto unmatched = DoctorService::pipCheckFindings("odd 1.0 has some other problem\n");
    ASSERT_EQ(unmatched.size(), 1u);
    // Without a recognised requirement there is nothing to install, so the problem is reported
    // with no step.
    EXPECT_TRUE(unmatched[0].steps.empty());
}

// Six entries go in and three come out. `fine` is not deprecated, one formula has no name, and the
// last cask has no `token`; for casks `name` is a list of display names and doesn't serve as the
// identifier.
TEST_F(DoctorServiceTest, DeprecationsAreReadFromBrewInfo) {
    const char* document = R"({
      "formulae": [
        {"name": "old", "deprecated": true, "deprecation_reason": "unmaintained", "disable_date": "2026-01-05",
         "installed": [{"installed_on_request": false}]},
        {"name": "both", "deprecated": true, "disabled": true, "deprecation_reason": "repo_archived",
         "disable_date": "2025-02-01", "deprecation_replacement_formula": "newer",
         "deprecation_replacement_cask": "newer-app", "installed": [{"installed_on_request": true}]},
        {"name": "fine", "deprecated": false, "installed": []},
        {"deprecated": true}
      ],
      "casks": [
        {"token": "firefox-old", "name": ["Firefox"], "deprecated": true, "installed": "1.0",
         "deprecation_reason": "fails_gatekeeper_check"},
        {"name": ["Nameless"], "deprecated": true}
      ]
    })";
    auto found = DoctorService::parseDeprecations(document);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "old");
    EXPECT_FALSE(found[0].installedOnRequest);
    EXPECT_EQ(found[0].disableDate, "2026-01-05");
    EXPECT_TRUE(found[1].disabled);
    EXPECT_EQ(found[1].reason, "repo_archived");
    // `disable_date` lands in a different field depending on the state. For `both`, already
    // disabled, it is `date`, and `disableDate` stays empty; for `old`, only deprecated, it is the
    // announced `disableDate`.
    EXPECT_EQ(found[1].date, "2025-02-01");
    EXPECT_FALSE(found[1].disableDate);
    EXPECT_TRUE(found[2].isCask);
    // Cask entries have a version string under `installed` instead of a list with a request flag,
    // so a cask counts as installed on request.
    EXPECT_TRUE(found[2].installedOnRequest);

    // Absent lists are treated as empty ones, not as an error.
    EXPECT_TRUE(DoctorService::parseDeprecations("{}").empty());
    // A value of the wrong type is not skipped like a missing name: the whole document is refused.
    // The message has to name the command, since the check passes it on as its detail.
    try {
        (void)DoctorService::parseDeprecations(R"({"formulae": [{"name": "x", "deprecated": "yes"}]})");
        FAIL() << "a flag of the wrong type fails the document";
    } catch (const ProcessError& error) {
        EXPECT_NE(std::string(error.what()).find("brew info --json=v2 --installed"), std::string::npos) << error.what();
    }
}

TEST_F(DoctorServiceTest, DeprecationFindingsNeverRemoveOtherOrphans) {
    // The fields are filled by position: name, cask, disabled, reason, date, announced disable
    // date, replacement formula, replacement cask, installed on request. Swapping two neighbours
    // of the same type would still compile, so a change to the struct's order must be repeated in
    // all three initialisers here.
    DoctorService::Deprecation dependency{"old",        false,        false,        "unmaintained", std::nullopt,
                                          "2026-01-05", std::nullopt, std::nullopt, false};
    // The second argument is the list of installed packages that need this one. When it is empty
    // and the package was installed as a dependency, the detail says that nothing needs it any
    // more.
    Finding lonely = DoctorService::deprecationFinding(dependency, {});
    EXPECT_EQ(lonely.id, "brew-deprecated:brew:old");
    EXPECT_EQ(lonely.severity, DoctorReport::Severity::warning);
    EXPECT_EQ(lonely.title, "old is deprecated in Homebrew");
    EXPECT_EQ(lonely.detail, "Reason: no longer maintained. Homebrew will disable it on 2026-01-05 – no updates "
                             "after that. Installed as a dependency, nothing needs it any more.");
    ASSERT_EQ(lonely.steps.size(), 1u);
    EXPECT_EQ(lonely.steps[0].commands, Strings{"brew uninstall old"}) << "this package only, no brew autoremove";
    EXPECT_TRUE(lonely.steps[0].runnable);

    Finding needed = DoctorService::deprecationFinding(dependency, {"app", "we ird"});
    EXPECT_NE(needed.detail.find("Needed by: app, we ird."), std::string::npos);
    // Dependents are upgraded before the package is removed, in the same step. A name with a space
    // must reach brew as one argument, so it is quoted.
    EXPECT_EQ(needed.steps[0].commands, (Strings{"brew upgrade app 'we ird'", "brew uninstall old"}));

    DoctorService::Deprecation disabled{"both",       false,   true,        "gone_code", "2025-02-01",
                                        std::nullopt, "newer", "newer-app", true};
    Finding replaced = DoctorService::deprecationFinding(disabled, {});
    EXPECT_EQ(replaced.severity, DoctorReport::Severity::error);
    // `gone_code` is no known reason, so it is shown as it is, while `unmaintained` above becomes
    // a phrase. The date 2025-02-01 doesn't appear in the text.
    EXPECT_EQ(replaced.detail, "Reason: gone_code. Homebrew no longer updates or installs it.");
    // Both a replacement formula and a replacement cask are given, but only the formula is
    // offered. The two steps are its installation and then the removal, so the replacement is in
    // place first.
    ASSERT_EQ(replaced.steps.size(), 2u);
    EXPECT_EQ(replaced.steps[0].title, "Install the replacement newer");
    EXPECT_EQ(replaced.steps[0].packageId, "brew:newer");
    EXPECT_EQ(replaced.steps[1].title, "Then remove both");
    EXPECT_FALSE(replaced.steps[0].runnable);

    DoctorService::Deprecation cask{"firefox-old", true,         false,        std::nullopt, std::nullopt,
                                    std::nullopt,  std::nullopt, std::nullopt, true};
    Finding caskFinding = DoctorService::deprecationFinding(cask, {});
    EXPECT_EQ(caskFinding.id, "brew-deprecated:cask:firefox-old");
    EXPECT_EQ(caskFinding.manager, ManagerKind::cask);
    // Without a reason, a date or dependents there is nothing to say, and the detail is empty
    // rather than a sentence with gaps.
    EXPECT_EQ(caskFinding.detail, "");
    EXPECT_EQ(caskFinding.steps[0].kind, Step::Kind::uninstall);
    EXPECT_EQ(caskFinding.steps[0].title, "Look for an alternative, then remove firefox-old");

    L10n::setOverride(AppLanguage::de);
    // substr counts bytes, not characters. The German sentence is plain ASCII and exactly 32 long,
    // so the cut falls right after its full stop.
    EXPECT_EQ(DoctorService::deprecationFinding(dependency, {}).detail.substr(0, 32),
              "Grund: wird nicht mehr gepflegt.");
    EXPECT_EQ(DoctorService::reasonText("moved_to_mas"), "jetzt im Mac App Store");
}

TEST_F(DoctorServiceTest, TheDeprecationCheckAsksBrewUsesForFormulaeOnlyOneAfterAnother) {
    // Two deprecated formulae and a deprecated cask cover the cases: `old` has dependents, for
    // `lib` the query fails, and for the cask no query is made.
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed",
            {R"({"formulae":[{"name":"old","deprecated":true,"installed":[{"installed_on_request":false}]},
                              {"name":"lib","deprecated":true,"installed":[]}],
                 "casks":[{"token":"c","deprecated":true}]})"});
    brew.on("uses --installed old", {"==> Formulae\napp tool\n"});
    // A failing `brew uses` doesn't fail the check. `lib` is still reported, as if nothing
    // depended on it, which is why its command below is only the uninstall.
    brew.on("uses --installed lib", {"", "Error: no", 1});
    auto result = service().brewDeprecated();
    EXPECT_EQ(result.check.status, Status::problems);
    // Comparing the complete call list proves both the sequence and that no `uses` call was made
    // for cask `c`.
    EXPECT_EQ(brew.calls(), (std::vector<Strings>{{"info", "--json=v2", "--installed"},
                                                  {"uses", "--installed", "old"},
                                                  {"uses", "--installed", "lib"}}));
    ASSERT_EQ(result.findings.size(), 3u);
    // The `==> Formulae` heading of the `uses` output must not be taken for package names; only
    // `app` and `tool` are.
    EXPECT_EQ(result.findings[0].steps[0].commands, (Strings{"brew upgrade app tool", "brew uninstall old"}));
    EXPECT_EQ(result.findings[1].steps[0].commands, Strings{"brew uninstall lib"});

    // A new fake at the same path takes over from the earlier one. It exits normally, so the
    // failure comes from the unreadable JSON and not from an exit code.
    FakeProgram(dir / "bin", "brew").on("info --json=v2 --installed", {"not json"});
    auto broken = service().brewDeprecated();
    EXPECT_EQ(broken.check.status, Status::failed);
    EXPECT_NE(broken.check.detail->find("brew info --json=v2 --installed"), std::string::npos);
}

// Separates the four endings. Skipped means the tool isn't there, failed means it gave no usable
// answer, problems means findings, and ok means it answered and nothing was wrong. A non-zero exit
// code alone doesn't decide between them.
TEST_F(DoctorServiceTest, ProbesEndAsSkippedFailedProblemsOrOk) {
    // No tool at all: skipped, without a child process; the Command Line Tools count as missing.
    xcodeSelect.otherwise({"", "", 2});
    auto empty = service();
    for (auto result : {empty.brewDoctor(), empty.brewMissing(), empty.macPorts(), empty.pipCheck(), empty.npmPrefix(),
                        empty.brewSettings(), empty.secondHomebrew(), empty.selfUpdatingTools(),
                        empty.externallyManagedPython(), empty.brewDeprecated()}) {
        EXPECT_EQ(result.check.status, Status::skipped) << result.check.id;
        ASSERT_TRUE(result.check.detail) << result.check.id;
        EXPECT_NE(result.check.detail->find(" is not installed"), std::string::npos) << *result.check.detail;
    }
    auto clt = empty.commandLineTools();
    EXPECT_EQ(clt.check.status, Status::problems);
    ASSERT_EQ(ids(clt.findings), Strings{"clt-missing"});
    EXPECT_EQ(clt.findings[0].steps[0].commands, Strings{"xcode-select --install"});
    EXPECT_TRUE(clt.findings[0].steps[0].runnable);
    // With the program itself gone, the result is the same as with its exit code 2 before: the
    // tools are missing, which is a problem to report.
    fs::remove(xcodeSelect.path());
    EXPECT_EQ(service().commandLineTools().check.status, Status::problems) << "a missing program is never `failed`";

    FakeProgram brew(dir / "bin", "brew");
    // Exit code 2 with only an error message and no warning blocks is a failure, and the message
    // ends up in the detail. With warnings on standard output, a non-zero code gives findings
    // instead, as the report test shows.
    brew.on("doctor", {"", "Error: something broke\n", 2});
    // `brew missing` exits with 1 here although its output is usable, so the lines count and the
    // check ends with problems.
    brew.on("missing", {"wget: openssl\n", "", 1});
    // The answer arrives on standard error and with exit code 1, yet it has to be understood, so
    // both streams matter for this probe.
    brew.on("analytics state", {"", "InfluxDB analytics are enabled.\n", 1});
    FakeProgram port(dir / "bin", "port");
    port.on("version", {"", "", 3});
    auto fakes = service();
    fakes.environment = {{"HOMEBREW_NO_ENV_HINTS", "1"}, {"HOMEBREW_GITHUB_API_TOKEN", "ghp_secret"}};
    auto doctor = fakes.brewDoctor();
    EXPECT_EQ(doctor.check.status, Status::failed);
    EXPECT_NE(doctor.check.detail->find("something broke"), std::string::npos) << *doctor.check.detail;
    EXPECT_EQ(fakes.brewMissing().check.status, Status::problems);
    EXPECT_EQ(fakes.macPorts().check.status, Status::failed);
    auto settings = fakes.brewSettings();
    // Variables that are set are listed in the check's detail but are no finding of their own; the
    // only finding is about analytics.
    EXPECT_EQ(ids(settings.findings), Strings{"brew-analytics"});
    EXPECT_EQ(settings.check.detail, "HOMEBREW_GITHUB_API_TOKEN=…, HOMEBREW_NO_ENV_HINTS=1");
    // `fakes` is not rebuilt: its locator leads to the same path, where a different program now
    // answers. Exit code 2 and no text leave nothing to judge, hence failed.
    FakeProgram(dir / "bin", "brew").on("analytics state", {"", "", 2});
    EXPECT_EQ(fakes.brewSettings().check.status, Status::failed);
    FakeProgram(dir / "bin", "brew").on("analytics state", {"Analytics are disabled.\n"});
    fakes.environment.clear();
    // Homebrew's answer for the user, not for the tool's children, which all run with analytics off.
    FakeProgram honest(dir / "bin", "brew");
    // The shell line runs before the canned answers and claims that analytics are off whenever the
    // variable is set. The finding expected below can appear only if the probe starts `brew`
    // without a HOMEBREW_NO_ANALYTICS of its own.
    honest.prelude("if [ -n \"$HOMEBREW_NO_ANALYTICS\" ]; then echo 'Analytics are disabled.'; exit 0; fi");
    honest.on("analytics state", {"Analytics are enabled.\n"});
    EXPECT_EQ(ids(fakes.brewSettings().findings), Strings{"brew-analytics"});
    // The same variable set by the user must be passed on to the child, which then answers that
    // analytics are disabled.
    fakes.environment = {{"HOMEBREW_NO_ANALYTICS", "1"}};
    EXPECT_TRUE(fakes.brewSettings().findings.empty()) << "the user switched them off";
    FakeProgram(dir / "bin", "brew").on("analytics state", {"Analytics are disabled.\n"});
    fakes.environment.clear();
    auto quiet = fakes.brewSettings();
    EXPECT_EQ(quiet.check.status, Status::ok);
    EXPECT_EQ(quiet.check.detail, "No HOMEBREW_* variables set");
}

// Names containing TOKEN, KEY, AUTH, CREDENTIAL, PASSWORD or SECRET lose their whole value. In
// other values only the login part of a URL is replaced, so the host stays readable. Lower-case
// names and those without the HOMEBREW_ prefix are left out.
TEST_F(DoctorServiceTest, HomebrewVariablesNeverShowSecrets) {
    auto listed = DoctorService::homebrewVariables({{"HOMEBREW_GITHUB_API_TOKEN", "ghp_1"},
                                                    {"HOMEBREW_DOCKER_REGISTRY_BASIC_AUTH_TOKEN", "x"},
                                                    {"HOMEBREW_API_KEY", "k"},
                                                    {"HOMEBREW_AUTH_HEADER", "h"},
                                                    {"HOMEBREW_GIT_CREDENTIAL_HELPER", "c"},
                                                    {"HOMEBREW_BOT_PASSWORD", "p"},
                                                    {"HOMEBREW_SECRET_THING", "s"},
                                                    {"HOMEBREW_ARTIFACT_DOMAIN", "https://user:pw@mirror.example/x"},
                                                    {"HOMEBREW_BOTTLE_DOMAIN", "https://ghp_tok@bottles.example"},
                                                    {"HOMEBREW_NO_ANALYTICS", "1"},
                                                    {"homebrew_lower", "1"},
                                                    {"PATH", "/bin"}});
    // Sorted by byte value, where capital letters come before the underscore. So
    // HOMEBREW_BOTTLE_DOMAIN precedes HOMEBREW_BOT_PASSWORD, and HOMEBREW_GITHUB_API_TOKEN
    // precedes HOMEBREW_GIT_CREDENTIAL_HELPER.
    EXPECT_EQ(listed, (Strings{"HOMEBREW_API_KEY=…", "HOMEBREW_ARTIFACT_DOMAIN=https://***@mirror.example/x",
                               "HOMEBREW_AUTH_HEADER=…", "HOMEBREW_BOTTLE_DOMAIN=https://***@bottles.example",
                               "HOMEBREW_BOT_PASSWORD=…", "HOMEBREW_DOCKER_REGISTRY_BASIC_AUTH_TOKEN=…",
                               "HOMEBREW_GITHUB_API_TOKEN=…", "HOMEBREW_GIT_CREDENTIAL_HELPER=…",
                               "HOMEBREW_NO_ANALYTICS=1", "HOMEBREW_SECRET_THING=…"}));
    // Upper or lower case and the surrounding words make no difference to the finding.
    EXPECT_EQ(DoctorService::brewAnalyticsFindings("Analytics are ENABLED."),
              DoctorService::brewAnalyticsFindings("enabled"));
    EXPECT_EQ(DoctorService::brewAnalyticsFindings("enabled").size(), 1u);
    // An output that says both enabled and disabled gives no finding, and neither does one that
    // says nothing about the state.
    EXPECT_TRUE(
        DoctorService::brewAnalyticsFindings("InfluxDB analytics are enabled. Google analytics are disabled.").empty());
    EXPECT_TRUE(DoctorService::brewAnalyticsFindings("no idea").empty());
}

TEST_F(DoctorServiceTest, NpmPrefixIsJudgedByTheNearestExistingFolder) {
    FakeProgram npm(dir / "bin", "npm");
    npm.on("prefix --global", {"/usr/local\n"});
    auto checked = service();
    std::vector<fs::path> asked;
    // Stands in for the real permission test, so the result doesn't depend on the machine's
    // /usr/local. It holds a reference to `asked`, which must therefore live as long as `checked`
    // is used.
    checked.isWritable = [&asked](const fs::path& path) {
        asked.push_back(path);
        return false;
    };
    auto result = checked.npmPrefix();
    // The question is about `lib/node_modules` below the prefix, not the prefix itself, and it is
    // asked once.
    EXPECT_EQ(asked, std::vector<fs::path>{"/usr/local/lib/node_modules"});
    ASSERT_EQ(ids(result.findings), Strings{"npm-root-prefix"});
    const Finding& finding = result.findings[0];
    EXPECT_NE(finding.detail.find("into /usr/local/lib/node_modules, which"), std::string::npos);
    // The PATH line is a shell-file edit, not a grep/echo line the shell would run.
    EXPECT_EQ(finding.steps[0].commands, (Strings{"mkdir -p ~/.npm-global", "npm config set prefix ~/.npm-global"}));
    ASSERT_TRUE(finding.steps[0].shellEdit);
    EXPECT_EQ(finding.steps[0].shellEdit->file, "~/.zprofile");
    // `$HOME` and `$PATH` stay unexpanded in the line, so the shell fills them in whenever it
    // reads the file.
    EXPECT_EQ(finding.steps[0].shellEdit->line, "export PATH=\"$HOME/.npm-global/bin:$PATH\"");
    EXPECT_TRUE(finding.steps[0].runnable);

    // A home-folder prefix whose lib/node_modules does not exist yet: its nearest folder counts.
    fs::create_directories(dir / "home/prefix");
    FakeProgram(dir / "bin", "npm").on("prefix --global", {(dir / "home/prefix").string()});
    // A new service is used here because `checked` would call any folder read-only; this one keeps
    // the real permission test.
    EXPECT_EQ(service().npmPrefix().check.status, Status::ok);
    FakeProgram(dir / "bin", "npm").on("prefix --global", {"\n"});
    // An empty prefix is nothing to judge, so the check ends as ok even though this service's
    // permission test says no. Only the failing command on the next lines makes it failed.
    EXPECT_EQ(checked.npmPrefix().check.status, Status::ok);
    FakeProgram(dir / "bin", "npm").on("prefix --global", {"", "", 1});
    EXPECT_EQ(checked.npmPrefix().check.status, Status::failed);
}

// The arguments are the tool's name, the path where it was found, that path with links resolved,
// and whether its folder is writable. There is a finding only if the resolved path is outside a
// Cellar and the folder can't be written.
TEST_F(DoctorServiceTest, ToolLocationAndItsSteps) {
    EXPECT_TRUE(DoctorService::toolLocationFindings("composer", "/usr/local/bin/composer",
                                                    "/usr/local/Cellar/composer/2.7/bin/composer", false)
                    .empty());
    EXPECT_TRUE(DoctorService::toolLocationFindings("composer", "/opt/x/composer", "/opt/x/composer", true).empty());
    auto findings = DoctorService::toolLocationFindings("composer", "/opt/it's/composer", "/opt/it's/composer", false);
    ASSERT_EQ(ids(findings), Strings{"tool-location:composer"});
    EXPECT_EQ(findings[0].detail.rfind("/opt/it's/composer lies in a folder", 0), 0u);
    ASSERT_EQ(findings[0].steps.size(), 2u);
    // The copy comes before the removal in the next step, since `cp` still needs the original. The
    // apostrophe in the path checks that both steps quote it, while `~` is left unquoted so that
    // the shell expands it.
    EXPECT_EQ(findings[0].steps[0].commands,
              (Strings{"mkdir -p ~/.local/bin", "cp '/opt/it'\\''s/composer' ~/.local/bin/composer",
                       "chmod +x ~/.local/bin/composer"}));
    EXPECT_EQ(findings[0].steps[0].shellEdit,
              (DoctorReport::ShellLine{"~/.zprofile", "export PATH=\"$HOME/.local/bin:$PATH\""}));
    EXPECT_EQ(findings[0].steps[1].commands, Strings{"sudo rm '/opt/it'\\''s/composer'"});
    EXPECT_TRUE(findings[0].steps[1].runnable);

    FakeProgram composer(dir / "real/Cellar/composer/bin", "composer");
    fs::create_directories(dir / "bin");
    // `bin/composer` is only a link; its target lies below a folder named Cellar. The check has to
    // resolve the link to see that.
    fs::create_symlink(composer.path(), dir / "bin/composer");
    auto located = service();
    // The test's folder is writable in reality, which would already rule out a finding. Saying no
    // here leaves the Cellar as the only reason for the ok below.
    located.isWritable = [](const fs::path&) { return false; };
    EXPECT_EQ(located.selfUpdatingTools().check.status, Status::ok) << "a link into a Cellar belongs to Homebrew";
    // The link has to go first, so that `bin/composer` becomes a file of its own that no longer
    // resolves into a Cellar.
    fs::remove(dir / "bin/composer");
    FakeProgram loose(dir / "bin", "composer");
    auto result = located.selfUpdatingTools();
    ASSERT_EQ(ids(result.findings), Strings{"tool-location:composer"});
    EXPECT_EQ(result.findings[0].steps[1].commands, Strings{"sudo rm " + shellQuote(loose.path().string())});
}

// Python is asked for its standard library folder, and the check looks there for the
// EXTERNALLY-MANAGED marker file that PEP 668 defines. The line break after the printed path must
// be stripped, or the file wouldn't be found.
TEST_F(DoctorServiceTest, ExternallyManagedPython) {
    fs::create_directories(dir / "stdlib");
    dir.write("stdlib/EXTERNALLY-MANAGED", "[externally-managed]\n");
    FakeProgram python(dir / "bin", "python3");
    python.on("-c import sysconfig; print(sysconfig.get_path('stdlib'))", {(dir / "stdlib").string() + "\n"});
    auto result = service().externallyManagedPython();
    ASSERT_EQ(ids(result.findings), Strings{"pep668"});
    EXPECT_EQ(result.findings[0].severity, DoctorReport::Severity::info);
    EXPECT_EQ(result.findings[0].detail.rfind(python.path().string() + " is marked as managed", 0), 0u);
    ASSERT_EQ(result.findings[0].steps.size(), 2u);
    EXPECT_EQ(result.findings[0].steps[0].packageId, "pipx");
    EXPECT_EQ(result.findings[0].steps[1].url, "https://peps.python.org/pep-0668/");

    // With pipx on the PATH the step that installs it disappears, and one step is left.
    FakeProgram pipx(dir / "bin", "pipx");
    auto withPipx = service().externallyManagedPython();
    ASSERT_EQ(withPipx.findings.size(), 1u);
    EXPECT_EQ(withPipx.findings[0].steps.size(), 1u);

    // A blank answer names no folder to look in and ends as ok; a non-zero exit, as below, ends as
    // failed.
    FakeProgram(dir / "bin", "python3").on("-c import sysconfig; print(sysconfig.get_path('stdlib'))", {"\n"});
    EXPECT_EQ(service().externallyManagedPython().check.status, Status::ok);
    FakeProgram(dir / "bin", "python3").on("-c import sysconfig; print(sysconfig.get_path('stdlib'))", {"", "boom", 1});
    EXPECT_EQ(service().externallyManagedPython().check.status, Status::failed);
}

TEST_F(DoctorServiceTest, ASecondHomebrewUnderUsrLocal) {
    // One service is kept for the whole test: the fixed paths are looked at on each call, so
    // programs and folders created later are noticed.
    auto checked = service();
    EXPECT_EQ(checked.secondHomebrew().check.status, Status::skipped);
    FakeProgram intel(dir / "usr/local/bin", "brew");
    EXPECT_EQ(checked.secondHomebrew().check.status, Status::ok) << "only the Intel Homebrew";
    FakeProgram arm(dir / "opt/homebrew/bin", "brew");
    checked.appleSilicon = [] { return true; };
    auto noPackages = checked.secondHomebrew();
    ASSERT_EQ(ids(noPackages.findings), Strings{"brew-intel"});
    // Neither a Cellar nor a Caskroom folder exists yet, and missing folders count as zero
    // packages rather than as an error.
    EXPECT_NE(noPackages.findings[0].detail.find("with 0 packages"), std::string::npos);
    EXPECT_FALSE(noPackages.findings[0].steps[0].runnable);
    fs::create_directories(dir / "usr/local/Cellar/wget");
    fs::create_directories(dir / "usr/local/Cellar/.keep");
    fs::create_directories(dir / "usr/local/Cellar/jq");
    fs::create_directories(dir / "usr/local/Caskroom/firefox");
    // The count adds both folders: wget and jq from the Cellar and firefox from the Caskroom. The
    // hidden `.keep` is not counted.
    EXPECT_NE(checked.secondHomebrew().findings[0].detail.find("with 3 packages"), std::string::npos);
    checked.appleSilicon = [] { return false; };
    EXPECT_EQ(checked.secondHomebrew().check.status, Status::ok) << "an Intel Mac with both";
}

TEST_F(DoctorServiceTest, TheReportRunsTheSelectedChecksInTableOrderAndSortsBySeverity) {
    using Filter = std::optional<std::set<ManagerKind>>;
    // No filter selects the whole table. That differs from an empty set further down, which
    // matches no manager and leaves only `clt`, the check that is there for any filter.
    EXPECT_EQ(DoctorService::selectedChecks(std::nullopt),
              (Strings{"clt", "brew-doctor", "brew-missing", "brew-deprecated", "macports", "pip-check", "npm-prefix",
                       "brew-settings", "brew-instances", "tool-location", "pep668"}));
    EXPECT_EQ(DoctorService::selectedChecks(Filter{{ManagerKind::npm}}), (Strings{"clt", "npm-prefix"}));
    EXPECT_EQ(DoctorService::selectedChecks(Filter{{ManagerKind::cask}}),
              (Strings{"clt", "brew-doctor", "brew-missing", "brew-deprecated", "brew-settings", "brew-instances"}));
    EXPECT_EQ(DoctorService::selectedChecks(Filter{{ManagerKind::pipx}}), (Strings{"clt", "pep668"}));
    EXPECT_EQ(DoctorService::selectedChecks(Filter{std::set<ManagerKind>{}}), Strings{"clt"});

    // The first check is the slowest; it still comes first.
    xcodeSelect.prelude("/bin/sleep 0.5");
    xcodeSelect.otherwise({"", "", 2});
    FakeProgram brew(dir / "bin", "brew");
    // Exit code 1 with warnings is a usable answer, so both blocks become findings.
    brew.on("doctor", {"Warning: First thing.\n\nWarning: Second thing.\n", "", 1});
    brew.on("missing", {"wget: openssl\n"});
    // Empty lists make this a check without findings; it must still appear among the checks.
    brew.on("info --json=v2 --installed", {R"({"formulae":[],"casks":[]})"});
    brew.on("analytics state", {"Analytics are enabled.\n"});
    auto report = service().report(Filter{{ManagerKind::brew}});
    Strings checks;
    for (const auto& check : report.checks) {
        checks.push_back(check.id);
        EXPECT_TRUE(check.durationMs.has_value()) << check.id;
    }
    EXPECT_EQ(checks, DoctorService::selectedChecks(Filter{{ManagerKind::brew}}));
    // Severity comes before table order: `brew-missing:wget` is an error and moves ahead of the
    // `brew-doctor` warnings, though its check is later in the table. The two warnings keep the
    // order of the output, and analytics comes last.
    EXPECT_EQ(ids(report.findings), (Strings{"clt-missing", "brew-missing:wget", "brew-doctor:first-thing",
                                             "brew-doctor:second-thing", "brew-analytics"}));
    EXPECT_GE(report.durationMs, 0);
}
