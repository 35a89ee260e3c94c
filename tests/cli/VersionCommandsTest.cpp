// `versions`, `rollback`, `reinstall`, `link`, `unlink`, `pin`, `unpin` and `pins` as a user runs them:
// through the built binary with fake Homebrew and Cargo programs, the real npm against a loopback registry,
// and in-process against loopback stand-ins of the Python package index, RubyGems and the crates registry.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "StatefulFakes.hpp"
#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "cli/VersionCommands.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one entry of Homebrew's `info --json=v2` answer. The fixed install time 1714521600 is
// midnight UTC on 2024-05-01, the date the version tables below expect. A linked formula names its
// version in linked_keg; an unlinked one has a bare null, so the quotes are added here and not in
// the template.
std::string versionsFormula(const std::string& name, const std::string& version, bool linked, bool kegOnly = false) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","versions":{"stable":")" + version +
           R"("},"installed":[{"version":")" + version + R"(","time":1714521600}],"linked_keg":)" +
           (linked ? "\"" + version + "\"" : "null") + R"(,"keg_only":)" + (kegOnly ? "true" : "false") + "}";
}

// Homebrew with the node family (node linked, node@20 and the keg-only node@22 not), openssl@3 whose link
// would take files of another family, and wget; Cargo with ripgrep, whose version follows its installs.
struct VersionsMachine {
    // Declared first because members are built in this order: the environment and both fake
    // programs need the directory, and it is destroyed after them.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram cargo{dir / "bin", "cargo"};

    VersionsMachine() {
        // Several expected lines are longer than 80 characters, such as the note on Homebrew's
        // separate formulae. A fixed wide terminal keeps the exact comparisons independent of
        // where the tests run.
        environment["COLUMNS"] = "200";
        brew.on("--version", {"Homebrew 4.4.0\n"});
        // This answer stays the same after a link, unlink or pin, unlike Cargo's below. Tests of
        // those commands therefore check which calls brew received, and cannot look for the new
        // state in a later listing.
        brew.on("info --json=v2 --installed --formula",
                {"{\"formulae\":[" + versionsFormula("node", "22.1.0", true) + "," +
                 versionsFormula("node@20", "20.12.2", false) + "," +
                 versionsFormula("node@22", "22.2.0", false, true) + "," +
                 versionsFormula("openssl@3", "3.3.0", false) + "," + versionsFormula("wget", "1.24.5", true) + "]}"});
        brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
        // The exit code 1 is part of the scenario. The conflict names node, which belongs to the
        // same family, so the link command is expected to plan `brew unlink node` first instead of
        // giving up.
        brew.on("link --overwrite --dry-run --force node@22",
                {"Would remove:\n/usr/local/bin/node -> ../Cellar/node/22.1.0/bin/node\n",
                 "Error: Could not symlink bin/npm\nTarget /usr/local/bin/npm\nis a symlink belonging to node.\n", 1});
        // openssl@3 is not keg-only, so this probe has no --force, in contrast to the one for
        // node@22. The owner of the file is libressl, another family, which must lead to a refusal
        // and not to an unlink.
        brew.on("link --overwrite --dry-run openssl@3",
                {"", "Target /usr/local/bin/openssl is a symlink belonging to libressl.\n", 1});
        // The stable version is 22.3.0 and the installed one 22.2.0, which gives the list one row
        // of each kind. The versioned formulae name node@20 and node@18; the plain brew:node among
        // the expected alternatives is not in this answer.
        brew.on("info --json=v2 --formula node@22",
                {R"({"formulae":[{"versions":{"stable":"22.3.0"},"versioned_formulae":["node@20","node@18"],
                     "installed":[{"version":"22.2.0","time":1714521600}],"linked_keg":null}]})"});
        cargo.on("--version", {"cargo 1.80.0\n"});
        dir.write("ripgrep-version", "13.0.0\n");
        std::string state = shellQuote((dir / "ripgrep-version").string());
        // The shell branches are tried from top to bottom, so the general `install` has to come
        // last or it would also catch `install --list`. `install --version 13.0.0` stores its
        // third argument, and another install stores 14.0.0. A reinstall passes --force as second
        // argument, so it ends in the last branch: a test that reads the file after it would find
        // 14.0.0.
        cargo.prelude("if [ \"$1 $2\" = 'install --list' ]; then printf 'ripgrep v%s:\\n    rg\\n' \"$(cat " + state +
                      ")\"; exit 0; fi\n"
                      "if [ \"$1 $2\" = 'install --version' ]; then echo \"$3\" > " +
                      state +
                      "; exit 0; fi\n"
                      "if [ \"$1\" = install ]; then echo 14.0.0 > " +
                      state + "; exit 0; fi");
    }
    // Works on a copy of the environment, so the language of one run does not reach the next. The
    // directory is shared between runs: Cargo's version file, recorded rollback points and pins
    // carry over, and the order of runs within a test matters.
    RunResult run(const Args& arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }
    // The calls add up over the runs of one machine. A test that wants the latest call takes the
    // last element, and one that compares the whole list also proves that earlier dry or
    // unconfirmed runs did not make such a call.
    std::vector<Args> brewCalls(const std::string& subcommand) const { return callsOf(brew, subcommand); }
};

} // namespace

TEST(VersionsCommand, HomebrewListWithFamilyAlternativesInTextAndJSON) {
    VersionsMachine m;
    auto text = m.run({"versions", "brew:node@22"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // 22.3.0 is known just as the stable version, so its release column holds a dash and its
    // status is empty. There is no line for switching or going back, as Homebrew cannot switch and
    // no earlier version is recorded; reinstalling is what remains.
    EXPECT_EQ(text.out, "brew:node@22  installed 22.2.0 · newest 22.3.0\n"
                        "Homebrew only installs the current version. Other major versions are separate formulae (see "
                        "alternatives).\n"
                        "\n"
                        "VERSION   RELEASED     STATUS\n"
                        "22.3.0    –\n"
                        "22.2.0    2024-05-01   installed (active)\n"
                        "\n"
                        "Other versions as separate packages: brew:node, brew:node@20, brew:node@18\n"
                        "put one in PATH: brindlewick link <id>\n"
                        "\n"
                        "reinstall: brindlewick reinstall brew:node@22\n");

    auto german = m.run({"versions", "brew:node@22"}, "de");
    // Column widths follow the language: the date is followed by seven spaces in the German table
    // and by three in the English one. The command in the hint stays untranslated.
    EXPECT_TRUE(text::startsWith(german.out, "brew:node@22  installiert 22.2.0 · neueste 22.3.0\n")) << german.out;
    EXPECT_NE(german.out.find("22.2.0    2024-05-01       installiert (aktiv)"), std::string::npos) << german.out;
    EXPECT_NE(german.out.find("neu installieren: brindlewick reinstall brew:node@22"), std::string::npos);

    auto document = BrindlewickJSON::parse(m.run({"versions", "brew:node@22", "--json"}).out);
    EXPECT_EQ(document["packageId"], "brew:node@22");
    EXPECT_EQ(document["canSwitch"], false);
    EXPECT_EQ(document["canReinstall"], true);
    EXPECT_EQ(document["previousVersion"], nullptr);
    EXPECT_EQ(document["alternatives"], json(Args{"brew:node", "brew:node@20", "brew:node@18"}));
    // Index 1 is the installed version, since the list runs from newest to oldest. The whole
    // object is compared, so an added or renamed field fails here, and Homebrew's epoch seconds
    // have to come out as an ISO time in UTC.
    EXPECT_EQ(document["versions"][1],
              BrindlewickJSON::parse(R"({"version":"22.2.0","releasedAt":"2024-05-01T00:00:00Z",
        "isInstalled":true,"isActive":true,"isPrerelease":false,"isYanked":false})"));

    // Two different failures: a kind of package that has no versions at all is wrong usage and
    // exits 64, while a manager that could have them but is absent from this machine is an
    // ordinary error and exits 1.
    auto source = m.run({"versions", "app:/Applications/Foo.app"});
    EXPECT_EQ(source.exitCode, 64);
    EXPECT_NE(source.err.find("Manual Apps has no versions to choose from."), std::string::npos) << source.err;
    auto missing = m.run({"versions", "port:zlib"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: MacPorts is not installed.\n");
}

TEST(VersionsCommand, RenderingShortensListsAndShowsHints) {
    // The renderer runs inside the test process, so the language is set for the process and handed
    // back at the end. The checks in between are EXPECT ones, which do not leave the function, so
    // a failed check still reaches the reset.
    L10n::setOverride(AppLanguage::en);
    VersionList list;
    list.packageId = "npm:tool";
    list.manager = ManagerKind::npm;
    // Newest first, from 1.30.0 down to 1.1.0, with the installed 1.3.0 near the end. It lies far
    // outside the newest versions on purpose, to show that shortening the list does not drop it.
    for (int i = 30; i >= 1; --i)
        list.versions.emplace_back("1." + std::to_string(i) + ".0", std::nullopt, i == 3, i == 3, false, false);
    // Counts table rows by their leading "1."; the title, the header and the hints begin
    // differently.
    auto rows = [](const std::string& out) {
        int count = 0;
        for (const auto& line : text::splitLines(out)) count += text::startsWith(line, "1.");
        return count;
    };
    // 26 rows are the 25 newest, 1.30.0 to 1.6.0, plus the installed 1.3.0. That leaves 1.5.0,
    // 1.4.0, 1.2.0 and 1.1.0, the four the hint counts. The line after 1.3.0 is checked as well,
    // so the installed row must be the last one shown.
    std::string shown = renderVersionList(list, false, false, false, Terminal::ColorDepth::basic, std::nullopt);
    EXPECT_EQ(rows(shown), 26);
    EXPECT_NE(shown.find("\n1.3.0     –          installed (active)\n4 more hidden (--all, --prereleases)\n"),
              std::string::npos)
        << shown;
    // The first flag stands for --all and lifts the limit, giving the full 30 rows.
    EXPECT_EQ(rows(renderVersionList(list, true, false, false, Terminal::ColorDepth::basic, std::nullopt)), 30);

    VersionList small;
    small.packageId = "pipx:black";
    small.manager = ManagerKind::pipx;
    small.installedVersion = "2.0";
    small.previousVersion = "1.0";
    small.canSwitch = true;
    // After version and release time the values are installed, active, pre-release and yanked.
    // 3.0b1 has no pre-release value, so that status must be worked out from the version text. 1.5
    // is yanked. These two are the ones hidden by default.
    small.versions = {{"3.0b1", std::nullopt, false, false, std::nullopt, false},
                      {"2.0", std::nullopt, true, true, std::nullopt, false},
                      {"1.5", std::nullopt, false, false, std::nullopt, true},
                      {"1.0", std::nullopt, false, false, std::nullopt, false}};
    small.alternatives = {"pipx:other"};
    // The complete layout for a package that can switch: 2.0 and 1.0 stay visible, two rows are
    // hidden, and both a switch line and a way back to 1.0 follow. The title names no newest
    // version because latestVersion is unset. The text ends without a line break.
    EXPECT_EQ(renderVersionList(small, false, false, false, Terminal::ColorDepth::basic, std::nullopt),
              "pipx:black  installed 2.0\n\n"
              "VERSION   RELEASED   STATUS\n"
              "2.0       –          installed (active)\n"
              "1.0       –          previous (rollback)\n"
              "2 more hidden (--all, --prereleases)\n\n"
              "Other versions as separate packages: pipx:other\n\n"
              "switch: brindlewick install pipx:black --version <version>\n"
              "back to 1.0: brindlewick rollback pipx:black");
    // The second flag stands for --prereleases and brings back the yanked 1.5 along with the
    // pre-release 3.0b1, each with its own status.
    std::string everything = renderVersionList(small, false, true, false, Terminal::ColorDepth::basic, std::nullopt);
    EXPECT_NE(everything.find("3.0b1     –          pre-release\n"), std::string::npos) << everything;
    EXPECT_NE(everything.find("1.5       –          yanked\n"), std::string::npos) << everything;

    VersionList empty;
    empty.packageId = "gem:x";
    empty.manager = ManagerKind::gem;
    // With no versions there is no table header and no hint, just the state and one sentence. A
    // missing installed version reads as "not installed".
    EXPECT_EQ(renderVersionList(empty, false, false, false, Terminal::ColorDepth::basic, std::nullopt),
              "gem:x  not installed\n\nNo versions found.\n");
    L10n::setOverride(std::nullopt);
}

TEST(VersionsCommand, RegistryCatalogsFromLoopbackRegistries) {
    TempDir dir;
    TestContext test(dir);
    LoopbackServer registry;
    // The three registries share one loopback server; their different paths keep the answers
    // apart.
    for (const char* name : {"pypi", "rubygems", "crates"}) test.context.endpoints[name] = registry.base();
    // The managers have to exist, or the command would stop with a "not installed" error as it
    // does for MacPorts above. Their empty output means that no package is installed, so what is
    // shown comes from the registries.
    for (const char* program : {"pip3", "gem", "cargo"}) FakeProgram(dir / "bin", program).otherwise({""});
    // The releases stand in ascending order here, while the checks below expect 1.0 at index 1:
    // the catalog is sorted newest first and does not keep the order of the answer. 1.0 also
    // carries a yanked file and a time with microseconds.
    registry.answer("/pypi/foo-bar-baz/json", R"({"info":{"version":"2.0"},"releases":{
        "1.0":[{"upload_time_iso_8601":"2020-01-01T10:00:00.123456Z","yanked":true}],
        "2.0":[{"upload_time_iso_8601":"2021-01-01T10:00:00Z"}]}})");
    registry.answer(
        "/api/v1/versions/rails.json",
        R"([{"number":"7.1.0","created_at":"2023-10-05T00:00:00.000Z"},{"number":"7.2.0.beta1","prerelease":true}])");
    registry.answer("/api/v1/crates/broken/versions", "oops", 500);

    // The index answers under the normalized name, in lower case with runs of separators turned
    // into one hyphen. Foo_Bar.baz must be asked for as foo-bar-baz; the last request is checked
    // for exactly that path. The fraction of the upload time is cut off.
    ASSERT_EQ(runBrindlewick(test.context, {"versions", "pip:Foo_Bar.baz", "--json"}), 0) << test.err.str();
    auto pip = BrindlewickJSON::parse(test.out.str());
    EXPECT_EQ(pip["latestVersion"], "2.0");
    EXPECT_EQ(pip["versions"][1]["isYanked"], true);
    EXPECT_EQ(pip["versions"][1]["releasedAt"], "2020-01-01T10:00:00Z");
    EXPECT_EQ(registry.requests().back().target, "/pypi/foo-bar-baz/json");

    test.out.str("");
    // RubyGems marks 7.2.0.beta1 as a pre-release itself, and that is the one hidden row. The
    // output stream collects text across calls on the same context, which is why it is emptied
    // before each run.
    ASSERT_EQ(runBrindlewick(test.context, {"versions", "gem:rails"}), 0) << test.err.str();
    EXPECT_NE(test.out.str().find("RubyGems installs other versions alongside the current one.\n"), std::string::npos);
    EXPECT_NE(test.out.str().find("1 more hidden (--all, --prereleases)"), std::string::npos) << test.out.str();

    test.out.str("");
    // No answer is registered for this crate. An unknown package is a valid result: the command
    // exits 0, says where it looked and shows an empty list. The server error further down is
    // different, because then nothing is known about the package.
    ASSERT_EQ(runBrindlewick(test.context, {"versions", "cargo:unknown-crate"}), 0) << test.err.str();
    // The message names the host without the scheme, so the three characters of "://" and what
    // precedes them are cut from the base address.
    std::string host = registry.base().substr(registry.base().find("://") + 3);
    EXPECT_NE(test.out.str().find("Not found on " + host + ".\n"), std::string::npos) << test.out.str();
    EXPECT_NE(test.out.str().find("No versions found."), std::string::npos);

    test.out.str("");
    test.err.str("");
    // A status of 500 makes the command fail with exit code 1 and the reason on standard error.
    // Standard output has to stay empty, so that a failed lookup cannot be taken for a package
    // without versions.
    EXPECT_EQ(runBrindlewick(test.context, {"versions", "cargo:broken"}), 1);
    EXPECT_NE(test.err.str().find("could not be reached: HTTP 500"), std::string::npos) << test.err.str();
    EXPECT_EQ(test.out.str(), "");
}

// npm's release times are outside text: one written in Arabic-Indic digits is no date, and the list goes on.
TEST(VersionsCommand, AReleaseTimeInOtherDigitsIsLeftOut) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["COLUMNS"] = "200";
    FakeProgram npm(dir / "bin", "npm");
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{}})"});
    // The first time is written in other digits throughout, the second in the year alone, so a
    // check of just the month or day would let it pass. The escapes stand in raw strings, which
    // leaves them for the JSON parser to turn into characters.
    npm.on("view x versions time dist-tags --json",
           {R"({"versions":["1.0.0","1.1.0"],"dist-tags":{"latest":"1.1.0"},"time":{)"
            R"("1.0.0":"\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0662T03:04:05Z",)"
            R"("1.1.0":"\uFF12\uFF10\uFF12\uFF14-02-03T04:05:06Z"}})"});

    RunResult result = runBinary({"versions", "npm:x", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto list = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(list["latestVersion"], "1.1.0");
    ASSERT_EQ(list["versions"].size(), 2u) << result.out;
    // Both entries stay in the list and carry null, instead of a wrong date or a parse failure
    // that would lose the versions too.
    for (const auto& version : list["versions"]) EXPECT_EQ(version["releasedAt"], nullptr) << result.out;

    RunResult shown = runBinary({"versions", "npm:x"}, environment);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("1.1.0"), std::string::npos) << shown.out;
}

TEST(VersionsCommand, RealNpmReadsTheRegistryItIsConfiguredFor) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    LoopbackServer registry;
    // The time table has no entry for the beta, as a registry may lack one. The beta sorts above
    // 1.3.0, yet 1.3.0 is still the latest version, because that comes from the dist-tags and not
    // from the top of the list.
    json packument = BrindlewickJSON::parse(R"({"name":"left-pad","dist-tags":{"latest":"1.3.0"},
        "versions":{"1.0.0":{"name":"left-pad","version":"1.0.0"},"1.3.0":{"name":"left-pad","version":"1.3.0"},
                    "2.0.0-beta.1":{"name":"left-pad","version":"2.0.0-beta.1"}},
        "time":{"created":"2014-01-01T00:00:00.000Z","1.0.0":"2014-03-01T00:00:00.000Z","1.3.0":"2018-04-09T01:02:03.456Z"}})");
    registry.answer("/left-pad", packument.dump());
    auto environment = isolatedEnvironment(dir);
    // npm takes settings from variables that begin with npm_config_. They point it at the loopback
    // registry and keep its cache and global prefix inside the temporary directory, away from the
    // user's own. Without retries a wrong answer fails at once, and without the update notifier
    // npm makes no extra request for itself.
    environment["PATH"] = js->path();
    environment["npm_config_registry"] = registry.base() + "/";
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_update_notifier"] = "false";
    environment["npm_config_fetch_retries"] = "0";
    RunResult result = runBinary({"versions", "npm:left-pad", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto list = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(list["installedVersion"], nullptr);
    EXPECT_EQ(list["latestVersion"], "1.3.0");
    EXPECT_EQ(list["canSwitch"], true);
    ASSERT_EQ(list["versions"].size(), 3u);
    EXPECT_EQ(list["versions"][0]["version"], "2.0.0-beta.1");
    EXPECT_EQ(list["versions"][0]["isPrerelease"], true);
    // Index 1 is 1.3.0, behind the beta. Its milliseconds are dropped, as with the times of the
    // other registries.
    EXPECT_EQ(list["versions"][1]["releasedAt"], "2018-04-09T01:02:03Z");

    // The hidden row is the beta. Since the package is not installed, the hint says "install",
    // where the pipx example above, with an installed version, says "switch".
    RunResult shown = runBinary({"versions", "npm:left-pad"}, environment);
    EXPECT_NE(shown.out.find("1 more hidden (--all, --prereleases)"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("install: brindlewick install npm:left-pad --version <version>"), std::string::npos);
}

TEST(VersionsCommand, RealNpmViewOfAWellKnownPackage) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);
    // Needs the public registry, so a machine without network skips the test instead of failing
    // it. A network that fails later, during the command itself, is covered by the repeated run
    // below.
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment)) GTEST_SKIP() << *unreachable;
    RunResult result =
        againWhileTheNetworkFails([&] { return runBinary({"versions", "npm:express", "--json"}, environment); });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto list = BrindlewickJSON::parse(result.out);
    ASSERT_TRUE(list["latestVersion"].is_string());
    // The list of a published package keeps growing, so the test asks for a lower bound and one
    // known release, not for exact contents.
    EXPECT_GT(list["versions"].size(), 100u);
    bool hasFour = false;
    for (const auto& version : list["versions"]) hasFour = hasFour || version["version"] == "4.18.2";
    EXPECT_TRUE(hasFour);
}

TEST(RollbackCommand, GoesBackAfterAnUpdateAndForwardAgain) {
    VersionsMachine m;
    // The update is what records 13.0.0 as the version to go back to; without this step the
    // rollbacks below would have no target. The fake Cargo then reports 14.0.0.
    ASSERT_EQ(m.run({"update", "cargo:ripgrep", "--yes"}).exitCode, 0);
    EXPECT_EQ(text::trimmed(m.dir.read("ripgrep-version")), "14.0.0");

    auto dry = m.run({"rollback", "cargo:ripgrep", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Switching ripgrep 14.0.0 → 13.0.0 (Cargo)"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("$ cargo install --version 13.0.0 -- ripgrep"), std::string::npos) << dry.out;
    EXPECT_EQ(text::trimmed(m.dir.read("ripgrep-version")), "14.0.0");

    // With --json there is no question to answer, so a run without --yes stops with exit code 3.
    // The dry run above needs no confirmation, and it left the version file at 14.0.0.
    EXPECT_EQ(m.run({"rollback", "cargo:ripgrep", "--json"}).exitCode, 3);
    auto back = m.run({"rollback", "cargo:ripgrep", "--yes", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ndjsonEvents(back.out).back()["summary"]["succeeded"], json(Args{"cargo:ripgrep"}));
    EXPECT_EQ(text::trimmed(m.dir.read("ripgrep-version")), "13.0.0");
    // A successful rollback turns the record around: 14.0.0 is now the earlier version, replaced
    // by 13.0.0. A second rollback therefore goes forward again, as the German dry run shows.
    auto store = BrindlewickJSON::parse(m.dir.read("config/previous-versions.json"));
    EXPECT_EQ(store["entries"][0]["version"], "14.0.0");
    EXPECT_EQ(store["entries"][0]["replacedBy"], "13.0.0");

    auto forward = m.run({"rollback", "cargo:ripgrep", "--dry-run"}, "de");
    EXPECT_NE(forward.out.find("Wechsle ripgrep 13.0.0 → 14.0.0 (Cargo)"), std::string::npos) << forward.out;
}

TEST(RollbackCommand, TargetsFromPackfilesAndRefusals) {
    VersionsMachine m;
    // A new machine has no recorded versions, so an installed package gets advice on how to choose
    // one by hand. A package that is not installed is told so instead, since that advice would not
    // help it.
    auto none = m.run({"rollback", "cargo:ripgrep"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "Error: No earlier version of cargo:ripgrep is recorded. See `brindlewick versions "
                        "cargo:ripgrep` and use `install --version`.\n");
    EXPECT_EQ(m.run({"rollback", "cargo:absent"}).err, "Error: cargo:absent is not installed.\n");

    // Wraps one package entry in an otherwise valid packfile, so that the cases below differ in
    // that entry alone.
    auto packfile = [](const std::string& entry) {
        return R"({"format":"brindlewick-packfile","schemaVersion":2,"exportedAt":"2025-01-01T00:00:00Z",
            "tool":{"name":"brindlewick","version":"0.1"},"host":{"hostname":"h","osVersion":"14.0.0","architecture":"arm64"},
            "packages":[)" +
               entry + R"(],"pins":[]})";
    };
    m.dir.write("home/old.json",
                packfile(R"({"manager":"cargo","identifier":"ripgrep","name":"ripgrep","version":"12.1.0"})"));
    // The packfile supplies the target, so this works although nothing is recorded for ripgrep.
    // The tilde has to lead to the isolated home directory, where the file was written.
    auto from = m.run({"rollback", "cargo:ripgrep", "--from", "~/old.json", "--dry-run"});
    ASSERT_EQ(from.exitCode, 0) << from.err;
    EXPECT_NE(from.out.find("$ cargo install --version 12.1.0 -- ripgrep"), std::string::npos) << from.out;

    // A version that begins with dashes would reach cargo as an option: `cargo install --version
    // --git=x`. It must be refused before cargo installs anything, even with --yes, and the
    // version file still says 13.0.0 afterwards.
    m.dir.write("home/bad.json",
                packfile(R"({"manager":"cargo","identifier":"ripgrep","name":"ripgrep","version":"--git=x"})"));
    auto bad = m.run({"rollback", "cargo:ripgrep", "--from", "~/bad.json", "--yes"});
    EXPECT_EQ(bad.exitCode, 1) << bad.out;
    EXPECT_NE(bad.err.find("Error: cargo:ripgrep cannot go back to --git=x: “--git=x” is not a valid version"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(text::trimmed(m.dir.read("ripgrep-version")), "13.0.0");

    // An entry without a version gives no target, so it is treated like a package the packfile
    // does not contain.
    m.dir.write("home/nover.json", packfile(R"({"manager":"cargo","identifier":"ripgrep","name":"ripgrep"})"));
    EXPECT_EQ(m.run({"rollback", "cargo:ripgrep", "--from", "~/nover.json"}).err,
              "Error: cargo:ripgrep is not in this packfile.\n");
    m.dir.write("home/other.json", "{\"format\":\"x\"}");
    EXPECT_EQ(m.run({"rollback", "cargo:ripgrep", "--from", "~/other.json"}).err,
              "Error: This is not a Brindlewick packfile.\n");

    // The recorded version is the one already installed. There is nothing to run, so the command
    // exits 0 without --yes, where a real switch would have stopped with exit code 3.
    m.dir.write(
        "config/previous-versions.json",
        R"({"schemaVersion":1,"entries":[{"id":"cargo:ripgrep","version":"13.0.0","recordedAt":"2025-01-01T00:00:00Z"}]})");
    auto same = m.run({"rollback", "cargo:ripgrep", "--json"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(ndjsonEvents(same.out).back()["line"], "cargo:ripgrep already has version 13.0.0.");
}

// With --json an action that fails before it runs anything still ends its stream with one result event: the
// error standard error shows, its exit code and a summary that counts nothing. A usage error prints no event.
TEST(RollbackCommand, AnEarlyFailureEndsTheJSONStreamWithItsResult) {
    VersionsMachine m;
    struct Case {
        Args arguments;
        std::string line;
    };
    // For brew:wget the missing record is reported, not that Homebrew cannot switch. That second
    // reason takes a known target, as the next test has.
    const std::vector<Case> cases = {
        {{"rollback", "brew:wget", "--dry-run", "--json"},
         "No earlier version of brew:wget is recorded. See `brindlewick versions brew:wget` and use `install "
         "--version`."},
        {{"rollback", "cargo:absent", "--json"}, "cargo:absent is not installed."},
    };
    for (const auto& c : cases) {
        auto run = m.run(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(run.err, "Error: " + c.line + "\n");
        auto events = ndjsonEvents(run.out);
        ASSERT_FALSE(events.empty()) << text::join(c.arguments, " ");
        // Counting the result events and then looking at the last one proves both rules: there is
        // one such event, and nothing follows it.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const json& e) { return e["type"] == "result"; }), 1);
        EXPECT_EQ(events.back()["type"], "result");
        EXPECT_EQ(events.back()["line"], c.line);
        EXPECT_EQ(events.back()["exitCode"], 1);
        EXPECT_EQ(events.back()["summary"]["action"], "rollback");
        // The exit code says failure, but the list of failed packages is empty because no package
        // was attempted.
        EXPECT_EQ(events.back()["summary"]["failed"], json::array());
    }
    auto usage = m.run({"rollback", "--json"});
    EXPECT_EQ(usage.exitCode, 64);
    EXPECT_EQ(usage.out, "");
}

// Homebrew keeps no older versions to switch to: `versions` offers no rollback there, and `rollback` is the one
// answer with the reason, also as a dry run, instead of a skipped item of a run that exits 0.
TEST(RollbackCommand, AManagerThatCannotSwitchVersionsIsNoRollbackHint) {
    VersionsMachine m;
    // The previous version is still installed beside the linked one: it is shown, but never as a rollback.
    m.brew.on(
        "info --json=v2 --formula wget",
        {R"({"formulae":[{"versions":{"stable":"1.24.5"},"installed":[{"version":"1.21.0"},{"version":"1.24.5"}],)"
         R"("linked_keg":"1.24.5"}]})"});
    m.dir.write(
        "config/previous-versions.json",
        R"({"schemaVersion":1,"entries":[{"id":"brew:wget","version":"1.21.0","recordedAt":"2025-01-01T00:00:00Z"}]})");
    // These hints and the rows below are paired by index and have to keep the same order of
    // languages; the loop takes the language from the hints alone.
    const std::pair<std::string, std::string> hints[] = {
        {"en", "\nback to 1.21.0: not possible, Homebrew cannot switch versions\n"},
        {"de", "\nzurück auf 1.21.0: nicht möglich, Homebrew kann keine Version wechseln\n"},
    };
    const std::pair<std::string, std::string> rows[] = {
        {"en", "\n1.21.0    –          installed · previous\n"},
        {"de", "\n1.21.0    –                installiert · vorherige\n"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [language, hint] = hints[i];
        auto versions = m.run({"versions", "brew:wget"}, language);
        ASSERT_EQ(versions.exitCode, 0) << versions.err;
        EXPECT_TRUE(text::contains(versions.out, hint)) << versions.out;
        EXPECT_TRUE(text::contains(versions.out, rows[i].second)) << versions.out;
        // Searching the whole output for the command's name covers the status column and the hints
        // together. It works in German too, because command names are not translated.
        EXPECT_FALSE(text::contains(versions.out, "rollback")) << versions.out;
    }
    const std::pair<Args, std::string> refused[] = {
        {{"rollback", "brew:wget"}, "Error: brew:wget cannot go back to 1.21.0: Homebrew cannot switch versions.\n"},
        {{"rollback", "brew:wget", "--dry-run", "--json"},
         "Error: brew:wget cannot go back to 1.21.0: Homebrew cannot switch versions.\n"},
    };
    for (const auto& [arguments, err] : refused) {
        auto result = m.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << text::join(arguments, " ") << "\n" << result.out;
        EXPECT_EQ(result.err, err);
        // The error text is the same either way. With --json standard output must also end in a
        // result that carries it; without --json it stays empty.
        bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
        if (json)
            EXPECT_TRUE(isRefusalResult(result.out, err)) << result.out;
        else
            EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(m.run({"rollback", "brew:wget", "--yes"}, "de").err,
              "Error: brew:wget kann nicht auf 1.21.0 zurückgehen: Homebrew kann keine Version wechseln.\n");
}

// A package that cannot switch for a reason of its own (a crate built from a Git repository, a pip package
// Homebrew installed) is told that reason by `versions`, the same one `rollback` refuses with: one source for
// both, never the manager's "cannot switch versions".
TEST(RollbackCommand, VersionsAndRollbackGiveAPackagesOwnReasonAlike) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["COLUMNS"] = "200";
    LoopbackServer registry;
    registry.answer("/api/v1/crates/tool/versions",
                    R"({"versions":[{"num":"0.2.0","created_at":"2024-02-01T00:00:00Z","yanked":false},)"
                    R"({"num":"0.1.0","created_at":"2024-01-01T00:00:00Z","yanked":false}]})");
    registry.answer("/pypi/six/json", R"({"info":{"version":"1.16.0"},"releases":{)"
                                      R"("1.15.0":[{"upload_time_iso_8601":"2020-01-01T10:00:00Z"}],)"
                                      R"("1.16.0":[{"upload_time_iso_8601":"2021-01-01T10:00:00Z"}]}})");
    // The command runs in a process of its own, so the loopback addresses go in as environment
    // variables, one per registry, and not through a test context.
    for (const char* name : {"crates", "pypi"})
        environment[std::string("BRINDLEWICK_TEST_ENDPOINT_") + name] = registry.base();
    FakeProgram cargo{dir / "bin", "cargo"};
    cargo.on("--version", {"cargo 1.80.0\n"});
    // Cargo puts the source of a crate that is not from the registry in parentheses. The expected
    // reason repeats that source without the commit after the # sign.
    cargo.on("install --list", {"tool v0.2.0 (https://github.com/me/tool#0123abcd):\n    tool\n"});
    FakeProgram pip{dir / "bin", "pip3"};
    pip.on("--version", {"pip 24.0 from /x (python 3.12)\n"});
    // The installer field "brew" is what marks six as Homebrew's package; the second listing has
    // no such field.
    pip.on("list --verbose --format=json",
           {R"([{"name":"six","version":"1.16.0","location":"/x","installer":"brew"}])"});
    pip.on("list --not-required --format=json", {R"([{"name":"six","version":"1.16.0"}])"});
    dir.write(
        "config/previous-versions.json",
        R"({"schemaVersion":1,"entries":[{"id":"cargo:tool","version":"0.1.0","recordedAt":"2025-01-01T00:00:00Z"},)"
        R"({"id":"pip:six","version":"1.15.0","recordedAt":"2025-01-01T00:00:00Z"}]})");
    auto run = [&](const Args& arguments, const std::string& language) {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        env["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
        return runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, env);
    };
    // The reason is stored once and added to both beginnings, so the two commands cannot drift
    // apart unnoticed. For pip:six it follows "back to 1.15.0: not possible, " in one output and
    // "cannot go back to 1.15.0: " in the other, where a full stop is added.
    struct Case {
        std::string id, previous, language, reason, hint, refusal;
    };
    const Case cases[] = {
        {"cargo:tool", "0.1.0", "en",
         "installed from https://github.com/me/tool – only crates of the registry can switch versions",
         "back to 0.1.0: not possible, ", "Error: cargo:tool cannot go back to 0.1.0: "},
        {"cargo:tool", "0.1.0", "de",
         "installiert aus https://github.com/me/tool – nur Crates der Registry können die Version wechseln",
         "zurück auf 0.1.0: nicht möglich, ", "Error: cargo:tool kann nicht auf 0.1.0 zurückgehen: "},
        {"pip:six", "1.15.0", "en", "installed by Homebrew – update or remove it with brew",
         "back to 1.15.0: not possible, ", "Error: pip:six cannot go back to 1.15.0: "},
    };
    for (const auto& c : cases) {
        std::string shown = c.language + ": " + c.id;
        auto versions = run({"versions", c.id}, c.language);
        ASSERT_EQ(versions.exitCode, 0) << shown << "\n" << versions.err;
        EXPECT_TRUE(text::contains(versions.out, "\n" + c.hint + c.reason + "\n")) << shown << "\n" << versions.out;
        EXPECT_FALSE(text::contains(versions.out, "rollback")) << shown << "\n" << versions.out;
        auto rollback = run({"rollback", c.id, "--yes"}, c.language);
        EXPECT_EQ(rollback.exitCode, 1) << shown << "\n" << rollback.out;
        EXPECT_EQ(rollback.err, c.refusal + c.reason + ".\n") << shown;
    }
    // Nothing was switched: cargo only listed its crates.
    for (const auto& call : callsOf(cargo, "install")) EXPECT_EQ(call, (Args{"install", "--list"}));
}

TEST(ReinstallCommand, PlansOneCommandPerInstalledPackage) {
    VersionsMachine m;
    // One package that is not installed stops the whole command, so nothing is planned for wget
    // either.
    EXPECT_EQ(m.run({"reinstall", "brew:wget", "brew:nope", "--dry-run", "--json"}).err,
              "Error: brew:nope is not installed.\n");
    // The same package given twice is planned once: the three events are the title, the command
    // and the result. A dry run counts the package as skipped, with that as the reason.
    auto dry = m.run({"reinstall", "brew:wget", "brew:wget", "--dry-run", "--json"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    ASSERT_EQ(events.size(), 3u) << dry.out;
    EXPECT_EQ(events[0]["line"], "Reinstalling wget 1.24.5 (Homebrew)");
    EXPECT_EQ(events[1]["line"], "$ brew reinstall --formula wget");
    EXPECT_EQ(events[2]["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"brew:wget","reason":"dry run"}])"));

    EXPECT_EQ(m.run({"reinstall", "brew:wget", "--json"}).exitCode, 3);
    // Checked before the confirmed run because calls add up; it shows that neither the dry run nor
    // the unconfirmed one reached `brew reinstall`.
    EXPECT_TRUE(m.brewCalls("reinstall").empty());
    auto run = m.run({"reinstall", "brew:wget", "cargo:ripgrep", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(m.brewCalls("reinstall"), (std::vector<Args>{{"reinstall", "--formula", "wget"}}));
    // Cargo would leave an installed version alone, hence --force, and the version is named so
    // that a reinstall does not become an update. The list also holds the `install --list` calls,
    // so the expected command is searched for and not compared with the whole.
    auto installs = callsOf(m.cargo, "install");
    EXPECT_NE(
        std::find(installs.begin(), installs.end(), Args{"install", "--force", "--version", "13.0.0", "--", "ripgrep"}),
        installs.end());

    auto nothing = m.run({"reinstall", "brew:nope"}, "de");
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "Error: brew:nope ist nicht installiert.\n");
    EXPECT_TRUE(
        isRefusalResult(m.run({"reinstall", "brew:nope", "--json"}).out, "Error: brew:nope is not installed.\n"));
    // Without a manager prefix the name is not a package id, which is a usage error.
    EXPECT_EQ(m.run({"reinstall", "wget"}).exitCode, 64);
}

TEST(LinkCommand, UnlinksTheFamilyOwnerAndLinksTheChosenFormula) {
    VersionsMachine m;
    std::string bin = (m.dir / "bin").string();
    auto dry = m.run({"link", "brew:node@22", "--dry-run", "--json"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    // Two steps with a title and a command each, plus the result. The unlink comes first because
    // node still owns the files that node@22 needs.
    ASSERT_EQ(events.size(), 5u) << dry.out;
    EXPECT_EQ(events[0]["line"], "Unlinking node");
    EXPECT_EQ(events[1]["line"], "$ brew unlink node");
    EXPECT_EQ(events[2]["line"], "Linking node@22 22.2.0 into " + bin);
    EXPECT_EQ(events[3]["line"], "$ brew link --force node@22");
    // Even a dry run asks Homebrew what the link would collide with; that is how node is found.
    // Homebrew's own --dry-run keeps this probe from changing anything.
    EXPECT_EQ(m.brewCalls("link"), (std::vector<Args>{{"link", "--overwrite", "--dry-run", "--force", "node@22"}}));

    auto unconfirmed = m.run({"link", "brew:node@22", "--json"});
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    auto run = m.run({"link", "brew:node@22", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One unlink after three runs: the dry and the unconfirmed run did not make one.
    EXPECT_EQ(m.brewCalls("unlink"), (std::vector<Args>{{"unlink", "node"}}));
    // The probes of the three runs stand before this call in the list. The real link leaves out
    // --overwrite, since the conflict was solved by the unlink, and keeps --force because node@22
    // is keg-only.
    EXPECT_EQ(m.brewCalls("link").back(), (Args{"link", "--force", "node@22"}));

    auto german = m.run({"link", "brew:node@22", "--dry-run"}, "de");
    EXPECT_NE(german.out.find("Hänge node ab"), std::string::npos) << german.out;
    EXPECT_NE(german.out.find("Verlinke node@22 22.2.0 nach " + bin), std::string::npos) << german.out;
}

TEST(LinkCommand, RefusalsAndNothingToDo) {
    VersionsMachine m;
    // The refusal must be the same with and without --dry-run, so that a preview does not promise
    // a link the real run would reject. --yes does not override it, and no unlink call may follow.
    for (bool dryRun : {false, true}) {
        Args arguments{"link", "brew:openssl@3", "--yes"};
        if (dryRun) arguments.push_back("--dry-run");
        auto foreign = m.run(arguments);
        EXPECT_EQ(foreign.exitCode, 1);
        EXPECT_EQ(foreign.err, "Error: openssl@3 conflicts with libressl, which belongs to another formula family. "
                               "Unlink it yourself if you really want to: brew unlink libressl\n");
    }
    EXPECT_TRUE(m.brewCalls("unlink").empty());

    // An already linked formula needs no action, so the command exits 0 without asking for --yes
    // and lists it as skipped.
    auto linked = m.run({"link", "brew:node", "--json"});
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    auto result = ndjsonEvents(linked.out).back();
    EXPECT_EQ(result["line"], "Nothing to do.");
    EXPECT_EQ(result["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"brew:node","reason":"already linked"}])"));

    auto notLinked = m.run({"unlink", "brew:node@20", "--json"});
    EXPECT_EQ(ndjsonEvents(notLinked.out).back()["summary"]["skipped"][0]["reason"], "not linked");
    auto unlink = m.run({"unlink", "brew:wget", "--yes"});
    EXPECT_EQ(unlink.exitCode, 0) << unlink.err;
    EXPECT_EQ(m.brewCalls("unlink"), (std::vector<Args>{{"unlink", "wget"}}));

    // Both commands refuse a formula that is not installed, but `link` adds how to install it,
    // while for `unlink` that would be of no use.
    EXPECT_EQ(m.run({"unlink", "brew:nope"}).err, "Error: brew:nope is not installed.\n");
    EXPECT_EQ(m.run({"link", "brew:nope"}).err,
              "Error: brew:nope is not installed – install it first: brindlewick install brew:nope\n");
    // A package of another manager is a usage error, not a failed action. Casks are refused as
    // well, although Homebrew installs them, because the commands take formulae.
    auto npm = m.run({"link", "npm:typescript"});
    EXPECT_EQ(npm.exitCode, 64);
    EXPECT_NE(npm.err.find("Only Homebrew formulae (brew:…) can be linked."), std::string::npos) << npm.err;
    EXPECT_NE(m.run({"unlink", "cask:x"}, "de").err.find("Nur Homebrew-Formeln (brew:…) lassen sich abhängen."),
              std::string::npos);
}

TEST(PinCommands, OwnPinsNativePinsAndAnUnreadableStore) {
    VersionsMachine m;
    // With no pins the text names the file they would be kept in, whereas the JSON form stays an
    // empty list that a script can read.
    EXPECT_EQ(m.run({"pins"}).out, "No pins. Store: " + (m.dir / "config/pins.json").string() + "\n");
    EXPECT_EQ(m.run({"pins", "--json"}).out, "[]\n");
    EXPECT_EQ(m.run({"pin", "brew:wget"}).out, "📌 Pinned brew:wget\n");
    // The manager and the name may also be given as two arguments; they mean the same pin as
    // brew:wget. Pinning again is no error and adds no second entry.
    auto again = m.run({"pin", "brew", "wget", "--json"});
    EXPECT_EQ(again.exitCode, 0);
    // Already pinned: with --json the pin as it stands, in the form `pins --json` gives.
    json pinned = BrindlewickJSON::parse(again.out);
    ASSERT_EQ(pinned.size(), 1u) << again.out;
    EXPECT_EQ(pinned[0]["id"], "brew:wget");
    // A pin does not require the package to be installed.
    EXPECT_EQ(m.run({"pin", "npm:not-installed-thing"}, "de").out, "📌 npm:not-installed-thing gepinnt\n");
    EXPECT_EQ(m.run({"pin", "brew:a"}).exitCode, 0);

    // Pins are listed by manager and then by name, not by when they were made: brew:a was pinned
    // last and comes first. With the header at index 0, npm follows at index 3, and in the JSON
    // list without a header brew:wget is at index 1.
    auto listed = m.run({"pins"});
    auto lines = text::splitLines(listed.out);
    ASSERT_GE(lines.size(), 4u) << listed.out;
    EXPECT_TRUE(text::startsWith(lines[0], "MANAGER   PACKAGE")) << listed.out;
    EXPECT_TRUE(text::startsWith(lines[1], "brew      a ")) << listed.out;
    EXPECT_TRUE(text::startsWith(lines[3], "npm       not-installed-thing")) << listed.out;
    auto pins = BrindlewickJSON::parse(m.run({"pins", "--json"}).out);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[1]["id"], "brew:wget");
    EXPECT_TRUE(pins[1]["pinnedAt"].is_string());

    EXPECT_EQ(m.run({"unpin", "brew:wget"}).out, "Unpinned brew:wget\n");
    // Unlike a repeated pin, removing a pin that is not there is an error.
    auto twice = m.run({"unpin", "brew:wget"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err, "Error: brew:wget was not pinned\n");
    // The first of two arguments has to be a manager, and this one is not.
    EXPECT_EQ(m.run({"pin", "brew:a:b:c", "x"}).exitCode, 64);

    // Homebrew's own pin is a planned action; other managers have none.
    auto native = m.run({"pin", "--native", "brew:wget", "--yes"});
    EXPECT_EQ(native.exitCode, 0) << native.err;
    EXPECT_EQ(m.brewCalls("pin"), (std::vector<Args>{{"pin", "wget"}}));
    auto cargo = m.run({"pin", "--native", "cargo:ripgrep", "--json"});
    EXPECT_EQ(ndjsonEvents(cargo.out).back()["summary"]["skipped"][0]["reason"],
              "only Homebrew has its own pins – use a Brindlewick pin");
    // The fake's formula list has no pinned mark and does not change after the `brew pin` above,
    // so wget counts as not pinned and the action is skipped.
    auto unpinNative = m.run({"unpin", "--native", "brew:wget", "--json"});
    EXPECT_EQ(ndjsonEvents(unpinNative.out).back()["summary"]["skipped"][0]["reason"], "not pinned in Homebrew");
    EXPECT_EQ(m.run({"pin", "--native", "brew:nope"}).err, "Error: brew:nope is not installed.\n");

    // A pins file that cannot be read is never written over.
    m.dir.write("config/pins.json", "{ damaged");
    // The error names the file, so the user can find what to repair. Pinning, unpinning and
    // listing all fail, and the contents are compared afterwards: treating damaged text as an
    // empty list would lose the user's pins with the next write.
    auto damaged = m.run({"pin", "brew:jq"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find((m.dir / "config/pins.json").string()), std::string::npos) << damaged.err;
    EXPECT_EQ(m.run({"unpin", "brew:a"}).exitCode, 1);
    EXPECT_EQ(m.dir.read("config/pins.json"), "{ damaged");
    EXPECT_EQ(m.run({"pins"}).exitCode, 1);
}

// A rollback is checked by listing again: a switch that exits 0 but leaves another version (or none) is a
// failure with its reason, and no rollback point is recorded for it.
TEST(RollbackCommand, ASwitchThatDidNotReachTheVersionIsAFailure) {
    struct Case {
        std::string name;
        std::string install; // what `cargo install --version 12.0.0 -- ripgrep` does to the version file
        std::string reason;
    };
    // The installed version is 13.0.0 and the target 12.0.0. The three commands leave the version
    // file as it is, store a third version or delete it; each is followed by exit 0, so just a new
    // listing can tell that the switch failed.
    const std::vector<Case> cases = {
        {"nothing", ":", "cargo:ripgrep: at 13.0.0 after the rollback, not 12.0.0"},
        {"another version", "echo 12.5.0 > \"$state\"", "cargo:ripgrep: at 12.5.0 after the rollback, not 12.0.0"},
        {"removed", "rm \"$state\"", "cargo:ripgrep: not installed after the rollback"},
    };
    // Kept as exact text because the file is compared with it at the end. After a successful
    // rollback the entry would name 13.0.0 instead, as the record is turned around.
    const std::string points =
        R"({"schemaVersion":1,"entries":[{"id":"cargo:ripgrep","version":"12.0.0","recordedAt":"2025-01-01T00:00:00Z"}]})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so neither the version file nor the recorded calls carry
        // over.
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        dir.write("ripgrep-version", "13.0.0\n");
        dir.write("config/previous-versions.json", points);
        FakeProgram cargo{dir / "bin", "cargo"};
        cargo.on("--version", {"cargo 1.80.0\n"});
        // The variable is set first because the case's command uses it. When the file is gone, the
        // listing prints nothing and still exits 0, which is how Cargo looks with no crates
        // installed.
        cargo.prelude(
            "state=" + shellQuote((dir / "ripgrep-version").string()) +
            "\n"
            "if [ \"$1 $2\" = 'install --list' ]; then\n"
            "  if [ -e \"$state\" ]; then printf 'ripgrep v%s:\\n    rg\\n' \"$(cat \"$state\")\"; fi; exit 0\n"
            "fi\n"
            "if [ \"$1 $2\" = 'install --version' ]; then " +
            c.install + "; exit 0; fi");
        auto back = runBinary({"rollback", "cargo:ripgrep", "--yes", "--json"}, environment);
        EXPECT_EQ(back.exitCode, 1) << back.out << back.err;
        // The switch must really have been tried, and once: a missing version after it is no cause
        // to run it again.
        auto calls = cargo.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Args{"install", "--version", "12.0.0", "--", "ripgrep"}), 1)
            << back.out;
        auto events = ndjsonEvents(back.out);
        ASSERT_FALSE(events.empty()) << back.err;
        EXPECT_EQ(events.back()["summary"]["succeeded"], json::array()) << events.back();
        EXPECT_EQ(events.back()["summary"]["failed"], json(Args{"cargo:ripgrep"})) << events.back();
        // Gathers the warnings to compare them as a whole, so the reason has to appear once and
        // with no other warning beside it.
        Args warnings;
        for (const auto& event : events)
            if (event["type"] == "warning") warnings.push_back(event["line"]);
        EXPECT_EQ(warnings, Args{c.reason}) << back.out;
        // The old target stays recorded unchanged, so the user can try the same rollback again.
        EXPECT_EQ(dir.read("config/previous-versions.json"), points);
    }
}
