/*
 * Tests the lock that lets one action run at a time. Constructing an ActionLock opens action.lock
 * in the given directory, tryLock() takes it and records a holder, and holder() lets another
 * instance read who that is. Destroying the holding instance frees the lock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/actions/ActionLock.hpp"
#include "core/util/TextFiles.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(ActionLock, OneHolderAtATimeAndTheOthersLearnWhichOne) {
    TempDir dir;
    auto first = std::make_unique<ActionLock>(dir / "config");
    ASSERT_TRUE(first->tryLock({42, "brindlewick update --all"}));
    struct stat info{};
    ASSERT_EQ(::stat(first->fileURL().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. Only the owner may read or write
    // the file or enter its directory.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((dir / "config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // Another opening (as a second process has) does not get it while the first holds it.
    ActionLock second(dir / "config");
    EXPECT_FALSE(second.tryLock({43, "brindlewick conflicts fix x"}));
    EXPECT_EQ(second.holder(), (ActionLock::Holder{42, "brindlewick update --all"}));
    // The lock goes with the object; the file itself needs no removal before the next tryLock().
    first.reset();
    EXPECT_TRUE(second.tryLock({43, "brindlewick conflicts fix x"}));
    EXPECT_EQ(second.holder(), (ActionLock::Holder{43, "brindlewick conflicts fix x"}));
}

TEST(ActionLock, OnlyARegularFileOfItsOwnNameIsLocked) {
    TempDir dir;
    fs::create_directories(dir / "config");
    // The link dangles: opening through it with creation would make `elsewhere`.
    fs::create_symlink(dir / "elsewhere", dir / "config" / "action.lock");
    try {
        ActionLock lock(dir / "config");
        ADD_FAILURE() << "a link was opened";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find((dir / "config" / "action.lock").string()), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
    }
    // symlink_status does not follow links, so this checks the target path itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "elsewhere")));

    fs::remove(dir / "config" / "action.lock");
    // Opening a FIFO can block until the other end opens, so it must be refused rather than waited
    // on.
    ASSERT_EQ(::mkfifo((dir / "config" / "action.lock").c_str(), 0600), 0);
    EXPECT_THROW(ActionLock lock(dir / "config"), FileError);
    fs::remove(dir / "config" / "action.lock");
    fs::create_directories(dir / "config" / "action.lock");
    EXPECT_THROW(ActionLock lock(dir / "config"), FileError);
}

} // namespace
} // namespace brindlewick
