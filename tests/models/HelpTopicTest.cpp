/*
 * Checks the built-in help texts and the small Markdown parser that turns them into blocks. The
 * topics are first checked for ids, order, lookup and titles; then each body is parsed in English
 * and German, and the two block lists are compared position by position. A second pass reads the
 * raw lines, because the parser accepts more than the help texts may use. The last tests use small
 * made-up topics and bodies to pin search, the assembled document and the parser's edge cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "models/help/HelpTopic.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using Kind = MarkdownBlock::Kind;

TEST(HelpLibrary, HoldsTheTwentyEightTopicsInHandbookOrder) {
    // Compared as a whole list, so a topic that is added, removed or moved has to be changed here
    // too.
    const std::vector<std::string> ids = {
        "getting-started", "app",      "install",      "versions",   "release-notes",   "background", "adopt",
        "security",        "services", "autostart",    "conflicts",  "doctor",          "history",    "library",
        "edits",           "updating", "uninstalling", "cleanup",    "unused",          "backup",     "privileges",
        "managers",        "runtimes", "cli",          "automation", "troubleshooting", "about",      "disclaimer"};
    std::vector<std::string> actual;
    for (const HelpTopic& topic : HelpLibrary::topics()) actual.push_back(topic.id);
    EXPECT_EQ(actual, ids);

    for (const std::string& id : ids) {
        // The lookup returns a pointer that is null for an unknown id, so the test has to stop
        // there before using it.
        const HelpTopic* topic = HelpLibrary::topic(id);
        ASSERT_NE(topic, nullptr) << id;
        EXPECT_EQ(topic->id, id);
        EXPECT_FALSE(topic->symbol.empty());
        EXPECT_FALSE(topic->bodyEN.empty()) << id;
        EXPECT_FALSE(topic->bodyDE.empty()) << id;
        // Catches a German body that is just a copy of the English one.
        EXPECT_NE(topic->bodyEN, topic->bodyDE) << id;
    }
    // Ids match exactly: neither another case nor a similar word finds "updating", and an empty id
    // finds nothing.
    EXPECT_EQ(HelpLibrary::topic("Updating"), nullptr);
    EXPECT_EQ(HelpLibrary::topic("update"), nullptr);
    EXPECT_EQ(HelpLibrary::topic(""), nullptr);

    const HelpTopic& versions = *HelpLibrary::topic("versions");
    EXPECT_EQ(versions.symbol, "clock.arrow.circlepath");
    EXPECT_EQ(versions.title(AppLanguage::en), "Versions, Rollback & Reinstall");
    EXPECT_EQ(versions.title(AppLanguage::de), "Versionen, Zurücksetzen & Neu installieren");
    EXPECT_EQ(HelpLibrary::topic("release-notes")->titleEN, "What’s New Before Updating");
}

TEST(HelpLibrary, DisclaimerIsTheLastTopic) {
    EXPECT_EQ(Disclaimer::version, 2);
    // Compares with the last entry of the library, so a topic appended after the disclaimer fails
    // here.
    EXPECT_EQ(Disclaimer::topic(), HelpLibrary::topics().back());
    EXPECT_EQ(Disclaimer::topic().titleDE, "Haftungsausschluss");
}

// Both languages carry the same blocks, only level-2 headings, no indented lines and plain fences; the
// tables have the rows their outline names.
TEST(HelpLibrary, BodiesFollowTheHandbookSubsetAndMatchAcrossLanguages) {
    // Data rows per table, in the order the tables appear in the body; header and separator lines
    // don't count. "getting-started" has two tables with 28 and 5 rows. A topic that isn't listed
    // must have no table, so adding a row or a table to a help text means changing the number
    // here.
    const std::map<std::string, std::vector<size_t>> tableRows = {{"getting-started", {28, 5}},
                                                                  {"app", {5, 12}},
                                                                  {"install", {23}},
                                                                  {"versions", {17}},
                                                                  {"release-notes", {3}},
                                                                  {"adopt", {4}},
                                                                  {"security", {7}},
                                                                  {"services", {5, 5}},
                                                                  {"autostart", {3, 5}},
                                                                  {"conflicts", {3, 5}},
                                                                  {"doctor", {11}},
                                                                  {"history", {6}},
                                                                  {"edits", {9}},
                                                                  {"updating", {11}},
                                                                  {"uninstalling", {5}},
                                                                  {"cleanup", {10}},
                                                                  {"unused", {3}},
                                                                  {"privileges", {3}},
                                                                  {"managers", {3}},
                                                                  {"runtimes", {12}},
                                                                  {"cli", {34, 6}},
                                                                  {"automation", {5, 12}}};
    // Applies both ways: these topics need at least one note and the others must have none.
    const std::set<std::string> withNotes = {"getting-started", "cleanup"};
    for (const HelpTopic& topic : HelpLibrary::topics()) {
        SCOPED_TRACE(topic.id);
        auto en = MarkdownBlock::parse(topic.bodyEN);
        auto de = MarkdownBlock::parse(topic.bodyDE);
        // Has to stop the test, because the loop below uses the index of the English list for the
        // German one as well.
        ASSERT_EQ(en.size(), de.size());
        std::vector<size_t> rows;
        bool hasNote = false;
        for (size_t i = 0; i < en.size(); ++i) {
            SCOPED_TRACE("block " + std::to_string(i) + ": " + en[i].text);
            // Also stops the test: the checks below look only at the English kind and then treat
            // the German block as the same.
            ASSERT_EQ(en[i].kind, de[i].kind);
            EXPECT_EQ(en[i].items.size(), de[i].items.size());
            EXPECT_EQ(en[i].rows.size(), de[i].rows.size());
            EXPECT_EQ(en[i].header.size(), de[i].header.size());
            if (en[i].kind == Kind::heading) {
                EXPECT_EQ(en[i].level, 2);
                EXPECT_EQ(de[i].level, 2);
            }
            if (en[i].kind == Kind::table) {
                rows.push_back(en[i].rows.size());
                // The parser keeps a row with too few cells as it is, so a forgotten cell in a
                // help text shows up only through this comparison with the header.
                for (const auto& row : en[i].rows) EXPECT_EQ(row.size(), en[i].header.size());
                for (const auto& row : de[i].rows) EXPECT_EQ(row.size(), de[i].header.size());
            }
            if (en[i].kind == Kind::code) {
                // Comments inside code may be translated, so the text may differ but not the
                // number of lines.
                EXPECT_EQ(text::split(en[i].text, "\n").size(), text::split(de[i].text, "\n").size());
            }
            if (en[i].kind == Kind::note) hasNote = true;
        }
        auto expected = tableRows.find(topic.id);
        EXPECT_EQ(rows, expected == tableRows.end() ? std::vector<size_t>{} : expected->second);
        EXPECT_EQ(hasNote, withNotes.count(topic.id) == 1);
        // Works on the raw text because parsing would hide these slips: it joins indented lines to
        // the block before, drops a word after the opening fence and closes an open fence at the
        // end of the body.
        for (const std::string* body : {&topic.bodyEN, &topic.bodyDE}) {
            bool inCode = false;
            for (const std::string& line : text::split(*body, "\n")) {
                // Holds inside code blocks too, since inCode isn't asked here.
                EXPECT_FALSE(text::startsWith(line, " ") || text::startsWith(line, "\t")) << line;
                if (text::startsWith(line, "```")) {
                    EXPECT_EQ(line, "```");
                    // Each fence flips the state. Lines starting with # are checked only outside
                    // code, where they are headings; inside they may be shell comments. An odd
                    // number of fences leaves inCode true and fails after the loop.
                    inCode = !inCode;
                }
                if (!inCode && text::startsWith(line, "#")) {
                    EXPECT_TRUE(text::startsWith(line, "## ")) << line;
                }
            }
            EXPECT_FALSE(inCode);
        }
    }
}

TEST(HelpTopic, MarkdownDocumentAndLanguageChoice) {
    // The pairs hold English first, then German. The document is "# ", the title, an empty line,
    // the body and one more line break, which is added even if the body already ends with one,
    // hence the two at the end of the German text.
    HelpTopic topic("t", "s", {"Title", "Titel"}, {"Body", "Inhalt\n"});
    EXPECT_EQ(topic.markdown(AppLanguage::en), "# Title\n\nBody\n");
    EXPECT_EQ(topic.markdown(AppLanguage::de), "# Titel\n\nInhalt\n\n");
    EXPECT_EQ(topic.body(AppLanguage::de), "Inhalt\n");
}

TEST(HelpTopic, MatchesIgnoringCaseButNotAccents) {
    // The id is spelled unlike either title, so the match for "clean-up" can only come from the
    // id, whatever the language. Titles and bodies are searched in the chosen language alone:
    // "Aufräumen" isn't found in English. Case is ignored for umlauts too, but ä and a stay
    // different letters. An empty query matches.
    HelpTopic topic("clean-up", "s", {"Cleaning Up", "Aufräumen"}, {"Removes old caches.", "Entfernt alte Caches."});
    struct Case {
        std::string query;
        AppLanguage language;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"", AppLanguage::en, true},           {"CLEANING", AppLanguage::en, true},
        {"caches", AppLanguage::en, true},     {"clean-up", AppLanguage::de, true},
        {"aufräumen", AppLanguage::de, true},  {"AUFRÄUMEN", AppLanguage::de, true},
        {"aufraumen", AppLanguage::de, false}, {"Aufräumen", AppLanguage::en, false},
        {"install", AppLanguage::en, false},
    };
    for (const Case& c : cases) EXPECT_EQ(topic.matches(c.query, c.language), c.matches) << c.query;
}

TEST(MarkdownBlock, ParsesTheSubset) {
    using B = MarkdownBlock;
    // One body and the exact blocks expected from it, in order.
    struct Case {
        std::string body;
        std::vector<MarkdownBlock> blocks;
    };
    // Headings need no space after the # signs and their level has no upper limit of 6. List
    // numbers are dropped, so 3, 7 and 9 give the same list as 1, 2 and 3. An indented line
    // continues an item unless it starts a new one. Quoted lines are joined by a space, and an
    // empty one between them leaves two: "a  b". Separator lines vanish from tables, the first
    // remaining row is the header, and an empty line ends the table, so the next row becomes a new
    // header.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"#Word", {B::heading(1, "Word")}},
        {"###", {B::heading(3, "")}},
        {"####### Deep", {B::heading(7, "Deep")}},
        {"---", {B::paragraph("---")}},
        {"1.word\n1.", {B::paragraph("1.word 1.")}},
        {"12. twelve", {B::numbered({"twelve"})}},
        {"3. a\n7. b\n9. c", {B::numbered({"a", "b", "c"})}},
        {"-word", {B::paragraph("-word")}},
        {"* star\n- dash", {B::bullets({"star", "dash"})}},
        {"- one\n  more\n  - two\nafter", {B::bullets({"one more", "two"}), B::paragraph("after")}},
        {"1. x\n  y", {B::numbered({"x y"})}},
        {"plain\n    indented", {B::paragraph("plain indented")}},
        {"> a\n>\n> b", {B::note("a  b")}},
        {"```swift\n  keep\n\nx\n```", {B::code("  keep\n\nx")}},
        {"text\n```\nopen", {B::paragraph("text"), B::code("open")}},
        {"```", {B::code("")}},
        {"| A | B |\n|---|---|", {B::table({"A", "B"}, {})}},
        {"|---|\n| :-: |", {}},
        {"|  a  |  b |\n|--|--|\n| 1 |", {B::table({"a", "b"}, {{"1"}})}},
        {"| a |\n\n| b |", {B::table({"a"}, {}), B::table({"b"}, {})}},
        {"| a |\n| 1 |\nplain", {B::table({"a"}, {{"1"}}), B::paragraph("plain")}},
        {"## Head\nPara\n- item", {B::heading(2, "Head"), B::paragraph("Para"), B::bullets({"item"})}},
    };
    // Prints the body on failure, as the cases have no names.
    for (const Case& c : cases) EXPECT_EQ(MarkdownBlock::parse(c.body), c.blocks) << c.body;
}
