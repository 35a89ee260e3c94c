/*
 * Checks how CPAN distributions in a local library are found, described, updated and searched,
 * with install records written to a temporary folder and a loopback server in the place of
 * MetaCPAN. Names and arguments are tested as plain functions, the record folders through the
 * package reader, and the two meet in a scan that adds the registry's answers. The root of the
 * library links the parts: reading stores it in a package's metadata as localLib, and the update
 * and uninstall commands take it from there. The last test runs a real cpanm and is skipped where
 * that program is missing.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "LoopbackServer.hpp"
#include "../RealManagers.hpp"
#include "core/adapters/ecosystems/CpanAdapter.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
using Args = std::vector<std::string>;
using Metadata = std::map<std::string, std::string>;
namespace fs = std::filesystem;

TEST(CpanNames, FolderNamesSplitIntoNameAndVersion) {
    // The version is the last hyphenated part if it looks like a number, with a leading v dropped.
    // Foo-2-Bar-1.0 therefore keeps the 2 in its name, and Foo-1.0-TRIAL stays whole without a
    // version, because its last part is a word.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases{
        {"Foo-Bar-1.23", "Foo-Bar", "1.23"},   {"Foo-v2.0.1", "Foo", "2.0.1"},
        {"Foo-2-Bar-1.0", "Foo-2-Bar", "1.0"}, {"Foo-Bar-1.23_01", "Foo-Bar", "1.23_01"},
        {"Foo-Bar", "Foo-Bar", std::nullopt},  {"Foo-1.0-TRIAL", "Foo-1.0-TRIAL", std::nullopt},
    };
    for (const auto& [folder, name, version] : cases) {
        auto split = CpanAdapter::splitDirectoryName(folder);
        EXPECT_EQ(split.first, name) << folder;
        EXPECT_EQ(split.second, version) << folder;
    }
    // The variable holds a list separated by colons, and empty entries are skipped: ":/a:/b" gives
    // /a. A list with nothing but empty entries counts as unset and leads to perl5 in the home
    // folder.
    EXPECT_EQ(CpanAdapter::localLib({{"PERL_LOCAL_LIB_ROOT", ":/a:/b"}, {"HOME", "/h"}}), fs::path("/a"));
    EXPECT_EQ(CpanAdapter::localLib({{"PERL_LOCAL_LIB_ROOT", ":"}, {"HOME", "/h"}}), fs::path("/h/perl5"));
    EXPECT_EQ(CpanAdapter::localLib({{"PERL_LOCAL_LIB_ROOT", ""}, {"HOME", "/h"}}), fs::path("/h/perl5"));
}

TEST(CpanPackages, InstallRecordsOfTheLibraryAndItsArchitectureFolders) {
    TempDir dir;
    fs::path root = dir / "perl5";
    // Only folder names: name, version, module and homepage from the name.
    fs::create_directories(root / "lib/perl5/.meta/Plain-Dist-0.5");
    // With neither a version in its name nor a record inside, this folder must not show up in the
    // result.
    fs::create_directories(root / "lib/perl5/.meta/NoVersion");
    // The record's version 1.24 differs from the folder's 1.23 on purpose: the record wins, and
    // the folder name only fills in what it leaves out.
    dir.write("perl5/lib/perl5/.meta/Foo-Bar-1.23/install.json",
              R"({"dist":"Foo-Bar-1.23","name":"Foo::Bar","version":"1.24"})");
    dir.write(
        "perl5/lib/perl5/.meta/Foo-Bar-1.23/MYMETA.json",
        R"({"abstract":"Foo things","license":["perl_5","mit"],"author":["A <a@x>"],"resources":{"homepage":"https://foo.example"}})");
    // Both fields have another JSON type than in the record above. The distribution must still be
    // listed as 1.0, just without a license.
    dir.write("perl5/lib/perl5/.meta/Lic-1.0/MYMETA.json", R"({"license":"perl_5","version":1.0})");
    // The same distribution again in an architecture folder: the newer one wins, equal ones keep the first.
    dir.write("perl5/lib/perl5/darwin-2level/.meta/Multi-1.10/install.json", R"({"version":"1.10"})");
    // Versions are compared part by part as numbers, so 1.10 beats 1.2 because 10 is more than 2.
    // Compared as text, 1.2 would win.
    dir.write("perl5/lib/perl5/.meta/Multi-1.2/install.json", R"({"version":"1.2"})");
    // Equal to the 0.5 in the main folder, which was read first and stays, so the description
    // "second" must not appear below.
    dir.write("perl5/lib/perl5/darwin-2level/.meta/Plain-Dist-0.5/MYMETA.json", R"({"abstract":"second"})");
    // A folder whose name starts with a dot is not searched as an architecture folder, so this
    // record stays unseen.
    dir.write("perl5/lib/perl5/.hidden/.meta/Hidden-1.0/install.json", "{}");

    auto packages = CpanAdapter::packages(root);
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.id() + " " + package.installedVersion);
    // Comparing the joined ids and versions checks the order as well: the fixed indexes below rely
    // on the packages being sorted by name.
    EXPECT_EQ(ids, (Args{"cpan:Foo-Bar 1.24", "cpan:Lic 1.0", "cpan:Multi 1.10", "cpan:Plain-Dist 0.5"}));
    const auto& foo = packages[0];
    EXPECT_EQ(foo.description, "Foo things");
    EXPECT_EQ(foo.homepage, "https://foo.example");
    EXPECT_EQ(
        foo.metadata,
        (Metadata{
            {"module", "Foo::Bar"}, {"localLib", root.string()}, {"license", "perl_5, mit"}, {"authors", "A <a@x>"}}));
    EXPECT_EQ(packages[1].metadata.count("license"), 0u); // a single string is not the list cpanm writes
    EXPECT_EQ(packages[3].metadata.at("module"), "Plain::Dist");
    EXPECT_EQ(packages[3].homepage, "https://metacpan.org/dist/Plain-Dist");
    EXPECT_EQ(packages[3].description, std::nullopt);
    // A library that does not exist is an empty one, not an error.
    EXPECT_TRUE(CpanAdapter::packages(dir / "nothing").empty());
}

// Only name and metadata vary here, since the argument builders read the module and the library
// root from the metadata.
ManagedPackage distribution(const std::string& name, Metadata metadata) {
    return ManagedPackage(ManagerKind::cpan, name, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

TEST(CpanArguments, EveryCommandNamesTheLocalLibrary) {
    CpanAdapter adapter;
    auto foo = distribution("Foo-Bar", {{"module", "Foo::Bar"}, {"localLib", "/l"}});
    auto baz = distribution("Baz", {});
    // Both distributions share one command and one library. Baz has no module in its metadata, so
    // its own name stands in for it.
    EXPECT_EQ(wordsOf(adapter.updateArguments({foo, baz})), (std::vector<Args>{{"-l", "/l", "Foo::Bar", "Baz"}}));
    // No packages give no command at all, rather than one that holds just the library option.
    EXPECT_TRUE(adapter.updateArguments({}).empty());
    EXPECT_EQ(adapter.uninstallArguments(foo, true), (Args{"-l", "/l", "--uninstall", "Foo::Bar"}));
    // The words are the option and then the folder. The folder is read here because it follows the
    // environment the test runs in.
    std::string defaultRoot = CpanAdapter::lib(nullptr)[1];
    Packfile::Entry entry{ManagerKind::cpan, "Foo-Bar", "Foo-Bar", "1.0", std::nullopt};
    // An entry carries no metadata, so the module is derived from the distribution name by turning
    // hyphens into double colons. The flag decides whether the entry's version is appended.
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"-l", defaultRoot, "Foo::Bar@1.0"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"-l", defaultRoot, "Foo::Bar"}));
    // A name that is already a module name is used as it stands, which serves distributions whose
    // main module cannot be derived from their own name.
    entry.name = "Other::Main";
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"-l", defaultRoot, "Other::Main"}));
    EXPECT_EQ(adapter.switchVersionArguments(foo, "0.9"), (Args{"-l", defaultRoot, "Foo::Bar@0.9"}));
    EXPECT_EQ(adapter.usageHints(foo, "/x").installMarker, fs::path("/l"));
    // A module that starts with a hyphen would be read by cpanm as an option, so the update is
    // refused with a reason.
    EXPECT_TRUE(adapter.updateBlockReason(distribution("X", {{"module", "-x"}})));

    // Field titles are translated, so the language is fixed before they are compared.
    L10n::setOverride(AppLanguage::en);
    auto sections = adapter.nativeDetails(
        distribution("Foo-Bar", {{"module", "Foo::Bar"}, {"localLib", "/l"}, {"license", "mit"}}), {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "cpanm");
    EXPECT_EQ(sections[0].source, "/l");
    EXPECT_EQ(sections[0].fields, (std::vector<DetailSection::Field>{
                                      {"Main module", "Foo::Bar"}, {"License", "mit"}, {"local::lib", "/l"}}));
}

TEST(CpanRegistry, NewestReleasesAndSearchThroughMetaCPAN) {
    TempDir dir;
    TestContext test(dir);
    // The path Gone is not served at all, and of the three search hits only the first names a
    // distribution.
    LoopbackServer registry({{"/v1/release/Foo-Bar", {200, R"({"version":"v1.30","abstract":"x"})"}},
                             {"/v1/release/Baz", {200, R"({"abstract":"no version"})"}},
                             {"/v1/release/_search", {200, R"({"hits":{"hits":[
                                   {"fields":{"distribution":["Moose-Util"],"version":"2.2","abstract":["Utils"]}},
                                   {"fields":{"version":"1"}},
                                   {"nofields":1}]}})"}}});
    // Sends the registry requests to the loopback server; this has to be in place before the scan.
    test.context.endpoints["metacpan"] = registry.base();
    dir.write("perl5/lib/perl5/.meta/Foo-Bar-1.23/install.json", "{}");
    dir.write("perl5/lib/perl5/.meta/Baz-0.1/install.json", "{}");
    FakeManager cpanm(dir, "cpanm");
    // The scan finds its library through the runner's environment, not through that of the test
    // process.
    cpanm.runner.environment["PERL_LOCAL_LIB_ROOT"] = (dir / "perl5").string();
    cpanm.context.context = &test.context;

    // A release without a version is no answer that Baz is current: both are listed, not checked, and what
    // was learnt of Foo-Bar stays.
    auto [packages, warning] = testing::scanOutcome(CpanAdapter(), cpanm.context);
    EXPECT_EQ(warning, "127.0.0.1 gave an unusable answer: no release with a version");
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].latestVersion, std::nullopt);
    // The v of the answer v1.30 is dropped before it is compared with the installed 1.23 from the
    // folder name.
    EXPECT_EQ(packages[1].latestVersion, "1.30");
    EXPECT_TRUE(packages[1].isOutdated);
    // Without Baz the scan is whole; a distribution the registry does not know (404) has no newest version.
    fs::remove_all(dir / "perl5/lib/perl5/.meta/Baz-0.1");
    dir.write("perl5/lib/perl5/.meta/Gone-0.1/install.json", "{}");
    packages = CpanAdapter().scan(cpanm.context);
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[1].identifier(), "Gone");
    EXPECT_EQ(packages[1].latestVersion, std::nullopt);

    // A module name is searched as a distribution, so Moose::Util becomes Moose-Util. Hits without
    // a distribution or without fields are skipped, which leaves one of three.
    auto hits = CpanAdapter().search("Moose::Util", 10, cpanm.context);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id(), "cpan:Moose-Util");
    EXPECT_EQ(hits[0].version, "2.2");
    EXPECT_EQ(hits[0].description, "Utils");
    EXPECT_EQ(hits[0].homepage, "https://metacpan.org/dist/Moose-Util");
    auto requests = registry.requests();
    const auto& search = requests.back();
    EXPECT_EQ(search.path, "/v1/release/_search");
    EXPECT_EQ(search.query,
              (std::multimap<std::string, std::string>{{"q", "status:latest AND distribution:Moose-Util*"},
                                                       {"size", "10"},
                                                       {"fields", "distribution,version,abstract"}}));
    // Characters with a meaning in URLs must arrive as part of the search text. Unescaped, this
    // text would add a second size parameter and everything after the # would be lost.
    CpanAdapter().search("a&size=1000#", 5, cpanm.context);
    EXPECT_EQ(registry.requests().back().query.find("q")->second, "status:latest AND distribution:a&size=1000#*");
    EXPECT_EQ(registry.requests().back().query.count("size"), 1u);
}

TEST(CpanRealProgram, InstallsFromALocalMirrorAndListsTheDistribution) {
    auto programs = testing::realPrograms({"cpanm"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto cpanm = &programs["cpanm"];
    TempDir dir;
    // cpanm reads these options from its environment, so the adapter's arguments can be run
    // unchanged against the mirror.
    std::string options = testing::cpanMirror(dir);
    ProcessRunner runner({{"PATH", programs.path()},
                          {"HOME", (dir / "home").string()},
                          {"PERL_CPANM_OPT", options},
                          {"PERL_CPANM_HOME", (dir / "cpanm-work").string()},
                          {"PERL_LOCAL_LIB_ROOT", (dir / "lib").string()}},
                         ProcessRunner::Duration(300));
    CpanAdapter adapter;
    // The adapter's own install arguments, run by the real cpanm; the library root comes from the tool's
    // environment, so it is named here explicitly.
    Args install =
        adapter.installArguments({ManagerKind::cpan, "Foo-Bar", "Foo-Bar", "1.23", std::nullopt}, false).words();
    // The word at index 1 is the folder after the library option, so this relies on that option
    // coming first.
    install[1] = (dir / "lib").string();
    // Exit code 1 is accepted as well, so that a failed install reaches the assertion below and
    // its output is printed.
    auto result = runner.run(*cpanm, CommandArgumentsForTests::from(install), std::nullopt, {0, 1});
    ASSERT_EQ(result.exitCode, 0) << result.stdoutString() << result.stderrString();

    ManagerContext context;
    context.executable = *cpanm;
    context.runner = &runner;
    // Without the check for newer versions the scan needs only the library and no registry.
    context.options.checkOutdated = false;
    auto packages = adapter.scan(context);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id(), "cpan:Foo-Bar");
    EXPECT_EQ(packages[0].installedVersion, "1.23");
    // Description, module and license come from the records that the real cpanm has just written,
    // which ties the handwritten ones above to its actual format.
    EXPECT_EQ(packages[0].description, "A small test distribution");
    EXPECT_EQ(packages[0].metadata.at("module"), "Foo::Bar");
    EXPECT_EQ(packages[0].metadata.at("license"), "perl_5");
    EXPECT_EQ(packages[0].metadata.at("localLib"), (dir / "lib").string());
}

} // namespace
} // namespace brindlewick
