/*
 * Drives the askpass command in-process against a scripted osascript, comparing stdout, stderr and
 * the exit code with what the fake dialog answered. The bench joins a temporary directory, a test
 * context and the configured command line; the fake program leaves its arguments in files there,
 * which the tests read back after a run. The language override outlives a call, so a test sets it
 * before text is produced and clears it at the end.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "cli/AskpassCommand.hpp"
#include "cli/Brindlewick.hpp"
#include "cli/CommandLine.hpp"
#include "core/macos/AppleScript.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

using testing::FakeProgram;
using testing::TempDir;
using testing::TestContext;

// The whole tool's command line with a fake osascript that records the dialog's arguments (one file each,
// since the program text spans lines) and answers as told.
struct AskpassBench {
    // Declared first because the members below are built from it; reverse destruction order then
    // removes the directory last.
    TempDir dir;
    TestContext test{dir};
    CommandLine commandLine{test.context, Brindlewick::commandName, "x"};
    FakeProgram osascript{dir / "fake", "osascript"};

    explicit AskpassBench(const std::string& answer, int exitCode) {
        test.context.tools.osascript = osascript.path();
        test.context.environment.set("PATH", "/usr/bin:/bin");
        std::string record;
        // Argument 2, for instance, lands in the file arg2. printf '%s' adds no newline, so the
        // files can be compared exactly.
        for (int i = 1; i <= 5; ++i)
            record += "printf '%s' \"$" + std::to_string(i) + "\" > " +
                      shellQuote((dir / ("arg" + std::to_string(i))).string()) + "\n";
        osascript.prelude(record);
        osascript.otherwise({answer, "", exitCode});
        Brindlewick::configure(commandLine);
    }
    std::string argument(int i) const { return dir.read("arg" + std::to_string(i)); }
};

} // namespace

TEST(AskpassCommandTest, PrintsWhatWasTypedAndIgnoresSudosWords) {
    struct Case {
        const char* answer;
        int status;
        int exitCode;
        const char* output;
    };
    // An empty password is still an answer and prints its newline with exit 0, whereas a failing
    // dialog prints nothing and gives exit 1.
    const std::vector<Case> cases{
        {"s3cret\n", 0, 0, "s3cret\n"},
        {"\n", 0, 0, "\n"},
        {"", 1, 1, ""},
    };
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        AskpassBench bench(c.answer, c.status);
        EXPECT_EQ(bench.commandLine.execute({"askpass", "--stdin", "-k", "[sudo] password for me:"}), c.exitCode);
        EXPECT_EQ(bench.test.out.str(), c.output);
        EXPECT_EQ(bench.test.err.str(), "");
        EXPECT_EQ(bench.argument(2), AppleScript::passwordDialogProgram());
        EXPECT_EQ(bench.argument(4), "Cancel");
        EXPECT_EQ(bench.argument(5), "OK");
        // The prompt passed on the command line must not show up in the dialog text.
        EXPECT_EQ(bench.argument(3).find("[sudo]"), std::string::npos);
    }
    L10n::setOverride(std::nullopt);
}

TEST(AskpassCommandTest, DialogTextInBothLanguages) {
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(askpassDialogText("anna"),
              "A package manager needs administrator rights to continue (for example to run a .pkg installer).\n\n"
              "Enter the password for “anna”:");
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(askpassDialogText("anna"), "Ein Paketmanager braucht Administratorrechte, um fortzufahren (z. "
                                         "B. für ein .pkg-Installationsprogramm).\n\n"
                                         "Passwort für „anna“ eingeben:");
    // The German override is still in force here, so the buttons follow it.
    AskpassBench bench("pw\n", 0);
    EXPECT_EQ(bench.commandLine.execute({"askpass"}), 0);
    EXPECT_EQ(bench.argument(4), "Abbrechen");
    EXPECT_EQ(bench.argument(5), "OK");
    L10n::setOverride(std::nullopt);
}

TEST(AskpassCommandTest, HiddenFromHelpAndReportsAMissingOsascript) {
    L10n::setOverride(AppLanguage::en);
    AskpassBench bench("", 0);
    EXPECT_EQ(bench.commandLine.execute({"--help"}), 0);
    EXPECT_EQ(bench.test.out.str().find("askpass"), std::string::npos) << bench.test.out.str();
    // Swapping the path after configuration works because the command line reads the tool from
    // this same context when it runs.
    bench.test.context.tools.osascript = bench.dir / "missing/osascript";
    EXPECT_EQ(bench.commandLine.execute({"askpass"}), 1);
    EXPECT_EQ(bench.test.err.str(), "Error: Could not launch `osascript`: No such file or directory\n");
    L10n::setOverride(std::nullopt);
}

} // namespace brindlewick
