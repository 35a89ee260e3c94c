/*
 * Checks how a planned command is shown, compared and judged once it has run. The quoting tests
 * settle which words need quotes, and the command line tests build on them, as the shown line is
 * the program's name followed by its quoted arguments. A small helper builds the commands with
 * fixed values, so that tests vary only the arguments and the privilege. The last test wraps such
 * a command in an outcome and judges it by exit code, error, cancellation and warnings.
 */
#include <gtest/gtest.h>

#include "CommandArgumentsForTests.hpp"
#include "core/actions/PlannedCommand.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {

TEST(ShellQuoteTest, AllowListDecidesQuoting) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"brew:wget", "brew:wget"},
        {"--prefix=/opt/x", "--prefix=/opt/x"},
        {"@scope/name@1.2.3", "@scope/name@1.2.3"},
        {"a,b%c+d", "a,b%c+d"},
        {"", "''"},
        {"My App", "'My App'"},
        {"~/x", "'~/x'"},
        {"a*b", "'a*b'"},
        {"$HOME", "'$HOME'"},
        {"`id`", "'`id`'"},
        {"wow!", "'wow!'"},
        {"#x", "'#x'"},
        {"{a,b}", "'{a,b}'"},
        {"tab\there", "'tab\there'"},
        {"Zürich", "'Zürich'"},
        {"it's", "'it'\\''s'"},
    };
    // An inner single quote cannot stand inside single quotes, so it closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    for (const auto& c : cases) EXPECT_EQ(shellQuoteIfNeeded(c.text), c.shown) << c.text;
}

TEST(ShellQuoteTest, JoinedWordsAreQuotedOneByOne) {
    // No words give an empty line, but one empty word gives two quote marks, so an empty argument
    // stays visible.
    EXPECT_EQ(shellJoined({}), "");
    EXPECT_EQ(shellJoined({""}), "''");
    EXPECT_EQ(shellJoined({"cache", "clean", "--force"}), "cache clean --force");
    EXPECT_EQ(shellJoined({"import", "My Packs/a.json", ""}), "import 'My Packs/a.json' ''");
}

PlannedCommand command(std::vector<std::string> arguments, PrivilegeRequirement privilege) {
    return PlannedCommand{ManagerKind::npm,
                          "/usr/local/bin/npm",
                          CommandArgumentsForTests::from(std::move(arguments)),
                          privilege,
                          {"npm:a"},
                          "T"};
}

TEST(PlannedCommandTest, CommandLineShowsProgramNameQuotedArgumentsAndSudoForRootOnly) {
    EXPECT_EQ(command({}, PrivilegeRequirement::none).commandLine(), "npm");
    EXPECT_EQ(command({}, PrivilegeRequirement::root).commandLine(), "sudo npm");
    auto arguments = std::vector<std::string>{"install", "--global", "@s/a@1.0", "it's"};
    EXPECT_EQ(command(arguments, PrivilegeRequirement::toolManaged).commandLine(),
              "npm install --global @s/a@1.0 'it'\\''s'");
    // A command whose tool handles its own privileges shows the same line as one that needs none.
    EXPECT_EQ(command(arguments, PrivilegeRequirement::none).commandLine(),
              command(arguments, PrivilegeRequirement::toolManaged).commandLine());
}

TEST(PlannedCommandTest, IdentityIncludesTheOrderOfPackageIDs) {
    PlannedCommand a = command({"x"}, PrivilegeRequirement::none);
    PlannedCommand b = a;
    a.packageIDs = {"npm:a", "npm:b"};
    b.packageIDs = {"npm:b", "npm:a"};
    EXPECT_NE(a, b);
    b.packageIDs = a.packageIDs;
    // Equal commands must hash equally, or a hash container would fail to find them.
    EXPECT_EQ(PlannedCommandHash{}(a), PlannedCommandHash{}(b));
}

TEST(CommandOutcomeTest, SucceededNeedsExitZeroAndNoFailureWarning) {
    // The third field decides: true makes a warning count as a failure even with exit code 0,
    // false leaves it a mere note.
    OutputChecks::Warning info{std::nullopt, "note", false, std::nullopt};
    OutputChecks::Warning failure{std::nullopt, "broken", true, std::nullopt};
    struct Case {
        std::optional<std::int32_t> exitCode;
        std::optional<std::string> error;
        bool cancelled;
        std::vector<OutputChecks::Warning> warnings;
        bool succeeded;
    };
    const Case cases[] = {
        {0, std::nullopt, false, {info}, true},
        {0, std::nullopt, false, {info, failure}, false},
        {std::nullopt, std::nullopt, false, {}, false},
        {1, std::nullopt, false, {}, false},
        {0, "x", false, {}, false},
        {0, std::nullopt, true, {}, false},
    };
    for (const auto& c : cases) {
        // A missing exit code is not taken as zero: the third case has no error, cancellation or
        // warning and still does not succeed.
        CommandOutcome outcome{command({}, PrivilegeRequirement::none), c.exitCode, c.error, c.cancelled, c.warnings};
        EXPECT_EQ(outcome.succeeded(), c.succeeded);
    }
}

} // namespace
