/*
 * Checks PkgxAdapter, which finds installed packages by walking version folders under pkgs and
 * asks pkgm and pkgx for the rest. Temporary folders stand for the installation roots, and fake
 * programs give prepared output and exit codes. The first tests call the static parsers and the
 * folder walk directly; later ones run whole scans, in which the output of `pkgm outdated` is
 * joined with the folders found. Searches go through `pkgx -Q`, and counting its calls shows which
 * terms are answered without running it.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "TestSupport.hpp"
#include "core/adapters/ecosystems/PkgxAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Words = std::vector<std::string>;

namespace {

// Creates missing parent folders as well, so a single path sets up root, project and version.
void makeFolders(const TempDir& dir, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) fs::create_directories(dir / folder);
}

// A package with a newest version counts as outdated, and one without it as not checked; the
// update arguments depend on this difference.
ManagedPackage package(const std::string& identifier, std::optional<std::string> latest) {
    return ManagedPackage(ManagerKind::pkgx, identifier, std::nullopt, "1.0.0", latest, latest.has_value(),
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, {},
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

} // namespace

TEST(PkgxAdapterTest, WalksThePackageFolders) {
    TempDir dir;
    // Some folders must not count: v20 and v* next to v20.11.0, the hidden project, and a/b/c/d/e,
    // which lies one level deeper than the deepest project found, a/b/c/d.
    makeFolders(dir, {"usr/pkgs/nodejs.org/v20.11.0/bin", "usr/pkgs/nodejs.org/v20", "usr/pkgs/nodejs.org/v*",
                      "usr/pkgs/go.dev/v1.9.0", "usr/pkgs/go.dev/v1.10.0", "usr/pkgs/go.dev/v1.2.0",
                      "usr/pkgs/curl.se/v8.5", "usr/pkgs/github.com/cli/cli/v2.40.0", "usr/pkgs/a/b/c/d/v1.0.0",
                      "usr/pkgs/a/b/c/d/e/v1.0.0", "usr/pkgs/.hidden/v1.0.0", "home/.local/pkgs/nodejs.org/v21.0.0"});
    // Puts a program into the bin folder of the version, from which usageHints below derives the
    // command node.
    dir.write("usr/pkgs/nodejs.org/v20.11.0/bin/node", "#!/bin/sh\n");
    fs::permissions(dir / "usr/pkgs/nodejs.org/v20.11.0/bin/node", fs::perms::owner_all);

    // A root that does not exist is passed over without an error.
    auto packages = PkgxAdapter::packages({dir / "usr", dir / "home/.local", dir / "absent"});
    Words ids;
    for (const auto& each : packages) ids.push_back(each.identifier());
    // Identifiers come sorted. nodejs.org appears twice because each root holding it gives a
    // package of its own; versions are merged only within one root.
    EXPECT_EQ(ids, (Words{"a/b/c/d", "curl.se", "github.com/cli/cli", "go.dev", "nodejs.org", "nodejs.org"}));
    const ManagedPackage& go = packages[3];
    // Versions are compared by number: 1.10.0 is above 1.9.0, though it sorts lower as text. The
    // remaining versions are listed in ascending order.
    EXPECT_EQ(go.installedVersion, "1.10.0");
    EXPECT_EQ(go.metadata.at("otherVersions"), "1.2.0, 1.9.0");
    EXPECT_EQ(go.metadata.at("path"), (dir / "usr/pkgs/go.dev/v1.10.0").string());
    EXPECT_EQ(go.homepage, "https://pkgx.dev/pkgs/go.dev/");
    EXPECT_EQ(packages[1].installedVersion, "8.5");
    // Shows that v20 and v* were not taken for further versions of nodejs.org.
    EXPECT_EQ(packages[4].metadata.count("otherVersions"), 0u);
    EXPECT_EQ(packages[4].metadata.at("prefix"), (dir / "usr").string());
    EXPECT_EQ(packages[5].installedVersion, "21.0.0");

    PkgxAdapter adapter;
    auto hints = adapter.usageHints(packages[4], "/pkgm");
    EXPECT_EQ(hints.commands, Words{"node"});
    auto sections = adapter.nativeDetails(go, FakeManager(dir, "pkgm").context);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields.back().value, "1.2.0, 1.9.0");
}

TEST(PkgxAdapterTest, ReadsOutdatedAndQueryOutput) {
    // The input mixes colour codes, a blank line, a CR LF line end and versions with and without
    // the leading v. All of that is removed, and of the two lines for go.dev the result keeps
    // 1.23.
    auto newest = PkgxAdapter::parseOutdated("\x1B[1mnodejs.org\x1B[0m is outdated v20.11.0 < v21.1.0\n\n"
                                             "go.dev is outdated 1.21 < 1.22\r\ngo.dev is outdated 1.21 < 1.23\n");
    EXPECT_EQ(newest, (std::map<std::string, std::string>{{"nodejs.org", "21.1.0"}, {"go.dev", "1.23"}}));
    // Blanks around a line are trimmed, lines that are no project name, such as "node", are
    // dropped, and a repeated project stays in the list twice.
    EXPECT_EQ(PkgxAdapter::parseQuery("  nodejs.org \n\tgithub.com/cli/cli\nnot a project\nnode\nnodejs.org\n"),
              (Words{"nodejs.org", "github.com/cli/cli", "nodejs.org"}));

    TempDir dir;
    EXPECT_TRUE(
        PkgxAdapter::ownsScript(dir.write("wrapper", "#!/bin/sh\nexec /usr/local/pkgs/x.org/v1/bin/x \"$@\"\n")));
    // The shebang stands on the second line here, so the file is no script of pkgx, although it
    // runs something under pkgs.
    EXPECT_FALSE(PkgxAdapter::ownsScript(dir.write("late", "\n#!/bin/sh\nexec /usr/local/pkgs/x\n")));
    // isShim does accept blank lines before the shebang, unlike ownsScript above.
    EXPECT_TRUE(PkgxAdapter::isShim(dir.write("shim", "\n\n#!/usr/bin/env -S pkgx node\n")));
    // A call of pkgx in the body is not enough; the shebang has to name it.
    EXPECT_FALSE(PkgxAdapter::isShim(dir.write("plain", "#!/bin/sh\npkgx\n")));
    // A file that cannot be read is simply no shim, and nothing is thrown.
    EXPECT_FALSE(PkgxAdapter::isShim(dir / "missing"));
}

// An outdated list holding a line that names no outdated package (an error text, a page of HTML) leaves the
// packages listed and not checked, the line shown in the warning; pkgm's empty list leaves them current.
TEST(PkgxAdapterTest, OutdatedListsThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        FakeResponse answer;
        std::string warned; // empty: checked
    };
    // Exit code 1 is no failure by itself: the readable list that comes with it counts as an
    // answer. In the second case only nodejs.org is listed, so the installed go.dev is current. A
    // single unreadable line spoils the whole list, even after a good one.
    const Case cases[] = {
        {"nothing outdated", {""}, ""},
        {"another package outdated",
         {"\x1B[1mnodejs.org\x1B[0m is outdated 20.11.0 < 21.1.0 \x1B[2m/x\x1B[22m\n", "", 1},
         ""},
        {"page of HTML",
         {"<html>502</html>\n"},
         "Unexpected output from `pkgm outdated`: unreadable line “<html>502</html>”"},
        {"error after a package",
         {"nodejs.org is outdated 20.11.0 < 21.1.0\nerror: Uncaught (in promise) TypeError\n", "", 1},
         "unreadable line “error: Uncaught (in promise) TypeError”"},
        {"coloured line of another form",
         {"\x1B[31mgo.dev\x1B[0m is current\n"},
         "unreadable line “go.dev is current”"},
    };
    // The warnings are translated, so the language is fixed for the comparison and released after
    // the loop.
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeManager pkgm(dir, "pkgm");
        // Each case gets its own home folder, where the scan finds the one package go.dev.
        pkgm.runner.environment["HOME"] = (dir / "home").string();
        makeFolders(dir, {"home/.local/pkgs/go.dev/v1.21.0"});
        pkgm.program.on("outdated", c.answer);
        auto [packages, warning] = scanOutcome(PkgxAdapter(), pkgm.context);
        // The package is listed in every case; an unreadable answer only costs the check for a
        // newer version.
        ASSERT_EQ(packages.size(), 1u);
        EXPECT_FALSE(packages[0].isOutdated);
        expectWarningHolding(warning, c.warned);
        if (c.warned.empty()) {
            // A checked package that is current has its installed version as the newest one, which
            // sets it apart from a package not checked, where the value is absent.
            EXPECT_EQ(packages[0].latestVersion, "1.21.0");
        } else {
            EXPECT_EQ(packages[0].latestVersion, std::nullopt);
        }
    }
    L10n::setOverride(std::nullopt);
}

TEST(PkgxAdapterTest, UpdatesOnlyNamedPackagesWithKnownVersions) {
    PkgxAdapter adapter;
    // The bare `update` would update everything, pinned packages included: it is never planned.
    EXPECT_EQ(wordsOf(adapter.updateArguments({package("go.dev", "1.23"), package("curl.se", std::nullopt)})),
              (std::vector<Words>{{"install", "go.dev@1.23"}}));
    // Without a known version there is no command at all, rather than one that would update more
    // than was asked for.
    EXPECT_TRUE(adapter.updateArguments({package("curl.se", std::nullopt)}).empty());
    EXPECT_EQ(adapter.uninstallArguments(package("go.dev", std::nullopt), true), (Words{"uninstall", "go.dev"}));
    // The entry holds 1.22 both times; the flag alone decides whether the version is added after
    // the @.
    Packfile::Entry entry{ManagerKind::pkgx, "go.dev", "go.dev", "1.22", std::nullopt};
    EXPECT_EQ(adapter.installArguments(entry, true), (Words{"install", "go.dev@1.22"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Words{"install", "go.dev"}));
    // Switching is an install of the named version, so going back to an older one works the same
    // way.
    EXPECT_EQ(adapter.switchVersionArguments(package("go.dev", std::nullopt), "1.20"),
              (Words{"install", "go.dev@1.20"}));
}

TEST(PkgxAdapterTest, ScansWithOutdatedAndSearchesByCommand) {
    TempDir dir;
    FakeManager pkgm(dir, "pkgm");
    pkgm.runner.environment["HOME"] = (dir / "home").string();
    // Limits the lookup of programs to the temporary bin folder. A pkgx installed on the machine
    // would otherwise answer the search that expects none.
    pkgm.runner.environment["PATH"] = (dir / "bin").string();
    makeFolders(dir, {"home/.local/pkgs/go.dev/v1.21.0"});
    // Exit code 1 together with a readable list must be taken as an answer, not as an error.
    pkgm.program.on("outdated", {"go.dev is outdated v1.21.0 < v1.22.0\n", "", 1});
    PkgxAdapter adapter;
    auto packages = adapter.scan(pkgm.context);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].latestVersion, "1.22.0");
    EXPECT_TRUE(packages[0].isOutdated);
    // Exit code 2 with an empty list and a text on the error output is a real failure: the scan
    // throws instead of reporting the packages as current.
    FakeProgram brokenPkgm(dir / "bin", "pkgm");
    brokenPkgm.on("outdated", {"", "broken", 2});
    EXPECT_THROW(adapter.scan(pkgm.context), ProcessError);

    EXPECT_TRUE(adapter.search("node", 5, pkgm.context).empty()); // no pkgx program
    FakeProgram pkgx(dir / "bin", "pkgx");
    // Each fake answer belongs to one exact argument list, so the search term has to arrive
    // trimmed, as "-Q node".
    pkgx.on("-Q node", {"nodejs.org\nnodejs.org/corepack\n"}).on("-Q 3.12", {"python.org\n"});
    // pkgx names two projects here, and the limit of 1 keeps the first.
    auto results = adapter.search(" node\t", 1, pkgm.context);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].identifier(), "nodejs.org");
    EXPECT_EQ(results[0].description, "provides the command node");
    // A dot does not make a term a project name: 3.12 is still looked up as a command.
    EXPECT_EQ(adapter.search("3.12", 5, pkgm.context).size(), 1u);
    // Remembers the number of runs, to show below that neither of the next two searches starts
    // pkgx.
    size_t runs = pkgx.calls().size();
    results = adapter.search("nodejs.org", 5, pkgm.context);
    ASSERT_EQ(results.size(), 1u);
    // A term that is itself a project name is returned directly, and without a description, since
    // no command led to it.
    EXPECT_EQ(results[0].description, std::nullopt);
    EXPECT_TRUE(adapter.search("two words", 5, pkgm.context).empty());
    EXPECT_EQ(pkgx.calls().size(), runs);
}
