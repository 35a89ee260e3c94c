/*
 * Exercises NixAdapter from its parsers up to scans, searches and finding the program, with fake
 * nix programs and a store folder in a temporary directory. Profile JSON becomes packages whose
 * metadata then steers the commands: an element marked legacy is left out of upgrades but can
 * still be removed. The profile, store and search commands begin with the words from
 * NixAdapter::features(), so expected arguments and scripted commands are both built from that
 * list.
 */
#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "TestSupport.hpp"
#include "core/adapters/ecosystems/NixAdapter.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessError.hpp"
#include "models/DetailSection.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Words = std::vector<std::string>;

TEST(NixAdapterTest, ReadsNamesAndVersionsOfStorePaths) {
    // The part up to the first dash is dropped as the hash, and the version starts at a dash
    // followed by a digit: gnu-tar-1.35 splits into gnu-tar and 1.35, while nix-2.18.1-man keeps
    // -man in its version. A final slash is ignored, and a name without any dash is taken whole.
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {"/nix/store/abc123-hello-2.12.1", "hello", "2.12.1"},
        {"/nix/store/abc123-gnu-tar-1.35/", "gnu-tar", "1.35"},
        {"/nix/store/abc123-nix-2.18.1-man", "nix", "2.18.1-man"},
        {"/nix/store/abc123-hello", "hello", std::nullopt},
        {"/nix/store/plain", "plain", std::nullopt},
        {"/nix/store/abc-caf\u00e9-latte-1", "caf\u00e9-latte", "1"},
    };
    for (const auto& [path, name, version] : cases)
        EXPECT_EQ(NixAdapter::storeName(path), (NixAdapter::StoreName{name, version})) << path;
}

TEST(NixAdapterTest, ReadsBothProfileForms) {
    auto packages = NixAdapter::parse(R"({"version": 3, "elements": {
        "hello": {"storePaths": ["/nix/store/a-hello-2.12.1"], "attrPath": "legacyPackages.x86_64-linux.hello",
                  "originalUrl": "flake:nixpkgs", "url": "github:NixOS/nixpkgs/abc", "active": true},
        "Tool": {"storePaths": ["/nix/store/b-tool"], "originalUrl": null, "active": false},
        "old": {"storePaths": ["/nix/store/c-old-1.0"]},
        "other": {"storePaths": ["/nix/store/d-other-3"], "originalUrl": "github:me/flake"},
        "empty": {"storePaths": []}}})");
    // The element without store paths is dropped. The rest is sorted without regard to case, which
    // puts Tool last; byte order would put it first.
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages[0].identifier(), "hello");
    EXPECT_EQ(packages[0].installedVersion, "2.12.1");
    // The search page is given for a package from flake:nixpkgs; the one from github:me/flake
    // below has no homepage.
    EXPECT_EQ(packages[0].homepage, "https://search.nixos.org/packages?query=hello");
    EXPECT_EQ(packages[0].dependencies, std::vector<std::string>{});
    // The whole map is compared, so an added key would fail here. An active element leaves no
    // trace in it; only an inactive one is marked.
    EXPECT_EQ(packages[0].metadata,
              (std::map<std::string, std::string>{{"storePath", "/nix/store/a-hello-2.12.1"},
                                                  {"attrPath", "legacyPackages.x86_64-linux.hello"},
                                                  {"originalUrl", "flake:nixpkgs"},
                                                  {"url", "github:NixOS/nixpkgs/abc"}}));
    EXPECT_EQ(packages[1].identifier(), "old");
    // The element old has no originalUrl key at all, and that absence is what marks it as legacy.
    EXPECT_EQ(packages[1].metadata.at("legacy"), "true");
    EXPECT_EQ(packages[2].identifier(), "other");
    EXPECT_EQ(packages[2].homepage, std::nullopt);
    EXPECT_EQ(packages[3].identifier(), "Tool");
    // The store path b-tool holds no version, so an en dash is shown in its place.
    EXPECT_EQ(packages[3].installedVersion, "\u2013");
    EXPECT_EQ(packages[3].metadata.at("inactive"), "true");
    EXPECT_EQ(packages[3].metadata.count("legacy"), 0u); // null originalUrl is not nix-env

    // The array form has no keys to name its elements: jq, which has no attrPath either, gets its
    // name from the store path b-jq-1.7.
    auto array = NixAdapter::parse(R"({"elements": [
        {"storePaths": ["/nix/store/a-hello-2.12.1"], "attrPath": "legacyPackages.aarch64-darwin.hello", "originalUrl": "x"},
        {"storePaths": ["/nix/store/b-jq-1.7"], "originalUrl": "x"}]})");
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0].identifier(), "hello");
    EXPECT_EQ(array[1].identifier(), "jq");

    // The parser itself answers unusable input with an empty list; turning a damaged answer into
    // an error is left to scan, as the last test shows.
    EXPECT_TRUE(NixAdapter::parse(R"({"elements": [1, {"storePaths": ["/a-b-1"]}]})").empty());
    EXPECT_TRUE(NixAdapter::parse("not json").empty());
}

TEST(NixAdapterTest, BuildsProfileCommands) {
    NixAdapter adapter;
    auto packages = NixAdapter::parse(R"({"elements": {
        "a": {"storePaths": ["/s/x-a-1"], "originalUrl": "flake:nixpkgs"},
        "b": {"storePaths": ["/s/x-b-1"]},
        "c": {"storePaths": ["/s/x-c-1"], "originalUrl": "flake:nixpkgs"}}})");
    const Words features = NixAdapter::features().words();
    // Puts the feature words in front of a subcommand, the place where the adapter is expected to
    // put them.
    auto with = [&](Words words) {
        Words all = features;
        all.insert(all.end(), words.begin(), words.end());
        return all;
    };
    // Of the three packages b is legacy, so a single upgrade command names just a and c.
    EXPECT_EQ(wordsOf(adapter.updateArguments(packages)), (std::vector<Words>{with({"profile", "upgrade", "a", "c"})}));
    // With only a legacy package left there is no command at all, not an upgrade without names;
    // the block reason tells the user what to run instead.
    EXPECT_TRUE(adapter.updateArguments({packages[1]}).empty());
    EXPECT_EQ(adapter.updateBlockReason(packages[1]), "installed with nix-env – update it with `nix-env -u`");
    EXPECT_EQ(adapter.uninstallBlockReason(packages[1]), std::nullopt);
    EXPECT_EQ(adapter.uninstallArguments(packages[1], true), with({"profile", "remove", "b"}));
    EXPECT_EQ(wordsOf(adapter.cleanupArguments(true)), (std::vector<Words>{with({"store", "gc", "--dry-run"})}));
    EXPECT_EQ(wordsOf(adapter.cleanupArguments(false)), (std::vector<Words>{with({"store", "gc"})}));
    // No version switch is offered, even for a package that the profile can upgrade.
    EXPECT_EQ(adapter.switchVersionArguments(packages[0], "2"), std::nullopt);

    // Installables from a packfile: nixpkgs attributes and remote flake references only.
    const std::pair<std::string, std::optional<std::string>> installs[] = {
        {"hello", "nixpkgs#hello"},
        {"python3Packages.black", "nixpkgs#python3Packages.black"},
        {"github:NixOS/nixpkgs/nixos-24.05#jq", "github:NixOS/nixpkgs/nixos-24.05#jq"},
        {"nixpkgs#hello", "nixpkgs#hello"},
        {".#hello", std::nullopt},
        {"path:/tmp/x#hello", std::nullopt},
        {"/home/me/flake#hello", std::nullopt},
        {"--impure", std::nullopt},
        {"hello#", std::nullopt},
    };
    // A bare attribute gets nixpkgs# in front, while a remote reference with its own # passes
    // unchanged. Refused are the local forms (a dot, path: or an absolute path), a name that
    // starts as an option, and a reference with nothing after the #.
    for (const auto& [identifier, installable] : installs) {
        Packfile::Entry entry{ManagerKind::nix, identifier, identifier, std::nullopt, std::nullopt};
        if (installable)
            EXPECT_EQ(adapter.installArguments(entry, true), with({"profile", "install", *installable})) << identifier;
        else
            EXPECT_THROW(adapter.installArguments(entry, false), LocalizedError) << identifier;
    }
}

TEST(NixAdapterTest, ScansSearchesAndLocates) {
    TempDir dir;
    FakeManager nix(dir, "nix");
    Words features = NixAdapter::features().words();
    // The fake is keyed by the whole command line, so the feature words must stand here in the
    // order the adapter sends them.
    nix.program.on(features[0] + " " + features[1] + " profile list --json",
                   {R"({"elements": {"hello": {"storePaths": [")" + (dir / "store/x-hello-2.12").string() +
                    R"("], "originalUrl": "flake:nixpkgs"}}})"});
    // The scripted profile points at this folder, and the executable in its bin gives the usage
    // hint below a command to find.
    fs::create_directories(dir / "store/x-hello-2.12/bin");
    dir.write("store/x-hello-2.12/bin/hello", "#!/bin/sh\n");
    fs::permissions(dir / "store/x-hello-2.12/bin/hello", fs::perms::owner_all);

    NixAdapter adapter;
    auto packages = adapter.scan(nix.context);
    ASSERT_EQ(packages.size(), 1u);
    // A damaged answer fails the scan instead of listing an empty profile; an empty profile lists nothing.
    for (const auto& [answer, fails] :
         std::vector<std::pair<std::string, bool>>{{"error: cannot connect to daemon", true},
                                                   {R"(["hello"])", true},
                                                   {R"({"elements": {}, "version": 3})", false}}) {
        // The name joins the flag and the answer's length, giving nix-131, nix-19 and nix-030, so
        // each answer gets a program of its own.
        FakeManager other(dir, "nix-" + std::to_string(fails) + std::to_string(answer.size()));
        other.program.on(features[0] + " " + features[1] + " profile list --json", {answer});
        try {
            EXPECT_TRUE(adapter.scan(other.context).empty()) << answer;
            // Reached only if scan returned, so a damaged answer that was quietly accepted fails
            // here; the catch block checks the opposite case.
            EXPECT_FALSE(fails) << answer;
        } catch (const ProcessError& error) {
            EXPECT_TRUE(fails) << answer;
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput) << answer;
        }
    }
    EXPECT_EQ(adapter.usageHints(packages[0], nix.program.path()).commands, Words{"hello"});
    auto sections = adapter.nativeDetails(packages[0], nix.context);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].fields.size(), 2u);
    EXPECT_EQ(sections[0].fields[0].key, "Original flake URL");

    // The search below passes "Hello " with a trailing space, but the command holds the trimmed
    // word, its capital letter kept.
    nix.program.on(features[0] + " " + features[1] + " search nixpkgs Hello --json",
                   {R"({"legacyPackages.x86_64-linux.hello-wayland": {"version": "1", "description": "w"},
                        "legacyPackages.x86_64-linux.hello": {"version": "2.12", "description": ""},
                        "legacyPackages.x86_64-linux.aaa-hello": {"version": "3"},
                        "top.hellox": {"version": "4"}})",
                    "", 0});
    auto results = adapter.search("Hello ", 10, nix.context);
    std::vector<std::string> order;
    for (const auto& result : results) order.push_back(result.identifier());
    // Names run from shortest to longest, with 5, 9, 10 and 13 characters, which is neither the
    // order of the answer nor the alphabet. The legacyPackages and system parts are cut off, while
    // top.hellox keeps its prefix.
    EXPECT_EQ(order, (Words{"hello", "aaa-hello", "top.hellox", "hello-wayland"}));
    // An empty description counts as none.
    EXPECT_EQ(results[0].description, std::nullopt);
    EXPECT_EQ(results[0].homepage, "https://search.nixos.org/packages?query=hello");
    EXPECT_EQ(adapter.search("Hello", 1, nix.context).size(), 1u);
    // A blank text gives no results; no answer is scripted for such a search.
    EXPECT_TRUE(adapter.search(" \t", 5, nix.context).empty());
    // Exit code 1 without output means no matches, whereas code 2 below is a real failure and
    // throws.
    nix.program.on(features[0] + " " + features[1] + " search nixpkgs none --json", {"", "", 1});
    EXPECT_TRUE(adapter.search("none", 5, nix.context).empty());
    nix.program.on(features[0] + " " + features[1] + " search nixpkgs bad --json", {"", "error", 2});
    EXPECT_THROW(adapter.search("bad", 5, nix.context), ProcessError);

    // The per-user profile folder is found when the PATH has no nix.
    EXPECT_EQ(NixAdapter::installDirectories("/h", "me"),
              (Words{"/nix/var/nix/profiles/default/bin", "/h/.nix-profile/bin", "/run/current-system/sw/bin",
                     "/etc/profiles/per-user/me/bin"}));
    // HOME is the temporary home, so the hit below must come from the adapter's .nix-profile/bin
    // entry and not from the PATH.
    ExecutableLocator locator({{"PATH", (dir / "empty").string()}, {"HOME", (dir / "home").string()}},
                              std::vector<std::string>{});
    fs::create_directories(dir / "home/.nix-profile/bin");
    dir.write("home/.nix-profile/bin/nix", "#!/bin/sh\n");
    fs::permissions(dir / "home/.nix-profile/bin/nix", fs::perms::owner_all);
    EXPECT_EQ(adapter.locate(locator), dir / "home/.nix-profile/bin/nix");
}
