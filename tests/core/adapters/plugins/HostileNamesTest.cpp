// Hostile names through every plugin manager: as identifiers and versions, as parts of "<index>/<plugin>",
// and as the names their receipts, manifests and extension records hold. Whatever an adapter builds from them
// is refused, left out, or a list of harmless words: no control or bidirectional character, no option made of
// the name, no path that climbs out of its folder. A folder outside the manager's own is never read or measured.
#include <gtest/gtest.h>

#include <functional>

#include "core/adapters/plugins/EditorExtensionAdapter.hpp"
#include "core/adapters/plugins/GhExtensionAdapter.hpp"
#include "core/adapters/plugins/HelmPluginAdapter.hpp"
#include "core/adapters/plugins/KrewAdapter.hpp"
#include "models/BrindlewickJSON.hpp"
#include "../HostileNames.hpp"
#include "models/LocalizedError.hpp"
#include "TestSupport.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Metadata = std::map<std::string, std::string>;
using Lists = hostile::Lists;
using hostile::Case;

// Every word harmless for this hostile text; no word is a path at all.
void expectHarmless(const Lists& lists, const std::string& hostile, const std::string& label) {
    hostile::expectHarmless(lists, hostile, label, [&](const std::string& word) {
        EXPECT_NE(word.front(), '/') << label << ": “" << word << "” is a path";
        EXPECT_NE(word.front(), '~') << label << ": “" << word << "” is a path";
    });
}

ManagedPackage packageOf(ManagerKind kind, const std::string& identifier, const std::string& name,
                         Metadata metadata = {}) {
    return ManagedPackage(kind, identifier, name, "1.0", std::nullopt, false, ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::move(metadata));
}

TEST(PluginHostileNames, NoNameBecomesAnOptionOrAPath) {
    const KrewAdapter krew;
    const HelmPluginAdapter helm;
    const GhExtensionAdapter gh;
    const EditorExtensionAdapter editor;
    auto all = [](const PackageManagerAdapter& adapter, ManagerKind kind, std::string label,
                  std::function<ManagedPackage(const std::string&)> package, std::string benign,
                  std::function<std::string(const std::string&)> identifier) {
        const PackageManagerAdapter* owner = &adapter;
        std::vector<Case> cases;
        cases.push_back({label + " install", benign, [=](const std::string& text) {
                             std::string id = identifier(text);
                             return Lists{owner->installArguments({kind, id, id, std::nullopt, std::nullopt}, false)};
                         }});
        cases.push_back({label + " uninstall", benign, [=](const std::string& text) {
                             return Lists{owner->uninstallArguments(package(text), false)};
                         }});
        cases.push_back({label + " update", benign,
                         [=](const std::string& text) { return owner->updateArguments({package(text)}); }});
        return cases;
    };
    auto same = [](const std::string& text) { return text; };
    std::vector<Case> cases;
    for (auto&& more : {
             all(
                 krew, ManagerKind::krew, "krew",
                 [](const std::string& text) { return packageOf(ManagerKind::krew, text, text); }, "ctx", same),
             all(
                 krew, ManagerKind::krew, "krew <index>/plugin",
                 [](const std::string& text) { return packageOf(ManagerKind::krew, text + "/ctx", text); }, "team",
                 [](const std::string& text) { return text + "/ctx"; }),
             all(
                 krew, ManagerKind::krew, "krew index/<plugin>",
                 [](const std::string& text) { return packageOf(ManagerKind::krew, "team/" + text, text); }, "ctx",
                 [](const std::string& text) { return "team/" + text; }),
             all(
                 helm, ManagerKind::helm, "helm",
                 [](const std::string& text) { return packageOf(ManagerKind::helm, text, text); }, "diff", same),
             all(
                 gh, ManagerKind::gh, "gh",
                 [](const std::string& text) {
                     return packageOf(ManagerKind::gh, "owner/gh-x", "x", {{"command", text}});
                 },
                 "dash", [](const std::string& text) { return "owner/gh-" + text; }),
             all(
                 editor, ManagerKind::vscode, "editor",
                 [](const std::string& text) { return packageOf(ManagerKind::vscode, "cursor/" + text, text); },
                 "pub.ext", same),
         })
        cases.insert(cases.end(), more.begin(), more.end());
    cases.push_back({"helm install version", "3.9.0", [&](const std::string& text) {
                         return Lists{
                             helm.installArguments({ManagerKind::helm, "diff", "diff", text, std::nullopt}, true)};
                     }});
    cases.push_back({"helm spec", "https://github.com/databus23/helm-diff", [&](const std::string& text) {
                         return Lists{
                             helm.installArguments({ManagerKind::helm, "diff", "diff", std::nullopt, text}, false)};
                     }});
    cases.push_back({"gh install pin", "v1.0", [&](const std::string& text) {
                         return Lists{
                             gh.installArguments({ManagerKind::gh, "owner/gh-x", "x", text, std::nullopt}, true)};
                     }});
    cases.push_back({"editor version", "1.0.0", [&](const std::string& text) {
                         return Lists{
                             editor.installArguments({ManagerKind::vscode, "pub.ext", "e", text, std::nullopt}, true)};
                     }});

    hostile::Outcome outcome = hostile::runCases(cases, expectHarmless);
    EXPECT_GT(outcome.refused, cases.size() * hostile::texts().size() / 2);
}

// A refused name is shown as it is, an escape sequence and a zero width space written out: cleaned for the
// terminal, "diff\x1b[8m" would show as "diff" and "diff\u200B" look exactly like it. Each adapter's own check
// and the operand's check before it name the text so.
TEST(PluginHostileNames, RefusedNamesAreShownEscaped) {
    const KrewAdapter krew;
    const HelmPluginAdapter helm;
    const GhExtensionAdapter gh;
    const EditorExtensionAdapter editor;
    const std::vector<hostile::Refusal> refusals = {
        {"helm uninstall", "diff",
         [&](const std::string& text) {
             (void)helm.uninstallArguments(packageOf(ManagerKind::helm, "diff", text), false);
         },
         "is not a valid package name"},
        {"helm source", "diff",
         [&](const std::string& text) {
             (void)helm.installArguments({ManagerKind::helm, "diff", "diff", std::nullopt, text}, false);
         },
         "is not a Helm plugin source (a plugin name or a repository address)"},
        {"gh command", "dash",
         [&](const std::string& text) {
             (void)gh.uninstallArguments(packageOf(ManagerKind::gh, "owner/gh-dash", "dash", {{"command", text}}),
                                         false);
         },
         "is not a valid package name"},
        {"gh repository", "owner/gh-dash",
         [&](const std::string& text) {
             (void)gh.installArguments({ManagerKind::gh, text, text, std::nullopt, std::nullopt}, false);
         },
         "is not a GitHub CLI extension repository (owner/repository)"},
        {"krew", "ctx",
         [&](const std::string& text) {
             (void)krew.uninstallArguments(packageOf(ManagerKind::krew, "ctx", text), false);
         },
         "is not a valid package name"},
        {"editor", "pub.ext", [&](const std::string& text) { (void)EditorExtensionAdapter::extensionOperand(text); },
         "is not a valid package name"},
    };
    hostile::expectRefusalsShownEscaped(refusals);
}

std::vector<std::string> namesOf(const std::vector<ManagedPackage>& packages) {
    std::vector<std::string> names;
    for (const auto& package : packages) names.push_back(package.name);
    return names;
}

TEST(PluginHostileNames, ReceiptsManifestsAndRecordsNamingOtherFoldersAreLeftOut) {
    TempDir dir;
    // krew: a receipt naming a plugin "../../../../../usr" (or an index so named) is never acted on or measured.
    fs::path krewRoot = dir / "krew";
    dir.write("krew/receipts/ctx.yaml", "metadata:\n  name: ctx\nspec:\n  version: v0.9.5\n");
    int index = 0;
    for (const auto& hostile : hostile::texts()) {
        std::string quoted = nlohmann::json(hostile).dump();
        dir.write("krew/receipts/bad" + std::to_string(index) + ".yaml", "metadata:\n  name: " + quoted + "\n");
        dir.write("krew/receipts/index" + std::to_string(index++) + ".yaml",
                  "metadata:\n  name: fine\nstatus:\n  source:\n    name: " + quoted + "\n");
    }
    auto receipts = KrewAdapter::packages(krewRoot, true);
    EXPECT_EQ(namesOf(receipts), std::vector<std::string>{"ctx"});
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(KrewAdapter().usageHints(receipts[0], "/x").sizePaths, std::vector<fs::path>{krewRoot / "store/ctx"});

    // Helm: a plugin.yaml naming its plugin like an option or a path is left out; a link out of Helm's folders
    // is read through the link and never measured.
    dir.write("helm/plugins/diff/plugin.yaml", "name: diff\nversion: 3.9.0\n");
    index = 0;
    for (const auto& hostile : hostile::texts())
        dir.write("helm/plugins/bad" + std::to_string(index++) + "/plugin.yaml",
                  "name: " + nlohmann::json(hostile).dump() + "\n");
    dir.write("elsewhere/s3/plugin.yaml", "name: s3\nversion: 6.6.6\n");
    fs::create_symlink(dir / "elsewhere/s3", dir / "helm/plugins/s3");
    auto plugins = HelmPluginAdapter::packages(dir / "helm/plugins", dir / "helm-cache");
    EXPECT_EQ(namesOf(plugins), (std::vector<std::string>{"diff", "s3"}));
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[1].installedVersion, "6.6.6");
    EXPECT_EQ(plugins[1].metadataEntry("kind"), "local");
    EXPECT_EQ(plugins[1].metadataEntry("path"), fs::canonical(dir / "elsewhere/s3").string());
    EXPECT_TRUE(HelmPluginAdapter().usageHints(plugins[1], "/x").sizePaths.empty());

    // gh: an extension folder whose command reads as an option is left out; a linked one is never measured.
    dir.write("gh/gh-dash/manifest.yml", "owner: cli\nname: gh-dash\ntag: v1.0\n");
    dir.write("gh/gh--rf/manifest.yml", "owner: cli\nname: gh--rf\ntag: v1.0\n");
    dir.write("elsewhere/gh-local/gh-local", "#!/bin/sh\n");
    fs::create_symlink(dir / "elsewhere/gh-local", dir / "gh/gh-local");
    auto extensions = GhExtensionAdapter::packages(dir / "gh");
    EXPECT_EQ(namesOf(extensions), (std::vector<std::string>{"dash", "local"}));
    for (const auto& extension : extensions)
        if (extension.name == "local") EXPECT_TRUE(GhExtensionAdapter().usageHints(extension, "/x").sizePaths.empty());

    // Editors: records with ids that are no "<publisher>.<name>" are left out; a recorded folder outside the
    // extensions folder is never read or measured.
    dir.write("elsewhere/evil/package.json", R"({"displayName": "Evil"})");
    nlohmann::json records = nlohmann::json::array(
        {{{"identifier", {{"id", "pub.ext"}}},
          {"version", "1.0.0"},
          {"location", {{"path", (dir / "elsewhere/evil").string()}}}},
         {{"identifier", {{"id", "pub.rel"}}}, {"version", "1.0.0"}, {"relativeLocation", "../../elsewhere/evil"}}});
    for (const auto& hostile : hostile::texts())
        records.push_back({{"identifier", {{"id", hostile}}}, {"version", "1.0.0"}});
    records.push_back({{"identifier", {{"id", "x.vsix"}}}, {"version", "1.0.0"}});
    dir.write("editor/extensions.json", records.dump());
    auto installed = EditorExtensionAdapter::installed(dir / "editor", EditorExtensionAdapter::editors().front());
    EXPECT_EQ(namesOf(installed), (std::vector<std::string>{"pub.ext", "pub.rel"}));
    for (const auto& extension : installed) {
        EXPECT_FALSE(extension.metadataEntry("path")) << extension.name;
        EXPECT_TRUE(EditorExtensionAdapter().usageHints(extension, "/x").sizePaths.empty());
    }
}

} // namespace
} // namespace brindlewick
