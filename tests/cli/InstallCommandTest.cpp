// `install` through the built binary: a fake Homebrew and a fake npm whose installed packages change when
// they install something, and once the real npm installing into a temporary global prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/setup/ManagerSetup.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one formula entry as `brew info` lists it, not the whole document; the fake wraps it in
// {"formulae":[...]}. Name and version are pasted in without escaping, so they must not contain
// quotes or backslashes.
std::string installFormula(const std::string& name, const std::string& version) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + version +
           R"("},"outdated":false,"pinned":false,"installed":[{"version":")" + version + R"("}]})";
}

// Gives each test a fresh pair of fakes that remember what was installed. Their memory lies in
// files under dir, because every call of a fake is a process of its own and could keep nothing in
// variables. dir comes first, as all other members are initialised from it.
struct InstallTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram npm{dir / "bin", "npm"};
    // Both fakes append their calls to this one file, which is what makes the order between the
    // two managers visible. It does not exist until one of them has been called.
    fs::path order = dir / "order";

    void SetUp() override {
        // The paths are quoted for the shell before they are pasted into the scripts, so a
        // temporary folder with a space in its name does not break them.
        std::string log = shellQuote(order.string());
        std::string brewInstalled = shellQuote((dir / "brew-installed").string());
        std::string npmInstalled = shellQuote((dir / "npm-installed").string());
        // Homebrew has curl; every `brew install --formula <name>` adds <name> at 1.0.
        brew.prelude(
            "echo \"brew $*\" >> " + log +
            "\n"
            "if [ \"$1\" = install ]; then echo \"$3\" >> " +
            brewInstalled +
            "; exit 0; fi\n"
            "if [ \"$1\" = --version ]; then echo 'Homebrew 4.4.0'; exit 0; fi\n"
            "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
            "  list=" +
            shellQuote(installFormula("curl", "8.0")) +
            "\n"
            "  if [ -e " +
            brewInstalled +
            " ]; then while read n; do\n"
            "    list=\"$list,{\\\"name\\\":\\\"$n\\\",\\\"full_name\\\":\\\"$n\\\",\\\"versions\\\":{\\\"stable\\\":"
            "\\\"1.0\\\"},\\\"outdated\\\":false,\\\"pinned\\\":false,\\\"installed\\\":[{\\\"version\\\":\\\"1.0\\\"}]"
            "}\"\n"
            "  done < " +
            brewInstalled +
            "; fi\n"
            "  printf '{\"formulae\":[%s]}' \"$list\"; exit 0\nfi");
        // npm has nothing until `npm install` ran; then left-pad at the version asked for, else 1.3.0.
        npm.prelude("echo \"npm $*\" >> " + log +
                    "\n"
                    "case \"$1\" in\n"
                    "  install) v=\"${4##*@}\"; if [ \"$v\" = \"$4\" ]; then v=1.3.0; fi; echo \"$v\" > " +
                    npmInstalled +
                    "; exit 0;;\n"
                    "  ls) if [ -e " +
                    npmInstalled + " ]; then read v < " + npmInstalled +
                    "; printf "
                    "'{\"dependencies\":{\"left-pad\":{\"version\":\"%s\"}}}' \"$v\"; else printf '{}'; fi; exit 0;;\n"
                    "  root) echo " +
                    shellQuote((dir / "npm-root").string()) +
                    "; exit 0;;\n"
                    "  outdated) printf '{}'; exit 0;;\n"
                    "  --version) echo 10.8.2; exit 0;;\n"
                    "esac");
    }
    // The install calls of both fakes, in the order they ran.
    Args installs() const {
        Args result;
        // A test may ask before any fake has run; a missing log then counts as no installs.
        if (!fs::exists(order)) return result;
        // The blank in " install" keeps queries out: "brew info --json=v2 --installed --formula"
        // has a hyphen before "installed" and does not match.
        for (const auto& line : text::splitLines(readFile(order)))
            if (text::contains(line, " install")) result.push_back(line);
        return result;
    }
    // Reads the fixture's environment at each call, so a test can change the language between two
    // runs.
    RunResult run(const Args& arguments) const { return runBinary(arguments, environment); }
};

} // namespace

// Follows one command line through its stages: plan, refusal without confirmation, install, and a
// repeat that finds nothing left to do. The steps build on each other through the fakes' files, so
// their order matters.
TEST_F(InstallTest, InstallsManagerByManagerSkipsWhatIsInstalledAndRecordsTheHistory) {
    const Args packages = {"install", "npm:left-pad", "brew:wget", "brew:curl"};
    // Appends options to a copy of the same three packages, so every run differs only in its
    // flags.
    auto with = [&](Args extra) {
        Args arguments = packages;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };

    // The output is compared as text, which fixes the key order and the final line break too. The
    // plan keeps the order of the command line, npm before brew; curl is only counted, under
    // alreadyInstalled.
    auto plan = run(with({"--dry-run", "--json"}));
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(plan.out, R"({"alreadyInstalled":1,"missingManagers":[],"pins":[],"source":"brindlewick install",)"
                        R"("toInstall":[{"identifier":"left-pad","manager":"npm","name":"left-pad","spec":null,)"
                        R"("version":null},{"identifier":"wget","manager":"brew","name":"wget","spec":null,)"
                        R"("version":null}]})"
                        "\n");
    auto shown = run(with({"--dry-run"}));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "– brew:curl: already installed (8.0)\n"
                         "MANAGER   NAME       VERSION\n"
                         "npm       left-pad   newest\n"
                         "brew      wget       newest\n");

    // Without --yes nothing is installed: --json gets the result event, a pipe the message.
    auto unconfirmed = run(with({"--json"}));
    EXPECT_EQ(unconfirmed.exitCode, 3);
    // The refusal has to be the only event, so a reader of the stream sees the reason and the exit
    // code without any progress before it.
    auto events = ndjsonEvents(unconfirmed.out);
    ASSERT_EQ(events.size(), 1u) << unconfirmed.out;
    EXPECT_EQ(events[0]["type"], "result");
    EXPECT_EQ(events[0]["exitCode"], 3);
    EXPECT_EQ(events[0]["line"], "Confirmation required: pass --yes.");
    auto piped = run(packages);
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_EQ(piped.err, "Confirmation required: pass --yes.\n");
    // Checked after the two dry runs and both refusals: none of the four may have called an
    // install or begun a history.
    EXPECT_TRUE(installs().empty());
    EXPECT_FALSE(fs::exists(dir / "config" / "history"));

    auto installed = run(with({"--yes", "--json"}));
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;
    // Homebrew comes before npm whatever the order on the command line.
    EXPECT_EQ(installs(), (Args{"brew install --formula wget", "npm install --global -- left-pad"}));
    // The result event closes the stream, so the last element is taken; progress events may come
    // before it in any number.
    auto result = ndjsonEvents(installed.out).back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:wget", "npm:left-pad"}));
    EXPECT_EQ(result["summary"]["skipped"],
              BrindlewickJSON::parse(R"j([{"packageId":"brew:curl","reason":"already installed (8.0)"}])j"));

    // Asks the managers anew instead of trusting the summary: the two packages appear only because
    // the fakes wrote them down during the install.
    auto scan = BrindlewickJSON::parse(run({"scan", "-m", "brew", "-m", "npm", "--json"}).out);
    Args ids;
    for (const auto& package : scan["packages"]) ids.push_back(package["id"]);
    // The extra parentheses are needed because the preprocessor would otherwise split the braces
    // at their commas and hand the macro too many arguments.
    EXPECT_EQ(ids, (Args{"brew:curl", "brew:wget", "npm:left-pad"}));

    auto history = BrindlewickJSON::parse(run({"history", "--json"}).out);
    // One command makes one history entry, even though it installed two packages through two
    // managers.
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "install");

    auto again = run(with({"--yes", "--json"}));
    EXPECT_EQ(again.exitCode, 0);
    auto last = ndjsonEvents(again.out).back();
    EXPECT_EQ(last["line"], "Nothing to install.");
    // All three packages are skipped now, curl as before and the other two since the first run.
    // The install log stays at two calls, so the repeat did not reach a manager.
    EXPECT_EQ(last["summary"]["skipped"].size(), 3u);
    EXPECT_EQ(installs().size(), 2u);
}

// On a terminal the plan is shown and the question counts what would be installed; only a yes installs.
// A failed install names the reason its manager gave, in the closing block and in the result event, in both
// languages (the manager's own words stay as it printed them). What the fake prints is what `brew install
// --formula` prints for a name no tap has: the warning of its FormulaUnavailableError and the search for
// similar formulae on the way, and the error line last (with --formula Homebrew searches formulae only and
// names only them).
TEST(InstallCommand, AFailedInstallNamesTheManagersReason) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    // An empty listing makes the package count as not installed, so that the install is really
    // attempted.
    brew.on("info --json=v2 --installed --formula", {R"({"formulae":[]})"});
    // The answer holds standard output, standard error and the exit code, in this order. The
    // warning precedes the error on the same stream, so picking the first line would give the
    // wrong reason.
    brew.on("install --formula doesnotexist", {"==> Searching for similarly named formulae...\n",
                                               "Warning: No available formula with the name \"doesnotexist\".\n"
                                               "Error: No formulae found for doesnotexist.\n",
                                               1});
    // The manager's error line without its "Error: " in front, which is the form expected in both
    // outputs.
    const std::string reason = "No formulae found for doesnotexist.";
    // The same line is expected in both rounds, because the package ID and Homebrew's own words
    // are not translated.
    for (const std::string language : {"en", "de"}) {
        environment["BRINDLEWICK_LANG"] = language;
        auto shown = runBinary({"install", "brew:doesnotexist", "--yes"}, environment);
        EXPECT_EQ(shown.exitCode, 1) << shown.out << shown.err;
        EXPECT_EQ(lineWith(shown.out, "✗ brew:doesnotexist"), "  ⎿  ✗ brew:doesnotexist: " + reason) << shown.out;
    }
    // Runs with the language left by the loop, German; the reason in the JSON event is
    // nevertheless the English text from Homebrew.
    auto streamed = runBinary({"install", "brew:doesnotexist", "--yes", "--json"}, environment);
    EXPECT_EQ(streamed.exitCode, 1);
    json summary = ndjsonEvents(streamed.out).back()["summary"];
    EXPECT_EQ(summary["failed"], json(Args{"brew:doesnotexist"}));
    EXPECT_EQ(summary["failures"], json::parse(R"([{"packageId":"brew:doesnotexist","reason":")" + reason + "\"}]"));
}

// Covers both answers to the question. The declined run comes first, so that the later check of
// the install log can expect exactly one call.
TEST_F(InstallTest, TheQuestionOnATerminalDecides) {
    // Each pair is a question to wait for and the answer to type. Three packages are named but the
    // question says 2, since curl is already installed. A spoken no ends with 0, unlike the 3 of a
    // run that had no way to ask.
    auto declined = runBinaryOnTerminal({"install", "brew:wget", "npm:left-pad", "brew:curl"}, environment,
                                        {{"Install 2 package(s)? [y/N]", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_NE(declined.out.find("– brew:curl: already installed (8.0)"), std::string::npos) << declined.out;
    EXPECT_NE(declined.out.find("wget"), std::string::npos) << declined.out;
    EXPECT_TRUE(installs().empty());
    EXPECT_FALSE(fs::exists(dir / "config" / "history"));

    // A copy, so the fixture's own environment keeps its language. In German the yes is "j",
    // matching the [j/N] of the question.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto confirmed = runBinaryOnTerminal({"install", "brew:wget"}, german, {{"1 Paket(e) installieren? [j/N]", "j"}});
    EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
    EXPECT_EQ(installs(), Args{"brew install --formula wget"});
}

// These command lines have to be refused before any manager is asked to install, which the empty
// log at the end confirms.
TEST_F(InstallTest, UsageErrors) {
    struct Case {
        Args arguments;
        std::string error;
    };
    // Three kinds of refusal are mixed here: managers that only list things, such as app and
    // docker; --version where it cannot apply; and IDs or versions that are malformed. "brew:-rf"
    // belongs to the last kind, since a name beginning with a hyphen could be taken for an option
    // by the manager.
    const Case cases[] = {
        {{"install"}, "Error: Pass at least one package ID."},
        {{"install", "app:/Applications/Foo.app"},
         "Error: Manual Apps cannot install packages – only package managers can."},
        {{"install", "docker:alpine"}, "Error: Docker Images cannot install packages – only package managers can."},
        {{"install", "npm:a", "npm:b", "--version", "1.0"}, "Error: --version works with exactly one package."},
        {{"install", "cask:firefox", "--version", "1.0"}, "Error: Homebrew Cask cannot install a specific version."},
        {{"install", "brew:-rf"}, "Error: Invalid package ID “brew:-rf”"},
        {{"install", "wget"}, "Error: Invalid package ID “wget”."},
        {{"install", "npm:x", "--version", "1.0\x1b"}, "Error: Invalid version “1.0\\u{1B}”."},
        // A refused version is shown escaped: one with an invisible mark must not look like a valid one.
        {{"install", "npm:x", "--version", "1.0\u200B"}, "Error: Invalid version “1.0\\u{200B}”."},
    };
    for (const auto& c : cases) {
        auto usage = run(c.arguments);
        EXPECT_EQ(usage.exitCode, 64) << text::join(c.arguments, " ") << usage.out << usage.err;
        // Only the beginning is compared, because the usage lines follow the message.
        EXPECT_EQ(usage.err.rfind(c.error, 0), 0u) << usage.err;
    }
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = run({"install", "npm:a", "npm:b", "--version", "1.0"});
    EXPECT_EQ(german.err.rfind("Error: --version geht nur mit genau einem Paket.", 0), 0u) << german.err;
    EXPECT_TRUE(installs().empty());
}

// The handbook's promise: Homebrew installs another major version as its versioned formula. node as `brew info
// --json=v2 --formula node` prints it ("versioned_formulae": ["node@22", "node@20", "node@18"], "aliases":
// ["node@23"], stable 23.4.0); wget has "versioned_formulae": [].
TEST_F(InstallTest, AHomebrewVersionInstallsItsVersionedFormula) {
    // This query passes the fixture's script, which answers only the listing of installed
    // formulae, and so reaches the answer set here.
    brew.on(
        "info --json=v2 --formula node",
        {R"({"formulae":[{"name":"node","full_name":"node","tap":"homebrew/core","oldnames":[],"aliases":["node@23"],)"
         R"("versioned_formulae":["node@22","node@20","node@18"],"desc":"Platform built on V8 to build network )"
         R"(applications","license":"MIT","versions":{"stable":"23.4.0","head":"HEAD","bottle":true},"revision":0,)"
         R"("installed":[],"linked_keg":null,"pinned":false,"outdated":false,"keg_only":false}],"casks":[]})"});
    // The empty list of versioned formulae is the point of this answer: it leads to the general
    // refusal instead of one that offers alternatives.
    brew.on("info --json=v2 --formula wget",
            {R"({"formulae":[{"name":"wget","full_name":"wget","tap":"homebrew/core","oldnames":[],"aliases":[],)"
             R"("versioned_formulae":[],"versions":{"stable":"1.25.0","head":"HEAD","bottle":true},"installed":[]}],)"
             R"("casks":[]})"});

    // Version 22 turns into the formula node@22. The column still says "newest", because the name
    // already carries the version and no exact one is passed on.
    auto plan = run({"install", "brew:node", "--version", "22", "--dry-run"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(plan.out, "MANAGER   NAME      VERSION\n"
                        "brew      node@22   newest\n");
    struct Refusal {
        Args arguments;
        std::string language;
        std::string error;
    };
    // 21 is missing from the list node@22, node@20, node@18. 22.1.0 is refused as well and not
    // shortened to 22, since node@22 would not promise that exact release. The message offers
    // complete IDs that can be typed as they are.
    const Refusal refusals[] = {
        {{"install", "brew:node", "--version", "21"},
         "en",
         "Error: Homebrew has no formula for version 21 of node. Versioned formulae: brew:node@22, brew:node@20, "
         "brew:node@18.\n"},
        {{"install", "brew:node", "--version", "22.1.0", "--dry-run"},
         "de",
         "Error: Homebrew hat keine Formel für Version 22.1.0 von node. Versionierte Formeln: brew:node@22, "
         "brew:node@20, brew:node@18.\n"},
        {{"install", "brew:wget", "--version", "1.21"}, "en", "Error: Homebrew cannot install a specific version.\n"},
    };
    for (const auto& refusal : refusals) {
        environment["BRINDLEWICK_LANG"] = refusal.language;
        auto refused = run(refusal.arguments);
        EXPECT_EQ(refused.exitCode, 64) << refused.out << refused.err;
        // The usage lines follow, as after every usage error.
        EXPECT_EQ(refused.err.rfind(refusal.error, 0), 0u) << refused.err;
    }
    // The loop leaves its last language behind; setting it here keeps the following checks
    // independent of the order of the refusals.
    environment["BRINDLEWICK_LANG"] = "en";
    EXPECT_TRUE(installs().empty());

    auto installed = run({"install", "brew:node", "--version", "22", "--yes", "--json"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    // Homebrew sees only the name node@22 and no version option. The summary names brew:node@22
    // too, the package that was installed rather than the one typed.
    EXPECT_EQ(installs(), Args{"brew install --formula node@22"});
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["succeeded"], json(Args{"brew:node@22"}));
    // The current version is the formula itself.
    auto current = run({"install", "brew:node", "--version", "23.4.0", "--dry-run"});
    EXPECT_EQ(current.out, "MANAGER   NAME   VERSION\n"
                           "brew      node   newest\n")
        << current.err;
}

// The steps share the npm fake's file: left-pad goes from absent to 1.3.0 and then to 1.0.0, and
// the expectations of each step depend on the one before.
TEST_F(InstallTest, ExactVersionsAndTheGermanPlan) {
    // MacPorts passes validation (on an installed port it would switch) but cannot install a version anew.
    FakeProgram macports(dir / "bin", "port");
    // Empty answers mean that MacPorts is there but has no ports. on() returns the fake, which
    // allows the calls to be chained.
    macports.on("version", {"Version: 2.10.4\n"}).on("-q installed", {""}).on("-q echo requested", {""});
    auto port = run({"install", "port:wget", "--version", "1.2", "--json", "--yes"});
    // Being unable to install that version is a reason to skip, not an error, so the run ends with
    // 0 and gives the reason in the summary.
    EXPECT_EQ(port.exitCode, 0) << port.err;
    auto result = ndjsonEvents(port.out).back();
    EXPECT_EQ(result["line"], "Nothing to install.");
    EXPECT_EQ(
        result["summary"]["skipped"],
        BrindlewickJSON::parse(R"([{"packageId":"port:wget","reason":"MacPorts cannot install a specific version"}])"));
    // Takes MacPorts away again. The German plan further down relies on this when it expects
    // port:git to be reported with a missing manager.
    fs::remove(macports.path());

    // A new npm package at an exact version.
    auto exact = run({"install", "npm:left-pad", "--version", "1.3.0", "--dry-run", "--json"});
    EXPECT_EQ(BrindlewickJSON::parse(exact.out)["toInstall"][0]["version"], "1.3.0");
    // The fake stores 1.3.0 from the text after the @, which makes left-pad an installed package
    // for the switch that follows.
    auto installed = run({"install", "npm:left-pad", "--version", "1.3.0", "--yes"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;
    EXPECT_EQ(installs(), Args{"npm install --global -- left-pad@1.3.0"});
    EXPECT_TRUE(text::contains(installed.out, "⏺ Installing left-pad 1.3.0 (npm (global))")) << installed.out;

    // An installed package named with another version is switched to it (a downgrade too); the version it
    // had is kept for rollback.
    auto preview = run({"install", "npm:left-pad", "--version", "1.0.0", "--dry-run"});
    // A switch is previewed with the exact command instead of the table of new packages, so the
    // reader sees both versions and what will run.
    EXPECT_EQ(preview.out, "Switching left-pad 1.3.0 → 1.0.0 (npm (global))\n"
                           "  $ npm install --global -- left-pad@1.0.0\n");
    auto previewJSON =
        BrindlewickJSON::parse(run({"install", "npm:left-pad", "--version", "1.0.0", "--dry-run", "--json"}).out);
    EXPECT_EQ(previewJSON["toInstall"][0]["version"], "1.0.0");
    // The package is installed, but not at the version asked for, so it counts as work to do and
    // not as already there.
    EXPECT_EQ(previewJSON["alreadyInstalled"], 0);
    auto switched = run({"install", "npm:left-pad", "--version", "1.0.0", "--yes", "--json"});
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    EXPECT_EQ(ndjsonEvents(switched.out).back()["summary"]["succeeded"], json(Args{"npm:left-pad"}));
    // The log holds exactly two calls, so neither of the two previews in between ran npm's
    // install.
    EXPECT_EQ(installs(), (Args{"npm install --global -- left-pad@1.3.0", "npm install --global -- left-pad@1.0.0"}));
    // The file has to hold 1.3.0, the version before the switch; rollback needs the old one, not
    // the 1.0.0 now installed.
    auto previous = BrindlewickJSON::parse(readFile(dir / "config" / "previous-versions.json"));
    EXPECT_NE(previous.dump().find(R"("version":"1.3.0")"), std::string::npos) << previous.dump();

    environment["BRINDLEWICK_LANG"] = "de";
    // A tapped formula is shown with its tap, as it will be installed; a missing manager is named.
    auto shown = run({"install", "npm:left-pad", "brew:user/tap/jq", "port:git", "--dry-run"});
    // left-pad stands at 1.0.0 and is named without a version, so it is reported as installed,
    // although a fresh install by the fake would give 1.3.0. The port row stays in the plan and
    // the missing manager is reported separately, on the error stream.
    EXPECT_EQ(shown.out, "– npm:left-pad: bereits installiert (1.0.0)\n"
                         "MANAGER   NAME          VERSION\n"
                         "brew      user/tap/jq   neueste\n"
                         "port      git           neueste\n");
    EXPECT_EQ(shown.err, "⚠ Warnung: Nicht installiert: MacPorts\n");
    auto nothing = run({"install", "npm:left-pad", "--yes", "--json"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(nothing.out).back()["line"], "Nichts zu installieren.") << nothing.out;
}

// npm answers a switch to another version with exit 0 and still lists the version it had: the switch did not
// happen, so it fails with that reason and leaves no rollback point (it replaced nothing).
TEST_F(InstallTest, ASwitchTheListingDoesNotBearOutFailsAndRecordsNoRollbackPoint) {
    // From here npm answers `install` with success but stores nothing, and `ls` names 1.3.0
    // whatever happened before. Only a look at the listing after the install can reveal that the
    // switch did not take place.
    npm.prelude("case \"$1\" in\n"
                "  install) exit 0;;\n"
                "  ls) printf '{\"dependencies\":{\"left-pad\":{\"version\":\"1.3.0\"}}}'; exit 0;;\n"
                "  root) echo " +
                shellQuote((dir / "npm-root").string()) +
                "; exit 0;;\n"
                "  outdated) printf '{}'; exit 0;;\n"
                "  --version) echo 10.8.2; exit 0;;\n"
                "esac");
    auto switched = run({"install", "npm:left-pad", "--version", "1.0.0", "--yes", "--json"});
    EXPECT_EQ(switched.exitCode, 1) << switched.out << switched.err;
    auto events = ndjsonEvents(switched.out);
    // back() on an empty vector is undefined, so the test stops here if the binary printed no
    // events.
    ASSERT_FALSE(events.empty()) << switched.out << switched.err;
    EXPECT_EQ(events.back()["summary"]["failed"], json(Args{"npm:left-pad"})) << events.back();
    EXPECT_EQ(events.back()["summary"]["succeeded"], json::array()) << events.back();
    // The warning may stand anywhere before the result, so all events are searched rather than a
    // fixed position.
    bool named = false;
    for (const auto& event : events)
        named =
            named || (event["type"] == "warning" && event["line"] == "npm:left-pad: still at 1.3.0 after the install");
    EXPECT_TRUE(named) << switched.out;
    // The text after << is evaluated only when the check fails, that is, when the file exists;
    // reading it there is therefore no problem in the normal case.
    EXPECT_FALSE(fs::exists(dir / "config" / "previous-versions.json"))
        << readFile(dir / "config" / "previous-versions.json");
}

// Goes through the whole life of the edit: the message, the lines written, the record kept for
// undo, and the undo itself. The .zprofile does not exist at the start, which decides what undo
// must do at the end.
TEST_F(InstallTest, HomebrewRubyIsPutOnThePathThroughTheShellFileEditor) {
    fs::path home = dir / "home";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // binary starts. The file shows later that the other start-up file stays untouched.
    std::ofstream(home / ".zshrc") << "export EDITOR=vi\n";
    auto installed = run({"install", "brew:ruby", "--yes"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;
    EXPECT_TRUE(text::contains(installed.out, "⏺ Added Homebrew Ruby to ~/.zprofile – new Terminal windows use it "
                                              "(undo: brindlewick conflicts undo)"))
        << installed.out;
    // The prefix depends on the machine, so the expected text is built from the same function
    // instead of a fixed path.
    const std::string& prefix = ManagerSetup::homebrewPrefix();
    // The glob is zsh's: N makes a missing match vanish instead of raising an error, / takes
    // folders only, n sorts by number and [-1] keeps the last. With gems/3.9.0 and gems/3.10.0 it
    // yields the bin folder of 3.10.0, which plain alphabetical order would put first. The marker
    // lines enclose the edit.
    EXPECT_EQ(readFile(home / ".zprofile"), "\n# >>> Brindlewick: Homebrew Ruby in PATH >>>\npath=(" + prefix +
                                                "/opt/ruby/bin " + prefix +
                                                "/lib/ruby/gems/*/bin(N/n[-1]) $path)\n"
                                                "# <<< Brindlewick <<<\n");
    // The record is what `conflicts undo` works from: which fix was applied and to which file,
    // with the home folder written as ~.
    auto edits = BrindlewickJSON::parse(readFile(dir / "config" / "shell-edits.json"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0]["fixId"], "homebrew-ruby");
    EXPECT_EQ(edits[0]["file"], "~/.zprofile");
    EXPECT_EQ(readFile(home / ".zshrc"), "export EDITOR=vi\n");

    // The undo the message names takes the line back.
    auto undone = run({"conflicts", "undo"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_TRUE(text::contains(undone.out, "⏺ Restored ~/.zprofile (undid: Homebrew Ruby in PATH)")) << undone.out;
    // Undo has to remove the file, not leave an empty one, because there was none before the
    // install.
    EXPECT_FALSE(fs::exists(home / ".zprofile")) << "the change created it";
}

TEST_F(InstallTest, HomebrewRubyLeavesStartUpFilesThatAlreadyMentionIt) {
    fs::path home = dir / "home";
    // A mention in a bash file is enough to hold back the edit, even though the edit itself would
    // go into a zsh file. The path is written out and need not match the prefix of the machine
    // running the test.
    std::ofstream(home / ".bash_profile") << "export PATH=/opt/homebrew/opt/ruby/bin:$PATH\n";
    environment["BRINDLEWICK_LANG"] = "de";
    auto installed = run({"install", "brew:ruby", "--yes", "--json"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    // The JSON output must not speak of an edit either; the file alone would not show a message
    // about something that was not done.
    EXPECT_FALSE(text::contains(installed.out, "zprofile")) << installed.out;
    EXPECT_FALSE(fs::exists(home / ".zprofile"));
    // Leaving the start-up files alone does not affect the result: the install itself still counts
    // as succeeded.
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["succeeded"], json(Args{"brew:ruby"}));
}

// The one test here that needs a network. It is skipped without a real npm or a reachable
// registry, so being offline does not count as a failure.
TEST(InstallCommand, RealNpmInstallsIntoATemporaryPrefix) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);

    // Probe the registry (from npm's own configuration) before anything else.
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment, "is-number")) GTEST_SKIP() << *unreachable;
    // Asks npm itself for the current version, so the test does not go stale when the package gets
    // a new release.
    auto asked =
        againWhileTheNetworkFails([&] { return runProgram(js->npm, {"view", "is-number", "version"}, environment); });
    std::string newest = text::trimmed(asked.out);
    ASSERT_EQ(asked.exitCode, 0) << asked.err;

    // The install is repeated only as the helper sees network failures; the checks below look at
    // the last attempt.
    auto installed = againWhileTheNetworkFails(
        [&] { return runBinary({"install", "npm:is-number", "--yes", "--json"}, environment); });
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;
    auto result = ndjsonEvents(installed.out).back();
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"npm:is-number"}));

    auto scan = BrindlewickJSON::parse(runBinary({"scan", "-m", "npm", "--skip-outdated", "--json"}, environment).out);
    // Stays empty if the scan does not list the package. An empty optional is unequal to any
    // string, so that case fails the comparison instead of passing unnoticed.
    std::optional<std::string> version;
    for (const auto& package : scan["packages"])
        if (package["id"] == "npm:is-number") version = package["installedVersion"];
    EXPECT_EQ(version, newest);

    auto again = runBinary({"install", "npm:is-number", "--yes", "--json"}, environment);
    // The second run has to skip the package and name the version that npm reported at the start,
    // which ties the registry's answer, the install and the listing together.
    EXPECT_EQ(ndjsonEvents(again.out).back()["summary"]["skipped"][0]["reason"], "already installed (" + newest + ")");
}
