#pragma once
// The 33 package managers and install sources. Declaration order is the order managers are listed and sorted
// in everywhere; the raw value starts every package ID and is the JSON form.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

// The cases in the manager order, written as a paragraph (the formatter would give each its own line).
// clang-format off
enum class ManagerKind : int {
    brew, cask, port, npm, pnpm, yarn, bun, deno, pip, pipx, uv, gem, cargo, go, composer, dotnet, cpan,
    luarocks, opam, conda, pixi, pkgx, nix, vscode, gh, krew, helm, mas, app, pkg, bin, sdk, docker
};
// clang-format on

template <> struct EnumStrings<ManagerKind> {
    static constexpr std::array<std::pair<ManagerKind, const char*>, 33> table{{
        {ManagerKind::brew, "brew"},     {ManagerKind::cask, "cask"},   {ManagerKind::port, "port"},
        {ManagerKind::npm, "npm"},       {ManagerKind::pnpm, "pnpm"},   {ManagerKind::yarn, "yarn"},
        {ManagerKind::bun, "bun"},       {ManagerKind::deno, "deno"},   {ManagerKind::pip, "pip"},
        {ManagerKind::pipx, "pipx"},     {ManagerKind::uv, "uv"},       {ManagerKind::gem, "gem"},
        {ManagerKind::cargo, "cargo"},   {ManagerKind::go, "go"},       {ManagerKind::composer, "composer"},
        {ManagerKind::dotnet, "dotnet"}, {ManagerKind::cpan, "cpan"},   {ManagerKind::luarocks, "luarocks"},
        {ManagerKind::opam, "opam"},     {ManagerKind::conda, "conda"}, {ManagerKind::pixi, "pixi"},
        {ManagerKind::pkgx, "pkgx"},     {ManagerKind::nix, "nix"},     {ManagerKind::vscode, "vscode"},
        {ManagerKind::gh, "gh"},         {ManagerKind::krew, "krew"},   {ManagerKind::helm, "helm"},
        {ManagerKind::mas, "mas"},       {ManagerKind::app, "app"},     {ManagerKind::pkg, "pkg"},
        {ManagerKind::bin, "bin"},       {ManagerKind::sdk, "sdk"},     {ManagerKind::docker, "docker"},
    }};
};

BRINDLEWICK_JSON_ENUM(ManagerKind)

// The records whose headers only declare the kind default to ManagerKind{} and mean brew by it.
static_assert(ManagerKind{} == ManagerKind::brew);

// Ordering by declaration position (enum class comparison already is).

} // namespace brindlewick
