// `scan` through the built binary for conda, pixi, opam (fake programs over fixture folders in the
// managers' own layouts) and go, cpanm and luarocks (the real programs, fed from local sources).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/adapters/ecosystems/OpamAdapter.hpp"
#include "ProgramSupport.hpp"
#include "RealManagers.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Indexes a report's array by one string field, so that checks can name an entry instead of its
// position. A missing field throws from at(). Entries that share a key collapse to the last one,
// so the size of the map counts distinct keys, not entries. Callers read with operator[], which
// gives null for an absent key; the at() that follows then throws and fails the test.
std::map<std::string, json> byKey(const json& list, const char* key) {
    std::map<std::string, json> found;
    for (const auto& item : list) found[item.at(key).get<std::string>()] = item;
    return found;
}

} // namespace

TEST(EcosystemScan, CondaPixiAndOpamFromTheirFilesAndPrograms) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    fs::path root = dir / "home/miniforge3";
    dir.write("home/miniforge3/conda-meta/python-3.12.json", R"({"name":"python","version":"3.12.1"})");
    // Nothing else in this fixture says that python was asked for by name, so the expected install
    // reason "explicit" for conda:base/python rests on this line.
    dir.write("home/miniforge3/conda-meta/history", "# install specs: [\"python\"]\n");
    dir.write("home/miniforge3/envs/ml/conda-meta/numpy.json", R"({"name":"numpy","version":"1.26.4"})");
    FakeProgram conda(dir / "home/miniforge3/condabin", "conda"); // found in the fixed folders, not on PATH
    // The reply must hold the real temporary paths, because the package files are read from those
    // folders. With a root of /t/home/miniforge3 it becomes
    // {"envs":["/t/home/miniforge3","/t/home/miniforge3/envs/ml"]}.
    conda.on("--version", {"conda 24.1.2\n"})
        .on("env list --json", {R"({"envs":[")" + root.string() + R"(",")" + (root / "envs/ml").string() + R"("]})"});

    // The key under "exposed" is the command name that the report must show as metadata
    // "commands"; the version comes from the conda-meta file below.
    dir.write("home/.pixi/manifests/pixi-global.toml",
              "[envs.ripgrep]\ndependencies = { ripgrep = \"*\" }\nexposed = { rg = \"rg\" }\n");
    dir.write("home/.pixi/envs/ripgrep/conda-meta/ripgrep.json",
              R"({"name":"ripgrep","version":"14.1.0","files":["bin/rg"]})");
    FakeProgram pixi(dir / "bin", "pixi");
    pixi.on("--version", {"pixi 0.40.0\n"});

    FakeProgram opam(dir / "bin", "opam");
    // Taken from the adapter itself, since the fake program matches the whole argument string: a
    // copy written out here would stop matching if the constant changed.
    const std::string separator = brindlewick::OpamAdapter::columnSeparator;
    // The rows cover three edge cases: the "# Packages" heading must not become a package, ocaml
    // has no synopsis column and must still count, and only dune is listed as a root, which makes
    // ocaml a dependency. The last command fails with exit code 5 and a message on standard error.
    opam.on("--version", {"2.1.5\n"})
        .on("list --installed --columns=name,installed-version,synopsis --separator=" + separator,
            {"# Packages\ndune" + separator + "3.10.0" + separator + "Build system\nocaml" + separator + "5.1.1\n"})
        .on("list --installed-roots --short", {"dune\n"})
        .on("list --upgradable --columns=name,available-versions --separator=" + separator,
            {"", "[ERROR] locked\n", 5});

    RunResult result =
        runBinary({"scan", "--json", "-m", "conda", "-m", "pixi", "-m", "opam", "--no-index-refresh"}, environment);
    // A manager whose newest-version list fails must not fail the whole scan, so the exit code
    // stays 0 despite opam's error.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = brindlewick::BrindlewickJSON::parse(result.out);
    std::vector<std::string> ids;
    for (const auto& package : report.at("packages")) ids.push_back(package.at("id"));
    // Comparing the whole list checks the order and rules out extra or repeated packages. Opam
    // comes first although it was requested last, and within conda "numpy (ml)" comes before
    // "python".
    EXPECT_EQ(ids, (std::vector<std::string>{"opam:dune", "opam:ocaml", "conda:ml/numpy", "conda:base/python",
                                             "pixi:ripgrep"}));
    auto packages = byKey(report.at("packages"), "id");
    EXPECT_EQ(packages["conda:base/python"].at("installReason"), "explicit");
    // A package outside the base environment carries the environment in both its id and its name,
    // so the same package in two environments stays distinguishable.
    EXPECT_EQ(packages["conda:ml/numpy"].at("name"), "numpy (ml)");
    EXPECT_EQ(packages["opam:dune"].at("installReason"), "explicit");
    EXPECT_EQ(packages["opam:ocaml"].at("installReason"), "dependency");
    EXPECT_EQ(packages["pixi:ripgrep"].at("metadata").at("commands"), "rg");
    auto managers = byKey(report.at("managers"), "kind");
    EXPECT_EQ(managers["conda"].at("executablePath"), conda.path().string());
    EXPECT_EQ(managers["conda"].at("version"), "24.1.2");
    EXPECT_EQ(managers["pixi"].at("packageCount"), 1);
    // The failed newest-version list keeps opam's packages and says why.
    EXPECT_EQ(managers["opam"].at("packageCount"), 2);
    EXPECT_NE(managers["opam"].at("error").get<std::string>().find("locked"), std::string::npos);

    // In the readable form the error goes to standard error and the packages to standard output,
    // so piped output holds no warnings.
    RunResult human = runBinary({"scan", "-m", "opam", "--no-index-refresh"}, environment);
    EXPECT_NE(human.err.find("locked"), std::string::npos) << human.err;
    EXPECT_NE(human.out.find("dune"), std::string::npos) << human.out;
}

// A manifest that once made pixi's scan grow without bound (about 1 GB in 5 s) is pixi's error, and the scan
// goes on with the other managers; so is one whose characters toml++ could not classify without undefined
// behaviour. The binary runs with its memory and processor time bounded, so that a relapse fails here
// instead of exhausting the machine.
TEST(EcosystemScan, APixiManifestThatIsNotTOMLIsPixisErrorAndTheScanGoesOn) {
    struct Case {
        std::string manifest;
        std::string description;
    };
    // Both positions count from 1. In "channels = [ } ]" the opening bracket is column 12 and the
    // stray brace column 14. In the second manifest the three escaped bytes are one UTF-8
    // character, which follows two brackets and so stands at column 3.
    const Case cases[] = {
        {"[envs.e]\nchannels = [ } ]\n",
         "line 2, column 14: Error while parsing value: could not determine value type"},
        {"[[\xEF\xBB\xA4]]\n", "line 1, column 3: a character beyond ASCII stands outside a string or comment"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        fs::path manifest = dir.write("home/.pixi/manifests/pixi-global.toml", c.manifest);
        FakeProgram pixi(dir / "bin", "pixi");
        pixi.on("--version", {"pixi 0.40.0\n"});
        fs::path root = dir / "home/miniforge3";
        dir.write("home/miniforge3/conda-meta/python-3.12.json", R"({"name":"python","version":"3.12.1"})");
        // A working conda beside the broken pixi is what shows that the scan goes on.
        FakeProgram conda(root / "condabin", "conda");
        conda.on("--version", {"conda 24.1.2\n"}).on("env list --json", {R"({"envs":[")" + root.string() + R"("]})"});
        // ulimit -v counts in units of 1024 bytes, so 2097152 is 2 GiB of address space.
        std::string memoryBound = "ulimit -v 2097152 && ";
        // AddressSanitizer reserves far more address space than that for its shadow memory and
        // could not start under the limit, so its own bound on resident memory replaces it.
        if (underAddressSanitizer) {
            memoryBound.clear();
            environment["ASAN_OPTIONS"] = "hard_rss_limit_mb=2048";
        }
        auto scan = [&](std::vector<std::string> arguments) {
            // With sh -c, the first argument after the script becomes $0 and the rest become $@,
            // so exec runs the binary with "scan" and what follows, without any quoting of paths.
            // The limits are set in the shell and survive the exec. The && keeps the binary from
            // running unbounded if a limit cannot be set.
            std::vector<std::string> bounded{"-c",
                                             memoryBound + "ulimit -t 60 && exec \"$0\" \"$@\"",
                                             BRINDLEWICK_BINARY,
                                             "scan",
                                             "-m",
                                             "pixi",
                                             "-m",
                                             "conda",
                                             "--skip-outdated"};
            bounded.insert(bounded.end(), arguments.begin(), arguments.end());
            return runProgram("/bin/sh", bounded, environment);
        };
        std::string problem = "“" + manifest.string() + "” is not valid TOML (" + c.description + ")";
        SCOPED_TRACE(c.manifest);

        RunResult result = scan({"--json"});
        // A failed ASSERT leaves the whole test, so the second manifest is then not tried; the
        // trace above tells which one failed.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        json report = brindlewick::BrindlewickJSON::parse(result.out);
        std::vector<std::string> ids;
        for (const auto& package : report.at("packages")) ids.push_back(package.at("id"));
        EXPECT_EQ(ids, std::vector<std::string>{"conda:base/python"});
        auto managers = byKey(report.at("managers"), "kind");
        EXPECT_EQ(managers["pixi"].at("error"), problem);
        // The count is null, not 0: a manifest that cannot be read leaves the number of packages
        // unknown.
        EXPECT_TRUE(managers["pixi"].at("packageCount").is_null());
        EXPECT_TRUE(managers["conda"].at("error").is_null()) << managers["conda"].dump();
        EXPECT_EQ(managers["conda"].at("packageCount"), 1);

        RunResult human = scan({});
        EXPECT_EQ(human.exitCode, 0);
        EXPECT_NE(human.err.find("pixi global: " + problem), std::string::npos) << human.err;
        EXPECT_NE(human.out.find("python"), std::string::npos) << human.out;
    }
}

TEST(EcosystemScan, RealGoCpanmAndLuaRocksPackages) {
    auto programs = realPrograms({"go", "cpanm", "luarocks"});
    // A machine without one of the three programs skips the test instead of failing it.
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    // The folders of the programs themselves first (Homebrew's on a Mac), then the system's.
    environment["PATH"] = programs.path();
    for (const auto& [key, value] : goProxy(dir)) environment[key] = value;
    environment["LUAROCKS_CONFIG"] = luaRocksServer(dir).string();
    environment["PERL_CPANM_OPT"] = cpanMirror(dir);
    environment["PERL_CPANM_HOME"] = (dir / "cpanm-work").string();
    // Must be the same folder that cpanm -l installs into below; the CPAN scan runs later with
    // this environment and is expected to find Foo::Bar there.
    environment["PERL_LOCAL_LIB_ROOT"] = (dir / "perl5").string();
    // Installs v1.2.0 on purpose, while v1.3.0 is the newest version expected below, so the scan
    // has an update to find. The rock follows the same plan with 1.0-1 and 1.1-1.
    ASSERT_TRUE(shell("go install example.com/tool/cmd/tool@v1.2.0", environment));
    ASSERT_TRUE(shell("cd " + brindlewick::shellQuote((dir / "rock").string()) +
                          " && luarocks --local make hello-1.0-1.rockspec >/dev/null",
                      environment));
    ASSERT_TRUE(shell("cpanm -l " + brindlewick::shellQuote((dir / "perl5").string()) + " Foo::Bar", environment));

    // The managers list their packages themselves; the scan must list the same.
    RunResult result = runBinary({"scan", "--json", "-m", "go", "-m", "luarocks", "--no-index-refresh"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = brindlewick::BrindlewickJSON::parse(result.out);
    auto packages = byKey(report.at("packages"), "id");
    // Two distinct ids, so anything else the real programs listed would fail here, with the report
    // printed.
    ASSERT_EQ(packages.size(), 2u) << report.dump(2);
    EXPECT_EQ(packages["go:example.com/tool/cmd/tool"].at("installedVersion"), "v1.2.0");
    EXPECT_EQ(packages["go:example.com/tool/cmd/tool"].at("latestVersion"), "v1.3.0");
    EXPECT_EQ(packages["luarocks:hello"].at("installedVersion"), "1.0-1");
    EXPECT_EQ(packages["luarocks:hello"].at("latestVersion"), "1.1-1");
    for (const auto& manager : report.at("managers")) EXPECT_TRUE(manager.at("error").is_null()) << manager.dump();

    // MetaCPAN cannot be reached from a test: the CPAN scan runs without the newest versions.
    RunResult cpan = runBinary({"scan", "--json", "-m", "cpan", "--skip-outdated"}, environment);
    ASSERT_EQ(cpan.exitCode, 0) << cpan.err;
    json cpanReport = brindlewick::BrindlewickJSON::parse(cpan.out);
    ASSERT_EQ(cpanReport.at("packages").size(), 1u) << cpanReport.dump(2);
    // The id uses the distribution's name, with a hyphen, while the metadata keeps the module name
    // with its colons.
    EXPECT_EQ(cpanReport.at("packages")[0].at("id"), "cpan:Foo-Bar");
    EXPECT_EQ(cpanReport.at("packages")[0].at("installedVersion"), "1.23");
    EXPECT_EQ(cpanReport.at("packages")[0].at("metadata").at("module"), "Foo::Bar");
}
