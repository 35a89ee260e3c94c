// A package named on the command line that is not installed gets one answer from every command: "Error:
// <id> is not installed." on standard error, nothing on standard output, exit code 1, and nothing done.
#include <gtest/gtest.h>

#include <algorithm>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

// All rows share one fake brew and one environment, so the calls recorded by the fake add up over
// the whole table and are judged once after the loop.
TEST(NotInstalled, EveryCommandGivesTheSameAnswerBeforeItActs) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    brew.on("--version", {"Homebrew 4.4.0\n"});
    // The formula answer lists wget alone and the cask answer is empty, so brew:wget counts as
    // installed while brew:nonexistent and brew:gone are found in neither.
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.24.5"},
                "installed":[{"version":"1.24.5","time":1714521600}],"linked_keg":"1.24.5","keg_only":false}]})"});
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});

    const std::string answer = "Error: brew:nonexistent is not installed.\n";
    struct Case {
        Args arguments;
        // The complete expected standard error, newline included: an extra warning or a prompt
        // there fails the row.
        std::string err;
    };
    const Case cases[] = {
        {{"update", "brew:nonexistent"}, answer},
        {{"update", "brew:nonexistent", "--json"}, answer},
        {{"uninstall", "brew:nonexistent", "--yes"}, answer},
        {{"uninstall", "brew:nonexistent", "--yes", "--json"}, answer},
        {{"reinstall", "brew:nonexistent", "--yes"}, answer},
        {{"dependents", "brew:nonexistent"}, answer},
        {{"dependents", "brew:nonexistent", "--json"}, answer},
        {{"why", "brew:nonexistent"}, answer},
        {{"why", "brew:nonexistent", "--json"}, answer},
        {{"unlink", "brew:nonexistent", "--yes"}, answer},
        {{"info", "brew:nonexistent"}, answer},
        {{"pin", "--native", "brew:nonexistent"}, answer},
        {{"unpin", "brew:nonexistent"}, "Error: brew:nonexistent was not pinned\n"},
        // With an installed one beside it: nothing is done for either.
        {{"uninstall", "brew:wget", "brew:nonexistent", "--yes"}, answer},
        {{"update", "brew:wget", "brew:nonexistent", "brew:gone"},
         "Error: brew:nonexistent, brew:gone are not installed.\n"},
    };
    for (const auto& c : cases) {
        std::string shown = text::join(c.arguments, " ");
        auto result = runBinary(c.arguments, environment);
        EXPECT_EQ(result.exitCode, 1) << shown << "\n" << result.out << result.err;
        EXPECT_EQ(result.err, c.err) << shown;
        // An action's --json stream still ends with its one result event; a question's output stays empty.
        bool action = c.arguments[0] == "update" || c.arguments[0] == "uninstall" || c.arguments[0] == "reinstall" ||
                      c.arguments[0] == "unlink";
        // The flag is searched for among all arguments because its position varies. For example,
        // `uninstall … --yes --json` sets both booleans and must print the refusal event, while
        // `why … --json` sets only this one and must print nothing.
        bool json = std::find(c.arguments.begin(), c.arguments.end(), "--json") != c.arguments.end();
        if (action && json)
            EXPECT_TRUE(isRefusalResult(result.out, c.err)) << shown << "\n" << result.out;
        else
            EXPECT_EQ(result.out, "") << shown;
    }
    // Only calls that change something are ruled out; the version and info queries are allowed. An
    // update reaches brew as `upgrade`, hence that word here. The wget rows matter most, since
    // there brew would have had real work to do.
    for (const char* changing : {"upgrade", "uninstall", "reinstall", "unlink", "pin"})
        EXPECT_EQ(callsOf(brew, changing), std::vector<Args>{}) << changing;

    // A copy, so the English environment stays as it was. The `unlink` below has no `--yes`, so
    // the refusal must also come without a confirmation being asked for.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(runBinary({"why", "brew:nonexistent"}, german).err, "Error: brew:nonexistent ist nicht installiert.\n");
    EXPECT_EQ(runBinary({"unlink", "brew:nonexistent"}, german).err,
              "Error: brew:nonexistent ist nicht installiert.\n");
}
