// The readers of a clone's .git folder, checked against what git itself says of the same clone, and the
// remote address forms.
#include <gtest/gtest.h>

#include "GitFixture.hpp"
#include "TestSupport.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

using G = GhExtensionAdapter;

// Walks one clone through successive states and asks git the same question after each. The order
// matters, because each step starts from the refs the step before it left behind.
TEST(GitFolderReaders, AgreeWithGitOnARealClone) {
    TempDir dir;
    Git git(dir);
    git.makeRepository(dir / "origin");
    // Runs in the parent folder because `-C` needs a folder that exists; the relative name `clone`
    // then becomes `dir / "clone"`.
    git(dir.path(), {"clone", "-q", (dir / "origin").string(), "clone"});
    fs::path clone = dir / "clone";
    git(clone, {"remote", "add", "upstream", "https://example.org/other/thing.git"});
    // Origin pointed at the local folder until now. Nothing is fetched after this, so the address
    // needs no network. With `upstream` also configured, a reader that took the wrong section's
    // url would be caught.
    git(clone, {"remote", "set-url", "origin", "https://github.com/owner/gh-tool.git"});

    EXPECT_EQ(G::gitRemote(clone), git(clone, {"config", "--get", "remote.origin.url"}));
    EXPECT_EQ(G::gitHead(clone), git(clone, {"rev-parse", "HEAD"}));

    // The branch only in packed-refs.
    git(clone, {"pack-refs", "--all"});
    // Without this guard the next check could pass by reading a loose ref that was still there,
    // and packed-refs would go untested.
    ASSERT_FALSE(fs::exists(clone / ".git/refs/heads/main"));
    EXPECT_EQ(G::gitHead(clone), git(clone, {"rev-parse", "HEAD"}));

    // A detached head after a second commit.
    std::ofstream(clone / "second") << "x\n";
    git(clone, {"add", "."});
    // The new commit writes a loose ref while packed-refs keeps the first hash, so a stale packed
    // value would differ from git's answer below.
    git(clone, {"commit", "-q", "-m", "second"});
    git(clone, {"checkout", "-q", "--detach"});
    EXPECT_EQ(G::gitHead(clone), git(clone, {"rev-parse", "HEAD"}));

    // A worktree's .git is a file pointing elsewhere: git follows it, the readers do not.
    git(clone, {"worktree", "add", "-q", (dir / "worktree").string()});
    ASSERT_TRUE(fs::is_regular_file(dir / "worktree/.git"));
    // Shows that the worktree itself is sound, so the nullopt results below come from the readers
    // and not from a broken setup.
    EXPECT_FALSE(git(dir / "worktree", {"rev-parse", "HEAD"}).empty());
    EXPECT_EQ(G::gitHead(dir / "worktree"), std::nullopt);
    EXPECT_EQ(G::gitRemote(dir / "worktree"), std::nullopt);
}

TEST(GitFolderReaders, ReadTheOriginURLOfHandWrittenConfigurations) {
    TempDir dir;
    // An empty string means the key is there without a value, nullopt that no origin url was
    // found. The `urlfoo` row needs the whole key to match: taking it as a prefix would give
    // `foo`. A section header with two spaces is not recognised.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"[remote \"upstream\"]\n\turl = https://a/up/x\n[remote \"origin\"]\n\turl = https://a/o/x\n",
         "https://a/o/x"},
        {"[remote \"origin\"]\n\turl =\n", ""},
        {"[remote \"origin\"]\n\tURL = https://a/caps/x\n\turl = https://a/lower/x\n", "https://a/lower/x"},
        {"[remote \"origin\"]\n    \t url = https://a/indented/x  \n", "https://a/indented/x"},
        {"[remote \"origin\"]\n\turlfoo\n\turl=https://a/second/x\n", "https://a/second/x"},
        {"[remote  \"origin\"]\n\turl = https://a/two-spaces/x\n", std::nullopt},
        {"[core]\n\turl = https://a/core/x\n", std::nullopt},
    };
    for (const auto& [config, expected] : cases) {
        dir.write("repo/.git/config", config);
        EXPECT_EQ(G::gitRemote(dir / "repo"), expected) << config;
    }
    EXPECT_EQ(G::gitRemote(dir / "missing"), std::nullopt);
}

TEST(GitFolderReaders, ReadHeadsFromLooseAndPackedRefs) {
    TempDir dir;
    std::string hash = "0123456789abcdef0123456789abcdef01234567";
    // The wanted ref comes last, after a header, a tag and the tag's peeled `^` line, so the
    // lookup has to pass all three and match by ref name.
    dir.write("repo/.git/packed-refs", "# pack-refs with: peeled fully-peeled sorted\n" + std::string(40, 'f') +
                                           " refs/tags/v1\n^" + std::string(40, 'e') + "\n" + hash +
                                           " refs/heads/feature\n");
    // An empty HEAD gives an empty string, while a ref that cannot be resolved gives nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {hash + "\n", hash},
        {"", ""},
        {"ref: refs/heads/feature\n", hash},
        {"ref: refs/heads/absent\n", std::nullopt},
        {"ref: ../../../outside\n", std::nullopt},
    };
    dir.write("outside", hash);
    for (const auto& [head, expected] : cases) {
        dir.write("repo/.git/HEAD", head);
        EXPECT_EQ(G::gitHead(dir / "repo"), expected) << head;
    }
    // The branch is now both loose and packed, and the loose value wins. Its blanks are trimmed,
    // its length is not checked, and HEAD is read without a final line break too.
    dir.write("repo/.git/refs/heads/feature", "  abc123\n");
    dir.write("repo/.git/HEAD", "ref: refs/heads/feature");
    EXPECT_EQ(G::gitHead(dir / "repo"), "abc123");
}

TEST(GitFolderReaders, TurnRemotesIntoRepositoryPathsAndWebPages) {
    // Both results are nullopt together when the remote does not come down to exactly an owner and
    // a repository.
    struct Case {
        const char* remote;
        std::optional<std::string> path, web;
    };
    // The ssh row loses its user and port 22 in the web page. `.git` is dropped only at the very
    // end, so `repo.git/` keeps it, and doubled slashes count as one.
    const Case cases[] = {
        {"https://example.org/owner/repo.git", "owner/repo", "https://example.org/owner/repo"},
        {"git@example.org:owner/repo.git", "owner/repo", "https://example.org/owner/repo"},
        {"ssh://git@example.org:22/owner/repo", "owner/repo", "https://example.org/owner/repo"},
        {"https://example.org/owner/repo.git/", "owner/repo.git", "https://example.org/owner/repo.git"},
        {"https://example.org//owner//repo", "owner/repo", "https://example.org/owner/repo"},
        {"https://example.org/group/sub/repo.git", std::nullopt, std::nullopt},
        {"https://example.org", std::nullopt, std::nullopt},
        {"/srv/git/repo", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(G::repositoryPath(c.remote), c.path) << c.remote;
        EXPECT_EQ(G::webURL(c.remote), c.web) << c.remote;
    }
    EXPECT_EQ(G::webURL("a:owner/repo"), "https://a/owner/repo");
    // A host that cannot be parsed falls back to github.com, with the path kept.
    EXPECT_EQ(G::webURL("https://[bad/owner/repo"), "https://github.com/owner/repo");
}

TEST(GitFolderReaders, HandOnlyNetworkRemotesToGit) {
    // Git runs the command after `ext::` and reads a leading hyphen as an option. Plain http is
    // refused although https passes, as are a blank, a trailing line break and an address with
    // nothing after the scheme.
    const std::pair<const char*, bool> cases[] = {
        {"https://github.com/owner/repo.git", true},
        {"ssh://git@example.org:22/owner/repo", true},
        {"git@github.com:owner/repo.git", true},
        {"ext::sh -c touch% /tmp/pwned", false},
        {"--upload-pack=touch /tmp/pwned", false},
        {"-u", false},
        {"file:///srv/repo", false},
        {"/srv/repo", false},
        {"git@github.com:-owner/repo", false},
        {"https://github.com/owner/re po", false},
        {"https://github.com/owner/repo\n", false},
        {"http://github.com/owner/repo", false},
        {"https://", false},
    };
    for (const auto& [remote, safe] : cases) EXPECT_EQ(G::isSafeGitRemote(remote), safe) << remote;
}

} // namespace
