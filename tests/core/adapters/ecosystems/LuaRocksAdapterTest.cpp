/*
 * Checks how LuaRocksAdapter turns luarocks's tab-separated output into packages and search hits,
 * and how it builds commands. The parsers are first called on literal text; scans then run against
 * a fake program that answers the installed list and the outdated list separately, so that a
 * failure of the second can be told from one of the first. The last test drives a real luarocks
 * with its home in a temporary folder and is skipped when the program is missing.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "../RealManagers.hpp"
#include "core/adapters/ecosystems/LuaRocksAdapter.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(LuaRocksParse, PorcelainListsKeepFieldPositions) {
    auto packages = LuaRocksAdapter::parseList("lpeg\t1.2-1\tinstalled\t/t/a\r\n"
                                               "lpeg\t1.10-1\tinstalled\t/t/b\n"
                                               "Zed\t0.1-1\n"
                                               "bad\t\tinstalled\t/t\n"
                                               "\n"
                                               "# hash\t2.0-1\n");
    // Six lines leave three rocks: the two lpeg lines become one, and the blank line and the one
    // with an empty version are dropped. A leading # does not make a heading here, so "# hash"
    // counts as a rock.
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].id(), "luarocks:# hash");
    EXPECT_EQ(packages[1].id(), "luarocks:Zed");
    // Zed's line ends after the version, so the tree key is absent, not present with an empty
    // value.
    EXPECT_EQ(packages[1].metadata.count("tree"), 0u);
    // Of 1.2-1 and 1.10-1 the second is kept together with its own tree. Picking the greater as
    // plain text would have kept 1.2-1, since 2 sorts after 1.
    EXPECT_EQ(packages[2].installedVersion, "1.10-1");
    EXPECT_EQ(packages[2].metadata.at("tree"), "/t/b");
    EXPECT_EQ(packages[2].homepage, "https://luarocks.org/modules/lpeg");

    // x has an empty field for its newest version and is left out; of lpeg's two lines the one
    // with 1.2-1 counts.
    EXPECT_EQ(LuaRocksAdapter::parseOutdated("lpeg\t1.0-1\t1.1-1\t/s\nx\t1\t\t/s\nlpeg\t1.0-1\t1.2-1\n"),
              (std::map<std::string, std::string>{{"lpeg", "1.2-1"}}));
    // Each name keeps its highest version wherever it stands: a takes 1.5 from its second line, b
    // takes 2.0 from its first. The line with an empty name is dropped.
    auto hits = LuaRocksAdapter::parseSearch("a\t1.0\trockspec\nb\t2.0\nb\t1.0\na\t1.5\n\tx\n");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id(), "luarocks:a");
    EXPECT_EQ(hits[0].version, "1.5");
    EXPECT_EQ(hits[1].version, "2.0");
    EXPECT_TRUE(hits[1].supportsExactVersion);
}

// An outdated list holding a line that is no rock's fields (an error text, a page of HTML) leaves the rocks
// listed and not checked, the line shown in the warning; luarocks's empty list leaves them current.
TEST(LuaRocksScanTest, OutdatedListsThatCannotBeReadAreNotChecked) {
    // One answer to the outdated list and the text that the resulting warning must hold.
    struct Case {
        std::string label;
        std::string answer;
        std::string warned; // empty: checked
    };
    // A single unreadable line is enough to distrust the list, even after a readable one. In the
    // last row the quoted line begins at 1.0-1, so the leading tab is trimmed before the line is
    // shown, while tabs inside a line stay.
    const Case cases[] = {
        {"nothing outdated", "", ""},
        {"another rock outdated", "luasocket\t3.0-1\t3.1-1\thttps://luarocks.org\n", ""},
        {"page of HTML", "<html>502</html>\n",
         "Unexpected output from `luarocks list --outdated --porcelain`: unreadable line “<html>502</html>”"},
        {"error after a rock", "luasocket\t3.0-1\t3.1-1\thttps://luarocks.org\nError: Failed fetching manifest\n",
         "unreadable line “Error: Failed fetching manifest”"},
        {"rock without the newest version", "lpeg\t1.0-1\n", "unreadable line “lpeg\t1.0-1”"},
        {"fields without a name", "\t1.0-1\t1.1-1\n", "unreadable line “1.0-1\t1.1-1”"},
    };
    // The expected warnings are English, so the language is fixed until the reset after the loop.
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager luarocks(dir, "luarocks");
        luarocks.program.on("list --porcelain", {"lpeg\t1.0-1\tinstalled\t/t\n"})
            .on("list --outdated --porcelain", {c.answer});
        // scanOutcome returns the packages and the warning side by side, so full and partial scans
        // go through the same checks.
        auto [rocks, warning] = testing::scanOutcome(LuaRocksAdapter(), luarocks.context);
        ASSERT_EQ(rocks.size(), 1u);
        // lpeg has no newer version in any case, so only the warning tells a current rock from one
        // that was not checked.
        EXPECT_EQ(rocks[0].latestVersion, std::nullopt);
        EXPECT_FALSE(rocks[0].isOutdated);
        testing::expectWarningHolding(warning, c.warned);
    }
    L10n::setOverride(std::nullopt);
}

TEST(LuaRocksScanTest, OutdatedFailureKeepsTheRocksAndSearchCutsToTheLimit) {
    TempDir dir;
    FakeManager luarocks(dir, "luarocks");
    luarocks.program.on("list --porcelain", {"lpeg\t1.0-1\tinstalled\t/t\n"})
        .on("list --outdated --porcelain", {"", "Error: no network\n", 2})
        .on("search --porcelain -- -l", {"a\t1\nb\t1\n"});
    // The failed outdated list arrives as a PartialScanError that still carries the rock already
    // read, with luarocks's own error text in its message.
    try {
        LuaRocksAdapter().scan(luarocks.context);
        FAIL();
    } catch (const PartialScanError& partial) {
        ASSERT_EQ(partial.packages().size(), 1u);
        EXPECT_NE(std::string(partial.what()).find("no network"), std::string::npos);
    }
    // The text -l looks like an option, so the scripted command puts -- before it. Two hits come
    // back and the limit of 1 keeps one.
    EXPECT_EQ(LuaRocksAdapter().search("-l", 1, luarocks.context).size(), 1u);
    FakeManager broken(dir, "broken");
    // When the installed list itself fails there are no rocks to keep, so the scan throws
    // ProcessError and not a partial result.
    broken.program.on("list --porcelain", {"", "boom", 1});
    EXPECT_THROW(LuaRocksAdapter().scan(broken.context), ProcessError);
}

TEST(LuaRocksArguments, InstallUpdateRemoveAndDetails) {
    LuaRocksAdapter adapter;
    auto rock = [](const std::string& name, std::map<std::string, std::string> metadata = {}) {
        return ManagedPackage(ManagerKind::luarocks, name, std::nullopt, "1.0-1", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
    };
    // luarocks install reads the word after the name as a version, so several rocks cannot share a
    // command and each gets its own.
    EXPECT_EQ(wordsOf(adapter.updateArguments({rock("a"), rock("b"), rock("c")})),
              (std::vector<Args>{{"install", "a"}, {"install", "b"}, {"install", "c"}}));
    EXPECT_EQ(adapter.uninstallArguments(rock("a"), true), (Args{"remove", "a", "--force"}));
    EXPECT_EQ(adapter.uninstallArguments(rock("a"), false), (Args{"remove", "a"}));
    Packfile::Entry entry{ManagerKind::luarocks, "lpeg", "lpeg", std::nullopt, std::nullopt};
    // The version is asked for, but the entry has none, so the command names the rock alone; once
    // the version is set it follows as a separate word.
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "lpeg"}));
    entry.version = "1.1-1";
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "lpeg", "1.1-1"}));
    EXPECT_EQ(adapter.switchVersionArguments(rock("lpeg"), "1.0-1"), (Args{"install", "lpeg", "1.0-1"}));
    // Such a name would be taken as an option by luarocks, so removal is blocked.
    EXPECT_TRUE(adapter.uninstallBlockReason(rock("--tree=/")));

    L10n::setOverride(AppLanguage::en);
    // The rocks folder is the only detail, so a rock without a tree has no section at all.
    EXPECT_TRUE(adapter.nativeDetails(rock("a"), {}).empty());
    auto sections = adapter.nativeDetails(rock("a", {{"tree", "/t"}}), {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields, (std::vector<DetailSection::Field>{{"Rocks folder", "/t"}}));
}

TEST(LuaRocksRealProgram, ARockMadeFromALocalRockspecIsListedWithItsNewerVersion) {
    auto programs = testing::realPrograms({"luarocks"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto luarocks = &programs["luarocks"];
    TempDir dir;
    fs::path config = testing::luaRocksServer(dir);
    // HOME lies in the temporary folder, so --local installs below home/.luarocks there and the
    // user's own rocks stay out of the test.
    ProcessRunner runner(
        {{"PATH", programs.path()}, {"HOME", (dir / "home").string()}, {"LUAROCKS_CONFIG", config.string()}},
        ProcessRunner::Duration(300));
    // Exit code 1 is accepted beside 0 so that a failed build returns its result and the assertion
    // below can print the output. The last argument is the working folder, because make builds the
    // rock from the folder it runs in.
    ProcessResult made = [&] {
        ProcessRunner inRock = runner;
        return inRock.run(*luarocks, {"--local", "make", "hello-1.0-1.rockspec"}, std::nullopt, {0, 1}, {}, {},
                          dir / "rock");
    }();
    ASSERT_EQ(made.exitCode, 0) << made.stdoutString() << made.stderrString();

    ManagerContext context;
    context.executable = *luarocks;
    context.runner = &runner;
    context.options.timeout = std::chrono::seconds(300);
    auto packages = LuaRocksAdapter().scan(context);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id(), "luarocks:hello");
    EXPECT_EQ(packages[0].installedVersion, "1.0-1");
    // The installed 1.0-1 is set against the server's 1.1-1, the same version the search below
    // must find.
    EXPECT_EQ(packages[0].latestVersion, "1.1-1");
    EXPECT_TRUE(packages[0].isOutdated);
    EXPECT_TRUE(text::startsWith(packages[0].metadata.at("tree"), (dir / "home/.luarocks").string()));

    auto hits = LuaRocksAdapter().search("hello", 10, context);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].version, "1.1-1");

    // The adapter's removal, run by the real luarocks.
    auto removed =
        runner.run(*luarocks, LuaRocksAdapter().uninstallArguments(packages[0], false), std::nullopt, {0, 1});
    ASSERT_EQ(removed.exitCode, 0) << removed.stderrString();
    // The empty scan also shows that a real luarocks with no rocks left is not mistaken for a
    // failure.
    EXPECT_TRUE(LuaRocksAdapter().scan(context).empty());
}

} // namespace
} // namespace brindlewick
