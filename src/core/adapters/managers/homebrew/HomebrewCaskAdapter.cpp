/*
 * Reads the document of `brew info --json=v2 --cask` into package records for the installed casks
 * and builds the brew commands for them. scan and parse both go through readDocument, which first
 * copies each entry into a Cask and then lets packageOf turn the installed ones into records. Two
 * findings from a cask's artifacts steer later calls: an installer package decides the privilege
 * that updating and uninstalling report, and the app names go into the metadata, where appNames
 * takes them apart again.
 */
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"

#include <set>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerDocument.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

HomebrewCaskAdapter::HomebrewCaskAdapter() : PackageManagerAdapter(ManagerKind::cask, "brew") {}

namespace {

// Stays empty in both lists when the element it was read from is not an object.
struct Artifact {
    std::vector<std::string> keys;
    std::vector<std::string> apps;
};

// Holds its own copies of the text, so it does not depend on the parsed document staying alive.
// Only the token is required; an unset installed version means the cask is not installed, and
// packagesOf leaves it out.
struct Cask {
    std::string token;
    std::optional<std::string> fullToken;
    std::optional<std::vector<std::string>> name;
    std::optional<std::string> desc;
    std::optional<std::string> homepage;
    std::optional<std::string> version;
    std::optional<std::string> installed;
    std::optional<double> installedTime;
    std::optional<bool> outdated;
    std::optional<bool> autoUpdates;
    std::optional<std::string> tap;
    // The tokens the cask had before it was renamed (docker-desktop was docker): Homebrew installs it under them.
    std::optional<std::vector<std::string>> oldTokens;
    bool hasDependsOn = false;
    std::optional<std::vector<std::string>> dependsOnFormula;
    std::optional<std::vector<std::string>> dependsOnCask;
    std::vector<Artifact> artifacts;
};

// The last path component, as a file URL would give it: trailing slashes do not count.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The loop stops at one character, so "/" and "///" both arrive here as "/"; the code below
    // would turn that into an empty name. "/Applications/Foo.app/" becomes "Foo.app", and a name
    // without a slash is returned whole.
    if (path == "/") return path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace document = ManagerDocument;

// A list of strings, or nothing when the value is anything else.
std::optional<std::vector<std::string>> stringList(std::optional<document::Value> value) {
    document::Array list;
    // simdjson's get returns an error code, so a true result means the value is not an array.
    if (!value || value->get_array().get(list)) return std::nullopt;
    std::vector<std::string> items;
    for (document::Value item : list) {
        std::string_view text;
        // One element that is not a string voids the whole list; a partial list is not returned.
        if (item.get_string().get(text)) return std::nullopt;
        items.emplace_back(text);
    }
    return items;
}

// Artifacts come in many shapes; only an object's keys and the names of its apps count, by their exact names.
Artifact readArtifact(document::Value element) {
    Artifact artifact;
    document::Object object;
    if (element.get_object().get(object)) return artifact;
    for (auto member : object) artifact.keys.emplace_back(member.key);
    document::Array app;
    auto apps = document::exactMember(element, "app");
    // An artifact without an app list still returns its keys, which is how packageOf learns of a
    // "pkg" artifact.
    if (!apps || apps->get_array().get(app)) return artifact;
    // An entry is either a path or an object whose target gives the name the app is installed
    // under. ["Foo.app", {"target": "Bar.app"}] yields both "Foo.app" and "Bar.app"; entries of
    // another shape are passed over.
    for (document::Value entry : app) {
        std::string_view path;
        if (entry.get_string().get(path) == simdjson::SUCCESS) {
            artifact.apps.push_back(lastPathComponent(std::string(path)));
        } else if (auto target = document::exactMember(entry, "target");
                   target && target->get_string().get(path) == simdjson::SUCCESS) {
            artifact.apps.push_back(lastPathComponent(std::string(path)));
        }
    }
    return artifact;
}

Cask readCask(document::Value object) {
    using namespace ManagerDocument;
    Cask cask;
    cask.token = required<std::string>(object, "token");
    cask.fullToken = optional<std::string>(object, "fullToken");
    cask.name = optional<std::vector<std::string>>(object, "name");
    cask.desc = optional<std::string>(object, "desc");
    cask.homepage = optional<std::string>(object, "homepage");
    cask.version = optional<std::string>(object, "version");
    cask.installed = optional<std::string>(object, "installed");
    cask.installedTime = optional<double>(object, "installedTime");
    cask.outdated = optional<bool>(object, "outdated");
    cask.autoUpdates = optional<bool>(object, "autoUpdates");
    cask.tap = optional<std::string>(object, "tap");
    cask.oldTokens = optional<std::vector<std::string>>(object, "oldTokens");
    if (auto dependsOn = field(object, "dependsOn")) {
        // The converted value is dropped: the call is there to check that dependsOn is an object.
        // The lists inside are read leniently, and one of another shape counts as absent.
        convert<Object>(*dependsOn, "dependsOn");
        cask.hasDependsOn = true;
        cask.dependsOnFormula = stringList(exactMember(*dependsOn, "formula"));
        cask.dependsOnCask = stringList(exactMember(*dependsOn, "cask"));
    }
    if (auto artifacts = optional<Array>(object, "artifacts"))
        for (Value element : *artifacts) cask.artifacts.push_back(readArtifact(element));
    return cask;
}

// Requires cask.installed to be set, since it is dereferenced without a check; packagesOf filters
// for that.
ManagedPackage packageOf(const Cask& cask) {
    std::map<std::string, std::string> metadata;
    if (cask.tap) metadata["tap"] = *cask.tap;
    if (cask.autoUpdates.value_or(false)) metadata["autoUpdates"] = "true";
    if (cask.oldTokens && !cask.oldTokens->empty()) metadata["otherNames"] = text::join(*cask.oldTokens, ", ");

    // One "pkg" key in any artifact is enough. The flag ends up in the record's metadata as the
    // installer and in the record itself, for the privilege methods.
    bool installsPackage = false;
    std::vector<std::string> apps;
    for (const auto& artifact : cask.artifacts) {
        for (const auto& key : artifact.keys)
            if (key == "pkg") installsPackage = true;
        // Names with another ending are left out, so "apps" lists application bundles only.
        for (const auto& app : artifact.apps)
            if (text::endsWith(app, ".app")) apps.push_back(app);
    }
    if (installsPackage) metadata["installer"] = "pkg";
    // App names may contain commas and spaces, so a line break separates them; appNames splits at
    // the same character.
    if (!apps.empty()) metadata["apps"] = text::join(apps, "\n");

    // Formulae come first, then casks, in one list that no longer tells them apart. Without either
    // it is empty, not unset.
    std::vector<std::string> dependencies = cask.dependsOnFormula.value_or(std::vector<std::string>{});
    if (cask.dependsOnCask)
        dependencies.insert(dependencies.end(), cask.dependsOnCask->begin(), cask.dependsOnCask->end());

    // A cask may carry several names; the first one is shown, and the token stands in when there
    // is none.
    std::string name = cask.name && !cask.name->empty() ? cask.name->front() : cask.token;
    std::optional<Date> installedAt;
    if (cask.installedTime) installedAt = dates::fromSeconds(*cask.installedTime);

    // The full token is preferred as identifier because it includes the tap for casks outside
    // Homebrew's own: "someone/tap/foo" where the token is just "foo". Commands built from it then
    // address that tap's cask. cask.installed is the version on disk, cask.version the newest one.
    ManagedPackage package(ManagerKind::cask, cask.fullToken.value_or(cask.token), name, *cask.installed, cask.version,
                           cask.outdated.value_or(false),
                           // Homebrew cannot pin casks (`brew pin` takes formulae only): a cask has no pin of
                           // Homebrew's own, whatever its document holds, and nothing offers to release one.
                           ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                           std::move(dependencies), cask.desc, cask.homepage, installedAt, installsPackage,
                           std::move(metadata));
    // Homebrew's listing gives the newest version and says whether the cask is behind it.
    package.outdatedChecked = cask.version.has_value() || cask.outdated.has_value();
    return package;
}

std::vector<ManagedPackage> packagesOf(const std::vector<Cask>& casks) {
    std::vector<ManagedPackage> packages;
    packages.reserve(casks.size());
    for (const auto& cask : casks)
        if (cask.installed) packages.push_back(packageOf(cask));
    return packages;
}

// Takes a view from parse as well as a string given up by scan; forwarding keeps that difference,
// so scan's buffer can be handed on without a copy.
std::vector<ManagedPackage> readDocument(auto&& text) {
    auto command = "brew info --json=v2 --cask";
    return ManagerDocument::decode(std::forward<decltype(text)>(text), command, [](document::Value root) {
        std::vector<Cask> casks;
        // Only the "casks" list is read. All entries are copied out before the first record is
        // built.
        for (document::Value entry : document::required<document::Array>(root, "casks"))
            casks.push_back(readCask(entry));
        return packagesOf(casks);
    });
}

} // namespace

std::vector<ManagedPackage> HomebrewCaskAdapter::parse(std::string_view infoJSON) { return readDocument(infoJSON); }

std::vector<std::string> HomebrewCaskAdapter::appNames(const ManagedPackage& package) {
    auto it = package.metadata.find("apps");
    // A cask without app bundles has no "apps" entry, which gives an empty list.
    if (it == package.metadata.end()) return {};
    return text::split(it->second, "\n", true);
}

std::vector<ManagedPackage> HomebrewCaskAdapter::scan(const ManagerContext& context) const {
    // brew's output is read where it lies (invalid UTF-8 as U+FFFD) and freed once parsed.
    ProcessResult result = context.run({"info", "--json=v2", "--installed", "--cask"}, {0}, {});
    return readDocument(std::move(result.stdout_));
}

std::vector<CommandArguments> HomebrewCaskAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"upgrade", "--cask"};
    // All names go into a single command, so the result holds exactly one argument list however
    // many packages come in.
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments HomebrewCaskAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--cask", Operand::name(package.identifier())};
}

CommandArguments HomebrewCaskAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    // The exact-version flag is not consulted and the entry's version does not appear in the
    // command.
    return {"install", "--cask", Operand::name(entry.identifier)};
}

std::optional<IndexRefresh> HomebrewCaskAdapter::indexRefresh() const {
    // `brew update` fetches the newest cask definitions and upgrades no casks itself; the versions
    // that scan reports depend on how fresh those definitions are.
    return IndexRefresh{"brew", {"update", "--quiet"}};
}

// Homebrew asks for the password itself when a cask runs an installer package.
PrivilegeRequirement HomebrewCaskAdapter::updatePrivilege(const ManagedPackage& package) const {
    // requiresPrivileges comes from packageOf, which sets it for casks with a "pkg" artifact. A
    // cask that only copies an app needs none.
    return package.requiresPrivileges ? PrivilegeRequirement::toolManaged : PrivilegeRequirement::none;
}

PrivilegeRequirement HomebrewCaskAdapter::uninstallPrivilege(const ManagedPackage& package) const {
    return package.requiresPrivileges ? PrivilegeRequirement::toolManaged : PrivilegeRequirement::none;
}

PrivilegeRequirement HomebrewCaskAdapter::installPrivilege(const std::vector<ManagedPackage>&) const {
    // Answers the same for any list of packages, unlike updating and uninstalling, which decide by
    // the package's own flag.
    return PrivilegeRequirement::toolManaged;
}

PrivilegeRequirement HomebrewCaskAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<std::string> HomebrewCaskAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Tests the identifier because updateArguments passes exactly that to brew.
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<CommandArguments> HomebrewCaskAdapter::reinstallArguments(const ManagedPackage& package) const {
    // The command names no version, so brew reinstalls whatever its current definition of the cask
    // describes.
    return CommandArguments{"reinstall", "--cask", Operand::name(package.identifier())};
}

} // namespace brindlewick
