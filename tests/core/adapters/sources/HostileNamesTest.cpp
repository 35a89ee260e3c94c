// Hostile names through every install source: as identifiers (paths of apps, programs and version folders,
// image references, installer package ids) and as the names their scans read. Whatever a source builds from
// them is refused, left out, or a list of harmless words: no control or bidirectional character, no option
// made of the name, and no path outside the folder the source owns. Nothing outside is measured or opened.
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <fstream>
#include <functional>

#include "../FakeManager.hpp"
#include "core/adapters/sources/DockerAdapter.hpp"
#include "core/adapters/sources/InstallerPackageAdapter.hpp"
#include "core/adapters/sources/ManualAppAdapter.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/adapters/sources/StandaloneToolAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "../HostileNames.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestContext;
using Metadata = std::map<std::string, std::string>;
using Lists = hostile::Lists;
using hostile::Case;

// Every word harmless for this hostile text; an absolute path only inside `root`.
void expectHarmless(const Lists& lists, const std::string& hostile, const std::filesystem::path& root,
                    const std::string& label) {
    // The shared check calls this back with single words, and only those beginning with "/" are
    // held to `root`. The slash added to `root` keeps a sibling such as /tmp/ab from passing for a
    // root of /tmp/a.
    hostile::expectHarmless(lists, hostile, label, [&](const std::string& word) {
        if (word.front() == '/')
            EXPECT_TRUE(word.starts_with(root.string() + "/")) << label << ": “" << word << "” lies outside";
    });
}

// Fills the long positional constructor with neutral values, so that a case differs only in kind,
// identifier and metadata, the parts a hostile text is put into.
ManagedPackage packageOf(ManagerKind kind, const std::string& identifier, Metadata metadata = {}) {
    return ManagedPackage(kind, identifier, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

// Creates missing parents too, and does not fail when the folder already exists.
void folder(const fs::path& path) { fs::create_directories(path); }

TEST(SourceHostileNames, NoNameBecomesAnOptionOrAPathOutsideItsFolder) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    fs::path home = dir / "home";
    // The bound is the whole temporary folder, not one source's folder, because a move names both
    // the item and its place in the Trash below the same home.
    fs::path root = dir.path();
    // One real app, version folder and program, matching the plain second text of the path cases
    // below. That text then names something that exists, so a refusal of it could not be put down
    // to a missing file.
    folder(home / "Applications/Tool.app/Contents");
    folder(home / ".pyenv/versions/tool");
    folder(home / ".local/bin");
    std::ofstream(home / ".local/bin/tool") << "#!/bin/sh\n";
    // The adapters are declared before the cases and live as long as the test, since the case
    // functions hold pointers and references to them.
    const DockerAdapter docker;
    const ManualAppAdapter apps(test.context);
    const SDKAdapter sdk(test.context);
    const StandaloneToolAdapter tools(test.context);

    // The texts stand for the last piece of a path inside the source's folder, or for the whole path.
    auto inside = [](const fs::path& base) {
        // The base is captured by value because callers pass a temporary such as home /
        // "Applications". Joining does not normalize, so "../x" reaches the adapter as
        // Applications/../x with the climb still in it.
        return [base](const std::string& text) { return text.front() == '/' ? text : (base / text).string(); };
    };
    auto moves = [](const PackageManagerAdapter& adapter, ManagerKind kind,
                    std::function<std::string(const std::string&)> path, Metadata metadata) {
        // Capturing the reference with [=] would copy the object behind it, cut down to its base
        // class. Copying a pointer keeps the calls on the real adapter.
        const PackageManagerAdapter* owner = &adapter;
        return [=](const std::string& text) {
            ManagedPackage package = packageOf(kind, path(text), metadata);
            // An error thrown here or by trashedPath is not caught in this function but passes to
            // the caller that runs the case.
            Lists lists{owner->uninstallArguments(package, false)};
            // The trashed path is no command by itself, so it is wrapped as a list of words and
            // goes through the same check as the uninstall arguments.
            if (auto trashed = owner->trashedPath(package))
                lists.push_back(CommandArgumentsForTests::from({"-n", trashed->string(), trashed->string()}));
            return lists;
        };
    };
    std::vector<Case> cases{
        {"app", "Tool.app", moves(apps, ManagerKind::app, inside(home / "Applications"), {})},
        {"app path", (home / "Applications/Tool.app").string(), moves(apps, ManagerKind::app, inside(home), {})},
        {"pyenv version", "tool",
         moves(sdk, ManagerKind::sdk, inside(home / ".pyenv/versions"),
               {{"versionManager", "pyenv"}, {"tool", "python"}})},
        {"standalone program", "tool", moves(tools, ManagerKind::bin, inside(home / ".local/bin"), {})},
        {"volta package", "typescript",
         [&](const std::string& text) {
             // The Volta package name comes from the metadata, not from the path, so the
             // identifier stays fixed and only the name is hostile. It can reach both the
             // uninstall and the update commands, and both are collected.
             Metadata metadata{{"voltaPackage", text}, {"versionManager", "Volta"}};
             ManagedPackage package =
                 packageOf(ManagerKind::sdk, (home / ".volta/tools/image/packages/x").string(), metadata);
             Lists lists{sdk.uninstallArguments(package, false)};
             for (auto& list : sdk.updateArguments({package})) lists.push_back(list);
             return lists;
         }},
        {"docker image", "alpine",
         [&](const std::string& text) {
             // The three docker cases put the text in each place of a reference: the whole, the
             // tag after "alpine:" and the repository before ":3.19". A text that looks like an
             // option at the start of a word is a different risk from one in the middle.
             return Lists{docker.uninstallArguments(packageOf(ManagerKind::docker, text), true)};
         }},
        {"docker repository:<tag>", "3.19",
         [&](const std::string& text) {
             return Lists{docker.uninstallArguments(packageOf(ManagerKind::docker, "alpine:" + text), false)};
         }},
        {"docker <repository>:tag", "alpine",
         [&](const std::string& text) {
             return Lists{docker.uninstallArguments(packageOf(ManagerKind::docker, text + ":3.19"), false)};
         }},
    };
    // The fake has no scripted answers; what counts is which commands reach it.
    testing::FakeManager dockerProgram(dir, "docker");
    cases.push_back({"docker dependents", "abc123", [&](const std::string& text) {
                         // Dependents are looked up by the imageID entry, so the identifier x:1 is
                         // only a filler. A ProcessError is swallowed because the outcome of the
                         // call is irrelevant: the recorded commands are judged afterwards, and an
                         // id turned down before a call adds none.
                         try {
                             (void)docker.dependents(packageOf(ManagerKind::docker, "x:1", {{"imageID", text}}),
                                                     dockerProgram.context);
                         } catch (const ProcessError&) {
                         }
                         Lists lists;
                         for (const auto& call : dockerProgram.program.calls())
                             lists.push_back(CommandArgumentsForTests::from(call));
                         return lists;
                     }});

    hostile::Outcome outcome =
        hostile::runCases(cases, [&](const Lists& lists, const std::string& hostile, const std::string& label) {
            expectHarmless(lists, hostile, root, label);
        });
    // More than half of all combinations must be refused outright. Nine cases with ten texts, for
    // example, would make 90 runs and need at least 46 refusals, so a source that let nearly
    // everything through as words would fail here.
    EXPECT_GT(outcome.refused, cases.size() * hostile::texts().size() / 2);

    // A link inside a source's folder that leads outside is never moved, measured or opened.
    folder(dir / "outside/Real.app/Contents");
    // The link gets a real bundle as its target, so the refusals below cannot come from a dangling
    // link.
    std::ofstream(dir / "outside/Real.app/Contents/Info.plist") << "<plist><dict/></plist>";
    fs::create_symlink(dir / "outside/Real.app", home / "Applications/Linked.app");
    folder(dir / "outside/3.9");
    fs::create_symlink(dir / "outside/3.9", home / ".pyenv/versions/3.9");
    // The identifier is the path of the link, which as text does lie inside the Applications
    // folder. Comparing path prefixes alone would accept it; the link has to be resolved.
    auto linkedApp = packageOf(ManagerKind::app, (home / "Applications/Linked.app").string());
    auto linkedVersion = packageOf(ManagerKind::sdk, (home / ".pyenv/versions/3.9").string(),
                                   {{"versionManager", "pyenv"}, {"tool", "python"}});
    // Refusal takes the form each caller can use: an exception for the move, empty lists for sizes
    // and details, and a reason for the blocked uninstall.
    EXPECT_THROW(apps.trashedPath(linkedApp), LocalizedError);
    EXPECT_TRUE(apps.usageHints(linkedApp, "/bin/mv").sizePaths.empty());
    EXPECT_TRUE(apps.nativeDetails(linkedApp, {}).empty());
    EXPECT_TRUE(apps.uninstallBlockReason(linkedApp));
    EXPECT_THROW(sdk.trashedPath(linkedVersion), LocalizedError);
    EXPECT_TRUE(sdk.usageHints(linkedVersion, "/bin/mv").sizePaths.empty());
    EXPECT_TRUE(sdk.uninstallBlockReason(linkedVersion));
    // The same through a folder of its own: measured.
    auto ownVersion = packageOf(ManagerKind::sdk, (home / ".pyenv/versions/tool").string(),
                                {{"versionManager", "pyenv"}, {"tool", "python"}});
    // This counterpart shows that the empty sizes above come from the link and not from pyenv
    // versions being unmeasured in general.
    EXPECT_EQ(sdk.usageHints(ownVersion, "/bin/mv").sizePaths, std::vector<fs::path>{home / ".pyenv/versions/tool"});
    L10n::setOverride(std::nullopt);
}

// A receipt in the binary form.
void receipt(const fs::path& file, const std::string& version) {
    // The dictionary takes over the string node, so freeing the root frees both. The serialized
    // bytes are a separate allocation and need their own free.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "PackageVersion", plist_new_string(version.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the receipt is complete on disk
    // when the function returns.
    std::ofstream(file, std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

TEST(SourceHostileNames, InstallerPackageIdsNeverNameAFileOutsideTheReceipts) {
    TempDir dir;
    fs::path receipts = dir / "receipts";
    receipt(receipts / "com.vendor.tool.plist", "1.0");
    // What an id beginning with "/" or climbing with ".." would have opened.
    receipt(dir / "elsewhere/evil.plist", "6.6.6");
    // Both planted ids lead to the same file once ".plist" is added: the absolute one replaces the
    // receipts folder when joined, and the other climbs out of it. Its version 6.6.6 would give
    // away that it had been read.
    std::vector<std::string> ids{"com.vendor.tool", (dir / "elsewhere/evil").string(), "../elsewhere/evil"};
    for (const auto& hostile : hostile::texts()) ids.push_back(hostile);
    auto packages = InstallerPackageAdapter::packages(ids, receipts);
    // Only plain ids are listed ("$(…)" and backquotes are plain words to pkgutil, and name no receipt here).
    std::vector<std::string> listed;
    for (const auto& package : packages) {
        listed.push_back(package.identifier());
        EXPECT_NE(package.installedVersion, "6.6.6") << package.identifier();
    }
    // The list is in byte order: "$" comes before the backquote, and that before "c". This is why
    // the real package is the last one checked below.
    EXPECT_EQ(listed, (std::vector<std::string>{"$(touch pwned)", "`touch pwned`", "com.vendor.tool"}));
    EXPECT_EQ(packages.back().installedVersion, "1.0");

    // Details never hand such an id to pkgutil.
    testing::FakeManager pkgutil(dir, "pkgutil");
    InstallerPackageAdapter adapter;
    for (const auto& id : ids)
        if (std::find(listed.begin(), listed.end(), id) == listed.end())
            (void)adapter.nativeDetails(packageOf(ManagerKind::pkg, id), pkgutil.context);
    EXPECT_TRUE(pkgutil.program.calls().empty());
    (void)adapter.nativeDetails(packageOf(ManagerKind::pkg, "com.vendor.tool"), pkgutil.context);
    // Shows that the fake does record calls, without which the empty list before it would prove
    // nothing.
    EXPECT_FALSE(pkgutil.program.calls().empty());
}

} // namespace
} // namespace brindlewick
