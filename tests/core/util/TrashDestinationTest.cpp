// How a finished `mv -n` into the Trash is judged: by the place the item left, never by a look into the Trash,
// which macOS may let a terminal write but not read.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(TrashDestination, AFinishedMoveIsJudgedByThePlaceTheItemLeft) {
    L10n::setOverride(AppLanguage::en);
    struct Case {
        std::string name;
        // What the move did, in the temporary folder: `tool` is the item, `trash` the Trash folder named in the
        // command.
        std::function<void(const TempDir& dir, const fs::path& tool, const fs::path& trash)> move;
        bool left;
    };
    const Case cases[] = {
        {"moved into a Trash that can be looked into",
         [](const TempDir&, const fs::path& tool, const fs::path& trash) { fs::rename(tool, trash / "tool"); }, false},
        // Stands in for a Trash that answers no look inside (macOS's privacy protection): the item was renamed
        // away, and the name the command gave is not to be found from here.
        {"moved into a Trash that cannot be looked into",
         [](const TempDir&, const fs::path& tool, const fs::path& trash) {
             fs::rename(tool, trash.parent_path() / "elsewhere");
             fs::remove_all(trash);
         },
         false},
        // `mv -n` ends with 0 also when it skipped the move because the name was taken.
        {"skipped because the name was taken",
         [](const TempDir& dir, const fs::path&, const fs::path&) { dir.write("home/.Trash/tool", "someone else's"); },
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::path tool = dir.write("home/bin/tool", "#!/bin/sh\n");
        fs::path trash = dir / "home/.Trash";
        fs::create_directories(trash);
        c.move(dir, tool, trash);
        auto problem =
            TrashDestination::unmoved(TrashDestination::mover, TrashDestination::moveArguments(tool, trash / "tool"));
        if (c.left)
            EXPECT_EQ(problem, "“" + tool.string() + "” was not moved to the Trash: “" + (trash / "tool").string() +
                                   "” is taken.")
                << c.name;
        else
            EXPECT_EQ(problem, std::nullopt) << c.name;
    }
    L10n::setOverride(std::nullopt);
}
