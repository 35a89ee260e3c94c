// Checks at the moment of acting on a planned path, in a temporary home: what changed since the plan is found,
// and a move into the Trash neither follows nor replaces what lies at its name.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.hpp"
#include "core/util/ConfinedPath.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Gives each test an app folder and an empty Trash in a temporary home, plus a similar tree
// outside that home. The paths are built from one another, so dir, home and item must stay
// declared in this order.
struct ConfinedPathTest : ::testing::Test {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path item = home / "Library/Caches/app";

    // Also called by hand for each case below, so it must be able to rebuild everything after the
    // home was deleted, and to run twice in a row.
    void SetUp() override {
        L10n::setOverride(AppLanguage::en);
        dir.write("home/Library/Caches/app/data", "mine");
        fs::create_directories(home / ".Trash");
        // Mirrors the layout below Library, so a link put in place of Caches still leads to an
        // existing "app"; the path alone would look intact.
        dir.write("outside/Caches/app/data", "someone else's");
    }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

} // namespace

TEST_F(ConfinedPathTest, WhatChangedSinceThePlanIsFound) {
    struct Case {
        std::string name;
        std::function<void()> change;
        std::optional<std::string> problem;
        // Set for removals, where an item or folder that is already gone is no problem.
        bool mayBeGone = false;
    };
    const std::string caches = (home / "Library/Caches").string();
    const Case cases[] = {
        {"unchanged", [] {}, std::nullopt},
        {"a folder on the way swapped for a link",
         [&] {
             fs::rename(home / "Library/Caches", dir / "moved");
             fs::create_symlink(dir / "outside/Caches", home / "Library/Caches");
         },
         "“" + caches + "” is a link or no folder any more – nothing was changed there."},
        {"the item replaced by another one",
         [&] {
             // Moving the old folder aside instead of deleting it keeps it in existence, so the
             // new one at the same path cannot be given the same inode.
             fs::rename(item, dir / "moved-app");
             fs::create_directories(item);
         },
         "“" + item.string() + "” was replaced by another file since it was planned – nothing was changed."},
        {"the item gone", [&] { fs::remove_all(item); },
         "“" + item.string() + "” is no longer there – nothing was changed."},
        {"the item gone, for a removal", [&] { fs::remove_all(item); }, std::nullopt, true},
        {"its folder gone, for a removal", [&] { fs::remove_all(home / "Library"); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SetUp();
        // Observed before the change, while the item still exists; otherwise there would be no
        // identity to compare with.
        ActedPath planned = ActedPath::observed(item);
        ASSERT_TRUE(planned.identity);
        c.change();
        EXPECT_EQ(ConfinedPaths::problem(planned, home, c.mayBeGone), c.problem) << c.name;
        // Deletes a swapped-in link itself and not its target, so the outside tree survives for
        // the next case.
        fs::remove_all(home);
        fs::remove_all(dir / "moved");
        fs::remove_all(dir / "moved-app");
    }
}

TEST_F(ConfinedPathTest, TheMoveTakesTheNextFreeNameWithoutFollowingOrReplacingWhatIsThere) {
    // 2025-03-02 09:05:07 UTC; the names carry local time, which the test pins.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    Date now = std::chrono::system_clock::from_time_t(1740906307);
    ActedPath planned = ActedPath::observed(item);
    // The plain name is taken by a link and the dated name by a folder, so the move has to go on
    // to the dated name with " 2". Following the link would put the item into the outside folder.
    fs::create_symlink(dir / "outside", home / ".Trash/app");
    dir.write("home/.Trash/app 2025-03-02 09.05.07/x", "taken too");
    EXPECT_EQ(ConfinedPaths::moveToTrash(planned, home / ".Trash/app", home, now),
              home / ".Trash/app 2025-03-02 09.05.07 2");
    EXPECT_EQ(dir.read("home/.Trash/app 2025-03-02 09.05.07 2/data"), "mine");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_FALSE(fs::exists(dir / "outside/app"));
    EXPECT_EQ(dir.read("home/.Trash/app 2025-03-02 09.05.07/x"), "taken too");

    // A Trash that is a link leads nowhere.
    dir.write("home/Library/Caches/other", "x");
    fs::rename(home / ".Trash", dir / "trash-moved");
    fs::create_symlink(dir / "outside", home / ".Trash");
    // The item is freshly observed and unchanged, so only the linked Trash can be the reason for
    // the error. The checks after it show that the item stayed where it was.
    EXPECT_THROW(ConfinedPaths::moveToTrash(ActedPath::observed(home / "Library/Caches/other"), home / ".Trash/other",
                                            home, now),
                 LocalizedError);
    EXPECT_TRUE(fs::exists(home / "Library/Caches/other"));
    EXPECT_FALSE(fs::exists(dir / "outside/other"));
}
