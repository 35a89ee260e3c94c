// `--version` is asked by scripts and by the app at every start: the built program answers it, alone or
// beside other arguments, with the version the build was configured with.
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

TEST(Startup, VersionIsTheConfiguredOneAloneOrBesideOtherArguments) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    auto alone = runBinary({"--version"}, environment);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.out, std::string(BrindlewickInfo::version) + "\n");

    auto parsed = runBinary({"--version", "--json"}, environment);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, alone.out);
}
