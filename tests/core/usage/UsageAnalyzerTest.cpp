/*
 * Checks how a package is judged as a candidate for removal, how leaves and folder sizes are
 * worked out, and which commands, files and folders the npm, pip and pipx adapters report. Those
 * reports are the hints a verdict rests on, but the verdict is given hand-made hints here, so each
 * half is tested by itself. Files a test needs lie in its own temporary folder. Reasons are
 * compared as English text, so the verdict test sets the language first and gives it back at the
 * end.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Small numbers of seconds are enough, because the verdict compares them with a cutoff passed in,
// not with today's date.
Date usageDate(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

// The defaults give an explicitly installed, unpinned package without an install date, so a test
// passes only what its case depends on.
ManagedPackage usagePackage(ManagerKind kind, const std::string& identifier,
                            std::map<std::string, std::string> metadata = {},
                            std::optional<Date> installedAt = std::nullopt,
                            ManagedPackage::InstallReason reason = ManagedPackage::InstallReason::explicit_) {
    return ManagedPackage(kind, identifier, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, reason, std::nullopt, std::nullopt, std::nullopt,
                          installedAt, false, std::move(metadata));
}

} // namespace

TEST(UsageAnalyzer, VerdictTable) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    ShellHistory history;
    // One entry lies after the cutoff of 1000, one has no time, and "old" lies exactly on it. The
    // last row of the table expects "old" to be a candidate, so a use at the cutoff itself no
    // longer counts as recent.
    history.add({{usageDate(5000), "dated"}, {std::nullopt, "undated"}, {usageDate(1000), "old"}});
    const Date cutoff = usageDate(1000);
    UsageHints commands;
    commands.commands = {"dated"};
    UsageHints undated;
    undated.commands = {"undated"};
    UsageHints old;
    old.commands = {"old"};
    UsageHints nothing;
    // A size path says nothing about use, so these hints lead to "unknown" and not to "never".
    nothing.sizePaths = {dir / "missing"};
    struct Case {
        UsageHints hints;
        bool leaf;
        std::optional<Date> installedAt;
        UsageEntry::Source source;
        bool candidate;
        std::string reason;
    };
    // Some rows meet two conditions and so fix which one wins. "dated" was used recently, yet with
    // leaf false the reason is the dependency. "old" would be a candidate, but an install date of
    // 2000 is later than the cutoff of 1000 and keeps it. An undated use cannot be shown to be
    // old, so it keeps the package as well.
    for (const auto& c : std::vector<Case>{
             {nothing, true, std::nullopt, UsageEntry::Source::unknown, false,
              "usage cannot be determined (no commands or app)"},
             {commands, false, std::nullopt, UsageEntry::Source::shellHistory, false, "other packages depend on it"},
             {old, true, usageDate(2000), UsageEntry::Source::shellHistory, false, "installed within the last 90 days"},
             {commands, true, std::nullopt, UsageEntry::Source::shellHistory, false, "used within the last 90 days"},
             {undated, true, std::nullopt, UsageEntry::Source::shellHistory, false, "found in your shell history"},
             {old, true, std::nullopt, UsageEntry::Source::shellHistory, true, "not used for more than 90 days"},
         }) {
        ManagedPackage each = usagePackage(ManagerKind::npm, "x", {}, c.installedAt);
        // The 90 appears in the wording of the reasons, while the cutoff decides; that is why
        // dates only seconds apart can stand for both sides of 90 days.
        UsageEntry entry = UsageAnalyzer::entry(test.context, each, c.hints, c.leaf, history, cutoff, 90);
        EXPECT_EQ(entry.source, c.source) << c.reason;
        EXPECT_EQ(entry.isCandidate, c.candidate) << c.reason;
        EXPECT_EQ(entry.reason, c.reason);
    }
    // Hints that can judge but find nothing: never used, a candidate; unmeasurable size paths give 0.
    UsageHints silent;
    // A command to look for makes the difference from the "unknown" row: its absence from the
    // history is an answer.
    silent.commands = {"absent"};
    silent.sizePaths = {dir / "missing"};
    UsageEntry entry =
        UsageAnalyzer::entry(test.context, usagePackage(ManagerKind::npm, "x"), silent, true, history, cutoff, 90);
    EXPECT_EQ(entry.source, UsageEntry::Source::never);
    EXPECT_TRUE(entry.isCandidate);
    EXPECT_EQ(entry.sizeBytes, 0);
    // The override would outlast this test and change the language for those that run after it.
    L10n::setOverride(std::nullopt);
}

TEST(UsageAnalyzer, LeavesAndSizes) {
    ManagedPackage formula = usagePackage(ManagerKind::brew, "openssl@3");
    // The set holds names that other packages depend on, so a formula found in it is no leaf.
    EXPECT_FALSE(UsageAnalyzer::isLeaf(formula, {"openssl@3"}));
    // The same name as a cask is another package, so the set does not count against it.
    EXPECT_TRUE(UsageAnalyzer::isLeaf(usagePackage(ManagerKind::cask, "openssl@3"), {"openssl@3"}));
    // Being installed as a dependency is enough to be no leaf, even with an empty set.
    EXPECT_FALSE(UsageAnalyzer::isLeaf(
        usagePackage(ManagerKind::npm, "x", {}, std::nullopt, ManagedPackage::InstallReason::dependency), {}));

    TempDir dir;
    dir.write("tree/a", std::string(10000, 'a'));
    dir.write("tree/sub/b", std::string(10000, 'b'));
    fs::create_directories(dir / "empty");
    fs::create_directory_symlink(dir / "tree", dir / "link");
    auto tree = UsageAnalyzer::allocatedSize(dir / "tree");
    ASSERT_TRUE(tree);
    // Allocated space depends on the file system's blocks, so only the lower bound is fixed: 10000
    // bytes in "a" plus 10000 in "sub/b", which also shows that subfolders are counted.
    EXPECT_GE(*tree, 20000);
    EXPECT_EQ(UsageAnalyzer::allocatedSize(dir / "link"), tree);
    // An empty folder measures 0 but a missing one has no size at all, so callers must check for a
    // value before using it.
    EXPECT_EQ(UsageAnalyzer::allocatedSize(dir / "empty"), 0);
    EXPECT_FALSE(UsageAnalyzer::allocatedSize(dir / "missing"));
}

TEST(UsageHintsOfAdapters, NpmPipAndPipx) {
    TempDir dir;
    TestContext test(dir);
    // npm: declared commands from package.json, files from the prefix's bin folder.
    dir.write("prefix/lib/node_modules/@scope/tool/package.json", R"({"bin": "cli.js"})");
    // With an object, the keys are the commands; they are expected as "a", "b" although the file
    // names "b" first.
    dir.write("prefix/lib/node_modules/multi/package.json", R"({"bin": {"b": "x", "a": "y"}})");
    dir.write("prefix/bin/a", "");
    NpmAdapter npm;
    auto scoped = npm.usageHints(usagePackage(ManagerKind::npm, "@scope/tool",
                                              {{"path", (dir / "prefix/lib/node_modules/@scope/tool").string()}}),
                                 "/x");
    // A plain string in "bin" names no command, so the package name without its scope is used:
    // "@scope/tool" gives "tool".
    EXPECT_EQ(scoped.commands, (std::vector<std::string>{"tool"}));
    EXPECT_TRUE(scoped.executables.empty());
    auto multi = npm.usageHints(
        usagePackage(ManagerKind::npm, "multi", {{"path", (dir / "prefix/lib/node_modules/multi").string()}}), "/x");
    EXPECT_EQ(multi.commands, (std::vector<std::string>{"a", "b"}));
    // "b" has no file in the bin folder, so it stays a command but is not listed as an executable.
    EXPECT_EQ(multi.executables, (std::vector<fs::path>{dir / "prefix/bin/a"}));

    // pip: the metadata folder whose folded name begins with the folded identifier.
    fs::create_directories(dir / "site/ruamel.yaml-0.18.5.dist-info");
    fs::create_directories(dir / "site/foo-bar-1.0.egg-info");
    fs::create_directories(dir / "site/Upper-1.0.DIST-INFO");
    PipAdapter pip;
    EXPECT_EQ(
        pip.usageHints(usagePackage(ManagerKind::pip, "ruamel.yaml", {{"location", (dir / "site").string()}}), "/x")
            .installMarker,
        dir / "site/ruamel.yaml-0.18.5.dist-info");
    // The folder's name begins with the identifier, but it ends in ".egg-info" and gives no
    // marker.
    EXPECT_FALSE(
        pip.usageHints(usagePackage(ManagerKind::pip, "foo-bar", {{"location", (dir / "site").string()}}), "/x")
            .installMarker);
    // Likewise no marker comes from a folder whose ending is in capitals.
    EXPECT_FALSE(pip.usageHints(usagePackage(ManagerKind::pip, "upper", {{"location", (dir / "site").string()}}), "/x")
                     .installMarker);

    // pipx: commands from "apps", files from PIPX_BIN_DIR, the venv from PIPX_HOME.
    dir.write("pipx-bin/black", "");
    fs::create_directories(dir / "pipx-home/venvs/black");
    // Both variables point into the temporary folder, so a pipx installed on the machine cannot
    // affect the result.
    test.context.environment.set("PIPX_BIN_DIR", (dir / "pipx-bin").string());
    test.context.environment.set("PIPX_HOME", (dir / "pipx-home").string());
    PipxAdapter pipx(test.context);
    auto hints = pipx.usageHints(usagePackage(ManagerKind::pipx, "black", {{"apps", "black, blackd"}}), "/x");
    // The list is cut at the comma and the space after it is dropped; "blackd" has no file, so it
    // is missing from the executables below.
    EXPECT_EQ(hints.commands, (std::vector<std::string>{"black", "blackd"}));
    EXPECT_EQ(hints.executables, (std::vector<fs::path>{dir / "pipx-bin/black"}));
    EXPECT_EQ(hints.sizePaths, (std::vector<fs::path>{dir / "pipx-home/venvs/black"}));
}
