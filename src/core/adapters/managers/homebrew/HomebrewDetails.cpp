// What Homebrew tells about one installed formula or cask: its JSON record from `brew info --json=v2`
// (details), and the files and command names that show its use, make up its size and date its installation
// (usage hints; only the file system and the package record are consulted).
#include "core/Context.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// ---- details ----

std::vector<DetailSection> HomebrewFormulaAdapter::nativeDetails(const ManagedPackage& package,
                                                                 const ManagerContext& context) const {
    // An identifier that cannot be passed to brew as a name gives no sections, and this is decided
    // before a command is run.
    auto name = Operand::tryName(package.identifier());
    if (!name) return {};
    return DetailSections::commandJSON("Homebrew", context, {"info", "--json=v2", *name},
                                       DetailSections::first("formulae"));
}

std::vector<DetailSection> HomebrewCaskAdapter::nativeDetails(const ManagedPackage& package,
                                                              const ManagerContext& context) const {
    auto name = Operand::tryName(package.identifier());
    if (!name) return {};
    return DetailSections::commandJSON("Homebrew Cask", context, {"info", "--json=v2", "--cask", *name},
                                       DetailSections::first("casks"));
}

// ---- usage hints ----

UsageHints HomebrewCaskAdapter::usageHints(const ManagedPackage& package, const fs::path& executable) const {
    // Bundles are looked for in every application folder, so an app present in two of them is
    // listed twice. A cask that carries no app names yields no apps, and its size then rests on
    // the Caskroom folder alone.
    UsageHints hints;
    std::vector<fs::path> folders = UsageHints::applicationFolders(context_);
    for (const auto& name : appNames(package))
        for (const auto& folder : folders)
            if (UsageHints::pathExists(folder / name)) hints.apps.push_back(folder / name);
    // The loop leaves the last part of the identifier in `token`: "owner/tap/foo" ends as "foo",
    // the folder name used below the Caskroom, which has no level for the tap.
    std::string token;
    for (const auto& part : text::split(package.identifier(), "/", true)) token = part;
    // Two steps up from the program is the Homebrew prefix: /opt/homebrew/bin/brew gives
    // /opt/homebrew/Caskroom/<token>. The path is added without a check that it exists.
    hints.sizePaths.push_back(executable.parent_path().parent_path() / "Caskroom" / token);
    // The app bundles found above lie outside the Caskroom, so they are added to the size
    // separately.
    hints.sizePaths.insert(hints.sizePaths.end(), hints.apps.begin(), hints.apps.end());
    return hints;
}

UsageHints HomebrewFormulaAdapter::usageHints(const ManagedPackage& package, const fs::path& executable) const {
    fs::path prefix = executable.parent_path().parent_path();
    // `opt/<name>` is Homebrew's link to the keg in use, so programs of older kegs are not picked
    // up. The short name is used here, since the identifier may carry the tap.
    fs::path opt = prefix / "opt" / package.name;
    UsageHints hints;
    for (const char* folder : {"bin", "sbin"}) {
        auto found = UsageHints::executablesIn(opt / folder);
        hints.executables.insert(hints.executables.end(), found.begin(), found.end());
    }
    for (const auto& path : hints.executables) hints.commands.push_back(path.filename().string());
    // The Cellar folder holds all installed versions of the formula, so the size covers old kegs
    // too, unlike the programs above.
    hints.sizePaths.push_back(prefix / "Cellar" / package.name);
    return hints;
}

} // namespace brindlewick
