// The one door into a child's argument vector: which outside texts pass as which operand form, and what the
// refusal says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/process/CommandArguments.hpp"
#include "models/LocalizedError.hpp"
#include "TestSupport.hpp"

using namespace brindlewick;
namespace fs = std::filesystem;

namespace {

// The texts an attacker puts where a name is expected.
const std::vector<std::string>& hostileTexts() {
    // Built once and handed out by reference. An entry added here has to be refused by all five
    // forms tested below, or needs an exception there. The "c1" text is split before "31m" because
    // a hex escape takes in every hex digit that follows and would swallow the "31".
    static const std::vector<std::string> texts = {
        "-x",
        "--force",
        "--mirror=https://evil.invalid/",
        "ok\x1b[31mred",
        "two\nlines",
        "tab\there",
        "nul\x7f",
        "c1\xc2\x9b"
        "31m",
        "rtl\u202Egnp",
        "iso\u2066x",
        "../../usr",
        "/etc/passwd",
        "~root",
        "a/../../b",
        "./local",
        "",
        "\xff\xfe",
    };
    return texts;
}

} // namespace

// The try forms report a refusal as an empty result, the others by throwing. The trace names the
// entry that failed, as the loop runs the same checks on each.
TEST(CommandArguments, NoHostileTextBecomesANameOrAVersion) {
    for (const auto& text : hostileTexts()) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Operand::tryName(text));
        if (text != "~root") EXPECT_FALSE(Operand::tryVersion(text)); // "~1.2" is a range some managers take
        EXPECT_THROW(Operand::environmentName(text), LocalizedError);
        EXPECT_THROW(Operand::tap(text), LocalizedError);
        EXPECT_THROW(Operand::address(text), LocalizedError);
    }
}

// A display name may hold anything but a path: the scan drops a package whose name reads as one.
TEST(CommandArguments, PathLikeTextsAreToldFromDisplayNames) {
    for (const char* path : {"../../usr", "/etc/passwd", "~root", "a/../../b", "./local", "\\share", "git+https://x/y"})
        EXPECT_TRUE(Operand::isPathLike(path)) << path;
    // A slash inside a name does not make it a path, and neither do leading dots that belong to a
    // longer word: "..hidden" is a name, while "../../usr" has ".." as a whole part.
    for (const char* name : {"AC/DC Player", "Tab\tbed App", "-leading", "..hidden", "Visual Studio Code", ""})
        EXPECT_FALSE(Operand::isPathLike(name)) << name;
}

TEST(CommandArguments, RealNamesVersionsTapsAndAddressesPass) {
    // Spaces and shell characters may stand in a name, because a word in an argument vector
    // reaches the program as it is, with no shell to expand it.
    for (const char* name : {"jq", "@scope/pkg", "user/tap/formula", "golang.org/x/tools/cmd/stringer", "node@20",
                             "python3.12", "$(touch x)", "`id`", "ruby:3.3"})
        EXPECT_EQ(Operand::name(name).text(), name);
    for (const char* version : {"1.2.3", "2024.1.0-rc.1+build.5", "v0.3.0", "1.0_1"})
        EXPECT_EQ(Operand::version(version).text(), version);
    // The plain space and the no-break space are both refused, and so is a version of 129
    // characters.
    EXPECT_FALSE(Operand::tryVersion("1.0 x"));
    EXPECT_FALSE(Operand::tryVersion("1.0\u00a0x"));
    EXPECT_FALSE(Operand::tryVersion(std::string(129, '1')));
    EXPECT_EQ(Operand::tap("homebrew/cask-fonts").text(), "homebrew/cask-fonts");
    // The rule against a leading dash holds for the parts of a tap, not just for the start of the
    // whole text: here the third part breaks it, below the second.
    EXPECT_THROW(Operand::tap("x/y/--debug"), LocalizedError);
    EXPECT_THROW(Operand::tap("x/-y"), LocalizedError);
    EXPECT_EQ(Operand::environmentName("py3.12_env-2").text(), "py3.12_env-2");
    EXPECT_THROW(Operand::environmentName("base/x"), LocalizedError);
    for (const char* address : {"https://github.com/a/b.git", "git+https://x.org/r", "git@github.com:a/b.git"})
        EXPECT_EQ(Operand::address(address).text(), address);
    // Besides wrong schemes, missing hosts and spaces, these have a host or user part that begins
    // with a dash. ssh would take such a word for an option, and -oProxyCommand makes it run a
    // command.
    for (const char* address : {"file:///etc/passwd", "https://", "https://a b", "ext::sh -c id",
                                "ssh://-oProxyCommand=touch%20x/y", "git+ssh://-oProxyCommand=x/y", "https://-x.test/y",
                                "ssh://-oProxyCommand=x@host/y", "git@-oProxyCommand=x:y"})
        EXPECT_THROW(Operand::address(address), LocalizedError);
}

// The refused text is named as it is, its controls and invisible marks escaped: "--force" alone would be
// another text than the one refused.
TEST(CommandArguments, RefusalsNameTheTextWithItsControlsEscapedInBothLanguages) {
    try {
        Operand::name("--force\x1b[31m\u200B");
        FAIL();
    } catch (const LocalizedError& error) {
        EXPECT_EQ(error.english(), "“--force\\u{1B}[31m\\u{200B}” is not a valid package name");
        EXPECT_EQ(error.german(), "„--force\\u{1B}[31m\\u{200B}“ ist kein gültiger Paketname");
    }
}

TEST(CommandArguments, APathNamedFromOutsideMustStayInsideItsRoot) {
    brindlewick::testing::TempDir temp;
    fs::path root = temp.path() / "krew" / "store";
    fs::create_directories(root / "ctx");
    // A link that lies inside the root but leads out of it. Comparing the texts alone would accept
    // "escape", so the links have to be resolved first.
    fs::create_symlink("/usr", root / "escape");
    // The expected value is canonical because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(Operand::pathInside("ctx", root).text(), fs::canonical(root / "ctx").string());
    // An absolute path is accepted if it lies below the root, and its end need not exist: the
    // existing part is resolved and "new/x" is added to it.
    EXPECT_EQ(Operand::pathInside(root / "new" / "x", root).text(), (fs::canonical(root) / "new" / "x").string());
    // "ctx/../../x" starts in an existing folder, returns to the root with the first ".." and
    // leaves it with the second.
    for (const char* outside : {"../../../../../usr", "/etc", "escape", "escape/bin", "ctx/../../x"}) {
        SCOPED_TRACE(outside);
        EXPECT_FALSE(Operand::tryPathInside(outside, root));
    }
    EXPECT_THROW(Operand::path("relative/file"), LocalizedError);
    EXPECT_EQ(Operand::path("/usr/bin/file").text(), "/usr/bin/file");
}

TEST(CommandArguments, WordsAreOptionsOperandsOrTheirJoins) {
    // The joined operand is a single word, "a@1", not three.
    CommandArguments arguments{"install", "--global", Operand::joined(Operand::name("a"), "@", Operand::version("1"))};
    arguments.add("--depends-on=", Operand::name("b")).add(Option("--yes"));
    // Term::checked lets a leading dash pass, as the word goes behind "--". The first call puts
    // that mark in, the second adds no other one. A line break is refused even there.
    arguments.addAfterEndOfOptions(Term::checked("-foo"));
    arguments.addAfterEndOfOptions(Term::checked("--bar"));
    EXPECT_EQ(arguments, (std::vector<std::string>{"install", "--global", "a@1", "--depends-on=b", "--yes", "--",
                                                   "-foo", "--bar"}));
    EXPECT_THROW(Term::checked("x\ny"), LocalizedError);
    EXPECT_EQ(Operand::number(42).text(), "42");
}

TEST(CommandArguments, AMessageMayHoldLinesButNoOtherControl) {
    // Single and double line breaks pass inside the text, and a dash is allowed anywhere but at
    // the start.
    for (const std::string text : {"Brindlewick", "2 new updates: a, b\n7 updates in total",
                                   "Update available: \"q\" \\ 1 → 2", "a\n\nb", "x -y"})
        EXPECT_EQ(Operand::message(text).text(), text);
    // Refused are the empty text, a leading dash, a line break at the end, other control
    // characters, 5000 characters, the right-to-left override and invalid UTF-8. The override is
    // split from the "b" after it, which the hex escape would otherwise take as a further digit.
    for (const std::string& text :
         std::vector<std::string>{"", "-x", "a\n", "a\rb", "a\x1b[31mb", "a\n\x07", std::string(5000, 'a'),
                                  "a\xE2\x80\xAE"
                                  "b",
                                  "\xff"})
        EXPECT_THROW(Operand::message(text), LocalizedError) << text;
}
