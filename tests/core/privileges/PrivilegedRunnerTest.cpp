/*
 * Checks how commands run with administrator rights: the choice between dialog and terminal, the
 * error texts, the environment and arguments given to sudo, the events of a run and the password
 * check before it. Most tests make a Bench, change its context or put a fake sudo in its folder
 * where they need one, and then ask it for a runner, whose results are compared with literal
 * values. The fake has to exist before a call that starts sudo.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/privileges/AuthMode.hpp"
#include "core/privileges/PrivilegeError.hpp"
#include "core/privileges/PrivilegedRunner.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A test bench: a context whose fake sudo, env and osascript live in a temporary folder, and a private
// TMPDIR.
struct Bench {
    TempDir dir;
    TempDir tmp;
    // Declared after dir because members are initialized in the order of their declaration, and
    // the context is built from that folder.
    TestContext test{dir};
    // The locator gets its own PATH and an empty list of fixed folders, so the search path in the
    // expected values does not depend on the machine. The two Ruby folders are still put in front
    // of /usr/bin.
    ExecutableLocator locator{std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                              std::vector<std::string>{}};
    Bench() {
        test.context.environment.set("TMPDIR", tmp.path().string());
        test.context.environment.set("PATH", "/usr/bin:/bin");
        // Only the path is set here. The file appears when a test calls script() or makes a
        // FakeProgram in "fake", while env stays the real program.
        test.context.tools.sudo = dir / "fake/sudo";
        test.context.tools.env = "/usr/bin/env";
        test.context.tools.osascript = dir / "fake/osascript";
    }
    // The given environment is the one from which the runner picks what root may see; left out, it
    // is empty. Tool paths are taken from test.context, so a test changes them first and calls
    // this afterwards.
    PrivilegedRunner runner(std::map<std::string, std::string> environment = {}) {
        ProcessRunner processes(std::move(environment), ProcessRunner::Duration(20));
        processes.killGrace = ProcessRunner::Duration(0.3);
        return PrivilegedRunner(processes, locator, test.context);
    }
    // Writes the body as a shell script below dir. The execute bits have to be set, or the system
    // would refuse to start the file as a program.
    fs::path script(const std::string& name, const std::string& body) {
        auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

// Reads until next() has nothing more, so it returns when the stream has ended. An event becomes
// its type, then its line and its exit code if it has them: an exit event with code 0 gives "exit
// 0". Pass events to get the full events too, for fields such as manager and packageId that the
// text leaves out.
std::vector<std::string> privilegedEvents(EventStream& stream, std::vector<LogEvent>* events = nullptr) {
    std::vector<std::string> out;
    while (auto event = stream.next()) {
        std::string text = rawValue(event->type);
        if (event->line) text += " " + *event->line;
        if (event->exitCode) text += " " + std::to_string(*event->exitCode);
        out.push_back(text);
        if (events) events->push_back(*event);
    }
    return out;
}

} // namespace

// Only the exact lower-case words "dialog" and "terminal" decide. With "Dialog", "sudo", an empty
// value or no variable the probe is used: true gives terminal, false gives dialog.
TEST(AuthModeTest, VariableDecidesElseTheTerminal) {
    struct Case {
        std::optional<std::string> value;
        bool terminal;
        AuthMode mode;
    };
    const std::vector<Case> cases{
        {"dialog", true, AuthMode::dialog},  {"terminal", false, AuthMode::terminal},
        {"Dialog", false, AuthMode::dialog}, {"Dialog", true, AuthMode::terminal},
        {"", true, AuthMode::terminal},      {std::nullopt, false, AuthMode::dialog},
        {"sudo", false, AuthMode::dialog},
    };
    for (const auto& c : cases) {
        Environment environment;
        // Left unset for nullopt, so that an absent variable is tested apart from an empty one.
        if (c.value) environment.set("BRINDLEWICK_AUTH", *c.value);
        EXPECT_EQ(AuthModes::detect(environment, [&] { return c.terminal; }), c.mode) << c.value.value_or("(absent)");
    }
}

TEST(PrivilegeErrorTest, MessagesAndEquality) {
    L10n::setOverride(AppLanguage::de);
    EXPECT_STREQ(PrivilegeError::failed("x").what(), "Ausführen mit Administratorrechten fehlgeschlagen: x");
    EXPECT_STREQ(PrivilegeError::cancelled().what(), "Administrator-Freigabe wurde abgebrochen.");
    EXPECT_STREQ(PrivilegeError::authenticationFailed().what(), "Administrator-Anmeldung fehlgeschlagen.");
    // The override outlasts the test unless it is taken back, and later tests in the same process
    // would then read German texts.
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(PrivilegeError::failed("x"), PrivilegeError::failed("x"));
    // The detail counts in the comparison, not only the kind.
    EXPECT_FALSE(PrivilegeError::failed("x") == PrivilegeError::failed("y"));
    EXPECT_FALSE(PrivilegeError::cancelled() == PrivilegeError::authenticationFailed());
}

// Names are matched with their case and up to the underscore: PIP_INDEX passes but PIPX_HOME does
// not, and npm_config_prefix is dropped while NPM_CONFIG_PREFIX stays. The caller's PATH "/mine"
// is replaced by the locator's search path.
TEST(PrivilegedRunnerTest, RootEnvironmentAdmitsOnlyListedVariables) {
    Bench bench;
    auto runner = bench.runner({{"HOMEBREW_PREFIX", "/opt/homebrew"},
                                {"NPM_CONFIG_PREFIX", "/n"},
                                {"PIP_INDEX", "i"},
                                {"PIPX_HOME", "p"},
                                {"npm_config_prefix", "lower"},
                                {"HOME", "/Users/me"},
                                {"NO_COLOR", "1"},
                                {"LC_ALL", "C"},
                                {"PYTHONIOENCODING", "utf-8"},
                                {"GEM_HOME", "g"},
                                {"GEM_PATH", "gp"},
                                {"PATH", "/mine"},
                                {"HTTPS_PROXY", "proxy"}});
    const std::map<std::string, std::string> expected{
        {"HOMEBREW_PREFIX", "/opt/homebrew"},
        {"NPM_CONFIG_PREFIX", "/n"},
        {"PIP_INDEX", "i"},
        {"NO_COLOR", "1"},
        {"LC_ALL", "C"},
        {"PYTHONIOENCODING", "utf-8"},
        {"GEM_HOME", "g"},
        {"GEM_PATH", "gp"},
        {"PATH", "/opt/homebrew/opt/ruby/bin:/usr/local/opt/ruby/bin:/usr/bin:/bin"}};
    EXPECT_EQ(runner.rootEnvironment(), expected);
}

// Arguments can be seen in the system's process list, so they hold the names of the variables and
// leave the values to the environment. PATH is named although the caller gave none. The names come
// in sorted order, and "--" ends sudo's own options, so that nothing after it is read as one.
TEST(PrivilegedRunnerTest, SudoArgumentsNameTheVariablesAndCarryNoValue) {
    Bench bench;
    auto runner = bench.runner({{"PIP_X_Y", "2"},
                                {"PIP_X", "1"},
                                {"HOMEBREW_GITHUB_API_TOKEN", "ghp_secret"},
                                {"NPM_CONFIG_OTP", "123456"},
                                {"HOMEBREW_SIGNING_PASSPHRASE", "secret words"},
                                {"PIP_INDEX_URL", "https://me:pw@pypi.example/simple"}});
    PrivilegedCommand command{
        "/usr/local/bin/npm", {"update", "-g", "x"}, ManagerKind::npm, {"npm:x"}, "sudo npm update -g x"};
    const std::vector<std::string> expected{
        "--preserve-env=HOMEBREW_GITHUB_API_TOKEN,HOMEBREW_SIGNING_PASSPHRASE,NPM_CONFIG_OTP,PATH,PIP_INDEX_URL,"
        "PIP_X,PIP_X_Y",
        "--",
        "/usr/local/bin/npm",
        "update",
        "-g",
        "x"};
    EXPECT_EQ(runner.sudoArguments(command), expected);
}

TEST(PrivilegedRunnerTest, SudoStreamRunsTheCommandWithTheValuesInItsEnvironmentOnly) {
    Bench bench;
    // sudo's own first argument is "--preserve-env=…", so this fake records the words on one line each call,
    // and the value it was handed through its environment.
    bench.script("fake/sudo", "printf '%s|' \"$@\" \"PIP_X=$PIP_X\" >> " + (bench.dir / "sudo.log").string() +
                                  "; echo >> " + (bench.dir / "sudo.log").string() + "; echo updated");
    auto runner = bench.runner({{"PIP_X", "1"}});
    // One run with a single package and one with two, since the events differ between them.
    for (const auto& ids : std::vector<std::vector<std::string>>{{"npm:x"}, {"npm:x", "npm:y"}}) {
        PrivilegedCommand command{"/usr/local/bin/npm", {"update", "-g"}, ManagerKind::npm, ids, "sudo npm update -g"};
        auto stream = runner.sudoStream(command);
        std::vector<LogEvent> events;
        // The command is shown as a progress event before its output, with the variable names but
        // without the value 1 of PIP_X.
        EXPECT_EQ(privilegedEvents(stream, &events),
                  (std::vector<std::string>{"progress $ sudo --preserve-env=PATH,PIP_X -- /usr/local/bin/npm update -g",
                                            "stdout updated", "exit 0"}));
        for (const auto& event : events) {
            EXPECT_EQ(event.manager, ManagerKind::npm);
            // An event names a package only when the command has exactly one; with two, a line of
            // output cannot be assigned to either.
            EXPECT_EQ(event.packageId, ids.size() == 1 ? std::optional<std::string>("npm:x") : std::nullopt);
        }
    }
    // The fake's printf repeats its format for each word, so each one ends in "|", the value from
    // the environment last. The echo adds the line end, and as both runs append to the log, the
    // line is there twice.
    std::string call = "--preserve-env=PATH,PIP_X|--|/usr/local/bin/npm|update|-g|PIP_X=1|\n";
    EXPECT_EQ(bench.dir.read("sudo.log"), call + call);
}

TEST(PrivilegedRunnerTest, CredentialsAreKnownByNameOrByAddress) {
    // The value "v" says nothing, so here the name alone has to decide.
    for (const char* name : {"NPM_CONFIG_OTP", "HOMEBREW_SIGNING_PASSPHRASE", "PIP_PASSWORD", "X_PASSWD", "GH_TOKEN",
                             "MY_SECRET", "AWS_ACCESS_KEY_ID", "NPM_CONFIG__AUTH", "PIP_CREDENTIAL"})
        EXPECT_TRUE(looksLikeCredential(name, "v")) << name;
    // The same variable name three times, so only the value differs. A user part before "@" is
    // enough even without a password, because tokens are often written there.
    EXPECT_TRUE(looksLikeCredential("PIP_INDEX_URL", "https://ghp_token@host/simple"));
    EXPECT_TRUE(looksLikeCredential("PIP_INDEX_URL", "https://me:pw@host/simple"));
    EXPECT_FALSE(looksLikeCredential("PIP_INDEX_URL", "https://host/simple"));
    EXPECT_FALSE(looksLikeCredential("HOMEBREW_NO_ANALYTICS", "1"));
}

TEST(PrivilegedRunnerTest, ValidateSudoAsksOnceAndReportsFailure) {
    Bench bench;
    FakeProgram sudo(bench.dir / "fake", "sudo");
    // The answer is given as standard output, standard error and exit code. Text on standard error
    // with code 0 still counts as success, and it is passed on to the context's err.
    sudo.otherwise({"", "Sorry, try again.\n", 0});
    auto runner = bench.runner();
    EXPECT_NO_THROW(runner.validateSudo());
    // With -v sudo renews the user's cached login without running a command; in the prompt, sudo
    // itself replaces %u with the name of the invoking user.
    EXPECT_EQ(sudo.calls(), (std::vector<std::vector<std::string>>{{"-v", "-p", "[Brindlewick] Password for %u: "}}));
    EXPECT_EQ(bench.test.err.str(), "Sorry, try again.\n");
    sudo.otherwise({"", "", 1});
    try {
        runner.validateSudo();
        ADD_FAILURE();
    } catch (const PrivilegeError& error) {
        EXPECT_EQ(error.kind(), PrivilegeError::Kind::authenticationFailed);
    }
    // A sudo that cannot be started has to end in a PrivilegeError as well. The path is changed
    // before a new runner is made.
    bench.test.context.tools.sudo = bench.dir / "missing/sudo";
    EXPECT_THROW(bench.runner().validateSudo(), PrivilegeError);
}
