/*
 * Checks how command-line words are turned into a command, its output and its exit code. Most
 * tests build a small tree whose actions only note their name in a list, pass words to `execute`,
 * and then look at the returned code, that list and the captured output and error text. Some build
 * two trees and demand the same result from both, which covers late footers and trees registered
 * for certain words only. The last test runs the built binary instead, because it concerns the
 * help of the real commands. The fixture forces English for as long as it lives, so the expected
 * messages do not depend on the machine.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OutputOptions.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
using testing::TestContext;

// A small tree like the tool's: a default `scan`, a group `managers` (default `list`), a command that fails
// in the ways the entry knows, and a hidden one.
struct Fixture {
    // The order of these members matters: the test context is built on `dir`, and the command line
    // on that context. The actions registered below capture `this`, so a fixture has to stay where
    // it was constructed and must not be copied or moved.
    TempDir dir;
    TestContext test{dir};
    CommandLine commandLine{test.context, "brindlewick", "One hub."};
    std::vector<std::string> ran;
    std::vector<ManagerKind> managers;
    OutputOptions output;
    OutputOptions listOutput;
    // Read when `fail` runs, not when it is registered, so a test can set it after construction.
    std::string failWith;

    // With `words`, the tree is registered as the entry does for running them (CommandLine::registerFor).
    explicit Fixture(const std::optional<std::vector<std::string>>& words = std::nullopt) {
        // The override is global, so it is set before any command is added and taken back in the
        // destructor.
        L10n::setOverride(AppLanguage::en);
        // Has to come before the `registers` questions below, whose answers depend on it. Without
        // words the whole tree is built.
        if (words) commandLine.registerFor(*words);
        cli::App& root = commandLine.root();
        if (commandLine.registers("scan")) {
            cli::App* scan = commandLine.addCommand(root, "scan", "Scan.", [this] { ran.push_back("scan"); });
            // The parsed options land in the fixture's own fields, where a test can read them
            // after `execute`.
            output.declare(*scan);
            addManagerOption(*scan, managers);
        }
        if (commandLine.registers("managers")) {
            cli::App* group = commandLine.addGroup(root, "managers", "Managers.", "list");
            cli::App* list =
                commandLine.addCommand(*group, "list", "List.", [this] { ran.push_back("managers list"); });
            listOutput.declare(*list);
            commandLine.addCommand(*group, "install", "Install.", [this] { ran.push_back("managers install"); });
        }
        // Each kind of error takes its own way out. A `failWith` that matches none of the three
        // names, the empty default included, ends in the LocalizedError.
        if (commandLine.registers("fail"))
            commandLine.addCommand(root, "fail", "Fails.", [this] {
                if (failWith == "validation") throw ValidationError("Invalid package ID “x”.");
                if (failWith == "cli") throw CLIError("pipx is not installed.");
                if (failWith == "exit") throw ExitCodeError(4);
                throw LocalizedError("It broke.", "Es ging kaputt.");
            });
        // The final `true` hides the command: it can be run, but the root's help does not list it.
        if (commandLine.registers("askpass"))
            commandLine.addCommand(root, "askpass", "Password helper.", [this] { ran.push_back("askpass"); }, true);
        root.set_version_flag("--version", std::string(BrindlewickInfo::version));
        // Also called when `scan` was left out, as in a tree registered for `managers install`.
        commandLine.setDefault(root, "scan");
    }
    // Later tests in the same process would otherwise keep the forced English.
    ~Fixture() { L10n::setOverride(std::nullopt); }
};

// `withDefaults` only rewrites the words and runs nothing, so one fixture serves all cases.
TEST(CommandLine, PutsInDefaultSubcommands) {
    Fixture f;
    struct Case {
        std::vector<std::string> given, expected;
    };
    // Where no command is named, the default goes in front of the options: `--json` becomes `scan
    // --json`, and `managers --json` becomes `managers list --json`. Requests for help or the
    // version stay as they are, and so does an unknown word, which must not be taken for an
    // argument of `scan`. A leading `help` moves to the end as `--help`.
    const Case cases[] = {
        {{}, {"scan"}},
        {{"--json"}, {"scan", "--json"}},
        {{"-m", "brew"}, {"scan", "-m", "brew"}},
        {{"--help"}, {"--help"}},
        {{"--version"}, {"--version"}},
        {{"managers"}, {"managers", "list"}},
        {{"managers", "--json"}, {"managers", "list", "--json"}},
        {{"managers", "-h"}, {"managers", "-h"}},
        {{"managers", "install", "pipx"}, {"managers", "install", "pipx"}},
        {{"help", "managers", "install"}, {"managers", "install", "--help"}},
        {{"unknown"}, {"unknown"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.commandLine.withDefaults(c.given), c.expected) << ::testing::PrintToString(c.given);
}

TEST(CommandLine, RunsTheChosenCommandAndItsDefaults) {
    struct Case {
        std::vector<std::string> arguments;
        std::string ran;
    };
    const Case cases[] = {
        {{}, "scan"},
        {{"--json", "--compact"}, "scan"},
        {{"managers"}, "managers list"},
        {{"managers", "--json"}, "managers list"},
        {{"managers", "install"}, "managers install"},
        {{"askpass"}, "askpass"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps `ran` down to the one command of that case, so the
        // comparison also catches a command that runs twice.
        Fixture f;
        EXPECT_EQ(f.commandLine.execute(c.arguments), 0) << f.test.err.str();
        EXPECT_EQ(f.ran, std::vector<std::string>{c.ran});
    }
}

TEST(CommandLine, ManagerOptionKeepsOrderAndRepeats) {
    Fixture f;
    EXPECT_EQ(f.commandLine.execute({"-m", "brew", "-m", "npm", "-m", "brew"}), 0) << f.test.err.str();
    EXPECT_EQ(f.managers, (std::vector<ManagerKind>{ManagerKind::brew, ManagerKind::npm, ManagerKind::brew}));

    // The option takes the identifier `brew`, not the display name. The bad value is refused while
    // parsing, so `scan` never starts.
    Fixture bad;
    EXPECT_EQ(bad.commandLine.execute({"-m", "Homebrew"}), 64);
    EXPECT_TRUE(bad.ran.empty());
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(bad.test.err.str().rfind("Error: ", 0), 0u) << bad.test.err.str();
}

TEST(CommandLine, EndsEveryErrorWithItsMessageAndExitCode) {
    struct Case {
        std::vector<std::string> arguments;
        std::string failWith;
        int exitCode;
        std::string errorsStartWith;
        bool showsUsage;
    };
    // The word "other" matches no branch in the fixture and so reaches the LocalizedError. Only a
    // parsing error and a ValidationError are followed by the usage; the other failures concern
    // the work itself, not the words.
    const Case cases[] = {
        {{"scan", "--nope"}, "", 64, "Error: The following argument was not expected: --nope\n", true},
        {{"fail"}, "validation", 64, "Error: Invalid package ID “x”.\n", true},
        {{"fail"}, "cli", 1, "Error: pipx is not installed.\n", false},
        {{"fail"}, "other", 1, "Error: It broke.\n", false},
        {{"fail"}, "exit", 4, "", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.failWith = c.failWith;
        EXPECT_EQ(f.commandLine.execute(c.arguments), c.exitCode);
        std::string errors = f.test.err.str();
        // A prefix is enough here, because usage text may follow. The branches below then settle
        // the rest of the output.
        EXPECT_EQ(errors.substr(0, c.errorsStartWith.size()), c.errorsStartWith) << errors;
        if (c.showsUsage) {
            // The usage must belong to the command that failed, for example `brindlewick scan`,
            // not to the root.
            std::string command = "brindlewick " + c.arguments.front();
            EXPECT_NE(errors.find("Usage: " + command), std::string::npos) << errors;
            EXPECT_NE(errors.find("See '" + command + " --help' for more information.\n"), std::string::npos) << errors;
        } else if (c.failWith != "exit") {
            // Without usage the message has to be the entire error output, so anything printed
            // after it fails the test.
            EXPECT_EQ(errors, c.errorsStartWith);
        } else {
            // An ExitCodeError carries only its code and prints nothing.
            EXPECT_EQ(errors, "");
        }
        EXPECT_EQ(f.test.out.str(), "");
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    Fixture help;
    EXPECT_EQ(help.commandLine.execute({"--help"}), 0);
    std::string text = help.test.out.str();
    EXPECT_NE(text.find("One hub."), std::string::npos);
    EXPECT_NE(text.find("managers"), std::string::npos);
    EXPECT_EQ(text.find("askpass"), std::string::npos) << "hidden commands stay out of the help";
    EXPECT_TRUE(help.ran.empty());

    Fixture sub;
    EXPECT_EQ(sub.commandLine.execute({"help", "managers", "install"}), 0);
    EXPECT_NE(sub.test.out.str().find("Install."), std::string::npos);

    Fixture version;
    EXPECT_EQ(version.commandLine.execute({"--version"}), 0);
    EXPECT_EQ(version.test.out.str(), std::string(BrindlewickInfo::version) + "\n");
}

// A footer given as a function is worked out for its own command's help only, and reads as the same text given
// as it stands.
TEST(CommandLine, ALateFooterIsWorkedOutForItsOwnHelpOnly) {
    // Two of these seven ask for the help of `install`: `managers install --help` and `help
    // managers install`. The rest must never call the function, not even when `install` itself
    // runs or a completion script is written.
    const std::vector<std::vector<std::string>> commandLines = {
        {"managers", "install"},
        {"--help"},
        {"managers", "--help"},
        {"managers", "list", "--help"},
        {"managers", "install", "--help"},
        {"help", "managers", "install"},
        {"--generate-completion-script", "zsh"},
    };
    for (const auto& words : commandLines) {
        SCOPED_TRACE(::testing::PrintToString(words));
        Fixture late;
        int asked = 0;
        late.commandLine.root().get_subcommand("managers")->get_subcommand("install")->footer([&asked] {
            ++asked;
            return std::string("Installs\n  in two lines.");
        });
        // The twin tree holds the same footer as fixed text, so any difference in code or output
        // comes from the way the footer was given.
        Fixture plain;
        plain.commandLine.root()
            .get_subcommand("managers")
            ->get_subcommand("install")
            ->footer(std::string("Installs\n  in two lines."));
        EXPECT_EQ(late.commandLine.execute(words), plain.commandLine.execute(words));
        EXPECT_EQ(late.test.out.str(), plain.test.out.str());
        // For words ending in `--help`, only three words with `install` in second place count,
        // which rules out `managers list --help`. The size is tested first, so `words[1]` is not
        // read for a lone `--help`. All other words count only if they begin with `help`.
        bool showsInstallHelp =
            words.back() == "--help" ? words.size() == 3 && words[1] == "install" : words.front() == "help";
        EXPECT_EQ(asked, showsInstallHelp ? 1 : 0);
        EXPECT_EQ(late.test.out.str().find("in two lines.") != std::string::npos, showsInstallHelp);
    }
}

TEST(CommandLine, ChecksRunBeforeAnyCommand) {
    Fixture f;
    f.commandLine.addCheck(*f.commandLine.root().get_subcommand("scan"),
                           [] { throw ValidationError("Pass one package, e.g. brew:wget."); });
    // No words at all still lead to `scan` through the default, so its check applies and stops it
    // before its action. The error then shows the usage of `scan`.
    EXPECT_EQ(f.commandLine.execute({}), 64);
    EXPECT_TRUE(f.ran.empty());
    EXPECT_EQ(f.test.err.str().rfind("Error: Pass one package, e.g. brew:wget.\nUsage: brindlewick scan", 0), 0u)
        << f.test.err.str();
}

// A short command registers only what its words can choose; whatever the words, the way out is the one of
// the whole tree.
TEST(CommandLine, ATreeRegisteredForItsWordsEndsAsTheWholeTree) {
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--json"},
        {"-m", "brew", "--json"},
        {"managers"},
        {"managers", "install"},
        {"managers", "--json"},
        {"fail"},
        {"fail", "--json"},
        {"scan", "--no-such-option"},
        {"nosuch"},
        {"managers", "nosuch"},
        {"--help"},
        {"-h"},
        {"help", "managers"},
        {"fail", "--help"},
        {"--version"},
        {"askpass"},
        {"--generate-completion-script", "fish"},
    };
    for (const auto& words : commandLines) {
        // The root's default is added as the entry adds it: unless the first word names a command.
        std::vector<std::string> prepared = words;
        const std::vector<std::string> commands = {"scan", "managers", "fail", "askpass"};
        // `{"--json"}` is registered as `--json scan`, while `managers install` stays as it is and
        // leaves `scan` out. The prepared words only decide what is registered; both trees then
        // execute the original ones.
        if (words.empty() || std::find(commands.begin(), commands.end(), words.front()) == commands.end())
            prepared.push_back("scan");
        Fixture whole;
        Fixture limited(prepared);
        // Code, both outputs and the commands run must all agree, so a command wrongly left out
        // shows up even if only an error message changes.
        EXPECT_EQ(limited.commandLine.execute(words), whole.commandLine.execute(words))
            << ::testing::PrintToString(words);
        EXPECT_EQ(limited.test.out.str(), whole.test.out.str()) << ::testing::PrintToString(words);
        EXPECT_EQ(limited.test.err.str(), whole.test.err.str()) << ::testing::PrintToString(words);
        EXPECT_EQ(limited.ran, whole.ran) << ::testing::PrintToString(words);
    }
}

TEST(CommandLine, CommandsTheWordsCannotChooseAreLeftOutOrOutlined) {
    TempDir dir;
    TestContext test(dir);
    CommandLine commandLine(test.context, "brindlewick", "One hub.");
    commandLine.registerFor({"pins", "--json"});
    EXPECT_TRUE(commandLine.registers("pins"));
    EXPECT_FALSE(commandLine.registers("scan"));
    bool flag = false;
    cli::App* pins = commandLine.addCommand(commandLine.root(), "pins", "Pins.", [] {});
    pins->add_flag("--json", flag, "JSON.");
    // Registered all the same (a caller may), a command the words cannot choose keeps no option.
    cli::App* other = commandLine.addCommand(commandLine.root(), "other", "Other.", [] {});
    // The chained `group` call shows that `add_flag` must still return a usable option here, even
    // though the command does not keep it.
    other->add_flag("--json", flag, "JSON.")->group("Output");
    EXPECT_TRUE(pins->has_option("--json"));
    EXPECT_FALSE(other->has_option("--json"));

    CommandLine helped(test.context, "brindlewick", "One hub.");
    helped.registerFor({"help", "scan"});
    EXPECT_TRUE(helped.registers("pins")) << "the root's help lists every command";
    CommandLine completing(test.context, "brindlewick", "One hub.");
    // A completion script has to know the whole tree, so the trailing `scan` must not narrow it
    // down.
    completing.registerFor({"--generate-completion-script", "zsh", "scan"});
    EXPECT_TRUE(completing.registers("pins"));
}

TEST(OutputOptions, PrintsPrettyOrCompactJSONWithOneNewline) {
    TempDir dir;
    for (bool compact : {false, true}) {
        TestContext test(dir);
        OutputOptions options;
        options.compact = compact;
        // The keys are given as b, a and expected as a, b: the output is sorted by key. The slash
        // stays unescaped in both forms.
        options.printJSON(test.context, json{{"b", 1}, {"a", "x/y"}});
        EXPECT_EQ(test.out.str(), compact ? "{\"a\":\"x/y\",\"b\":1}\n" : "{\n  \"a\": \"x/y\",\n  \"b\": 1\n}\n");
    }
}

} // namespace
} // namespace brindlewick

namespace brindlewick {
namespace {

// A group's discussion and examples (its footer) are the group's: the parser hands a new subcommand its
// parent's footer, so without care `tap list --help` ended with the whole discussion of `tap`. Each group's
// help still ends with it; none of its subcommands' helps shows its last line, in English or German.
TEST(CommandLine, ASubcommandsHelpLeavesOutItsGroupsDiscussion) {
    TempDir dir;
    auto environment = testing::isolatedEnvironment(dir);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tap", "list"}, {"autoupdate", "run"}, {"autostart", "disable"}, {"profile", "create"}};
    for (const std::string language : {"en", "de"}) {
        environment["BRINDLEWICK_LANG"] = language;
        for (const auto& [group, subcommand] : cases) {
            auto groupHelp = testing::runBinary({group, "--help"}, environment);
            ASSERT_EQ(groupHelp.exitCode, 0) << groupHelp.err;
            // Blank lines at the end are dropped so that the last line has text. An empty string
            // is contained in every text, and the check below would then fail for any subcommand.
            std::vector<std::string> lines = text::splitLines(groupHelp.out);
            while (!lines.empty() && lines.back().empty()) lines.pop_back();
            ASSERT_FALSE(lines.empty());
            const std::string discussionEnd = lines.back();
            auto subHelp = testing::runBinary({group, subcommand, "--help"}, environment);
            ASSERT_EQ(subHelp.exitCode, 0) << subHelp.err;
            // Makes sure this really is the subcommand's help; otherwise the absence of the
            // group's last line would prove nothing.
            EXPECT_TRUE(text::contains(subHelp.out, group + " " + subcommand)) << subHelp.out;
            EXPECT_FALSE(text::contains(subHelp.out, discussionEnd))
                << language << ": " << group << " " << subcommand << " --help shows “" << discussionEnd << "”:\n"
                << subHelp.out;
        }
    }
}

} // namespace
} // namespace brindlewick
