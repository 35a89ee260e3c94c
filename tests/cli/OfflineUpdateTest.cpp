// `update --all` while the managers cannot learn their newest versions: the plan is honest, not failed. The
// packages that were not checked are skipped as such, the warning names each manager, and nothing is called
// up to date. A failed index refresh is a warning that the newest versions may be old. A named update through a
// manager that installs the newest version by number fails without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

// Real pip and real npm, both out of reach of their indexes by their own configuration: pip's index is a closed
// loopback port (PIP_INDEX_URL, one retry), npm runs offline with a closed port as registry. pip answers `[]`
// with its retry warnings, npm its ENOTCACHED error document.
TEST(OfflineUpdate, PackagesWhoseNewestVersionsAreUnknownAreSkippedNotFailed) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = offlineNpmEnvironment(dir, js->npm, js->node);
    auto pip = realPipEnvironment(dir / "venv", environment);
    if (!pip.bin) GTEST_SKIP() << pip.missing;
    environment["PATH"] = pip.bin->string() + ":" + environment["PATH"];
    environment["PIP_INDEX_URL"] = "http://127.0.0.1:9/simple";
    environment["PIP_RETRIES"] = "1";
    dir.write("prefix/lib/node_modules/left-pad/package.json", R"({"name": "left-pad", "version": "1.0.0"})");

    for (const Args& arguments : {Args{"update", "--all", "-m", "pip", "-m", "npm", "--dry-run"},
                                  Args{"update", "--all", "-m", "pip", "-m", "npm"}}) {
        std::string shown = text::join(arguments, " ");
        auto human = runBinary(arguments, environment);
        EXPECT_EQ(human.exitCode, 0) << shown << "\n" << human.out << human.err;
        EXPECT_TRUE(text::contains(human.out, "– npm:left-pad: not checked\n")) << shown << "\n" << human.out;
        EXPECT_TRUE(text::contains(human.out, "– pip:pip: not checked\n")) << shown << "\n" << human.out;
        EXPECT_TRUE(text::contains(human.out, "⚠ npm: its newest versions were not checked (npm outdated: ENOTCACHED"))
            << shown << "\n"
            << human.out;
        EXPECT_TRUE(text::contains(human.out, "⚠ pip: its newest versions were not checked (pip3 list --outdated: "
                                              "WARNING: Retrying (Retry(total=0,"))
            << shown << "\n"
            << human.out;
        for (const char* comfort : {"✗", "up to date", "dry run"})
            EXPECT_FALSE(text::contains(human.out, comfort)) << shown << "\n" << human.out;

        Args jsonArguments = arguments;
        jsonArguments.push_back("--json");
        auto machine = runBinary(jsonArguments, environment);
        EXPECT_EQ(machine.exitCode, 0) << shown << "\n" << machine.err;
        auto events = ndjsonEvents(machine.out);
        ASSERT_FALSE(events.empty()) << shown;
        std::set<std::string> warned;
        for (const auto& event : events)
            if (event["type"] == "warning" && text::contains(event["line"].get<std::string>(), "were not checked"))
                warned.insert(event["manager"].get<std::string>());
        EXPECT_EQ(warned, (std::set<std::string>{"npm", "pip"})) << shown << "\n" << machine.out;
        const json& summary = events.back()["summary"];
        EXPECT_EQ(summary["failed"], json::array()) << shown;
        std::set<std::string> skipped;
        for (const auto& entry : summary["skipped"]) {
            EXPECT_EQ(entry["reason"], "not checked") << shown << "\n" << entry.dump();
            skipped.insert(entry["packageId"].get<std::string>());
        }
        EXPECT_TRUE(skipped.count("npm:left-pad") && skipped.count("pip:pip")) << shown << "\n" << summary.dump();
        std::set<std::string> warnings;
        for (const auto& entry : summary["warnings"]) warnings.insert(entry["packageId"].get<std::string>());
        EXPECT_EQ(warnings, (std::set<std::string>{"npm", "pip"})) << shown << "\n" << summary.dump();
    }
    // German: the same skip and warning in the user's language.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto run = runBinary({"update", "--all", "-m", "npm", "--dry-run"}, german);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(text::contains(run.out, "– npm:left-pad: nicht geprüft\n")) << run.out;
    EXPECT_TRUE(text::contains(run.out, "⚠ npm: neueste Versionen nicht geprüft (npm outdated: ENOTCACHED")) << run.out;
}

// `brew update` that cannot reach GitHub: git's line and Homebrew's own, as `brew update` prints them offline
// ("fatal: unable to access 'https://github.com/Homebrew/brew/': Could not resolve host: github.com",
// "Error: Fetching /opt/homebrew failed!"), exit code 1. The listing that follows works from the old index: the
// scan warns that Homebrew's newest versions may be old, and `update --all` still updates what that index
// knows to be outdated.
TEST(OfflineUpdate, AFailedIndexRefreshIsAWarningThatTheNewestVersionsMayBeOld) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.on("update --quiet", {"",
                               "fatal: unable to access 'https://github.com/Homebrew/brew/': Could not resolve "
                               "host: github.com\nError: Fetching /opt/homebrew failed!\n",
                               1});
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},"outdated":true,)"
             R"("installed":[{"version":"1.24.5"}]}]})"});

    auto scanned = runBinary({"scan", "-m", "brew", "--json"}, environment);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    auto report = BrindlewickJSON::parse(scanned.out);
    ASSERT_EQ(report["managers"].size(), 1u);
    const json& status = report["managers"][0];
    EXPECT_EQ(status["outdatedCount"], 1) << status.dump();
    ASSERT_TRUE(status["error"].is_string()) << status.dump();
    EXPECT_TRUE(text::startsWith(status["error"].get<std::string>(),
                                 "its index could not be refreshed, so its newest versions may be old (`brew update "
                                 "--quiet` exited with code 1: fatal: unable to access"))
        << status.dump();

    auto table = runBinary({"scan", "-m", "brew"}, environment);
    EXPECT_TRUE(text::contains(table.err, "⚠ warning: Homebrew: its index could not be refreshed, so its newest "
                                          "versions may be old"))
        << table.err;
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto deutsch = runBinary({"scan", "-m", "brew"}, german);
    EXPECT_TRUE(text::contains(deutsch.err, "Homebrew: sein Index konnte nicht aufgefrischt werden, die neuesten "
                                            "Versionen sind daher womöglich veraltet"))
        << deutsch.err;

    auto update = runBinary({"update", "--all", "-m", "brew", "--dry-run"}, environment);
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_TRUE(text::contains(update.out, "$ brew upgrade --formula wget")) << update.out;
    EXPECT_TRUE(text::contains(update.err, "Homebrew: its index could not be refreshed")) << update.err;
}

// A named update of a Deno program whose newest version JSR cannot give (its address a closed port): Deno
// updates a program by installing the newest version by number, so without it there is nothing to install. The
// program fails with that reason, in the table, the German table and the result event, and no install is
// planned. An editor extension named beside it is updated as a named update always is: its manager needs no
// newest version, so the gallery out of reach too changes nothing for it. The wrapper script is the one `deno
// install --global --allow-net --unstable-kv jsr:@example/kvtool@0.3.0` writes.
TEST(OfflineUpdate, ANamedDenoProgramWithoutItsNewestVersionFailsWithTheReason) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_jsr"] = "http://127.0.0.1:9";
    environment["BRINDLEWICK_TEST_ENDPOINT_marketplace"] = "http://127.0.0.1:9";
    FakeProgram deno(dir / "bin", "deno");
    deno.on("--version", {"deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\n"});
    FakeProgram code(dir / "bin", "code");
    code.otherwise({"Installing extensions...\nExtension 'pub.ext' v1.0.0 was successfully installed.\n"});
    auto script = dir.write("home/.deno/bin/kvtool", "#!/bin/sh\n# generated by deno install\nexec deno run "
                                                     "--allow-net --unstable-kv 'jsr:@example/kvtool@0.3.0' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    dir.write("home/.vscode/extensions/extensions.json", R"([{"identifier":{"id":"pub.ext"},"version":"1.0.0"}])");
    const std::string why = "its newest versions were not checked (127.0.0.1 could not be reached: ";

    struct Case {
        Args arguments;
        std::string failed;
    };
    for (const Case& row :
         {Case{{"tool-update", "deno:kvtool", "--dry-run"}, "✗ 1 failed\n"},
          Case{{"tool-update", "deno:kvtool"}, "✗ 1 failed\n"},
          Case{{"tool-update", "deno:kvtool", "vscode:pub.ext", "--dry-run"}, "✗ 1 failed · 1 skipped\n"},
          Case{{"tool-update", "deno:kvtool", "vscode:pub.ext"}, "✗ 1 failed\n"}}) {
        std::string shown = text::join(row.arguments, " ");
        auto run = runConfined(row.arguments, environment);
        EXPECT_EQ(run.exitCode, 1) << shown << "\n" << run.out << run.err;
        EXPECT_TRUE(text::contains(run.out, row.failed)) << shown << "\n" << run.out;
        EXPECT_TRUE(text::contains(run.out, "✗ deno:kvtool: " + why)) << shown << "\n" << run.out;
        EXPECT_FALSE(text::contains(run.out, "deno install")) << shown << "\n" << run.out;
        EXPECT_FALSE(text::contains(run.out, "✗ vscode:pub.ext")) << shown << "\n" << run.out;
        if (row.arguments.size() > 2 && row.arguments[2] == "vscode:pub.ext")
            EXPECT_TRUE(text::contains(run.out, "$ code --install-extension pub.ext --force")) << shown << "\n"
                                                                                               << run.out;
    }
    auto machine = runConfined({"tool-update", "deno:kvtool", "--dry-run", "--json"}, environment);
    auto events = ndjsonEvents(machine.out);
    ASSERT_FALSE(events.empty()) << machine.out << machine.err;
    const json& summary = events.back()["summary"];
    EXPECT_EQ(summary["failed"], json::array({"deno:kvtool"})) << summary.dump();
    EXPECT_EQ(summary["skipped"], json::array()) << summary.dump();
    ASSERT_EQ(summary["failures"].size(), 1u) << summary.dump();
    EXPECT_TRUE(text::startsWith(summary["failures"][0]["reason"].get<std::string>(), why)) << summary.dump();

    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto deutsch = runConfined({"tool-update", "deno:kvtool", "--dry-run"}, german);
    EXPECT_EQ(deutsch.exitCode, 1) << deutsch.out << deutsch.err;
    EXPECT_TRUE(text::contains(deutsch.out, "✗ deno:kvtool: neueste Versionen nicht geprüft (127.0.0.1 ist nicht "
                                            "erreichbar: "))
        << deutsch.out;
    for (const auto& call : deno.calls()) EXPECT_EQ(call, Args{"--version"}) << "deno was asked only its version";
    auto codeCalls = code.calls();
    EXPECT_EQ(std::count(codeCalls.begin(), codeCalls.end(), Args{"--install-extension", "pub.ext", "--force"}), 1)
        << "the extension was installed once, by the one run that was no dry run";
}
