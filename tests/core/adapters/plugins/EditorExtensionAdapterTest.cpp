/*
 * Checks how the extension records that VS Code and related editors keep in the home folder become
 * packages, and how newest versions, search hits and editor commands follow from them. Editors
 * builds a complete home folder, and most tests scan it or look up programs in it. Gallery
 * requests go to a LoopbackServer whose address replaces both endpoints, so the request path tells
 * the two galleries apart. An identifier without a prefix means VS Code, while one such as
 * cursor/redhat.java names its editor, and that prefix decides the gallery and the program used.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adapters/plugins/EditorExtensionAdapter.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;

using nlohmann::json;
using testing::FakeProgram;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestContext;
using Args = std::vector<std::string>;
using Metadata = std::map<std::string, std::string>;
using Adapter = EditorExtensionAdapter;

// A home folder with the editors' extension records in their real layout, and their programs: code and
// cursor on the search path, Windsurf's inside its app in ~/Applications, none for VS Code Insiders.
struct Editors {
    // dir has to stay the first member: members are initialised in the order of declaration, and
    // the ones below build their paths from it.
    TempDir dir;
    TestContext test{dir};
    fs::path home = dir / "home";
    FakeProgram code{dir / "bin", "code"};
    FakeProgram cursor{dir / "bin", "cursor"};
    ProcessRunner runner{
        std::map<std::string, std::string>{{"PATH", (dir / "bin").string()}, {"HOME", (dir / "home").string()}},
        ProcessRunner::Duration(30)};
    ManagerContext context;

    // Lays out the records, the manifests and Windsurf's program, then connects the contexts. The
    // context ends up holding pointers to the runner and test members, so it is valid only as long
    // as this object is.
    Editors() {
        fs::path python = home / ".vscode/extensions/ms-python.python-2024.1.0";
        // The records cover different ways of naming the folder: an absolute path, a
        // relativeLocation, a null location and none at all. dup.one appears twice in different
        // case, to show that ids are compared without case and that the later record wins.
        dir.write(
            "home/.vscode/extensions/extensions.json",
            json::array({
                            {{"identifier", {{"id", "ms-python.python"}, {"uuid", "x"}}},
                             {"version", "2024.1.0"},
                             {"location", {{"$mid", 1}, {"path", python.string()}, {"scheme", "file"}}},
                             {"metadata",
                              {{"installedTimestamp", 1700000000123LL},
                               {"pinned", true},
                               {"source", "gallery"},
                               {"publisherDisplayName", "Microsoft"},
                               {"targetPlatform", "undefined"}}}},
                            {{"identifier", {{"id", "Pub.Ext"}}},
                             {"version", "1.0.0"},
                             {"relativeLocation", "pub.ext-1.0.0"},
                             {"metadata",
                              {{"isPreReleaseVersion", true}, {"source", "vsix"}, {"targetPlatform", "darwin-arm64"}}}},
                            {{"identifier", {{"id", "dup.one"}}}, {"version", "1.0.0"}},
                            {{"identifier", {{"id", "bare.ext"}}}, {"version", "0.1.0"}, {"location", nullptr}},
                            {{"identifier", {{"id", "Dup.One"}}}, {"version", "2.0.0"}},
                        })
                .dump());
        // Text between percent signs is a key into package.nls.json beside the manifest. There the
        // value may be a plain string or, as for the description, an object with a message.
        dir.write("home/.vscode/extensions/ms-python.python-2024.1.0/package.json",
                  R"({"displayName":"%displayName%","description":"%description%",
                      "repository":{"type":"git","url":"https://github.com/microsoft/vscode-python"}})");
        dir.write("home/.vscode/extensions/ms-python.python-2024.1.0/package.nls.json",
                  R"({"displayName":"Python","description":{"message":"Python language support","comment":["x"]}})");
        // This folder has no package.nls.json. %% holds no key and stays as it is, while %missing%
        // cannot be resolved and gives no description.
        dir.write("home/.vscode/extensions/pub.ext-1.0.0/package.json",
                  R"({"displayName":"%%","description":"%missing%","repository":"https://example.org/pub/ext"})");
        // These records are readable, but no program for Insiders exists, and the scan is expected
        // to leave ins.ext out.
        dir.write("home/.vscode-insiders/extensions/extensions.json",
                  R"([{"identifier":{"id":"ins.ext"},"version":"1.0.0"}])");
        dir.write("home/.cursor/extensions/extensions.json",
                  R"([{"identifier":{"id":"redhat.java"},"version":"1.29.0","relativeLocation":"redhat.java-1.29.0",
                       "metadata":{"preRelease":true,"publisherDisplayName":"Red Hat"}}])");
        // The repository object has no url, so no repository entry may appear for this extension.
        dir.write("home/.cursor/extensions/redhat.java-1.29.0/package.json",
                  R"({"displayName":"Java","repository":{"type":"git"}})");
        // The object ends with the constructor, but its file has to stay: the program lookup test
        // expects to find it at this path.
        FakeProgram windsurf(home / "Applications/Windsurf.app/Contents/Resources/app/bin", "windsurf");
        // One record without a version hides all of Windsurf's extensions.
        dir.write("home/.windsurf/extensions/extensions.json",
                  R"([{"identifier":{"id":"a.b"},"version":"1.0"},{"identifier":{"id":"c.d"}}])");
        // The adapter built from test.context alone is given no runner, so the context needs the
        // same search path to find code and cursor.
        test.context.environment.set("PATH", (dir / "bin").string());
        context.runner = &runner;
        context.context = &test.context;
        // Keeps plain scans from asking the galleries; the test for newest versions switches this
        // on again.
        context.options.checkOutdated = false;
    }
};

// Makes a package without a scan. The tests depend on the identifier, which carries the editor's
// prefix, and on the metadata, where extensionId holds the id without that prefix.
ManagedPackage extension(const std::string& identifier, Metadata metadata) {
    return ManagedPackage(ManagerKind::vscode, identifier, std::nullopt, "1.0.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

TEST(EditorExtensionAdapter, ReadsEachEditorsExtensionRecords) {
    Editors editors;
    auto packages = Adapter().scan(editors.context);
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.id());
    // Within an editor the ids are sorted without regard to case; a plain byte order would put
    // Dup.One and Pub.Ext before bare.ext. Cursor's extension follows those of VS Code instead of
    // being sorted among them.
    EXPECT_EQ(ids, (Args{"vscode:bare.ext", "vscode:Dup.One", "vscode:ms-python.python", "vscode:Pub.Ext",
                         "vscode:cursor/redhat.java"}));

    const auto& bare = packages[0];
    EXPECT_EQ(bare.name, "bare.ext");
    EXPECT_EQ(bare.metadata, (Metadata{{"editor", "VS Code"}, {"extensionId", "bare.ext"}}));
    // No location was recorded, so there is no path entry and no folder to measure.
    EXPECT_EQ(Adapter().usageHints(bare, {}).sizePaths.size(), 0u);
    EXPECT_EQ(packages[1].installedVersion, "2.0.0"); // the later record of the same id

    const auto& python = packages[2];
    fs::path pythonFolder = editors.home / ".vscode/extensions/ms-python.python-2024.1.0";
    EXPECT_EQ(python.name, "Python");
    EXPECT_EQ(python.description, "Python language support");
    EXPECT_EQ(python.homepage, "https://marketplace.visualstudio.com/items?itemName=ms-python.python");
    // The recorded timestamp counts milliseconds, so the last 123 must survive.
    EXPECT_EQ(python.installedAt, Date(std::chrono::milliseconds(1700000000123LL)));
    EXPECT_EQ(python.pin, ManagedPackage::PinState::native);
    // The target platform "undefined" is treated as no platform and left out. The pinned flag
    // shows up as the native pin and not as metadata.
    EXPECT_EQ(python.metadata, (Metadata{{"editor", "VS Code"},
                                         {"extensionId", "ms-python.python"},
                                         {"path", pythonFolder.string()},
                                         {"source", "gallery"},
                                         {"publisher", "Microsoft"},
                                         {"repository", "https://github.com/microsoft/vscode-python"}}));

    const auto& pub = packages[3];
    EXPECT_EQ(pub.name, "%%");
    EXPECT_EQ(pub.description, std::nullopt);
    EXPECT_EQ(pub.metadata.at("preRelease"), "true");
    EXPECT_EQ(pub.metadata.at("targetPlatform"), "darwin-arm64");
    EXPECT_EQ(pub.metadata.at("repository"), "https://example.org/pub/ext");

    const auto& java = packages[4];
    EXPECT_EQ(java.name, "Java");
    // The gallery depends on the editor: Cursor's extensions link to Open VSX, where the id is
    // split at the dot into redhat/java, while VS Code's link to the Marketplace with the id
    // unsplit.
    EXPECT_EQ(java.homepage, "https://open-vsx.org/extension/redhat/java");
    EXPECT_EQ(java.metadata.count("repository"), 0u);
    EXPECT_EQ(java.metadata.at("editor"), "Cursor");
}

TEST(EditorExtensionAdapter, FindsEditorProgramsAndSplitsIdentifiers) {
    Editors editors;
    ExecutableLocator locator(editors.runner.environment, std::vector<std::string>{});
    const auto& table = Adapter::editors();
    // The indexes rely on the order of the editor table: 4 is Windsurf and 1 is VS Code Insiders.
    // Windsurf is not on the search path and is found inside its app in the home folder's
    // Applications.
    EXPECT_EQ(Adapter::cli(table[4], locator, editors.home),
              editors.home / "Applications/Windsurf.app/Contents/Resources/app/bin/windsurf");
    EXPECT_EQ(Adapter::cli(table[1], locator, editors.home), std::nullopt);
    EXPECT_EQ(Adapter().locate(locator), editors.code.path());

    struct Case {
        std::string identifier;
        std::optional<std::string> editor, id;
    };
    // The text before the first slash must be a known key in exactly this case, and the rest may
    // hold further slashes. Cursor with a capital and the unknown zed give no result, so they are
    // not mistaken for VS Code extensions.
    const Case cases[] = {
        {"pub.ext", "vscode", "pub.ext"},
        {"insiders/pub.ext", "insiders", "pub.ext"},
        {"cursor/a/b", "cursor", "a/b"},
        {"Cursor/pub.ext", std::nullopt, std::nullopt},
        {"zed/pub.ext", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parts = Adapter::split(c.identifier);
        EXPECT_EQ(parts ? std::optional(parts->first.key) : std::nullopt, c.editor) << c.identifier;
        EXPECT_EQ(parts ? std::optional(parts->second) : std::nullopt, c.id) << c.identifier;
    }

    L10n::setOverride(AppLanguage::en);
    Adapter adapter(editors.test.context);
    // The path passed in is not used for these identifiers: the prefix chooses the program. That
    // also means a missing editor gives no program instead of falling back to another one.
    EXPECT_EQ(adapter.packageExecutable("cursor/redhat.java", "/unused"), editors.cursor.path());
    EXPECT_EQ(adapter.packageExecutable("pub.ext", "/unused"), editors.code.path());
    EXPECT_EQ(adapter.packageExecutable("insiders/pub.ext", "/unused"), std::nullopt);
    EXPECT_EQ(adapter.packageExecutable("zed/pub.ext", "/unused"), std::nullopt);
    // A known editor is named in the reason. With an unknown prefix there is no editor to name, so
    // the whole identifier is shown.
    EXPECT_EQ(adapter.missingExecutableReason("insiders/pub.ext"), "VS Code Insiders is not installed");
    EXPECT_EQ(adapter.missingExecutableReason("zed/pub.ext"), "zed/pub.ext is not installed");
    L10n::setOverride(std::nullopt);
}

TEST(EditorExtensionAdapter, ScanTakesNewestVersionsFromBothGalleries) {
    Editors editors;
    LoopbackServer server;
    // The reply spells the publisher pub in lower case while the installed id is Pub.Ext, so
    // answers have to be matched without case. It says nothing about bare.ext or dup.one.
    server.postWith("/_apis/public/gallery/extensionquery",
                    [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
                        response.setContent(R"({"results":[{"extensions":[
            {"publisher":{"publisherName":"ms-python"},"extensionName":"python","versions":[{"version":"2024.2.0"}]},
            {"publisher":{"publisherName":"pub"},"extensionName":"ext","versions":[{"version":"0.9.0"}]}]}]})",
                                            "application/json");
                    });
    server.answer("/api/redhat/java", R"({"namespace":"redhat","name":"java","version":"1.30.0","preRelease":true})");
    std::string base = server.base();
    editors.test.context.endpoints["marketplace"] = base;
    editors.test.context.endpoints["openvsx"] = base;
    editors.context.options.checkOutdated = true;

    std::map<std::string, ManagedPackage> packages;
    for (auto& package : Adapter().scan(editors.context)) packages.emplace(package.id(), package);
    EXPECT_EQ(packages.at("vscode:ms-python.python").latestVersion, "2024.2.0");
    EXPECT_TRUE(packages.at("vscode:ms-python.python").isOutdated);
    // An older gallery version is still recorded as the newest one, but 0.9.0 does not make the
    // installed 1.0.0 outdated.
    EXPECT_EQ(packages.at("vscode:Pub.Ext").latestVersion, "0.9.0");
    EXPECT_FALSE(packages.at("vscode:Pub.Ext").isOutdated);
    EXPECT_EQ(packages.at("vscode:cursor/redhat.java").latestVersion, "1.30.0"); // installed as pre-release
    // The gallery did not mention this extension, so its newest version stays unknown instead of
    // being set to the installed one.
    EXPECT_EQ(packages.at("vscode:bare.ext").latestVersion, std::nullopt);
    auto requests = server.requests();
    // One Marketplace request covers all VS Code extensions together, and one Open VSX request
    // covers Cursor's single extension.
    EXPECT_EQ(requests.size(), 2u);
}

TEST(EditorExtensionAdapter, BatchesMarketplaceLookupsAndChoosesPreReleases) {
    TempDir dir;
    TestContext test(dir);
    LoopbackServer server;
    std::vector<json> criteria;
    server.postWith("/_apis/public/gallery/extensionquery",
                    [&](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
                        // Keeps the list of ids from each request, so that the batches can be
                        // checked after the lookup.
                        criteria.push_back(BrindlewickJSON::parse(request.body)["filters"][0]["criteria"]);
                        // The same reply is sent for each batch, so it also holds extensions that
                        // a batch did not ask for. Versions without the pre-release property are
                        // stable ones.
                        response.setContent(R"({"results":[{"extensions":[
            {"publisher":{"publisherName":"Pre"},"extensionName":"newer","versions":[{"version":"1.4.0"},
             {"version":"1.5.0","properties":[{"key":"Microsoft.VisualStudio.Code.PreRelease","value":"true"}]}]},
            {"publisher":{"publisherName":"pre"},"extensionName":"older","versions":[{"version":"1.4.0"},
             {"version":"1.3.9","properties":[{"key":"Microsoft.VisualStudio.Code.PreRelease","value":"true"}]}]},
            {"publisher":{"publisherName":"pre"},"extensionName":"only","versions":[
             {"version":"2.0.0","properties":[{"key":"Microsoft.VisualStudio.Code.PreRelease","value":"true"}]}]}]}]})",
                                            "application/json");
                    });
    server.answer("/api/Open/Ext", R"({"namespace":"Open","name":"Ext","version":"3.0.0"})");
    std::string base = server.base();
    test.context.endpoints["marketplace"] = base;
    test.context.endpoints["openvsx"] = base;
    ManagerContext context;
    context.context = &test.context;

    // An unknown editor prefix and missing extensionId metadata both rule a package out before any
    // request is made, as the empty request list confirms.
    EXPECT_TRUE(Adapter::latestVersions(
                    {extension("zed/pub.ext", {{"extensionId", "pub.ext"}}), extension("no.metadata", {})}, context)
                    .empty());
    EXPECT_TRUE(server.requests().empty());

    std::vector<ManagedPackage> packages;
    // Counts down so that the input is in reverse order. Padding to three digits, as in p.e007,
    // makes text order equal to number order, so p.e000 opening the first batch shows that the ids
    // are sorted.
    for (int i = 119; i >= 0; --i) {
        std::string id = "p.e" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        packages.push_back(extension(id, {{"extensionId", id}}));
    }
    packages.push_back(extension("Pre.Newer", {{"extensionId", "Pre.Newer"}, {"preRelease", "true"}}));
    // The same extension as above in a second editor. It is asked for once but answered
    // separately, because this copy was not installed as a pre-release.
    packages.push_back(extension("insiders/pre.newer", {{"extensionId", "pre.newer"}}));
    packages.push_back(extension("pre.older", {{"extensionId", "pre.older"}, {"preRelease", "true"}}));
    packages.push_back(extension("pre.only", {{"extensionId", "pre.only"}}));
    packages.push_back(extension("windsurf/Open.Ext", {{"extensionId", "Open.Ext"}}));
    auto latest = Adapter::latestVersions(packages, context);

    // 120 numbered ids plus pre.newer, pre.older and pre.only make 123 different ones, split into
    // 50, 50 and 23. The second pre.newer is not counted again, and Open.Ext goes to the other
    // gallery.
    ASSERT_EQ(criteria.size(), 3u);
    EXPECT_EQ(criteria[0].size(), 50u);
    EXPECT_EQ(criteria[1].size(), 50u);
    EXPECT_EQ(criteria[2].size(), 23u);
    EXPECT_EQ(criteria[0][0]["value"], "p.e000");
    EXPECT_EQ(criteria[1][0]["value"], "p.e050");
    EXPECT_EQ(criteria[2].back()["value"], "pre.only");
    // A package installed as a pre-release may move to 1.5.0, while the stable copy of the same
    // extension stays with 1.4.0. For pre.older the stable 1.4.0 is newer than the pre-release
    // 1.3.9 and wins. pre.only has no stable version, so there is no entry for it.
    EXPECT_EQ(latest.at("vscode:Pre.Newer"), "1.5.0");
    EXPECT_EQ(latest.at("vscode:insiders/pre.newer"), "1.4.0");
    EXPECT_EQ(latest.at("vscode:pre.older"), "1.4.0");
    EXPECT_EQ(latest.count("vscode:pre.only"), 0u);
    EXPECT_EQ(latest.at("vscode:windsurf/Open.Ext"), "3.0.0");
}

TEST(EditorExtensionAdapter, SearchesTheGalleryOfTheFirstEditorFound) {
    Editors editors;
    LoopbackServer server;
    server.postWith(
        "/_apis/public/gallery/extensionquery", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
            response.setContent(
                R"({"results":[{"extensions":[{"publisher":{"publisherName":"ms"},"extensionName":"x"}]}]})",
                "application/json");
        });
    server.answer("/api/-/search", R"({"extensions":[{"namespace":"redhat","name":"java","displayName":"Java"}]})");
    std::string base = server.base();
    editors.test.context.endpoints["marketplace"] = base;
    editors.test.context.endpoints["openvsx"] = base;
    L10n::setOverride(AppLanguage::de);

    // Both code and cursor are present. The editor that comes first decides, so only the
    // Marketplace hit is returned, and its id has no prefix.
    auto hits = Adapter().search("java", 5, editors.context);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id(), "vscode:ms.x");
    EXPECT_EQ(hits[0].note, "für VS Code");

    // With code gone, the same search moves on to Cursor, which changes the gallery, the id prefix
    // and the note together.
    fs::remove(editors.code.path());
    hits = Adapter().search("java", 5, editors.context);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id(), "vscode:cursor/redhat.java");
    EXPECT_EQ(hits[0].note, "für Cursor");
    EXPECT_TRUE(hits[0].supportsExactVersion);

    fs::remove(editors.cursor.path());
    // Windsurf's program lies in this folder, so it has to go as well before no editor is left.
    fs::remove_all(editors.home / "Applications");
    size_t asked = server.requests().size();
    EXPECT_TRUE(Adapter().search("java", 5, editors.context).empty());
    // The count from before the search must not have changed: without an editor the result is
    // empty and no gallery is asked.
    EXPECT_EQ(server.requests().size(), asked);
    L10n::setOverride(std::nullopt);
}

TEST(EditorExtensionAdapter, PlansEditorCommandsAndDescribesExtensions) {
    Editors editors;
    Adapter adapter;
    auto packages = adapter.scan(editors.context);
    const auto& python = packages[2];
    const auto& pub = packages[3];
    auto windsurf = extension("windsurf/pub.pre", {{"extensionId", "pub.pre"}, {"preRelease", "true"}});

    // Each extension gets its own command, with the editor prefix removed from the id. Both were
    // installed as pre-releases and keep that channel through --pre-release.
    EXPECT_EQ(wordsOf(adapter.updateArguments({pub, windsurf})),
              (std::vector<Args>{{"--install-extension", "Pub.Ext", "--force", "--pre-release"},
                                 {"--install-extension", "pub.pre", "--force", "--pre-release"}}));
    EXPECT_EQ(adapter.uninstallArguments(packages[4], false), (Args{"--uninstall-extension", "redhat.java"}));
    // A reinstall names the installed version, 2024.1.0, so that it does not turn into an update.
    // Switching versions below uses the same form with the requested version.
    EXPECT_EQ(adapter.reinstallArguments(python),
              (Args{"--install-extension", "ms-python.python@2024.1.0", "--force"}));
    EXPECT_EQ(adapter.switchVersionArguments(packages[4], "1.28.0"),
              (Args{"--install-extension", "redhat.java@1.28.0", "--force"}));
    Packfile::Entry entry{ManagerKind::vscode, "cursor/redhat.java", "Java", "1.2.0", std::nullopt};
    // The entry records version 1.2.0, but without the exact flag it is left out of the command.
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"--install-extension", "redhat.java", "--force"}));
    entry.identifier = "--help";
    // An id that looks like an option would be read as one by the editor, so planning throws
    // before any arguments exist.
    EXPECT_THROW(adapter.installArguments(entry, true), LocalizedError);

    L10n::setOverride(AppLanguage::en);
    // The native pin read from the record's pinned flag blocks the update, and the reason names
    // the editor. pub has no such flag and may be updated.
    EXPECT_EQ(adapter.updateBlockReason(python), "pinned in VS Code (automatic updates are off for it)");
    EXPECT_EQ(adapter.updateBlockReason(pub), std::nullopt);
    auto hints = adapter.usageHints(python, {});
    fs::path folder = editors.home / ".vscode/extensions/ms-python.python-2024.1.0";
    EXPECT_EQ(hints.sizePaths, std::vector<fs::path>{folder});
    // The manifest inside the extension folder serves as the marker of the install, while the
    // folder itself is what gets measured. Extensions have no commands or executables of their
    // own.
    EXPECT_EQ(hints.installMarker, folder / "package.json");
    EXPECT_TRUE(hints.commands.empty() && hints.executables.empty());

    L10n::setOverride(AppLanguage::de);
    auto sections = adapter.nativeDetails(pub, {});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "VS Code");
    // The fields come from the metadata that scan collected, in this fixed order. Values with a
    // known meaning are put into words in the chosen language, such as vsix and the pre-release
    // flag; paths, ids and platforms are shown unchanged.
    std::vector<DetailSection::Field> fields{{"Editor", "VS Code"},
                                             {"ID", "Pub.Ext"},
                                             {"Ordner", (editors.home / ".vscode/extensions/pub.ext-1.0.0").string()},
                                             {"Installiert aus", "VSIX-Datei"},
                                             {"Vorabversion", "ja"},
                                             {"Plattform", "darwin-arm64"},
                                             {"Repository", "https://example.org/pub/ext"}};
    EXPECT_EQ(sections[0].fields, fields);
    // Without metadata there is nothing to show, so the section is left out instead of appearing
    // empty.
    EXPECT_TRUE(adapter.nativeDetails(extension("x", {}), {}).empty());
    L10n::setOverride(std::nullopt);
}

} // namespace
} // namespace brindlewick
