// The fix catalogue on hand-made reports: which lines count as only setting PATH, which fixes each finding
// gets, their ids, keys, texts and commands, the merging of fixes with one id, and the two safety rules (a
// repeat is removed only from files the login shell reads; a Python version reaches a command only when it
// is one).
#include <gtest/gtest.h>

#include "core/conflicts/ConflictFixes.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using Fix = ConflictReport::Fix;
using Strings = std::vector<std::string>;

namespace {

// The home folder for the whole file: a folder below it appears as "~/…" in the texts and matches
// "~", "$HOME" and "${HOME}" in shell lines.
const std::string home = "/Users/me";

// Titles and details depend on a language setting shared by the whole process. It is fixed to
// English before each test and cleared afterwards, so a test that switches to German can't affect
// the next one.
struct ConflictFixesTest : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// Positions count from 1, and duplicateOf holds the position of the first entry with the same
// folder.
ConflictReport::PathEntry entry(std::int64_t position, std::string directory, Strings definedIn,
                                std::optional<std::int64_t> duplicateOf = std::nullopt, bool exists = true,
                                bool isDirectory = true) {
    // Worked out before the directory is moved into the result, as it would be empty or
    // unspecified afterwards. This is a prefix test, so "/usr/bin/gone" counts as a system folder
    // too.
    bool system = directory.rfind("/usr/bin", 0) == 0;
    return {position, std::move(directory), exists, isDirectory, duplicateOf, std::move(definedIn), system};
}

ConflictReport report(const std::string& shell) {
    ConflictReport report;
    report.shell = shell;
    report.pathSource = "loginShell";
    return report;
}

ConflictReport::Provider copy(std::string path, std::string owner, std::optional<std::string> packageId = std::nullopt,
                              bool isSystem = false, std::string target = "") {
    // Without a target the copy stands for a plain file that resolves to itself. The path has to
    // be copied here, before the return moves it away.
    if (target.empty()) target = path;
    return {std::move(path), std::move(target), std::move(owner), std::move(packageId), isSystem};
}

ConflictReport::CommandConflict conflict(std::string command, ConflictReport::Provider winner,
                                         std::vector<ConflictReport::Provider> shadowed) {
    return {std::move(command), ConflictReport::CommandConflict::Kind::installations, std::move(winner),
            std::move(shadowed)};
}

// The order is kept, so comparing these lists also checks the order in which fixes are offered.
Strings ids(const std::vector<Fix>& fixes) {
    Strings result;
    for (const auto& fix : fixes) result.push_back(fix.id);
    return result;
}

// The pointer refers into the given vector and is valid only as long as that vector lives; nullptr
// means there is no such fix.
const Fix* find(const std::vector<Fix>& fixes, const std::string& id) {
    for (const auto& fix : fixes)
        if (fix.id == id) return &fix;
    return nullptr;
}

} // namespace

TEST(ConflictFixes, LinesThatOnlySetPath) {
    // A line is simple when it is a single assignment, with or without export, that joins exactly
    // this folder to one reference to PATH. Quotes, a final slash and the spellings of home make
    // no difference. A line with no PATH reference or two, another folder, a trailing comment, a
    // condition, typeset or a second command is refused, since commenting it out would do more
    // than remove the folder. The last row shows that a folder must match whole: "binx" is not
    // "bin".
    struct Case {
        std::string line, folder;
        bool simple;
    } cases[] = {
        {"export PATH=/opt/local/bin:$PATH", "/opt/local/bin", true},
        {"PATH=\"${PATH}:/opt/local/bin\"", "/opt/local/bin", true},
        {"  export   PATH='/opt/local/bin/':$PATH", "/opt/local/bin", true},
        {"export PATH=\"${HOME}/bin:$PATH\"", "/Users/me/bin", true},
        {"PATH=~/bin:$PATH", "/Users/me/bin", true},
        {"PATH=$HOME/bin:$PATH", "/Users/me/bin", true},
        {"PATH=/opt/local/bin", "/opt/local/bin", false},
        {"PATH=/usr/bin:/opt/local/bin:$PATH", "/opt/local/bin", false},
        {"PATH=$PATH:$PATH:/opt/local/bin", "/opt/local/bin", false},
        {"export PATH=/opt/local/bin:$PATH # MacPorts", "/opt/local/bin", false},
        {"[ -d /opt/local/bin ] && export PATH=/opt/local/bin:$PATH", "/opt/local/bin", false},
        {"typeset -x PATH=/opt/local/bin:$PATH", "/opt/local/bin", false},
        {"export PATH=/opt/local/bin:$PATH; export X=1", "/opt/local/bin", false},
        {"PATH=$(brew --prefix)/bin:$PATH", "/opt/local/bin", false},
        {"PATH=/opt/local/binx:$PATH", "/opt/local/bin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ConflictFixes::isSimplePathLine(c.line, c.folder, home), c.simple) << c.line;
}

TEST(ConflictFixes, ParseLocation) {
    using Result = std::pair<std::string, std::optional<std::int64_t>>;
    EXPECT_EQ(ConflictFixes::parseLocation("~/.zshrc:12"), (Result{"~/.zshrc", 12}));
    EXPECT_EQ(ConflictFixes::parseLocation("/etc/paths.d/tool"), (Result{"/etc/paths.d/tool", std::nullopt}));
    // A colon with no number after it belongs to the path, so the text stays whole and there is no
    // line.
    EXPECT_EQ(ConflictFixes::parseLocation("~/.zshrc:"), (Result{"~/.zshrc:", std::nullopt}));
    EXPECT_EQ(ConflictFixes::parseLocation("~/.zshrc:x"), (Result{"~/.zshrc:x", std::nullopt}));
    // The split is at the last colon, so a path may contain colons itself.
    EXPECT_EQ(ConflictFixes::parseLocation("~/a:b:3"), (Result{"~/a:b", 3}));
}

TEST_F(ConflictFixesTest, ARepeatedFolderKeepsTheLineOfTheEarliestFile) {
    auto r = report("/bin/zsh");
    // The locations name ~/.zshrc first on purpose. A zsh login shell reads ~/.zprofile before it,
    // so the line kept is the one in ~/.zprofile, whatever the order of this list.
    r.path = {entry(1, "/Users/me/.local/bin", {"~/.zshrc:20", "~/.zprofile:3"}), entry(2, "/usr/bin", {}),
              entry(3, "/Users/me/.local/bin", {"~/.zshrc:20", "~/.zprofile:3"}, 1)};
    std::string zshrc(19, '\n');
    std::vector<ShellFile> files{{"~/.zprofile", "\n\nexport PATH=\"$HOME/.local/bin:$PATH\"\n"},
                                 {"~/.zshrc", zshrc + "PATH=~/.local/bin:$PATH\n"}};
    auto fixes = ConflictFixes::fixes(r, files, home);
    ASSERT_EQ(ids(fixes), (Strings{"comment:~/.zshrc:20", "dedupe-path"}));
    const Fix& fix = fixes[0];
    EXPECT_TRUE(fix.recommended);
    EXPECT_EQ(fix.kind, Fix::Kind::commentLine);
    // The number is the position of the repeated entry, not of the first one.
    EXPECT_EQ(fix.resolves, Strings{"path:3"});
    EXPECT_EQ(fix.title, "Remove the repeated ~/.local/bin (~/.zshrc line 20)");
    EXPECT_EQ(fix.detail, "~/.zprofile line 3 already adds it; this line adds it a second time.");
    EXPECT_EQ(fix.file, "~/.zshrc");
    EXPECT_EQ(fix.line, 20);
    EXPECT_EQ(fix.lineText, "PATH=~/.local/bin:$PATH");
    EXPECT_FALSE(fix.runnable);
    // Every repeat covered: zsh's own de-duplication is offered but not recommended.
    EXPECT_FALSE(fixes[1].recommended);
    EXPECT_EQ(fixes[1].text, "typeset -U path PATH");
    EXPECT_EQ(fixes[1].file, "~/.zshrc");

    // The language is read while the fixes are built, so they have to be built again.
    L10n::setOverride(AppLanguage::de);
    auto german = ConflictFixes::fixes(r, files, home);
    EXPECT_EQ(german[0].title, "Doppeltes ~/.local/bin entfernen (~/.zshrc Zeile 20)");
    EXPECT_EQ(german[0].detail, "~/.zprofile Zeile 3 fügt es schon hinzu; diese Zeile ein zweites Mal.");
}

TEST_F(ConflictFixesTest, ARepeatIsRemovedOnlyFromFilesTheLoginShellReads) {
    // The same folder in ~/.zshrc and twice in ~/.bash_profile: each shell only gets a fix in its own files.
    Strings places{"~/.zshrc:1", "~/.bash_profile:1", "~/.bash_profile:2"};
    std::vector<ShellFile> files{{"~/.zshrc", "PATH=/opt/x:$PATH\n"},
                                 {"~/.bash_profile", "PATH=/opt/x:$PATH\nexport PATH=\"/opt/x:$PATH\"\n"}};
    auto zsh = report("/bin/zsh");
    zsh.path = {entry(1, "/opt/x", places), entry(2, "/opt/x", places, 1)};
    auto zshFixes = ConflictFixes::fixes(zsh, files, home);
    EXPECT_EQ(ids(zshFixes), Strings{"dedupe-path"}) << "one zsh line only: nothing of bash's is commented out";
    // No line could be commented out here, so the repeat is still open and zsh's own
    // de-duplication becomes the recommended fix.
    EXPECT_TRUE(zshFixes[0].recommended);

    auto bash = zsh;
    bash.shell = "/bin/bash";
    // Bash gets no typeset fix. Of its two lines the first is kept and the second offered for
    // removal; the ~/.zshrc line plays no part.
    EXPECT_EQ(ids(ConflictFixes::fixes(bash, files, home)), Strings{"comment:~/.bash_profile:2"});

    // ~/.bashrc counts for bash only when ~/.bash_profile mentions it.
    std::vector<ShellFile> sourced{{"~/.bash_profile", "PATH=/opt/x:$PATH\n[ -f ~/.bashrc ] && . ~/.bashrc\n"},
                                   {"~/.bashrc", "PATH=/opt/x:$PATH\n"}};
    bash.path = {entry(1, "/opt/x", {"~/.bash_profile:1", "~/.bashrc:1"}),
                 entry(2, "/opt/x", {"~/.bash_profile:1", "~/.bashrc:1"}, 1)};
    EXPECT_EQ(ids(ConflictFixes::fixes(bash, sourced, home)), Strings{"comment:~/.bashrc:1"});
    // With the mention inside a comment, ~/.bashrc no longer counts as read. That leaves a single
    // line that adds the folder, so there is nothing to remove.
    sourced[0].text = "PATH=/opt/x:$PATH\n# . ~/.bashrc\n";
    EXPECT_TRUE(ConflictFixes::fixes(bash, sourced, home).empty());
}

TEST_F(ConflictFixesTest, DedupePathOnlyUnderZshWithoutTypesetAndWithRepeats) {
    // The shell need not lie in /bin to be taken for zsh. The entries name no location, so no line
    // can be commented out and only dedupe-path is left.
    auto r = report("/usr/local/bin/zsh");
    r.path = {entry(1, "/a", {}), entry(2, "/a", {}, 1)};
    EXPECT_EQ(ids(ConflictFixes::fixes(r, {}, home)), Strings{"dedupe-path"});
    // The setting is recognised behind another command on the line and with further names after
    // it.
    EXPECT_TRUE(ConflictFixes::fixes(r, {{"~/.zshrc", "x; typeset -U path PATH fpath"}}, home).empty());
    for (const char* shell : {"/bin/bash", "/usr/bin/fish", "/bin/sh"}) {
        r.shell = shell;
        EXPECT_TRUE(ConflictFixes::fixes(r, {}, home).empty()) << shell;
    }
    r.shell = "/bin/zsh";
    // Without a repeated folder there is nothing to de-duplicate, even under zsh.
    r.path = {entry(1, "/a", {})};
    EXPECT_TRUE(ConflictFixes::fixes(r, {}, home).empty());
}

TEST_F(ConflictFixesTest, BrokenEntries) {
    auto r = report("/bin/zsh");
    // Each entry leads to another outcome: a simple line is commented out, a paths.d file holding
    // nothing else is deleted, one with other folders is edited, and a line with a second command
    // is opened in an editor. The third exists but is no folder, which also counts as broken. The
    // fifth, a system folder placed in /etc/paths, gets no fix.
    r.path = {entry(1, "/gone", {"~/.zshrc:1"}, std::nullopt, false, false),
              entry(2, "/tool", {"/etc/paths.d/tool"}, std::nullopt, false, false),
              entry(3, "/shared", {"/etc/paths.d/shared"}, std::nullopt, true, false),
              entry(4, "/other", {"~/.zshrc:2"}, std::nullopt, false, false),
              entry(5, "/usr/bin/gone", {"/etc/paths:1"}, std::nullopt, false, false)};
    std::vector<ShellFile> files{{"~/.zshrc", "PATH=/gone:$PATH\nexport PATH=/other:$PATH; export X=1\n"},
                                 {"/etc/paths.d/tool", "  /tool \n\n"},
                                 {"/etc/paths.d/shared", "/shared\n/elsewhere\n"}};
    auto fixes = ConflictFixes::fixes(r, files, home);
    EXPECT_EQ(ids(fixes), (Strings{"comment:~/.zshrc:1", "manual:etc:/etc/paths.d/tool",
                                   "manual:etc:/etc/paths.d/shared", "manual:edit:~/.zshrc:2"}));
    EXPECT_EQ(fixes[0].title, "Remove the broken entry from ~/.zshrc (line 1)");
    EXPECT_EQ(fixes[0].detail, "/gone does not exist – the line has no effect.");
    EXPECT_EQ(fixes[1].commands, Strings{"sudo rm '/etc/paths.d/tool'"});
    EXPECT_TRUE(fixes[1].runnable);
    EXPECT_EQ(fixes[1].detail, "An installer left this file behind; it only adds /tool, which does not exist. Removing "
                               "it needs your administrator password.");
    EXPECT_EQ(fixes[2].commands, Strings{"sudo nano '/etc/paths.d/shared'"});
    EXPECT_FALSE(fixes[2].runnable);
    EXPECT_EQ(fixes[2].detail, "This system file adds /shared among other folders – remove only that line.");
    EXPECT_EQ(fixes[3].commands, Strings{"open -e ~/.zshrc"});
    EXPECT_TRUE(fixes[3].runnable);
    // This is the position of the entry in PATH, not the line number in the file, which is 2.
    EXPECT_EQ(fixes[3].resolves, Strings{"path:4"});
}

TEST_F(ConflictFixesTest, HiddenPackagesAndFolders) {
    auto r = report("/bin/zsh");
    r.path = {entry(1, "/opt/homebrew/bin", {}), entry(2, "/usr/bin", {}),
              entry(3, "/opt/local/bin", {"~/.zprofile:1"})};
    std::vector<ShellFile> files{{"~/.zprofile", "export PATH=$PATH:/opt/local/bin\n"}};
    // The first two conflicts hide Homebrew packages. The last two hide MacPorts copies in one
    // folder behind macOS, so their fixes must merge. The hidden macOS copy of go gets no fix.
    r.conflicts = {
        conflict("node", copy("/opt/homebrew/bin/node", "Homebrew node 22", "brew:node"),
                 {copy("/opt/homebrew/opt/node@20/bin/node", "Homebrew node@20 20.1", "brew:node@20")}),
        conflict("go", copy("/opt/homebrew/bin/go", "Homebrew go 1.22", "brew:go"),
                 {copy("/opt/homebrew/x/go", "Homebrew node 20", "brew:node"),
                  copy("/usr/bin/go", "macOS", std::nullopt, true)}),
        conflict("rsync", copy("/usr/bin/rsync", "macOS", std::nullopt, true),
                 {copy("/opt/local/bin/rsync", "MacPorts")}),
        conflict("tar", copy("/usr/bin/tar", "macOS", std::nullopt, true), {copy("/opt/local/bin/tar", "MacPorts")}),
    };
    auto fixes = ConflictFixes::fixes(r, files, home);
    // The link fix appears for node@20 but not for the hidden copy of go that belongs to
    // brew:node.
    EXPECT_EQ(ids(fixes), (Strings{"uninstall:brew:node@20", "uninstall:brew:node", "prefer:/opt/local/bin",
                                   "link:brew:node@20", "comment:~/.zprofile:1"}));
    EXPECT_EQ(fixes[0].title, "Uninstall the hidden Homebrew node@20 20.1");
    EXPECT_EQ(fixes[0].detail, "It never runs because Homebrew node 22 comes first in PATH. The uninstall "
                               "dialog checks what depends on it.");
    EXPECT_EQ(fixes[0].packageId, "brew:node@20");
    const Fix* prefer = find(fixes, "prefer:/opt/local/bin");
    EXPECT_EQ(prefer->resolves, (Strings{"command:rsync", "command:tar"}));
    // The folder is in single quotes so that the shell takes it literally, while "$PATH" is in
    // double quotes so that it still expands.
    EXPECT_EQ(prefer->text, "export PATH='/opt/local/bin':\"$PATH\"");
    EXPECT_EQ(prefer->file, "~/.zshrc");
    EXPECT_EQ(prefer->title, "Use MacPorts instead (put /opt/local/bin first)");
    const Fix* comment = find(fixes, "comment:~/.zprofile:1");
    EXPECT_EQ(comment->resolves, (Strings{"command:rsync", "command:tar"}));
    // The merged fix resolves both commands but keeps the wording of the first finding, so only
    // rsync is named.
    EXPECT_EQ(comment->detail, "Affects every command in that folder, not only rsync.");
    EXPECT_FALSE(comment->recommended);

    r.shell = "/usr/bin/fish";
    // The fix is an export line in zsh syntax, and fish gets none. The list is a temporary, which
    // is fine because the pointer is only compared within this statement.
    EXPECT_EQ(find(ConflictFixes::fixes(r, files, home), "prefer:/opt/local/bin"), nullptr);

    // A folder whose name holds a line break or an escape sequence is never written into a start-up file.
    r.shell = "/bin/zsh";
    for (const std::string& folder : {std::string("/opt/x\nrm -rf ~"), std::string("/opt/\x1b[2Jx")}) {
        // The folder is taken from the path of the hidden copy, so the odd characters arrive by
        // way of the provider and not from PATH.
        r.conflicts = {conflict("t", copy("/usr/bin/t", "macOS", std::nullopt, true), {copy(folder + "/t", "X")})};
        EXPECT_TRUE(ConflictFixes::fixes(r, {}, home).empty()) << folder;
    }
}

TEST_F(ConflictFixesTest, PythonFromTheFrameworkInstaller) {
    auto r = report("/bin/zsh");
    r.path = {entry(1, "/opt/homebrew/bin", {}), entry(2, "/usr/local/bin", {"~/.zprofile:2"})};
    std::vector<ShellFile> files{{"~/.zprofile", "# Python\nexport PATH=\"$PATH:/usr/local/bin\"\n"}};
    // The command lies in /usr/local/bin, but its target inside the framework names the version.
    // The removal fix takes its version from such a copy.
    auto framework = [](const std::string& command, const std::string& version) {
        return copy("/usr/local/bin/" + command, "python.org Python " + version, std::nullopt, false,
                    "/Library/Frameworks/Python.framework/Versions/" + version + "/bin/" + command);
    };
    r.conflicts = {conflict("pip3", copy("/opt/homebrew/bin/pip3", "Homebrew python@3.13 3.13.1", "brew:python@3.13"),
                            {framework("pip3", "3.12")}),
                   conflict("python3",
                            copy("/opt/homebrew/bin/python3", "Homebrew python@3.13 3.13.1", "brew:python@3.13"),
                            {framework("python3", "3.12")})};
    auto fixes = ConflictFixes::fixes(r, files, home);
    EXPECT_EQ(ids(fixes), (Strings{"comment:~/.zprofile:2", "manual:python.org:3.12", "prefer:/usr/local/bin"}));
    EXPECT_EQ(fixes[0].title, "Take python.org Python 3.12 out of PATH (~/.zprofile line 2)");
    const Fix& removal = fixes[1];
    // Both commands come from version 3.12, so they share one removal fix.
    EXPECT_EQ(removal.resolves, (Strings{"command:pip3", "command:python3"}));
    EXPECT_FALSE(removal.recommended);
    EXPECT_TRUE(removal.runnable);
    // The links go first, then the version's folder, its application folder and the installer
    // receipts. The last command runs as one sh -c argument, so the whole pipeline has
    // administrator rights. Inside it, '\'' closes the single quote, adds a literal one and opens
    // it again. The escaped dots and the final $ make the pattern match 3.12 but not 3.120.
    EXPECT_EQ(
        removal.commands,
        (Strings{"sudo find /usr/local/bin -lname '*/Python.framework/Versions/3.12/*' -delete",
                 "sudo rm -rf '/Library/Frameworks/Python.framework/Versions/3.12'",
                 "sudo rm -rf '/Applications/Python 3.12'",
                 "sudo sh -c 'pkgutil --pkgs | grep '\\''^org\\.python\\.Python\\..*-3\\.12$'\\'' | while read -r "
                 "receipt; do pkgutil --forget \"$receipt\"; done'"}));

    // A version folder that is no version never reaches a command: the copy is treated like any other.
    for (std::string odd : {"Current", "3.12'; rm -rf ~; '", "3..12", "3.12.", ""}) {
        r.conflicts = {conflict("python3", copy("/opt/homebrew/bin/python3", "Homebrew python", "brew:python@3.13"),
                                {framework("python3", odd)})};
        auto oddFixes = ConflictFixes::fixes(r, files, home);
        // Only the removal fix disappears; taking the folder out of PATH and preferring it are
        // still offered.
        EXPECT_EQ(ids(oddFixes), (Strings{"comment:~/.zprofile:2", "prefer:/usr/local/bin"})) << odd;
    }
}

TEST_F(ConflictFixesTest, DuplicatesAndMerging) {
    auto r = report("/bin/zsh");
    // One npm package hides behind both commands and is also listed as a duplicate below, so three
    // findings lead to the same uninstall id.
    r.conflicts = {conflict("a", copy("/x/a", "X"), {copy("/y/a", "npm tool", "npm:tool")}),
                   conflict("b", copy("/x/b", "X"), {copy("/y/b", "npm tool", "npm:tool")})};
    r.duplicates = {{"tool", {{"brew:tool", ManagerKind::brew, "1"}, {"npm:tool", ManagerKind::npm, "2"}}}};
    auto fixes = ConflictFixes::fixes(r, {}, home);
    // The merged fix stays where its id first appeared, and the duplicate adds only the brew:tool
    // fix at the end.
    EXPECT_EQ(ids(fixes), (Strings{"uninstall:npm:tool", "prefer:/y", "uninstall:brew:tool"}));
    EXPECT_EQ(fixes[0].resolves, (Strings{"command:a", "command:b", "duplicate:tool"}));
    // The title of the first finding stays; the later duplicate adds to what the fix resolves but
    // does not reword it.
    EXPECT_EQ(fixes[0].title, "Uninstall the hidden npm tool");
    EXPECT_EQ(fixes[2].title, "Keep the others, uninstall brew:tool");
    EXPECT_EQ(fixes[2].detail, "tool is installed with Homebrew and npm (global). One copy is enough.");
}
