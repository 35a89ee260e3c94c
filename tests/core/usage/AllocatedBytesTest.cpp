// Allocated sizes of real folder trees, compared with what `du` reports for the same tree.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A tree with files of several sizes, a hidden file, nested and empty folders, a link to a large file
// outside the tree and a link to a folder outside it (neither followed).
fs::path tree(const TempDir& dir) {
    fs::path root = dir / "tree";
    dir.write("tree/a.txt", std::string(10, 'a'));
    dir.write("tree/.hidden", std::string(5000, 'h'));
    dir.write("tree/sub/b.bin", std::string(70000, 'b'));
    dir.write("tree/sub/deeper/c", std::string(4097, 'c'));
    fs::create_directories(root / "empty");
    dir.write("outside/big", std::string(300000, 'o'));
    fs::create_symlink(dir / "outside/big", root / "link-to-file");
    fs::create_symlink(dir / "outside", root / "link-to-folder");
    return root;
}

} // namespace

TEST(AllocatedBytes, RegularFilesOfATreeAsDuCountsThem) {
    if (auto missing = realPrograms({"du"}).missing) GTEST_SKIP() << *missing;
    TempDir dir;
    fs::path root = tree(dir);
    std::int64_t expected = duBytes(root);
    ASSERT_GT(expected, 70000);
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(root), expected);
    EXPECT_EQ(UsageAnalyzer::allocatedSize(root), expected);
    // A link at the path itself is resolved; a single file is its own size.
    fs::create_symlink(root, dir / "link-to-tree");
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(dir / "link-to-tree"), expected);
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(dir / "outside/big"), duSummaryBytes(dir / "outside/big"));
}

TEST(AllocatedBytes, EverythingOfATreeAsDuSummarisesIt) {
    if (auto missing = realPrograms({"du"}).missing) GTEST_SKIP() << *missing;
    TempDir dir;
    fs::path root = tree(dir);
    EXPECT_EQ(AllocatedBytes::ofEverything(root), duSummaryBytes(root));
    // A link is measured as itself, never as its target.
    EXPECT_LT(AllocatedBytes::ofEverything(root / "link-to-file"), 300000);
}

TEST(AllocatedBytes, WhatCannotBeReadIsAbsentOrZero) {
    TempDir dir;
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(dir / "missing"), std::nullopt);
    EXPECT_EQ(AllocatedBytes::ofEverything(dir / "missing"), 0);
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(dir / "dangling"), std::nullopt);
    fs::create_directories(dir / "empty");
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(dir / "empty"), 0);
}

TEST(AllocatedBytes, AStopRequestEndsTheWalk) {
    TempDir dir;
    fs::path root = tree(dir);
    StopSource source;
    ASSERT_GT(*AllocatedBytes::ofRegularFiles(root, source.token()), 70000);
    source.requestStop();
    EXPECT_EQ(AllocatedBytes::ofRegularFiles(root, source.token()), 0);
}
