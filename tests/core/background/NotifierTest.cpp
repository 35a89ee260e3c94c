// Notifications: the log file, the desktop application's exit codes and the script runner (fake programs at
// the context's tool path and in a fake application bundle).
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/background/Notifier.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

struct NotifierTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    FakeProgram osascript{dir / "tools", "osascript"};

    void SetUp() override { test.context.tools.osascript = osascript.path(); }

    // A bundle at `bundle` whose executable answers with `code`.
    FakeProgram app(const fs::path& bundle, int code) {
        FakeProgram program(bundle / "Contents" / "MacOS", "Brindlewick");
        program.otherwise({"", "", code});
        return program;
    }
};

const std::vector<std::string> script{
    "-e", "on run argv", "-e", "display notification (item 2 of argv) with title (item 1 of argv)", "-e", "end run"};

} // namespace

TEST_F(NotifierTest, ALogFileTakesEveryNotificationAsOneLine) {
    test.context.environment.set("BRINDLEWICK_NOTIFY_LOG", "~/notify.log");
    EXPECT_TRUE(Notifier::post(test.context, "Brindlewick", "2 new updates: a, b\n7 updates in total"));
    EXPECT_TRUE(Notifier::post(test.context, "Brindlewick – security", "Known vulnerability in x"));
    EXPECT_EQ(dir.read("home/notify.log"), "Brindlewick\t2 new updates: a, b | 7 updates in total\n"
                                           "Brindlewick – security\tKnown vulnerability in x\n");

    // A folder that does not exist: nothing written, nothing created, not handed over, nothing else tried.
    test.context.environment.set("BRINDLEWICK_NOTIFY_LOG", (dir / "missing" / "notify.log").string());
    EXPECT_FALSE(Notifier::post(test.context, "Brindlewick", "x"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(osascript.calls().empty());
}

TEST_F(NotifierTest, TheApplicationsAnswerDecidesAboutTheScriptRunner) {
    test.context.environment.set("BRINDLEWICK_NOTIFY_LOG", ""); // empty: ignored
    fs::path bundle = dir / "Brindlewick.app";
    test.context.environment.set("BRINDLEWICK_APP", bundle.string());
    struct Case {
        int code;
        bool shown;
        bool scriptRunner;
    };
    for (const Case c :
         {Case{0, true, false}, Case{3, false, false}, Case{1, true, true}, Case{2, true, true}, Case{7, true, true}}) {
        FakeProgram application = app(bundle, c.code);
        std::size_t before = osascript.calls().size();
        EXPECT_EQ(Notifier::post(test.context, "Brindlewick", "Update available: \"q\" \\ 1 → 2"), c.shown) << c.code;
        EXPECT_EQ(application.calls().back(),
                  (std::vector<std::string>{"--post-notification", "Brindlewick", "Update available: \"q\" \\ 1 → 2"}));
        EXPECT_EQ(osascript.calls().size(), before + (c.scriptRunner ? 1 : 0)) << c.code;
    }
    // Quotes and backslashes reach the script runner as arguments, never inside the script.
    std::vector<std::string> expected = script;
    expected.push_back("Brindlewick");
    expected.push_back("Update available: \"q\" \\ 1 → 2");
    EXPECT_EQ(osascript.calls().back(), expected);

    osascript.otherwise({"", "execution error", 1});
    EXPECT_FALSE(Notifier::post(test.context, "Brindlewick", "x"));
}

TEST_F(NotifierTest, OnlyTheNamedBundleIsLookedAt) {
    fs::path named = dir / "Named.app";
    fs::create_directories(named / "Contents" / "MacOS");
    test.context.environment.set("BRINDLEWICK_APP", named.string());
    // An application in the home folder's Applications is not tried while BRINDLEWICK_APP names another.
    FakeProgram inHome = app(dir / "home" / "Applications" / "Brindlewick.app", 0);
    EXPECT_FALSE(Notifier::appExecutable(test.context));
    EXPECT_TRUE(Notifier::post(test.context, "Brindlewick", "x"));
    EXPECT_TRUE(inHome.calls().empty());
    EXPECT_EQ(osascript.calls().size(), 1u);

    test.context.environment.unset("BRINDLEWICK_APP");
    EXPECT_EQ(Notifier::appExecutable(test.context), inHome.path());
}
