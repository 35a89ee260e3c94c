// Tables in a narrow terminal, through the built binary: a column is as wide as what it prints (a German
// title grows when it is upper-cased) and a version is never cut.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/output/DisplayWidth.hpp"
#include "models/HistoryEntry.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The terminal column at which each cell of a table line starts (cells are apart by three blanks or more).
std::vector<int> cellStarts(const std::string& line) {
    std::vector<int> starts;
    size_t position = 0;
    while (position < line.size()) {
        size_t start = line.find_first_not_of(' ', position);
        if (start == std::string::npos) break;
        starts.push_back(displayWidth(line.substr(0, start)));
        size_t end = line.find("   ", start);
        position = end == std::string::npos ? line.size() : end;
    }
    return starts;
}

} // namespace

TEST(TableWidths, AtSixtyColumnsVersionsStayWholeAndTitlesMeetTheirColumns) {
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.0\n"});
    brew.on("info --json=v2 --installed --formula", {R"({"formulae":[]})"});
    brew.on("info --json=v2 --installed --cask",
            {R"({"casks":[{"token":"google-chrome","name":["Google Chrome"],"version":"131.0.6778.109",)"
             R"("installed":"131.0.6778.86","outdated":true,"desc":"Web browser"}]})"});
    // What an app that is still installed left in the Library: found by its bundle ID.
    dir.write("home/Applications/Tablecraft.app/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>Tablecraft</string>"
              "<key>CFBundleIdentifier</key><string>com.tablecraft.mac</string></dict></plist>");
    dir.write("home/Library/Application Support/com.tablecraft.mac/db.sqlite", std::string(60000, 'd'));
    for (const char* language : {"en", "de"}) {
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = language;
        environment["COLUMNS"] = "60";

        auto scan = runBinary({"scan", "-m", "cask"}, environment);
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        // The name gives way (to its minimum of 12 cells), the versions do not.
        std::string row = lineWith(scan.out, "Google Chro");
        EXPECT_TRUE(text::contains(row, " 131.0.6778.86 ")) << language << "\n" << scan.out;
        EXPECT_TRUE(text::contains(row, " 131.0.6778.109 ")) << language << "\n" << scan.out;

        auto leftovers = runBinary({"leftovers", "Tablecraft"}, environment);
        ASSERT_EQ(leftovers.exitCode, 0) << leftovers.err;
        std::string header = lineWith(leftovers.out, std::string(language) == "en" ? "SIZE" : "GRÖSSE");
        std::string item = lineWith(leftovers.out, "Application Support");
        ASSERT_EQ(cellStarts(header).size(), 4u) << language << "\n" << leftovers.out;
        EXPECT_EQ(cellStarts(header), cellStarts(item)) << language << "\n" << leftovers.out;
    }
}

// What a printed command asks the user to type stays whole at 60 columns, and acts as printed: the path that
// `leftovers --path` takes and the ID that `history show` takes. The other columns give way.
TEST(TableWidths, AtSixtyColumnsWhatACommandTakesIsNeverCut) {
    TempDir dir;
    const std::string folder = "com.tablecraft.mac.with-a-longer-bundle-identifier";
    dir.write("home/Library/Application Support/" + folder + "/db.sqlite", std::string(6000, 'd'));
    dir.write("home/Library/Preferences/" + folder + ".plist", std::string(600, 'p'));
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_LANG"] = "en";
    environment["COLUMNS"] = "60";

    auto leftovers = runBinary({"leftovers", folder}, environment);
    ASSERT_EQ(leftovers.exitCode, 0) << leftovers.err;
    const std::string printed = "~/Library/Application Support/" + folder;
    EXPECT_TRUE(text::contains(lineWith(leftovers.out, "Application"), printed)) << leftovers.out;
    // The path as printed, quoted for its blank, picks that one item.
    auto moved = runBinary({"leftovers", folder, "--trash", "--yes", "--json", "--path", printed}, environment);
    ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    EXPECT_FALSE(fs::exists(dir / "home/Library/Application Support" / folder));
    EXPECT_TRUE(fs::exists(dir / "home/Library/Preferences" / (folder + ".plist")));

    auto history = runBinary({"history"}, environment);
    ASSERT_EQ(history.exitCode, 0) << history.err;
    auto lines = text::splitLines(history.out);
    ASSERT_GE(lines.size(), 2u) << history.out;
    std::string id = text::split(lines[1], " ", true).back();
    EXPECT_GE(id.size(), 15u) << history.out;
    EXPECT_FALSE(text::contains(id, "…")) << history.out;
    auto shown = runBinary({"history", "show", id}, environment);
    EXPECT_EQ(shown.exitCode, 0) << shown.out << shown.err;
}

// At 60 columns the history's columns give way, but none below its title: each title starts where its cells
// start, the ID's too, in English and German.
TEST(TableWidths, AtSixtyColumnsTheHistorysTitlesStayOverTheirColumns) {
    TempDir dir;
    HistoryStore store(dir / "config/history", 1000);
    Date startedAt = Date{} + std::chrono::hours(24 * 365 * 56);
    for (int i = 0; i < 2; ++i) {
        HistoryEntry entry;
        entry.startedAt = startedAt + std::chrono::hours(i);
        entry.id = HistoryStore::makeID(entry.startedAt);
        entry.exitCode = 0;
        entry.summary.succeeded = {"brew:wget", "npm:typescript"};
        entry.changes = {{"brew:wget", "1.24.4", "1.24.5"}, {"npm:typescript", "5.6.2", "5.7.2"}};
        store.save(entry, {});
    }
    for (const char* language : {"en", "de"}) {
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = language;
        environment["COLUMNS"] = "60";
        environment["TZ"] = "UTC";
        auto listed = runBinary({"history"}, environment);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        auto lines = text::splitLines(listed.out);
        ASSERT_GE(lines.size(), 3u) << listed.out;
        std::vector<int> titles = cellStarts(lines[0]);
        for (std::size_t row = 1; row < 3; ++row)
            EXPECT_EQ(cellStarts(lines[row]), titles) << language << "\n" << listed.out;
    }
}
