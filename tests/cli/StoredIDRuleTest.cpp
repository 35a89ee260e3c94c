// The one rule for every ID and name the tool stores (pins, notes, profiles, automatic updates), through the
// built binary: what the operand rule refuses is refused before anything is stored, invisible marks
// included, and an entry stored before the rule can still be removed by the command that made it.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;
using json = nlohmann::json;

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
            EXPECT_TRUE(text::startsWith(refused.err, "Error: Invalid package ID “" + escaped +
                                                          "”: a name must not start "
                                                          "with “-”, hold control characters or invisible marks or "
                                                          "walk a path with “.” or “..”.\n"))
                << name << " " << command.front() << "\n"
                << refused.err;
            EXPECT_FALSE(text::contains(refused.err, mark)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "config/pins.json"));
    EXPECT_FALSE(fs::exists(dir / "config/library.json"));
    EXPECT_FALSE(fs::exists(dir / "config/auto-updates.json"));

    // A profile's name is held to the same rule.
    for (const std::string& profile :
         {std::string("Evil\x1b]0;title\x07"), std::string("Two\nLines"), std::string("Wo\u200Brk")}) {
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
            EXPECT_EQ(removed.exitCode, 0) << command.front() << " " << identifier << "\n"
                                           << removed.out << removed.err;
        }
    }
    EXPECT_EQ(runBinary({"pins", "--json"}, environment).out, "[]\n");
    EXPECT_EQ(runBinary({"autoupdate", "list", "--json"}, environment).out, "[]\n");
    EXPECT_EQ(runBinary({"notes", "--json"}, environment).out, "[]\n");
    // Storing such an ID again is refused.
    EXPECT_EQ(runBinary({"pin", "brew:../../etc"}, environment).exitCode, 64);
}

namespace {

// An app bundle in the temporary home's Applications folder, as the scan of apps reads one.
void app(const TempDir& dir, const std::string& name) {
    dir.write("home/Applications/" + name + ".app/Contents/Info.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleName</key>)"
              "<string>" +
                  name + "</string><key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>");
}

// Names of visible text that need a joiner or a variation selector: an emoji ZWJ sequence, a heart with its
// emoji presentation selector, a Persian word with a zero width non-joiner, a Hindi conjunct with a zero width
// joiner after the virama.
const std::vector<std::string> joinedNames = {"\U0001F469\u200D\U0001F4BB Dev", "Heart \u2764\uFE0F",
                                              "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
                                              "\u0915\u094D\u200D\u0937"};

} // namespace

// Apps whose names hold emoji sequences or joined words are listed, and their IDs are pinned and noted as
// typed; profiles so named are created. What is shown is the name as it is, never one with its joiners taken
// out.
TEST(StoredIDRule, EmojiSequencesAndJoinedWordsAreOrdinaryNames) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    for (const auto& name : joinedNames) app(dir, name);
    auto scan = runBinary({"scan", "-m", "app", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    json report = BrindlewickJSON::parse(scan.out);
    std::set<std::string> ids;
    for (const auto& package : report["packages"]) ids.insert(package["id"].get<std::string>());
    for (const auto& status : report["managers"]) EXPECT_TRUE(status["error"].is_null()) << status.dump();

    for (const auto& name : joinedNames) {
        std::string id = "app:" + (dir / "home/Applications" / (name + ".app")).string();
        EXPECT_TRUE(ids.count(id)) << name << "\n" << scan.out;
        auto pinned = runBinary({"pin", id}, environment);
        EXPECT_EQ(pinned.exitCode, 0) << name << "\n" << pinned.err;
        EXPECT_EQ(pinned.out, "📌 Pinned " + id + "\n");
        auto noted = runBinary({"note", id, "mine"}, environment);
        EXPECT_EQ(noted.exitCode, 0) << name << "\n" << noted.err;
    }
    json pins = BrindlewickJSON::parse(runBinary({"pins", "--json"}, environment).out);
    EXPECT_EQ(pins.size(), joinedNames.size()) << pins.dump();

    // An app whose name no visible text needs (a right-to-left override) is listed all the same, its name
    // escaped in the table: never refused, never shown as the cleaned "Mirrortxt".
    app(dir, "Mirror\u202Etxt");
    auto table = runBinary({"scan", "-m", "app"}, environment);
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_TRUE(text::contains(table.out, "Mirror\\u{202E}txt")) << table.out;
    EXPECT_FALSE(text::contains(table.out + table.err, "\u202E")) << table.out;
    for (const auto& name : joinedNames) EXPECT_TRUE(text::contains(table.out, name)) << name << "\n" << table.out;

    for (const std::string profile : {"\u2764\uFE0F Favourites", "\U0001F9D1\u200D\U0001F4BB Dev",
                                      "\u06A9\u0627\u0631\u0647\u0627\u200C\u06CC \u0645\u0646"}) {
        auto created = runBinary({"profile", "create", profile}, environment);
        EXPECT_EQ(created.exitCode, 0) << profile << "\n" << created.err;
        EXPECT_EQ(created.out, "✓ Profile “" + profile + "” created.\n");
    }
    json library = BrindlewickJSON::parse(dir.read("config/library.json"));
    EXPECT_EQ(library["profiles"].size(), 3u) << library.dump();
}

// A name is compared in its composed form: "Café.app" as macOS stores it (decomposed) and as it is typed
// (composed) are one app for pin, info, note and unpin, whichever form came first.
TEST(StoredIDRule, ComposedAndDecomposedFormsOfANameFindEachOther) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    app(dir, "Cafe\u0301");
    std::string stored = "app:" + (dir / "home/Applications/Cafe\u0301.app").string();
    std::string typed = "app:" + (dir / "home/Applications/Caf\u00E9.app").string();

    ASSERT_EQ(runBinary({"pin", stored}, environment).exitCode, 0);
    auto info = runBinary({"info", typed, "--json"}, environment);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(BrindlewickJSON::parse(info.out)["package"]["pin"]["isPinned"], true) << info.out;
    auto again = runBinary({"pin", typed}, environment);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(BrindlewickJSON::parse(runBinary({"pins", "--json"}, environment).out).size(), 1u);
    ASSERT_EQ(runBinary({"note", typed, "mine"}, environment).exitCode, 0);
    EXPECT_EQ(runBinary({"note", stored}, environment).out, "mine\n");
    auto unpinned = runBinary({"unpin", typed}, environment);
    EXPECT_EQ(unpinned.exitCode, 0) << unpinned.err;
    EXPECT_EQ(runBinary({"pins", "--json"}, environment).out, "[]\n");
}

// A profile stored before the rule with a line break or a line separator in its name is deleted by that
// name, and the line saying so stays one line: the break is shown escaped.
TEST(StoredIDRule, AnOldProfileNameWithALineBreakIsEchoedOnOneLine) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    dir.write("config/library.json", R"({"schemaVersion":1,"notes":[],"profiles":[)"
                                     R"({"name":"Two\nLines","packages":[],"createdAt":"2026-01-02T03:04:05Z"},)"
                                     R"({"name":"A\u2028B","packages":[],"createdAt":"2026-01-02T03:04:05Z"}]})");
    const std::vector<std::pair<std::string, std::string>> cases = {{"Two\nLines", "Two\\u{A}Lines"},
                                                                    {"A\u2028B", "A\\u{2028}B"}};
    for (const auto& [name, shown] : cases) {
        auto deleted = runBinary({"profile", "delete", name}, environment);
        EXPECT_EQ(deleted.exitCode, 0) << shown << "\n" << deleted.err;
        EXPECT_EQ(deleted.out, "✓ Profile “" + shown + "” deleted – its packages stay installed.\n");
    }
    EXPECT_EQ(BrindlewickJSON::parse(dir.read("config/library.json"))["profiles"].size(), 0u);
}
