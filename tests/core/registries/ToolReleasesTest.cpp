/*
 * Checks how the latest version of a tool is read from release answers: JSON documents of several
 * registries, the text of a rustup check, and a real HTTP request. The parsers get literal text
 * directly and return nullopt when it holds no usable version. The last test goes through the
 * endpoint stored in the context, so a loopback server can stand in for GitHub.
 */
#include <gtest/gtest.h>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/registries/ToolReleases.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(ToolReleases, ReadsReleaseDocuments) {
    EXPECT_EQ(ToolReleases::parseGitHubRelease(R"({"tag_name":"v4.4.1"})"), "4.4.1");
    EXPECT_EQ(ToolReleases::parseGitHubRelease(R"({"tag_name":"4.4.1","prerelease":false})"), "4.4.1");
    // A lower-case "v" is dropped from the tag, an upper-case one is not: "v4.4.1" becomes "4.4.1"
    // but "V2" stays as it is.
    EXPECT_EQ(ToolReleases::parseGitHubRelease(R"({"tag_name":"V2"})"), "V2");
    EXPECT_EQ(ToolReleases::parseGitHubRelease(R"({"tag_name":"4.5.0","prerelease":true})"), std::nullopt);
    EXPECT_EQ(ToolReleases::parseGitHubRelease("<html>"), std::nullopt);
    EXPECT_EQ(ToolReleases::parseVersionField(R"({"version":"10.9.0"})"), "10.9.0");
    EXPECT_EQ(ToolReleases::parsePyPIProject(R"({"info":{"version":"24.3.1"}})"), "24.3.1");
    EXPECT_EQ(ToolReleases::parseComposerVersions(R"({"stable":[{"version":"2.8.4"},{"version":"2.8.3"}]})"), "2.8.4");
    EXPECT_EQ(ToolReleases::parseComposerVersions(R"({"stable":[]})"), std::nullopt);
}

TEST(ToolReleases, ReadsRustupCheck) {
    // With an update available, the version after the arrow counts. The line about rustup itself
    // gives no toolchain version, and a broken first line is not made good by a readable second
    // one.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"stable-aarch64-apple-darwin - Update available : 1.80.0 (051478957 2024-07-21) -> 1.81.0 (eeb90cda1 "
         "2024-09-04)\nrustup - Up to date : 1.27.1",
         "1.81.0"},
        {"stable-aarch64-apple-darwin - Up to date : 1.81.0 (eeb90cda1 2024-09-04)", "1.81.0"},
        {"rustup - Up to date : 1.27.1", std::nullopt},
        {"stable-x - broken\nstable-y - Up to date : 1.2.3", std::nullopt},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(ToolReleases::parseRustupCheck(text), version) << text;
}

TEST(ToolReleases, AsksTheGitHubEndpointOfTheContext) {
    LoopbackServer server;
    server.answer("/repos/Homebrew/brew/releases/latest", R"({"tag_name":"v4.4.12","prerelease":false})");

    TempDir dir;
    TestContext test(dir);
    test.context.endpoints["github"] = server.base() + "/";
    ManagerContext context;
    context.context = &test.context;
    EXPECT_EQ(HomebrewFormulaAdapter().latestToolVersion(context), "4.4.12");
    EXPECT_EQ(ToolReleases::gitHub("nobody/nothing", context), std::nullopt); // 404
    // Its context pointer is not set here, which must give nullopt rather than a crash.
    ManagerContext withoutWorld;
    EXPECT_EQ(ToolReleases::gitHub("Homebrew/brew", withoutWorld), std::nullopt);
}
