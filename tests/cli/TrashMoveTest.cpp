// Moves into the Trash through the action engine (the test driver runs a plan file in a process of its own):
// `mv -n` ends with exit code 0 also when it skipped the move, so the engine looks whether the item moved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

TEST(TrashMove, AMoveThatLeftTheItemInPlaceFails) {
    struct Case {
        std::string name;
        // Whatever is at the Trash name when the move runs (empty: nothing).
        std::string taken;
        bool moved;
    };
    const Case cases[] = {
        {"free name", "", true},
        {"name taken since it was chosen", "someone else's file", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        fs::path tool = dir.write("home/bin/tool", "#!/bin/sh\n");
        fs::path destination = dir / "home" / ".Trash" / "tool";
        fs::create_directories(destination.parent_path());
        if (!c.taken.empty()) dir.write("home/.Trash/tool", c.taken);
        json plan{{"commands",
                   {{{"manager", "bin"},
                     {"executable", TrashDestination::mover},
                     {"arguments", TrashDestination::moveArguments(tool, destination)},
                     {"packageIDs", Args{"bin:tool"}},
                     {"title", "Moving tool to the Trash"}}}}};
        fs::path file = dir.write("plan.json", plan.dump());

        auto run = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"update", "--plan", file.string(), "--json", "--yes"},
                              environment);
        auto events = ndjsonEvents(run.out);
        ASSERT_FALSE(events.empty()) << c.name << "\n" << run.err << "\n" << plan.dump();
        auto result = events.back();
        EXPECT_EQ(run.exitCode, c.moved ? 0 : 1) << c.name << "\n" << run.out << run.err;
        EXPECT_EQ(result["summary"][c.moved ? "succeeded" : "failed"], json(Args{"bin:tool"})) << c.name;
        EXPECT_EQ(fs::exists(tool), !c.moved) << c.name;
        if (!c.moved) {
            EXPECT_EQ(dir.read("home/.Trash/tool"), c.taken);
            bool said = false;
            for (const auto& event : ndjsonEvents(run.out))
                if (event["type"] == "warning" &&
                    text::contains(event["line"].get<std::string>(), "was not moved to the Trash"))
                    said = true;
            EXPECT_TRUE(said) << run.out;
        }
    }
}
