/*
 * Runs the `guide` command and compares what it prints or writes with the handbook data in
 * HelpLibrary, so that the two cannot drift apart. Most tests start the built binary in an
 * isolated environment and look at exit code and streams; the relative export and the parsing of
 * quoted commands run inside the test process with a TestContext. The expected texts come partly
 * from literals and partly from the same topics, rendered or turned into Markdown here. Several
 * checks count on exactly 28 topics in a fixed order, so adding, removing or moving a topic means
 * changing the numbers here too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <fmt/format.h>

#include "TestSupport.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Entry.hpp"
#include "cli/HelpRenderer.hpp"
#include "models/help/HelpTopic.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Without a line feed, `find` returns npos and `substr` gives back the whole text, so one-line and
// empty output need no special case.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

TEST(GuideCommand, IndexInEitherLanguage) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    RunResult english = runBinary({"guide"}, environment);
    ASSERT_EQ(english.exitCode, 0) << english.err;
    auto lines = text::split(english.out, "\n");
    // The sum is 1 + 1 + 1 + 28 + 1 + 1 + 1 = 34. Topics therefore take indexes 3 to 30 and the
    // hint is at 32; the last element is the empty text after the final line feed. The size is
    // asserted first because the fixed indexes below rely on it.
    ASSERT_EQ(lines.size(), 34u); // heading, empty, header, 28 topics, empty, hint, final line feed
    EXPECT_EQ(lines[0], "Brindlewick Handbook");
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(text::startsWith(lines[2], "TOPIC")) << lines[2];
    EXPECT_TRUE(text::contains(lines[2], "TITLE"));
    EXPECT_TRUE(text::startsWith(lines[3], "getting-started   Getting Started")) << lines[3];
    EXPECT_TRUE(text::startsWith(lines[30], "disclaimer")) << lines[30];
    EXPECT_EQ(lines[32], "Show a topic: brindlewick guide <topic>");

    environment["BRINDLEWICK_LANG"] = "de";
    RunResult german = runBinary({"guide"}, environment);
    // The option and the environment variable have to give identical output. This run gets a fresh
    // environment, so German can come from `--lang` alone.
    EXPECT_EQ(runBinary({"guide", "--lang", "de"}, isolatedEnvironment(dir)).out, german.out);
    lines = text::split(german.out, "\n");
    EXPECT_EQ(lines[0], "Brindlewick-Handbuch");
    EXPECT_TRUE(text::startsWith(lines[2], "THEMA")) << lines[2];
    EXPECT_TRUE(text::contains(lines[2], "TITEL"));
    EXPECT_TRUE(text::contains(lines[3], "Erste Schritte"));
    EXPECT_EQ(lines[32], "Thema anzeigen: brindlewick guide <thema>");
}

TEST(GuideCommand, FindsTopicsByIdAndWord) {
    struct Case {
        std::vector<std::string> arguments;
        std::string language;
        int exitCode;
        std::string firstLine;
        std::string error;
    };
    // An exact id wins over a search of the texts, and the id is compared with its case while the
    // search ignores it. So `updating` finds its own topic, but `Updating` falls through to the
    // search and ends at an earlier one. The empty word is contained in any text and gives the
    // first topic. `--lang` outranks the environment, for error messages as well.
    const std::vector<Case> cases = {
        {{"guide", "updating"}, "en", 0, "UPDATING & PINNING", ""},
        {{"guide", "pinning"}, "en", 0, "UPDATING & PINNING", ""},
        {{"guide", "PINNEN"}, "de", 0, "ERSTE SCHRITTE", ""}, // its body names „Pinnen“
        {{"guide", "updating", "--lang", "de"}, "en", 0, "AKTUALISIEREN & PINNEN", ""},
        // Not an exact id: the first topic mentioning the word, which is an earlier one.
        {{"guide", "Updating"}, "en", 0, "USING THE APP", ""},
        {{"guide", ""}, "en", 0, "GETTING STARTED", ""},
        {{"guide", "disclaimer"}, "de", 0, "HAFTUNGSAUSSCHLUSS", ""},
        {{"guide", "zzzz"}, "en", 1, "", "Error: Unknown topic “zzzz”. Run `brindlewick guide` for the list.\n"},
        {{"guide", "zzzz", "--lang", "en"},
         "de",
         1,
         "",
         "Error: Unbekanntes Thema „zzzz“. `brindlewick guide` zeigt die Liste.\n"},
        {{"guide", "--lang", "EN"}, "en", 64, "", ""},
        {{"guide", "--lang", "fr"}, "en", 64, "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(text::join(c.arguments, " "));
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = c.language;
        RunResult result = runBinary(c.arguments, environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // An empty expectation means that the stream is not compared, not that it must be empty.
        if (!c.firstLine.empty()) {
            EXPECT_EQ(firstLine(result.out), c.firstLine);
        }
        if (!c.error.empty()) {
            EXPECT_EQ(result.err, c.error);
        }
        // Exit code 64 marks a usage error. Its wording is left open here; the start of the
        // message is enough.
        if (c.exitCode == 64) {
            EXPECT_TRUE(text::startsWith(result.err, "Error: ")) << result.err;
        }
    }
}

TEST(GuideCommand, AllPrintsEveryTopicSeparatedByOneEmptyLine) {
    TempDir dir;
    // The topic given next to `--all` must not narrow the output: the comparison below expects the
    // whole handbook.
    RunResult result = runBinary({"guide", "--all", "updating"}, isolatedEnvironment(dir));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Piped, without COLUMNS and colours: wrapped at 90 columns, no escape sequences.
    TestContext test(dir);
    // The expected text is rendered in this process, so colours are switched off here as well to
    // match the binary's output.
    test.context.environment.set("NO_COLOR", "1");
    Terminal terminal(test.context);
    std::vector<std::string> rendered;
    for (const HelpTopic& topic : HelpLibrary::topics())
        rendered.push_back(HelpRenderer::render(topic, AppLanguage::en, terminal));
    // A rendered topic brings no line feed of its own at the end. Two between topics therefore
    // make one empty line, and the single one at the end closes the last topic.
    EXPECT_EQ(result.out, text::join(rendered, "\n\n") + "\n");
    EXPECT_FALSE(text::contains(result.out, "\x1b"));
}

TEST(GuideCommand, ExportWritesBothLanguagesAsMarkdown) {
    TempDir dir;
    fs::path target = dir / "docs";
    fs::create_directories(target / "en");
    {
        // These two files exist before the export: README.md has a name the export writes itself,
        // notes.txt does not. The streams are temporaries, so each file is closed at its
        // semicolon, before the binary runs.
        std::ofstream(target / "en" / "README.md") << "old";
        std::ofstream(target / "en" / "notes.txt") << "mine";
    }
    // Neither `--all` nor `--lang de` may limit the export; the loop below expects the folders of
    // both languages to be complete.
    RunResult result =
        runBinary({"guide", "--export", target.string(), "--all", "--lang", "de"}, isolatedEnvironment(dir));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "✓ Handbook written to " + target.string() + "\n");

    const auto& topics = HelpLibrary::topics();
    for (AppLanguage language : AppLanguages::allCases()) {
        fs::path folder = target / AppLanguages::rawValue(language);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        // The exact count also catches files that should not be there: 28 topics and the README
        // make 29, and the English folder keeps notes.txt as its 30th.
        EXPECT_EQ(names.size(), language == AppLanguage::en ? 30u : 29u); // 28 topics, README, (notes.txt)
        std::string readme = dir.read(folder / "README.md");
        auto readmeLines = text::split(readme, "\n");
        // In the English folder this also proves that the old README was replaced.
        EXPECT_EQ(readmeLines[0], language == AppLanguage::en ? "# Brindlewick Handbook" : "# Brindlewick-Handbuch");
        for (size_t n = 0; n < topics.size(); ++n) {
            // Numbers start at 1 and have two digits, so sorting by name keeps the handbook's
            // order: n = 0 gives `01-getting-started.md`.
            std::string name = fmt::format("{:02}-{}.md", n + 1, topics[n].id);
            ASSERT_TRUE(names.count(name)) << name;
            std::string document = dir.read(folder / name);
            EXPECT_EQ(document, topics[n].markdown(language));
            // A Markdown reader takes it: a level-1 title, then the body's blocks.
            auto blocks = MarkdownBlock::parse(document);
            ASSERT_GE(blocks.size(), 2u);
            EXPECT_EQ(blocks[0], MarkdownBlock::heading(1, topics[n].title(language)));
            EXPECT_EQ(readmeLines[n + 2], fmt::format("{}. [{}]({})", n + 1, topics[n].title(language), name));
        }
        // The README ends with the last link and one line feed, so nothing may follow the list.
        EXPECT_TRUE(text::endsWith(readme, ")\n"));
    }
    // The export overwrites its own names and leaves a stranger's file in the folder untouched.
    EXPECT_EQ(dir.read(target / "en" / "notes.txt"), "mine");
    EXPECT_EQ(dir.read(target / "en" / "01-getting-started.md"), HelpLibrary::topics()[0].markdown(AppLanguage::en));
}

TEST(GuideCommand, ExportToARelativeFolderConfirmsTheAbsolutePath) {
    TempDir dir;
    TestContext test(dir);
    test.context.environment.set("BRINDLEWICK_LANG", "de");
    // The relative path is resolved against the context's directory and tidied: `out/./hand` is
    // confirmed as `out/hand` below `dir`, without the dot.
    ASSERT_EQ(runBrindlewick(test.context, {"guide", "--export", "out/./hand"}), 0) << test.err.str();
    EXPECT_EQ(test.out.str(), "✓ Handbuch nach " + (dir / "out" / "hand").string() + " geschrieben\n");
    EXPECT_TRUE(fs::exists(dir / "out" / "hand" / "de" / "28-disclaimer.md"));
}

TEST(GuideCommand, ExportThatCannotWriteFails) {
    TempDir dir;
    // A regular file stands where a folder would be needed, so creating `docs` below it fails
    // whatever rights the user has.
    dir.write("file", "x");
    RunResult result = runBinary({"guide", "--export", (dir / "file" / "docs").string()}, isolatedEnvironment(dir));
    // The command line itself is valid, so this is a plain failure with 1 and not the usage error
    // 64. Nothing may reach standard output, as a confirmation there would be wrong.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(text::startsWith(result.err, "Error: ")) << result.err;
}

// Every `brindlewick …` command line the handbook quotes must be accepted by the tool's own parser. Commands
// that are not registered yet are skipped; a command name that the tool will never have is an error.
TEST(GuideCommand, QuotedCommandLinesParse) {
    // A quoted name outside this set fails the test, even if nothing is registered under it. A new
    // command has to be added here before the handbook may quote it.
    const std::set<std::string> commands = {"scan",      "managers",
                                            "info",      "search",
                                            "install",   "versions",
                                            "reinstall", "rollback",
                                            "link",      "unlink",
                                            "adoptable", "adopt",
                                            "migrate",   "audit",
                                            "services",  "autostart",
                                            "leftovers", "disk",
                                            "conflicts", "doctor",
                                            "history",   "note",
                                            "notes",     "profile",
                                            "library",   "reason",
                                            "extras",    "variants",
                                            "tap",       "changes",
                                            "check",     "background",
                                            "update",    "update-managers",
                                            "uninstall", "dependents",
                                            "cleanup",   "unused",
                                            "export",    "import",
                                            "pin",       "unpin",
                                            "pins",      "autoupdate",
                                            "why",       "compare",
                                            "licenses",  "npx-cache",
                                            "resume",    "remedy",
                                            "guide"};
    // The name must be followed by a space or the closing backtick, so a longer word that starts
    // with it does not match. Group 1 leaves the backticks out.
    static const Regex inlineCode("`(brindlewick(?: [^`]*)?)`");
    static const Regex placeholder("<[^>]+>");

    std::vector<std::string> quoted;
    for (const HelpTopic& topic : HelpLibrary::topics())
        for (AppLanguage language : AppLanguages::allCases()) {
            for (const MarkdownBlock& block : MarkdownBlock::parse(topic.body(language))) {
                // In a code block whole lines count, without backticks. The `continue` keeps such
                // a block out of the search for inline code below.
                if (block.kind == MarkdownBlock::Kind::code) {
                    for (const std::string& line : text::split(block.text, "\n"))
                        if (line == "brindlewick" || text::startsWith(line, "brindlewick ")) quoted.push_back(line);
                    continue;
                }
                // Inline code can stand in list items, in plain text or in table cells, so all
                // three are gathered before the search. For a block that lacks one of them, that
                // part adds nothing.
                std::vector<std::string> texts = block.items;
                texts.push_back(block.text);
                for (const auto& row : block.rows) texts.insert(texts.end(), row.begin(), row.end());
                for (const std::string& text : texts)
                    for (const auto& match : inlineCode.allMatches(text)) quoted.push_back(match.group(1));
            }
        }
    // Guards the loop below: if the extraction broke and found nothing, no line would be parsed
    // and the test would pass without checking.
    ASSERT_GT(quoted.size(), 100u);

    TempDir dir;
    size_t checked = 0;
    for (const std::string& line : quoted) {
        SCOPED_TRACE(line);
        if (text::startsWith(line, "brindlewick <")) continue; // a pattern such as `brindlewick <command> --help`
        // Shell words up to the first pipe, redirection or list operator; placeholders get sample values.
        std::vector<std::string> words;
        std::string word;
        // Kept apart from `word` because an empty quoted argument is still a word: `""` sets this
        // flag while `word` stays empty.
        bool inWord = false;
        char quote = 0;
        // A number placeholder gets a number; every other one a word.
        static const Regex numberPlaceholder("<n>");
        // The number has to be replaced first, as the general pattern matches `<n>` too and would
        // turn it into a word. Both come before the split, because the `>` of a placeholder would
        // otherwise be taken for a redirection and end the line early.
        std::string sampled = placeholder.replace(numberPlaceholder.replace(line, "1"), "sample");
        for (char c : sampled) {
            // Inside quotes everything up to the same quote character is literal, spaces and pipes
            // included. So `note "a | b"` gives the two words `note` and `a | b`.
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
                inWord = true;
            } else if (c == ' ') {
                if (inWord) words.push_back(word);
                word.clear();
                inWord = false;
            } else if (c == '|' || c == '>' || c == ';' || c == '&') {
                // Leaves the loop over the characters; a word still open at this point is added
                // after it.
                break;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (inWord) words.push_back(word);
        // There is always a first word to remove, since each quoted line begins with the program
        // name. A bare `brindlewick` leaves the list empty.
        words.erase(words.begin()); // the program name
        // Values that must name something real.
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if ((words[i] == "-m" || words[i] == "--manager") && words[i + 1] == "sample") words[i + 1] = "brew";
        // Manager ids and removal targets are checked while parsing, too.
        if (words.size() >= 3 && words[0] == "managers" && words[2] == "sample")
            words[2] = words[1] == "remove" ? "port" : "pipx";

        // Each line gets its own context and parser, so options parsed for one line cannot affect
        // the next.
        TestContext test(dir);
        CommandLine commandLine(test.context, "brindlewick", "");
        Brindlewick::configure(commandLine);
        // Fills in the default command where the line names none. Even the empty list of a bare
        // `brindlewick` has to come back with a first word, which is read below.
        std::vector<std::string> withDefaults = commandLine.withDefaults(words);
        ASSERT_FALSE(withDefaults.empty());
        const std::string& name = withDefaults.front();
        if (text::startsWith(name, "-")) continue; // --version, --help
        ASSERT_TRUE(commands.count(name)) << "not a command of the tool: " << name;
        bool registered = false;
        // The filter accepts every subcommand, so the list holds what is registered and does not
        // depend on what was parsed.
        for (const cli::App* sub : commandLine.root().get_subcommands([](const cli::App*) { return true; }))
            if (sub->get_name() == name) registered = true;
        if (!registered) continue; // not built yet
        // This form of `parse` takes its words from the back of the vector, so they go in last
        // first: `guide sample` is passed as `sample`, `guide`.
        std::vector<std::string> reversed(withDefaults.rbegin(), withDefaults.rend());
        EXPECT_NO_THROW(commandLine.root().parse(reversed));
        ++checked;
    }
    // Lines can be skipped above, so the number of quoted lines does not prove that any was
    // parsed; this counter does.
    EXPECT_GT(checked, 5u);
}
