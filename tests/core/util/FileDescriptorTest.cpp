// The one owner of an open descriptor: closed exactly once, by whoever holds it last.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "core/util/FileDescriptor.hpp"

using namespace brindlewick;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Both ends of a new pipe; the test owns them until it hands them over.
std::pair<int, int> pipeEnds() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    return {fds[0], fds[1]};
}

} // namespace

TEST(FileDescriptor, MovingHandsTheDescriptorOverAndClosesItOnce) {
    auto [first, second] = pipeEnds();
    {
        FileDescriptor owner(first);
        FileDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.get(), -1);
        EXPECT_TRUE(moved);
        EXPECT_EQ(moved.get(), first);

        // Assigning over an owner closes what it held before.
        FileDescriptor other(second);
        other = std::move(moved);
        EXPECT_FALSE(isOpen(second));
        EXPECT_EQ(other.get(), first);
        EXPECT_TRUE(isOpen(first));
        EXPECT_FALSE(moved);
    }
    EXPECT_FALSE(isOpen(first));
}

TEST(FileDescriptor, ReleaseAndCloseLeaveNothingBehind) {
    auto [kept, closed] = pipeEnds();
    FileDescriptor released(kept);
    EXPECT_EQ(released.release(), kept);
    EXPECT_FALSE(released);
    EXPECT_TRUE(released.close()) << "nothing to close is no failure";
    EXPECT_TRUE(isOpen(kept));
    ::close(kept);

    FileDescriptor owner(closed);
    EXPECT_TRUE(owner.close());
    EXPECT_FALSE(owner);
    EXPECT_FALSE(isOpen(closed));

    // A failed open is no descriptor, and a close that fails says so (a number no process may have open).
    EXPECT_FALSE(FileDescriptor(-1));
    FileDescriptor invalid(1 << 24);
    EXPECT_FALSE(invalid.close());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(invalid);
}
