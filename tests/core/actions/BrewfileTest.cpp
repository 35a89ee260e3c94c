/*
 * Pins down how Packfile entries turn into Brewfile text and back. Rendering is compared byte for
 * byte: line order, blank lines, escaping and the closing comment block. Parsing is compared as
 * two lists, the entries understood and the ignored lines with a localized reason, so tests that
 * compare reasons fix the language first. The last test feeds rendered text back through the
 * parser and expects the same entries.
 */
#include <gtest/gtest.h>

#include "TimePrinting.hpp"
#include "core/actions/Brewfile.hpp"
#include "core/platform/HostFacts.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;

namespace {

// Sets the process-wide language for one scope. The destructor clears the override instead of
// restoring an earlier one, so nested overrides would not work; it also runs when an ASSERT leaves
// the test early.
struct LanguageOverride {
    explicit LanguageOverride(AppLanguage language) { L10n::setOverride(language); }
    ~LanguageOverride() { L10n::setOverride(std::nullopt); }
};

// An empty name falls back to the identifier. The copy has to happen before the identifier is
// moved into the result, otherwise the name would be taken from a moved-from string.
Packfile::Entry entry(ManagerKind manager, std::string identifier, std::string name = {}) {
    if (name.empty()) name = identifier;
    return {manager, std::move(identifier), std::move(name), std::nullopt, std::nullopt};
}

// The text must be a valid ISO 8601 date, because the parse result is dereferenced without a
// check.
Date brewfileDate(const char* text) { return *dates::parseISO8601(text); }

// The day is fixed here, so each render compared with this header has to be given a moment on
// 2025-03-01. The version comes from BrindlewickInfo, so raising it does not break the expected
// texts.
std::string header() {
    std::string text = "# Brewfile written by Brindlewick ";
    text += BrindlewickInfo::version;
    text += " on 2025-03-01\n# Restore with `brew bundle` or `brindlewick import Brewfile`.\n";
    return text;
}

} // namespace

TEST(Brewfile, RenderGroupsTapsSectionsAndKeepsTheRestAsComments) {
    // The managers come mixed and "wget" stands before "user/tap/tool", so the grouping and
    // sorting in the expected text can only come from render itself.
    std::vector<Packfile::Entry> entries = {
        entry(ManagerKind::npm, "typescript"), entry(ManagerKind::vscode, "ms-python.python"),
        entry(ManagerKind::brew, "wget"),      entry(ManagerKind::mas, "497799835", "Xcode"),
        entry(ManagerKind::cask, "firefox"),   entry(ManagerKind::brew, "user/tap/tool", "tool"),
    };
    // The tap line is derived from the three-part identifier: "user/tap/tool" gives tap
    // "user/tap", while the brew line keeps the full identifier and not the name "tool". "wget"
    // has no slash and adds no tap. npm has no line of its own here and ends up in the comment
    // block.
    EXPECT_EQ(Brewfile::render(entries, brewfileDate("2025-03-01T09:15:00Z")),
              header() + "\n"
                         "tap \"user/tap\"\n"
                         "\n"
                         "brew \"user/tap/tool\"\n"
                         "brew \"wget\"\n"
                         "\n"
                         "cask \"firefox\"\n"
                         "\n"
                         "mas \"Xcode\", id: 497799835\n"
                         "\n"
                         "vscode \"ms-python.python\"\n"
                         "\n"
                         "# Not part of Homebrew Bundle – kept in Brindlewick.json:\n"
                         "# npm:typescript\n");

    // Empty groups leave no blank line; all held gives no comment section. The groups sort by lower-cased
    // identifier, mas by name, and the date is the day in the process's time zone (UTC in tests).
    EXPECT_EQ(Brewfile::render({entry(ManagerKind::go, "golang.org/x/tools/gopls"), entry(ManagerKind::uv, "Ruff"),
                                entry(ManagerKind::uv, "black"), entry(ManagerKind::mas, "2", "beta"),
                                entry(ManagerKind::mas, "1", "Alpha")},
                               brewfileDate("2025-03-01T23:59:59Z")),
              header() + "\nmas \"Alpha\", id: 1\nmas \"beta\", id: 2\n\ngo \"golang.org/x/tools/gopls\"\n\n"
                         "uv \"black\"\nuv \"Ruff\"\n");
}

// Checks holds, which decides whether an entry may become a real line, and then render, which has
// to escape what it writes and move the rest into comments.
TEST(Brewfile, WhatCannotBeWrittenSafelyBecomesAComment) {
    // The expected answer stands next to each entry. A leading dash, a line break, a slash in a
    // vscode identifier and a mas identifier that is not a plain number are all refused, and so
    // are the managers npm and app whatever the identifier.
    struct Case {
        Packfile::Entry entry;
        bool held;
    } cases[] = {
        {entry(ManagerKind::brew, "wget"), true},
        {entry(ManagerKind::vscode, "ms-python.python"), true},
        {entry(ManagerKind::vscode, "open-vsx/x.y"), false},
        {entry(ManagerKind::mas, "497799835", "Xcode"), true},
        // Written unquoted after "id:", so only an App Store number may stand there.
        {entry(ManagerKind::mas, "1; system(\"x\")", "X"), false},
        {entry(ManagerKind::brew, "--HEAD"), false},
        {entry(ManagerKind::cask, "fire\nfox"), false},
        {entry(ManagerKind::npm, "typescript"), false},
        {entry(ManagerKind::app, "/Applications/Foo.app"), false},
    };
    // The entry's id is added to the message because a failure inside the loop would not tell
    // which row it came from.
    for (const auto& c : cases) EXPECT_EQ(Brewfile::holds(c.entry), c.held) << c.entry.id();

    // Each entry tries to break out of its line in another way: a quote, a trailing backslash,
    // Ruby's #{} interpolation, the line separator U+2028, a real newline, and a leading dash in
    // an identifier that otherwise looks like a tap path.
    std::string text = Brewfile::render(
        {entry(ManagerKind::brew, "a\"b"), entry(ManagerKind::brew, "c\\"),
         entry(ManagerKind::brew, "x#{system('id')}"), entry(ManagerKind::mas, "7", "App \u2028brew \"evil\""),
         entry(ManagerKind::npm, "x\nbrew \"evil\""), entry(ManagerKind::brew, "-x/t/f")},
        brewfileDate("2025-03-01T09:15:00Z"));
    EXPECT_EQ(text, header() + "\n"
                               "brew \"a\\\"b\"\n"
                               "brew \"c\\\\\"\n"
                               "brew \"x\\#{system('id')}\"\n"
                               "\n"
                               "mas \"App \\u{2028}brew \\\"evil\\\"\", id: 7\n"
                               "\n"
                               "# Not part of Homebrew Bundle – kept in Brindlewick.json:\n"
                               "# brew:-x/t/f\n"
                               "# npm:x\uFFFDbrew \"evil\"\n");
    // Nothing written injects a package line of its own.
    for (const auto& parsed : Brewfile::parse(text).entries) EXPECT_NE(parsed.identifier, "evil");
}

// A # starts a comment only outside quotes. The blank before it stays in the result, so callers
// still have to cope with trailing space.
TEST(Brewfile, StripCommentRespectsQuotes) {
    // Only the quote character that opened a string closes it. In 'it"s' the double quote is
    // ordinary text, the string ends at the second single quote, and the # after it is a comment.
    // A string that never closes swallows the rest of the line, # included.
    const std::pair<const char*, const char*> cases[] = {
        {R"(brew "wget" # the downloader)", R"(brew "wget" )"},
        {R"(brew "a#b")", R"(brew "a#b")"},
        {R"(brew 'it"s' # x)", R"(brew 'it"s' )"},
        {R"(brew "it's" # x)", R"(brew "it's" )"},
        {"# only a comment", ""},
        {"no comment", "no comment"},
        {R"(brew "open # quote)", R"(brew "open # quote)"},
    };
    for (const auto& [line, stripped] : cases) EXPECT_EQ(Brewfile::stripComment(line), stripped) << line;
}

TEST(Brewfile, LooksLikeBrewfileByTheFirstWordOfALine) {
    // The word must be a whole one at the start of a line, after optional blanks: "whalebrew" does
    // not count as brew, nor does a commented-out brew line. The form brew("wget") is not
    // recognized here, although parse accepts it. With 5000 # characters in front, the brew line
    // lies beyond the 4096 bytes that are looked at.
    const std::pair<std::string, bool> cases[] = {
        {"tap \"homebrew/cask-fonts\"\nbrew \"wget\"\n", true},
        {"  \tcask \"firefox\"", true},
        {"# a comment\r\nuv \"ruff\"", true},
        {"# brew \"wget\"\n", false},
        {"brew(\"wget\")\n", false},
        {"{\"format\": \"brindlewick-packfile\"}", false},
        {"", false},
        {"whalebrew \"x\"", false},
        {std::string(5000, '#') + "\nbrew \"wget\"\n", false},
    };
    // Only the first 40 bytes go into the message, which keeps the 5000-character case readable.
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(Brewfile::looksLikeBrewfile(bytes), expected) << bytes.substr(0, 40);
    // A character cut at the 4096-byte limit does not hide the lines before it.
    std::string cut = "brew \"wget\"\n" + std::string(4096 - 13, 'x') + "\xC3\xA4";
    // The first line has 12 bytes and the filler 4083, together 4095. Byte 4096 is therefore \xC3,
    // the first half of a two-byte UTF-8 character, and the limit falls between its halves.
    EXPECT_TRUE(Brewfile::looksLikeBrewfile(cut));
}

TEST(Brewfile, ParseFixtureWithEveryKindOfLine) {
    // The reasons in the ignored list are localized, so the language has to be set before parse
    // runs.
    LanguageOverride english(AppLanguage::en);
    // Besides plain lines this holds both quote styles, the call form with parentheses, trailing
    // options, a repeated brew "wget", and a single line ending in \r\n whose carriage return must
    // not leak into the entry.
    const std::string text = "# Brewfile of the office Mac\n"
                             "tap \"homebrew/cask-fonts\"\n"
                             "tap \"user/private\", \"https://example.invalid/private.git\"\n"
                             "cask_args appdir: \"~/Applications\"\n"
                             "\n"
                             "brew \"wget\" # downloads\n"
                             "brew 'jq'\n"
                             "brew(\"git\")\n"
                             "brew \"postgresql@16\", restart_service: true, link: false\n"
                             "brew \"homebrew/core/wget\"\n"
                             "brew \"wget\"\n"
                             "brew \"a#b\"\n"
                             "cask \"font-fira-code\", args: { appdir: \"~/Fonts\" }\r\n"
                             "mas \"Xcode\", id: 497799835\n"
                             "mas \"Keynote\"\n"
                             "mas \"Pages\", id: \u0661\u0662\n"
                             "vscode \"ms-python.python\"\n"
                             "whalebrew \"whalebrew/wget\"\n"
                             "brew \"--force\"\n"
                             "cargo \"ripgrep\"\n"
                             "go \"golang.org/x/tools/gopls\"\n"
                             "uv \"ruff\"\n";
    Brewfile::Parsed parsed = Brewfile::parse(text);
    // The name is always passed here, so the expected list shows which names parse derives: the
    // last path part for "homebrew/core/wget" and for the gopls path, the quoted title for mas.
    auto plain = [](ManagerKind manager, std::string identifier, std::string name) {
        return Packfile::Entry{manager, std::move(identifier), std::move(name), std::nullopt, std::nullopt};
    };
    // Entries keep the order of the file. The second brew "wget" is dropped as a duplicate, while
    // "homebrew/core/wget" stays because its identifier differs. Options such as restart_service
    // or args are left out of the entry and are not reported either.
    EXPECT_EQ(parsed.entries, (std::vector<Packfile::Entry>{
                                  plain(ManagerKind::brew, "wget", "wget"),
                                  plain(ManagerKind::brew, "jq", "jq"),
                                  plain(ManagerKind::brew, "git", "git"),
                                  plain(ManagerKind::brew, "postgresql@16", "postgresql@16"),
                                  plain(ManagerKind::brew, "homebrew/core/wget", "wget"),
                                  plain(ManagerKind::brew, "a#b", "a#b"),
                                  plain(ManagerKind::cask, "font-fira-code", "font-fira-code"),
                                  plain(ManagerKind::mas, "497799835", "Xcode"),
                                  plain(ManagerKind::vscode, "ms-python.python", "ms-python.python"),
                                  plain(ManagerKind::cargo, "ripgrep", "ripgrep"),
                                  plain(ManagerKind::go, "golang.org/x/tools/gopls", "gopls"),
                                  plain(ManagerKind::uv, "ruff", "ruff"),
                              }));
    // Each item is the source line without its line break, a dash and the reason. The tap without
    // a URL and the duplicate are in neither list. The id of "Pages" is written in Arabic-Indic
    // digits and is treated like a missing id, so only ASCII digits count.
    EXPECT_EQ(parsed.ignored,
              (std::vector<std::string>{
                  "tap \"user/private\", \"https://example.invalid/private.git\" – tap with its own URL: add it with "
                  "`brew tap` first",
                  "cask_args appdir: \"~/Applications\" – not a package line",
                  "mas \"Keynote\" – App Store app without id",
                  "mas \"Pages\", id: \u0661\u0662 – App Store app without id",
                  "whalebrew \"whalebrew/wget\" – “whalebrew” is not supported",
                  "brew \"--force\" – “--force” is not a valid package name",
              }));

    Packfile packfile = Brewfile::packfile(parsed, brewfileDate("2025-03-01T09:15:00Z"));
    EXPECT_EQ(packfile.packages, parsed.entries);
    // A Brewfile has no pins, notes or profiles to offer. The last two have to be absent, not
    // merely empty.
    EXPECT_TRUE(packfile.pins.empty());
    EXPECT_EQ(packfile.notes, std::nullopt);
    EXPECT_EQ(packfile.profiles, std::nullopt);
    EXPECT_EQ(packfile.format, "brindlewick-packfile");
    // The text names no machine, so the host is the one the import runs on; the export date is the
    // moment passed in.
    EXPECT_EQ(packfile.host.hostname, platform::currentHost().hostname);
    EXPECT_EQ(packfile.exportedAt, brewfileDate("2025-03-01T09:15:00Z"));
}

// A refused identifier costs only its own line: "ok" after the two bad ones is still read. The
// English wording of these reasons is covered by the fixture test above.
TEST(Brewfile, ParseRefusesIdentifiersThatCouldActAsOptionsInBothLanguages) {
    const std::string text = "brew \"-x\"\ncask \"fire\x1b[2Jfox\"\nbrew \"ok\"\n";
    {
        LanguageOverride german(AppLanguage::de);
        Brewfile::Parsed parsed = Brewfile::parse(text);
        // Must stop the test on a wrong size, since the next line indexes the first entry.
        ASSERT_EQ(parsed.entries.size(), 1u);
        EXPECT_EQ(parsed.entries[0].identifier, "ok");
        EXPECT_EQ(parsed.ignored, (std::vector<std::string>{"brew \"-x\" – „-x“ ist kein gültiger Paketname",
                                                            "cask \"fire\x1b[2Jfox\" – „fire\\u{1B}[2Jfox“ ist kein "
                                                            "gültiger Paketname"}));
        EXPECT_EQ(Brewfile::parse("whalebrew \"x\"\nmas \"X\"\n").ignored,
                  (std::vector<std::string>{"whalebrew \"x\" – „whalebrew“ wird nicht unterstützt",
                                            "mas \"X\" – App-Store-App ohne id"}));
    }
}

// The entries already stand in the order render writes them, because the comparison at the end is
// by position. Their names must be derivable as well: "tool" is not stored in the text and comes
// back as the last part of "user/tap/tool".
TEST(Brewfile, RenderedEntriesReadBackAsTheSameEntries) {
    std::vector<Packfile::Entry> entries = {entry(ManagerKind::brew, "user/tap/tool", "tool"),
                                            entry(ManagerKind::brew, "wget"), entry(ManagerKind::cask, "firefox"),
                                            entry(ManagerKind::mas, "497799835", "Xcode"),
                                            entry(ManagerKind::cargo, "ripgrep")};
    std::string text = Brewfile::render(entries, brewfileDate("2025-03-01T09:15:00Z"));
    EXPECT_TRUE(Brewfile::looksLikeBrewfile(text));
    Brewfile::Parsed parsed = Brewfile::parse(text);
    // The header comments and the generated tap line must be understood silently, or they would
    // show up here.
    EXPECT_TRUE(parsed.ignored.empty());
    EXPECT_EQ(parsed.entries, entries);
}
