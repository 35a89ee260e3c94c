#include "models/ManagerKind.hpp"

#include <algorithm>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

namespace {
struct KindFacts {
    const char* english;
    const char* german;
    const char* symbol;
};

// Indexed by position.
constexpr std::array<KindFacts, 33> facts{{
    {"Homebrew", "Homebrew", "mug"},
    {"Homebrew Cask", "Homebrew Cask", "macwindow"},
    {"MacPorts", "MacPorts", "ferry"},
    {"npm (global)", "npm (global)", "shippingbox"},
    {"pnpm (global)", "pnpm (global)", "square.grid.2x2"},
    {"Yarn (global)", "Yarn (global)", "circle.hexagongrid"},
    {"Bun (global)", "Bun (global)", "circle.bottomhalf.filled"},
    {"Deno", "Deno", "lizard"},
    {"pip", "pip", "chevron.left.forwardslash.chevron.right"},
    {"pipx", "pipx", "terminal"},
    {"uv tool", "uv tool", "bolt"},
    {"RubyGems", "RubyGems", "diamond"},
    {"Cargo", "Cargo", "gearshape.2"},
    {"Go", "Go", "hare"},
    {"Composer (global)", "Composer (global)", "music.note.list"},
    {".NET Tools (global)", ".NET-Tools (global)", "number.square"},
    {"CPAN (cpanm)", "CPAN (cpanm)", "camel"},
    {"LuaRocks", "LuaRocks", "moon"},
    {"opam", "opam", "leaf"},
    {"Conda / Mamba", "Conda / Mamba", "flask"},
    {"pixi global", "pixi global", "cube.transparent"},
    {"pkgx (pkgm)", "pkgx (pkgm)", "shippingbox.circle"},
    {"Nix", "Nix", "snowflake"},
    {"Editor Extensions", "Editor-Erweiterungen", "puzzlepiece.extension"},
    {"GitHub CLI Extensions", "GitHub-CLI-Erweiterungen", "command"},
    {"kubectl Plugins (krew)", "kubectl-Plugins (krew)", "point.3.connected.trianglepath.dotted"},
    {"Helm Plugins", "Helm-Plugins", "helm"},
    {"Mac App Store", "Mac App Store", "bag"},
    {"Manual Apps", "Manuelle Apps", "app.dashed"},
    {"Installer Packages", "Installer-Pakete", "shippingbox.and.arrow.backward"},
    {"Standalone Tools", "Lose Programme", "apple.terminal"},
    {"Language Versions & SDKs", "Sprachversionen & SDKs", "square.stack.3d.down.right"},
    {"Docker Images", "Docker-Images", "cube.box"},
}};
} // namespace

namespace ManagerKinds {

std::optional<ManagerKind> fromRawValue(const std::string& raw) { return enumFromRaw<ManagerKind>(raw); }
std::string rawValue(ManagerKind kind) { return brindlewick::rawValue(kind); }
int position(ManagerKind kind) { return static_cast<int>(kind); }

std::string displayName(ManagerKind kind) {
    const auto& f = facts[static_cast<size_t>(position(kind))];
    return tr(f.english, f.german);
}

std::string displayName(ManagerKind kind, bool german) {
    const auto& f = facts[static_cast<size_t>(position(kind))];
    return german ? f.german : f.english;
}

std::string symbolName(ManagerKind kind) { return facts[static_cast<size_t>(position(kind))].symbol; }

bool isPackageManager(ManagerKind kind) { return kind < ManagerKind::app; }

const std::vector<ManagerKind>& allCases() {
    static const std::vector<ManagerKind> all = [] {
        std::vector<ManagerKind> kinds;
        for (const auto& [kind, raw] : EnumStrings<ManagerKind>::table) kinds.push_back(kind);
        return kinds;
    }();
    return all;
}

const std::vector<ManagerKind>& packageManagers() {
    static const std::vector<ManagerKind> list(allCases().begin(), allCases().begin() + 28);
    return list;
}

const std::vector<ManagerKind>& installSources() {
    static const std::vector<ManagerKind> list(allCases().begin() + 28, allCases().end());
    return list;
}

const std::vector<ManagerKind>& installable() {
    using K = ManagerKind;
    static const std::vector<ManagerKind> list{K::brew, K::port, K::npm,  K::pnpm, K::yarn,     K::bun,
                                               K::deno, K::pip,  K::pipx, K::uv,   K::cargo,    K::go,
                                               K::composer, K::dotnet, K::cpan, K::luarocks, K::opam,
                                               K::conda, K::pixi, K::gh, K::krew, K::helm, K::mas};
    return list;
}

bool isInstallable(ManagerKind kind) {
    const auto& list = installable();
    return std::find(list.begin(), list.end(), kind) != list.end();
}

} // namespace ManagerKinds

BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagerKind)

} // namespace brindlewick
