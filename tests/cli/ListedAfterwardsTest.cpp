// The check after an install, through the built binary: a package counts as installed when its manager lists it
// under the name the user gave by the manager's own identity rules — a fake Homebrew printing the identity
// members of `brew info --json=v2` (aliases, old tokens), the real pip in a virtual environment offline, the
// real npm against its registry and the real go from a module proxy in a folder.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "../core/adapters/RealManagers.hpp"
#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// python@3.13 and docker-desktop as `brew info --json=v2 --installed` prints them, cut to the members the tool
// reads: the formula's "aliases": ["python", "python3"] and "oldnames": [], the cask's "old_tokens": ["docker"]
// (docker-desktop was the cask docker until Homebrew renamed it).
const char* python313 =
    R"({"name":"python@3.13","full_name":"python@3.13","tap":"homebrew/core","oldnames":[],)"
    R"("aliases":["python","python3"],"desc":"Interpreted, interactive, object-oriented programming language",)"
    R"("license":"Python-2.0","homepage":"https://www.python.org/","versions":{"stable":"3.13.1","head":null,)"
    R"("bottle":true},"revision":0,"installed":[{"version":"3.13.1","installed_as_dependency":false,)"
    R"("installed_on_request":true}],"linked_keg":"3.13.1","pinned":false,"outdated":false,"keg_only":false})";
const char* dockerDesktop =
    R"({"token":"docker-desktop","full_token":"docker-desktop","old_tokens":["docker"],"tap":"homebrew/cask",)"
    R"("name":["Docker Desktop","Docker Community Edition","Docker CE"],)"
    R"("desc":"App to build and share containerised applications and microservices",)"
    R"("homepage":"https://www.docker.com/products/docker-desktop","version":"4.37.1,178610",)"
    R"("installed":"4.37.1,178610","outdated":false,"auto_updates":true,"artifacts":[{"app":["Docker.app"]}]})";

// Homebrew that installs python@3.13 for `brew install --formula python` and docker-desktop for `brew install
// --cask docker`, as the real one resolves the alias and the old token, and lists them from then on.
struct AliasingHomebrew {
    FakeProgram brew;
    explicit AliasingHomebrew(const TempDir& dir) : brew(dir / "bin", "brew") {
        std::string state = shellQuote((dir / "state").string());
        std::filesystem::create_directories(dir / "state");
        brew.prelude("state=" + state +
                     "\n"
                     "case \"$1\" in\n"
                     "  --version) echo 'Homebrew 4.4.0'; exit 0;;\n"
                     "  install) : > \"$state/$3\"; exit 0;;\n"
                     "  info) if [ \"$4\" = --cask ]; then\n"
                     "      if [ -e \"$state/docker\" ]; then printf '{\"casks\":[%s]}' " +
                     shellQuote(dockerDesktop) +
                     "; else printf '{\"casks\":[]}'; fi; exit 0\n"
                     "    fi\n"
                     "    if [ -e \"$state/python\" ]; then printf '{\"formulae\":[%s]}' " +
                     shellQuote(python313) +
                     "; else printf '{\"formulae\":[]}'; fi; exit 0;;\n"
                     "esac");
    }
};

Args warningLines(const RunResult& run) {
    Args lines;
    for (const auto& event : ndjsonEvents(run.out))
        if (event["type"] == "warning") lines.push_back(event["line"]);
    return lines;
}

json lastHistoryEntry(const std::map<std::string, std::string>& environment) {
    auto list = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    return BrindlewickJSON::parse(
        runBinary({"history", "show", list["entries"][0]["id"].get<std::string>(), "--json"}, environment).out);
}

} // namespace

// `install brew:python` installs python@3.13 and `install cask:docker` docker-desktop: both are what the user
// asked for. The history records the listed IDs with the requested ones beside them, and from then on the
// requested names count as installed for install, its dry run and the import of a Brewfile.
TEST(ListedAfterwards, HomebrewAliasesAndOldTokensAreTheInstalledPackage) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    AliasingHomebrew homebrew(dir);

    auto installed = runBinary({"install", "brew:python", "cask:docker", "--yes", "--json"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    auto result = ndjsonEvents(installed.out).back();
    EXPECT_EQ(result["summary"]["succeeded"], json(Args{"brew:python", "cask:docker"})) << result;
    EXPECT_EQ(result["summary"]["failed"], json::array()) << result;
    EXPECT_EQ(warningLines(installed), Args{}) << installed.out;

    auto changes = lastHistoryEntry(environment)["entry"]["changes"];
    EXPECT_EQ(changes, BrindlewickJSON::parse(R"([
        {"packageId":"brew:python@3.13","before":null,"after":"3.13.1","requested":"brew:python"},
        {"packageId":"cask:docker-desktop","before":null,"after":"4.37.1,178610","requested":"cask:docker"}])"))
        << changes;

    auto planned = runBinary({"install", "brew:python", "cask:docker", "--dry-run"}, environment);
    EXPECT_EQ(planned.exitCode, 0) << planned.err;
    EXPECT_EQ(planned.out, "– brew:python: already installed (3.13.1)\n"
                           "– cask:docker: already installed (4.37.1,178610)\n");

    fs::path brewfile = dir.write("Brewfile", "brew \"python\"\ncask \"docker\"\n");
    auto imported =
        runBinary({"import", brewfile.string(), "--yes", "--json", "-m", "brew", "-m", "cask"}, environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    EXPECT_EQ(ndjsonEvents(imported.out).back()["line"], "Everything in the packfile is already installed.");
    EXPECT_EQ(callsOf(homebrew.brew, "install").size(), 2u);
}

// A packfile's pins of brew:python and cask:docker hold the packages Homebrew lists for them, whether the
// import installed them or found them installed.
TEST(ListedAfterwards, AnImportPinsThePackageUnderTheIDItsManagerLists) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    AliasingHomebrew homebrew(dir);
    ASSERT_EQ(runProgram(homebrew.brew.path(), {"install", "--cask", "docker"}, environment).exitCode, 0);
    fs::path packfile = dir.write("Brindlewick.json", R"({
        "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
        "tool": {"name": "brindlewick", "version": "0.65.2"},
        "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
        "packages": [{"manager": "brew", "identifier": "python", "name": "python", "version": null, "spec": null},
                     {"manager": "cask", "identifier": "docker", "name": "Docker", "version": null, "spec": null}],
        "pins": ["brew:python", "cask:docker"]})");

    auto imported =
        runBinary({"import", packfile.string(), "--yes", "--json", "-m", "brew", "-m", "cask"}, environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    EXPECT_EQ(callsOf(homebrew.brew, "install").size(), 2u) << imported.out;
    EXPECT_EQ(ndjsonEvents(imported.out).back()["summary"]["succeeded"], json(Args{"brew:python"}));
    Args pinned;
    json pins = BrindlewickJSON::parse(readFile(dir / "config/pins.json"));
    for (const auto& pin : pins["pins"]) pinned.push_back(pin["id"]);
    EXPECT_EQ(pinned, (Args{"brew:python@3.13", "cask:docker-desktop"}));
    auto scan = BrindlewickJSON::parse(runBinary({"scan", "-m", "brew", "-m", "cask", "--json"}, environment).out);
    ASSERT_EQ(scan["packages"].size(), 2u) << scan;
    for (const auto& package : scan["packages"]) EXPECT_EQ(package["pin"]["source"], "brindlewick") << package;
}

// The real pip in a virtual environment, offline with a local wheel: `pip install Demo.Pkg[socks]` installs the
// project Demo_Pkg, which `pip list --format=json` lists by its own name, without the extra.
TEST(ListedAfterwards, RealPipListsARequirementWithExtrasByItsProjectName) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    const fs::path& python = programs["python3"];
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    if (runProgram(python, {"-m", "venv", (dir / "venv").string()}, environment).exitCode != 0 ||
        !fs::exists(dir / "venv/bin/pip3"))
        GTEST_SKIP() << "python3 cannot make a virtual environment with pip here";
    const char* makeWheel = R"PY(
import sys, zipfile, os
out = sys.argv[1]
info = "Demo_Pkg-1.0.dist-info"
files = {"demo_pkg/__init__.py": "",
         f"{info}/METADATA": "Metadata-Version: 2.1\nName: Demo_Pkg\nVersion: 1.0\nProvides-Extra: socks\n",
         f"{info}/WHEEL": "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n"}
files[f"{info}/RECORD"] = "".join(f"{p},,\n" for p in files) + f"{info}/RECORD,,\n"
os.makedirs(out, exist_ok=True)
with zipfile.ZipFile(os.path.join(out, "Demo_Pkg-1.0-py3-none-any.whl"), "w") as wheel:
    for path, content in files.items(): wheel.writestr(path, content)
)PY";
    ASSERT_EQ(runProgram(python, {"-c", makeWheel, (dir / "wheels").string()}, environment).exitCode, 0);
    environment["PIP_NO_INDEX"] = "1";
    environment["PIP_FIND_LINKS"] = (dir / "wheels").string();
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    environment["PATH"] = (dir / "venv/bin").string() + ":" + environment["PATH"];

    auto installed = runBinary({"install", "pip:Demo.Pkg[socks]", "--yes", "--json"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["succeeded"], json(Args{"pip:Demo.Pkg[socks]"}))
        << installed.out;
    EXPECT_EQ(warningLines(installed), Args{}) << installed.out;
    auto listed = runProgram(dir / "venv/bin/pip3", {"list", "--format=json"}, environment);
    EXPECT_TRUE(text::contains(listed.out, R"("version": "1.0")")) << listed.out;

    auto again = runBinary({"install", "pip:demo-pkg[socks]", "--dry-run"}, environment);
    EXPECT_EQ(again.out, "– pip:demo-pkg[socks]: already installed (1.0)\n") << again.err;
}

// The real npm against its registry: `npm install --global is-number@latest` installs is-number, which
// `npm ls --global` lists without the tag.
TEST(ListedAfterwards, RealNpmListsAPackageInstalledByItsTagUnderItsName) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment, "is-number")) GTEST_SKIP() << *unreachable;

    auto installed = againWhileTheNetworkFails(
        [&] { return runBinary({"install", "npm:is-number@latest", "--yes", "--json"}, environment); });
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["succeeded"], json(Args{"npm:is-number@latest"}))
        << installed.out;
    EXPECT_EQ(warningLines(installed), Args{}) << installed.out;
    auto changes = lastHistoryEntry(environment)["entry"]["changes"];
    ASSERT_EQ(changes.size(), 1u) << changes;
    EXPECT_EQ(changes[0]["packageId"], "npm:is-number");
    EXPECT_EQ(changes[0]["requested"], "npm:is-number@latest");
}

// The real go, from a module proxy in a folder: `go install example.com/tool/cmd/tool@v1.2.0` writes the program
// tool, whose build information names the package path example.com/tool/cmd/tool and the module
// example.com/tool. The install is confirmed by the package path; the program is also known by the file it is
// installed as.
TEST(ListedAfterwards, RealGoListsAProgramByItsPackagePathAndItsFile) {
    auto programs = realPrograms({"go", "python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    for (auto& [name, value] : goProxy(dir)) environment[name] = value;
    environment["PATH"] = (dir / "bin").string() + ":" + programs.path();

    auto installed = runBinary({"install", "go:example.com/tool/cmd/tool@v1.2.0", "--yes", "--json"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_EQ(ndjsonEvents(installed.out).back()["summary"]["succeeded"],
              json(Args{"go:example.com/tool/cmd/tool@v1.2.0"}))
        << installed.out;
    EXPECT_EQ(warningLines(installed), Args{}) << installed.out;
    for (const std::string id : {"go:example.com/tool/cmd/tool", "go:tool"}) {
        auto planned = runBinary({"install", id, "--dry-run"}, environment);
        EXPECT_EQ(planned.out, "– " + id + ": already installed (v1.2.0)\n") << planned.err;
    }
}
