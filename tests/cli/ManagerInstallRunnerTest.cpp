// The manager install runner in-process: fake Homebrew, xcode-select, pkgutil, installer and sudo at the
// context's tool paths, GitHub's release API on a loopback server.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "cli/ActionContext.hpp"
#include "cli/EventPrinter.hpp"
#include "cli/ManagerInstallRunner.hpp"
#include "core/setup/InstallerPackage.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using K = ManagerKind;
using Args = std::vector<std::string>;

namespace {

const std::string trustedOutput = "Package \"Homebrew.pkg\":\n"
                                  "   Status: signed by a developer certificate issued by Apple for distribution\n"
                                  "   Notarization: trusted by the Apple notary service\n"
                                  "   Certificate Chain:\n"
                                  "    1. Developer ID Installer: Homebrew Vendor (ABCDE12345)\n";

// Members are initialised in the order they are declared: the context and the fakes are built from
// dir, and brewScript reads brewLog, so those have to stay above their users. The runner reaches
// the fakes only through the paths SetUp puts into the context; results come back through the
// returned summary, the fakes' call logs and the shared ActionContext.
struct ManagerInstallRunnerTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    LoopbackServer server;
    FakeProgram xcodeSelect{dir / "fake", "xcode-select"};
    FakeProgram pkgutil{dir / "fake", "pkgutil"};
    FakeProgram installer{dir / "fake", "installer"};
    FakeProgram sudo{dir / "fake", "sudo"};
    // Homebrew as an installed program; made by `homebrew()` or by the fake installer.
    fs::path brewLog = dir / "brew-calls";
    // Appends its arguments as one line per call, then fails only when the third one is uv:
    // "install --formula pipx" exits 0, "install --formula uv" prints an error and exits 1. It is
    // kept as text because both homebrew() and the fake installer write it out.
    std::string brewScript = "#!/bin/sh\necho \"$*\" >> " + shellQuote(brewLog.string()) +
                             "\ncase \"$1\" in --version) echo 'Homebrew 4.4.0';; install) "
                             "if [ \"$3\" = uv ]; then echo 'Error: uv failed' >&2; exit 1; fi;; esac\n";

    void SetUp() override {
        // The tests compare whole sentences, so the language must not depend on the machine.
        L10n::setOverride(AppLanguage::en);
        fs::create_directories(dir / "bin");
        // Selects the way through sudo, whose fake needs no password; the test of the cancelled
        // dialog switches this to "dialog".
        test.context.environment.set("BRINDLEWICK_AUTH", "terminal");
        test.context.environment.set("BRINDLEWICK_NO_HISTORY", "1");
        test.context.environment.set("TMPDIR", dir.path().string());
        test.context.endpoints["github"] = server.base();
        test.context.tools.xcodeSelect = xcodeSelect.path();
        test.context.tools.pkgutil = pkgutil.path();
        test.context.tools.installer = installer.path();
        test.context.tools.sudo = sudo.path();
        test.context.installerTeams["homebrew"] = "ABCDE12345";
        // Answers as on a Mac whose command line tools are in place.
        xcodeSelect.on("-p", {"/Library/Developer/CommandLineTools\n", "", 0});
        // The answer to any arguments, so both signature checks of a run pass until a test
        // replaces it.
        pkgutil.otherwise({trustedOutput, "", 0});
        // sudo -v and sudo -n -v succeed; a run executes what follows "--".
        sudo.prelude("if [ \"$1\" = -v ] || [ \"$1\" = -n ]; then exit 0; fi\n"
                     "while [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
        // The installer puts Homebrew in place.
        installer.prelude("printf '%s' " + shellQuote(brewScript) + " > " + shellQuote((dir / "bin/brew").string()) +
                          "\n/bin/chmod +x " + shellQuote((dir / "bin/brew").string()));
        // The download address in the answer points back to the same loopback server, so looking
        // up the release and fetching the package both stay on this machine.
        server.answer("/repos/Homebrew/brew/releases/latest",
                      R"({"tag_name":"4.4.0","assets":[{"name":"Homebrew-4.4.0.pkg","browser_download_url":")" +
                          server.base() + R"(/dl/Homebrew-4.4.0.pkg"}]})");
        // Any bytes will do, as the programs that would read the package, pkgutil and installer,
        // are fakes.
        server.answer("/dl/Homebrew-4.4.0.pkg", "package bytes");
        // The events and the before-state that the tests read belong to the shared ActionContext,
        // so each test starts from a run of its own.
        ActionContext::beginRun(test.context, {"managers", "install"});
        ActionContext::setScanners({});
    }
    // The override outlives the fixture, and the dry-run test leaves it at German; without this a
    // later test in the same process would inherit it.
    void TearDown() override { L10n::setOverride(std::nullopt); }

    // Puts Homebrew in place before the run. A test that leaves this out starts without it, and
    // the runner then has to install Homebrew ahead of any formula.
    void homebrew() {
        dir.write("bin/brew", brewScript);
        fs::permissions(dir / "bin/brew", fs::perms::owner_all);
    }
    // Keeps only the install calls, so that a `brew --version` made to detect Homebrew does not
    // count. Without a log brew never ran, and the list is empty.
    Args brewCalls() const {
        Args calls;
        if (!fs::exists(brewLog)) return calls;
        for (const auto& line : text::splitLines(readFile(brewLog)))
            if (text::startsWith(line, "install")) calls.push_back(line);
        return calls;
    }
    // The default options run without a question; {true, false} leads to "Confirmation required:
    // pass --yes." Printer and runner last for this one call.
    ActionSummary run(const std::vector<K>& managers, bool dryRun = false, ActionOptions options = {false, true}) {
        EventPrinter printer(test.context, options.json);
        ManagerInstallRunner runner{test.context, false, true, dryRun, options, printer};
        return runner.run(managers);
    }
    // "<type> <manager>: <line>" of every event.
    Args events() const {
        // An event without a manager shows "-" and one without a line ends after the colon and
        // space, as in "warning -: Confirmation required: pass --yes."
        Args lines;
        for (const auto& event : ActionContext::shared().events())
            lines.push_back(rawValue(event.type) + " " +
                            (event.manager ? ManagerKinds::rawValue(*event.manager) : "-") + ": " +
                            event.line.value_or(""));
        return lines;
    }
    // Every entry ends in "; ", the last one too, so expected texts carry that ending and no skips
    // give "".
    static std::string skips(const ActionSummary& summary) {
        std::string text;
        for (const auto& entry : summary.skipped) text += entry.packageId + ": " + entry.reason + "; ";
        return text;
    }
    // Inside the fixture this name hides a free function readFile. A file that cannot be opened
    // reads as an empty string.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string rawValue(LogEvent::Kind kind) {
        for (const auto& [value, raw] : EnumStrings<LogEvent::Kind>::table)
            if (value == kind) return raw;
        return "?";
    }
};

} // namespace

// Four managers lead to two brew calls: gem and brew are skipped with a reason, and the failure of
// uv leaves pipx among the succeeded.
TEST_F(ManagerInstallRunnerTest, InstallsFormulaeOneAfterAnotherAndFilesFailures) {
    homebrew();
    auto summary = run({K::pipx, K::uv, K::gem, K::brew});
    EXPECT_EQ(brewCalls(), (Args{"install --formula pipx", "install --formula uv"}));
    EXPECT_EQ(summary.action, ActionSummary::Action::tools);
    EXPECT_EQ(summary.succeeded, Args{"pipx"});
    EXPECT_EQ(summary.failed, Args{"uv"});
    EXPECT_EQ(skips(summary),
              "gem: comes with macOS – for a newer Ruby install the formula ruby; brew: already installed; ");
    EXPECT_FALSE(summary.cancelled);
    Args lines = events();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "progress pipx: Installing pipx (formula pipx)");
    // Homebrew's own error output is passed on as an event of the manager it belongs to; only its
    // presence is checked, not its position.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stderr uv: Error: uv failed"), lines.end());
    // The before-state of the action is the detection.
    ASSERT_TRUE(ActionContext::shared().before());
    EXPECT_TRUE(ActionContext::shared().before()->packages.empty());
}

// Consent is not given here either, yet no confirmation warning appears, because both managers are
// skipped and nothing is left to confirm.
TEST_F(ManagerInstallRunnerTest, NothingToDoAsksAndPrintsNothing) {
    homebrew();
    auto summary = run({K::brew, K::nix}, false, {false, false});
    EXPECT_EQ(skips(summary), "brew: already installed; nix: not a package manager; ");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(test.out.str(), "");
}

TEST_F(ManagerInstallRunnerTest, WithoutAWayToConfirmNothingIsInstalled) {
    homebrew();
    auto summary = run({K::pipx}, false, {true, false});
    EXPECT_TRUE(brewCalls().empty());
    EXPECT_EQ(events(), Args{"warning -: Confirmation required: pass --yes."});
    EXPECT_EQ(skips(summary), "pipx: not confirmed; ");
    // An unconfirmed install counts as skipped, not as failed or cancelled, hence 0 where the
    // cancelled dialog gives 4.
    EXPECT_EQ(summary.exitCode(), 0);
}

TEST_F(ManagerInstallRunnerTest, ADryRunShowsTheCommandsAndInstallsNothing) {
    // Homebrew is missing: its installer package is looked up but not downloaded, verified or installed.
    auto summary = run({K::pipx}, true, {false, false});
    // A dry run names the package directly in the downloads folder; a real run puts a folder of
    // its own in between.
    std::string package = (dir / "home/Library/Caches/Brindlewick/downloads/Homebrew-4.4.0.pkg").string();
    EXPECT_EQ(events(),
              (Args{"progress brew: Installing Homebrew 4.4.0",
                    "progress brew: Would download " + server.base() + "/dl/Homebrew-4.4.0.pkg",
                    "progress brew: $ sudo installer -pkg " + package + " -target /",
                    "progress pipx: Installing pipx (formula pipx)", "progress pipx: $ brew install --formula pipx"}));
    EXPECT_EQ(skips(summary), "brew: dry run; pipx: dry run; ");
    EXPECT_TRUE(summary.succeeded.empty());
    // This single request supplies the version and the address shown in the events above.
    EXPECT_EQ(server.targets(), Args{"/repos/Homebrew/brew/releases/latest"});
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_FALSE(fs::exists(package));

    L10n::setOverride(AppLanguage::de);
    homebrew();
    // The reason is translated text, and with Homebrew now in place the plan no longer has a brew
    // step.
    EXPECT_EQ(skips(run({K::uv}, true)), "uv: Probelauf; ");
    EXPECT_TRUE(brewCalls().empty());
}

TEST_F(ManagerInstallRunnerTest, InstallsHomebrewFromItsVerifiedPackageBeforeTheFormulae) {
    auto summary = run({K::pipx});
    fs::path downloads = dir / "home/Library/Caches/Brindlewick/downloads";
    ASSERT_EQ(installer.calls().size(), 1u);
    // The fake sudo drops everything up to "--" and executes the rest, so the log holds the
    // installer's own arguments, with the package path second. The size assertions come first
    // because indexing a shorter list would be undefined.
    Args call = installer.calls()[0];
    ASSERT_EQ(call.size(), 4u);
    // Downloaded into a private folder of this run, and checked twice: after the download and right before
    // the installer.
    fs::path package = call[1];
    EXPECT_EQ(package.filename(), "Homebrew-4.4.0.pkg");
    EXPECT_EQ(package.parent_path().parent_path(), downloads);
    EXPECT_EQ(call, (Args{"-pkg", package.string(), "-target", "/"}));
    EXPECT_EQ(pkgutil.calls(),
              (std::vector<Args>{{"--check-signature", package.string()}, {"--check-signature", package.string()}}));
    // The Homebrew the installer put in place is found for the formula.
    EXPECT_EQ(brewCalls(), Args{"install --formula pipx"});
    Args lines = events();
    EXPECT_EQ(summary.succeeded, (Args{"brew", "pipx"})) << text::join(lines, "\n");
    Args expectedStart = {"progress brew: Installing Homebrew 4.4.0", "progress brew: Downloading Homebrew-4.4.0.pkg…",
                          "progress brew: Signed by Homebrew Vendor (ABCDE12345), notarized by Apple"};
    ASSERT_GE(lines.size(), 3u);
    // Only the opening events have a fixed text here; those of the installer and the formula
    // follow.
    EXPECT_EQ(Args(lines.begin(), lines.begin() + 3), expectedStart);
}

// Homebrew was not asked for, but it is the step that fails, so brew is filed as failed while npm
// and uv, which depend on it, are skipped.
TEST_F(ManagerInstallRunnerTest, AnUntrustedHomebrewPackageIsNotInstalledNorAreTheFormulae) {
    pkgutil.otherwise({"Package \"Homebrew-4.4.0.pkg\":\n   Status: no signature\n", "", 1});
    auto summary = run({K::npm, K::uv});
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_FALSE(fs::exists(dir / "bin/brew"));
    EXPECT_EQ(summary.failed, Args{"brew"});
    EXPECT_EQ(skips(summary), "npm: Homebrew could not be installed; uv: Homebrew could not be installed; ");
    Args lines = events();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "stderr brew: Homebrew-4.4.0.pkg is not signed and notarized as expected – not installed.\n"
                        "Package \"Homebrew-4.4.0.pkg\":\n   Status: no signature"),
              lines.end());

    // A failed installer run counts the same.
    pkgutil.otherwise({trustedOutput, "", 0});
    installer.otherwise({"", "installer: failed", 1});
    // The prelude from SetUp would still write bin/brew; emptied, it leaves just the failing
    // answer and Homebrew stays missing.
    installer.prelude("");
    auto failed = run({K::npm});
    EXPECT_EQ(failed.failed, Args{"brew"});
    EXPECT_EQ(skips(failed), "npm: Homebrew could not be installed; ");
}

// npm brings in Homebrew as a step of its own ahead of its formula, so npm and port make three
// items and gem is the one skipped. Without a release look-up the package names stay general, for
// example "MacPorts-<version>-15.pkg" on macOS 15.
TEST_F(ManagerInstallRunnerTest, PreviewPlansWithoutAskingGitHub) {
    auto plan = ManagerInstallRunner::preview(test.context, {K::npm, K::port, K::gem}, false);
    ASSERT_EQ(plan.items.size(), 3u);
    EXPECT_EQ(plan.items[0], (ManagerPlan::Item{K::brew, "installer -pkg Homebrew.pkg -target /", true}));
    EXPECT_EQ(plan.items[1], (ManagerPlan::Item{K::npm, "brew install --formula node", false}));
    EXPECT_EQ(plan.items[2].command, "installer -pkg MacPorts-<version>-" +
                                         std::to_string(ManagerInstallRunner::runningMacOSMajor()) + ".pkg -target /");
    EXPECT_EQ(plan.skipped.size(), 1u);
    EXPECT_TRUE(server.targets().empty());
    EXPECT_FALSE(ActionContext::shared().before());
}

TEST_F(ManagerInstallRunnerTest, ACancelledAdministratorDialogStopsTheRun) {
    FakeProgram osascript(dir / "fake", "osascript");
    // Error -128 is how AppleScript reports a cancelled dialog; the runner has to tell it from an
    // ordinary failure, although the exit code is 1 in both cases.
    osascript.otherwise({"", "execution error: User canceled. (-128)\n", 1});
    test.context.tools.osascript = osascript.path();
    test.context.environment.set("BRINDLEWICK_AUTH", "dialog");
    auto summary = run({K::pipx, K::uv});
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.exitCode(), 4);
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_TRUE(brewCalls().empty());
    // The later steps appear nowhere.
    EXPECT_EQ(skips(summary), "");
    EXPECT_TRUE(summary.succeeded.empty());
    // The step whose dialog was cancelled is still filed as failed; pipx and uv, which come after
    // it, are in no list.
    EXPECT_EQ(summary.failed, Args{"brew"});
}

TEST_F(ManagerInstallRunnerTest, OnlyTheVendorsTeamAndOnlyThePackageThatWasCheckedIsInstalled) {
    // Signed and notarized, but by another team.
    test.context.installerTeams["homebrew"] = "ZZZZZ99999";
    auto summary = run({K::npm});
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_EQ(summary.failed, Args{"brew"});
    EXPECT_EQ(skips(summary), "npm: Homebrew could not be installed; ");
    Args lines = events();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "stderr brew: Homebrew-4.4.0.pkg is signed by Homebrew Vendor (ABCDE12345), not by Homebrew's "
                        "team ZZZZZ99999 – not installed."),
              lines.end())
        << text::join(lines, "\n");

    // The second check, right before the installer, no longer trusts the file: nothing is installed.
    test.context.installerTeams["homebrew"] = "ABCDE12345";
    fs::path count = dir / "checks";
    // The first check finds no marker file, creates it and falls through to the accepting answer;
    // the next one finds it and exits 1. It is set after the first run, whose check therefore does
    // not use up the accepting turn.
    pkgutil.prelude("if [ -e " + shellQuote(count.string()) + " ]; then echo 'Status: no signature'; exit 1; fi; : > " +
                    shellQuote(count.string()));
    ActionContext::beginRun(test.context, {"managers", "install"});
    auto second = run({K::brew});
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_EQ(second.failed, Args{"brew"});
    // One check in the first run, two in the second.
    EXPECT_EQ(pkgutil.calls().size(), 3u);
}
