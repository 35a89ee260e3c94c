#pragma once
// How missing package managers get installed on this Mac, and the order they are installed in. Homebrew and
// MacPorts come from their vendors' signed installer packages; most others are a Homebrew formula, so a plan
// that needs a formula pulls Homebrew in first. Planning is pure: it reads and runs nothing.
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/setup/InstallerPackage.hpp"
#include "models/ActionSummary.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick::ManagerSetup {

// How one manager is installed: a Homebrew formula (its name) or a vendor's installer package.
struct Method {
    struct Formula {
        std::string name;
        bool operator==(const Formula&) const = default;
    };
    std::variant<Formula, InstallerPackage::Source> value;

    static Method formula(std::string name) { return Method{Formula{std::move(name)}}; }
    static Method package(InstallerPackage::Source source) { return Method{source}; }
    // The formula's name, or nothing for an installer package.
    const std::string* formulaName() const;
    // The installer package's source, or nothing for a formula.
    std::optional<InstallerPackage::Source> packageSource() const;

    bool operator==(const Method&) const = default;
};

struct Step {
    ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
    Method method;
    bool operator==(const Step&) const = default;
};

struct Plan {
    // In the order they are carried out.
    std::vector<Step> steps;
    // One entry per requested manager that is not installed: its id and the reason, no remedy.
    std::vector<ActionSummary::Skipped> skipped;

    // One of the steps installs Homebrew's installer package.
    bool installsHomebrew() const;
};

// The install method of a manager kind; nothing for gem (it comes with macOS), pkgx, nix, vscode and the
// install sources.
std::optional<Method> method(ManagerKind kind);

// `requested` in the user's order (cask counts as brew, repeats are dropped); `installed` the kinds found on
// this Mac; `force` reinstalls installer packages that are there (never a formula); `commandLineTools`
// whether the Xcode Command Line Tools are present. Every requested kind ends as a step or a skipped entry,
// except a repeat. Homebrew's step always comes first; the others keep the request order. Never fails.
Plan plan(const std::vector<ManagerKind>& requested, const std::set<ManagerKind>& installed, bool force,
          bool commandLineTools);

// "/opt/homebrew" in a build for Apple silicon, "/usr/local" in a build for Intel: fixed by the build's
// architecture, never looked up.
const std::string& homebrewPrefix();

// The line that puts Homebrew on the PATH, for ~/.zprofile after Homebrew was installed: nothing in an Intel
// build (/usr/local/bin is on the PATH already) or when .zprofile, .zshrc, .bash_profile or .profile in
// `home` already mentions "brew shellenv" or "/opt/homebrew/bin". Unreadable files count as empty.
std::optional<std::string> shellSetupLine(const std::string& home);
// The same for a given prefix; shellSetupLine(home) is shellSetupLine(home, homebrewPrefix()).
std::optional<std::string> shellSetupLine(const std::string& home, const std::string& prefix);

} // namespace brindlewick::ManagerSetup
