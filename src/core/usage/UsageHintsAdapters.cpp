// The usage hints of the core adapters: which files and command names show that a package is used, what
// makes up its size and what dates its installation. Only the file system and the package record are
// consulted; nothing runs and nothing fails.
#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/Context.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/details/SectionBuilders.hpp"
#include "core/util/FolderListing.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The error code overload keeps a failed lookup from throwing; such a path counts as absent. Links
// are followed, so a link with a missing target is absent too.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The two folders that hold applications; only the system one when the home folder is unknown.
std::vector<fs::path> applicationFolders(const Context* context) {
    std::vector<fs::path> folders{"/Applications"};
    if (context) folders.push_back(context->homeDirectory / "Applications");
    return folders;
}

std::optional<std::string> variable(const Context* context, const std::string& name) {
    if (!context) return std::nullopt;
    return context->environment.get(name);
}

} // namespace

// Gives only a size path and an installation marker, with no commands, executables or apps.
// Without a recorded gem folder there is nothing to look up, and the hints stay empty.
UsageHints GemAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto gemDir = package.metadataEntry("gemDir");
    if (!gemDir) return {};
    std::string key = package.identifier() + "-" + package.installedVersion;
    // Finds the first entry for exactly this version. For "tool" 1.2.0 the key is "tool-1.2.0",
    // which matches the folder "tool-1.2.0", a platform build such as "tool-1.2.0-arm64-darwin"
    // and the file "tool-1.2.0.gemspec". The hyphen after the key keeps "tool-1.2.01" from
    // matching.
    auto lookup = [&key, &gemDir](const std::string& folder) -> std::optional<fs::path> {
        fs::path base = fs::path(*gemDir) / folder;
        for (const auto& name : FolderListing::visibleNames(base))
            if (name == key || text::startsWith(name, key + "-") || name == key + ".gemspec") return base / name;
        return std::nullopt;
    };
    UsageHints hints;
    if (auto gem = lookup("gems")) hints.sizePaths.push_back(*gem);
    hints.installMarker = lookup("specifications");
    return hints;
}

// An app present in both application folders is listed twice, once per folder, and both copies
// count towards use and size.
UsageHints HomebrewCaskAdapter::usageHints(const ManagedPackage& package, const fs::path& executable) const {
    UsageHints hints;
    std::vector<fs::path> folders = applicationFolders(context_);
    for (const auto& name : appNames(package))
        for (const auto& folder : folders)
            if (pathExists(folder / name)) hints.apps.push_back(folder / name);
    std::string token;
    // Keeps the last part, so "user/tap/tool" becomes "tool", the folder name used under Caskroom.
    for (const auto& part : text::split(package.identifier(), "/", true)) token = part;
    // Going up twice from the executable gives the prefix: "/opt/homebrew/bin/brew" leads to
    // "/opt/homebrew". The path is added without checking that it exists.
    hints.sizePaths.push_back(executable.parent_path().parent_path() / "Caskroom" / token);
    // The app bundles lie outside the Caskroom folder, so they have to be added for the size to
    // include them.
    hints.sizePaths.insert(hints.sizePaths.end(), hints.apps.begin(), hints.apps.end());
    return hints;
}

// Executables are looked up through the "opt" folder, which Homebrew links to the current version,
// while the size covers the whole Cellar folder of the formula with every version kept there.
UsageHints HomebrewFormulaAdapter::usageHints(const ManagedPackage& package, const fs::path& executable) const {
    fs::path prefix = executable.parent_path().parent_path();
    fs::path opt = prefix / "opt" / package.name;
    UsageHints hints;
    for (const char* folder : {"bin", "sbin"}) {
        auto found = UsageHints::executablesIn(opt / folder);
        hints.executables.insert(hints.executables.end(), found.begin(), found.end());
    }
    // The command names come from the files found, so a formula without executables has no
    // commands to look for in the history either.
    for (const auto& path : hints.executables) hints.commands.push_back(path.filename().string());
    hints.sizePaths.push_back(prefix / "Cellar" / package.name);
    return hints;
}

// The bundle is found by the package name alone: "Notes Tool" is looked up as "Notes Tool.app".
// When no such bundle exists, both the apps and the size paths stay empty.
UsageHints MasAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    for (const auto& folder : applicationFolders(context_)) {
        fs::path bundle = folder / (package.name + ".app");
        if (pathExists(bundle)) hints.apps.push_back(bundle);
    }
    hints.sizePaths = hints.apps;
    return hints;
}

// Supplies only the size. An identifier such as "acme/tool" spans two folder levels, giving
// "vendor/acme/tool" below the Composer home.
UsageHints ComposerAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    std::vector<fs::path> homes;
    if (auto home = variable(context_, "COMPOSER_HOME")) homes.emplace_back(*home);
    if (context_) {
        homes.push_back(context_->homeDirectory / ".composer");
        homes.push_back(context_->homeDirectory / ".config/composer");
    }
    UsageHints hints;
    // The order of the list is the priority: COMPOSER_HOME comes before the two default folders,
    // and the first that holds the package ends the search, so a second copy is not added to the
    // size.
    for (const auto& home : homes) {
        fs::path candidate = home / "vendor" / package.identifier();
        if (pathExists(candidate)) {
            hints.sizePaths.push_back(candidate);
            break;
        }
    }
    return hints;
}

// The command names are the keys when "bin" is an object. When it is a single string, the command
// is named after the package without its scope: "@acme/tool" gives "tool". An unreadable file,
// invalid JSON or any other shape gives no names.
std::vector<std::string> NpmAdapter::binNames(const fs::path& packageJSON, const std::string& package) {
    auto data = DetailSections::readFile(packageJSON);
    if (!data) return {};
    // With exceptions turned off, a parse failure yields a discarded value, which the next line
    // tests before anything is looked up in it.
    auto document = nlohmann::json::parse(*data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    auto bin = document.find("bin");
    if (bin == document.end()) return {};
    if (bin->is_object()) {
        std::vector<std::string> names;
        for (auto it = bin->begin(); it != bin->end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        return names;
    }
    if (bin->is_string()) {
        auto parts = text::split(package, "/", true);
        return {parts.empty() ? package : parts.back()};
    }
    return {};
}

UsageHints NpmAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto path = package.metadataEntry("path");
    if (!path) return {};
    fs::path folder(*path);
    UsageHints hints;
    hints.commands = binNames(folder / "package.json", package.identifier());
    // Three steps up lead from "/p/lib/node_modules/tool" to "/p". A scoped package lies one
    // folder deeper, as in "/p/lib/node_modules/@acme/tool", so it needs the fourth step to reach
    // the same "/p/bin".
    fs::path up = folder.parent_path().parent_path().parent_path();
    if (text::startsWith(package.identifier(), "@")) up = up.parent_path();
    fs::path bin = up / "bin";
    // A command without a file in the bin folder stays in the command list, so it can still be
    // found in the shell history.
    for (const auto& name : hints.commands)
        if (pathExists(bin / name)) hints.executables.push_back(bin / name);
    hints.sizePaths.push_back(folder);
    return hints;
}

// Only looks for the metadata folder that marks the installation; no size, command or executable
// is supplied.
UsageHints PipAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    auto location = package.metadataEntry("location");
    if (!location) return {};
    std::string key = text::lowercased(package.identifier());
    // Package names may be spelled with dots, hyphens or underscores, so all are folded to
    // underscores: "Zope.Interface" becomes "zope_interface". The hyphen added next ends the name,
    // so that "zope" does not match "zope_interface-6.0.dist-info".
    std::replace_if(key.begin(), key.end(), [](char c) { return c == '.' || c == '-'; }, '_');
    key += "-";
    UsageHints hints;
    for (const auto& name : FolderListing::visibleNames(*location)) {
        if (!text::endsWith(name, ".dist-info") && !text::endsWith(name, ".egg-info")) continue;
        std::string folded = text::lowercased(name);
        // Only dots are replaced here, because the hyphen before the version must survive for the
        // comparison: "zope.interface-6.0.dist-info" becomes "zope_interface-6_0_dist-info". The
        // marker below uses the unfolded name, as that is the one on disk.
        std::replace(folded.begin(), folded.end(), '.', '_');
        if (text::startsWith(folded, key)) {
            hints.installMarker = fs::path(*location) / name;
            break;
        }
    }
    return hints;
}

UsageHints PipxAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // The record keeps the app names in one string, so "tool, toold" gives two commands.
    if (auto apps = package.metadataEntry("apps"))
        hints.commands = text::split(*apps, ", ", true);
    std::optional<fs::path> bin;
    // The environment variable replaces the default folder rather than adding to it. Without a
    // context neither is known, and then no executables are listed although the commands remain.
    if (auto folder = variable(context_, "PIPX_BIN_DIR")) bin = fs::path(*folder);
    else if (context_) bin = context_->homeDirectory / ".local/bin";
    std::vector<fs::path> roots;
    if (auto home = variable(context_, "PIPX_HOME")) roots.push_back(fs::path(*home) / "venvs");
    if (context_) {
        roots.push_back(context_->homeDirectory / "Library/Application Support/pipx/venvs");
        roots.push_back(context_->homeDirectory / ".local/pipx/venvs");
    }
    // The first root that holds the package wins, with PIPX_HOME tried before the default
    // locations, so one environment is measured at most.
    for (const auto& root : roots) {
        if (pathExists(root / package.identifier())) {
            hints.sizePaths.push_back(root / package.identifier());
            break;
        }
    }
    if (bin)
        for (const auto& name : hints.commands)
            if (pathExists(*bin / name)) hints.executables.push_back(*bin / name);
    return hints;
}

} // namespace brindlewick
