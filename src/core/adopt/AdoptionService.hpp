#pragma once
// Software that no package manager looks after well, and how to hand it over: the manual apps a Homebrew
// cask can take over (matched against the cask catalogue by app file name, ranked by bundle identifier),
// the verdict whether Homebrew takes each over unchanged, the pip packages that install commands and can
// move to pipx or uv, and the plans of both moves. Nothing here changes anything; the plans only order
// commands, which the adopt and migrate commands show, confirm and run.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/adopt/CaskCatalog.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/AdoptionReport.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class AdoptionService {
  public:
    // The service scans with `scanner`; `context` (clock, home folder, cache folder, endpoints) must outlive
    // it.
    AdoptionService(SystemScanner scanner, const Context& context);
    // The standard scanner: every built-in adapter, the context's executable locator, the tool's pins.
    static AdoptionService standard(const Context& context);

    // Scans app, cask, pip, pipx and uv (no outdated check, index refresh on) while the cask catalogue
    // loads (one day at most, `refreshCatalog` forces a download), then matches and judges. Never fails:
    // a catalogue that cannot be loaded leaves `apps` empty and names the failure in `catalogError`.
    AdoptionReport report(bool refreshCatalog) const;

    // The manual apps that a cask (not installed, not deprecated) installs under the same file name, best
    // cask first, sorted by app name in the order a file browser uses. `home` is the user's home folder.
    static std::vector<AdoptionReport::App> matchApps(const std::vector<ManagedPackage>& apps,
                                                      const CaskCatalog& catalog,
                                                      const std::set<std::string>& installedCasks,
                                                      const std::vector<std::filesystem::path>& folders);

    // Whether Homebrew can take the bundle at `path` over with `cask` as it is: in an Applications folder at
    // the artifact's place, and the versions agree (or the cask updates itself).
    static AdoptionReport::App::Verdict verdict(const std::string& path, const CaskCatalog::Cask::AppArtifact& artifact,
                                                const std::string& installed, const std::optional<std::string>& build,
                                                const CaskCatalog::Cask& cask,
                                                const std::vector<std::filesystem::path>& folders);

    // The one of the Applications folders `folders` (AppInventory::defaultRoots: all users' first, then the
    // home folder's) that holds `path`, or nothing.
    static std::optional<std::string> applicationsFolder(const std::string& path,
                                                         const std::vector<std::filesystem::path>& folders);

    // Whether the artifact installs the bundle at `path`: `path` lies in an Applications folder and its path
    // below it is the artifact's subpath (or name when it has none), letter case aside, as the Mac's file
    // system compares names. The one rule behind both the verdict of `adoptable` and `adopt --replace`.
    static bool installsBundleAt(const std::string& path, const CaskCatalog::Cask::AppArtifact& artifact,
                                 const std::vector<std::filesystem::path>& folders);
    // Whether one of the cask's app artifacts installs the bundle at `path` (installsBundleAt). Only such a
    // bundle may be replaced with the cask's copy: brew --force overwrites what the artifacts name.
    static bool installsBundle(const std::string& path, const CaskCatalog::Cask& cask,
                               const std::vector<std::filesystem::path>& folders);
    // The other bundles `cask` installs that exist already in the Applications folder holding `path` (full
    // paths, in the cask's order): brew --force would overwrite them too, so a replacement is refused.
    static std::vector<std::string> otherExistingBundles(const std::string& path, const CaskCatalog::Cask& cask,
                                                         const std::vector<std::filesystem::path>& folders);

    // Why a pip package is no tool that can move (both languages), or nothing: a dependency of other
    // packages, installed by Homebrew, part of Python's own tooling (pip, setuptools, wheel, pipx, uv,
    // virtualenv), no install record, no commands, installed from somewhere other than the package index
    // (an editable install, a URL, a folder or a file), or a name or version no manager may be given.
    static std::optional<std::pair<std::string, std::string>> toolRefusal(const ManagedPackage& package);

    // The pip packages that pass toolRefusal, in the given order, each with its commands, the targets and
    // the flag. With `held`, the scan of the targets: a target that lists the tool already (heldBy) is no
    // target of it, and a tool every target holds is left out — there is nothing to move it to.
    static std::vector<AdoptionReport::PythonTool> pythonTools(const std::vector<ManagedPackage>& packages,
                                                               const std::vector<ManagerKind>& targets,
                                                               bool externallyManaged,
                                                               const ScanReport* held = nullptr);

    // The package of `target` (pipx or uv) in the report that is the same tool as the pip package, matched as
    // PackfileService::installedPackage matches Python names; nothing when the target does not list it.
    static std::optional<ManagedPackage> heldBy(const ManagedPackage& pipPackage, ManagerKind target,
                                                const ScanReport& report);

    // The command names of an entry_points.txt: the keys of its [console_scripts] and [gui_scripts]
    // sections, in file order, duplicates kept; comment lines and empty names left out.
    static std::vector<std::string> parseEntryPoints(const std::string& text);

    // One `brew install --cask --adopt` (`--force` with replace) per app, with --appdir for an app in
    // another of the Applications folders `folders` than the first (all users', Homebrew's default); the
    // token is caskOverride when given. An app whose token has not the form of a cask token is skipped with
    // that reason.
    static ActionPlanner::Plan planAdopt(const std::vector<AdoptionReport::App>& apps, bool replace,
                                         const std::optional<std::string>& caskOverride,
                                         const std::filesystem::path& brew,
                                         const std::vector<std::filesystem::path>& folders);

    // The install of the tool at its installed version with the target, then the removal of the pip copy;
    // or one skipped entry when pip or the target has no executable in the report, or the tool's name or
    // version cannot be handed to a manager.
    static ActionPlanner::Plan planMigration(const AdoptionReport::PythonTool& tool, ManagerKind to,
                                             const ScanReport& report);

  private:
    SystemScanner scanner_;
    const Context* context_;
};

} // namespace brindlewick
