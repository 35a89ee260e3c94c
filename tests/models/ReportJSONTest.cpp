/*
 * Holds the streaming report writer to the exact bytes of the generic JSON tree encoder. The
 * helpers build a ScanReport whose packages cycle through awkward texts and optional values;
 * written() sends it through ReportJSON::print, and the tests compare the result with
 * BrindlewickJSON::encode, both indented and compact. The last test drives JSONWriter by hand to
 * cover nestings of containers. Since the tree serves as the reference, a change to key order,
 * escaping or number format has to be made on both sides.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "models/BrindlewickJSON.hpp"
#include "models/ReportJSON.hpp"

using namespace brindlewick;
using PinState = ManagedPackage::PinState;
using InstallReason = ManagedPackage::InstallReason;

namespace {

using namespace std::string_literals;

// Texts the encoder has to escape, replace or leave alone.
const std::vector<std::string> trickyTexts = {
    "",
    "plain",
    "quote \" backslash \\ slash /",
    "\b\f\n\r\t",
    // The whole literal, the NUL inside included.
    "nul \0 one \x01 unit \x1f del \x7f"s,
    "Müller é ß — “quoted” \u2028 line separator",
    "four bytes \U0001F600 and max \U0010FFFF",
    "broken \xff end",
    "cut \xc3",
    "overlong \xc0\x80",
    "surrogate \xed\xa0\x80",
    "past the end \xf4\x90\x80\x80",
    "escape then broken \"\n\xfe",
    "lead without trail \xe2\x82 then text",
    // What needs care after whole words of plain bytes, and a plain text of whole words.
    "exactly8",
    "sixteen plain by\"tes, then more",
    "twenty plain bytes!!\x1f",
    "long plain start, then \xc3\xa9 accent",
};

// Builds a package from i alone, so a failing report can be rebuilt. The remainders by 2, 3, 4 and
// 5 switch fields independently of the text: i = 5, for example, takes the sixth text, sets the
// optional texts, has an empty dependency list, no metadata and an install date, and leaves out
// the argument after the id.
ManagedPackage package(std::size_t i) {
    const std::string& text = trickyTexts[i % trickyTexts.size()];
    std::optional<std::string> optionalText;
    if (i % 3 != 0) optionalText = text;
    std::optional<std::vector<std::string>> dependencies;
    // Three cases are kept apart: no list at all, an empty list and a filled one, since null and
    // [] are different output.
    if (i % 4 == 1) dependencies = std::vector<std::string>{};
    if (i % 4 == 2) dependencies = std::vector<std::string>{text, "plain", text + "x"};
    std::map<std::string, std::string> metadata;
    // The map sorts by byte value, which puts "Zulu" before "alpha" and "é" after both. The
    // awkward text is used as a key too, so keys need the same escaping as values.
    if (i % 2 == 0) metadata = {{text, text}, {"Zulu", "1"}, {"alpha", ""}, {"é", "\t"}};
    static const PinState pins[] = {PinState::unpinned, PinState::native, PinState::brindlewick,
                                    PinState{true, std::nullopt}};
    static const InstallReason reasons[] = {InstallReason::explicit_, InstallReason::dependency,
                                            InstallReason::unknown};
    std::optional<Date> installedAt;
    // The extra 999 ms make sure both encoders treat a fraction of a second alike.
    if (i % 2 == 1) installedAt = *dates::parseISO8601("2024-03-01T10:20:30Z") + std::chrono::milliseconds(999);
    ManagerKind manager = ManagerKinds::allCases()[i % ManagerKinds::allCases().size()];
    return ManagedPackage(manager, text + "-id", i % 5 == 0 ? std::nullopt : std::optional<std::string>(text), text,
                          optionalText, i % 2 == 0, pins[i % 4], reasons[i % 3], dependencies, optionalText,
                          optionalText, installedAt, i % 3 == 1, metadata);
}

ScanReport report(std::size_t packages) {
    ScanReport report;
    report.tool = {"brindlewick", "1.2.3 \"beta\""};
    report.generatedAt = *dates::parseISO8601("2025-01-02T03:04:05Z");
    report.host = {"host \xff", "15.0.0", "arm64"};
    report.outdatedChecked = true;
    // The largest 64-bit value shows that the number is not passed through a narrower type or a
    // double.
    report.durationMs = std::numeric_limits<std::int64_t>::max();
    report.managers.push_back(ManagerStatus(ManagerKind::brew, true, "/opt/homebrew/bin/brew", "4.4.0", 5, 0,
                                            -12, std::nullopt, "4.5.0", ManagerOrigin::own));
    report.managers.push_back(ManagerStatus(ManagerKind::npm, true, "/usr/bin/npm", std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, "failed: \"x\"\n\x01", std::nullopt,
                                            ManagerOrigin::macOS));
    report.managers.push_back(ManagerStatus(ManagerKind::pip, false, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    for (std::size_t i = 0; i < packages; ++i) report.packages.push_back(package(i));
    return report;
}

// print ends its output with a line break that encode does not add, hence the "\n" appended on the
// expected side in the tests.
std::string written(const ScanReport& value, bool pretty) {
    std::ostringstream out;
    ReportJSON::print(out, value, pretty);
    return out.str();
}

} // namespace

TEST(ReportJSON, SameBytesAsTheJSONTree) {
    for (bool pretty : {true, false}) {
        // No package, a single one without a separator, and three rounds of the 18 texts, 54
        // packages, in which a text meets other remainders by 4 and 5.
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, 3 * trickyTexts.size()}) {
            ScanReport value = report(count);
            EXPECT_EQ(written(value, pretty), BrindlewickJSON::encode(value, pretty) + "\n")
                << "pretty " << pretty << ", " << count << " packages";
        }
    }
}

TEST(ReportJSON, EmptyManagersAndABigReportSpillingToTheStream) {
    ScanReport empty;
    for (bool pretty : {true, false})
        EXPECT_EQ(written(empty, pretty), BrindlewickJSON::encode(empty, pretty) + "\n");
    // Far more than the writer's buffer, so the text reaches the stream in pieces.
    ScanReport big = report(2000);
    EXPECT_EQ(written(big, true), BrindlewickJSON::encode(big, true) + "\n");
}

TEST(JSONWriter, NestedEmptyContainersAndScalarsAsTheTree) {
    for (bool pretty : {true, false}) {
        JSONWriter writer(pretty);
        writer.beginArray();
        writer.beginObject();
        writer.endObject();
        writer.beginArray();
        writer.endArray();
        writer.beginObject();
        writer.key("a");
        writer.beginArray();
        writer.beginArray();
        writer.endArray();
        // The magnitude of this value does not fit a signed 64-bit integer, so a writer that
        // negates first and then prints digits would overflow.
        writer.integer(std::numeric_limits<std::int64_t>::min());
        writer.endArray();
        writer.key("b");
        writer.beginObject();
        // An empty key is still a key and has to be written as "".
        writer.key("");
        writer.null();
        writer.endObject();
        writer.endObject();
        writer.boolean(false);
        writer.string("\xff");
        writer.endArray();
        // json::array is spelled out because a bare brace list of pairs that start with a string
        // would become an object. The tree sorts its keys, so the calls above have to write "a"
        // before "b" to match.
        json tree = json::array({json::object(), json::array(),
                                 json{{"a", json::array({json::array(), std::numeric_limits<std::int64_t>::min()})},
                                      {"b", json{{"", nullptr}}}},
                                 false, "\xff"});
        EXPECT_EQ(writer.text(), BrindlewickJSON::encode(tree, pretty)) << "pretty " << pretty;
    }
}
