// The one listing of a folder's visible entries that the scanners share.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.hpp"
#include "core/util/FolderListing.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;
using Hidden = FolderListing::Hidden;
using Order = FolderListing::Order;

// Some copies listed in the file system's order and one kept hidden entries: the one listing leaves hidden
// entries out and sorts by bytes, whatever order the folder gives.
TEST(FolderListing, VisibleNamesAreSortedWithoutHiddenOnes) {
    TempDir dir;
    for (const char* name : {"b", "a", "C", ".hidden", "z/inner", ".config/x"}) dir.write(name, "");
    fs::create_symlink(dir / "z", dir / "link");
    EXPECT_EQ(FolderListing::visibleNames(dir.path()), (Strings{"C", "a", "b", "link", "z"}));
    EXPECT_EQ(FolderListing::visibleNames(dir / "z"), Strings{"inner"});
}

TEST(FolderListing, AFolderThatCannotBeListedHasNoEntries) {
    TempDir dir;
    dir.write("file", "x");
    EXPECT_TRUE(FolderListing::visibleNames(dir / "missing").empty());
    EXPECT_TRUE(FolderListing::visibleNames(dir / "file").empty());
    fs::create_directory(dir / "empty");
    EXPECT_TRUE(FolderListing::visibleNames(dir / "empty").empty());
}

// Callers that read hidden entries too (history files, pins of extensions), stop at a number of entries or keep
// the file system's order share the listing, which also says whether the folder could be opened at all.
TEST(FolderListing, ListingWithHiddenNamesAndALimit) {
    TempDir dir;
    for (const char* name : {"b", ".pin-1", "a", "c"}) dir.write(name, "");
    struct Case {
        const char* name;
        Hidden hidden;
        std::size_t limit;
        Strings expected;
    };
    const std::size_t all = std::numeric_limits<std::size_t>::max();
    for (const Case& c : std::vector<Case>{{"visible", Hidden::leftOut, all, {"a", "b", "c"}},
                                           {"hidden", Hidden::included, all, {".pin-1", "a", "b", "c"}},
                                           {"limit", Hidden::included, 4, {".pin-1", "a", "b", "c"}},
                                           {"none", Hidden::included, 0, {}}}) {
        auto listing = FolderListing::list(dir.path(), c.hidden, Order::byName, c.limit);
        EXPECT_EQ(listing.names, c.expected) << c.name;
        EXPECT_TRUE(listing.opened) << c.name;
        EXPECT_FALSE(listing.error) << c.name;
    }
    // A limit keeps that many of the names the file system gives first, whichever they are.
    EXPECT_EQ(FolderListing::list(dir.path(), Hidden::included, Order::byName, 2).names.size(), 2u);
    // Where the listing's own order is the rule, the same names come unsorted (whatever order that is).
    auto asListed = FolderListing::list(dir.path(), Hidden::included, Order::asListed).names;
    std::sort(asListed.begin(), asListed.end());
    EXPECT_EQ(asListed, (Strings{".pin-1", "a", "b", "c"}));

    for (const char* unlistable : {"missing", "b"}) {
        auto listing = FolderListing::list(dir / unlistable, Hidden::included, Order::byName);
        EXPECT_FALSE(listing.opened) << unlistable;
        EXPECT_TRUE(listing.error) << unlistable;
        EXPECT_TRUE(listing.names.empty()) << unlistable;
    }
}
