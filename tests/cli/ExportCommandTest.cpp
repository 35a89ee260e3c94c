// `export` through the built binary: a fake Homebrew (one formula asked for, one pulled in as a dependency,
// one cask) and, where the machine has it, the real npm reading a temporary global prefix.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// One formula as `brew info --json=v2` lists it. The two install flags are opposites, so a formula
// not asked for counts as a dependency. The name goes into the JSON unescaped and has to be plain
// text.
std::string formula(const std::string& name, bool onRequest) {
    std::string flag = onRequest ? "true" : "false";
    return R"({"name":")" + name + R"(","full_name":")" + name +
           R"(","versions":{"stable":"1.0"},"outdated":false,"pinned":false,"installed":[{"version":"1.0",)"
           R"("installed_on_request":)" +
           flag + R"(,"installed_as_dependency":)" + (onRequest ? "false" : "true") + "}]}";
}

// Runs the built binary with a private environment, a fake brew and a work folder. Tests change
// environment between runs, and run passes on its state at the time of each call.
struct ExportTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path work = dir / "work";

    void SetUp() override {
        fs::create_directories(work);
        fs::create_directories(dir / "config");
        // The prelude answers two calls: `brew --version`, and `brew info --json=v2` with
        // --formula as the fourth argument; the third is not checked. wget is marked as requested
        // and openssl as a dependency, so an export of brew has to list wget alone.
        brew.prelude("if [ \"$1\" = --version ]; then echo 'Homebrew 4.4.0'; exit 0; fi\n"
                     "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
                     "  printf '%s' " +
                     shellQuote("{\"formulae\":[" + formula("wget", true) + "," + formula("openssl", false) + "]}") +
                     "; exit 0\nfi");
    }
    // The binary run from the work folder, so default destinations land there.
    RunResult run(const Args& arguments) const {
        // Here "sh" is $0 and the work folder $1, which shift drops, leaving the binary and its
        // arguments. "$@" keeps each argument one word, and exec lets the binary take the place of
        // the shell, so the result carries its own exit code.
        Args shell = {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", work.string(), BRINDLEWICK_BINARY};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return runProgram("/bin/sh", shell, environment);
    }
    // Needs the config folder from SetUp. The temporary stream closes at the end of the statement,
    // so the content is written out before the binary starts.
    void pinsFile(const std::string& content) const { std::ofstream(dir / "config" / "pins.json") << content; }
};

TEST_F(ExportTest, WritesThePackfileOnceAndOverwritesOnlyWithForce) {
    pinsFile(R"({"schemaVersion":1,"pins":[{"id":"brew:wget","manager":"brew","identifier":"wget",)"
             R"("pinnedAt":"2026-01-01T00:00:00Z"}]})");
    // Without -o the packfile gets this name in the current folder, which is why run changes to
    // work first.
    fs::path file = work / "Brindlewick.json";
    auto first = run({"export", "-m", "brew"});
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    EXPECT_EQ(first.out, "✓ Exported 1 package and 1 pin to " + file.string() + "\n");
    auto packfile = BrindlewickJSON::parse(readFile(file));
    ASSERT_EQ(packfile["packages"].size(), 1u) << packfile.dump();
    EXPECT_EQ(packfile["packages"][0]["identifier"], "wget"); // openssl came as a dependency
    // The packfile lists pins as plain ids, without the timestamps kept in pins.json.
    EXPECT_EQ(packfile["pins"], json(Args{"brew:wget"}));
    EXPECT_TRUE(text::contains(readFile(file), "\n  ")) << "the packfile is pretty-printed";

    // Marker content: it shows below whether the refused run touched the file.
    std::ofstream(file) << "mine";
    size_t callsBefore = brew.calls().size();
    auto second = run({"export", "-m", "brew"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "Error: " + file.string() + " already exists. Use --force to overwrite.\n");
    EXPECT_EQ(readFile(file), "mine");
    EXPECT_EQ(brew.calls().size(), callsBefore) << "the existing file stops the run before the scan";

    environment["BRINDLEWICK_LANG"] = "de";
    auto german = run({"export", "-m", "brew"});
    EXPECT_EQ(german.err, "Error: " + file.string() + " existiert bereits. Mit --force überschreiben.\n");
    // With --json the report itself is JSON on standard output, one compact line here; the
    // packfile still goes to the file.
    auto forced = run({"export", "-m", "brew", "--force", "--json", "--compact"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, R"({"packageCount":1,"path":")" + file.string() +
                              R"(","pinCount":1})"
                              "\n");
    EXPECT_EQ(BrindlewickJSON::parse(readFile(file))["packages"].size(), 1u);
}

TEST_F(ExportTest, BrewfileAndStandardOutput) {
    auto written = run({"export", "--format", "brewfile", "-m", "brew"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "✓ Exported 1 package and 0 pins to " + (work / "Brewfile").string() + "\n");
    EXPECT_TRUE(text::contains(readFile(work / "Brewfile"), "brew \"wget\"\n")) << readFile(work / "Brewfile");

    // "-o -" prints the data and nothing else, never looks at a file named "-", and adds one line feed to JSON.
    std::ofstream(work / "-") << "x";
    auto printed = run({"export", "-o", "-", "-m", "brew", "--json"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    ASSERT_TRUE(text::endsWith(printed.out, "}\n"));
    EXPECT_EQ(BrindlewickJSON::parse(printed.out)["packages"][0]["identifier"], "wget");
    auto brewfile = run({"export", "-o", "-", "--format", "brewfile", "-m", "brew"});
    // The text on standard output has to match the file written above byte for byte.
    EXPECT_EQ(brewfile.out, readFile(work / "Brewfile"));

    // No shell expands the tilde, since the argument arrives through "$@"; the binary has to
    // replace it with the home folder of the isolated environment.
    auto home = run({"export", "-o", "~/backup.json", "-m", "brew", "--json"});
    ASSERT_EQ(home.exitCode, 0) << home.err;
    EXPECT_EQ(BrindlewickJSON::parse(home.out)["path"], (dir / "home" / "backup.json").string());
    EXPECT_TRUE(fs::exists(dir / "home" / "backup.json"));

    environment["BRINDLEWICK_LANG"] = "de";
    // A relative path is resolved against the current folder, and the message names the full path.
    auto german = run({"export", "-o", "de.json", "-m", "brew"});
    EXPECT_EQ(german.out, "✓ 1 Paket und 0 Pins nach " + (work / "de.json").string() + " exportiert\n");
}

TEST_F(ExportTest, RefusesWrongUseAndWriteFailures) {
    struct Case {
        Args arguments;
        int exitCode;
        std::string error;
    };
    // A bad option value is a usage error with code 64, and its message names the option. The last
    // two cases get past that stage and fail with 1.
    const std::vector<Case> cases = {
        {{"export", "--format", "yaml"}, 64, "Error: --format: "},
        {{"export", "-m", "nosuch"}, 64, "Error: --manager: nosuch "},
        {{"export", "-m", "brew", "--profile", "work", "-o", "p.json"}, 1, "Error: "},
        {{"export", "-m", "brew", "-o", "missing/folder/x.json"}, 1, "Error: "},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << text::join(c.arguments, " ") << "\n" << result.err;
        EXPECT_TRUE(text::startsWith(result.err, c.error)) << result.err;
    }
    // A failed export leaves nothing behind, not even the folders of the path it was given.
    EXPECT_FALSE(fs::exists(work / "missing"));
    EXPECT_FALSE(fs::exists(work / "p.json"));
}

TEST_F(ExportTest, ForceReplacesOnlyARegularFile) {
    fs::path target = dir / "elsewhere.json";
    dir.write("elsewhere.json", "keep me");
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to a file", [&](const fs::path& path) { fs::create_symlink(target, path); }},
        {"dangling link", [&](const fs::path& path) { fs::create_symlink(dir / "nothing", path); }},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"device", [](const fs::path& path) { fs::create_symlink("/dev/null", path); }},
    };
    for (const auto& c : cases) {
        // The index is the distance of c from the start of the array, giving x-0.json to x-4.json;
        // c has to stay a reference for that.
        fs::path path = work / ("x-" + std::to_string(&c - cases) + ".json");
        c.make(path);
        // symlink_status does not follow links, so after the run a link must still be a link and
        // not a file put in its place.
        auto status = fs::symlink_status(path).type();
        auto result = run({"export", "-m", "brew", "--force", "-o", path.string()});
        EXPECT_EQ(result.exitCode, 1) << c.name << "\n" << result.err;
        EXPECT_TRUE(text::contains(result.err, path.string() + " is not a regular file")) << c.name << result.err;
        EXPECT_EQ(fs::symlink_status(path).type(), status) << c.name;
    }
    EXPECT_EQ(dir.read("elsewhere.json"), "keep me");

    // A regular file is replaced.
    dir.write("work/plain.json", "old");
    auto replaced = run({"export", "-m", "brew", "--force", "-o", "plain.json"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(text::contains(dir.read("work/plain.json"), "wget"));
}

TEST_F(ExportTest, GermanFileErrorsHoldNoEnglishFragments) {
    // A configuration folder below a file: creating it fails with our own reason, in the user's language.
    dir.write("work/file", "");
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    german["BRINDLEWICK_CONFIG_DIR"] = (work / "file" / "config").string();
    // pin needs the configuration folder, which cannot be created below a file. The message names
    // work/file, the part in the way, and not the folder that was asked for.
    auto result = runBinary({"pin", "brew:wget"}, german);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(text::contains(result.err, "Zugriff auf " + (work / "file").string() + " nicht möglich: kein Ordner"))
        << result.err;
    EXPECT_FALSE(text::contains(result.err, "not a folder")) << result.err;
}

TEST_F(ExportTest, UnreadablePinsStopTheExportUnlessAccepted) {
    // This is not JSON, so the pins cannot be read: the run stops before it writes a packfile and
    // points to --yes.
    pinsFile("{ not json");
    auto refused = run({"export", "-m", "brew"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(text::contains(refused.err, "could not be read")) << refused.err;
    EXPECT_TRUE(text::contains(refused.err, "--yes")) << refused.err;
    EXPECT_FALSE(fs::exists(work / "Brindlewick.json"));

    environment["BRINDLEWICK_LANG"] = "de";
    auto german = run({"export", "-m", "brew"});
    EXPECT_EQ(german.exitCode, 1);
    EXPECT_TRUE(text::contains(german.err, "konnte nicht gelesen werden")) << german.err;

    // The language is still German from the run above. The warning goes to standard error, so
    // standard output stays valid JSON.
    auto accepted = run({"export", "-m", "brew", "--yes", "--json"});
    ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_TRUE(text::contains(accepted.err, "ohne Pins")) << accepted.err;
    EXPECT_EQ(BrindlewickJSON::parse(accepted.out)["pinCount"], 0);
    // Going on without pins must leave the broken file as it is.
    EXPECT_EQ(readFile(dir / "config" / "pins.json"), "{ not json");
}

// Deno programs installed with flags are exported with their whole install spec and reinstalled with it. The
// wrapper scripts are the ones deno 2.9 wrote for `deno install --global -A npm:cowsay@1.6.0` and for
// `--allow-read=. --deny-net=evil.com --unstable-kv npm:cowsay@1.6.0` (it writes -A as --allow-all and names
// the configuration it keeps for the program in its bin folder); the same runs with the real deno in the
// JavaScript ecosystem tests.
TEST_F(ExportTest, DenoProgramsKeepTheirWholeInstallSpec) {
    FakeProgram deno{dir / "bin", "deno"};
    deno.on("--version", {"deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\n"});
    std::string bin = (dir / "home/.deno/bin").string();
    // Maps a program name to the flags in its wrapper script. cs2 is installed from cowsay under
    // another name, so its name cannot be taken from the package.
    const std::map<std::string, std::string> flags = {{"cowsay", "--allow-all"},
                                                      {"cs2", "--allow-read=. --deny-net=evil.com --unstable-kv"}};
    for (const auto& [name, flag] : flags) {
        dir.write("home/.deno/bin/." + name + "/deno.json",
                  "{\n  \"workspace\": [],\n  \"nodeModulesDir\": \"manual\"\n}");
        auto script = dir.write("home/.deno/bin/" + name, "#!/bin/sh\n# generated by deno install\nexec deno run " +
                                                              flag + " --config " + bin + "/." + name +
                                                              "/deno.json 'npm:cowsay@1.6.0' \"$@\"\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    }
    auto exported = run({"export", "-m", "deno", "-o", "deno.json"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_FALSE(text::contains(exported.err, "Not exported")) << exported.err;
    json packfile = BrindlewickJSON::parse(readFile(work / "deno.json"));
    std::map<std::string, std::string> specs;
    for (const auto& entry : packfile["packages"])
        specs[entry["identifier"].get<std::string>()] = entry["spec"].get<std::string>();
    // The spec is the flags followed by the package. The --config argument of the script, which
    // points into this home folder, is left out.
    EXPECT_EQ(specs, (std::map<std::string, std::string>{
                         {"cowsay", "--allow-all npm:cowsay@1.6.0"},
                         {"cs2", "--allow-read=. --deny-net=evil.com --unstable-kv npm:cowsay@1.6.0"}}));

    // The planned command ends with the whole spec, and --name cs2 keeps the program's name, which
    // the package name cowsay would not give.
    auto planned = run({"reinstall", "deno:cs2", "--dry-run"});
    EXPECT_EQ(planned.exitCode, 0) << planned.err;
    EXPECT_TRUE(text::contains(planned.out, "deno install --global --force --name cs2 --reload --allow-read=. "
                                            "--deny-net=evil.com --unstable-kv npm:cowsay@1.6.0"))
        << planned.out;

    // A spec that would change what runs is refused, with that reason.
    dir.write("home/.deno/bin/mapped", "#!/bin/sh\n# generated by deno install\nexec deno run --allow-net "
                                       "--import-map 'file:///tmp/im.json' 'npm:cowsay@1.6.0' \"$@\"\n");
    // One program that cannot be exported does not fail the run: the code stays 0 and the reason
    // goes to standard error.
    auto refused = run({"export", "-m", "deno", "-o", "mapped.json"});
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_TRUE(text::contains(refused.err, "Not exported: deno:mapped – “--import-map” changes what deno runs or "
                                            "where its code comes from"))
        << refused.err;
}

TEST(AtomicFileNoReplace, LeavesAFileThatAppearedInTheMeantime) {
    TempDir dir;
    fs::path target = dir / "out.json";
    AtomicFile late(target);
    // The target gets this content only at the commit, so the file that shows up next is found in
    // between.
    late.write("new");
    std::ofstream(target) << "theirs"; // appears after any check the caller made
    EXPECT_FALSE(late.commitIfAbsent());
    EXPECT_EQ(readFile(target), "theirs");
    // Only out.json may remain. late is still alive here, so the failed commit itself has to
    // remove the temporary file, not the destructor.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";

    fs::path dangling = dir / "link.json";
    // A dangling link takes the name although exists(), which follows links, calls it missing. The
    // commit must refuse and must not create the file the link points to.
    fs::create_symlink(dir / "nowhere", dangling);
    AtomicFile overLink(dangling);
    overLink.write("new");
    EXPECT_FALSE(overLink.commitIfAbsent());
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    AtomicFile fresh(dir / "fresh.json");
    fresh.write("new");
    EXPECT_TRUE(fresh.commitIfAbsent());
    EXPECT_EQ(readFile(dir / "fresh.json"), "new");
}

TEST(ExportCommand, RealNpmPackagesOfATemporaryPrefix) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "npm-prefix" / "bin").string() + ":" + js->path();
    // npm reads npm_config_* variables as settings: cache and prefix stay in the temporary folder,
    // and offline mode keeps it from asking the registry.
    environment["npm_config_cache"] = (dir / "npm-cache").string();
    environment["npm_config_prefix"] = (dir / "npm-prefix").string();
    environment["npm_config_update_notifier"] = "false";
    environment["npm_config_offline"] = "true";
    // A package as `npm install --global` leaves it; listing it needs no network.
    fs::path package = dir / "npm-prefix" / "lib" / "node_modules" / "left-pad";
    fs::create_directories(package);
    std::ofstream(package / "package.json") << R"({"name":"left-pad","version":"1.3.0"})";

    auto printed = runBinary({"export", "-m", "npm", "-o", "-"}, environment);
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    auto packages = BrindlewickJSON::parse(printed.out)["packages"];
    // Stops here on any other count, because the lines below index the first package.
    ASSERT_EQ(packages.size(), 1u) << printed.out;
    EXPECT_EQ(packages[0]["identifier"], "left-pad");
    EXPECT_EQ(packages[0]["version"], "1.3.0");

    // npm has no Brewfile keyword: the package becomes a comment and is not counted.
    fs::path brewfile = dir / "Brewfile";
    auto written = runBinary({"export", "-m", "npm", "--format", "brewfile", "-o", brewfile.string()}, environment);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "✓ Exported 0 packages and 0 pins to " + brewfile.string() + "\n");
    EXPECT_TRUE(text::contains(readFile(brewfile), "# npm:left-pad")) << readFile(brewfile);
}

} // namespace
