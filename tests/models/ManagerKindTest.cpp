/*
 * Pins how the manager kinds are listed, ordered, named, classified and written as JSON. The raw
 * strings are the common thread: they serve as ids, appear in the JSON and are what the helper
 * joins, so that a whole list can be compared as one readable line. List order matters too,
 * because sorting and position both follow it. Display names depend on a process-wide language
 * override, which a scoped guard sets and clears around each check.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
// The destructor clears the override instead of putting back an earlier one, so nesting two guards
// would leave the outer one without effect once the inner one ends.
struct KindLanguageOverride {
    explicit KindLanguageOverride(AppLanguage language) { L10n::setOverride(language); }
    ~KindLanguageOverride() { L10n::setOverride(std::nullopt); }
};

// The separator is chosen by whether anything has been joined yet, so there is no leading space
// and an empty list gives an empty string.
std::string raws(const std::vector<ManagerKind>& kinds) {
    std::vector<std::string> texts;
    for (auto kind : kinds) texts.push_back(ManagerKinds::rawValue(kind));
    std::string joined;
    for (const auto& text : texts) joined += (joined.empty() ? "" : " ") + text;
    return joined;
}
} // namespace

TEST(ManagerKind, ThirtyThreeKindsInOrder) {
    EXPECT_EQ(raws(ManagerKinds::allCases()),
              "brew cask port npm pnpm yarn bun deno pip pipx uv gem cargo go composer dotnet cpan luarocks opam "
              "conda pixi pkgx nix vscode gh krew helm mas app pkg bin sdk docker");
    // Position has to equal the index in the full list, 0 for brew up to 32 for docker. Inserting
    // a kind in the middle shifts all that follow it.
    for (int i = 0; i < 33; ++i) EXPECT_EQ(ManagerKinds::position(ManagerKinds::allCases()[static_cast<size_t>(i)]), i);
    EXPECT_EQ(raws(ManagerKinds::installSources()), "app pkg bin sdk docker");
    // The two groups split the full list: 33 kinds less the 5 install sources leaves 28.
    EXPECT_EQ(ManagerKinds::packageManagers().size(), 28u);
    // 23 kinds, which is the 28 package managers less cask, gem, pkgx, nix and vscode.
    EXPECT_EQ(raws(ManagerKinds::installable()),
              "brew port npm pnpm yarn bun deno pip pipx uv cargo go composer dotnet cpan luarocks opam conda pixi "
              "gh krew helm mas");
}

TEST(ManagerKind, RawValuesAreExact) {
    EXPECT_EQ(ManagerKinds::fromRawValue("docker"), ManagerKind::docker);
    // Lookup neither folds case nor trims, and a display name such as Homebrew is no substitute
    // for the raw value. An unmatched string gives nullopt, not a fallback kind.
    for (const char* raw : {"Brew", " brew", "brew ", "homebrew", ""})
        EXPECT_EQ(ManagerKinds::fromRawValue(raw), std::nullopt) << raw;
    for (auto kind : ManagerKinds::allCases()) {
        EXPECT_EQ(ManagerKinds::fromRawValue(ManagerKinds::rawValue(kind)), kind);
        EXPECT_EQ(ManagerKinds::id(kind), ManagerKinds::rawValue(kind));
    }
}

TEST(ManagerKind, OrderByPosition) {
    // Given out of order on purpose: the positions are 32, 27, 1 and 0, so the sort has to reverse
    // them.
    std::vector<ManagerKind> kinds{ManagerKind::docker, ManagerKind::mas, ManagerKind::cask, ManagerKind::brew};
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(raws(kinds), "brew cask mas docker");
    // std::sort needs a strict ordering, in which no value is less than itself.
    EXPECT_FALSE(ManagerKind::brew < ManagerKind::brew);
}

TEST(ManagerKind, DisplayNamesInBothLanguages) {
    struct Case {
        ManagerKind kind;
        std::string english, german;
    } cases[] = {
        {ManagerKind::brew, "Homebrew", "Homebrew"},
        {ManagerKind::cask, "Homebrew Cask", "Homebrew Cask"},
        {ManagerKind::vscode, "Editor Extensions", "Editor-Erweiterungen"},
        {ManagerKind::dotnet, ".NET Tools (global)", ".NET-Tools (global)"},
        {ManagerKind::gh, "GitHub CLI Extensions", "GitHub-CLI-Erweiterungen"},
        {ManagerKind::krew, "kubectl Plugins (krew)", "kubectl-Plugins (krew)"},
        {ManagerKind::helm, "Helm Plugins", "Helm-Plugins"},
        {ManagerKind::app, "Manual Apps", "Manuelle Apps"},
        {ManagerKind::pkg, "Installer Packages", "Installer-Pakete"},
        {ManagerKind::bin, "Standalone Tools", "Lose Programme"},
        {ManagerKind::sdk, "Language Versions & SDKs", "Sprachversionen & SDKs"},
        {ManagerKind::docker, "Docker Images", "Docker-Images"},
        {ManagerKind::conda, "Conda / Mamba", "Conda / Mamba"},
        {ManagerKind::uv, "uv tool", "uv tool"},
    };
    // The inner block ends the English guard before the German one is made, so the two overrides
    // never overlap.
    for (const auto& c : cases) {
        {
            KindLanguageOverride en(AppLanguage::en);
            EXPECT_EQ(ManagerKinds::displayName(c.kind), c.english);
        }
        KindLanguageOverride de(AppLanguage::de);
        EXPECT_EQ(ManagerKinds::displayName(c.kind), c.german);
    }
}

TEST(ManagerKind, Classification) {
    EXPECT_TRUE(ManagerKinds::isInstallable(ManagerKind::brew));
    // These five count as package managers and still refuse installs, so the two predicates can't
    // stand in for each other.
    for (auto kind : {ManagerKind::cask, ManagerKind::gem, ManagerKind::pkgx, ManagerKind::nix, ManagerKind::vscode})
        EXPECT_FALSE(ManagerKinds::isInstallable(kind)) << ManagerKinds::rawValue(kind);
    EXPECT_FALSE(ManagerKinds::isPackageManager(ManagerKind::sdk));
    EXPECT_TRUE(ManagerKinds::isPackageManager(ManagerKind::mas));
    EXPECT_EQ(ManagerKinds::symbolName(ManagerKind::brew), "mug");
    EXPECT_EQ(ManagerKinds::symbolName(ManagerKind::docker), "cube.box");
}

TEST(ManagerKind, JSON) {
    EXPECT_EQ(BrindlewickJSON::encode(json(std::vector<ManagerKind>{ManagerKind::brew, ManagerKind::cask}), false),
              R"(["brew","cask"])");
    EXPECT_EQ(BrindlewickJSON::decode<std::vector<ManagerKind>>(std::string(R"(["docker","mas"])")),
              (std::vector<ManagerKind>{ManagerKind::docker, ManagerKind::mas}));
    // Reading takes raw values only. One unknown element fails the whole array instead of being
    // skipped, and the number 3 is refused although npm sits at position 3.
    EXPECT_THROW(BrindlewickJSON::decode<ManagerKind>(std::string(R"("homebrew")")), DecodingError);
    EXPECT_THROW(BrindlewickJSON::decode<std::vector<ManagerKind>>(std::string(R"(["brew","homebrew"])")),
                 DecodingError);
    EXPECT_THROW(BrindlewickJSON::decode<ManagerKind>(std::string("3")), DecodingError);
}
