/*
 * Checks the `changes` command at three depths: the text report alone, the command run inside the
 * test process, and the built binary. The report cases hand made-up notes straight to the
 * formatter and compare its text. The in-process run puts fake package managers under a scan and a
 * loopback server behind the service endpoints, so installed versions, repository lookup and
 * release filtering are tested together. The binary run repeats the npm case with a package that
 * names no repository. Language is process-wide state in the first two tests, which put it back at
 * their end.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "cli/ChangesCommand.hpp"
#include "cli/Entry.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The parse result is dereferenced unchecked, so pass only literals that are valid ISO 8601.
Date releasedAt(const char* iso) { return *dates::parseISO8601(iso); }

// The scanned side of a report, with the ID brew:tool. Only the versions and the outdated flag
// vary, since these are what the header and the up-to-date line are tested with.
ManagedPackage package(std::string installed, std::optional<std::string> latest, bool outdated) {
    return ManagedPackage(ManagerKind::brew, "tool", std::nullopt, std::move(installed), std::move(latest), outdated,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

std::string lines(int count, int blankAt = -1) {
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i) result.push_back(i == blankAt ? "" : "line " + std::to_string(i));
    return text::join(result, "\n");
}

std::string render(const ReleaseNotes& notes, const ManagedPackage& scanned, bool full) {
    return ChangesCommand::report(notes, scanned, full, false, Terminal::ColorDepth::basic);
}

// These two answers belong together: both give 5.3.3 as the installed version, and the second adds
// 5.4.2 as the latest. Change them as a pair, because both command tests below expect these
// numbers.
const char* npmList = R"({"dependencies":{"typescript":{"version":"5.3.3"}}})";
const char* npmOutdated = R"({"typescript":{"current":"5.3.3","latest":"5.4.2"}})";

} // namespace

TEST(ChangesCommand, ReportHeaderUpToDateLineAndReleases) {
    ReleaseNotes notes{"brew:tool", "1.2.3", std::nullopt, std::nullopt,
                       {},          {},      std::nullopt, releasedAt("2025-03-10T00:00:00Z")};
    // With no latest version known, the header shows "?" and the up-to-date line stays away,
    // although the package is not flagged as outdated.
    EXPECT_EQ(render(notes, package("1.2.3", std::nullopt, false), false), "brew:tool  1.2.3 → ?\n");

    notes.latestVersion = "1.2.3";
    notes.source = "github:o/tool";
    notes.note = "The project publishes no GitHub release for these versions – see the links.";
    notes.links = {{"Homepage", "https://example.org"}, {"Changelog", "https://example.org/news"}};
    EXPECT_EQ(render(notes, package("1.2.3", "1.2.3", false), false),
              "brew:tool  1.2.3 → 1.2.3  (github:o/tool)\n"
              "✓ Up to date.\n"
              "\n"
              "The project publishes no GitHub release for these versions – see the links.\n"
              "\n"
              "Homepage: https://example.org\n"
              "Changelog: https://example.org/news\n");

    notes.note.reset();
    notes.links.clear();
    notes.latestVersion = "1.3.0";
    // One release for each edge of the layout. 1.3.0 has a title equal to its version, which is
    // not printed twice, and 13 lines, one over the limit. 1.2.9 carries colour, bell and
    // window-title sequences that must not reach the terminal; its literal is split before "b"
    // because "\x07b" would be read as one hex escape. 1.2.8 has exactly 12 lines, so it gets no
    // cut mark, and 1.2.7 has no text at all.
    notes.releases = {{"1.3.0", "1.3.0", releasedAt("2025-03-01T10:00:00Z"), lines(13, 2), "https://x/1.3.0", false},
                      {"1.2.9", "Last \x1b[31mred\x1b[0m one", std::nullopt,
                       "a\x07\n\n\x1b]0;title\x07"
                       "b",
                       std::nullopt, false},
                      {"1.2.8", std::nullopt, std::nullopt, lines(12), std::nullopt, false},
                      {"1.2.7", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}};
    std::string shortReport = render(notes, package("1.2.3", "1.3.0", true), false);
    // The blank second line counts towards the 12 and keeps its indent. A release without text
    // still prints one indented empty line.
    EXPECT_EQ(
        shortReport, "brew:tool  1.2.3 → 1.3.0  (github:o/tool)\n"
                     "\n1.3.0  2025-03-01\n"
                     "  line 1\n  \n  line 3\n  line 4\n  line 5\n  line 6\n  line 7\n  line 8\n  line 9\n"
                     "  line 10\n  line 11\n  line 12\n"
                     "  … (--full or https://x/1.3.0)\n"
                     "\n1.2.9  Last red one\n"
                     "  a\n  \n  b\n"
                     "\n1.2.8\n" +
                         [] {
                             std::string body;
                             for (int i = 1; i <= 12; ++i) body += "  line " + std::to_string(i) + "\n";
                             return body;
                         }() +
                         "\n1.2.7\n  \n");
    std::string fullReport = render(notes, package("1.2.3", "1.3.0", true), true);
    EXPECT_NE(fullReport.find("  line 12\n  line 13\n\n1.2.9"), std::string::npos) << fullReport;
    EXPECT_EQ(fullReport.find("--full or"), std::string::npos);

    // The override holds for the whole process until it is reset below. The checks in between are
    // EXPECTs, which carry on after a failure, so the reset is still reached.
    L10n::setOverride(AppLanguage::de);
    std::string german = render(notes, package("1.2.3", "1.3.0", false), false);
    EXPECT_NE(german.find("\n1.3.0  2025-03-01\n"), std::string::npos) << german;
    EXPECT_NE(german.find("  … (--full oder https://x/1.3.0)\n"), std::string::npos);
    // The notes still say 1.2.3 is installed, yet the header shows 1.3.0: the installed version is
    // taken from the scanned package.
    EXPECT_TRUE(render(notes, package("1.3.0", "1.3.0", false), false)
                    .starts_with("brew:tool  1.3.0 → 1.3.0  (github:o/tool)\n✓ Aktuell.\n\n1.3.0"));
    L10n::setOverride(std::nullopt);
}

TEST(ChangesCommand, ShowsNotesOfHomebrewNpmPyPIAndCratesPackages) {
    // Loopback stand-ins for GitHub and the registries, answering by path.
    LoopbackServer services({
        {"/repos/o/tool/releases",
         R"([{"tag_name":"v1.2.4","name":"Tool 1.2.4","body":"Fixes\r\nMore","published_at":"2025-03-01T10:00:00Z",
              "html_url":"https://github.com/o/tool/releases/tag/v1.2.4"},{"tag_name":"v1.2.3"}])"},
        {"/repos/microsoft/TypeScript/releases",
         R"([{"tag_name":"v5.4.2","name":"TypeScript 5.4.2"},{"tag_name":"v5.4.0","prerelease":false},
             {"tag_name":"v5.3.3"}])"},
        {"/pypi/black/json",
         R"({"info":{"project_urls":{"Changelog":"https://github.com/psf/black/blob/main/CHANGES.md",
                                   "Documentation":"https://black.readthedocs.io"}}})"},
        {"/repos/psf/black/releases", R"([{"tag_name":"24.2.0","body":"Stable style"}])"},
        {"/api/v1/crates/ripgrep", R"({"crate":{"repository":"https://github.com/BurntSushi/ripgrep"}})"},
        {"/repos/BurntSushi/ripgrep/releases", R"([{"tag_name":"14.1.0"},{"tag_name":"14.0.0"}])"},
    });
    TempDir dir;
    TestContext test(dir);
    // The expected texts below are compared exactly, so colour codes would break them.
    test.context.environment.set("NO_COLOR", "1");
    test.context.environment.set("GITHUB_TOKEN", "do-not-print-me");
    // Sends each of these services to the loopback server, so the lookups do not depend on the
    // real ones.
    for (const char* name : {"github", "appstore", "pypi", "rubygems", "crates", "packagist"})
        test.context.endpoints[name] = services.base();
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.12\n"});
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"tool","full_name":"tool","versions":{"stable":"1.2.4"},"outdated":true,
                 "homepage":"https://github.com/o/tool","installed":[{"version":"1.2.3"}]}]})"});
    FakeProgram npm(dir / "bin", "npm");
    npm.on("--version", {"10.2.0\n"}).on("ls --global --depth=0 --json", {npmList});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    // npm itself exits with 1 when it finds outdated packages, so the fake does too; the scan has
    // to use the output despite that status.
    npm.on("outdated --global --json", {npmOutdated, "", 1});
    npm.on("view typescript repository.url homepage --json",
           {R"({"repository.url":"git+https://github.com/microsoft/TypeScript.git",
                "homepage":"https://www.typescriptlang.org/"})"});
    FakeProgram pip(dir / "bin", "pip3");
    pip.on("--version", {"pip 24.0 from /x (python 3.12)\n"});
    pip.on("list --verbose --format=json", {R"([{"name":"black","version":"24.1.1"}])"});
    pip.on("list --not-required --format=json", {R"([{"name":"black","version":"24.1.1"}])"});
    pip.on("list --outdated --format=json", {R"([{"name":"black","version":"24.1.1","latest_version":"24.2.0"}])"});
    FakeProgram cargo(dir / "bin", "cargo");
    cargo.on("--version", {"cargo 1.75.0\n"}).on("install --list", {"ripgrep v14.0.0:\n    rg\n"});

    // Both streams are emptied first, so each check sees the output of its own command only.
    auto run = [&](std::vector<std::string> arguments) {
        test.out.str("");
        test.err.str("");
        return runBrindlewick(test.context, arguments);
    };

    ASSERT_EQ(run({"changes", "brew:tool"}), 0) << test.err.str();
    // Of the two releases served, 1.2.3 is already installed and drops out. The tag's "v" is gone,
    // and the CRLF in the body ends up as two plain lines.
    EXPECT_EQ(test.out.str(), "brew:tool  1.2.3 → 1.2.4  (github:o/tool)\n"
                              "\n1.2.4  Tool 1.2.4  2025-03-01\n  Fixes\n  More\n"
                              "\nAll releases on GitHub: https://github.com/o/tool/releases\n"
                              "Homepage: https://github.com/o/tool\n");
    EXPECT_EQ(test.err.str(), "");

    ASSERT_EQ(run({"changes", "npm:typescript", "--json"}), 0) << test.err.str();
    json document = BrindlewickJSON::parse(test.out.str());
    EXPECT_EQ(document.at("source"), "github:microsoft/TypeScript");
    EXPECT_EQ(document.at("latestVersion"), "5.4.2");
    // Three releases are served; 5.3.3 is the installed one, which leaves 5.4.2 and 5.4.0.
    EXPECT_EQ(document.at("releases").size(), 2u);
    EXPECT_EQ(document.at("releases")[0].at("title"), "TypeScript 5.4.2");
    EXPECT_EQ(document.at("releases")[1].at("version"), "5.4.0");
    EXPECT_EQ(document.at("links"), BrindlewickJSON::parse(R"([
        {"title":"All releases on GitHub","url":"https://github.com/microsoft/TypeScript/releases"},
        {"title":"Source","url":"https://github.com/microsoft/TypeScript"},
        {"title":"Homepage","url":"https://www.typescriptlang.org/"}])"));
    EXPECT_EQ(test.err.str(), "");
    EXPECT_EQ(test.out.str().find("do-not-print-me"), std::string::npos);

    test.context.environment.set("BRINDLEWICK_LANG", "de");
    // The ID is asked for as "Black" and answered as "black", so case does not matter here. The
    // repository comes from the Changelog link, the only GitHub address in the package's metadata.
    ASSERT_EQ(run({"changes", "pip:Black"}), 0) << test.err.str();
    EXPECT_EQ(test.out.str(), "pip:black  24.1.1 → 24.2.0  (github:psf/black)\n"
                              "\n24.2.0\n  Stable style\n"
                              "\nAlle Releases auf GitHub: https://github.com/psf/black/releases\n"
                              "Changelog: https://github.com/psf/black/blob/main/CHANGES.md\n");
    test.context.environment.set("BRINDLEWICK_LANG", "en");

    ASSERT_EQ(run({"changes", "cargo:ripgrep", "--json", "--compact"}), 0) << test.err.str();
    document = BrindlewickJSON::parse(test.out.str());
    // The latest version is unknown here, but releases are still picked against the installed one:
    // 14.1.0 is newer than 14.0.0 and stays.
    EXPECT_EQ(document.at("latestVersion"), nullptr);
    EXPECT_EQ(document.at("releases").size(), 1u);
    EXPECT_EQ(document.at("releases")[0].at("version"), "14.1.0");

    EXPECT_EQ(run({"changes", "::brew:absent"}), 1);
    // The error repeats the ID as it was typed, leading colons included.
    EXPECT_EQ(test.err.str(), "Error: ::brew:absent is not installed.\n");
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    EXPECT_EQ(run({"changes", "cargo:absent"}), 1);
    EXPECT_EQ(test.err.str(), "Error: cargo:absent ist nicht installiert.\n");
    test.context.environment.set("BRINDLEWICK_LANG", "en");

    // The earlier runs have already called brew, so the check compares with this count, not with
    // zero. Exit code 64 marks wrong usage, as against 1 for a package that is not installed.
    std::size_t brewCalls = brew.calls().size();
    EXPECT_EQ(run({"changes", "homebrew:tool"}), 64);
    EXPECT_EQ(run({"changes"}), 64);
    EXPECT_EQ(brew.calls().size(), brewCalls) << "a bad package ID is refused before any scan";
    // The lookup is process-wide while this test's environment is local, so none may stay behind
    // for later tests.
    L10n::setEnvironmentLookup(nullptr);
}

// Here the language and the fake programs reach the tool through the environment of a separate
// process, so no state in this one needs resetting.
TEST(ChangesCommand, RunsThroughTheBinary) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram npm(dir / "bin", "npm");
    npm.on("--version", {"10.2.0\n"}).on("ls --global --depth=0 --json", {npmList});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    npm.on("outdated --global --json", {npmOutdated, "", 1});
    // No repository on GitHub: the notes end with the links, and nothing is asked on the network.
    npm.on("view typescript repository.url homepage --json", {R"({"homepage":"https://www.typescriptlang.org/"})"});

    RunResult text = runBinary({"changes", "npm:typescript"}, environment);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "npm:typescript  5.3.3 → 5.4.2\n"
                        "\nNo release notes in a known format – see the links.\n"
                        "\nHomepage: https://www.typescriptlang.org/\n");
    EXPECT_EQ(text.err, "");

    // This local hides the type `json`, hence the `auto` for the document below.
    RunResult json = runBinary({"changes", "npm:typescript", "--json"}, environment);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    auto document = BrindlewickJSON::parse(json.out);
    EXPECT_EQ(document.at("packageId"), "npm:typescript");
    EXPECT_EQ(document.at("source"), nullptr);
    EXPECT_EQ(document.at("links"),
              BrindlewickJSON::parse(R"([{"title":"Homepage","url":"https://www.typescriptlang.org/"}])"));

    // The map is passed anew to each run, so German applies from here on, including the error for
    // the missing package.
    environment["BRINDLEWICK_LANG"] = "de";
    RunResult german = runBinary({"changes", "npm:typescript"}, environment);
    EXPECT_NE(german.out.find("\nKeine Release Notes in bekanntem Format – siehe Links.\n\nWebsite: "),
              std::string::npos)
        << german.out;

    RunResult missing = runBinary({"changes", "npm:left-pad"}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: npm:left-pad ist nicht installiert.\n");
}
