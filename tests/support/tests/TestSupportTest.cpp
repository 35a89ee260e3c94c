#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "models/BrindlewickInfo.hpp"

using namespace brindlewick::testing;

TEST(FakeProgram, LogsArgumentsAndAnswersByArguments) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n", "", 0})
        .onPrefix("info", {"{}", "warning\n", 3})
        .otherwise({"", "unknown\n", 1});
    auto env = isolatedEnvironment(dir);

    auto version = runBinary({"--version"}, env);
    EXPECT_EQ(version.exitCode, 0);

    int rc = std::system((brew.path().string() + " --version > " + (dir / "o").string()).c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(dir.read("o"), "Homebrew 4.4.0\n");
    rc = std::system((brew.path().string() + " info --json=v2 'two words' > /dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 3);
    rc = std::system((brew.path().string() + " other -- -x 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1);

    auto calls = brew.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"--version"});
    EXPECT_EQ(calls[1], (std::vector<std::string>{"info", "--json=v2", "two words"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"other", "--", "-x"}));
}

TEST(RunBinary, PrintsTheVersion) {
    TempDir dir;
    auto result = runBinary({"--version"}, isolatedEnvironment(dir));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string(brindlewick::BrindlewickInfo::version) + "\n");
}
