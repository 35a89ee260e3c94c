/*
 * Turns tool output, JSON and property lists into detail sections and checks their rows, text and
 * source. Input that is missing, unreadable or without content gives an empty list, so a caller
 * has one case to handle. The language override is static state, which the text test sets for its
 * expected wording and clears again before its last checks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using nlohmann::json;
using Rows = std::vector<DetailSection::Field>;

TEST(DetailSections, TextSectionKeepsAtMostTheLineLimit) {
    L10n::setOverride(AppLanguage::en);
    std::string lines;
    for (int i = 0; i < 3005; ++i) lines += "line " + std::to_string(i) + "\n";
    auto sections = DetailSections::textSection("pip", "pip3 show x", "Name: x\n" + lines);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields, (Rows{{"Name", "x"}}));
    ASSERT_TRUE(sections[0].text);
    EXPECT_TRUE(sections[0].text->ends_with("line 2999\n… (5 more lines)"));
    L10n::setOverride(AppLanguage::de);
    EXPECT_TRUE(DetailSections::textSection("t", "s", lines)[0].text->ends_with("… (5 weitere Zeilen)"));
    L10n::setOverride(std::nullopt);

    std::string exact;
    for (int i = 0; i < 3000; ++i) exact += "l\n";
    EXPECT_FALSE(DetailSections::textSection("t", "s", exact)[0].text->ends_with(")"));
    EXPECT_TRUE(DetailSections::textSection("t", "s", " \n\t").empty());
    EXPECT_TRUE(DetailSections::textSection("t", "s", std::nullopt).empty());
    auto onlyFields = DetailSections::textSection("t", "s", "A: 1\n");
    ASSERT_EQ(onlyFields.size(), 1u);
    // When rows use up all lines, the text is absent rather than empty.
    EXPECT_FALSE(onlyFields[0].text);
}

TEST(DetailSections, JSONSectionNeedsAContainerAndAPick) {
    // Picks the first element of the named array. An empty array picks nothing, even if casks
    // beside it has an entry.
    auto pick = DetailSections::first("formulae");
    EXPECT_TRUE(DetailSections::jsonSection("Homebrew", "brew", R"({"formulae": [], "casks": [{}]})", pick).empty());
    // Valid JSON, but a bare scalar has no keys to turn into rows.
    EXPECT_TRUE(DetailSections::jsonSection("Composer", "c", R"("scalar")", DetailSections::whole()).empty());
    EXPECT_TRUE(DetailSections::jsonSection("Composer", "c", std::nullopt, DetailSections::whole()).empty());
    auto sections = DetailSections::jsonSection("Homebrew", "brew info",
                                                R"({"formulae": [{"name": "wget"}, {"name": "x"}]})", pick);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields, (Rows{{"name", "wget"}}));
    EXPECT_EQ(sections[0].source, "brew info");
}

TEST(DetailSections, PropertyListFilesAreFlattened) {
    TempDir dir;
    auto file = dir.write("Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.App</string>
<key>LSRequiresIPhoneOS</key><false/>
<key>Icon</key><data>AAEC</data>
<key>Empty</key><data/>
<key>Built</key><date>2024-01-05T10:20:30Z</date>
<key>Types</key><array><string>a</string><string>b</string></array>
</dict></plist>)");
    auto sections = DetailSections::plistSection("Info.plist", file);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].source, file.string());
    // Rows are sorted by key, so Built precedes CFBundleIdentifier although the file has them the
    // other way round. Binary data is shown by its size: the four Base64 characters AAEC hold 3
    // bytes.
    EXPECT_EQ(sections[0].fields, (Rows{{"Built", "2024-01-05T10:20:30Z"},
                                        {"CFBundleIdentifier", "com.example.App"},
                                        {"Empty", "<0 bytes>"},
                                        {"Icon", "<3 bytes>"},
                                        {"LSRequiresIPhoneOS", "false"},
                                        {"Types", "a, b"}}));
    EXPECT_TRUE(DetailSections::plistSection("Info.plist", dir.write("bad.plist", "nope")).empty());
    EXPECT_TRUE(DetailSections::plistSection("Info.plist", dir / "missing.plist").empty());
}
