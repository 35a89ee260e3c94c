/*
 * Checks that the path is cut from an address as plain text, without normalising: doubled slashes,
 * dot segments, query and fragment stay, and even a malformed host is passed over. Without "://"
 * or a slash after the host the result is empty.
 */
#include "core/util/WebAddress.hpp"

#include <gtest/gtest.h>

namespace brindlewick {
namespace {

TEST(WebAddress, WrittenPathIsWhatFollowsTheHostAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/owner/repo.git", "owner/repo.git"},
        {"ssh://git@example.org:22/owner/repo", "owner/repo"},
        {"https://example.org//owner//repo/", "/owner//repo/"},
        {"https://example.org/a/../b?x=1#y", "a/../b?x=1#y"},
        {"https://[bad/owner/repo", "owner/repo"},
        {"file:///srv/channel", "srv/channel"},
        {"https://example.org", ""},
        {"git@example.org:owner/repo", ""},
        {"owner/repo", ""},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(WebAddress::writtenPath(address), path) << address;
}

} // namespace
} // namespace brindlewick
