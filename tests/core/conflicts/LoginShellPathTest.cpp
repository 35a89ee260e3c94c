// The login shell's PATH, read from the machine's real zsh, bash and fish started on a temporary home
// folder whose start-up files set PATH, print greetings and even print the marker themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/conflicts/LoginShellPath.hpp"
#include "core/process/ProcessRunner.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;

// The rows fix what is trimmed and what is kept. The line end goes, but spaces inside the value
// stay, so " /a \r\n" gives " /a ". An empty element between two colons is kept, because it has a
// meaning in PATH. A marker with nothing behind it counts as no answer, just like a missing
// marker.
TEST(LoginShellPath, ParseTakesWhatFollowsTheLastMarker) {
    struct Case {
        std::string output;
        std::optional<Strings> path;
    } cases[] = {
        {"__BRINDLEWICK_PATH__/a:/b", Strings{"/a", "/b"}},
        {"hello\n__BRINDLEWICK_PATH__/old\n\x1b[1mhi\n__BRINDLEWICK_PATH__/usr/bin::/bin\n",
         Strings{"/usr/bin", "", "/bin"}},
        {"__BRINDLEWICK_PATH__ /a \r\n", Strings{" /a "}},
        {"__BRINDLEWICK_PATH__\n", std::nullopt},
        {"no marker /a:/b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginShellPath::parse(c.output), c.path) << c.output;
}

namespace {

struct LoginShellTest : ::testing::Test {
    TempDir dir;
    fs::path home = dir / "home";
    // The generous time limit allows for slow start-up files. This PATH belongs to the runner and
    // differs from the request's environmentPath, so a test can tell the two apart.
    ProcessRunner runner{std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, std::chrono::seconds(120)};

    LoginShellPath::Request request(const std::string& shell) const {
        LoginShellPath::Request request;
        request.shell = shell;
        request.home = home.string();
        request.user = "tester";
        // This is what read() falls back on when the shell gives no usable answer. The double
        // colon puts an empty element in the middle, which must survive the split.
        request.environmentPath = "/own/bin::/other";
        return request;
    }
    // The entries the start-up files of the temporary home put before and after the system's PATH.
    static Strings ours(const Strings& path, const std::string& home) {
        // The system's own start-up files may add folders that differ from machine to machine, so
        // only entries beginning with the temporary home are compared. Order and repeats are kept.
        Strings result;
        for (const auto& entry : path)
            if (entry.rfind(home, 0) == 0) result.push_back(entry);
        return result;
    }
};

} // namespace

TEST_F(LoginShellTest, RealZshReadsItsStartUpFilesOnTheTemporaryHome) {
    auto programs = realPrograms({"zsh"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto zsh = &programs["zsh"];
    std::string h = home.string();
    // The greeting prints the marker too. It comes from a start-up file and therefore before the
    // real answer, which is why parse() goes by the last marker.
    dir.write("home/.zprofile", "export PATH=\"$HOME/a:$PATH\"\necho 'Welcome __BRINDLEWICK_PATH__/not/this'\n");
    // .zshrc runs after .zprofile, so it puts a second `a` in front and the other folders at the
    // end. The last entry, env-ok, is added only if USER, LOGNAME and TERM arrived as requested.
    dir.write("home/.zshrc", "PATH=~/a:$PATH\nexport PATH=\"$PATH:${HOME}/gone\"\nexport PATH=\"$PATH:$HOME/file\"\n"
                             "[ \"$USER\" = tester ] && [ \"$LOGNAME\" = tester ] && [ \"$TERM\" = xterm-256color ] && "
                             "PATH=\"$PATH:$HOME/env-ok\"\n");
    auto result = LoginShellPath::read(runner, request(zsh->string()));
    EXPECT_EQ(result.source, "loginShell");
    EXPECT_EQ(result.shell, zsh->string());
    // The repeated `a` and the folders that do not exist are all still there: read() reports PATH
    // as the shell has it and leaves the judging to pathEntries.
    EXPECT_EQ(ours(result.path, h), (Strings{h + "/a", h + "/a", h + "/gone", h + "/file", h + "/env-ok"}));
}

TEST_F(LoginShellTest, RealBashReadsBashProfileButNotZshrc) {
    auto programs = realPrograms({"bash"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto bash = &programs["bash"];
    std::string h = home.string();
    dir.write("home/.bash_profile", "export PATH=\"$HOME/b:$PATH:$HOME/b\"\n");
    // A .zshrc is not read by bash.
    dir.write("home/.zshrc", "export PATH=\"$HOME/zsh-only:$PATH\"\n");
    auto result = LoginShellPath::read(runner, request(bash->string()));
    EXPECT_EQ(result.source, "loginShell");
    // Both places of `b` are kept, and zsh-only is absent.
    EXPECT_EQ(ours(result.path, h), (Strings{h + "/b", h + "/b"}));
}

TEST_F(LoginShellTest, RealFishGetsItsOwnScript) {
    auto programs = realPrograms({"fish"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto fish = &programs["fish"];
    std::string h = home.string();
    // fish holds PATH as a list and not as text joined by colons, so the way of printing it for
    // other shells can't be taken for granted here.
    dir.write("home/.config/fish/config.fish", "set -gx PATH $HOME/f $PATH\n");
    auto result = LoginShellPath::read(runner, request(fish->string()));
    EXPECT_EQ(result.source, "loginShell");
    EXPECT_EQ(ours(result.path, h), (Strings{h + "/f"}));
}

TEST_F(LoginShellTest, AShellThatCannotBeAskedGivesThisProcesssPath) {
    fs::path silent = dir.write("bin/silent", "#!/bin/sh\necho no marker here\nexit 3\n");
    fs::permissions(silent, fs::perms::owner_all);
    // Three ways to get no answer: a program that does not exist, a bare name without a folder,
    // and a shell that runs but prints no marker.
    for (const std::string& shell : {(dir / "missing-shell").string(), std::string("zsh"), silent.string()}) {
        auto result = LoginShellPath::read(runner, request(shell));
        EXPECT_EQ(result.source, "environment") << shell;
        // The result still names the shell that was asked for, even though the PATH is not from
        // it.
        EXPECT_EQ(result.shell, shell);
        EXPECT_EQ(result.path, (Strings{"/own/bin", "", "/other"})) << shell;
    }
    auto unset = request(silent.string());
    unset.environmentPath.reset();
    // Without a PATH variable the result is one empty element, not an empty list, the same as
    // splitting an empty text at its colons.
    EXPECT_EQ(LoginShellPath::read(runner, unset).path, Strings{""});
}

TEST_F(LoginShellTest, TheShellGetsACleanEnvironmentWithExactlyTheFiveVariables) {
    // A fake shell that notes its arguments, prints its environment behind the marker and fails: what it
    // printed still counts.
    fs::path arguments = dir / "arguments";
    // sh sets PWD by itself, so the script filters it out. Sorting makes the order predictable,
    // and turning line ends into semicolons keeps the whole environment in one answer.
    fs::path shell =
        dir.write("bin/fakesh",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + arguments.string() +
                      "\nprintf '__BRINDLEWICK_PATH__%s' \"$(env | grep -v '^PWD=' | sort | tr '\\n' ';')\"\nexit 5\n");
    fs::permissions(shell, fs::perms::owner_all);
    auto result = LoginShellPath::read(runner, request(shell.string()));
    ASSERT_EQ(result.source, "loginShell");
    std::string joined;
    // parse() has split the answer at colons, so the pieces are joined again in case a value
    // contains one.
    for (const auto& piece : result.path) joined += (joined.empty() ? "" : ":") + piece;
    // PATH is not among the five, so the runner's own PATH does not reach the shell and can't be
    // mistaken for one the start-up files set.
    EXPECT_EQ(joined, "HOME=" + home.string() + ";LOGNAME=tester;SHELL=" + shell.string() +
                          ";TERM=xterm-256color;USER=tester;");
    // -l and -i make the shell read its login and its interactive start-up files. The command
    // prints the marker and PATH in one go, so nothing can get between them.
    EXPECT_EQ(dir.read("arguments"), "-l\n-i\n-c\nprintf '__BRINDLEWICK_PATH__%s' \"$PATH\"\n");
}
