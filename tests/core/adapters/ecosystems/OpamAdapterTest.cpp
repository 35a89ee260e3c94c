/*
 * Tests OpamAdapter's parsers, scans, commands, search and dependents against scripted opam
 * output. Texts are written with tabs, and columns() swaps these for the adapter's own separator
 * in commands and answers alike, so that the fake is asked for exactly what it was scripted with.
 * A scan joins three lists: the installed packages, the roots that tell chosen packages from
 * dependencies, and the upgradable versions. Trouble with either of the last two leaves the
 * packages listed.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "core/adapters/ecosystems/OpamAdapter.hpp"
#include "core/adapters/PartialScan.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;

// The text with every tab written as the column separator opam is asked to print.
std::string columns(std::string text) {
    std::string result;
    for (char c : text) {
        if (c == '\t')
            result += OpamAdapter::columnSeparator;
        else
            result += c;
    }
    return result;
}

// Spelled out in full because the fake is keyed by the command line; a change to the columns the
// adapter asks for has to be repeated here.
const std::string opamInstalledList =
    columns("list --installed --columns=name,installed-version,synopsis --separator=\t");

TEST(OpamParse, ColumnsHeadingsAndRoots) {
    std::string list = columns("# Packages matching: installed\n"
                               "dune\t3.10.0\tFast, portable build system\n"
                               " # odd\t1.0\t \n"
                               "base-unix\t base \n"
                               "bad\t\tsynopsis\n");
    // Without a set of roots the reason for each install stays unknown; the same text is parsed
    // with roots further down.
    auto unknown = OpamAdapter::parseList(list, std::nullopt);
    // Five lines leave three packages: the heading and the line with an empty version are dropped.
    // The line with "# odd" is no heading, since it has columns.
    ASSERT_EQ(unknown.size(), 3u);
    EXPECT_EQ(unknown[0].description, "Fast, portable build system");
    EXPECT_EQ(unknown[0].homepage, "https://ocaml.org/p/dune");
    EXPECT_EQ(unknown[0].installReason, ManagedPackage::InstallReason::unknown);
    EXPECT_EQ(unknown[1].identifier(), "# odd");
    // The synopsis is a single space, which counts as no description; the version of base-unix is
    // trimmed in the same way.
    EXPECT_EQ(unknown[1].description, std::nullopt);
    EXPECT_EQ(unknown[2].installedVersion, "base");

    // The indented comment is skipped, and the second dune, once its tab and space are trimmed,
    // falls together with the first.
    auto roots = OpamAdapter::parseNames("dune\n  # comment\n\tdune \n");
    EXPECT_EQ(roots, (std::set<std::string>{"dune"}));
    auto known = OpamAdapter::parseList(list, roots);
    EXPECT_EQ(known[0].installReason, ManagedPackage::InstallReason::explicit_);
    // base-unix is not among the roots, so with a known set it counts as a dependency.
    EXPECT_EQ(known[2].installReason, ManagedPackage::InstallReason::dependency);

    // Versions may be split by spaces, commas or both, and 5.1.1 is taken from ocaml's three. x
    // offers only beta and ~dev, neither of which is accepted, so it is left out.
    EXPECT_EQ(OpamAdapter::parseUpgradable(columns("# h\nocaml\t4.14.0 5.0.0, 5.1.1\nx\tbeta, ~dev\ny\t1.0\n")),
              (std::map<std::string, std::string>{{"ocaml", "5.1.1"}, {"y", "1.0"}}));
    auto hits = OpamAdapter::parseSearch(columns("# h\nlwt\t5.7.0\tPromises\nodig\t\t\n"));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].description, "Promises");
    // A hit without a version is still a hit, unlike an installed line without one.
    EXPECT_EQ(hits[1].version, std::nullopt);
}

TEST(OpamScanTest, RootsAndUpgradesFromTheirOwnLists) {
    TempDir dir;
    FakeManager opam(dir, "opam");
    opam.program.on(opamInstalledList, {columns("b\t1.0\tB\na\t2.0\n")})
        .on("list --installed-roots --short", {"a\n"})
        .on(columns("list --upgradable --columns=name,available-versions --separator=\t"), {columns("b\t1.1 1.2\n")});
    auto packages = OpamAdapter().scan(opam.context);
    ASSERT_EQ(packages.size(), 2u);
    // Packages keep the order of opam's installed list, here b before a.
    EXPECT_EQ(packages[0].identifier(), "b");
    EXPECT_EQ(packages[0].installReason, ManagedPackage::InstallReason::dependency);
    // Of the offered 1.1 and 1.2 the newer one is recorded.
    EXPECT_EQ(packages[0].latestVersion, "1.2");
    EXPECT_TRUE(packages[0].isOutdated);
    EXPECT_EQ(packages[1].installReason, ManagedPackage::InstallReason::explicit_);

    // Both later lists fail with exit code 5 while the installed list is good, so the scan ends in
    // a PartialScanError that carries both packages.
    FakeManager failing(dir, "failing");
    failing.program.on(opamInstalledList, {columns("b\t1.0\tB\na\t2.0\n")})
        .on("list --installed-roots --short", {"", "", 5})
        .on(columns("list --upgradable --columns=name,available-versions --separator=\t"), {"", "locked", 5});
    try {
        OpamAdapter().scan(failing.context);
        FAIL();
    } catch (const PartialScanError& partial) {
        ASSERT_EQ(partial.packages().size(), 2u);
        // With the roots unreadable the reason must stay unknown; treating them as an empty set
        // would turn each package into a dependency.
        EXPECT_EQ(partial.packages()[0].installReason, ManagedPackage::InstallReason::unknown);
    }
    EXPECT_EQ(OpamAdapter().indexRefresh(), (IndexRefresh{"opam", {"update"}}));
}

// An upgradable list holding a line that is no heading and no package's columns (an error text, a page of
// HTML) leaves the packages listed and not checked, the line shown in the warning; opam's list without matches
// (headings only) leaves them current.
TEST(OpamScanTest, UpgradableListsThatCannotBeReadAreNotChecked) {
    // One answer to the upgradable list and the text that the resulting warning must hold.
    struct Case {
        std::string label;
        std::string answer;
        std::string warned; // empty: checked
    };
    // The answers pass through columns() before use, so in the last row the quoted line would not
    // hold a tab; only the start of the message is compared there. In the row before it, one bad
    // line spoils the list although b's line is readable.
    const Case cases[] = {
        {"no output", "", ""},
        {"no matches", "# Packages matching: installed & upgradable\n# No matches found\n", ""},
        {"another package", "# Packages matching: installed & upgradable\n# Name\t# Available versions\nb\t1.1\n", ""},
        {"page of HTML", "<html>502</html>\n",
         "Unexpected output from `opam list --upgradable`: unreadable line “<html>502</html>”"},
        {"error after a package", "b\t1.1\n[ERROR] Could not update repository \"default\"\n",
         "unreadable line “[ERROR] Could not update repository \"default\"”"},
        {"columns without a name", "\t1.1\n", "unreadable line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager opam(dir, "opam");
        opam.program.on(opamInstalledList, {columns("b\t1.0\tB\na\t2.0\n")})
            .on("list --installed-roots --short", {"a\n"})
            .on(columns("list --upgradable --columns=name,available-versions --separator=\t"), {columns(c.answer)});
        // The language is fixed only around the scan and given back before the assertions, so a
        // failed ASSERT cannot leave it set for later tests.
        L10n::setOverride(AppLanguage::en);
        auto [packages, warning] = testing::scanOutcome(OpamAdapter(), opam.context);
        L10n::setOverride(std::nullopt);
        ASSERT_EQ(packages.size(), 2u);
        // Package a is the one examined because one of the answers offers an upgrade for b; a has
        // none in any case.
        EXPECT_EQ(packages[1].identifier(), "a");
        EXPECT_EQ(packages[1].latestVersion, std::nullopt);
        testing::expectWarningHolding(warning, c.warned);
    }
}

TEST(OpamArguments, ActionsSearchAndTheDependentsThatGoAlong) {
    TempDir dir;
    FakeManager opam(dir, "opam");
    OpamAdapter adapter;
    auto package = [](const std::string& name) {
        return ManagedPackage(ManagerKind::opam, name, std::nullopt, "1.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
    };
    // Several packages share one command. --yes answers opam's questions in advance, and -- ends
    // the options, so a name cannot be read as one.
    EXPECT_EQ(wordsOf(adapter.updateArguments({package("a"), package("b")})),
              (std::vector<Args>{{"upgrade", "--yes", "--", "a", "b"}}));
    // The flag that adds --force for luarocks changes nothing here.
    EXPECT_EQ(adapter.uninstallArguments(package("a"), true), (Args{"remove", "--yes", "--", "a"}));
    Packfile::Entry entry{ManagerKind::opam, "dune", "dune", "3.10.0", std::nullopt};
    // opam takes a version joined to the name by a dot, so dune at 3.10.0 becomes dune.3.10.0;
    // with false the version is left out.
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "--yes", "--", "dune.3.10.0"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"install", "--yes", "--", "dune"}));
    EXPECT_EQ(adapter.switchVersionArguments(package("dune"), "3.9.0"), (Args{"install", "--yes", "--", "dune.3.9.0"}));

    // opam lists dune among its own dependents, and the adapter has to remove it so that only the
    // other packages are reported as going along.
    opam.program.on("list --installed --recursive --depends-on=dune --short", {"dune\nmerlin\nocaml-lsp-server\n"})
        .on(columns("search --columns=name,version,synopsis --separator=\t -- dune"), {columns("a\t1\nb\t2\n")});
    EXPECT_EQ(adapter.dependents(package("dune"), opam.context), (Args{"merlin", "ocaml-lsp-server"}));
    EXPECT_EQ(adapter.search("dune", 1, opam.context).size(), 1u);
    FakeManager failing(dir, "failing");
    failing.program.on("list --installed --recursive --depends-on=dune --short", {"", "", 2});
    // A failed query must throw: an empty list would tell the user that no other package is
    // removed along with dune.
    EXPECT_THROW(adapter.dependents(package("dune"), failing.context), ProcessError);
}

} // namespace
} // namespace brindlewick
