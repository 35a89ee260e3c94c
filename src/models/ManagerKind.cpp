/*
 * Keeps the fixed facts about every manager kind in one table and answers questions about names,
 * symbols, groups and installability from it. Single-kind questions index the table by the
 * enumerator's number, while the list functions filter its rows once and keep the result. Both
 * depend on the rows standing in declaration order, which is checked at compile time. To add a
 * kind, add its enumerator and its row at the same position.
 */
#include "models/ManagerKind.hpp"

#include <iterator>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

namespace {
using K = ManagerKind;

// A package manager keeps a list of what it installed; an install source is a kind of thing found on disk
// (apps, installer receipts, loose programs, SDKs, images) that no manager of ours lists.
enum class Group { packageManager, installSource };

// One row of the table. The texts are string literals, so the pointers stay valid for the whole
// run and no row owns memory.
struct KindFacts {
    ManagerKind kind;
    const char* english;
    const char* german;
    const char* symbol;
    Group group;
    bool installable; // `install` can add packages of this kind by name
};

// One row per kind, in declaration order: a lookup by position reads the kind's own row.
constexpr KindFacts facts[]{
    {K::brew, "Homebrew", "Homebrew", "mug", Group::packageManager, true},
    {K::cask, "Homebrew Cask", "Homebrew Cask", "macwindow", Group::packageManager, false},
    {K::port, "MacPorts", "MacPorts", "ferry", Group::packageManager, true},
    {K::npm, "npm (global)", "npm (global)", "shippingbox", Group::packageManager, true},
    {K::pnpm, "pnpm (global)", "pnpm (global)", "square.grid.2x2", Group::packageManager, true},
    {K::yarn, "Yarn (global)", "Yarn (global)", "circle.hexagongrid", Group::packageManager, true},
    {K::bun, "Bun (global)", "Bun (global)", "circle.bottomhalf.filled", Group::packageManager, true},
    {K::deno, "Deno", "Deno", "lizard", Group::packageManager, true},
    {K::pip, "pip", "pip", "chevron.left.forwardslash.chevron.right", Group::packageManager, true},
    {K::pipx, "pipx", "pipx", "terminal", Group::packageManager, true},
    {K::uv, "uv tool", "uv tool", "bolt", Group::packageManager, true},
    {K::gem, "RubyGems", "RubyGems", "diamond", Group::packageManager, false},
    {K::cargo, "Cargo", "Cargo", "gearshape.2", Group::packageManager, true},
    {K::go, "Go", "Go", "hare", Group::packageManager, true},
    {K::composer, "Composer (global)", "Composer (global)", "music.note.list", Group::packageManager, true},
    {K::dotnet, ".NET Tools (global)", ".NET-Tools (global)", "number.square", Group::packageManager, true},
    {K::cpan, "CPAN (cpanm)", "CPAN (cpanm)", "camel", Group::packageManager, true},
    {K::luarocks, "LuaRocks", "LuaRocks", "moon", Group::packageManager, true},
    {K::opam, "opam", "opam", "leaf", Group::packageManager, true},
    {K::conda, "Conda / Mamba", "Conda / Mamba", "flask", Group::packageManager, true},
    {K::pixi, "pixi global", "pixi global", "cube.transparent", Group::packageManager, true},
    {K::pkgx, "pkgx (pkgm)", "pkgx (pkgm)", "shippingbox.circle", Group::packageManager, false},
    {K::nix, "Nix", "Nix", "snowflake", Group::packageManager, false},
    {K::vscode, "Editor Extensions", "Editor-Erweiterungen", "puzzlepiece.extension", Group::packageManager, false},
    {K::gh, "GitHub CLI Extensions", "GitHub-CLI-Erweiterungen", "command", Group::packageManager, true},
    {K::krew, "kubectl Plugins (krew)", "kubectl-Plugins (krew)", "point.3.connected.trianglepath.dotted",
     Group::packageManager, true},
    {K::helm, "Helm Plugins", "Helm-Plugins", "helm", Group::packageManager, true},
    {K::mas, "Mac App Store", "Mac App Store", "bag", Group::packageManager, true},
    {K::app, "Manual Apps", "Manuelle Apps", "app.dashed", Group::installSource, false},
    {K::pkg, "Installer Packages", "Installer-Pakete", "shippingbox.and.arrow.backward", Group::installSource, false},
    {K::bin, "Standalone Tools", "Lose Programme", "apple.terminal", Group::installSource, false},
    {K::sdk, "Language Versions & SDKs", "Sprachversionen & SDKs", "square.stack.3d.down.right", Group::installSource,
     false},
    {K::docker, "Docker Images", "Docker-Images", "cube.box", Group::installSource, false},
};

// Compares each row's kind with the row's index. If the rows for cask and port were swapped, index
// 1 would hold port, whose number is 2, and the result would be false.
constexpr bool rowsInKindOrder() {
    for (std::size_t i = 0; i < std::size(facts); ++i)
        if (facts[i].kind != static_cast<ManagerKind>(i)) return false;
    return true;
}
// Both halves are needed. The order check alone would pass a table whose last rows are missing,
// and the size check alone would pass one with two rows exchanged. Either mistake stops the build
// instead of giving a kind another kind's facts.
static_assert(std::size(facts) == enumCount<ManagerKind> && rowsInKindOrder(),
              "every ManagerKind needs its row of facts, in declaration order");

// Needs a declared enumerator: the number is used as the index without a range check, so a value
// cast from an arbitrary integer must not get here.
const KindFacts& factsOf(ManagerKind kind) { return facts[static_cast<std::size_t>(kind)]; }

// Collects the matching kinds in row order, which is also declaration order. The filter is a plain
// function pointer, so only lambdas without captures can be passed.
std::vector<ManagerKind> kindsWhere(bool (*keep)(const KindFacts&)) {
    std::vector<ManagerKind> kinds;
    for (const auto& row : facts)
        if (keep(row)) kinds.push_back(row.kind);
    return kinds;
}
} // namespace

namespace ManagerKinds {

std::optional<ManagerKind> fromRawValue(const std::string& raw) { return enumFromRaw<ManagerKind>(raw); }
// The qualified name is needed: inside this namespace a bare rawValue would find this very
// function.
std::string rawValue(ManagerKind kind) { return brindlewick::rawValue(kind); }
// Zero-based place in declaration order, the same number that indexes the table: brew is 0, cask
// is 1, port is 2.
int position(ManagerKind kind) { return static_cast<int>(kind); }

// Hands both texts to tr, which picks the one to show; the overload below leaves that choice to
// its caller.
std::string displayName(ManagerKind kind) {
    const auto& f = factsOf(kind);
    return tr(f.english, f.german);
}

std::string displayName(ManagerKind kind, bool german) { return german ? factsOf(kind).german : factsOf(kind).english; }

std::string symbolName(ManagerKind kind) { return factsOf(kind).symbol; }

bool isPackageManager(ManagerKind kind) { return factsOf(kind).group == Group::packageManager; }

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference. C++ guarantees that a local static is initialised once, even when several threads
// call at the same time. The three lists below work the same way.
const std::vector<ManagerKind>& allCases() {
    static const std::vector<ManagerKind> all = kindsWhere([](const KindFacts&) { return true; });
    return all;
}

// Together with installSources this splits allCases in two: a row has exactly one group, so no
// kind is in both lists or in neither.
const std::vector<ManagerKind>& packageManagers() {
    static const std::vector<ManagerKind> list =
        kindsWhere([](const KindFacts& row) { return row.group == Group::packageManager; });
    return list;
}

const std::vector<ManagerKind>& installSources() {
    static const std::vector<ManagerKind> list =
        kindsWhere([](const KindFacts& row) { return row.group == Group::installSource; });
    return list;
}

// Narrower than packageManagers: cask, gem, pkgx, nix and vscode are package managers whose rows
// say false. None of the install sources is marked installable either.
const std::vector<ManagerKind>& installable() {
    static const std::vector<ManagerKind> list = kindsWhere([](const KindFacts& row) { return row.installable; });
    return list;
}

// Reads the same column that installable() filters by, so the answer agrees with membership in
// that list without a search.
bool isInstallable(ManagerKind kind) { return factsOf(kind).installable; }

} // namespace ManagerKinds

// Placed after the lookups and outside ManagerKinds, because the macro is used for enumerations at
// the level of the enclosing namespace.
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagerKind)

} // namespace brindlewick
