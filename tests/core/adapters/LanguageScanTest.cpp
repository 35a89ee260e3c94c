// `scan -m <manager> --json` through the built binary: fake npm, pip3, pipx and gem programs for the exact
// outputs, and the real npm and pip where this machine has them (those tests skip themselves otherwise).
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
using nlohmann::json;

namespace {

// Runs the built binary and parses its standard output as the report. The exit code is checked
// with EXPECT because gtest's ASSERT macros work only in functions that return void; after a
// failed check the parse still runs.
json languageScanJSON(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment) {
    RunResult result = runBinary(arguments, environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return brindlewick::BrindlewickJSON::parse(result.out);
}

// Finds the entry of report.managers whose kind matches. The result refers into the report, so the
// report must outlive it. An unknown kind throws, which gtest reports as a failure of the running
// test.
const json& manager(const json& report, const std::string& kind) {
    for (const auto& status : report.at("managers"))
        if (status.at("kind") == kind) return status;
    throw std::runtime_error("no manager " + kind);
}

// The package objects of the report, keyed by id.
std::map<std::string, json> packagesById(const json& report) {
    std::map<std::string, json> packages;
    // Assignment through [] means that a repeated id keeps its last object, so the size of the map
    // counts distinct ids and not array entries.
    for (const auto& package : report.at("packages")) packages[package.at("id").get<std::string>()] = package;
    return packages;
}

} // namespace

// Each fake answers exact argument lines, so a change to the commands an adapter runs must be made
// here too. The files written beside the fakes have to lie under the folders that the fakes print,
// because the licences are read from there.
TEST(LanguageScanTest, ScansFakeManagersEndToEnd) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram npm(dir / "bin", "npm");
    // The last answer carries exit code 1 together with its JSON: npm outdated exits that way when
    // it finds something to update, so the scan has to use the output all the same.
    npm.on("--version", {"10.2.0\n"})
        .on("root --global", {(dir / "lib/node_modules").string() + "\n"})
        .on("ls --global --depth=0 --json", {R"({"dependencies": {"typescript": {"version": "5.4.0"}}})"})
        .on("outdated --global --json", {R"({"typescript": {"latest": "5.5.0"}})", "", 1});
    // The licence is not in the answer to npm ls. It comes from this file, below the folder that
    // root --global printed.
    dir.write("lib/node_modules/typescript/package.json", R"({"license": "Apache-2.0"})");
    FakeProgram pip(dir / "bin", "pip3");
    // The verbose list spells the name Requests and the not-required list spells it requests. The
    // explicit install reason expected below therefore needs a match that ignores case.
    pip.on("--version", {"pip 24.0 from /site (python 3.12)\n"})
        .on("list --verbose --format=json",
            {R"([{"name": "Requests", "version": "2.31.0", "location": ")" + (dir / "site").string() + R"("}])"})
        .on("list --not-required --format=json", {R"([{"name": "requests", "version": "2.31.0"}])"})
        .on("list --outdated --format=json", {"[]"});
    // The folder uses the lower-case name although pip listed Requests, so this licence is found
    // only through the normalised spelling, below the location pip gave.
    dir.write("site/requests-2.31.0.dist-info/METADATA", "Name: requests\nLicense: Apache 2.0\n");
    FakeProgram pipx(dir / "bin", "pipx");
    pipx.on("--version", {"1.4.3\n"})
        .on("list --json", {R"({"venvs": {"black": {"metadata": {"main_package": {"package": "black",
            "package_version": "24.1.0", "apps": ["black"]}}}}})"});
    FakeProgram gem(dir / "bin", "gem");
    // rake has two installed versions but must give one package. The "default:" mark on json
    // becomes its defaultGem metadata, and the gemdir answer becomes gemDir.
    gem.on("--version", {"3.5.3\n"})
        .on("list --local", {"\n*** LOCAL GEMS ***\n\nrake (13.1.0, 12.3.3)\njson (default: 2.7.1)\n"})
        .on("environment gemdir", {(dir / "gems").string() + "\n"})
        .on("outdated", {"rake (13.1.0 < 13.2.1)\n"});

    json report = languageScanJSON(
        {"scan", "-m", "npm", "-m", "pip", "-m", "pipx", "-m", "gem", "--json", "--no-index-refresh"}, environment);
    for (const char* kind : {"npm", "pip", "pipx", "gem"}) {
        EXPECT_TRUE(manager(report, kind).at("available").get<bool>()) << kind;
        EXPECT_TRUE(manager(report, kind).at("error").is_null()) << manager(report, kind).dump();
    }
    auto packages = packagesById(report);
    // The five are typescript, Requests, black, rake and json. The count is asserted first because
    // [] below would add an empty entry for a missing id, and a null latestVersion would then
    // match by accident.
    ASSERT_EQ(packages.size(), 5u) << report.dump(2);
    EXPECT_EQ(packages["npm:typescript"]["latestVersion"], "5.5.0");
    EXPECT_EQ(packages["npm:typescript"]["isOutdated"], true);
    EXPECT_EQ(packages["npm:typescript"]["metadata"]["license"], "Apache-2.0");
    EXPECT_EQ(packages["pip:Requests"]["installReason"], "explicit");
    // pip's outdated list was empty, which means up to date, so the latest version equals the
    // installed one. For pipx no newer version is known, hence the null further down.
    EXPECT_EQ(packages["pip:Requests"]["latestVersion"], "2.31.0");
    EXPECT_EQ(packages["pip:Requests"]["metadata"]["license"], "Apache 2.0");
    EXPECT_EQ(packages["pipx:black"]["installedVersion"], "24.1.0");
    EXPECT_EQ(packages["pipx:black"]["latestVersion"], nullptr);
    EXPECT_EQ(packages["gem:rake"]["latestVersion"], "13.2.1");
    EXPECT_EQ(packages["gem:json"]["metadata"]["defaultGem"], "true");
    EXPECT_EQ(packages["gem:json"]["metadata"]["gemDir"], (dir / "gems").string());

    // A failing manager becomes that manager's error text; the others are still listed.
    FakeProgram brokenPipx(dir / "bin", "pipx");
    // This fake takes the same path as the first pipx, while the gem fake stays in place. The
    // version check still succeeds, so the failure arises only when the list is parsed.
    brokenPipx.on("--version", {"1.4.3\n"}).on("list --json", {"not json"});
    report = languageScanJSON({"scan", "-m", "pipx", "-m", "gem", "--json", "--skip-outdated"}, environment);
    // rfind with position 0 tests for a prefix. The parser's own message follows the colon and is
    // left unchecked.
    EXPECT_EQ(
        manager(report, "pipx").at("error").get<std::string>().rfind("Unexpected output from `pipx list --json`: ", 0),
        0u)
        << report.dump(2);
    EXPECT_EQ(packagesById(report).count("gem:rake"), 1u);
}

namespace {

// Runs a shell line with the given environment only; true on exit code 0.
bool runQuietly(const std::string& line, const std::map<std::string, std::string>& environment) {
    return runShell(line, environment).exitCode == 0;
}

} // namespace

// The real npm with a global prefix in a temporary folder and a package installed from a local folder. The
// registry is a closed loopback port and npm runs offline, so nothing can reach the network.
TEST(LanguageScanTest, RealNpmListsPackageInstalledFromFolder) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = offlineNpmEnvironment(dir, js->npm, js->node);
    dir.write("demo/package.json", R"({"name": "brindle-demo", "version": "1.2.3", "license": "MIT"})");
    std::filesystem::create_directories(dir / "prefix");
    // npm links a package that is installed from a folder instead of copying it, which is why the
    // linked metadata is expected below. The scan would prove nothing without the package, so a
    // failed install ends the test.
    ASSERT_TRUE(
        runQuietly("npm install --global --offline " + brindlewick::shellQuote((dir / "demo").string()), environment));

    json report = languageScanJSON({"scan", "-m", "npm", "--json", "--skip-outdated"}, environment);
    EXPECT_TRUE(manager(report, "npm").at("error").is_null()) << report.dump(2);
    auto packages = packagesById(report);
    ASSERT_EQ(packages.count("npm:brindle-demo"), 1u) << report.dump(2);
    const json& demo = packages["npm:brindle-demo"];
    EXPECT_EQ(demo["installedVersion"], "1.2.3");
    EXPECT_EQ(demo["metadata"]["license"], "MIT");
    EXPECT_EQ(demo["metadata"]["path"], (dir / "prefix/lib/node_modules/brindle-demo").string());
    // Only the "file:" prefix is compared, as the path after it is npm's choice.
    EXPECT_TRUE(demo["metadata"]["linked"].get<std::string>().rfind("file:", 0) == 0);
    EXPECT_EQ(demo["requiresPrivileges"], false);
}

// The real pip of a temporary virtual environment with a package installed from a local wheel, without any
// package index.
TEST(LanguageScanTest, RealPipListsPackageOfVirtualEnvironment) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    const std::filesystem::path& python = programs["python3"];
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    // Pointing pip at /dev/null makes it load no configuration file, so settings of this machine
    // cannot change the result. PYTHONNOUSERSITE likewise keeps the user's own packages out of the
    // list.
    environment["PIP_CONFIG_FILE"] = "/dev/null";
    environment["PIP_NO_INDEX"] = "1";
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    environment["PYTHONNOUSERSITE"] = "1";
    environment["PATH"] = programs.path();
    // Some systems ship python3 without the parts that put pip into a new environment. That says
    // nothing about the scan, so the test is skipped and does not fail.
    if (!runQuietly(brindlewick::shellQuote(python.string()) + " -m venv " +
                        brindlewick::shellQuote((dir / "venv").string()),
                    environment))
        GTEST_SKIP() << "python3 cannot create a virtual environment with pip";

    // A wheel is a zip file; writing it by hand needs no build tools and no index.
    dir.write("make_wheel.py", R"(import sys, zipfile
info = "brindle_demo-1.2.3.dist-info/"
files = {
    "brindle_demo/__init__.py": "",
    info + "METADATA": "Metadata-Version: 2.1\nName: brindle-demo\nVersion: 1.2.3\nLicense-Expression: MIT\n\n",
    info + "WHEEL": "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
}
files[info + "RECORD"] = "".join(name + ",,\n" for name in files) + info + "RECORD,,\n"
with zipfile.ZipFile(sys.argv[1], "w") as wheel:
    for name, content in files.items():
        wheel.writestr(name, content)
)");
    // pip reads name, version and tags from the file name, so these must agree with METADATA and
    // WHEEL above. The hyphen of brindle-demo becomes an underscore because hyphens separate the
    // parts.
    auto wheel = dir / "brindle_demo-1.2.3-py3-none-any.whl";
    ASSERT_TRUE(runQuietly(brindlewick::shellQuote(python.string()) + " " +
                               brindlewick::shellQuote((dir / "make_wheel.py").string()) + " " +
                               brindlewick::shellQuote(wheel.string()),
                           environment));
    ASSERT_TRUE(runQuietly(brindlewick::shellQuote((dir / "venv/bin/pip3").string()) + " install --no-index " +
                               brindlewick::shellQuote(wheel.string()),
                           environment));

    // The environment's folder comes first so that the scan finds its pip3 before one of the
    // system.
    environment["PATH"] = (dir / "venv/bin").string() + ":/usr/bin:/bin";
    json report = languageScanJSON({"scan", "-m", "pip", "--json", "--skip-outdated"}, environment);
    EXPECT_TRUE(manager(report, "pip").at("error").is_null()) << report.dump(2);
    auto packages = packagesById(report);
    ASSERT_EQ(packages.count("pip:brindle-demo"), 1u) << report.dump(2);
    const json& demo = packages["pip:brindle-demo"];
    EXPECT_EQ(demo["installedVersion"], "1.2.3");
    // No other installed package depends on the demo, so pip lists it as not required.
    EXPECT_EQ(demo["installReason"], "explicit");
    EXPECT_EQ(demo["metadata"]["license"], "MIT");
    EXPECT_EQ(demo["metadata"]["installer"], "pip");
    EXPECT_EQ(demo["requiresPrivileges"], false);
}
