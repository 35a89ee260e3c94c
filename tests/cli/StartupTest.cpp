// What a start of the tool costs is mostly the shared libraries the dynamic loader maps and relocates: the
// libraries used only by some commands are opened on first use, and ICU, fmt and the C++ runtime are linked
// in. A new call into such a library from anywhere in the code quietly brings it back at every start.
#include <gtest/gtest.h>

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
    auto result = runProgram("/usr/bin/readelf", {"-d", BRINDLEWICK_BINARY}, {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> needed;
    for (const auto& line : text::splitLines(result.out))
        if (text::contains(line, "(NEEDED)")) needed.push_back(line);
    ASSERT_FALSE(needed.empty()) << result.out;
    for (const std::string library : {"libcrypto", "libcurl", "libplist", "libfmt", "libicu", "libstdc++", "libsimdjson"})
        for (const auto& line : needed) EXPECT_FALSE(text::contains(line, library)) << line;
}
#endif
