// The one rule for every ID and name the tool stores (pins, notes, profiles, automatic updates), through the
// built binary: what the operand rule refuses is refused before anything is stored, invisible marks
// included, and an entry stored before the rule can still be removed by the command that made it.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

namespace {

// Marks that show as nothing or as a line break: bidirectional marks, separators, zero-width characters,
// the soft hyphen and other default ignorables.
const std::vector<std::pair<std::string, std::string>> invisibleMarks = {
    {"U+200E", "\u200E"}, {"U+200F", "\u200F"}, {"U+061C", "\u061C"}, {"U+2028", "\u2028"},
    {"U+2029", "\u2029"}, {"U+FEFF", "\uFEFF"}, {"U+200B", "\u200B"}, {"U+2060", "\u2060"},
    {"U+00AD", "\u00AD"}, {"U+034F", "\u034F"}, {"U+180E", "\u180E"}, {"U+FFF9", "\uFFF9"},
};

} // namespace

TEST(StoredIDRule, InvisibleMarksNeverReachAStoreNorTheErrorLine) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    for (const auto& [name, mark] : invisibleMarks) {
        std::string id = "brew:x" + mark + "y";
        // The mark is named by its code point, so the ID is not mistaken for the valid "brew:xy".
        std::string escaped = "brew:x\\u{" + name.substr(name.find_first_not_of("U+0")) + "}y";
        for (const Args& command : {Args{"pin", id}, Args{"note", id, "hello"}, Args{"autoupdate", "add", id},
                                    Args{"profile", "add", "Work", id}}) {
            auto refused = runBinary(command, environment);
            EXPECT_EQ(refused.exitCode, 64) << name << " " << command.front() << "\n" << refused.out << refused.err;
            EXPECT_TRUE(text::startsWith(refused.err, "Error: Invalid package ID “" + escaped + "”: a name must not start "
                                                      "with “-”, hold control characters or invisible marks or "
                                                      "walk a path with “.” or “..”.\n"))
                << name << " " << command.front() << "\n" << refused.err;
            EXPECT_FALSE(text::contains(refused.err, mark)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "config/pins.json"));
    EXPECT_FALSE(fs::exists(dir / "config/library.json"));
    EXPECT_FALSE(fs::exists(dir / "config/auto-updates.json"));

    // A profile's name is held to the same rule.
    for (const std::string& profile : {std::string("Evil\x1b]0;title\x07"), std::string("Two\nLines"),
                                       std::string("Wo\u200Brk")}) {
        for (const Args& command : {Args{"profile", "create", profile}, Args{"profile", "add", profile, "brew:jq"}}) {
            auto refused = runBinary(command, environment);
            EXPECT_EQ(refused.exitCode, 1) << command[1] << "\n" << refused.out << refused.err;
            EXPECT_EQ(refused.err, "Error: Profile names must not hold control characters or invisible marks.\n")
                << command[1];
        }
    }
    EXPECT_FALSE(fs::exists(dir / "config/library.json"));
}

// Entries written before the rule: each is taken out by the command that made it, by the ID as it was stored.
TEST(StoredIDRule, AnEntryStoredBeforeTheRuleCanStillBeRemoved) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    const std::vector<std::pair<std::string, std::string>> stored = {{"brew", "../../etc"}, {"brew", "x\u200Ey"}};
    std::string pins, updates, notes;
    for (const auto& [manager, identifier] : stored) {
        std::string entry = R"("id":")" + manager + ":" + identifier + R"(","manager":")" + manager +
                            R"(","identifier":")" + identifier + "\"";
        pins += std::string(pins.empty() ? "" : ",") + "{" + entry + R"(,"pinnedAt":"2026-01-02T03:04:05Z"})";
        updates += std::string(updates.empty() ? "" : ",") + "{" + entry + R"(,"addedAt":"2026-01-02T03:04:05Z"})";
        notes += std::string(notes.empty() ? "" : ",") + R"({"packageId":")" + manager + ":" + identifier +
                 R"(","text":"old","updatedAt":"2026-01-02T03:04:05Z"})";
    }
    dir.write("config/pins.json", R"({"schemaVersion":1,"pins":[)" + pins + "]}");
    dir.write("config/auto-updates.json", R"({"schemaVersion":1,"packages":[)" + updates + "]}");
    dir.write("config/library.json", R"({"schemaVersion":1,"notes":[)" + notes + R"(],"profiles":[]})");

    for (const auto& [manager, identifier] : stored) {
        std::string id = manager + ":" + identifier;
        for (const Args& command : {Args{"unpin", id}, Args{"autoupdate", "remove", id}, Args{"note", id, "--clear"}}) {
            auto removed = runBinary(command, environment);
            EXPECT_EQ(removed.exitCode, 0) << command.front() << " " << identifier << "\n" << removed.out << removed.err;
        }
    }
    EXPECT_EQ(runBinary({"pins", "--json"}, environment).out, "[]\n");
    EXPECT_EQ(runBinary({"autoupdate", "list", "--json"}, environment).out, "[]\n");
    EXPECT_EQ(runBinary({"notes", "--json"}, environment).out, "[]\n");
    // Storing such an ID again is refused.
    EXPECT_EQ(runBinary({"pin", "brew:../../etc"}, environment).exitCode, 64);
}
