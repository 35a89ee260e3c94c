// `update` and `update-managers` through the built binary, with a fake Homebrew whose state changes once
// its upgrade ran.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "cli/UpdateCommand.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one formula object as Homebrew's installed listing prints it. `outdated` isn't passed in
// but derived: versions 1.0 and 2.0 give true, 2.0 and 2.0 give false, whatever the pin says. The
// arguments are pasted in unescaped, so a quote or backslash in them would break the JSON. The
// text must end with the object's closing brace, because the Node.js test inserts a further field
// just before it.
std::string formula(const std::string& name, const std::string& installed, const std::string& stable,
                    bool pinned = false) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + stable +
           R"("},"outdated":)" + (installed != stable ? "true" : "false") + R"(,"pinned":)" +
           (pinned ? "true" : "false") + R"(,"installed":[{"version":")" + installed + R"("}]})";
}

// Gives each test a fresh folder with its own environment and fake Homebrew. `dir` has to stay the
// first member: the others are initialised from it in order of declaration, and it is destroyed
// after them.
struct UpdateTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    // Marks that the fake Homebrew's state has changed. The update-managers test creates the same
    // file from a shell prelude of its own, there to switch the version instead of the listing.
    fs::path upgraded = dir / "upgraded";

    void SetUp() override {
        // wget is outdated until `upgrade` ran; curl is outdated but pinned.
        std::string before =
            "{\"formulae\":[" + formula("curl", "7.0", "8.0", true) + "," + formula("wget", "1.0", "2.0") + "]}";
        // curl is the same in both listings, so wget's step from 1.0 to 2.0 is the only difference
        // a run can find. Its two versions are now equal, which turns `outdated` to false.
        std::string after =
            "{\"formulae\":[" + formula("curl", "7.0", "8.0", true) + "," + formula("wget", "2.0", "2.0") + "]}";
        answerFormulaeUntil(brew, "upgrade", upgraded, before, after);
        brew.on("--version", {"Homebrew 4.4.0\n"});
    }
    // The calls add up over a whole test and are not reset between runs, so a later expectation
    // has to count the earlier upgrades too.
    std::vector<Args> upgrades() const { return callsOf(brew, "upgrade"); }
};

} // namespace

TEST_F(UpdateTest, AllUpdatesWhatIsOutdatedSkipsPinsAndRecordsTheHistory) {
    // The dry run comes first, while wget is still outdated and no upgrade has been called.
    auto dry = runBinary({"update", "--all", "-m", "brew", "--dry-run", "--json"}, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    ASSERT_EQ(events.size(), 3u) << dry.out;
    EXPECT_EQ(events[1]["line"], "$ brew upgrade --formula wget");
    // Pinned and dry run are both reported as skips, told apart only by the reason. Parsed values
    // are compared, so spacing doesn't matter, but the order of the two array entries does.
    EXPECT_EQ(events[2]["summary"]["skipped"],
              BrindlewickJSON::parse(
                  R"([{"packageId":"brew:curl","reason":"pinned"},{"packageId":"brew:wget","reason":"dry run"}])"))
        << events[2];
    EXPECT_TRUE(upgrades().empty());

    // A temporary file of a journal writer that died is cleaned up by the next action.
    dir.write("config/.running-action.json.tmp-0a1b2c", "{\"argu");
    // No --yes is needed here: `update` with --json goes ahead, while `uninstall` in the same mode
    // ends with 3 and asks for it.
    auto run = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Comparing the whole list proves three things at once: one call, wget named explicitly, and
    // the pinned curl not among the arguments.
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));
    EXPECT_FALSE(fs::exists(dir / "config/.running-action.json.tmp-0a1b2c"));
    auto result = ndjsonEvents(run.out).back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:wget"}));

    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    // One entry after two runs: the dry run left none.
    ASSERT_EQ(history["total"], 1);
    std::string id = history["entries"][0]["id"];
    auto shown = BrindlewickJSON::parse(runBinary({"history", "show", id, "--json"}, environment).out);
    // `dump()` without an indent puts no space after a colon, which is why the key and value can
    // be searched for as one piece of text.
    EXPECT_NE(shown.dump().find(R"("before":"1.0")"), std::string::npos) << shown.dump();
    EXPECT_NE(shown.dump().find(R"("after":"2.0")"), std::string::npos) << shown.dump();

    // Now current: nothing to do.
    auto again = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    // The listing still holds curl at 7.0 with 8.0 available, so this also shows that a pinned
    // package alone doesn't count as something to update.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(again.out).back()["line"], "Everything is up to date.") << again.out;
}

// A cask whose installer package makes Homebrew ask for the password itself (`info` says "Needs admin rights
// yes", as for wireshark) would stop an unattended `update --all` at sudo's prompt: it is skipped with the
// reason, as `update --help` says, and updated with --include-privileged or when named. The cask document is
// what `brew info --json=v2 --installed --cask` prints for a cask with a "pkg" artifact.
TEST_F(UpdateTest, AllSkipsACaskWhoseManagerAsksForThePassword) {
    // The fixture answers only for formulae; this adds the cask listing. The "pkg" artifact is
    // what the privilege check turns on, and `outdated` makes the cask a candidate for --all in
    // the first place.
    brew.on("info --json=v2 --installed --cask",
            {R"({"casks":[{"token":"wireshark","name":["Wireshark"],"version":"4.4.2","installed":"4.4.1",)"
             R"("outdated":true,"artifacts":[{"pkg":["Wireshark.pkg"]}]}]})"});
    // Checks the premise before the updates: if `info` did not see the need for admin rights, the
    // skips below would have no ground.
    auto info = runBinary({"info", "cask:wireshark"}, environment);
    EXPECT_TRUE(text::contains(lineWith(info.out, "Needs admin rights"), "yes")) << info.out;

    // The loop variable is a std::string and not a `const char*`, so that `language == "en"` below
    // compares the text and not two pointers.
    for (const std::string language : {"en", "de"}) {
        environment["BRINDLEWICK_LANG"] = language;
        // --yes answers the confirmation but does not stand in for --include-privileged. A skip is
        // no failure either, hence exit status 0.
        auto all = runBinary({"update", "--all", "-m", "cask", "--yes"}, environment);
        EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
        EXPECT_EQ(lineWith(all.out, "cask:wireshark"),
                  language == "en"
                      ? "  ⎿  – cask:wireshark: needs administrator rights (use --include-privileged)"
                      : "  ⎿  – cask:wireshark: braucht Administratorrechte (--include-privileged verwenden)")
            << all.out;
        EXPECT_TRUE(upgrades().empty());
    }
    // The loop leaves German behind, and the reason in the JSON summary is compared in English.
    environment["BRINDLEWICK_LANG"] = "en";
    // This variable hides the `json` alias until the end of the test, so the expected value below
    // is built with `BrindlewickJSON::parse` and not with `json(...)`.
    auto json = runBinary({"update", "--all", "-m", "cask", "--dry-run", "--json"}, environment);
    // The second raw string needs the delimiter `x` because its text holds a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(ndjsonEvents(json.out).back()["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"cask:wireshark",)"
                                     R"x("reason":"needs administrator rights (use --include-privileged)"}])x"))
        << json.out;

    // Both ways past the skip are tried as dry runs, where the command line is shown and nothing
    // is upgraded.
    auto privileged = runBinary({"update", "--all", "-m", "cask", "--include-privileged", "--dry-run"}, environment);
    EXPECT_TRUE(text::contains(privileged.out, "$ brew upgrade --cask wireshark")) << privileged.out;
    auto named = runBinary({"update", "cask:wireshark", "--dry-run"}, environment);
    EXPECT_TRUE(text::contains(named.out, "$ brew upgrade --cask wireshark")) << named.out;
}

// An action whose journal cannot be written does not start; a history entry or rollback point that cannot be
// written after it is named, and the run does not end with 0.
TEST_F(UpdateTest, NoActionWithoutItsRecords) {
    // Root may write into a folder whatever its permission bits say, so the refusal can only be
    // provoked as an ordinary user.
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    fs::path config = dir / "config";
    // Has to exist before the folder is closed. Opening an existing file needs no write permission
    // on its folder, creating one does; without this file the run could fail at the lock and never
    // reach the journal.
    dir.write("config/action.lock", "");
    // Must come before the ownership change below, which takes the configuration folder alone back
    // from the user; the other way round, this call would hand it over again.
    user.giveTo(dir.path());
    // The configuration folder takes no new file from the user: the journal's cannot be written.
    if (::geteuid() == 0) ASSERT_EQ(::lchown(config.c_str(), 0, 0), 0);
    // Reading and entering the folder stay possible; only creating, renaming and removing entries
    // in it is refused.
    fs::permissions(config, fs::perms(0555));
    auto refused = user.runBinary({"update", "--all", "-m", "brew", "--yes"}, environment);
    // Opened again for the test's own process, which writes into the folder next and runs the
    // second update itself, not through `user`.
    fs::permissions(config, fs::perms(0700));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    // Only the beginning and the end of the message are compared, because the reason in the
    // parentheses between them comes from the system.
    EXPECT_TRUE(text::startsWith(refused.err, "Error: The journal of the running action “" +
                                                  (config / "running-action.json").string() +
                                                  "” could not be written ("))
        << refused.err;
    EXPECT_TRUE(text::endsWith(refused.err, "). Nothing was started.\n")) << refused.err;
    EXPECT_TRUE(upgrades().empty());

    // The journal can be written, the history entry and the rollback point cannot.
    dir.write("config/history", "a file where the history's folder belongs\n");
    // A folder with the lock file's name cannot be opened for writing as a file, so the rollback
    // point fails while the journal beside it can still be written.
    fs::create_directories(config / "previous-versions.json.lock");
    auto unrecorded = runBinary({"update", "--all", "-m", "brew", "--yes", "--json"}, environment);
    EXPECT_EQ(unrecorded.exitCode, 1) << unrecorded.out << unrecorded.err;
    // Unlike the refused run, this one did upgrade: the missing records are found only after the
    // package has changed, so it counts as succeeded although the exit status is 1.
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));
    auto result = ndjsonEvents(unrecorded.out).back();
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:wget"}));
    // The two failures are reported in different places. The rollback point is the single warning
    // in the summary, with the file's name in `packageId` where a package would stand; the history
    // entry is named on standard error.
    ASSERT_EQ(result["summary"]["warnings"].size(), 1u) << result;
    EXPECT_EQ(result["summary"]["warnings"][0]["packageId"], "previous-versions.json");
    EXPECT_TRUE(text::startsWith(result["summary"]["warnings"][0]["reason"].get<std::string>(),
                                 "The file of rollback points “" + (config / "previous-versions.json").string() +
                                     "” could not be written ("))
        << result;
    EXPECT_TRUE(text::contains(unrecorded.err, "⚠ warning: This action is not in the history: ")) << unrecorded.err;
    EXPECT_TRUE(text::contains(unrecorded.err, (config / "history").string())) << unrecorded.err;
}

// With --json the result event carries the process's exit status: an update that succeeded but whose history
// entry could not be written ends with 1, and its result event says 1 too.
TEST_F(UpdateTest, TheResultEventSaysTheExitStatusWhenTheHistoryCannotBeWritten) {
    // Nothing can be created below a path whose parent is a regular file, not even by root, so
    // this test needs no unprivileged user.
    dir.write("config/history", "a file where the history's folder belongs\n");
    auto unrecorded = runBinary({"update", "--all", "-m", "brew", "--yes", "--json"}, environment);
    EXPECT_EQ(unrecorded.exitCode, 1) << unrecorded.out << unrecorded.err;
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));
    auto events = ndjsonEvents(unrecorded.out);
    ASSERT_FALSE(events.empty()) << unrecorded.err;
    EXPECT_EQ(events.back()["type"], "result");
    EXPECT_EQ(events.back()["summary"]["succeeded"], json(Args{"brew:wget"})) << events.back();
    // The lost history entry is not listed here, so a reader of the events learns of it only from
    // the exit status checked next.
    EXPECT_EQ(events.back()["summary"]["warnings"], json::array()) << events.back();
    EXPECT_EQ(events.back()["exitCode"], unrecorded.exitCode) << events.back();
    EXPECT_TRUE(text::startsWith(unrecorded.err, "⚠ warning: This action is not in the history: ")) << unrecorded.err;
}

// Separates two kinds of refusal: a well-formed ID that isn't installed ends with 1 and a result
// event, while arguments that can't be understood end with 64.
TEST_F(UpdateTest, NamedPackagesPinsMissingIDsAndUsageErrors) {
    auto named = runBinary({"update", "brew:wget", "--json"}, environment);
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(upgrades(), (std::vector<Args>{{"upgrade", "--formula", "wget"}}));

    auto missing = runBinary({"update", "brew:nope", "--json"}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    auto refused = ndjsonEvents(missing.out);
    ASSERT_EQ(refused.size(), 1u) << missing.out;
    EXPECT_EQ(refused[0]["type"], "result");
    // The same sentence goes to both outputs, with the prefix "Error: " on standard error only.
    EXPECT_EQ(refused[0]["line"], "brew:nope is not installed.");
    EXPECT_EQ(missing.err, "Error: brew:nope is not installed.\n");

    struct Case {
        Args arguments;
        std::string error;
    };
    // The first three rows break the rule that exactly one of IDs and --all is given; -m alone is
    // neither. `brew:-rf` is refused because a name starting with a dash could be read as an
    // option, and `wget` because it names no manager.
    const Case cases[] = {
        {{"update"}, "Error: Pass package IDs or --all."},
        {{"update", "--all", "brew:wget"}, "Error: Pass package IDs or --all."},
        {{"update", "-m", "brew"}, "Error: Pass package IDs or --all."},
        {{"update", "brew:-rf"},
         "Error: Invalid package ID “brew:-rf”: a name must not start with “-”, hold "
         "control characters or invisible marks or walk a path with “.” or “..”."},
        {{"update", "wget"}, "Error: Invalid package ID “wget”."},
    };
    for (const auto& c : cases) {
        auto usage = runBinary(c.arguments, environment);
        EXPECT_EQ(usage.exitCode, 64) << text::join(c.arguments, " ") << usage.out << usage.err;
        // `rfind` with position 0 can match only at the very start, so `error` is a required
        // beginning and further text may follow it.
        EXPECT_EQ(usage.err.rfind(c.error, 0), 0u) << usage.err;
    }
    // Still the one upgrade from the named update at the top: neither the missing package nor a
    // usage error reached Homebrew.
    EXPECT_EQ(upgrades().size(), 1u);
}

// Goes from the plan through the dry run to the real run. The order matters for the history, which
// must hold one entry at the end.
TEST_F(UpdateTest, UpdateManagersPlanDryRunAndRun) {
    auto plan = runBinary({"update-managers", "-m", "brew", "--plan", "--json"}, environment);
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(BrindlewickJSON::parse(plan.out),
              BrindlewickJSON::parse(
                  R"({"items":[{"manager":"brew","command":"brew update","needsAdmin":false}],"skipped":[]})"));
    EXPECT_EQ(runBinary({"update-managers", "-m", "brew", "--plan"}, environment).out, "Homebrew: brew update\n");

    auto dry = ndjsonEvents(runBinary({"update-managers", "-m", "brew", "--dry-run", "--json"}, environment).out);
    ASSERT_EQ(dry.size(), 3u);
    EXPECT_EQ(dry[2]["summary"]["action"], "tools");
    // The skipped entry carries the manager's own name, since no package is involved.
    EXPECT_EQ(dry[2]["summary"]["skipped"], BrindlewickJSON::parse(R"([{"packageId":"brew","reason":"dry run"}])"));

    // The self-update raises Homebrew's version; the history names both.
    brew.prelude("if [ \"$1\" = update ]; then : > " + shellQuote(upgraded.string()) +
                 "; fi\n"
                 "if [ \"$1\" = --version ]; then if [ -e " +
                 shellQuote(upgraded.string()) +
                 " ]; then echo 'Homebrew 4.5.0'; else echo 'Homebrew 4.4.0'; fi; exit 0; fi");
    // With the prelude in place, `brew update` creates the marker file, and `brew --version` then
    // answers 4.5.0 instead of 4.4.0. The versions read before and after the run therefore differ.
    auto run = runBinary({"update-managers", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    // Neither the plan nor the dry run has left an entry.
    ASSERT_EQ(history["total"], 1);
    std::string id = history["entries"][0]["id"];
    auto shown = runBinary({"history", "show", id, "--json"}, environment).out;
    EXPECT_NE(shown.find("4.4.0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("4.5.0"), std::string::npos) << shown;
}

// npm says a package needs a newer Node.js: the advice installs Node.js through Homebrew where it is not
// there, updates it where Homebrew's is behind ("already installed" would be all an install does), and where
// Homebrew's is current already, an update would do nothing: the older Node.js npm ran comes first, so the
// advice links Homebrew's, or finds the other one in PATH.
TEST_F(UpdateTest, TheNodeAdviceIsWhatActsOnTheNodeThatIsInstalled) {
    FakeProgram npm{dir / "bin", "npm"};
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{"typescript":{"version":"5.0.0"}}})"});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    // npm ends `outdated` with 1 when it finds something outdated, so the fake does too; that
    // status must not be taken for a failed check.
    npm.on("outdated --global --json",
           {R"({"typescript":{"current":"5.0.0","wanted":"5.4.5","latest":"5.4.5"}})", "", 1});
    // Whatever npm call has no answer above fails like this, the update of typescript among them.
    // The complaint about the engine (node >=20 required, v16.0.0 running) is what the advice is
    // drawn from.
    npm.otherwise({"",
                   "npm WARN EBADENGINE Unsupported engine {\n"
                   "npm WARN EBADENGINE   package: 'typescript@5.4.5',\n"
                   "npm WARN EBADENGINE   required: { node: '>=20' },\n"
                   "npm WARN EBADENGINE   current: { node: 'v16.0.0', npm: '10.2.0' }\n"
                   "npm WARN EBADENGINE }\n"
                   "npm ERR! engine failure\n",
                   1});
    // Runs the failing update anew and returns the first warning's remedy, or null if there is
    // none. `environment` is captured by reference, so a language set later applies. The check
    // inside is an EXPECT because an ASSERT can't be used in a function that returns a value.
    auto remedyOf = [&] {
        auto run = runBinary({"update", "--all", "-m", "npm", "--yes", "--json"}, environment);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        json warnings = ndjsonEvents(run.out).back()["summary"]["warnings"];
        return warnings.empty() ? json() : warnings[0]["remedy"];
    };
    // Both listings are the same, so what Homebrew holds stays as given whether or not an upgrade
    // runs. The fixture's curl and wget are no longer listed from here on.
    auto homebrewHas = [&](const std::string& node) {
        std::string formulae = "{\"formulae\":[" + node + "]}";
        answerFormulaeUntil(brew, "upgrade", upgraded, formulae, formulae);
    };
    auto remedy = [](const std::string& kind, const std::string& title, const std::string& command) {
        return json{{"kind", kind}, {"title", title}, {"packageId", "brew:node"}, {"commands", json::array({command})}};
    };
    // The fixture lists only curl and wget, so Homebrew's Node.js counts as not installed.
    EXPECT_EQ(remedyOf(), remedy("install", "Install a current Node.js (Homebrew)", "brindlewick install brew:node"));

    // 22.0.0 against 22.1.0 makes node outdated, so the advice changes from installing to
    // updating.
    homebrewHas(formula("node", "22.0.0", "22.1.0"));
    EXPECT_EQ(remedyOf(), remedy("manual", "Update Node.js (Homebrew)", "brindlewick update brew:node"));
    // Kept to switch back to English later, as `remedyOf` is compared with English titles.
    auto englishEnvironment = environment;
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"update", "--all", "-m", "npm", "--yes"}, environment);
    EXPECT_TRUE(text::contains(german.out, "→ Node.js aktualisieren (Homebrew): brindlewick update brew:node"))
        << german.out;

    // Current already: never `update`, which would find nothing to do.
    homebrewHas(formula("node", "22.1.0", "22.1.0"));
    // `formula` writes no "linked_keg" field, and its absence is what marks node as installed but
    // not linked.
    auto unlinked = runBinary({"update", "--all", "-m", "npm", "--yes"}, environment);
    EXPECT_TRUE(text::contains(unlinked.out, "→ Node.js von Homebrew ist aktuell, aber nicht verlinkt – verlinken: "
                                             "brindlewick link brew:node"))
        << unlinked.out;
    EXPECT_FALSE(text::contains(unlinked.out, "brindlewick update brew:node")) << unlinked.out;
    environment = englishEnvironment;
    EXPECT_EQ(remedyOf(),
              remedy("manual", "Homebrew's Node.js is current but not linked – link it", "brindlewick link brew:node"));
    std::string linked = formula("node", "22.1.0", "22.1.0");
    // Inserting at size minus one puts the field before the object's closing brace: the text then
    // ends in `}],"linked_keg":"22.1.0"}` and stays valid JSON.
    linked.insert(linked.size() - 1, R"(,"linked_keg":"22.1.0")");
    homebrewHas(linked);
    // Homebrew's node is current and linked, yet npm reported v16.0.0, so another node must come
    // earlier in PATH. The command is `conflicts`, though `packageId` is still brew:node.
    EXPECT_EQ(remedyOf(),
              remedy("manual", "Homebrew's Node.js is current – find the older node that comes first in PATH",
                     "brindlewick conflicts"));
    environment["BRINDLEWICK_LANG"] = "de";
    auto first = runBinary({"update", "--all", "-m", "npm", "--yes"}, environment);
    EXPECT_TRUE(text::contains(first.out, "→ Node.js von Homebrew ist aktuell – das ältere node suchen, das im PATH "
                                          "zuerst kommt: brindlewick conflicts"))
        << first.out;
}

// The remedy's help says what the remedies of a too old runtime do: install, update, link or find.
TEST(RemedyCommand, TheHelpSaysWhatTheRuntimeAdviceDoes) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"en",
         {"`brindlewick install brew:<name>` where Homebrew's is not installed",
          "`brindlewick update brew:<name>` where it is installed but not current",
          "`brindlewick link brew:<name>` (not linked) or `brindlewick conflicts` (an older one comes first in PATH)"}},
        {"de",
         {"`brindlewick install brew:<name>`, wo das von Homebrew nicht installiert ist",
          "`brindlewick update brew:<name>`, wo es installiert, aber nicht aktuell ist",
          "`brindlewick link brew:<name>` (nicht verlinkt) oder `brindlewick conflicts` (ein älteres kommt im PATH "
          "zuerst)"}},
    };
    for (const auto& [language, parts] : cases) {
        environment["BRINDLEWICK_LANG"] = language;
        // Wide enough that the phrases, some of them about a hundred characters long, are not
        // broken over two lines, where the search would miss them.
        environment["COLUMNS"] = "400";
        auto help = runBinary({"remedy", "--help"}, environment);
        ASSERT_EQ(help.exitCode, 0) << help.err;
        for (const auto& part : parts) EXPECT_TRUE(text::contains(help.out, part)) << part << "\n" << help.out;
        EXPECT_FALSE(text::contains(help.out, "come with")) << help.out;
    }
}

TEST(UpdateCommands, PlanTextDropsOnlyALeadingSudo) {
    EXPECT_EQ(UpdateCommands::planCommandText("sudo /opt/local/bin/port selfupdate"), "/opt/local/bin/port selfupdate");
    // Here `sudo` stands inside a quoted argument and as a later word, so the text must come back
    // unchanged.
    EXPECT_EQ(UpdateCommands::planCommandText("/x/tool 'sudo x' sudo y"), "/x/tool 'sudo x' sudo y");
}

// What an install or update claims is checked by listing again: a formula that `brew install` did not add, or
// one that `brew upgrade` left at its version, is a failure with its reason, and the history records no change
// that did not happen.
TEST(ListedAfterwards, AnInstallOrUpdateThatChangedNothingIsAFailure) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    std::string listing = "{\"formulae\":[" + formula("wget", "1.0", "2.0") + "]}";
    // The same listing before and after: the fake Homebrew takes the upgrade and wget stays at
    // 1.0.
    answerFormulaeUntil(brew, "upgrade", dir / "upgraded", listing, listing);
    brew.on("--version", {"Homebrew 4.4.0\n"});
    auto warnings = [](const RunResult& run) {
        Args lines;
        for (const auto& event : ndjsonEvents(run.out))
            if (event["type"] == "warning") lines.push_back(event["line"]);
        return lines;
    };

    auto update = runBinary({"update", "--all", "-m", "brew", "--json"}, environment);
    EXPECT_EQ(update.exitCode, 1) << update.out << update.err;
    // The upgrade was really called once, so the failure comes from the comparison afterwards and
    // not from a run that never started.
    EXPECT_EQ(callsOf(brew, "upgrade").size(), 1u);
    auto updated = ndjsonEvents(update.out).back();
    EXPECT_EQ(updated["summary"]["succeeded"], json::array()) << updated;
    EXPECT_EQ(updated["summary"]["failed"], json(Args{"brew:wget"})) << updated;
    // Comparing the whole list also rules out further warnings.
    EXPECT_EQ(warnings(update), Args{"brew:wget: still at 1.0 after the update"}) << update.out;

    // The listing holds only wget, so `y` is missing before the install and after it.
    auto install = runBinary({"install", "brew:y", "--yes", "--json"}, environment);
    EXPECT_EQ(install.exitCode, 1) << install.out << install.err;
    EXPECT_EQ(callsOf(brew, "install").size(), 1u) << install.out;
    auto installed = ndjsonEvents(install.out).back();
    EXPECT_EQ(installed["summary"]["failed"], json(Args{"brew:y"})) << installed;
    EXPECT_EQ(warnings(install), Args{"brew:y: not installed after the install"}) << install.out;

    // Neither run changed a version, so neither records a change ("1.0 → 1.0", "– → –").
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    // Failed actions are recorded too, one entry for each run; only their lists of changes are
    // empty.
    ASSERT_EQ(history["total"], 2) << history;
    for (const auto& entry : history["entries"]) {
        auto shown = BrindlewickJSON::parse(
            runBinary({"history", "show", entry["id"].get<std::string>(), "--json"}, environment).out);
        EXPECT_EQ(shown["entry"]["changes"], json::array()) << shown.dump();
    }
}
