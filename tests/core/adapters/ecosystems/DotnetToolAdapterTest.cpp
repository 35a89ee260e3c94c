/*
 * Checks how global .NET tools are read from the tool store, compared with NuGet and turned into
 * dotnet commands. A helper builds store folders in a temporary directory, and a loopback server
 * gives the NuGet answers, so each test decides what is installed and what is published. The scan
 * joins both sides: settings and .nuspec supply commands and descriptions, the version index
 * supplies the newest release. Answers can be replaced while a test runs, which shows how an
 * unknown package, an unreachable server and an unusable answer are told apart.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/process/HTTPError.hpp"
#include "core/adapters/ecosystems/DotnetToolAdapter.hpp"
#include "models/DetailSection.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Words = std::vector<std::string>;

namespace {

// A tool store entry with a version folder, an optional .nuspec and settings per target framework.
void writeTool(const TempDir& dir, const std::string& store, const std::string& name, const std::string& version,
               const std::optional<std::string>& nuspec, const std::map<std::string, std::string>& settings) {
    // Name and version occur twice in the path, as in .store/plain/1.2.0/plain/1.2.0, because the
    // package folder lies inside the version folder of the store.
    std::string folder = store + "/" + name + "/" + version + "/" + name + "/" + version;
    // Created on its own, so that a tool without a .nuspec and settings still has its version
    // folder.
    fs::create_directories(dir / folder);
    if (nuspec) dir.write(folder + "/" + name + ".nuspec", *nuspec);
    for (const auto& [framework, xml] : settings)
        dir.write(folder + "/tools/" + framework + "/any/DotnetToolSettings.xml", xml);
}

} // namespace

TEST(DotnetToolAdapterTest, ReadsDescriptionsAndSettings) {
    auto fields = DotnetToolAdapter::parseNuspec(R"(<?xml version="1.0"?>
<package><metadata>
  <id>dotnet-ef</id><version>8.0.1</version>
  <description>
    Entity &amp;amp; Framework &lt;tools&gt;
  </description>
  <authors>   </authors>
  <license type="expression">MIT</license><licenseUrl>https://x</licenseUrl>
  <repository type="git" url="https://github.com/dotnet/efcore" commit="abc" />
</metadata></package>)");
    // Entities are decoded exactly once, so a doubly escaped ampersand keeps one level. Blanks
    // around the text are trimmed, the blank authors field is left out, and the repository comes
    // from the url attribute, since that element has no text.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"id", "dotnet-ef"},
                                                          {"version", "8.0.1"},
                                                          {"description", "Entity &amp; Framework <tools>"},
                                                          {"license", "MIT"},
                                                          {"repository", "https://github.com/dotnet/efcore"}}));
    // The Name attribute is found wherever it stands in the element and however many blanks
    // precede it.
    EXPECT_EQ(DotnetToolAdapter::parseCommands(R"(<Commands><Command Name="dotnet-ef" EntryPoint="x.dll" />
        <Command  Runner="dotnet" Name="ef2"/></Commands>)"),
              (Words{"dotnet-ef", "ef2"}));

    TempDir dir;
    dir.write("a/tools/net10.0/any/DotnetToolSettings.xml", "ten");
    dir.write("a/tools/net8.0/any/DotnetToolSettings.xml", "eight");
    dir.write("a/tools/net6.0/any/DotnetToolSettings.xml", "six");
    // One settings file is enough even if several frameworks are present. The expected one is last
    // when the folder names are compared as text.
    EXPECT_EQ(DotnetToolAdapter::toolSettings(dir / "a/tools"), "eight");
    EXPECT_EQ(DotnetToolAdapter::toolSettings(dir / "none"), std::nullopt);

    // A prerelease is passed over while a stable version exists, even if its number is higher.
    // With prereleases only, the newest of them is the answer, and an empty list has none.
    EXPECT_EQ(DotnetToolAdapter::newestStable(Words{"1.0.0", "1.1.0-beta", "0.9.0"}), "1.0.0");
    EXPECT_EQ(DotnetToolAdapter::newestStable(Words{"1.0.0-a", "1.1.0-beta"}), "1.1.0-beta");
    EXPECT_EQ(DotnetToolAdapter::newestStable(Words{}), std::nullopt);
    // An empty DOTNET_CLI_HOME counts as unset, so HOME is used. The fallback folder /f plays no
    // part while either is set.
    EXPECT_EQ(DotnetToolAdapter::toolsDirectory({{"DOTNET_CLI_HOME", ""}, {"HOME", "/h"}}, "/f"),
              fs::path("/h/.dotnet/tools"));
    EXPECT_EQ(DotnetToolAdapter::toolsDirectory({{"DOTNET_CLI_HOME", "/c"}, {"HOME", "/h"}}, "/f"),
              fs::path("/c/.dotnet/tools"));
}

TEST(DotnetToolAdapterTest, ScansTheToolStoreWithNewestVersions) {
    TempDir dir;
    LoopbackServer server;
    // The release candidate is the highest number here, yet the newest version expected below is
    // 8.0.2.
    server.answer("/v3-flatcontainer/dotnet-ef/index.json", R"({"versions": ["8.0.1", "9.0.0-rc.1", "8.0.2"]})");
    const std::string store = "home/.dotnet/tools/.store";
    writeTool(dir, store, "dotnet-ef", "8.0.1",
              "<package><id>dotnet-ef</id><version>8.0.1</version><projectUrl>https://ef</projectUrl>"
              "<authors>Microsoft</authors></package>",
              {{"net8.0", R"(<Command Name="dotnet-ef" />)"}});
    // Two version folders of one tool become one package with the higher version: 1.10.0 is newer
    // than 1.2.0 because 10 is more than 2.
    writeTool(dir, store, "plain", "1.2.0", std::nullopt, {});
    writeTool(dir, store, "plain", "1.10.0", std::nullopt, {});
    // Neither a tool folder without a version nor a hidden folder is a tool, so the scan finds
    // just two packages.
    fs::create_directories(dir / store / "empty");
    fs::create_directories(dir / store / ".stage");

    FakeManager dotnet(dir, "dotnet");
    TestContext test(dir);
    test.context.endpoints["nugetContent"] = server.base();
    dotnet.context.context = &test.context;
    DotnetToolAdapter adapter;
    auto packages = adapter.scan(dotnet.context);
    ASSERT_EQ(packages.size(), 2u);
    const ManagedPackage& ef = packages[0];
    EXPECT_EQ(ef.identifier(), "dotnet-ef");
    EXPECT_EQ(ef.homepage, "https://ef");
    EXPECT_EQ(ef.latestVersion, "8.0.2");
    EXPECT_TRUE(ef.isOutdated);
    EXPECT_EQ(ef.metadata.at("commands"), "dotnet-ef");
    EXPECT_EQ(ef.metadata.at("authors"), "Microsoft");
    const ManagedPackage& plain = packages[1];
    EXPECT_EQ(plain.installedVersion, "1.10.0");
    // Without a .nuspec there is no project address, so the package page on NuGet stands in.
    EXPECT_EQ(plain.homepage, "https://www.nuget.org/packages/plain");
    // The server has no answer for plain yet. That leaves its newest version open without making
    // the scan fail.
    EXPECT_EQ(plain.latestVersion, std::nullopt);

    auto sections = adapter.nativeDetails(ef, dotnet.context);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields.front().key, "Commands");
    EXPECT_EQ(sections[0].fields.back().key, "Folder");

    // The catalog lists the newest version first and keeps prereleases, so the installed 8.0.1
    // comes last, after 9.0.0-rc.1 and 8.0.2.
    auto catalog = adapter.versions("dotnet-ef", &ef, dotnet.context);
    ASSERT_EQ(catalog.versions.size(), 3u);
    EXPECT_EQ(catalog.versions[0].version, "9.0.0-rc.1");
    EXPECT_TRUE(catalog.versions[0].isPrerelease);
    EXPECT_TRUE(catalog.versions[2].isInstalled);
    EXPECT_EQ(catalog.latest, "8.0.2");
    EXPECT_EQ(catalog.note, "Going back needs .NET 8 or newer (--allow-downgrade).");
    EXPECT_EQ(adapter.versions("unknown", nullptr, dotnet.context).note, "Not found on NuGet.");

    // NuGet out of reach is never "current" nor "not found": the tools are listed not checked, with what was
    // learnt, and the version list fails.
    server.answer("/v3-flatcontainer/plain/index.json", "", 503);
    auto partial = scanOutcome(adapter, dotnet.context);
    EXPECT_EQ(partial.warning, "127.0.0.1 could not be reached: HTTP 503");
    EXPECT_EQ(partial.packages.at(0).latestVersion, "8.0.2");
    EXPECT_THROW(adapter.versions("plain", nullptr, dotnet.context), HTTPError);
    // This answer arrives but holds text where a list belongs, so it is reported as a bad answer
    // and not as an HTTP failure.
    server.answer("/v3-flatcontainer/plain/index.json", R"({"versions": "1.0"})");
    EXPECT_THROW(adapter.versions("plain", nullptr, dotnet.context), AnswerError);

    // The adapter takes the tools folder from the environment of the context it was built with, so
    // HOME has to be set before it is constructed.
    TestContext own(dir);
    own.context.environment.set("HOME", (dir / "home").string());
    EXPECT_EQ(DotnetToolAdapter(own.context).usageHints(ef, "/d").executables,
              std::vector<fs::path>{dir / "home/.dotnet/tools/dotnet-ef"});
}

TEST(DotnetToolAdapterTest, SearchesNuGetAndBuildsToolCommands) {
    LoopbackServer server;
    // The first hit has an empty project address, the second no version and an empty description.
    // Empty texts count as missing, and neither hit is dropped for it.
    server.answer("/query", R"({"data": [
        {"id": "dotnet-ef", "version": "8.0.2", "description": "EF", "projectUrl": "", "totalDownloads": 1234567},
        {"id": "x", "description": ""}]})");
    TempDir dir;
    FakeManager dotnet(dir, "dotnet");
    TestContext test(dir);
    test.context.endpoints["nugetSearch"] = server.base();
    dotnet.context.context = &test.context;
    DotnetToolAdapter adapter;
    auto results = adapter.search("ef core", 3, dotnet.context);
    // The package type limits the search to tools, and take carries the caller's limit of 3.
    EXPECT_EQ(server.decodedTargets().back(), "/query?packageType=DotnetTool&q=ef core&take=3");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].homepage, "https://www.nuget.org/packages/dotnet-ef");
    EXPECT_EQ(results[0].note, "1,234,567 downloads");
    EXPECT_EQ(results[1].note, std::nullopt);
    EXPECT_EQ(results[1].description, std::nullopt);
    server.answer("/query", "not json");
    // An unreadable search answer gives no hits, whereas a failed request below throws, so the
    // caller can tell the two apart.
    EXPECT_TRUE(adapter.search("ef", 3, dotnet.context).empty());
    server.answer("/query", "", 503);
    EXPECT_ANY_THROW(adapter.search("ef", 3, dotnet.context));

    ManagedPackage tool(ManagerKind::dotnet, "dotnet-ef", std::nullopt, "8.0.1", std::nullopt, false,
                        ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, false, {});
    EXPECT_EQ(wordsOf(adapter.updateArguments({tool})),
              (std::vector<Words>{{"tool", "update", "--global", "dotnet-ef"}}));
    EXPECT_EQ(adapter.uninstallArguments(tool, true), (Words{"tool", "uninstall", "--global", "dotnet-ef"}));
    Packfile::Entry entry{ManagerKind::dotnet, "dotnet-ef", "dotnet-ef", "8.0.0", std::nullopt};
    EXPECT_EQ(adapter.installArguments(entry, true),
              (Words{"tool", "install", "--global", "dotnet-ef", "--version", "8.0.0"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Words{"tool", "install", "--global", "dotnet-ef"}));
    // Switching is an update to a fixed version. Going from 8.0.1 to 7.0.0 is a step back, which
    // dotnet refuses without the last option.
    EXPECT_EQ(adapter.switchVersionArguments(tool, "7.0.0"),
              (Words{"tool", "update", "--global", "dotnet-ef", "--version", "7.0.0", "--allow-downgrade"}));
}
