// `scan` through the built binary over editor extensions, GitHub CLI extensions, krew and Helm plugins and
// Docker images: fixture folders in each tool's own layout in a temporary home, fake programs for the tools
// that cannot run here, in English and German.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
using nlohmann::json;

namespace {

// A home folder with one package per tool, plus fakes that answer version queries. The folder is
// declared first because the environment and the fakes are built from it, and it is destroyed
// after them.
struct ToolSources {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram code{dir / "bin", "code"};
    FakeProgram gh{dir / "bin", "gh"};
    FakeProgram krew{dir / "bin", "kubectl-krew"};
    FakeProgram helm{dir / "bin", "helm"};
    FakeProgram docker{dir / "bin", "docker"};

    ToolSources() {
        // Three lines come back and the first is the version; the commit and the architecture
        // below it must not reach the report.
        code.on("--version", {"1.95.3\nf1a4fb1\nx64\n"});
        gh.on("--version", {"gh version 2.62.0 (2024-11-14)\nhttps://github.com/cli/cli/releases/tag/v2.62.0\n"});
        krew.on("version", {"OPTION  VALUE\nGitTag  v0.4.4\n"});
        helm.on("version --template {{.Version}}", {"v3.16.2"});
        // Docker prints one JSON object per line for this format, hence the line break after the
        // object. The fake matches the format argument as the adapter writes it.
        docker.on("--version", {"Docker version 27.3.1, build ce12230\n"})
            .on("images --format {{json .}}",
                {R"({"ID":"fff","Repository":"alpine","Tag":"3.19","Size":"7.4MB","CreatedAt":"2024-01-02 03:04:05 +0000 UTC"})"
                 "\n"});
        // The relativeLocation value leads to the python folder, whose package.json supplies the
        // display name; the pinned flag becomes the package's native pin.
        dir.write("home/.vscode/extensions/extensions.json",
                  R"([{"identifier":{"id":"ms-python.python"},"version":"2024.1.0","relativeLocation":"python",
                       "metadata":{"pinned":true}}])");
        dir.write("home/.vscode/extensions/python/package.json", R"({"displayName":"Python"})");
        // Owner and name together form the identifier dlvhdr/gh-dash, and the tag v4.7.0 is
        // reported without its v.
        dir.write("home/.local/share/gh/extensions/gh-dash/manifest.yml",
                  "owner: dlvhdr\nname: gh-dash\ntag: v4.7.0\n");
        dir.write("home/.krew/receipts/ctx.yaml", "metadata:\n  name: ctx\nspec:\n  version: v0.9.5\n");
        dir.write("home/Library/helm/plugins/s3/plugin.yaml", "name: s3\nversion: 0.16.0\n");
    }

    // Runs the real binary for these five managers and returns its parsed report. The language is
    // set on each call, so one fixture can be scanned in several languages.
    json scan(const std::string& language) {
        environment["BRINDLEWICK_LANG"] = language;
        RunResult result = runBinary({"scan", "--json", "--skip-outdated", "-m", "vscode", "-m", "gh", "-m", "krew",
                                      "-m", "helm", "-m", "docker"},
                                     environment);
        // ASSERT macros need a function returning void, so a failure is recorded here and parsing
        // still goes ahead.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return brindlewick::BrindlewickJSON::parse(result.out);
    }
};

TEST(ToolSourcesScan, ListsEveryToolsPackagesFromItsOwnFiles) {
    ToolSources sources;
    json report = sources.scan("en");

    std::map<std::string, std::string> versions;
    for (const auto& manager : report.at("managers")) {
        EXPECT_TRUE(manager.at("error").is_null()) << manager.dump();
        versions[manager.at("kind")] = manager.at("version").get<std::string>();
    }
    // Comparing the whole map also catches a manager that is missing or one too many, and shows
    // that krew and Helm lose the leading v.
    EXPECT_EQ(
        versions,
        (std::map<std::string, std::string>{
            {"vscode", "1.95.3"}, {"gh", "2.62.0"}, {"krew", "0.4.4"}, {"helm", "3.16.2"}, {"docker", "27.3.1"}}));

    std::map<std::string, json> packages;
    for (const auto& package : report.at("packages")) packages[package.at("id")] = package;
    // One package from each of the five tools. The map is keyed by identifier, so two packages
    // sharing one would show up as a smaller count.
    ASSERT_EQ(packages.size(), 5u) << report.dump(1);
    EXPECT_EQ(packages.at("vscode:ms-python.python").at("name"), "Python");
    EXPECT_EQ(packages.at("vscode:ms-python.python").at("pin").at("source"), "native");
    EXPECT_EQ(packages.at("gh:dlvhdr/gh-dash").at("installedVersion"), "4.7.0");
    EXPECT_EQ(packages.at("krew:ctx").at("installedVersion"), "0.9.5");
    EXPECT_EQ(packages.at("helm:s3").at("metadata").at("kind"), "archive");
    // The image's identifier is repository and tag, so a second colon follows the one after the
    // manager's name.
    EXPECT_EQ(packages.at("docker:alpine:3.19").at("description"), "Size 7.4MB");
    // Docker's own notation, 2024-01-02 03:04:05 +0000 UTC, is rewritten to the ISO form with Z.
    EXPECT_EQ(packages.at("docker:alpine:3.19").at("installedAt"), "2024-01-02T03:04:05Z");
    // The scan reads files only; the tools ran for their versions and Docker for its images.
    EXPECT_EQ(sources.gh.calls(), (std::vector<std::vector<std::string>>{{"--version"}}));
    // The single call is the version query; the s3 plugin came from its plugin.yaml.
    EXPECT_EQ(sources.helm.calls().size(), 1u);
}

TEST(ToolSourcesScan, SpeaksGermanAndNamesAStoppedDocker) {
    ToolSources sources;
    // The Docker image is the last package in the report. Its label is translated while the size
    // stays as Docker wrote it.
    EXPECT_EQ(sources.scan("de").at("packages").back().at("description"), "Größe 7.4MB");

    // A new fake of the same name replaces the constructor's, so that listing images can be given
    // a failing answer: no output, a message on the error stream, exit code 1.
    sources.docker = FakeProgram(sources.dir / "bin", "docker");
    sources.docker.on("--version", {"Docker version 27.3.1, build ce12230\n"})
        .on("images --format {{json .}}",
            {"", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock.\n", 1});
    sources.environment["BRINDLEWICK_LANG"] = "de";
    RunResult result = runBinary({"scan", "--skip-outdated", "-m", "docker", "-m", "krew"}, sources.environment);
    // One manager failing does not fail the scan: the exit code stays 0, the reason goes to the
    // error stream and krew's package is still printed.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Docker läuft nicht – Docker Desktop starten (Code 1)"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("ctx"), std::string::npos) << result.out;
}

} // namespace
