/*
 * Chooses an install method for each requested manager, turns the requests into an ordered list of
 * steps, and works out the shell line that activates Homebrew afterwards. The method table feeds
 * the planner, which weighs each answer against what is installed, the force flag and the Command
 * Line Tools, and records either a step or a reason for skipping. Formula steps depend on
 * Homebrew, so the planner adds its package when it is neither installed nor planned yet. The
 * shell line is computed separately from the plan and reads start-up files in the home folder.
 */
#include "core/util/TextFiles.hpp"
#include "core/setup/ManagerSetup.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/SystemFolders.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// The pointer refers to the string inside this Method, so it must not outlive the Method or a
// change to its value.
const std::string* ManagerSetup::Method::formulaName() const {
    const auto* formula = std::get_if<Formula>(&value);
    return formula ? &formula->name : nullptr;
}

std::optional<InstallerPackage::Source> ManagerSetup::Method::packageSource() const {
    if (const auto* source = std::get_if<InstallerPackage::Source>(&value)) return *source;
    return std::nullopt;
}

// For a formula packageSource() is empty, and an empty optional never equals a source, so formula
// steps cannot match.
bool ManagerSetup::Plan::installsHomebrew() const {
    return std::any_of(steps.begin(), steps.end(), [](const Step& step) {
        return step.method.packageSource() == InstallerPackage::Source::homebrew;
    });
}

std::optional<ManagerSetup::Method> ManagerSetup::method(ManagerKind kind) {
    using K = ManagerKind;
    switch (kind) {
    case K::brew:
    case K::cask:
        return Method::package(InstallerPackage::Source::homebrew);
    case K::port:
        return Method::package(InstallerPackage::Source::macPorts);
    case K::npm:
        return Method::formula("node");
    case K::pnpm:
        return Method::formula("pnpm");
    case K::yarn:
        return Method::formula("yarn");
    // The name carries its tap (user/repository/formula), because this formula does not come from
    // Homebrew's core tap.
    case K::bun:
        return Method::formula("oven-sh/bun/bun");
    case K::deno:
        return Method::formula("deno");
    case K::pip:
        return Method::formula("python");
    case K::pipx:
        return Method::formula("pipx");
    case K::uv:
        return Method::formula("uv");
    case K::cargo:
        return Method::formula("rust");
    case K::go:
        return Method::formula("go");
    case K::composer:
        return Method::formula("composer");
    case K::dotnet:
        return Method::formula("dotnet");
    case K::cpan:
        return Method::formula("cpanminus");
    case K::luarocks:
        return Method::formula("luarocks");
    case K::opam:
        return Method::formula("opam");
    case K::conda:
        return Method::formula("micromamba");
    case K::pixi:
        return Method::formula("pixi");
    case K::gh:
        return Method::formula("gh");
    case K::krew:
        return Method::formula("krew");
    case K::helm:
        return Method::formula("helm");
    case K::mas:
        return Method::formula("mas");
    case K::gem:
    case K::pkgx:
    case K::nix:
    case K::vscode:
    case K::app:
    case K::pkg:
    case K::bin:
    case K::sdk:
    case K::docker:
        return std::nullopt;
    }
    // Reached only for a value that matches no case; it is then treated like a kind without an
    // install method.
    return std::nullopt;
}

ManagerSetup::Plan ManagerSetup::plan(const std::vector<ManagerKind>& requested, const std::set<ManagerKind>& installed,
                                      bool force, bool commandLineTools) {
    // cask becomes brew before the duplicate check, so cask, npm, brew shrinks to brew, npm. A
    // list with a linear search keeps the request order, which a set would lose.
    std::vector<ManagerKind> kinds;
    for (ManagerKind kind : requested) {
        if (kind == ManagerKind::cask) kind = ManagerKind::brew;
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }

    Plan result;
    auto skip = [&](ManagerKind kind, std::string reason) {
        result.skipped.push_back(ActionSummary::Skipped{ManagerKinds::rawValue(kind), std::move(reason), std::nullopt});
    };
    auto hasStep = [&](ManagerKind kind) {
        return std::any_of(result.steps.begin(), result.steps.end(),
                           [&](const Step& step) { return step.manager == kind; });
    };
    const std::string needsTools = tr("needs the Command Line Tools first: xcode-select --install",
                                      "braucht zuerst die Command Line Tools: xcode-select --install");

    for (ManagerKind kind : kinds) {
        auto how = method(kind);
        if (!how) {
            if (kind == ManagerKind::gem)
                skip(kind, tr("comes with macOS – for a newer Ruby install the formula ruby",
                              "kommt mit macOS – für ein neueres Ruby die Formel ruby installieren"));
            else
                skip(kind, tr("not a package manager", "kein Paketmanager"));
            continue;
        }
        bool isPackage = how->packageSource().has_value();
        // force lifts this skip for installer packages only: with force, an installed port is
        // planned again, while an installed npm is still skipped.
        if (installed.count(kind) && !(force && isPackage)) {
            skip(kind, tr("already installed", "bereits installiert"));
            continue;
        }
        if (isPackage) {
            if (!commandLineTools) {
                skip(kind, needsTools);
                continue;
            }
        } else if (!installed.count(ManagerKind::brew) && !hasStep(ManagerKind::brew)) {
            // The tools matter here only because Homebrew itself would have to be installed; with
            // brew already present, a formula is planned without consulting the flag.
            if (!commandLineTools) {
                skip(kind, tr("needs Homebrew, which needs the Command Line Tools first: xcode-select --install",
                              "braucht Homebrew und das zuerst die Command Line Tools: xcode-select --install"));
                continue;
            }
            // Happens before the formula's own step is added, and later formulas find this step
            // through hasStep, so Homebrew is pulled in once.
            result.steps.insert(result.steps.begin(),
                                Step{ManagerKind::brew, Method::package(InstallerPackage::Source::homebrew)});
        }
        // Guards against a second Homebrew step: for npm, brew with neither installed, npm has
        // already pulled brew in by the time brew's turn comes.
        if (!hasStep(kind)) result.steps.push_back(Step{kind, *how});
    }

    // Needed when Homebrew was appended after other steps, as with port, brew, which becomes brew,
    // port. The sort must be stable so that the remaining steps keep their order.
    std::stable_sort(result.steps.begin(), result.steps.end(), [](const Step& a, const Step& b) {
        auto homebrew = [](const Step& step) {
            return step.method.packageSource() == InstallerPackage::Source::homebrew;
        };
        return homebrew(a) && !homebrew(b);
    });
    return result;
}

const std::string& ManagerSetup::homebrewPrefix() {
#if defined(__aarch64__) || defined(__arm64__)
    static const std::string prefix = SystemFolders().homebrew.string();
#else
    static const std::string prefix = SystemFolders().usrLocal.string();
#endif
    return prefix;
}

std::optional<std::string> ManagerSetup::shellSetupLine(const std::string& home) {
    return shellSetupLine(home, homebrewPrefix());
}

// The prefix is compared as exact text, so a trailing slash makes it differ and yields nothing.
// The comparison comes first, so no start-up file is read for another prefix.
std::optional<std::string> ManagerSetup::shellSetupLine(const std::string& home, const std::string& prefix) {
    const std::filesystem::path homebrew = SystemFolders().homebrew;
    if (prefix != homebrew.string()) return std::nullopt;
    for (const char* name : {".zprofile", ".zshrc", ".bash_profile", ".profile"}) {
        auto content = TextFiles::readBytes(home + "/" + name, FileLimit::document);
        if (!content) continue;
        if (text::contains(*content, "brew shellenv") || text::contains(*content, (homebrew / "bin").string()))
            return std::nullopt;
    }
    // Uses brew's full path because the line has to work before Homebrew's folder is on the PATH.
    return "eval \"$(" + (homebrew / "bin/brew").string() + " shellenv)\"";
}

} // namespace brindlewick
