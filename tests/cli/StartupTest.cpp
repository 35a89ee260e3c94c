// What a start of the tool costs is mostly the shared libraries the dynamic loader maps and relocates: the
// libraries used only by some commands are opened on first use, and ICU, fmt and the C++ runtime are linked
// in. A new call into such a library from anywhere in the code quietly brings it back at every start.
// Where the front program is built, `brindlewick` answers `--version` alone itself and starts the tool
// proper beside its real file for everything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(Startup, VersionAloneIsAnsweredBeforeTheCommandTree) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto alone = runBinary({"--version"}, environment);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.out, std::string(BrindlewickInfo::version) + "\n");

    // With more arguments the parser answers it, the same way.
    auto parsed = runBinary({"--version", "--json"}, environment);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, alone.out);
}

#if defined(BRINDLEWICK_LEAN_START)
TEST(Startup, TheToolNeedsNoLibraryThatOnlySomeCommandsUse) {
    TempDir dir;
    auto result = runProgram("/usr/bin/readelf", {"-d", BRINDLEWICK_TOOL_BINARY}, {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> needed;
    for (const auto& line : text::splitLines(result.out))
        if (text::contains(line, "(NEEDED)")) needed.push_back(line);
    ASSERT_FALSE(needed.empty()) << result.out;
    for (const std::string library : {"libcrypto", "libcurl", "libplist", "libfmt", "libicu", "libstdc++", "libsimdjson"})
        for (const auto& line : needed) EXPECT_FALSE(text::contains(line, library)) << line;
}
#endif

#if defined(BRINDLEWICK_FRONT_PROGRAM)
namespace {

std::vector<std::string> neededLibraries(const std::string& program) {
    auto result = runProgram("/usr/bin/readelf", {"-d", program}, {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> needed;
    for (const auto& line : text::splitLines(result.out))
        if (text::contains(line, "(NEEDED)")) needed.push_back(line);
    return needed;
}

} // namespace

TEST(Startup, TheFrontProgramLoadsNoLibraryAndStartsTheToolForEverythingElse) {
    EXPECT_EQ(neededLibraries(BRINDLEWICK_BINARY), std::vector<std::string>{});

    // Arguments, standard input and output, the exit status: all the tool's own. An unknown command is the
    // tool's usage error; the `--version` beside another argument is the tool's parser answering.
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto front = runBinary({"bogus-command"}, environment);
    auto tool = runProgram(BRINDLEWICK_TOOL_BINARY, {"bogus-command"}, environment);
    EXPECT_NE(front.exitCode, 0);
    EXPECT_EQ(front.exitCode, tool.exitCode);
    EXPECT_EQ(front.err, tool.err);
    EXPECT_TRUE(text::contains(front.err, "bogus-command")) << front.err;
    auto json = runBinary({"pins", "--json"}, environment);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, runProgram(BRINDLEWICK_TOOL_BINARY, {"pins", "--json"}, environment).out);

    // A link to the front program from another folder finds the tool beside the real file.
    fs::create_directories(dir / "links");
    fs::create_symlink(BRINDLEWICK_BINARY, dir / "links" / "brindlewick");
    auto linked = runProgram(dir / "links" / "brindlewick", {"pins", "--json"}, environment);
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_EQ(linked.out, json.out);
}

TEST(Startup, AFrontProgramWithoutTheToolAnswersTheVersionAndNamesTheMissingFileForTheRest) {
    TempDir dir;
    auto alone = dir / "alone" / "brindlewick";
    fs::create_directories(alone.parent_path());
    fs::copy_file(BRINDLEWICK_BINARY, alone);
    auto missing = (alone.parent_path() / fs::path(BRINDLEWICK_TOOL_BINARY).filename()).string();
    auto environment = isolatedEnvironment(dir);

    auto version = runProgram(alone, {"--version"}, environment);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string(BrindlewickInfo::version) + "\n");

    struct Case {
        std::string variable;
        std::string value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"LANG", "en_US.UTF-8", "brindlewick: the program " + missing + " could not be started: "},
        {"LANG", "de_DE.UTF-8", "brindlewick: Das Programm " + missing + " ließ sich nicht starten: "},
        {"BRINDLEWICK_LANG", "DE", "brindlewick: Das Programm " + missing + " ließ sich nicht starten: "},
        {"LC_ALL", "C", "brindlewick: the program " + missing + " could not be started: "},
    };
    for (const auto& c : cases) {
        auto env = environment;
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "BRINDLEWICK_LANG"}) env.erase(name);
        env[c.variable] = c.value;
        if (c.variable == "BRINDLEWICK_LANG") env["LANG"] = "en_US.UTF-8";
        auto result = runProgram(alone, {"scan"}, env);
        EXPECT_EQ(result.exitCode, 127) << c.variable << "=" << c.value;
        EXPECT_TRUE(text::startsWith(result.err, c.message)) << c.variable << "=" << c.value << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
}
#endif
