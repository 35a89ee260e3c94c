// Moves into the Trash through the action engine (the test driver runs a plan file in a process of its own):
// the engine moves the item itself, and a name taken since the plan chose it never stops or replaces anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

TEST(TrashMove, ANameTakenSinceItWasChosenGivesWayToTheNextFreeOne) {
    struct Case {
        std::string name;
        // Whatever is at the Trash name when the move runs (empty: nothing).
        std::string taken;
    };
    const Case cases[] = {
        {"free name", ""},
        {"name taken since it was chosen", "someone else's file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        fs::path tool = dir.write("home/bin/tool", "#!/bin/sh\n");
        fs::path trash = dir / "home" / ".Trash";
        fs::create_directories(trash);
        if (!c.taken.empty()) dir.write("home/.Trash/tool", c.taken);
        json plan{{"commands",
                   {{{"manager", "bin"},
                     {"executable", TrashDestination::mover},
                     {"arguments", TrashDestination::moveArguments(tool, trash / "tool")},
                     {"packageIDs", Args{"bin:tool"}},
                     {"title", "Moving tool to the Trash"}}}}};
        fs::path file = dir.write("plan.json", plan.dump());

        auto run =
            runProgram(BRINDLEWICK_ENGINE_DRIVER, {"update", "--plan", file.string(), "--json", "--yes"}, environment);
        auto events = ndjsonEvents(run.out);
        ASSERT_FALSE(events.empty()) << c.name << "\n" << run.err << "\n" << plan.dump();
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.out << run.err;
        EXPECT_EQ(events.back()["summary"]["succeeded"], json(Args{"bin:tool"})) << c.name;
        EXPECT_FALSE(fs::exists(tool)) << c.name;
        // Where it went, and the command line shown for the move, which names that place.
        std::vector<fs::path> arrived;
        for (const auto& entry : fs::directory_iterator(trash))
            if (entry.is_regular_file() && dir.read(fs::relative(entry.path(), dir.path())) == "#!/bin/sh\n")
                arrived.push_back(entry.path());
        ASSERT_EQ(arrived.size(), 1u) << c.name;
        if (c.taken.empty()) {
            EXPECT_EQ(arrived[0], trash / "tool");
        } else {
            EXPECT_EQ(dir.read("home/.Trash/tool"), c.taken);
            EXPECT_TRUE(text::startsWith(arrived[0].filename().string(), "tool ")) << arrived[0];
        }
        bool shown = false;
        for (const auto& event : events)
            if (event["type"] == "progress" &&
                event["line"] == "$ " + displayCommand("mv", {"-n", tool.string(), arrived[0].string()}))
                shown = true;
        EXPECT_TRUE(shown) << c.name << "\n" << run.out;
    }
}
