#pragma once
// One installed Homebrew tap as `tap list` shows it and `tap list --json` prints it. Every key is always
// written (an absent remote as null); reading needs every key except remote.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct HomebrewTap {
    // "user/repo" as Homebrew reports it; the tap's identity.
    std::string name;
    // Homebrew reports the tap as official.
    bool official = false;
    // homebrew/core or homebrew/cask, the two taps Homebrew comes with.
    bool builtIn = false;
    std::optional<std::string> remote;
    std::int64_t formulaCount = 0;
    std::int64_t caskCount = 0;
    // IDs (brew:<name>, cask:<token>) of the installed packages that came from the tap, ascending.
    std::vector<std::string> installedPackages;

    const std::string& id() const { return name; }
    friend bool operator==(const HomebrewTap&, const HomebrewTap&) = default;
};

void to_json(json& j, const HomebrewTap& tap);
void from_json(const json& j, HomebrewTap& tap);

} // namespace brindlewick

template <> struct std::hash<brindlewick::HomebrewTap> {
    std::size_t operator()(const brindlewick::HomebrewTap& tap) const noexcept;
};
