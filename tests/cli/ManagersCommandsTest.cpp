// The `managers` commands through the built binary: `managers list` and `managers instances` against the
// real programs of this machine (npm, node, the system's Python and pyenv's, linked into a temporary home
// folder), `managers install` with a fake Homebrew and, through the test driver, with fake installer
// programs and GitHub on a loopback server, `managers remove` of pipx and of MacPorts' start-up lines.
#include <stdexcept>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "cli/ManagersCommands.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Reads the whole file through stream iterators in one go. A file that cannot be opened gives an
// empty string and no exception, so a comparison with the expected content fails in the test
// itself.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first line of a program's standard output, trimmed.
std::string firstLine(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment) {
    // The command must hold at least the program's path: `front()` is the program and everything
    // after it becomes its arguments.
    auto result = runProgram(command.front(), Args(command.begin() + 1, command.end()), environment);
    // Standard output comes first and standard error is joined to it, so a program that prints its
    // version only on standard error still yields a line.
    auto lines = text::splitLines(result.out + result.err);
    // A program that prints nothing gives an empty string. Callers that cut a prefix off the
    // result, such as the `v` of node's version, count on a line being there.
    return lines.empty() ? "" : text::trimmed(lines.front());
}

// The lines of every event of one type.
Args eventLines(const std::string& out, const std::string& type) {
    Args lines;
    // The event is const, and `operator[]` on const JSON cannot add a missing key. So each event
    // needs a `type` and each one of the wanted type a `line` key. A `line` that is null or not a
    // string is left out of the result.
    for (const auto& event : ndjsonEvents(out))
        if (event["type"] == type && event["line"].is_string()) lines.push_back(event["line"]);
    return lines;
}

// A Homebrew that is installed and logs what it is asked to install.
struct FakeHomebrew {
    FakeProgram brew;
    explicit FakeHomebrew(const TempDir& dir) : brew(dir / "bin", "brew") {
        // The three values of an answer are standard output, standard error and the exit code.
        // Further calls, such as `install`, are only logged as far as the tests look at them.
        brew.on("--version", {"Homebrew 4.4.0\n", "", 0});
    }
    // Picks the `install` calls out of the fake's log and joins the arguments of each with spaces,
    // so a test compares with a plain string such as `install --formula pipx`. Version queries are
    // dropped, which lets an empty result mean that nothing was installed.
    Args installs() const {
        Args calls;
        // A call without arguments is logged as an empty list, so its size is checked before its
        // first argument is read.
        for (const auto& call : brew.calls())
            if (!call.empty() && call[0] == "install") calls.push_back(text::join(call, " "));
        return calls;
    }
};

} // namespace

// --- managers list -----------------------------------------------------------------------------------------

TEST(ManagersList, ShowsThisMachinesManagersAndWhatCanBeInstalled) {
    auto programs = realPrograms({"npm"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    // This points into `programs`, which therefore has to live as long as the pointer is used.
    auto npm = &programs["npm"];
    TempDir dir;
    auto environment = isolatedEnvironment(dir);

    auto listed = runBinary({"managers", "list", "--json"}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    json statuses = BrindlewickJSON::parse(listed.out);
    ASSERT_TRUE(statuses.is_array());
    // The count and the two kinds at the ends pin the size and the order of the list. A new
    // manager kind changes this number, the last index below and the least number of table lines
    // further down.
    ASSERT_EQ(statuses.size(), 33u);
    EXPECT_EQ(statuses[0]["kind"], "brew");
    EXPECT_EQ(statuses[32]["kind"], "docker");
    // Filled in the order of the statuses and later compared word for word with the install hint,
    // so the test also requires the hint to name the managers in list order.
    Args missingInstallable;
    // The kinds that `managers install` can be pointed to. Others in the list, such as `docker`,
    // may be missing from the machine as well but must not appear in the install hint.
    const std::set<std::string> installable = {
        "brew",     "port",   "npm",  "pnpm",     "yarn", "bun",   "deno", "pip", "pipx", "uv",   "cargo", "go",
        "composer", "dotnet", "cpan", "luarocks", "opam", "conda", "pixi", "gh",  "krew", "helm", "mas"};
    for (const auto& status : statuses) {
        if (status["kind"] == "npm") {
            EXPECT_TRUE(status["available"].get<bool>());
            // The expected version is what npm itself prints when it is run directly. That run
            // gets its own copy of the environment, because the search path of the tool's later
            // runs must stay as it was.
            auto withSystem = environment;
            withSystem["PATH"] = programs.path();
            EXPECT_EQ(status["version"], firstLine({npm->string(), "--version"}, withSystem));
        }
        // A manager that is not there is reported with `available` false. It is not an error, so
        // this holds for the missing ones too.
        EXPECT_TRUE(status["error"].is_null()) << status.dump();
        if (!status["available"].get<bool>() && installable.count(status["kind"]))
            missingInstallable.push_back(status["kind"]);
    }
    // The table below is expected to end with the install hint, which needs at least one missing
    // manager to name.
    ASSERT_FALSE(missingInstallable.empty());

    // `managers` alone is `managers list`.
    auto alone = runBinary({"managers", "--json", "--compact"}, environment);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    json again = BrindlewickJSON::parse(alone.out);
    ASSERT_EQ(again.size(), statuses.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i]["kind"], statuses[i]["kind"]);
        EXPECT_EQ(again[i]["available"], statuses[i]["available"]);
        EXPECT_EQ(again[i]["version"], statuses[i]["version"]);
    }
    // `--compact` puts the whole document on a single line.
    EXPECT_EQ(text::splitLines(alone.out).size(), 1u);

    for (const char* language : {"en", "de"}) {
        environment["BRINDLEWICK_LANG"] = language;
        auto table = runBinary({"managers"}, environment);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        Args lines = text::splitLines(table.out);
        // One header line, 33 managers and the closing hint make 35, and empty lines may come on
        // top of that.
        ASSERT_GE(lines.size(), 35u) << table.out;
        bool german = std::string(language) == "de";
        EXPECT_TRUE(text::startsWith(lines[0], "MANAGER") || text::startsWith(lines[0], "Manager")) << lines[0];
        EXPECT_EQ(lines.back(), (german ? "Fehlende installieren mit: brindlewick managers install "
                                        : "Install missing ones with: brindlewick managers install ") +
                                    text::join(missingInstallable, " "));
        // No newest release was asked for: no update hint.
        EXPECT_FALSE(text::contains(table.out, "update-managers")) << table.out;
        // Stays empty if no row starts with `npm`, and then the check for `ok` below fails. If
        // several rows did, the last one would be kept.
        std::string npmRow;
        for (const auto& line : lines)
            if (text::startsWith(line, "npm")) npmRow = line;
        EXPECT_TRUE(text::contains(npmRow, "ok")) << npmRow;
        EXPECT_TRUE(text::contains(table.out, german ? "fehlt" : "missing"));
    }
}

// With --latest the newest releases are looked up (here: PyPI on a loopback server) and the managers behind
// them are named in the update hint, after an empty line.
TEST(ManagersList, NamesTheManagersBehindTheirNewestRelease) {
    TempDir dir;
    TestContext test(dir);
    LoopbackServer server;
    // Lookups of the newest release go to the loopback server under this key, which also lets the
    // test see from the server's log whether any lookup took place.
    test.context.endpoints["pypi"] = server.base();
    server.answer("/pypi/uv/json", R"({"info":{"version":"0.5.1"}})");
    FakeProgram uv(dir / "bin", "uv");
    uv.on("--version", {"uv 0.4.0\n", "", 0});
    // Answers every call that has no answer of its own with empty output and exit code 0, so only
    // the version query says anything about this uv.
    uv.otherwise({"", "", 0});
    FakeProgram pip(dir / "bin", "pip3");
    pip.on("--version", {"pip 24.0 from /x/site-packages/pip (python 3.12)\n", "", 0});
    test.context.environment.set("NO_COLOR", "1");

    ASSERT_EQ(runBrindlewick(test.context, {"managers", "list"}), 0) << test.err.str();
    EXPECT_FALSE(text::contains(test.out.str(), "update-managers")) << test.out.str();
    // Without `--latest` not a single request may be sent, which is why the list shows no update
    // hint even though the fake uv is older than the release on the server.
    EXPECT_TRUE(server.targets().empty());

    // The in-process runs all write to the same stream. It is emptied before each run so that the
    // checks see that run's output alone.
    test.out.str("");
    ASSERT_EQ(runBrindlewick(test.context, {"managers", "list", "--latest"}), 0) << test.err.str();
    Args lines = text::splitLines(test.out.str());
    // The next checks count from the end, and the sizes are unsigned: with fewer than three lines
    // the subtraction would wrap around to a huge index.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "Update with: brindlewick update-managers -m uv");
    EXPECT_TRUE(
        text::startsWith(lines.back(), "Install missing ones with: brindlewick managers install brew port npm "))
        << lines.back();
    // The spaces on both sides matter: `pipx` is missing here and rightly named, and a search for
    // plain `pip` would find it. `cask` and `gem` further down must be absent although neither has
    // a fake program, because they are not offered for installation.
    EXPECT_FALSE(text::contains(lines.back(), " pip ")) << lines.back();
    EXPECT_FALSE(text::contains(lines.back(), " uv ")) << lines.back();
    EXPECT_FALSE(text::contains(lines.back(), "cask")) << lines.back();
    EXPECT_FALSE(text::contains(lines.back(), "gem")) << lines.back();

    test.out.str("");
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    ASSERT_EQ(runBrindlewick(test.context, {"managers", "list", "--latest"}), 0);
    EXPECT_TRUE(text::contains(test.out.str(), "\nAktualisieren mit: brindlewick update-managers -m uv\n"))
        << test.out.str();

    // With --json only the statuses, whatever the hints would say.
    test.out.str("");
    ASSERT_EQ(runBrindlewick(test.context, {"managers", "list", "--latest", "--json"}), 0);
    json statuses = BrindlewickJSON::parse(test.out.str());
    for (const auto& status : statuses) {
        if (status["kind"] == "uv") {
            EXPECT_EQ(status["latestVersion"], "0.5.1");
        }
    }
    // The language override is static state of L10n, shared by all tests of this process. It is
    // cleared here so that German does not carry over into the tests that follow.
    L10n::setOverride(std::nullopt);
}

// Each manager behind its newest release is named after the command that updates it, as update-managers plans
// it: uv as it stands (and the printed command does update it), MacPorts only with --include-privileged, and
// Cargo, whose rustup Homebrew installed, by no command of update-managers at all, with the reason that
// command gives.
TEST(ManagersList, PointsEachManagerBehindItsReleaseToWhatUpdatesIt) {
    TempDir dir;
    LoopbackServer server;
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_pypi"] = server.base();
    environment["BRINDLEWICK_TEST_ENDPOINT_github"] = server.base();
    server.answer("/pypi/uv/json", R"({"info":{"version":"0.5.1"}})");
    server.answer("/repos/macports/macports-base/releases/latest", R"({"tag_name":"v2.10.1"})");
    // uv is 0.5.1 once `uv self update` ran.
    FakeProgram uv(dir / "bin", "uv");
    // Each call of the fake is a process of its own, so the fact that the update ran is kept in a
    // marker file. Its path is quoted because it is pasted into shell code.
    std::string updated = shellQuote((dir / "uv-updated").string());
    // The prelude runs before the fixed answers. `self update` creates the marker and exits.
    // `--version` answers 0.5.1 once the marker exists, and until then falls through to the fixed
    // answer 0.4.0 below.
    uv.prelude("if [ \"$1 $2\" = 'self update' ]; then : > " + updated +
               "; exit 0; fi\n"
               "if [ \"$1\" = --version ] && [ -e " +
               updated + " ]; then echo 'uv 0.5.1'; exit 0; fi");
    uv.on("--version", {"uv 0.4.0\n", "", 0});
    FakeProgram port(dir / "bin", "port");
    // With the tag `v2.10.1` on the server this also checks how versions are compared: 2.9.3 is
    // older than 2.10.1 by number, while as plain text `2.10.1` would sort before `2.9.3`.
    port.on("version", {"Version: 2.9.3\n", "", 0});
    FakeProgram cargo(dir / "bin", "cargo");
    cargo.on("--version", {"cargo 1.80.0 (376290515 2024-07-16)\n", "", 0});
    // The program lies in a `Cellar` folder and is reached through a link in `bin`. That is the
    // layout of a Homebrew installation, and it is what lets the expected hint say that Homebrew
    // installed it.
    FakeProgram rustup(dir / "Cellar/rustup/1.27.1/bin", "rustup");
    rustup.on("check", {"stable-aarch64-apple-darwin - Update available : 1.80.0 (051478957 2024-07-21) -> "
                        "1.81.0 (eeb90cda1 2024-09-04)\n",
                        "", 0});
    fs::create_symlink(rustup.path(), dir / "bin/rustup");

    // The hint lines: after the one empty line, before the install hint.
    auto hint = [&](const std::string& language) {
        // The lambda changes the shared environment and leaves the language set, so the English
        // comparisons after the German call need it put back first.
        environment["BRINDLEWICK_LANG"] = language;
        auto listed = runConfined({"managers", "list", "--latest"}, environment);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        Args lines = text::splitLines(listed.out);
        auto blank = std::find(lines.begin(), lines.end(), "");
        EXPECT_NE(blank, lines.end()) << listed.out;
        // Without this return the range below would run backwards: when the empty line is the last
        // one, its successor is the end, which lies behind `lines.end() - 1`.
        if (blank == lines.end() || blank + 1 == lines.end()) return Args{};
        // Leaves out the last line, which is the install hint, and so returns exactly the lines
        // that tell how to update.
        return Args(blank + 1, lines.end() - 1);
    };
    const Args english = hint("en");
    // The parentheses around `Args{...}` are needed: the preprocessor does not treat braces as a
    // group and would split the list at its commas into several macro arguments.
    EXPECT_EQ(english, (Args{"Update with: brindlewick update-managers -m uv",
                             "Update with: brindlewick update-managers --include-privileged -m port",
                             "Cargo: installed by Homebrew – it is updated with brew (Update All)"}));
    EXPECT_EQ(hint("de"), (Args{"Aktualisieren mit: brindlewick update-managers -m uv",
                                "Aktualisieren mit: brindlewick update-managers --include-privileged -m port",
                                "Cargo: von Homebrew installiert – wird mit brew aktualisiert (Alle aktualisieren)"}));
    environment["BRINDLEWICK_LANG"] = "en";

    // update-managers plans MacPorts only with --include-privileged, Cargo not at all.
    auto plan = runConfined({"update-managers", "--plan"}, environment);
    // The plan and the hints must agree: the manager that can be updated comes as a command, the
    // other two as lines starting with a dash and their reason. MacPorts moves to the commands
    // once `--include-privileged` is given.
    EXPECT_EQ(plan.out, "uv tool: uv self update\n"
                        "– port: needs administrator rights (use --include-privileged)\n"
                        "– cargo: installed by Homebrew – it is updated with brew (Update All)\n");
    auto privileged = runConfined({"update-managers", "--include-privileged", "--plan"}, environment);
    EXPECT_TRUE(text::contains(privileged.out, "MacPorts: port selfupdate  (administrator rights)\n"))
        << privileged.out;

    // The printed command, run as pasted, updates uv and leaves the others alone.
    ASSERT_FALSE(english.empty());
    std::string line = english.front();
    // Cuts off everything up to and including the first colon and space. `Update with: brindlewick
    // update-managers -m uv` has its colon at index 11, so the command starts at index 13 with
    // `brindlewick`.
    std::string command = line.substr(line.find(": ") + 2);
    auto run = runConfined(pastedArguments(command, environment), environment);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The whole list is compared, so a second `self update` would fail the test just like a
    // missing one.
    EXPECT_EQ(callsOf(uv, "self"), (std::vector<Args>{{"self", "update"}}));
    EXPECT_TRUE(callsOf(port, "selfupdate").empty());
    EXPECT_TRUE(callsOf(rustup, "update").empty());
    // The marker file now exists and the fake uv answers 0.5.1, the same as the newest release.
    // Its hint must disappear while the other two stay as they were.
    Args after = hint("en");
    EXPECT_EQ(after, (Args{"Update with: brindlewick update-managers --include-privileged -m port",
                           "Cargo: installed by Homebrew – it is updated with brew (Update All)"}));
}

// --- managers install --------------------------------------------------------------------------------------

TEST(ManagersInstall, ChecksItsArgumentsBeforeAnythingRuns) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto none = runBinary({"managers", "install"}, environment);
    // 64 is the exit code for wrong usage. The cases below give it as well for a name that is no
    // manager and for `brew`, which can be installed with this tool but is not accepted by
    // `managers remove`.
    EXPECT_EQ(none.exitCode, 64);
    EXPECT_TRUE(text::startsWith(none.err, "Error: Name at least one manager.\n")) << none.err;
    environment["BRINDLEWICK_LANG"] = "de";
    EXPECT_TRUE(text::startsWith(runBinary({"managers", "install"}, environment).err,
                                 "Error: Mindestens einen Manager angeben.\n"));
    EXPECT_EQ(runBinary({"managers", "install", "python"}, environment).exitCode, 64);
    EXPECT_EQ(runBinary({"managers", "remove", "brew"}, environment).exitCode, 64);
    EXPECT_EQ(runBinary({"managers", "instances", "-m", "python"}, environment).exitCode, 64);
}

// Compares the JSON plan byte for byte, with and without flags that would matter for a real run.
// The fake Homebrew's log and the missing history folder then show that planning left no trace.
TEST(ManagersInstall, PrintsThePlanAsOneObjectWithoutDoingAnything) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeHomebrew homebrew(dir);
    // Three managers are asked for and each lands in one place: pipx becomes a command, gem is
    // skipped with advice, and cask is reported under `brew` as already installed, because
    // Homebrew itself provides it.
    const std::string document =
        R"({"items":[{"command":"brew install --formula pipx","manager":"pipx","needsAdmin":false}],)"
        R"("skipped":[{"packageId":"gem","reason":"comes with macOS – for a newer Ruby install the formula ruby"},)"
        R"({"packageId":"brew","reason":"already installed"}]})"
        "\n";
    // `--plan` wins over `--yes` and `--dry-run`: each combination must print the same document
    // and run nothing.
    for (const Args& extra : {Args{}, Args{"--yes"}, Args{"--dry-run", "--yes"}}) {
        Args arguments = {"managers", "install", "pipx", "gem", "cask", "--plan", "--json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto plan = runBinary(arguments, environment);
        EXPECT_EQ(plan.exitCode, 0) << plan.err;
        EXPECT_EQ(plan.out, document);
    }
    // This variable hides the namespace `text` as a plain name only. In front of `::` the compiler
    // looks for namespaces and types alone, so calls such as `text::contains` still work where a
    // result is called `text`.
    auto text = runBinary({"managers", "install", "pipx", "gem", "--plan"}, environment);
    EXPECT_EQ(text.out, "pipx: brew install --formula pipx\n– gem: comes with macOS – for a newer Ruby "
                        "install the formula ruby\n");
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"managers", "install", "pipx", "brew", "--plan"}, environment);
    EXPECT_EQ(german.out, "pipx: brew install --formula pipx\n– brew: bereits installiert\n");
    EXPECT_TRUE(homebrew.installs().empty());
    // The history is written for runs that did something, so a plan must not even create its
    // folder.
    EXPECT_FALSE(fs::exists(dir / "config/history"));
}

// Goes through the ways a run can end, in order: refused for lack of confirmation, dry run,
// nothing but skipped managers, and finally a real installation. The fake's log runs through all
// of them, so the order of the steps matters for the checks on it.
TEST(ManagersInstall, InstallsAFormulaAfterConfirmationOnly) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeHomebrew homebrew(dir);

    // Nothing to confirm on a terminal that is not there: exit code 3, nothing installed.
    auto unconfirmed = runBinary({"managers", "install", "pipx"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3) << unconfirmed.out << unconfirmed.err;
    EXPECT_TRUE(text::contains(unconfirmed.err, "Confirmation required: pass --yes.")) << unconfirmed.err;
    auto unconfirmedJSON = runBinary({"managers", "install", "pipx", "--json"}, environment);
    EXPECT_EQ(unconfirmedJSON.exitCode, 3);
    auto events = ndjsonEvents(unconfirmedJSON.out);
    // Exactly a warning and a result: without confirmation no progress event may come, since
    // nothing was begun. The size is asserted first because both events are then read by index.
    ASSERT_EQ(events.size(), 2u) << unconfirmedJSON.out;
    EXPECT_EQ(events[0]["type"], "warning");
    EXPECT_EQ(events[0]["line"], "Confirmation required: pass --yes.");
    EXPECT_EQ(events[1]["type"], "result");
    EXPECT_EQ(events[1]["exitCode"], 3);
    // A manager that was not confirmed counts as skipped and not as failed, although the exit code
    // of the run is 3.
    EXPECT_EQ(events[1]["summary"]["skipped"][0]["reason"], "not confirmed");
    EXPECT_TRUE(homebrew.installs().empty());

    // A dry run shows the command and asks nothing.
    auto dry = runBinary({"managers", "install", "pipx", "--dry-run"}, environment);
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(text::startsWith(dry.out, "⏺ Installing pipx (formula pipx)\n  ⎿  $ brew install --formula pipx\n"))
        << dry.out;
    // A dry run has something to install and merely does not do it, so it must not end with the
    // message for an empty plan.
    EXPECT_FALSE(text::contains(dry.out, "Nothing to install.")) << dry.out;
    environment["BRINDLEWICK_LANG"] = "de";
    auto dryGerman = runBinary({"managers", "install", "pipx", "--dry-run", "--json"}, environment);
    // The texts inside the JSON events follow the chosen language, as does the reason `Probelauf`
    // in the summary. The command line itself is the same in every language.
    EXPECT_EQ(eventLines(dryGerman.out, "progress"),
              (Args{"Installiere pipx (Formel pipx)", "$ brew install --formula pipx"}));
    EXPECT_EQ(ndjsonEvents(dryGerman.out).back()["summary"]["skipped"][0]["reason"], "Probelauf");
    environment["BRINDLEWICK_LANG"] = "en";
    EXPECT_TRUE(homebrew.installs().empty());

    // Only skipped managers: "Nothing to install.", exit code 0.
    auto gem = runBinary({"managers", "install", "gem", "--json"}, environment);
    // With an empty plan there is nothing to confirm, so the run ends with 0 even though `--yes`
    // is missing.
    EXPECT_EQ(gem.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(gem.out).back()["line"], "Nothing to install.");

    auto installed = runBinary({"managers", "install", "pipx", "--yes", "--json"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    // The log covers all runs of this test, so the single entry also shows that the refused runs
    // and the dry runs never called `brew install`.
    EXPECT_EQ(homebrew.installs(), Args{"install --formula pipx"});
    // Taken as a copy: the list of events is a temporary that is gone at the end of this
    // statement, and a reference to its last element would dangle.
    json result = ndjsonEvents(installed.out).back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["summary"]["action"], "tools");
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"pipx"}));
    auto history = runBinary({"history", "--json"}, environment);
    EXPECT_TRUE(text::contains(history.out, "\"tools\"")) << history.out;
}

// Homebrew from its installer package, through the test driver whose pkgutil, installer, xcode-select and
// GitHub are fakes: only a package signed by Homebrew's own team is handed to the installer.
TEST(ManagersInstall, InstallsHomebrewFromItsPackageOnlyWhenSignedByItsTeam) {
    TempDir dir;
    LoopbackServer server;
    auto environment = isolatedEnvironment(dir);
    FakeProgram xcodeSelect(dir / "fake", "xcode-select");
    // The Command Line Tools are reported as present, so the plan below holds no step for them.
    xcodeSelect.on("-p", {"/Library/Developer/CommandLineTools\n", "", 0});
    FakeProgram pkgutil(dir / "fake", "pkgutil");
    // The same signature is reported for whatever package is checked. The team is the code in
    // parentheses after the signer's name, so the two runs below differ only in the team the
    // driver is told to expect.
    pkgutil.otherwise({"Package \"Homebrew-4.4.0.pkg\":\n"
                       "   Status: signed by a developer certificate issued by Apple for distribution\n"
                       "   Notarization: trusted by the Apple notary service\n"
                       "    1. Developer ID Installer: Homebrew Vendor (ABCDE12345)\n",
                       "", 0});
    FakeProgram installer(dir / "fake", "installer");
    FakeProgram sudo(dir / "fake", "sudo");
    // Stands in for sudo without asking for a password: `-v` and `-n` succeed at once. Otherwise
    // everything up to and including `--` is dropped and the rest is executed. `sudo <options> --
    // installer -pkg X` thus runs the fake installer, which logs its arguments.
    sudo.prelude("if [ \"$1\" = -v ] || [ \"$1\" = -n ]; then exit 0; fi\n"
                 "while [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
    // The download address in the release points back to the loopback server, so the package is
    // fetched from there as well.
    server.answer("/repos/Homebrew/brew/releases/latest",
                  R"({"tag_name":"4.4.0","assets":[{"name":"Homebrew-4.4.0.pkg","browser_download_url":")" +
                      server.base() + R"(/dl/Homebrew-4.4.0.pkg"}]})");
    server.answer("/dl/Homebrew-4.4.0.pkg", "package bytes");
    environment["BRINDLEWICK_TEST_XCODE_SELECT"] = xcodeSelect.path().string();
    environment["BRINDLEWICK_TEST_PKGUTIL"] = pkgutil.path().string();
    environment["BRINDLEWICK_TEST_INSTALLER"] = installer.path().string();
    environment["BRINDLEWICK_TEST_SUDO"] = sudo.path().string();
    environment["BRINDLEWICK_TEST_ENDPOINT_github"] = server.base();
    environment["BRINDLEWICK_AUTH"] = "terminal";
    // The test driver takes the place of the normal program here, since it is the one that reads
    // the paths of the fake system programs from the variables above.
    const fs::path driver = BRINDLEWICK_ENGINE_DRIVER;

    // The plan: the Command Line Tools are there, Homebrew is not; MacPorts' package name is a pattern.
    auto plan = runProgram(driver, {"managers", "install", "port", "pipx", "--plan"}, environment);
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    Args planLines = text::splitLines(plan.out);
    // Only two managers are asked for but three lines come: pipx is installed with `brew`, which
    // is missing, so Homebrew is planned as well and comes before everything that needs it.
    ASSERT_EQ(planLines.size(), 3u) << plan.out;
    EXPECT_EQ(planLines[0], "Homebrew: installer -pkg Homebrew.pkg -target /  (administrator rights)");
    // Only the start and the end of this line are compared, because the part of the package name
    // between them is not fixed in this test.
    EXPECT_TRUE(text::startsWith(planLines[1], "MacPorts: installer -pkg MacPorts-<version>-")) << planLines[1];
    EXPECT_TRUE(text::endsWith(planLines[1], ".pkg -target /  (administrator rights)")) << planLines[1];
    EXPECT_EQ(planLines[2], "pipx: brew install --formula pipx");
    // Planning alone must not contact the server, neither for the release nor for the package.
    EXPECT_TRUE(server.targets().empty());

    environment["BRINDLEWICK_TEST_HOMEBREW_TEAM"] = "ZZZZZ99999";
    auto refused = runProgram(driver, {"managers", "install", "brew", "--yes", "--json"}, environment);
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    // The signature is checked before the package is handed over, so a refusal must leave the
    // installer's log empty. A message alone would not prove that.
    EXPECT_TRUE(installer.calls().empty());
    EXPECT_EQ(ndjsonEvents(refused.out).back()["summary"]["failed"], json(Args{"brew"}));
    EXPECT_EQ(eventLines(refused.out, "stderr"),
              Args{"Homebrew-4.4.0.pkg is signed by Homebrew Vendor (ABCDE12345), not by Homebrew's team ZZZZZ99999 "
                   "– not installed."});

    environment["BRINDLEWICK_TEST_HOMEBREW_TEAM"] = "ABCDE12345";
    auto installed = runProgram(driver, {"managers", "install", "brew", "--yes"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    // Stops the test here if the installation failed, since the lines below read the installer's
    // first call by index.
    ASSERT_EQ(installed.exitCode, 0);
    ASSERT_EQ(installer.calls().size(), 1u);
    // The arguments are `-pkg`, the path, `-target` and `/`, so index 1 is the downloaded package.
    fs::path package = installer.calls()[0][1];
    EXPECT_EQ(installer.calls()[0], (Args{"-pkg", package.string(), "-target", "/"}));
    // Going up twice is deliberate: the package lies in a folder of its own below `downloads`, and
    // that folder's name is not compared.
    EXPECT_EQ(package.parent_path().parent_path(), dir / "home/Library/Caches/Brindlewick/downloads");
    // The file is still there after the run and holds exactly the bytes the server sent.
    EXPECT_EQ(readFile(package), "package bytes");
    EXPECT_TRUE(text::startsWith(installed.out, "⏺ Installing Homebrew 4.4.0\n"
                                                "⏺ Downloading Homebrew-4.4.0.pkg…\n"
                                                "⏺ Signed by Homebrew Vendor (ABCDE12345), notarized by Apple\n"))
        << installed.out;
    EXPECT_TRUE(text::endsWith(installed.out, "\n⏺ ✓ 1 succeeded\n")) << installed.out;

    // With Homebrew on the search path only --force plans its package again.
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n", "", 0});
    EXPECT_EQ(runProgram(driver, {"managers", "install", "brew", "--plan"}, environment).out,
              "– brew: already installed\n");
    EXPECT_EQ(runProgram(driver, {"managers", "install", "brew", "--force", "--plan"}, environment).out,
              "Homebrew: installer -pkg Homebrew.pkg -target /  (administrator rights)\n");
}

// --- managers instances ------------------------------------------------------------------------------------

namespace {

// A home folder with this machine's real interpreters where version managers keep theirs: the system's
// Python as an asdf version and as a pyenv version (a virtual environment of it), node as an nvm version.
struct RealInstallations {
    // Has to stay the first member: members are initialised in the order of their declaration, and
    // `environment` is built from this folder.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path pyenvPython;
    std::string nodeVersion;
    std::string systemPythonVersion;

    // The home folder over the system's python3 and this machine's node.
    void prepare(const fs::path& python, const fs::path& node) {
        // Keeps the real interpreter from writing compiled modules next to the sources it loads,
        // which may lie outside the temporary folder.
        environment["PYTHONDONTWRITEBYTECODE"] = "1";
        // Points npm's global folder into the temporary one. The test later expects the active
        // node's packages in `prefix/lib/node_modules`, with a count of 0 because nothing was
        // installed there.
        environment["npm_config_prefix"] = (dir / "prefix").string();
        environment["npm_config_cache"] = (dir / "npm-cache").string();
        // Stops npm from looking for a newer version of itself and from mixing a notice about it
        // into its output.
        environment["npm_config_update_notifier"] = "false";
        fs::path home = dir / "home";
        fs::create_directories(home / ".asdf/installs/python/3-system/bin");
        fs::create_symlink(python, home / ".asdf/installs/python/3-system/bin/python3");
        // node prints its version with a leading `v`: `v22.1.0` is stored as `22.1.0`. The folder
        // names below put the `v` back, since nvm names its folders that way.
        nodeVersion = firstLine({node.string(), "--version"}, environment).substr(1);
        fs::create_directories(home / ".nvm/versions/node" / ("v" + nodeVersion) / "bin");
        // Links to the real program behind any links. A link to another manager's link could lead
        // on to a different node later, or depend on that manager's own set-up.
        fs::create_symlink(fs::canonical(node), home / ".nvm/versions/node" / ("v" + nodeVersion) / "bin/node");
        auto version = firstLine({python.string(), "--version"}, environment);
        // Takes what follows the first space, so `Python 3.12.4` becomes `3.12.4`.
        systemPythonVersion = version.substr(version.find(' ') + 1);
        // A Python of pyenv's: a virtual environment of the system's Python with copies of its programs, made in
        // pyenv's folder of this home (the real home's pyenv is never read).
        fs::path pyenvVersion = home / ".pyenv/versions" / systemPythonVersion;
        // A copy, so that the system's search path applies only to making the virtual environment
        // and not to the runs of the tool that the tests check.
        auto setup = environment;
        setup["PATH"] = systemProgramPath;
        // `--copies` puts real files into the environment in place of links, so this Python does
        // not resolve to the system's and counts as an installation of its own. `--without-pip`
        // leaves out the installation of pip, which is not needed here.
        auto made = runProgram(python, {"-m", "venv", "--without-pip", "--copies", pyenvVersion.string()}, setup);
        // Its programs are all here, so a Python that makes no environment fails the test rather than skips it.
        if (made.exitCode != 0)
            throw std::runtime_error("the system's python3 made no virtual environment: " + made.err);
        // Kept so that a test can ask this interpreter for its version itself and compare that
        // with the report.
        pyenvPython = pyenvVersion / "bin/python3";
    }
};

} // namespace

TEST(ManagersInstances, ListsThisMachinesPythonsAndNodeWithTheActiveOnes) {
    // The system's own Python and pip3, in /usr/bin whatever else the machine has: that Python is the one linked as
    // asdf's "3-system", and the tool's search finds that pip3 as this machine's, so its Python is the active one.
    // node and npm are wherever the probe finds them.
    auto systemPython = systemPrograms({"python3", "pip3"}, "/usr/bin");
    auto programs = realPrograms({"node", "npm"});
    std::vector<std::string> missing;
    // Looks at both probes before skipping, so that the message names everything the machine lacks
    // at once.
    for (const auto* probe : {&systemPython, &programs})
        if (probe->missing) missing.push_back(*probe->missing);
    if (!missing.empty()) GTEST_SKIP() << text::join(missing, "; ");
    RealInstallations machine;
    // Comes after the skip on purpose: `prepare` runs both programs and needs their paths to
    // exist.
    machine.prepare(systemPython["python3"], programs["node"]);
    fs::path home = machine.dir / "home";
    auto listed = runBinary({"managers", "instances", "--json"}, machine.environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    json report = BrindlewickJSON::parse(listed.out);
    ASSERT_TRUE(report["generatedAt"].is_string());
    std::vector<json> pythons, nodes;
    for (const auto& instance : report["instances"]) {
        if (instance["manager"] == "pip") pythons.push_back(instance);
        if (instance["manager"] == "npm") nodes.push_back(instance);
    }
    // Exactly the two Pythons of this home folder. The checks rely on their order, with the pyenv
    // one first and the asdf one last.
    ASSERT_EQ(pythons.size(), 2u) << listed.out;
    const json& system = pythons.back();
    // The path is reported as the link in asdf's folder and not as the system's program it leads
    // to, and the source `asdf` belongs to that place.
    EXPECT_EQ(system["path"], (home / ".asdf/installs/python/3-system/bin/python3").string());
    EXPECT_EQ(system["source"], "asdf");
    EXPECT_EQ(system["version"], machine.systemPythonVersion);
    EXPECT_TRUE(system["packagesPath"].is_string());
    EXPECT_TRUE(system["packageCount"].is_number_integer());
    // Comparing with `nullptr` means JSON null: the key is there and says that there was no error.
    EXPECT_EQ(system["error"], nullptr);
    // pip3 of this machine is the system's: its Python is the active one.
    EXPECT_EQ(system["active"], true);
    const json& pyenv = pythons.front();
    EXPECT_EQ(pyenv["source"], "pyenv");
    std::string pyenvVersion = firstLine({machine.pyenvPython.string(), "--version"}, machine.environment);
    pyenvVersion = pyenvVersion.substr(pyenvVersion.find(' ') + 1);
    // Both Pythons have the same version, because the virtual environment was made from the
    // system's. Their paths and sources tell them apart, not their versions.
    EXPECT_EQ(pyenv["version"], pyenvVersion);
    EXPECT_EQ(pyenv["active"], false);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]["source"], "nvm");
    EXPECT_EQ(nodes[0]["version"], machine.nodeVersion);
    EXPECT_EQ(nodes[0]["active"], true);
    // The active Node's packages are those of npm's configured global folder.
    EXPECT_EQ(nodes[0]["packagesPath"], (machine.dir / "prefix/lib/node_modules").string());
    EXPECT_EQ(nodes[0]["packageCount"], 0);

    for (const char* language : {"en", "de"}) {
        machine.environment["BRINDLEWICK_LANG"] = language;
        bool german = std::string(language) == "de";
        // npm is asked for first and pip twice, yet the report must show the Python group first
        // and only once: the order of the arguments and repeated ones make no difference.
        auto text = runBinary({"managers", "instances", "-m", "npm", "-m", "pip", "-m", "pip"}, machine.environment);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        Args lines = text::splitLines(text.out);
        ASSERT_GE(lines.size(), 6u) << text.out;
        EXPECT_EQ(lines[0], german ? "Python / pip (2 Installationen)" : "Python / pip (2 installations)");
        const std::size_t node = 3;
        std::string systemLine = lines[node - 1];
        EXPECT_TRUE(text::startsWith(systemLine, "● " + (home / ".asdf/installs/python/3-system/bin/python3").string() +
                                                     "  " + machine.systemPythonVersion + "  asdf  "))
            << systemLine;
        EXPECT_TRUE(text::contains(systemLine, german ? " Pakete" : " packages")) << systemLine;
        EXPECT_TRUE(text::startsWith(lines[1], "  " + home.string() + "/.pyenv/versions/")) << lines[1];
        // The version column starts at the same place on both lines of the group.
        std::string marked = systemLine;
        // The mark takes three bytes in UTF-8 but one column on screen. Replacing it with one
        // space makes byte positions equal to columns, so `find` can compare where the version
        // starts on the two rows.
        marked.replace(0, std::string("●").size(), " ");
        EXPECT_EQ(lines[1].find("  " + pyenvVersion + "  pyenv"),
                  marked.find("  " + machine.systemPythonVersion + "  asdf"))
            << text.out;
        EXPECT_EQ(lines[node], "");
        EXPECT_EQ(lines[node + 1], "Node / npm");
        EXPECT_TRUE(text::startsWith(lines[node + 2], "● " + home.string() + "/.nvm/versions/node/v"))
            << lines[node + 2];
        EXPECT_EQ(lines[node + 3], "");
        EXPECT_EQ(lines[node + 4], german ? "● = die, die Brindlewick scannt und ändert (erste im PATH)."
                                          : "● = the one Brindlewick scans and changes (first in PATH).");
        EXPECT_EQ(lines.size(), node + 5);
    }
}

// Finding nothing is a normal answer with exit code 0, both as text and as JSON, where the list of
// instances is present but empty.
TEST(ManagersInstances, NothingFoundForAManagerWithoutInstallations) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto text = runBinary({"managers", "instances", "-m", "cargo"}, environment);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "Nothing found.\n");
    environment["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(runBinary({"managers", "instances", "-m", "cargo"}, environment).out, "Nichts gefunden.\n");
    // From here to the end of the test the name `json` means this result and hides the alias for
    // the JSON type.
    auto json = runBinary({"managers", "instances", "-m", "cargo", "--json", "--compact"}, environment);
    EXPECT_EQ(json.exitCode, 0);
    // The time of the report differs from run to run, so only the text before and after it is
    // compared. The `Z` in the ending marks it as a UTC time.
    EXPECT_TRUE(text::startsWith(json.out, "{\"generatedAt\":\"")) << json.out;
    EXPECT_TRUE(text::endsWith(json.out, "Z\",\"instances\":[]}\n")) << json.out;
}

// --- managers remove ---------------------------------------------------------------------------------------

namespace {

// pipx of a temporary home: a fake program on the PATH, its folders, and start-up files mentioning it.
struct PipxHome {
    // Declared first because `environment`, `home` and `pipx` are all initialised from it, in the
    // order of their declaration.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    FakeProgram pipx{dir / "bin", "pipx"};
    const std::string zshrc = "export A=1\n"
                              "eval \"$(register-python-argcomplete pipx)\"\n"
                              "if [ -d ~/.local/pipx ]; then\n"
                              "  export PIPX_HOME=~/.local/pipx\n"
                              "fi\n";

    PipxHome() {
        fs::create_directories(home / ".local/pipx/venvs/black");
        fs::create_directories(home / "Library/Logs/pipx");
        dir.write("home/.zshrc", zshrc);
    }
    // True while at least one of the two folders is left. A false result therefore proves that
    // both are gone, while a true one does not say that both are still there; tests that need this
    // check the paths one by one.
    bool folders() const { return fs::exists(home / ".local/pipx") || fs::exists(home / "Library/Logs/pipx"); }
};

} // namespace

// Checks the plan as text and as JSON and then that making it had no effect: the fake pipx was not
// called at all and its folders are still there.
TEST(ManagersRemove, ShowsThePlanOfPipx) {
    PipxHome mac;
    std::string home = mac.home.string();
    auto plan = runBinary({"managers", "remove", "pipx", "--plan"}, mac.environment);
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    // The text has one section for each kind of work, and the number in parentheses counts the
    // paths below it. Deleted paths are printed in full, while start-up files are shortened to `~`
    // and given with their line number.
    EXPECT_EQ(plan.out, "Removing pipx\n"
                        "  Runs:\n"
                        "    pipx uninstall-all\n"
                        "  Deletes (2):\n"
                        "    " +
                            home +
                            "/.local/pipx\n"
                            "    " +
                            home +
                            "/Library/Logs/pipx\n"
                            "  Comments out (with backup):\n"
                            "    ~/.zshrc:2  eval \"$(register-python-argcomplete pipx)\"\n");
    // As with the installation, `--plan` takes precedence, so `--dry-run --yes` must give the same
    // document.
    for (const Args& extra : {Args{}, Args{"--dry-run", "--yes"}}) {
        Args arguments = {"managers", "remove", "pipx", "--plan", "--json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto document = runBinary(arguments, mac.environment);
        EXPECT_EQ(
            document.out,
            R"({"commands":["pipx uninstall-all"],"left":[],"needsAdmin":false,"notInstalled":false,"paths":[")" +
                home + R"(/.local/pipx",")" + home +
                R"(/Library/Logs/pipx"],"shellLines":[{"file":"~/.zshrc","line":2,"text":"eval \"$(register-python-argcomplete pipx)\""}],"target":"pipx","title":"pipx"})"
                "\n");
    }
    mac.environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"managers", "remove", "pipx", "--plan"}, mac.environment);
    EXPECT_TRUE(text::startsWith(german.out, "pipx entfernen\n  Führt aus:\n    pipx uninstall-all\n  Löscht (2):\n"))
        << german.out;
    EXPECT_TRUE(text::contains(german.out, "  Kommentiert aus (mit Sicherung):\n")) << german.out;
    EXPECT_TRUE(mac.pipx.calls().empty());
    EXPECT_TRUE(mac.folders());
}

// The steps build on each other in one home folder: dry run, refusal, a removal whose command
// fails, a removal that works, and the undo. Between the two removals the deleted folder has to be
// made again.
TEST(ManagersRemove, RemovesPipxOnlyWithConfirmationAndCommentsOutItsLine) {
    PipxHome mac;
    std::string home = mac.home.string();

    // A dry run asks nothing and changes nothing.
    auto dry = runBinary({"managers", "remove", "pipx", "--dry-run", "--json"}, mac.environment);
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    // The dry run shows the steps in the order a real run takes: pipx's own command first, while
    // its program and data still exist, then the folders, and the start-up line last.
    EXPECT_EQ(eventLines(dry.out, "progress"),
              (Args{"$ pipx uninstall-all", "$ rm -rf -- " + home + "/.local/pipx " + home + "/Library/Logs/pipx",
                    "Would comment out ~/.zshrc:2"}));
    json result = ndjsonEvents(dry.out).back();
    EXPECT_EQ(result["type"], "result");
    // Parsed and compared as data, so the spacing and the order of keys in the output do not
    // matter here.
    EXPECT_EQ(result["summary"]["skipped"], BrindlewickJSON::parse(R"([{"packageId":"pipx","reason":"dry run"}])"));
    mac.environment["BRINDLEWICK_LANG"] = "de";
    auto dryGerman = runBinary({"managers", "remove", "pipx", "--dry-run", "--json"}, mac.environment);
    EXPECT_EQ(eventLines(dryGerman.out, "progress").back(), "Würde ~/.zshrc:2 auskommentieren");
    // Back to English, because the messages compared below are the English ones.
    mac.environment["BRINDLEWICK_LANG"] = "en";

    // No way to confirm: exit code 3, nothing run.
    auto json3 = runBinary({"managers", "remove", "pipx", "--json"}, mac.environment);
    EXPECT_EQ(json3.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(json3.out).back()["line"], "Confirmation required: pass --yes.");
    auto human3 = runBinary({"managers", "remove", "pipx"}, mac.environment);
    EXPECT_EQ(human3.exitCode, 3);
    EXPECT_TRUE(text::contains(human3.err, "Confirmation required: pass --yes.")) << human3.err;
    EXPECT_TRUE(mac.pipx.calls().empty());
    EXPECT_TRUE(mac.folders());
    EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);

    // pipx's own uninstall fails: the folders still go, the start-up files stay as they are.
    mac.pipx.otherwise({"", "pipx: broken\n", 1});
    auto failed = runBinary({"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_EQ(ndjsonEvents(failed.out).back()["summary"]["failed"], json(Args{"pipx"}));
    EXPECT_FALSE(mac.folders());
    // After a failure the start-up lines are kept byte for byte, even though the folders are
    // already gone.
    EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);

    // Gives the second removal something to delete. `Library/Logs/pipx` is not made again, so this
    // run also has to cope with only one of the two folders being there.
    fs::create_directories(mac.home / ".local/pipx/venvs/black");
    mac.pipx.otherwise({"", "", 0});
    auto removed = runBinary({"managers", "remove", "pipx", "--yes"}, mac.environment);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    // Only the last call is compared, because the failed attempt above is in the log as well.
    EXPECT_EQ(mac.pipx.calls().back(), Args{"uninstall-all"});
    EXPECT_FALSE(mac.folders());
    EXPECT_TRUE(text::contains(removed.out, "Commented out ~/.zshrc:2 (undo: brindlewick conflicts undo)"))
        << removed.out;
    std::string zshrc = mac.dir.read("home/.zshrc");
    Args lines = text::split(zshrc, "\n");
    // The file has five lines and ends with a line break, so splitting gives those five and an
    // empty last part. Still six after the change means that the line was altered in place and
    // none was added or removed.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(text::startsWith(lines[1], "# [Brindlewick ")) << zshrc;
    // The line inside the if block stays.
    EXPECT_EQ(lines[3], "  export PIPX_HOME=~/.local/pipx");

    // The commented-out line is taken back by `conflicts undo`.
    auto undone = runBinary({"conflicts", "undo"}, mac.environment);
    EXPECT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    // The undo must restore the exact bytes, not just an equivalent file.
    EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);
}

// Covers a target that is not installed: the plan and the removal say so and end with 0 without
// asking. A start-up line that is still there is nevertheless commented out.
TEST(ManagersRemove, MacPortsGoneLeavesOnlyItsStartupLineToCommentOut) {
    // `/Library` exists on every Mac, so this test runs on other systems only, where neither
    // folder can hold anything of a real MacPorts.
    if (fs::exists("/opt/local") || fs::exists("/Library")) GTEST_SKIP() << "this machine has MacPorts' folders";
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto nothing = runBinary({"managers", "remove", "port", "--plan"}, environment);
    EXPECT_EQ(nothing.out, "MacPorts is not installed.\n");
    auto nothingJSON = runBinary({"managers", "remove", "brew-intel", "--plan", "--json"}, environment);
    // The title ends with `(/usr/local)"`, and the sequence `)"` would end an ordinary raw string
    // too early. The delimiter `j` in `R"j(...)j"` prevents that.
    EXPECT_EQ(nothingJSON.out,
              R"({"commands":[],"left":[],"needsAdmin":false,"notInstalled":true,"paths":[],"shellLines":[],)"
              R"j("target":"brew-intel","title":"Homebrew for Intel (/usr/local)"})j"
              "\n");
    auto notInstalled = runBinary({"managers", "remove", "brew-intel", "--json"}, environment);
    EXPECT_EQ(notInstalled.exitCode, 0);
    EXPECT_EQ(ndjsonEvents(notInstalled.out).back()["line"],
              "Homebrew for Intel (/usr/local) is not installed – nothing to remove.");
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"managers", "remove", "brew-intel", "--plan", "--json"}, environment);
    EXPECT_TRUE(text::contains(german.out, R"j("title":"Homebrew für Intel (/usr/local)")j")) << german.out;
    EXPECT_EQ(runBinary({"managers", "remove", "port"}, environment).out,
              "\n⏺ MacPorts ist nicht installiert – nichts zu entfernen.\n");
    environment["BRINDLEWICK_LANG"] = "en";

    // The one thing left of MacPorts. It makes the removal go on to the start-up files, although
    // the plan above reported that MacPorts is not installed.
    dir.write("home/.zprofile", "export PATH=/opt/local/bin:/opt/local/sbin:$PATH\n");
    auto removed = runBinary({"managers", "remove", "port", "--yes", "--json"}, environment);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_EQ(eventLines(removed.out, "progress"),
              Args{"Commented out ~/.zprofile:1 (undo: brindlewick conflicts undo)"});
    EXPECT_TRUE(text::startsWith(dir.read("home/.zprofile"), "# [Brindlewick ")) << dir.read("home/.zprofile");
}

// A person at the terminal answers the questions: no leaves everything as it was (exit code 0), yes removes.
TEST(ManagersRemove, AsksAtTheTerminal) {
    PipxHome mac;
    // Each entry pairs a question to wait for with the answer typed to it.
    auto declined =
        runBinaryOnTerminal({"managers", "remove", "pipx"}, mac.environment, {{"Remove pipx for good? [y/N]", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    // The terminal turns each line feed into carriage return and line feed, so output read from it
    // has `\r\n` where the other tests see `\n`.
    EXPECT_TRUE(text::contains(declined.out, "Removing pipx\r\n")) << declined.out;
    EXPECT_TRUE(mac.pipx.calls().empty());
    EXPECT_TRUE(mac.folders());

    FakeHomebrew homebrew(mac.dir);
    // An empty answer takes the default. The capital N in `[y/N]` stands for no, so nothing is
    // installed, and declining is still a normal end with exit code 0.
    auto install = runBinaryOnTerminal({"managers", "install", "uv"}, mac.environment, {{"Continue? [y/N]", ""}});
    EXPECT_EQ(install.exitCode, 0) << install.out;
    EXPECT_TRUE(text::contains(install.out, "Will install: uv tool (brew install uv)")) << install.out;
    EXPECT_TRUE(homebrew.installs().empty());

    mac.environment["BRINDLEWICK_LANG"] = "de";
    // The letter that means yes follows the language: `j` in German, as the `[j/N]` of the
    // question shows.
    auto removed = runBinaryOnTerminal({"managers", "remove", "pipx"}, mac.environment,
                                       {{"pipx endgültig entfernen? [j/N]", "j"}});
    EXPECT_EQ(removed.exitCode, 0) << removed.out;
    // Stops the test before `back()` is called on an empty list, which would be undefined
    // behaviour.
    ASSERT_FALSE(mac.pipx.calls().empty());
    EXPECT_EQ(mac.pipx.calls().back(), Args{"uninstall-all"});
    EXPECT_FALSE(mac.folders());
    EXPECT_TRUE(text::contains(removed.out, "~/.zshrc:2 auskommentiert (rückgängig: brindlewick conflicts undo)"))
        << removed.out;
}

// The edit of a start-up file that the shell can no longer read is taken back, and the run does not end with 0.
TEST(ManagersRemove, AStartupLineThatCannotBeCommentedOutFailsTheRun) {
    PipxHome mac;
    const std::string bashrc = "export PATH=\"$PATH:$HOME/.local/pipx/bin\"\necho \"unterminated\n";
    mac.dir.write("home/.bashrc", bashrc);
    auto removed = runBinary({"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
    EXPECT_EQ(removed.exitCode, 1) << removed.out << removed.err;
    EXPECT_FALSE(mac.folders());
    // The file is restored exactly. The folders are deleted all the same, because the start-up
    // files come after them.
    EXPECT_EQ(mac.dir.read("home/.bashrc"), bashrc);
    Args warnings = eventLines(removed.out, "warning");
    ASSERT_EQ(warnings.size(), 1u) << removed.out;
    // The text in the parentheses is not compared, only the fixed words around it.
    EXPECT_TRUE(text::startsWith(warnings[0], "Commenting out ~/.bashrc:1 would break the file (")) << warnings[0];
    EXPECT_TRUE(text::endsWith(warnings[0], ") – the change was undone.")) << warnings[0];
    // The other file's line is still commented out.
    EXPECT_EQ(eventLines(removed.out, "progress").back(),
              "Commented out ~/.zshrc:2 (undo: brindlewick conflicts undo)");
    // The leading line break matters: the marker has to stand at the start of a later line, since
    // the line to comment out is the second one of the file.
    EXPECT_TRUE(text::contains(mac.dir.read("home/.zshrc"), "\n# [Brindlewick ")) << mac.dir.read("home/.zshrc");
}

// ~/.local swapped for a link to a folder outside while the question waits: nothing behind the link is
// deleted and the run fails. Afterwards only the statements that use pipx are commented out: not a line that
// merely mentions it in a comment, not the shared ~/.local/bin line, not a line inside a function body.
TEST(ManagersRemove, DeletesOnlyWhatThePlanSawAndCommentsOutOnlyStatementsUsingPipx) {
    PipxHome mac;
    // None of these lines may be changed. Beyond the cases named above, the last one checks whole
    // words: `pipx-tools` starts with `pipx` but is another command.
    const std::string bashrc = "export EDITOR=vim # not pipx related\n"
                               "export PATH=\"$HOME/.local/bin:$PATH\" # pipx puts its programs here\n"
                               "function pipx_all {\n"
                               "  pipx upgrade-all\n"
                               "}\n"
                               "alias px=pipx-tools\n";
    mac.dir.write("home/.bashrc", bashrc);
    fs::path outside = mac.dir / "outside";
    fs::create_directories(outside / "pipx/venvs/mine");
    // The third value of the entry is an action run at this question. It swaps the folder after
    // the plan was made and shown, so the removal meets a different folder from the one it
    // planned.
    auto swapped = runBinaryOnTerminal({"managers", "remove", "pipx"}, mac.environment,
                                       {{"Remove pipx for good? [y/N]", "y", [&] {
                                             fs::rename(mac.home / ".local", mac.dir / "local-moved");
                                             fs::create_symlink(outside, mac.home / ".local");
                                         }}});
    EXPECT_EQ(swapped.exitCode, 1) << swapped.out;
    // This folder sits where `~/.local/pipx/venvs/mine` leads through the new link, so it would be
    // gone if the removal followed the link.
    EXPECT_TRUE(fs::exists(outside / "pipx/venvs/mine"));
    EXPECT_TRUE(fs::exists(mac.home / "Library/Logs/pipx")) << "the whole removal stops";
    EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);

    // Removes only the link and not the folder behind it. The real folder is then moved back, so
    // that the second removal finds what it planned.
    fs::remove(mac.home / ".local");
    fs::rename(mac.dir / "local-moved", mac.home / ".local");
    auto removed = runBinary({"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_FALSE(mac.folders());
    // The second removal succeeds, and only now does this check say something about the choice of
    // lines: in the first run the start-up files were never reached.
    EXPECT_EQ(mac.dir.read("home/.bashrc"), bashrc);
    EXPECT_EQ(eventLines(removed.out, "progress").back(),
              "Commented out ~/.zshrc:2 (undo: brindlewick conflicts undo)");
}

// A mount inside the folder being removed is neither entered nor unmounted, whether it is another file system
// (a tmpfs, with a device of its own) or a bind mount of a folder of the same disk (the same device): what it
// shows stays, the removal names every mount it met and the run fails, and the removal's other path is still
// deleted.
TEST(ManagersRemove, NeverEntersAnotherFileSystem) {
    PrivateMountNamespace mounts;
    if (mounts.unavailable()) GTEST_SKIP() << *mounts.unavailable();
    // What a stage hands back: the result of the command, and whether the files on the mount
    // survived with their content.
    struct Run {
        RunResult run;
        bool fileKept = false;
    };
    using Stage =
        std::function<Run(const PipxHome& mac, const std::vector<fs::path>& mountPoints, const Args& arguments)>;
    // A case names the mount points relative to the home folder. The loop turns them into full
    // paths and creates the folders before the stage mounts something on them.
    struct Case {
        std::string name;
        std::vector<std::string> mountPoints;
        Stage stage;
    };
    const Case cases[] = {
        {"tmpfs mounted inside",
         {".local/pipx/venvs/black/shared"},
         [&](const PipxHome& mac, const std::vector<fs::path>& mountPoints, const Args& arguments) {
             // The helper mounts another file system on the given folder, puts the file on it and
             // runs the command there. It reports itself whether the file was kept.
             auto removed = mounts.runBesideOtherFileSystem(mountPoints[0], "lib/keep.txt", mac.dir / "kept",
                                                            BRINDLEWICK_BINARY, arguments, mac.environment);
             return Run{removed.run, removed.fileKept};
         }},
        {"folders of the same disk bind-mounted in two places inside",
         {".local/pipx/venvs/black/shared", ".local/pipx/venvs/white/shared"},
         [&](const PipxHome& mac, const std::vector<fs::path>& mountPoints, const Args& arguments) {
             // The files are written in the source folders outside the home. A bind mount shows
             // the same files in two places, so a deletion through the mount point would be
             // visible here too.
             fs::path kept = mac.dir.write("outside/lib/keep.txt", "kept");
             fs::path second = mac.dir.write("outside2/keep.txt", "kept");
             auto run = mounts.runWithBindMounts(
                 {{mac.dir / "outside", mountPoints[0]}, {mac.dir / "outside2", mountPoints[1]}}, BRINDLEWICK_BINARY,
                 arguments, mac.environment);
             // Checked through the source folders, and by content as well as by existence: a file
             // that was emptied or replaced would count as lost.
             return Run{run, fs::exists(kept) && mac.dir.read("outside/lib/keep.txt") == "kept" &&
                                 mac.dir.read("outside2/keep.txt") == "kept"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipxHome mac;
        std::vector<fs::path> mountPoints;
        for (const auto& relative : c.mountPoints) {
            mountPoints.push_back(mac.home / relative);
            // A mount needs an existing folder to sit on, and creating it makes the parent folders
            // inside pipx's tree as well.
            fs::create_directories(mountPoints.back());
        }
        auto removed = c.stage(mac, mountPoints, {"managers", "remove", "pipx", "--yes", "--json"});
        EXPECT_EQ(removed.run.exitCode, 1) << removed.run.out << removed.run.err;
        EXPECT_TRUE(removed.fileKept);
        // Only the warnings about other file systems are collected, so further warnings of the run
        // do not disturb the comparison of the mount points.
        Args named;
        for (const auto& line : eventLines(removed.run.out, "warning"))
            if (text::contains(line, "lies on another file system")) named.push_back(line);
        Args expected;
        for (const auto& mountPoint : mountPoints)
            expected.push_back("“" + mountPoint.string() +
                               "” lies on another file system (something is mounted there) – it was left there and "
                               "nothing on it was touched.");
        // A directory is read in no fixed order, so the mounts may be met in either order. Both
        // lists are sorted to compare them as sets that still count duplicates.
        std::sort(named.begin(), named.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected) << removed.run.out;
        EXPECT_EQ(ndjsonEvents(removed.run.out).back()["summary"]["failed"], json(Args{"pipx"}));
        // The mount point itself must remain, since a folder with something mounted on it can be
        // neither removed nor emptied from above.
        for (const auto& mountPoint : mountPoints) EXPECT_TRUE(fs::exists(mountPoint));
        EXPECT_FALSE(fs::exists(mac.home / "Library/Logs/pipx")) << "the removal goes on with its other path";
    }
}

// A dotfiles set-up makes ~/.local a link: ~/.local/pipx is found behind it but not followed, wherever the link
// leads. The plan names it with the link; the removal deletes the rest, names it again and fails, and the
// start-up lines stay while pipx is still in place.
TEST(ManagersRemove, NamesWhatItLeavesBehindALinkAndFailsWhileItIsThere) {
    PipxHome mac;
    std::string home = mac.home.string();
    // The real folder is moved out of the home and a link put in its place, so the path
    // `~/.local/pipx` still works for every program that opens it.
    fs::rename(mac.home / ".local", mac.dir / "dotfiles-local");
    fs::create_symlink(mac.dir / "dotfiles-local", mac.home / ".local");
    // The same sentence is expected in the text plan, in the JSON plan and as the warning of the
    // removal, so it is built once. It names the path as the user knows it, the link on the way,
    // and where the link leads.
    const std::string reason = "“" + home + "/.local/pipx” is left: “" + home + "/.local” is a link (to “" +
                               (mac.dir / "dotfiles-local").string() + "”), and nothing behind a link is deleted.";
    auto plan = runBinary({"managers", "remove", "pipx", "--plan"}, mac.environment);
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    // The path behind the link moves from the deleted paths to a section of its own, which is why
    // the count drops to 1 and only the log folder is listed for deletion.
    EXPECT_TRUE(text::contains(plan.out, "  Deletes (1):\n    " + home + "/Library/Logs/pipx\n  Leaves (1):\n    " +
                                             reason + "\n  Comments out"))
        << plan.out;
    auto document =
        BrindlewickJSON::parse(runBinary({"managers", "remove", "pipx", "--plan", "--json"}, mac.environment).out);
    json left = json::object();
    left["path"] = home + "/.local/pipx";
    left["reason"] = reason;
    // `json::array` is spelled out because braces around a single JSON value may be taken as a
    // copy of that value and not as a list with one element.
    EXPECT_EQ(document["left"], json::array({left}));
    mac.environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"managers", "remove", "pipx", "--plan"}, mac.environment);
    EXPECT_TRUE(text::contains(german.out, "  Lässt stehen (1):\n    „" + home + "/.local/pipx“ bleibt: „" + home +
                                               "/.local“ ist ein Verweis (auf „" +
                                               (mac.dir / "dotfiles-local").string() +
                                               "“), und hinter einem Verweis wird nichts gelöscht.\n"))
        << german.out;
    mac.environment["BRINDLEWICK_LANG"] = "en";

    auto removed = runBinary({"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
    EXPECT_EQ(removed.exitCode, 1) << removed.out << removed.err;
    // The whole list is compared, so the reason must come exactly once and with no other warning
    // beside it.
    EXPECT_EQ(eventLines(removed.out, "warning"), Args{reason});
    json summary = ndjsonEvents(removed.out).back()["summary"];
    EXPECT_EQ(summary["failed"], json(Args{"pipx"})) << summary.dump();
    // The log folder was deleted, yet pipx must not be listed as succeeded: part of it is still in
    // place.
    EXPECT_EQ(summary["succeeded"], json::array()) << summary.dump();
    EXPECT_FALSE(fs::exists(mac.home / "Library/Logs/pipx"));
    EXPECT_TRUE(fs::exists(mac.dir / "dotfiles-local/pipx/venvs/black"));
    EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);
}

// A file the system does not let the user remove (EPERM: on a Mac a locked file or one protected by the system;
// here another user's file in a folder with the sticky bit, which gives the same EPERM) is named as such, never
// as a file swapped while it was removed; every such file is named, and the rest of the removal goes on.
TEST(ManagersRemove, NamesEachFileTheSystemDoesNotLetItRemove) {
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another user, which only root can make, stands for a locked one";
    PipxHome mac;
    mac.dir.write("home/.local/pipx/venvs/black/bin/black", "#!/bin/sh\n");
    const std::vector<std::string> locked{".local/pipx/shared/locked", ".local/pipx/venvs/white/locked"};
    for (const auto& folder : locked) mac.dir.write("home/" + folder + "/file", "x");
    // Hands the whole tree to the unprivileged user, and so has to come before the locked files
    // are given back to root. The other way round it would take them away from root again.
    user.giveTo(mac.dir.path());
    for (const auto& folder : locked) {
        // Owned by root, writable by everyone, sticky: the user may add to it but remove nothing of root's.
        ASSERT_EQ(::lchown((mac.home / folder).c_str(), 0, 0), 0);
        // The file needs to be root's as well as its folder: in a folder with the sticky bit a
        // file can be removed by its owner, by the owner of the folder and by root, so the user
        // must be neither owner.
        ASSERT_EQ(::lchown((mac.home / folder / "file").c_str(), 0, 0), 0);
        // Replaces the permissions with 1777. Because everyone may write to the folder, only the
        // sticky bit stands in the way of the removal, and that gives EPERM and not the EACCES of
        // a folder without write permission.
        fs::permissions(mac.home / folder, fs::perms::all | fs::perms::sticky_bit);
    }
    // Run as the other user, since root may remove files from a sticky folder whoever owns them
    // and the refusal would never come.
    auto removed = user.runBinary({"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
    EXPECT_EQ(removed.exitCode, 1) << removed.out << removed.err;
    Args expected;
    for (const auto& folder : locked)
        expected.push_back("“" + (mac.home / folder / "file").string() +
                           "” could not be removed: the system does not permit it (it may be locked or protected by "
                           "macOS) – it was left there.");
    // All warnings are compared and not just those with the expected words, so exactly one for
    // each locked file may come. They are sorted because the order of the walk is not fixed.
    Args warnings = eventLines(removed.out, "warning");
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected) << removed.out;
    EXPECT_EQ(ndjsonEvents(removed.out).back()["summary"]["failed"], json(Args{"pipx"}));
    for (const auto& folder : locked) EXPECT_EQ(mac.dir.read("home/" + folder + "/file"), "x");
    // Lies beside one of the locked folders in the same `venvs` folder, so its removal shows that
    // the walk went on after a refusal.
    EXPECT_FALSE(fs::exists(mac.home / ".local/pipx/venvs/black"));
    EXPECT_FALSE(fs::exists(mac.home / "Library/Logs/pipx"));
}

// A stop that comes while a removal walks a large tree ends the walk there: the test driver sends the signal
// (Ctrl-C's or SIGTERM) when the removal is about to open the folder "stop-here" and waits until the stop has
// come, so the folder's files are all still there, and so is the removal's later path. The summary is cut off
// and names both what was cut off and what was never begun.
TEST(ManagersRemove, AStopEndsTheWalkOfALargeTreeWhereItCame) {
    struct Case {
        std::string signal;
        int exitCode;
    };
    // The exit codes follow the shell's rule of 128 plus the number of the signal: SIGINT is 2 and
    // gives 130, SIGTERM is 15 and gives 143.
    for (const Case& c : {Case{"INT", 130}, Case{"TERM", 143}}) {
        SCOPED_TRACE(c.signal);
        PipxHome mac;
        fs::path venvs = mac.home / ".local/pipx/venvs";
        // Twenty folders with fifty files each, next to `stop-here`. How many of them are gone
        // when the signal comes depends on the order of the walk, so nothing is checked about
        // them.
        for (int venv = 0; venv < 20; ++venv)
            for (int file = 0; file < 50; ++file)
                mac.dir.write("home/.local/pipx/venvs/v" + std::to_string(venv) + "/lib/f" + std::to_string(file), "x");
        for (int file = 0; file < 50; ++file)
            mac.dir.write("home/.local/pipx/venvs/stop-here/f" + std::to_string(file), "x");
        // The variable holds the signal and the folder's name with a colon between them, for
        // example `INT:stop-here`.
        mac.environment["BRINDLEWICK_TEST_SIGNAL_AT_FOLDER"] = c.signal + ":stop-here";
        auto removed =
            runProgram(BRINDLEWICK_ENGINE_DRIVER, {"managers", "remove", "pipx", "--yes", "--json"}, mac.environment);
        EXPECT_EQ(removed.exitCode, c.exitCode) << removed.out << removed.err;
        std::size_t kept = 0;
        // Each entry adds 1 if it is a regular file and 0 otherwise, so the sum is the number of
        // files left.
        for (const auto& entry : fs::directory_iterator(venvs / "stop-here")) kept += entry.is_regular_file();
        EXPECT_EQ(kept, 50u) << "nothing in the folder the stop came at was touched";
        EXPECT_TRUE(fs::exists(mac.home / "Library/Logs/pipx"));
        // The two messages differ on purpose: the first path was begun and may be half removed,
        // the second was not touched. Their order is that of the plan.
        EXPECT_EQ(eventLines(removed.out, "warning"),
                  (Args{"Cut off: Brindlewick was stopped while it removed “" + (mac.home / ".local/pipx").string() +
                            "” – what was not yet removed of it is still there.",
                        "Cut off: Brindlewick was stopped before it removed “" +
                            (mac.home / "Library/Logs/pipx").string() + "”."}));
        // A stopped run is marked as cancelled and lists nothing as succeeded. The start-up file
        // also stays unchanged, since that step comes after the folders.
        json summary = ndjsonEvents(removed.out).back()["summary"];
        EXPECT_EQ(summary["cancelled"], true) << summary.dump();
        EXPECT_EQ(summary["succeeded"], json::array()) << summary.dump();
        EXPECT_EQ(mac.dir.read("home/.zshrc"), mac.zshrc);
    }
}

// --- the two text views ------------------------------------------------------------------------------------

TEST(ManagersText, InstancesAreGroupedAlignedAndStyledOnlyWithColours) {
    // The views are called directly here and not through a command with a language in its
    // environment, so the language is fixed for the comparison.
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    using Instance = ManagerInstances::Instance;
    // Homebrew comes first in this report and the Pythons after it, while the text is expected to
    // start with the Python group. The first Python has no version, packages or count, only an
    // error.
    ManagerInstances report{std::chrono::system_clock::now(),
                            {Instance{ManagerKind::brew, "/opt/homebrew/bin/brew", "Homebrew", "4.3.5",
                                      "/opt/homebrew/Cellar", 1, true, std::nullopt},
                             Instance{ManagerKind::pip, "/usr/bin/python3", "macOS", std::nullopt, std::nullopt,
                                      std::nullopt, false, "`python3` timed out after 20s"},
                             Instance{ManagerKind::pip, "/opt/homebrew/bin/python3.13", "Homebrew", "3.13.1", "/x", 0,
                                      true, std::nullopt}}};
    test.context.environment.set("NO_COLOR", "1");
    // The paths of a group are padded to its longest: `/usr/bin/python3` has 16 characters and the
    // other 28, so 12 spaces are added before the usual two. The version column is not padded. An
    // unknown version shows as `?`, the error takes the place of the package count, and a count of
    // 1 is written as `1 package`.
    EXPECT_EQ(ManagersText::instances(test.context, report),
              "Python / pip (2 installations)\n"
              "  /usr/bin/python3              ?  macOS  ✗ `python3` timed out after 20s\n"
              "● /opt/homebrew/bin/python3.13  3.13.1  Homebrew  0 packages\n"
              "\n"
              "Homebrew\n"
              "● /opt/homebrew/bin/brew  4.3.5  Homebrew  1 package\n"
              "\n"
              "● = the one Brindlewick scans and changes (first in PATH).");

    // Removed before colours are forced, so that the two settings do not contradict each other in
    // the second half of the test.
    test.context.environment.unset("NO_COLOR");
    test.context.environment.set("FORCE_COLOR", "1");
    std::string colored = ManagersText::instances(test.context, report);
    EXPECT_TRUE(text::contains(colored, "\x1b[1mPython / pip (2 installations)\x1b[0m")) << colored;
    // Only the mark is green, and the path after it is plain. The error, in contrast, is coloured
    // together with the two spaces in front of it.
    EXPECT_TRUE(text::contains(colored, "\x1b[32m●\x1b[0m /opt/homebrew/bin/brew")) << colored;
    EXPECT_TRUE(text::contains(colored, "\x1b[31m  ✗ `python3` timed out after 20s\x1b[0m")) << colored;
    // An empty report gives only this sentence, without the legend that explains the mark.
    EXPECT_EQ(ManagersText::instances(test.context, ManagerInstances{}), "Nothing found.");
}

// Tests both sides of the limit: 25 paths are all shown without a closing line, and 30 are cut
// after the 25th with the rest counted. The model for the JSON output is not shortened.
TEST(ManagersText, ARemovalListsAtMostTwentyFivePaths) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    test.context.environment.set("NO_COLOR", "1");
    ManagerRemoval::Plan plan;
    plan.target = ManagerRemoval::Target::port;
    for (int i = 1; i <= 25; ++i) plan.paths.push_back("/Library/Receipts/MacPorts-" + std::to_string(i) + ".bom");
    // A deletion with root rights. It does not appear under the commands to run, since its paths
    // are already listed as deleted, but it is what makes the plan ask for the administrator
    // password.
    plan.commands.push_back(
        PlannedCommand{ManagerKind::port, "/bin/rm", {"-rf", "--"}, PrivilegeRequirement::root, {"port"}, "Deleting"});
    std::string exact = ManagersText::removal(test.context, plan);
    EXPECT_TRUE(text::startsWith(exact, "Removing MacPorts\n  Deletes (25):\n    /Library/Receipts/MacPorts-1.bom\n"))
        << exact;
    EXPECT_TRUE(text::endsWith(exact, "    /Library/Receipts/MacPorts-25.bom\n  Needs your administrator password."))
        << exact;
    EXPECT_FALSE(text::contains(exact, "more"));
    // Adds five paths to the same plan, so the total becomes 30. The heading must give that full
    // number, while the list shows 25 paths and `… and 5 more`.
    for (int i = 26; i <= 30; ++i) plan.paths.push_back("/Library/Receipts/MacPorts-" + std::to_string(i) + ".bom");
    std::string more = ManagersText::removal(test.context, plan);
    EXPECT_TRUE(text::contains(more, "  Deletes (30):\n")) << more;
    EXPECT_TRUE(text::contains(more, "    /Library/Receipts/MacPorts-25.bom\n    … and 5 more\n")) << more;
    EXPECT_FALSE(text::contains(more, "MacPorts-26.bom"));
    auto model = ManagersText::removalModel(plan);
    // The model leaves out the deletion command just as the text does, keeps all 30 paths and
    // still reports that administrator rights are needed.
    EXPECT_TRUE(model.commands.empty());
    EXPECT_EQ(model.paths.size(), 30u);
    EXPECT_TRUE(model.needsAdmin);
    EXPECT_FALSE(model.notInstalled);
}
