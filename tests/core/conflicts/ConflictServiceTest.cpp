// The PATH half and the command half of the conflicts analysis on small trees in a temporary folder: where
// each PATH folder is added, the entries' problems, the owners of command copies, the conflicts between
// copies, and the software installed through several managers.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.hpp"
#include "core/conflicts/ConflictService.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Strings = std::vector<std::string>;
using Kind = ConflictReport::CommandConflict::Kind;

namespace {

// An empty name becomes nullopt, so normalizedName has only the identifier to work with. The
// version is fixed at "1.0", which is the version the expected duplicate members carry further
// down.
ManagedPackage package(ManagerKind manager, const std::string& identifier, const std::string& name = "",
                       ManagedPackage::InstallReason reason = ManagedPackage::InstallReason::explicit_,
                       std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(manager, identifier, name.empty() ? std::optional<std::string>() : name, "1.0", std::nullopt,
                          false, ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::move(metadata));
}

// Gives the owner read, write and execute rights. Without the execute bit conflicts() would not
// count the file as a command, as the `plain` files below show. The script body is never run.
fs::path executable(const TempDir& dir, const fs::path& relative) {
    fs::path path = dir.write(relative, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace

TEST(ConflictService, SystemFolders) {
    // Matching goes by whole path components: /usr/bin covers itself and /usr/bin/x. /System/ is
    // written with its slash here because the bare /System is expected to fail in the next loop.
    for (const char* path : {"/usr/bin", "/usr/bin/x", "/bin", "/System/", "/System/Library/x", "/usr/libexec/a",
                             "/Library/Apple/usr/bin", "/Library/Developer/CommandLineTools/usr/bin/git"})
        EXPECT_TRUE(ConflictService::isSystemPath(path)) << path;
    // Near misses: /usr/binx and /sbinx merely begin with the letters of a system folder,
    // /usr/local/bin lies under /usr but belongs to the user's own software, and the empty path
    // matches nothing.
    for (const char* path : {"/usr/binx", "/usr/local/bin", "/System", "/sbinx", "/Library/Applex", ""})
        EXPECT_FALSE(ConflictService::isSystemPath(path)) << path;
}

TEST(ConflictService, DefinitionsFindEveryWrittenFormOfTheFolder) {
    std::string home = "/Users/me";
    std::vector<ShellFile> files{
        {"~/.zshrc", "export PATH=\"$HOME/bin:$PATH\"\nPATH=${HOME}/bin/:$PATH\n  # PATH=~/bin:$PATH\n"
                     "PATH=~/bin:$PATH # mine\nexport PATH=/Users/me/bin:$PATH\nPATH=/Users/me/binaries:$PATH\n"
                     "PATH=/opt/tool/binaries:$PATH\n"},
        {"/etc/paths", "/usr/local/bin\n/opt/tool/bin\n"},
        {"/etc/paths.d/100-go", "/opt/tool/bin\n/x\n/opt/tool/bin\n"},
    };
    EXPECT_EQ(ConflictService::definitions("/Users/me/bin", files, home),
              (Strings{"~/.zshrc:1", "~/.zshrc:2", "~/.zshrc:4", "~/.zshrc:5"}));
    EXPECT_EQ(ConflictService::definitions("/opt/tool/bin", files, home),
              (Strings{"/etc/paths:2", "/etc/paths.d/100-go", "/etc/paths.d/100-go"}));
    EXPECT_TRUE(ConflictService::definitions("/nowhere", files, home).empty());
    // Metacharacters of the folder are taken literally.
    EXPECT_EQ(
        ConflictService::definitions("/a.b(c)", {{"~/.zprofile", "PATH=/a.b(c):$PATH\nPATH=/aXb(c):$PATH"}}, home),
        Strings{"~/.zprofile:1"});
}

TEST(ConflictService, PathEntriesCountEmptyElementsAndCompareAsWritten) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::path file = dir.write("file", "x");
    std::string real = (dir / "real").string();
    // Seven elements go in: the folder, an empty element, the folder with a trailing slash, the
    // root, a missing folder, a regular file and a system folder.
    auto entries =
        ConflictService::pathEntries({real, "", real + "/", "/", (dir / "gone").string(), file.string(), "/usr/bin"},
                                     {{"~/.zshrc", "PATH=" + real + ":$PATH\n"}}, dir.path().string());
    // The empty element gets no entry of its own, but it still uses up position 2.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], (ConflictReport::PathEntry{1, real, true, true, std::nullopt, {"~/.zshrc:1"}, false}));
    // The position is 3 because the empty element was counted. The text keeps its trailing slash,
    // yet the comparison ignores it, so the entry is a duplicate of position 1 and finds the same
    // definition in .zshrc.
    EXPECT_EQ(entries[1], (ConflictReport::PathEntry{3, real + "/", true, true, 1, {"~/.zshrc:1"}, false}));
    // The root consists of nothing but a slash. It must survive the handling of trailing slashes
    // and not be taken for a repeat of the empty element.
    EXPECT_EQ(entries[2].directory, "/");
    EXPECT_FALSE(entries[2].duplicateOf);
    // Index 3 of the result is element 5 of PATH. Code that needs the place in PATH has to use
    // position, not the index in this list.
    EXPECT_EQ(entries[3].position, 5);
    EXPECT_FALSE(entries[3].exists);
    EXPECT_FALSE(entries[3].isDirectory);
    // A regular file in PATH exists but is no folder, which keeps it apart from the missing folder
    // in the entry before it.
    EXPECT_TRUE(entries[4].exists);
    EXPECT_FALSE(entries[4].isDirectory);
    EXPECT_TRUE(entries[5].isSystem);
}

TEST(ConflictService, OwnersOfCopies) {
    TempDir dir;
    std::string home = "/Users/me";
    // Ids of the packages a scan knows. A packageId is filled in only if the id derived from the
    // copy is in this set: git gets "brew:git", while jq is still named as a Homebrew formula but
    // has no id.
    std::set<std::string> known{"brew:git",
                                "npm:@scope/tool",
                                "app:/Applications/Foo.app",
                                "bin:/Users/me/bin/x",
                                "pnpm:cowsay",
                                "sdk:/Users/me/.sdkman/candidates/java/21"};
    // The conda rows need real folders, since conda-meta is what marks the root of an environment.
    // One below `envs` is named after its folder, here data, and miniconda, which is not below
    // `envs`, is the base.
    fs::create_directories(dir / "envs" / "data" / "conda-meta");
    fs::create_directories(dir / "miniconda" / "conda-meta");
    // The path is the copy as found through PATH and the target is the file it leads to. The
    // target decides the owner: /usr/bin/git leads into the Command Line Tools and is theirs,
    // while /usr/bin/ls leads to itself and belongs to macOS. Targets of pnpm, bun and yarn
    // contain node_modules as well, so they must be told apart from npm by the folders before it.
    // A scoped package takes two components after node_modules, as in @scope/tool.
    struct Case {
        std::string path, target, owner;
        std::optional<std::string> packageId;
        bool isSystem;
    } cases[] = {
        {"/usr/local/bin/git", "/usr/local/Cellar/git/2.44.0/bin/git", "Homebrew git 2.44.0", "brew:git", false},
        {"/usr/local/bin/jq", "/usr/local/Cellar/jq", "Homebrew jq", std::nullopt, false},
        {"/opt/homebrew/bin/code", "/opt/homebrew/Caskroom/vscode/1/code", "Homebrew Cask vscode", std::nullopt, false},
        {"/opt/local/bin/x", "/opt/local/bin/x", "MacPorts", std::nullopt, false},
        {"/u/bin/t", "/u/lib/node_modules/@scope/tool/cli.js", "npm @scope/tool", "npm:@scope/tool", false},
        {"/u/bin/c", "/u/pnpm/global/5/node_modules/cowsay/cli.js", "pnpm cowsay", "pnpm:cowsay", false},
        {"/u/bin/b", "/u/.bun/install/global/node_modules/x/b", "bun x", std::nullopt, false},
        {"/u/bin/y", "/u/yarn/global/node_modules/@s/y/y.js", "yarn @s/y", std::nullopt, false},
        {"/u/bin/p", "/u/pipx/venvs/black/bin/black", "pipx black", std::nullopt, false},
        {"/u/bin/r", "/u/uv/tools/ruff/bin/ruff", "uv ruff", std::nullopt, false},
        {"/usr/local/bin/python3", "/Library/Frameworks/Python.framework/Versions/3.12/bin/python3",
         "python.org Python 3.12", std::nullopt, false},
        {"/usr/local/bin/foo", "/Applications/Foo.app/Contents/MacOS/foo", "Foo.app", "app:/Applications/Foo.app",
         false},
        {"/u/.dotnet/tools/x", "/u/.dotnet/tools/.store/dotnet-ef/8.0.1/x", ".NET tool dotnet-ef 8.0.1", std::nullopt,
         false},
        {"/u/.dotnet/tools/y", "/u/.dotnet/tools/y", ".NET tool", std::nullopt, false},
        {"/u/bin/k", "/u/.krew/store/ctx/v1/k", "krew ctx", std::nullopt, false},
        {"/u/.cargo/bin/rg", "/u/.cargo/bin/rg", "Cargo", std::nullopt, false},
        {"/u/j", "/Users/me/.sdkman/candidates/java/21/bin/java", "SDKMAN java 21",
         "sdk:/Users/me/.sdkman/candidates/java/21", false},
        {"/u/n", "/u/fnm/node-versions/v20.1.0/installation/bin/node", "fnm node v20.1.0", std::nullopt, false},
        {"/u/v", "/u/.volta/tools/image/node", "Volta", std::nullopt, false},
        {"/usr/local/go/bin/go", "/usr/local/go/bin/go", "Go (go.dev)", std::nullopt, false},
        {"/u/h", "/nix/store/abc123-hello-2.12.1/bin/hello", "Nix hello 2.12.1", std::nullopt, false},
        {"/u/g", "/u/.local/pkgs/github.com/x/y/v1.2.3/bin/g", "pkgx github.com/x/y", std::nullopt, false},
        {"/u/q", "/u/.pixi/envs/tools/bin/q", "pixi global tools", std::nullopt, false},
        {"/u/d", (dir / "envs" / "data" / "bin" / "d").string(),
         "conda data (" + (dir / "envs" / "data").string() + ")", std::nullopt, false},
        {"/u/e", (dir / "miniconda" / "bin" / "e").string(), "conda base (" + (dir / "miniconda").string() + ")",
         std::nullopt, false},
        {"/usr/bin/git", "/Library/Developer/CommandLineTools/usr/bin/git", "Xcode Command Line Tools", std::nullopt,
         true},
        {"/usr/bin/ls", "/usr/bin/ls", "macOS", std::nullopt, true},
        {"/Users/me/bin/x", "/Users/me/bin/x", "~/bin", "bin:/Users/me/bin/x", false},
        {"/Users/me/other/z", "/Users/me/other/z", "~/other", std::nullopt, false},
    };
    // The whole Provider is compared, so a row also fails on a wrong package id or system flag.
    // The target printed on failure tells which row it was.
    for (const auto& c : cases) {
        auto provider = ConflictService::provider(c.path, c.target, known, home);
        EXPECT_EQ(provider, (ConflictReport::Provider{c.path, c.target, c.owner, c.packageId, c.isSystem})) << c.target;
    }
}

TEST(ConflictService, ConflictsBetweenCopiesInPathOrder) {
    TempDir dir;
    std::string home = dir.path().string();
    // Two folders with `tool`; a third folder that is a link to the first reaches the same file.
    executable(dir, "a/tool");
    // The copies have the same content but are separate files. Copies are told apart by the file
    // they resolve to, not by what is in it.
    executable(dir, "b/tool");
    // alias/tool resolves to a/tool, so it must not appear as a second copy although alias is a
    // PATH folder of its own.
    fs::create_directory_symlink(dir / "a", dir / "alias");
    // Never a conflict: one copy only, hidden files, folders, files without execute permission, broken links.
    executable(dir, "a/single");
    // From here on each name exists in both a and b. Having a single copy therefore can't be the
    // reason it stays out of the result, and the rule for its sort of file is really tested.
    executable(dir, "a/.hidden");
    executable(dir, "b/.hidden");
    fs::create_directories(dir / "a" / "sub");
    fs::create_directories(dir / "b" / "sub");
    dir.write("a/plain", "x");
    dir.write("b/plain", "x");
    fs::create_symlink(dir / "nowhere", dir / "a" / "broken");
    fs::create_symlink(dir / "nowhere", dir / "b" / "broken");
    executable(dir, "a/twice");
    // b/twice is a link to a/twice. Both names lead to one file, so whichever comes first in PATH,
    // the same program runs.
    fs::create_symlink(dir / "a" / "twice", dir / "b" / "twice");

    auto conflicts =
        ConflictService::conflicts({(dir / "a").string(), (dir / "alias").string(), (dir / "b").string()}, {}, home);
    // Exactly one conflict proves all the exclusions at once: a rule that stopped working would
    // add `single`, `.hidden`, `sub`, `plain`, `broken` or `twice`.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].command, "tool");
    EXPECT_EQ(conflicts[0].kind, Kind::installations);
    // The winner is the copy in the earliest PATH folder, written with the folder as PATH names
    // it.
    EXPECT_EQ(conflicts[0].winner.path, (dir / "a" / "tool").string());
    // No manager's folder pattern fits this path, so the owner is the folder itself, with the home
    // part shortened to a tilde.
    EXPECT_EQ(conflicts[0].winner.owner, "~/a");
    // Only b's copy is shadowed. The one reached through alias is the winner's own file and is
    // dropped.
    ASSERT_EQ(conflicts[0].shadowed.size(), 1u);
    EXPECT_EQ(conflicts[0].shadowed[0].path, (dir / "b" / "tool").string());
}

TEST(ConflictService, NormalizedNamesAndDuplicates) {
    // Names are reduced so that managers can be compared: brew loses the tap prefix and the
    // @version, letters become lower case, and underscores, dots and spaces become dashes. A mas
    // identifier is just a number, so its display name is used. The @ at the start of an npm scope
    // is no version and stays.
    struct Case {
        ManagedPackage package;
        std::string name;
    } cases[] = {
        {package(ManagerKind::brew, "node@20"), "node"},
        {package(ManagerKind::brew, "user/tap/foo_bar"), "foo-bar"},
        {package(ManagerKind::pip, "Foo_Bar"), "foo-bar"},
        {package(ManagerKind::mas, "409183694", "Some App"), "some-app"},
        {package(ManagerKind::npm, "@scope/tool"), "@scope/tool"},
        {package(ManagerKind::npm, "a.b"), "a-b"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConflictService::normalizedName(c.package), c.name) << c.package.id();

    // Three names could form a group but must not all do so. Both foo-bar rows come from pip, and
    // one manager alone is no duplicate. For node, the npm row is a dependency, the pip row was
    // installed by brew and the last is an app; if two of the four node rows counted, a third
    // group would appear.
    auto duplicates = ConflictService::duplicates({
        package(ManagerKind::cask, "visual-studio-code"),
        package(ManagerKind::pip, "foo_bar"),
        package(ManagerKind::pip, "Foo-Bar"),
        package(ManagerKind::mas, "1", "Visual Studio Code"),
        package(ManagerKind::brew, "node"),
        package(ManagerKind::npm, "node", "", ManagedPackage::InstallReason::dependency),
        package(ManagerKind::pip, "node", "", ManagedPackage::InstallReason::explicit_, {{"installer", "brew"}}),
        package(ManagerKind::app, "node"),
        package(ManagerKind::brew, "jq"),
        package(ManagerKind::cargo, "jq"),
        package(ManagerKind::brew, "jq@1"),
    });
    ASSERT_EQ(duplicates.size(), 2u);
    // Groups come sorted by name, so jq precedes visual-studio-code although the latter was passed
    // in first.
    EXPECT_EQ(duplicates[0].name, "jq");
    // Both brew versions are listed because cargo supplies the second manager. The order is by id
    // and not by input, where cargo:jq came before brew:jq@1.
    EXPECT_EQ(duplicates[0].members,
              (std::vector<ConflictReport::Duplicate::Member>{{"brew:jq", ManagerKind::brew, "1.0"},
                                                              {"brew:jq@1", ManagerKind::brew, "1.0"},
                                                              {"cargo:jq", ManagerKind::cargo, "1.0"}}));
    // The cask is matched by its identifier and the mas app by its display name; both reduce to
    // the same text.
    EXPECT_EQ(duplicates[1].name, "visual-studio-code");
    EXPECT_EQ(duplicates[1].members[0].packageId, "cask:visual-studio-code");
    EXPECT_EQ(duplicates[1].members[1].packageId, "mas:1");
}

TEST(ConflictService, TheReportExaminesOnlyFirstRealFoldersAndListsTheEdits) {
    TempDir dir;
    // This folder is never created, and shellFiles below returns nothing, so the report has to
    // cope with a home that has no start-up files.
    std::string home = (dir / "home").string();
    executable(dir, "a/tool");
    executable(dir, "b/tool");
    executable(dir, "c/only");
    executable(dir, "b/only");
    ConflictService::ReportSources sources;
    // Every source of the report is replaced, so the test neither scans the machine nor starts a
    // shell. The two packages named x give the one duplicate expected below.
    sources.scan = [] {
        ScanReport report;
        report.packages = {package(ManagerKind::brew, "x"), package(ManagerKind::cargo, "x")};
        return report;
    };
    std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();
    std::string gone = (dir / "gone").string();
    // The lambda copies the folder strings. PATH holds c twice and ends with a folder that does
    // not exist.
    sources.loginShell = [=] { return LoginShellPath::Result{"/bin/zsh", {a, b, c, c, gone}, "loginShell"}; };
    sources.shellFiles = [] { return std::vector<ShellFile>{}; };
    sources.home = home;
    sources.configDirectory = dir / "config";
    sources.now = [] { return *dates::parseISO8601("2026-03-04T05:06:07Z"); };
    auto report = ConflictService::report(sources);
    EXPECT_EQ(report.shell, "/bin/zsh");
    EXPECT_EQ(report.pathSource, "loginShell");
    // The PATH list keeps all five elements, the repeated and the missing one included, because it
    // is there to show such problems. Only the search for commands leaves them out.
    EXPECT_EQ(report.path.size(), 5u);
    // The repeated c and the missing folder are not listed again: `only` has one copy in b and one in c.
    ASSERT_EQ(report.conflicts.size(), 2u);
    // Conflicts are sorted by command, not by where they turn up: `tool` is met first, in a, but
    // `only` is listed first.
    EXPECT_EQ(report.conflicts[0].command, "only");
    EXPECT_EQ(report.conflicts[0].shadowed.size(), 1u);
    EXPECT_EQ(report.conflicts[1].command, "tool");
    ASSERT_EQ(report.duplicates.size(), 1u);
    // The config folder was never created, so there is no record of edits, and that gives an empty
    // list and no error.
    EXPECT_EQ(report.edits.size(), 0u);
    EXPECT_FALSE(report.fixes.empty());
    EXPECT_EQ(dates::iso8601(report.generatedAt), "2026-03-04T05:06:07Z");
}
