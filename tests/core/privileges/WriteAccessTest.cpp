// Whether the user may write at a path: judged by the nearest folder that exists.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.hpp"
#include "core/privileges/WriteAccess.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
namespace fs = std::filesystem;

TEST(WriteAccess, JudgesTheNearestExistingFolder) {
    TempDir dir;
    fs::create_directories(dir / "open");
    EXPECT_TRUE(WriteAccess::isWritable(dir / "open" / "not" / "yet"));
    EXPECT_EQ(WriteAccess::isWritable("/no-such-top-folder/x"), WriteAccess::isWritable("/"));
}
