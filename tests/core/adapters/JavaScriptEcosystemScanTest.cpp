// `scan --json` through the built binary for pnpm, Yarn 1, Bun, Deno, Nix, pkgx and .NET tools. pnpm, Yarn,
// Bun and Deno are the real programs, installed once with npm into the build tree; each test installs a small
// package into a temporary home and compares the scan with what the manager itself lists. Those tests skip
// when the npm registry cannot be reached. Nix, pkgx and .NET run as fake programs with fixture folders.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
using nlohmann::json;
using Names = std::set<std::string>;

namespace {

// Installs a package with a real manager from the registry. Its requests can be broken off like any other (a
// registry that answered the probe still drops a connection now and then, and pnpm, Yarn and Bun each word that
// their own way), so a failed install is tried again before the test fails on it.
RunResult installFromRegistry(const std::string& line, const std::map<std::string, std::string>& environment) {
    return againWhile([&] { return runShell(line, environment); },
                      [](const RunResult& result) { return result.exitCode != 0; });
}

// How this machine reaches the registry: its certificate bundle (Node reads no system store of its own) and its
// proxy. Taken from the test's own environment; nothing of the real home folder is used.
std::map<std::string, std::string> withMachineNetworkSettings(std::map<std::string, std::string> environment) {
    for (const char* name : {"NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
                             "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

// The environment of the npm runs that set the tools up. Their home is a temporary folder of its own: npm
// writes below the home, and run as root it would create a missing one.
const std::map<std::string, std::string>& basicEnvironment() {
    static const TempDir home;
    static const auto environment =
        withMachineNetworkSettings({{"PATH", realNpm() ? realNpm()->path("/usr/local/bin:/usr/bin:/bin")
                                                       : std::string("/usr/local/bin:/usr/bin:/bin")},
                                    {"HOME", home.path().string()}});
    return environment;
}

// The folder with pnpm, yarn, bun and deno, and the registry npm is configured with; instead, a skip reason
// when npm or its registry is not there, or a failure (starting with "!") when installing them failed.
struct JSTools {
    std::filesystem::path bin;
    std::string registry;
    std::string skipReason;
};

const JSTools& jsTools() {
    static const JSTools tools = [] {
        JSTools found;
        auto js = realNpm();
        if (!js) {
            found.skipReason = noRealNpm();
            return found;
        }
        // The one registry probe, before anything is installed: only an unreachable registry skips these tests.
        auto probeEnvironment = basicEnvironment();
        probeEnvironment["npm_config_fetch_retry_mintimeout"] = "1000";
        probeEnvironment["npm_config_fetch_retry_maxtimeout"] = "4000";
        if (auto unreachable = npmRegistryUnreachable(js->npm, probeEnvironment, "pnpm")) {
            found.skipReason = *unreachable + " (pnpm, Yarn, Bun and Deno are installed from it)";
            return found;
        }
        std::filesystem::path folder = std::filesystem::path(BRINDLEWICK_BINARY).parent_path() / "js-tools";
        RunResult installed = runShell(
            brindlewick::shellQuote(std::string(BRINDLEWICK_SOURCE_DIR) + "/tests/support/install-js-tools.sh") + " " +
                brindlewick::shellQuote(folder.string()),
            basicEnvironment(), std::chrono::minutes(15));
        if (installed.exitCode != 0) {
            found.skipReason = "!installing pnpm, Yarn, Bun and Deno with npm failed: " + installed.err;
            return found;
        }
        found.bin = std::string(installed.out.substr(0, installed.out.find('\n')));
        RunResult registry = runShell("npm config get registry", basicEnvironment());
        if (registry.exitCode != 0) {
            found.skipReason = "!npm could not name its registry: " + registry.err;
            return found;
        }
        found.registry = registry.out.substr(0, registry.out.find('\n'));
        return found;
    }();
    return tools;
}

#define REQUIRE_JS_TOOLS()                                                                                             \
    do {                                                                                                               \
        const auto& reason = jsTools().skipReason;                                                                     \
        if (!reason.empty() && reason[0] == '!') FAIL() << reason.substr(1);                                           \
        if (!reason.empty()) GTEST_SKIP() << reason;                                                                   \
    } while (false)

json scanJSON(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    // The outdated check asks the registry through the tool's own client.
    RunResult result = againWhileTheNetworkFails([&] { return runBinary(arguments, environment); });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return brindlewick::BrindlewickJSON::parse(result.out);
}

const json& managerStatus(const json& report, const std::string& kind) {
    for (const auto& status : report.at("managers"))
        if (status.at("kind") == kind) return status;
    throw std::runtime_error("no manager " + kind);
}

std::map<std::string, json> packagesOf(const json& report, const std::string& kind) {
    std::map<std::string, json> packages;
    for (const auto& package : report.at("packages"))
        if (package.at("manager") == kind) packages[package.at("identifier").get<std::string>()] = package;
    return packages;
}

Names namesOf(const std::map<std::string, json>& packages) {
    Names names;
    for (const auto& [name, package] : packages) names.insert(name);
    return names;
}

// The environment of a real JavaScript manager in a temporary home.
std::map<std::string, std::string> jsEnvironment(const TempDir& dir) {
    auto environment = withMachineNetworkSettings(isolatedEnvironment(dir));
    environment["PATH"] = jsTools().bin.string() + ":/usr/bin:/bin";
    environment["npm_config_registry"] = jsTools().registry;
    environment["npm_config_update_notifier"] = "false";
    return environment;
}

} // namespace

TEST(JavaScriptEcosystemScan, RealPnpmGlobalPackagesMatchPnpmList) {
    REQUIRE_JS_TOOLS();
    TempDir dir;
    auto environment = jsEnvironment(dir);
    std::string pnpmHome = (dir / "home/pnpm").string();
    environment["PNPM_HOME"] = pnpmHome;
    environment["PATH"] = pnpmHome + ":" + environment["PATH"];
    RunResult installed = installFromRegistry("pnpm add --global semver@7.6.3 >/dev/null", environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    RunResult listed = runShell("pnpm ls --global --json", environment);
    ASSERT_EQ(listed.exitCode, 0);
    Names expected;
    for (const auto& root : brindlewick::BrindlewickJSON::parse(listed.out)) {
        json dependencies = root.value("dependencies", json::object());
        for (const auto& [name, entry] : dependencies.items()) expected.insert(name);
    }
    ASSERT_EQ(expected, Names{"semver"});

    json report = scanJSON({"scan", "-m", "pnpm", "--json"}, environment);
    EXPECT_TRUE(managerStatus(report, "pnpm").at("error").is_null()) << report.dump(2);
    auto packages = packagesOf(report, "pnpm");
    EXPECT_EQ(namesOf(packages), expected);
    EXPECT_EQ(packages["semver"]["installedVersion"], "7.6.3");
    // The newest version came from the registry npm is configured with.
    EXPECT_TRUE(packages["semver"]["latestVersion"].is_string()) << report.dump(2);
    EXPECT_EQ(packages["semver"]["isOutdated"], true);
}

TEST(JavaScriptEcosystemScan, RealYarnGlobalPackagesMatchYarnGlobalList) {
    REQUIRE_JS_TOOLS();
    TempDir dir;
    auto environment = jsEnvironment(dir);
    // Yarn 1 run as root writes below /usr/local/share unless its folders are set.
    dir.write("home/.yarnrc", "prefix \"" + (dir / "home/.yarn").string() + "\"\nglobal-folder \"" +
                                  (dir / "home/.yarn-global").string() + "\"\ncache-folder \"" +
                                  (dir / "home/.yarn-cache").string() + "\"\n");
    RunResult installed = installFromRegistry("yarn global add semver@7.6.3 >/dev/null", environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    RunResult listed = runShell("yarn global list", environment);
    ASSERT_EQ(listed.exitCode, 0);
    Names expected;
    size_t at = 0;
    while ((at = listed.out.find("info \"", at)) != std::string::npos) {
        at += 6;
        size_t end = listed.out.find('"', at);
        std::string spec = listed.out.substr(at, end - at);
        expected.insert(spec.substr(0, spec.rfind('@')));
    }
    ASSERT_EQ(expected, Names{"semver"});

    json report = scanJSON({"scan", "-m", "yarn", "--json", "--skip-outdated"}, environment);
    EXPECT_TRUE(managerStatus(report, "yarn").at("error").is_null()) << report.dump(2);
    auto packages = packagesOf(report, "yarn");
    EXPECT_EQ(namesOf(packages), expected);
    EXPECT_EQ(packages["semver"]["metadata"]["path"], (dir / "home/.yarn-global/node_modules/semver").string());
}

TEST(JavaScriptEcosystemScan, RealBunGlobalPackagesMatchBunPmList) {
    REQUIRE_JS_TOOLS();
    TempDir dir;
    auto environment = jsEnvironment(dir);
    environment["BUN_INSTALL"] = (dir / "home/.bun").string();
    RunResult installed = installFromRegistry("bun add --global semver@7.6.3 >/dev/null", environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    RunResult listed = runShell("bun pm ls --global", environment);
    ASSERT_EQ(listed.exitCode, 0);
    Names expected;
    for (const char* branch : {"\u251C\u2500\u2500 ", "\u2514\u2500\u2500 "}) {
        for (size_t at = 0; (at = listed.out.find(branch, at)) != std::string::npos;) {
            at += std::string(branch).size();
            std::string spec = listed.out.substr(at, listed.out.find('\n', at) - at);
            expected.insert(spec.substr(0, spec.rfind('@')));
        }
    }
    ASSERT_EQ(expected, Names{"semver"}) << listed.out;

    json report = scanJSON({"scan", "-m", "bun", "--json", "--skip-outdated"}, environment);
    EXPECT_TRUE(managerStatus(report, "bun").at("error").is_null()) << report.dump(2);
    EXPECT_EQ(namesOf(packagesOf(report, "bun")), expected);
}

TEST(JavaScriptEcosystemScan, RealDenoProgramsMatchTheWrapperScripts) {
    REQUIRE_JS_TOOLS();
    TempDir dir;
    auto environment = jsEnvironment(dir);
    environment["DENO_DIR"] = (dir / "deno-cache").string();
    environment["DENO_NO_UPDATE_CHECK"] = "1";
    auto module = dir.write("module/main.ts", "console.log('hello');\n");
    RunResult installed = runShell("deno install --global --allow-read --name hello " +
                                       brindlewick::shellQuote(module.string()) + " >/dev/null",
                                   environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    // What Deno itself put into its bin folder: one wrapper script per program.
    Names expected;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "home/.deno/bin"))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            expected.insert(entry.path().filename());
    ASSERT_EQ(expected, Names{"hello"});

    json report = scanJSON({"scan", "-m", "deno", "--json"}, environment);
    EXPECT_TRUE(managerStatus(report, "deno").at("available").get<bool>()) << report.dump(2);
    auto packages = packagesOf(report, "deno");
    EXPECT_EQ(namesOf(packages), expected);
    const json& hello = packages["hello"];
    EXPECT_EQ(hello["installedVersion"], "\u2013");
    EXPECT_EQ(hello["metadata"]["module"], "file://" + module.string());
    EXPECT_EQ(hello["metadata"]["permissions"], "--allow-read");
    EXPECT_EQ(hello["metadata"]["registry"], "url");
    EXPECT_EQ(hello["metadata"]["unpinned"], "true");
}

// Programs that real Deno installed with flags (it writes "-A" as "--allow-all" and names a configuration of
// its own, "<bin>/.<name>/deno.json", in each script of an npm program) are exported with their whole spec
// and reinstalled with the same flags: relative paths, hosts and unstable features are Deno's own flags.
TEST(JavaScriptEcosystemScan, RealDenoProgramsWithFlagsAreExportedAndReinstalledWhole) {
    REQUIRE_JS_TOOLS();
    TempDir dir;
    auto environment = jsEnvironment(dir);
    environment["DENO_DIR"] = (dir / "deno-cache").string();
    environment["DENO_NO_UPDATE_CHECK"] = "1";
    const std::map<std::string, std::string> installs = {{"cowsay", "-A"},
                                                         {"cs2", "--allow-read=. --deny-net=evil.com --unstable-kv"}};
    for (const auto& [name, flags] : installs) {
        RunResult installed = installFromRegistry(
            "deno install --global --name " + name + " " + flags + " npm:cowsay@1.6.0 >/dev/null 2>&1", environment);
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
    }
    std::string script = brindlewick::readFile(dir / "home/.deno/bin/cs2");
    ASSERT_TRUE(script.find("--config " + (dir / "home/.deno/bin/.cs2/deno.json").string()) != std::string::npos)
        << script;

    auto packfile = dir / "deno.json";
    RunResult exported = againWhileTheNetworkFails(
        [&] { return runBinary({"export", "-m", "deno", "-o", packfile.string()}, environment); });
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err.find("Not exported"), std::string::npos) << exported.err;
    std::map<std::string, std::string> specs;
    json written = brindlewick::BrindlewickJSON::parse(brindlewick::readFile(packfile));
    for (const auto& entry : written.at("packages"))
        specs[entry.at("identifier").get<std::string>()] = entry.at("spec").get<std::string>();
    EXPECT_EQ(specs, (std::map<std::string, std::string>{
                         {"cowsay", "--allow-all npm:cowsay@1.6.0"},
                         {"cs2", "--allow-read=. --deny-net=evil.com --unstable-kv npm:cowsay@1.6.0"}}));

    RunResult reinstalled =
        againWhileTheNetworkFails([&] { return runBinary({"reinstall", "deno:cs2", "--yes"}, environment); });
    ASSERT_EQ(reinstalled.exitCode, 0) << reinstalled.out << reinstalled.err;
    script = brindlewick::readFile(dir / "home/.deno/bin/cs2");
    EXPECT_TRUE(script.find("exec deno run --allow-read=. --deny-net=evil.com --unstable-kv ") != std::string::npos)
        << script;
}

TEST(JavaScriptEcosystemScan, ScansNixPkgxAndDotnetFakes) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram nix(dir / "bin", "nix");
    nix.on("--version", {"nix (Nix) 2.24.9\n"})
        .on("--extra-experimental-features nix-command flakes profile list --json",
            {R"({"version": 3, "elements": {"hello": {"storePaths": ["/nix/store/abc-hello-2.12.1"],
               "originalUrl": "flake:nixpkgs", "active": true}}})"});
    FakeProgram pkgm(dir / "bin", "pkgm");
    pkgm.on("--version", {"pkgm 0.11.0\n"});
    std::filesystem::create_directories(dir / "home/.local/pkgs/go.dev/v1.22.0");
    FakeProgram dotnet(dir / "bin", "dotnet");
    dotnet.on("--version", {"8.0.100\n"});
    std::string store = "home/.dotnet/tools/.store/dotnet-ef/8.0.1/dotnet-ef/8.0.1/";
    dir.write(store + "dotnet-ef.nuspec", "<package><id>dotnet-ef</id><version>8.0.1</version></package>");

    json report =
        scanJSON({"scan", "-m", "nix", "-m", "pkgx", "-m", "dotnet", "--json", "--skip-outdated"}, environment);
    for (const char* kind : {"nix", "pkgx", "dotnet"})
        EXPECT_TRUE(managerStatus(report, kind).at("error").is_null()) << report.dump(2);
    EXPECT_EQ(managerStatus(report, "nix").at("version"), "2.24.9");
    EXPECT_EQ(namesOf(packagesOf(report, "nix")), Names{"hello"});
    EXPECT_EQ(packagesOf(report, "nix")["hello"]["installedVersion"], "2.12.1");
    EXPECT_EQ(namesOf(packagesOf(report, "pkgx")), Names{"go.dev"});
    EXPECT_EQ(namesOf(packagesOf(report, "dotnet")), Names{"dotnet-ef"});
    // Managers come out in manager order.
    std::vector<std::string> kinds;
    for (const auto& status : report.at("managers")) kinds.push_back(status.at("kind"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"dotnet", "pkgx", "nix"}));
}
