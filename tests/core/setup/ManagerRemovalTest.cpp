// Removal plans worked out in a folder tree that imitates a Mac (the plan's root), and the commenting-out of
// start-up lines through the shell-file editor with the real zsh and bash as the parse check.
#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

#include "TestSupport.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/platform/MacOS.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/setup/ManagerRemoval.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Target = ManagerRemoval::Target;
using Line = ManagerRemoval::ShellLine;
using Args = std::vector<std::string>;

namespace {

struct ManagerRemovalTest : ::testing::Test {
    TempDir dir;
    fs::path mac = dir / "mac";
    std::string home = "/Users/ann";

    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }

    fs::path at(const std::string& path) const { return mac.string() + path; }
    void folder(const std::string& path) const { fs::create_directories(at(path)); }
    void file(const std::string& path, const std::string& content = "") const {
        fs::create_directories(at(path).parent_path());
        std::ofstream(at(path)) << content;
    }
    void link(const std::string& path, const std::string& target) const {
        fs::create_directories(at(path).parent_path());
        fs::create_symlink(target, at(path));
    }
    ExecutableLocator locator(const std::string& path = "") const {
        return ExecutableLocator(std::map<std::string, std::string>{{"PATH", path}, {"HOME", home}},
                                 std::vector<std::string>{});
    }
    ManagerRemoval::Plan plan(Target target, const std::string& path = "") const {
        return ManagerRemoval::plan(target, mac.string(), home, locator(path));
    }
};

} // namespace

TEST_F(ManagerRemovalTest, MacPortsIsEverythingItLeftInItsOwnPlaces) {
    folder("/opt/local/bin");
    folder("/Applications/MacPorts");
    // A link whose target is gone is deleted like the rest.
    link("/Library/Tcl/macports1.0", "/nowhere");
    file("/Library/LaunchDaemons/org.macports.rsyncd.plist");
    file("/Library/LaunchDaemons/com.example.agent.plist");
    file("/Library/Receipts/MacPorts-2.10.5.pkg");
    file("/Library/Receipts/Other.pkg");
    folder(home + "/.macports");
    file(home + "/.zprofile", "export PATH=/opt/local/bin:/opt/local/sbin:$PATH\n"
                              "# export PATH=/opt/local/bin\n"
                              "   # /opt/local in an indented comment\n"
                              "if [ -d /opt/local ]; then\n"
                              "  export MANPATH=/opt/local/share/man\n"
                              "fi\n"
                              "export OTHER=/OPT/LOCAL\n");
    file(home + "/.zshrc", "  export PATH=\"/opt/local/bin:$PATH\"  \n"
                           "export A=/opt/local:\\\n"
                           "  /opt/local/sbin\n");

    auto result = plan(Target::port);
    Args system = {"/opt/local", "/Applications/MacPorts", "/Library/Tcl/macports1.0",
                   "/Library/LaunchDaemons/org.macports.rsyncd.plist", "/Library/Receipts/MacPorts-2.10.5.pkg"};
    Args paths = system;
    paths.push_back(home + "/.macports");
    EXPECT_EQ(result.paths, paths);
    ASSERT_EQ(result.commands.size(), 2u);
    // The real rm under sudo is told to stay on the file system of each path, each rm in its own way; the home
    // paths are removed by the tool itself, which does so anyway.
    const std::pair<RemovalCommand::Flavour, Args> flavours[] = {
        {RemovalCommand::Flavour::bsd, {"-rf", "-x", "--"}},
        {RemovalCommand::Flavour::gnu, {"-rf", "--one-file-system", "--"}}};
    for (const auto& [flavour, options] : flavours) {
        auto planned = ManagerRemoval::plan(Target::port, mac.string(), home, locator(), flavour);
        ASSERT_EQ(planned.commands.size(), 2u);
        Args rmSystem = options;
        rmSystem.insert(rmSystem.end(), system.begin(), system.end());
        EXPECT_EQ(planned.commands[0].executable, "/bin/rm");
        EXPECT_EQ(planned.commands[0].arguments, rmSystem) << options[1];
    }
    // Without a flavour, the plan is for the rm of the system it runs on.
    EXPECT_EQ(result.commands[0].arguments[1], platform::isMacOS() ? "-x" : "--one-file-system");
    EXPECT_EQ(result.commands[0].privilege, PrivilegeRequirement::root);
    EXPECT_EQ(result.commands[0].packageIDs, Args{"port"});
    EXPECT_EQ(result.commands[0].title, "Deleting 5 system folders and files of MacPorts");
    EXPECT_EQ(result.commands[1].arguments, (Args{"-rf", "--", home + "/.macports"}));
    EXPECT_EQ(result.commands[1].privilege, PrivilegeRequirement::none);
    EXPECT_EQ(result.commands[1].title, "Deleting the files of MacPorts in your home folder");
    // Only whole statements at the top level: not the line in the if block, not the continued one.
    EXPECT_EQ(result.shellLines,
              (std::vector<Line>{{"~/.zprofile", 1, "export PATH=/opt/local/bin:/opt/local/sbin:$PATH"},
                                 {"~/.zshrc", 1, "  export PATH=\"/opt/local/bin:$PATH\"  "}}));
    EXPECT_FALSE(result.notInstalled());
    std::unordered_set<Line, ManagerRemoval::ShellLineHash> distinct(result.shellLines.begin(),
                                                                     result.shellLines.end());
    distinct.insert(result.shellLines.front());
    EXPECT_EQ(distinct.size(), 2u);

    // MacPorts gone, a PATH line left: no command, the line, not "not installed".
    fs::remove_all(mac);
    file(home + "/.zprofile", "export PATH=/opt/local/bin:$PATH\n");
    auto leftover = plan(Target::port);
    EXPECT_TRUE(leftover.commands.empty());
    EXPECT_TRUE(leftover.paths.empty());
    EXPECT_EQ(leftover.shellLines.size(), 1u);
    EXPECT_FALSE(leftover.notInstalled());
}

TEST_F(ManagerRemovalTest, IntelHomebrewOnlyBesideTheNativeOneAndOnlyItsOwnLinks) {
    folder("/usr/local/Homebrew");
    folder("/usr/local/Cellar/wget/1.0/bin");
    file(home + "/.zprofile", "eval \"$(/usr/local/bin/brew shellenv)\"\n");
    // Homebrew only under /usr/local: nothing to remove, whatever the start-up files say.
    auto alone = plan(Target::brewIntel);
    EXPECT_TRUE(alone.notInstalled());
    EXPECT_TRUE(alone.paths.empty());
    EXPECT_TRUE(alone.shellLines.empty());

    file("/opt/homebrew/bin/brew");
    link("/usr/local/bin/wget", "../Cellar/wget/1.0/bin/wget");
    link("/usr/local/bin/app", "/Applications/App.app/Contents/MacOS/app");
    file("/usr/local/bin/tool");
    link("/usr/local/share/man/man1", "../../Cellar/x/man1");
    link("/usr/local/share/zsh", "../Homebrew/share/zsh");
    // /usr/local/var leads out of /usr/local: its "homebrew" folder is not Homebrew's to delete.
    folder("/elsewhere/homebrew");
    link("/usr/local/var", mac.string() + "/elsewhere");
    auto result = plan(Target::brewIntel);
    Args expected = {"/usr/local/Homebrew", "/usr/local/Cellar", "/usr/local/bin/wget", "/usr/local/share/zsh"};
    EXPECT_EQ(result.paths, expected);
    ASSERT_EQ(result.commands.size(), 1u);
    EXPECT_EQ(result.commands[0].manager, ManagerKind::brew);
    EXPECT_EQ(result.commands[0].packageIDs, Args{"brew-intel"});
    EXPECT_EQ(result.commands[0].title, "Deleting 4 system folders and files of Homebrew for Intel (/usr/local)");
    EXPECT_EQ(result.shellLines, (std::vector<Line>{{"~/.zprofile", 1, "eval \"$(/usr/local/bin/brew shellenv)\""}}));

    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(ManagerRemoval::title(Target::brewIntel), "Homebrew für Intel (/usr/local)");
    EXPECT_EQ(plan(Target::brewIntel).commands[0].title,
              "Lösche 4 Systemordner und -dateien von Homebrew für Intel (/usr/local)");
}

TEST_F(ManagerRemovalTest, PipxRunsItsOwnUninstallThenDeletesOnlyBelowTheHomeFolder) {
    // pipx as Homebrew installs it: a link into its Cellar folder.
    fs::path cellar = dir / "Cellar/pipx/1.7.1/bin/pipx";
    fs::create_directories(cellar.parent_path());
    std::ofstream(cellar) << "#!/bin/sh\n";
    fs::permissions(cellar, fs::perms::owner_all);
    fs::create_directories(dir / "bin");
    fs::create_symlink(cellar, dir / "bin/pipx");
    folder(home + "/.local/pipx/venvs");
    folder(home + "/Library/Logs/pipx");
    file(home + "/.zshrc", "export PATH=\"$HOME/.local/bin:$PATH\"\neval \"$(register-python-argcomplete pipx)\"\n");

    auto result = plan(Target::pipx, (dir / "bin").string());
    ASSERT_EQ(result.commands.size(), 2u) << "brew is not found: only pipx's own command";
    EXPECT_EQ(result.commands[0].executable, dir / "bin/pipx");
    EXPECT_EQ(result.commands[0].arguments, Args{"uninstall-all"});
    EXPECT_EQ(result.commands[0].title, "Removing all pipx programs");
    EXPECT_EQ(result.commands[1].arguments, (Args{"-rf", "--", home + "/.local/pipx", home + "/Library/Logs/pipx"}));
    EXPECT_EQ(result.commands[1].privilege, PrivilegeRequirement::none);
    EXPECT_EQ(result.shellLines, (std::vector<Line>{{"~/.zshrc", 2, "eval \"$(register-python-argcomplete pipx)\""}}));

    std::ofstream(dir / "bin/brew") << "#!/bin/sh\n";
    fs::permissions(dir / "bin/brew", fs::perms::owner_all);
    auto withBrew = plan(Target::pipx, (dir / "bin").string());
    ASSERT_EQ(withBrew.commands.size(), 3u);
    EXPECT_EQ(withBrew.commands[1].executable, dir / "bin/brew");
    EXPECT_EQ(withBrew.commands[1].arguments, (Args{"uninstall", "--formula", "pipx"}));
    EXPECT_EQ(withBrew.commands[1].title, "Uninstalling pipx (Homebrew)");

    // ~/.local leading out of the home folder: pipx's folder behind it is not deleted.
    fs::remove_all(at(home + "/.local"));
    folder("/other/pipx");
    link(home + "/.local", mac.string() + "/other");
    EXPECT_EQ(plan(Target::pipx, (dir / "bin").string()).paths, Args{home + "/Library/Logs/pipx"});

    // Without pipx on the search path there is nothing to remove, start-up lines included.
    auto gone = plan(Target::pipx);
    EXPECT_TRUE(gone.notInstalled());
    EXPECT_TRUE(gone.paths.empty());
}

// Many paths go into one root command, each with the file the plan saw, which the executor compares with
// what is there when it runs. A folder of an allowed prefix that leads elsewhere contributes nothing.
TEST_F(ManagerRemovalTest, ManyPathsAndAllowedPrefixesOnly) {
    for (int i = 0; i < 30; ++i) file("/Library/Receipts/MacPorts-" + std::to_string(i) + ".bom");
    auto many = plan(Target::port);
    EXPECT_EQ(many.paths.size(), 30u);
    ASSERT_EQ(many.commands.size(), 1u);
    EXPECT_EQ(many.commands[0].privilege, PrivilegeRequirement::root);
    ASSERT_EQ(many.commands[0].actsOn.size(), 30u);
    for (std::size_t index = 0; index < 30; ++index) {
        EXPECT_EQ(many.commands[0].actsOn[index].path, many.paths[index]);
        EXPECT_EQ(many.commands[0].actsOn[index].identity, ActedPath::observed(at(many.paths[index])).identity);
        EXPECT_TRUE(many.commands[0].actsOn[index].identity);
    }

    fs::remove_all(at("/Library/Receipts"));
    file("/elsewhere/MacPorts-1.bom");
    link("/Library/Receipts", mac.string() + "/elsewhere");
    EXPECT_TRUE(plan(Target::port).paths.empty());
    EXPECT_EQ(ManagerRemoval::fromRawValue("brew-intel"), Target::brewIntel);
    EXPECT_EQ(ManagerRemoval::fromRawValue("brew"), std::nullopt);
}

TEST_F(ManagerRemovalTest, CommentsOutLinesAndUndoesAnEditThatBreaksTheFile) {
    fs::path realHome = dir / "home";
    fs::create_directories(realHome);
    std::string zshrc = "export A=1\nexport PATH=/opt/local/bin:$PATH\n";
    // bash cannot read this file to its end: whatever is commented out, it does not parse afterwards.
    std::string bashrc = "export PATH=/opt/local/bin:$PATH\necho \"unterminated\n";
    std::string profile = "if [ -d /opt/local ]; then\n  export PATH=/opt/local/bin:$PATH\n  export B=2\nfi\n";
    std::ofstream(realHome / ".zshrc") << zshrc;
    std::ofstream(realHome / ".bashrc") << bashrc;
    std::ofstream(realHome / ".profile") << profile;
    ShellFileEditor editor(dir / "config", realHome.string());
    editor.isWritable = [](const fs::path&) { return true; };
    // The real shells parse the edited files.
    auto check = ManagerRemoval::shellSyntaxCheck(
        ExecutableLocator(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, std::vector<std::string>{}));

    std::vector<Line> lines = {{"~/.zshrc", 2, "export PATH=/opt/local/bin:$PATH"},
                               {"~/.bashrc", 1, "export PATH=/opt/local/bin:$PATH"},
                               {"~/.zshrc", 1, "export B=changed"},
                               {"~/.profile", 2, "  export PATH=/opt/local/bin:$PATH"}};
    auto results = ManagerRemoval::commentOut(lines, "MacPorts removed", editor, check);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].error, std::nullopt);
    ASSERT_TRUE(results[1].error);
    EXPECT_TRUE(text::startsWith(*results[1].error, "Commenting out ~/.bashrc:1 would break the file ("))
        << *results[1].error;
    EXPECT_TRUE(text::endsWith(*results[1].error, ") – the change was undone.")) << *results[1].error;
    ASSERT_TRUE(results[2].error);
    EXPECT_EQ(*results[2].error, "~/.zshrc line 1 has changed since the check – check again.");
    // A line inside a block (the file changed since the plan) is never touched, even though commenting it
    // out would still parse.
    EXPECT_EQ(results[3].error, "~/.profile:2 is no longer a statement of its own – left as it is.");

    std::string edited = dir.read("home/.zshrc");
    EXPECT_TRUE(text::startsWith(edited, "export A=1\n# [Brindlewick ")) << edited;
    EXPECT_TRUE(text::endsWith(edited, "] export PATH=/opt/local/bin:$PATH\n")) << edited;
    EXPECT_EQ(dir.read("home/.bashrc"), bashrc);
    EXPECT_EQ(dir.read("home/.profile"), profile);
    auto history = editor.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].fixId, "remove:~/.zshrc:2");
    EXPECT_EQ(history[0].title, "MacPorts removed");

    // A shell that cannot be found is a failed check: the edit is taken back.
    std::ofstream(realHome / ".zprofile") << "export PATH=/opt/local/bin:$PATH\n";
    auto unchecked = ManagerRemoval::commentOut(
        {{"~/.zprofile", 1, "export PATH=/opt/local/bin:$PATH"}}, "MacPorts removed", editor,
        ManagerRemoval::shellSyntaxCheck(ExecutableLocator(
            std::map<std::string, std::string>{{"PATH", (dir / "none").string()}}, std::vector<std::string>{})));
    ASSERT_TRUE(unchecked[0].error);
    EXPECT_EQ(*unchecked[0].error, "Commenting out ~/.zprofile:1 would break the file (zsh was not found to check "
                                   "~/.zprofile.) – the change was undone.");
    EXPECT_EQ(dir.read("home/.zprofile"), "export PATH=/opt/local/bin:$PATH\n");
    EXPECT_EQ(editor.history().size(), 1u);
}
