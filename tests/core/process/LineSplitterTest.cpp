#include <gtest/gtest.h>

#include "core/process/LineSplitter.hpp"

using namespace brindlewick;

TEST(LineSplitterTest, SplitsAtEveryLineEndAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"CR LF and an unterminated rest", {"a\r\nb"}, {"a", "b"}},
        {"CR and LF in two reads", {"a\r", "\nb\n"}, {"a", "b"}},
        {"progress redrawn with CR", {"10%\r50%\r100%\n"}, {"10%", "50%", "100%"}},
        {"two LFs give an empty line", {"a\n\nb\n"}, {"a", "", "b"}},
        {"CR CR LF", {"a\r\r\nb"}, {"a", "", "b"}},
        {"invalid byte",
         {"a\xff"
          "b\n"},
         {"a\xEF\xBF\xBD"
          "b"}},
        {"character split across reads", {"\xE2\x82", "\xAC\n"}, {"\xE2\x82\xAC"}},
        {"nothing", {""}, {}},
        {"lone LF after a line", {"x\n", "\n"}, {"x", ""}},
    };
    for (const auto& c : cases) {
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (const auto& chunk : c.chunks)
            for (auto& line : splitter.feed(chunk)) lines.push_back(line);
        for (auto& line : splitter.flush()) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(LineSplitterTest, FlushEmptiesTheBuffer) {
    LineSplitter splitter;
    EXPECT_TRUE(splitter.feed("tail").empty());
    EXPECT_EQ(splitter.flush(), std::vector<std::string>{"tail"});
    EXPECT_TRUE(splitter.flush().empty());
}

TEST(LineSplitterTest, ALineLongerThanTheLimitIsCutWithAMarkAndTheNextLineIsWhole) {
    LineSplitter splitter;
    std::string chunk(LineSplitter::lineLimit / 3, 'x');
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) // four times the limit, in pieces
        for (auto& line : splitter.feed(chunk)) lines.push_back(line);
    for (auto& line : splitter.feed("\nnext\n")) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(LineSplitter::lineLimit, 'x') + " […]");
    EXPECT_EQ(lines[1], "next");
}
