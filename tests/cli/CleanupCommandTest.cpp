// `cleanup` through the built binary: the cache folders of a temporary home with their sizes, and the
// managers' own clean-up commands run by a fake Homebrew and a fake npm – asked for before anything deletes,
// unless --yes.
#include <set>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/FormattedBytes.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture for each test, so no cache folder, language setting or recorded
// brew call carries over from one test to the next. Members are initialised in the order they are
// declared: `dir` has to stay first, because the environment, `home` and `brew` are all built from
// it.
struct CleanupTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    FakeProgram brew{dir / "bin", "brew"};

    void SetUp() override {
        brew.on("--version", {"Homebrew 4.4.12\n"});
        brew.on("info --json=v2 --installed --formula", {R"({"formulae":[]})"});
    }
    // Measures what the files really take on disk, which depends on the file system and need not
    // equal the bytes written. That is why expected figures are measured here instead of being
    // written as constants. The result is dereferenced without a check, so `relative` must name
    // something under `home` that can be measured.
    std::int64_t size(const std::string& relative) const { return *UsageAnalyzer::allocatedSize(home / relative); }
    // Repeats the padding of the size column: the text is filled with spaces on the right to nine
    // characters, so a six-character size gets three. The comparison before the subtraction
    // matters, because `9 - text.size()` is unsigned and would wrap to a huge count for a longer
    // text.
    std::string fitted(std::int64_t bytes) const {
        std::string text = formattedBytes(bytes);
        return text + std::string(text.size() < 9 ? 9 - text.size() : 0, ' ');
    }
};

} // namespace

TEST_F(CleanupTest, SizesWithoutCaches) {
    auto text = runBinary({"cleanup", "--sizes"}, environment);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "No caches found.\n");
    auto document = runBinary({"cleanup", "--sizes", "--json"}, environment);
    EXPECT_EQ(document.exitCode, 0);
    ASSERT_EQ(text::splitLines(document.out).size(), 1u) << "always one line";
    json sizes = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(sizes["caches"], json::array());
    EXPECT_EQ(sizes["totalBytes"], 0);
    // Each run is handed the map anew, so a change here affects only the runs that follow.
    environment["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(runBinary({"cleanup", "--sizes"}, environment).out, "Keine Caches gefunden.\n");
    EXPECT_TRUE(brew.calls().empty()) << "--sizes scans nothing";
}

TEST_F(CleanupTest, SizesOfRealCacheFolders) {
    dir.write("home/.cargo/registry/cache/index/crate.crate", std::string(150000, 'c'));
    dir.write("home/Library/Caches/pip/http/x", std::string(30000, 'p'));
    dir.write("home/.npm/_npx/abc/package.json", std::string(5000, 'n'));
    fs::create_directories(home / ".cache/uv"); // empty: not listed
    auto run = runBinary({"cleanup", "--sizes"}, environment);
    ASSERT_EQ(run.exitCode, 0);
    std::int64_t cargo = size(".cargo/registry/cache");
    std::int64_t pip = size("Library/Caches/pip");
    std::int64_t npx = size(".npm/_npx");
    // The heading formats the sum of the raw byte counts. Adding up sizes that were already
    // rounded for display could give another figure. The expected rows run from the largest folder
    // to the smallest, and the empty uv folder must not appear.
    EXPECT_EQ(run.out, "Caches (" + formattedBytes(cargo + pip + npx) + ")\n" + "  " + fitted(cargo) +
                           "  Cargo – Registry downloads  " + (home / ".cargo/registry/cache").string() + "\n" + "  " +
                           fitted(pip) + "  pip – Cache  " + (home / "Library/Caches/pip").string() + "\n" + "  " +
                           fitted(npx) + "  npm (global) – npx  " + (home / ".npm/_npx").string() + "\n" +
                           "  The npx cache is not touched by cleanup – see brindlewick npx-cache.\n");
    // With two managers chosen, Cargo's folder has to vanish from both the list and the total,
    // although it is still on disk.
    json document =
        BrindlewickJSON::parse(runBinary({"cleanup", "--sizes", "--json", "-m", "pip", "-m", "npm"}, environment).out);
    ASSERT_EQ(document["caches"].size(), 2u);
    // The whole object is compared, so an additional key fails the test as much as a missing one,
    // and `error` must be present as null when the folder was read without trouble.
    EXPECT_EQ(document["caches"][0], json({{"manager", "pip"},
                                           {"label", "Cache"},
                                           {"path", (home / "Library/Caches/pip").string()},
                                           {"sizeBytes", pip},
                                           {"error", nullptr}}));
    EXPECT_EQ(document["totalBytes"], pip + npx);
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"cleanup", "--sizes", "-m", "npm"}, environment);
    EXPECT_TRUE(
        text::endsWith(german.out, "\n  Den npx-Cache räumt cleanup nicht auf – siehe brindlewick npx-cache.\n"))
        << german.out;
}

// A cache folder that may not be read whole is named, its size and the total are "at least", and its JSON
// entry says why.
TEST_F(CleanupTest, ACacheThatCannotBeReadIsNamedAndItsSizeIsAtLeast) {
    // Permission bits do not hold back root, so the binary runs as an unprivileged user here.
    // Otherwise the locked folder would be read as usual in a test run started by root.
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    dir.write("home/Library/Caches/pip/http/x", std::string(30000, 'p'));
    dir.write("home/Library/Caches/pip/locked/y", std::string(30000, 'p'));
    // The tree is handed over once both files are in place and before `locked` loses its
    // permissions.
    user.giveTo(dir.path());
    fs::permissions(home / "Library/Caches/pip/locked", fs::perms::none);
    auto text = user.runBinary({"cleanup", "--sizes"}, environment);
    auto document = user.runBinary({"cleanup", "--sizes", "--json"}, environment);
    // Permissions come back before the first ASSERT, which would leave the test at once and keep a
    // folder nobody can enter inside the temporary tree.
    fs::permissions(home / "Library/Caches/pip/locked", fs::perms::owner_all);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The expected size is that of `http` alone: the 30000 bytes behind the lock cannot be
    // counted.
    std::string pip = formattedBytes(size("Library/Caches/pip/http"));
    std::string folder = (home / "Library/Caches/pip").string();
    EXPECT_EQ(text.out, "Caches (at least " + pip + ")\n  at least " + pip + "  pip – Cache  " + folder +
                            "\n  Could not read everything in " + folder + " – its size is at least what is shown.\n");
    json sizes = BrindlewickJSON::parse(document.out);
    ASSERT_EQ(sizes["caches"].size(), 1u) << document.out;
    EXPECT_TRUE(sizes["caches"][0]["error"].is_string()) << document.out;
}

// All four runs share one call log, so each check for no calls also covers the runs before it. The
// run with --yes must stay last, since it is the one that fills the log.
TEST_F(CleanupTest, AsksBeforeDeletingUnlessYes) {
    dir.write("home/Library/Caches/Homebrew/x", std::string(5000, 'h'));
    auto stopped = runBinary({"cleanup", "-m", "brew", "--json"}, environment);
    EXPECT_EQ(stopped.exitCode, 3) << stopped.out << stopped.err;
    EXPECT_EQ(ndjsonEvents(stopped.out).back()["line"], "Confirmation required: pass --yes.");
    EXPECT_TRUE(callsOf(brew, "cleanup").empty());
    EXPECT_TRUE(callsOf(brew, "autoremove").empty());

    auto plain = runBinary({"cleanup", "-m", "brew"}, environment);
    EXPECT_EQ(plain.exitCode, 3);
    EXPECT_TRUE(text::startsWith(plain.out, "Caches (")) << plain.out;
    EXPECT_TRUE(callsOf(brew, "cleanup").empty());

    // On a terminal the question is asked, and answering "n" ends with 0, whereas the runs that
    // could not ask ended with 3. The two commands counted are `autoremove` and `cleanup`.
    auto declined =
        runBinaryOnTerminal({"cleanup", "-m", "brew"}, environment, {{"Run 2 clean-up command(s)? [y/N]", "n"}});
    EXPECT_EQ(declined.exitCode, 0) << declined.out;
    EXPECT_TRUE(text::contains(declined.out, "Cleaning up Homebrew: autoremove")) << declined.out;
    EXPECT_TRUE(callsOf(brew, "cleanup").empty());

    auto done = runBinary({"cleanup", "-m", "brew", "--json", "--yes"}, environment);
    EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
    EXPECT_EQ(ndjsonEvents(done.out).back()["summary"]["succeeded"], json(Args{"brew"}));
    // Exactly one call of each command is expected in the whole log, which again shows that the
    // three earlier runs started neither.
    EXPECT_EQ(callsOf(brew, "autoremove"), (std::vector<Args>{{"autoremove"}}));
    EXPECT_EQ(callsOf(brew, "cleanup"), (std::vector<Args>{{"cleanup"}}));
}

// A preview runs the managers' own previews and only looks: no question, and nothing of ours written in the
// home or the configuration folder (no action lock, no history).
TEST_F(CleanupTest, APreviewRunsWithoutAQuestion) {
    // Collects paths, not contents, so it notices created or removed entries but not a changed
    // file. A folder that does not exist is skipped, because the directory iterator would throw on
    // it.
    auto entries = [this] {
        std::set<std::string> found;
        for (const fs::path& folder : {home, dir / "config"})
            if (fs::exists(folder))
                for (const auto& entry : fs::recursive_directory_iterator(folder)) found.insert(entry.path().string());
        return found;
    };
    auto before = entries();
    // Inside this loop `json` is the flag and hides the type alias of the same name.
    for (bool json : {true, false}) {
        Args arguments = {"cleanup", "-m", "brew", "--dry-run"};
        if (json) arguments.push_back("--json");
        auto preview = runBinary(arguments, environment);
        EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    }
    EXPECT_EQ(entries(), before) << "the preview wrote into the home or the configuration folder";
    // Two identical calls are expected, one from the JSON run and one from the text run.
    EXPECT_EQ(callsOf(brew, "autoremove"), (std::vector<Args>(2, Args{"autoremove", "--dry-run"})));
    EXPECT_EQ(callsOf(brew, "cleanup"), (std::vector<Args>(2, Args{"cleanup", "--dry-run"})));

    // npm has no preview: nothing to do, a summary with no counts.
    FakeProgram npm(dir / "bin", "npm");
    npm.on("--version", {"10.8.0\n"});
    npm.otherwise({"{}"});
    auto nothing = runBinary({"cleanup", "-m", "npm", "--dry-run", "--json"}, environment);
    EXPECT_EQ(nothing.exitCode, 0) << nothing.out;
    json summary = ndjsonEvents(nothing.out).back()["summary"];
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(summary["skipped"], json::array());
    for (const auto& call : npm.calls()) EXPECT_NE(call.front(), "cache") << "npm cache must not run on a dry run";
    // Without --dry-run the same npm is cleaned up.
    auto real = runBinary({"cleanup", "-m", "npm", "--json", "--yes"}, environment);
    EXPECT_EQ(real.exitCode, 0) << real.out;
    EXPECT_EQ(callsOf(npm, "cache"), (std::vector<Args>{{"cache", "verify"}}));
}

TEST_F(CleanupTest, AManagerWithOneFailedCommandIsReportedOnceAsFailed) {
    // Only the first of brew's two commands fails, with an error line and exit code 1; `cleanup`
    // has no such answer set.
    brew.on("autoremove", {"", "Error: boom\n", 1});
    auto run = runBinary({"cleanup", "-m", "brew", "--json", "--yes"}, environment);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    json summary = ndjsonEvents(run.out).back()["summary"];
    // One failed command is enough to put the manager under `failed`, and its successful second
    // command must not list it under `succeeded` as well.
    EXPECT_EQ(summary["failed"], json(Args{"brew"}));
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(callsOf(brew, "cleanup").size(), 1u) << "the remaining command still runs";
    // Reads back what the run above recorded, through the same environment. Two commands were
    // started, yet the total is 1: history counts the clean-up, not its commands.
    auto history = BrindlewickJSON::parse(runBinary({"history", "--json"}, environment).out);
    ASSERT_EQ(history["total"], 1);
    EXPECT_EQ(history["entries"][0]["action"], "cleanup");
}

// Nix's clean-up runs with the experimental features every call of it carries in front; its title names the
// command, `nix store gc`, not that first option. The fake answers as Nix 2.24 does: its version line and an
// empty profile.
TEST(CleanupCommand, TheNixTitleNamesTheCommand) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram nix(dir / "bin", "nix");
    nix.on("--version", {"nix (Nix) 2.24.9\n"});
    // The key is the argument list joined by spaces, so `nix-command flakes`, a single argument,
    // stands here without the quotes that the printed command line below has.
    nix.on("--extra-experimental-features nix-command flakes profile list --json", {R"({"elements":{},"version":3})"});
    for (const std::string language : {"en", "de"}) {
        environment["BRINDLEWICK_LANG"] = language;
        auto run = runConfined({"cleanup", "-m", "nix", "--dry-run"}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // The title leaves out the experimental features, while the line starting with `$` must
        // show the full command, quoted for a shell.
        EXPECT_EQ(text::splitLines(run.out).front(), language == "en" ? "⏺ Cleaning up Nix: nix store gc --dry-run"
                                                                      : "⏺ Räume Nix auf: nix store gc --dry-run")
            << run.out;
        EXPECT_TRUE(text::contains(run.out, "$ nix --extra-experimental-features 'nix-command flakes' store gc "
                                            "--dry-run"))
            << run.out;
    }
}
