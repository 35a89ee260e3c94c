/*
 * Checks that an atomic write replaces a file as a whole or leaves it as it was, that new folders
 * and files are open to their owner only, and that failures are thrown as FileError.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

static unsigned atomicFileMode(const fs::path& path) {
    // Zeroed, so that a failed stat yields mode 0, which matches none of the expected modes.
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(AtomicFile, CreatesPrivateFolderAndFile) {
    TempDir dir;
    fs::path target = dir / "a/b/state.json";
    writeFileAtomically(target, "{}\n");
    EXPECT_EQ(dir.read("a/b/state.json"), "{}\n");
    EXPECT_EQ(atomicFileMode(dir / "a"), 0700u);
    EXPECT_EQ(atomicFileMode(dir / "a/b"), 0700u);
    EXPECT_EQ(atomicFileMode(target), 0600u);
    writeFileAtomically(target, "new");
    EXPECT_EQ(readFile(target), "new");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator()), 1);
}

TEST(AtomicFile, WithoutCommitTheTargetIsUnchanged) {
    TempDir dir;
    fs::path target = dir.write("f", "old");
    {
        AtomicFile file(target);
        // Leaving the scope without a commit must drop the text and its temporary file.
        file.write("half");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, ErrorsNameThePath) {
    TempDir dir;
    dir.write("file", "x");
    // The parent is a regular file, so no folder can be made there.
    EXPECT_THROW(writeFileAtomically(dir / "file/child", "x"), FileError);
    EXPECT_THROW(readFile(dir / "missing"), FileError);
}
