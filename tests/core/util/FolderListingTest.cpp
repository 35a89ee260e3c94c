// The one listing of a folder's visible entries that the scanners share.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/util/FolderListing.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;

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
