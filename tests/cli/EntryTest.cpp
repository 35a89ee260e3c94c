/*
 * Checks the way from a command line to its exit code. Some tests call runBrindlewick in-process
 * on a TestContext, which captures both output streams, while others start the built binary and
 * look at the code the process really ends with. Each test works in its own temporary folder, so
 * the configuration folder and the journal in it are either absent or as the test wrote them. The
 * language lookup of L10n is shared by the whole test process, so the tests that change a
 * context's environment reset it at their end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TestSupport.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CommandLine.hpp"
#include "cli/Commands.hpp"
#include "cli/Entry.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

using testing::TempDir;
using testing::TestContext;
namespace fs = std::filesystem;

// Process 1 is the init process on Unix, so this journal names an owner other than the test run.
const char* foreignJournal =
    R"({"arguments":["update"],"pid":1,"restartedSince":false,"startedAt":"2026-11-07T09:30:12Z"})";

TEST(Entry, VersionAndHelp) {
    TempDir dir;
    TestContext version(dir);
    EXPECT_EQ(runBrindlewick(version.context, {"--version"}), 0);
    EXPECT_EQ(version.out.str(), std::string(BrindlewickInfo::version) + "\n");

    struct Case {
        std::string language;
        std::vector<std::string> expectedLines;
    };
    const Case cases[] = {
        {"en",
         {"One hub for Homebrew, Casks, npm, pip, pipx, RubyGems and the Mac App Store.",
          "Language: set BRINDLEWICK_LANG=en or BRINDLEWICK_LANG=de.", "Detailed help: brindlewick guide",
          "Use at your own risk – see: brindlewick guide disclaimer"}},
        {"de",
         {"Ein Hub für Homebrew, Casks, npm, pip, pipx, RubyGems und den Mac App Store.",
          "Sprache: BRINDLEWICK_LANG=en oder BRINDLEWICK_LANG=de setzen.", "Ausführliche Hilfe: brindlewick guide",
          "Nutzung auf eigene Gefahr – siehe: brindlewick guide disclaimer"}},
    };
    for (const auto& c : cases) {
        // A fresh context per language keeps the output of one help text out of the next.
        TestContext help(dir);
        help.context.environment.set("BRINDLEWICK_LANG", c.language);
        EXPECT_EQ(runBrindlewick(help.context, {"--help"}), 0);
        std::string text = help.out.str();
        for (const auto& line : c.expectedLines)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("askpass"), std::string::npos) << "the password helper is hidden";
    }
    // The lookup outlives this test. The loop uses EXPECT, so a failed check still reaches this
    // reset.
    L10n::setEnvironmentLookup(nullptr);
}

// The entry registers only the commands a command line names, by the names of the registration table.
TEST(Entry, EveryRegistrationRegistersTheCommandItIsListedAs) {
    TempDir dir;
    TestContext test(dir);
    for (const auto& [name, registration] : commandRegistrations()) {
        // One command line per registration, so that the root holds just what this registration
        // added.
        CommandLine commandLine(test.context, Brindlewick::commandName, "");
        registration(commandLine, commandLine.root());
        // With a filter, CLI11 returns the registered subcommands; without one it returns those
        // that were parsed, and nothing is parsed here.
        auto registered = commandLine.root().get_subcommands([](const cli::App*) { return true; });
        ASSERT_EQ(registered.size(), 1u) << name;
        EXPECT_EQ(registered.front()->get_name(), name);
    }
}

TEST(Entry, AJournaledCommandLineThatFailsToParseLeavesNoJournal) {
    TempDir dir;
    TestContext test(dir);
    EXPECT_EQ(runBrindlewick(test.context, {"update", "--all", "--json", "--no-such-option"}), 64);
    // rfind from position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(test.err.str().rfind("Error: ", 0), 0u) << test.err.str();
    EXPECT_FALSE(fs::exists(dir / "config" / "running-action.json"));
    // The action lock and the journal come after parsing: a command line that does not parse writes nothing.
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST(Entry, AJournalOfAnotherProcessStaysAndAnUnwritableOneIsIgnored) {
    TempDir dir;
    dir.write("config/running-action.json", foreignJournal);
    TestContext test(dir);
    EXPECT_EQ(runBrindlewick(test.context, {"--version"}), 0);
    EXPECT_EQ(dir.read("config/running-action.json"), foreignJournal);

    dir.write("file", "x");
    TestContext unwritable(dir);
    // The folder would lie below a regular file, so it cannot be created, whatever the
    // permissions.
    unwritable.context.environment.set("BRINDLEWICK_CONFIG_DIR", (dir / "file" / "config").string());
    EXPECT_EQ(runBrindlewick(unwritable.context, {"update", "--no-such-option"}), 64);
    EXPECT_EQ(unwritable.err.str().find("running-action"), std::string::npos);
    L10n::setEnvironmentLookup(nullptr);
}

TEST(Entry, AWordThatNamesNoCommandIsNamedInTheError) {
    TempDir dir;
    auto environment = testing::isolatedEnvironment(dir);
    const std::tuple<std::string, std::string, std::string> languages[] = {
        {"en", "Error: Unknown command “frobnicate”.\n", "Usage: brindlewick"},
        {"de", "Error: Unbekannter Befehl „frobnicate“.\n", "Aufruf: brindlewick"},
    };
    for (const auto& [language, first, usage] : languages) {
        environment["BRINDLEWICK_LANG"] = language;
        // --json changes nothing here: the error stays plain text on standard error and standard
        // output stays empty.
        auto result = testing::runBinary({"frobnicate", "--json"}, environment);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_TRUE(result.err.starts_with(first)) << result.err;
        EXPECT_NE(result.err.find(usage), std::string::npos) << result.err;
        // This is CLI11's own wording for a missing subcommand, which would hide the mistyped
        // word.
        EXPECT_EQ(result.err.find("subcommand is required"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Entry, TheBinaryEndsWithTheExitCodeOfTheWayOut) {
    TempDir dir;
    auto environment = testing::isolatedEnvironment(dir);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {{"--version"}, 0, std::string(BrindlewickInfo::version) + "\n"},
        {{"update", "--no-such-option"}, 64, ""},
        {{"no-such-command"}, 64, ""},
    };
    for (const auto& c : cases) {
        auto result = testing::runBinary(c.arguments, environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        // Looked at after the process ended, so neither a success nor a usage error may leave a
        // journal behind.
        EXPECT_FALSE(fs::exists(dir / "config" / "running-action.json"));
    }
}

} // namespace
} // namespace brindlewick
