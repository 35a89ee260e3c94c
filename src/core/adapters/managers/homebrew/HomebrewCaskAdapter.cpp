#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"

#include <set>

#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

struct Artifact {
    std::vector<std::string> keys;
    std::vector<std::string> apps;
};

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
    std::optional<bool> pinned;
    std::optional<std::string> tap;
    bool hasDependsOn = false;
    std::optional<std::vector<std::string>> dependsOnFormula;
    std::optional<std::vector<std::string>> dependsOnCask;
    std::vector<Artifact> artifacts;
};

// The last path component, as a file URL would give it: trailing slashes do not count.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A list of strings, or nothing when the value is anything else.
std::optional<std::vector<std::string>> stringList(const json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> items;
    for (const auto& item : *value) {
        if (!item.is_string()) return std::nullopt;
        items.push_back(item.get<std::string>());
    }
    return items;
}

Artifact readArtifact(const json& element) {
    Artifact artifact;
    if (!element.is_object()) return artifact;
    for (auto it = element.begin(); it != element.end(); ++it) artifact.keys.push_back(it.key());
    auto app = element.find("app");
    if (app == element.end() || !app->is_array()) return artifact;
    for (const auto& entry : *app) {
        if (entry.is_string()) {
            artifact.apps.push_back(lastPathComponent(entry.get<std::string>()));
        } else if (entry.is_object()) {
            auto target = entry.find("target");
            if (target != entry.end() && target->is_string())
                artifact.apps.push_back(lastPathComponent(target->get<std::string>()));
        }
    }
    return artifact;
}

Cask readCask(const json& object) {
    using namespace ParseSupport;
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
    cask.pinned = optional<bool>(object, "pinned");
    cask.tap = optional<std::string>(object, "tap");
    if (const json* dependsOn = field(object, "dependsOn")) {
        if (!dependsOn->is_object()) throw DecodingError::wrongType("dependsOn");
        cask.hasDependsOn = true;
        auto member = [&](const char* key) -> const json* {
            auto it = dependsOn->find(key);
            return it == dependsOn->end() ? nullptr : &*it;
        };
        cask.dependsOnFormula = stringList(member("formula"));
        cask.dependsOnCask = stringList(member("cask"));
    }
    if (const json* artifacts = field(object, "artifacts")) {
        if (!artifacts->is_array()) throw DecodingError::wrongType("artifacts");
        for (const auto& element : *artifacts) cask.artifacts.push_back(readArtifact(element));
    }
    return cask;
}

ManagedPackage packageOf(const Cask& cask) {
    std::map<std::string, std::string> metadata;
    if (cask.tap) metadata["tap"] = *cask.tap;
    if (cask.autoUpdates.value_or(false)) metadata["autoUpdates"] = "true";

    bool installsPackage = false;
    std::vector<std::string> apps;
    for (const auto& artifact : cask.artifacts) {
        for (const auto& key : artifact.keys)
            if (key == "pkg") installsPackage = true;
        for (const auto& app : artifact.apps)
            if (text::endsWith(app, ".app")) apps.push_back(app);
    }
    if (installsPackage) metadata["installer"] = "pkg";
    if (!apps.empty()) metadata["apps"] = text::join(apps, "\n");

    std::vector<std::string> dependencies = cask.dependsOnFormula.value_or(std::vector<std::string>{});
    if (cask.dependsOnCask)
        dependencies.insert(dependencies.end(), cask.dependsOnCask->begin(), cask.dependsOnCask->end());

    std::string name = cask.name && !cask.name->empty() ? cask.name->front() : cask.token;
    std::optional<Date> installedAt;
    if (cask.installedTime)
        installedAt = Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(*cask.installedTime)));

    return ManagedPackage(ManagerKind::cask, cask.fullToken.value_or(cask.token), name, *cask.installed, cask.version,
                          cask.outdated.value_or(false),
                          cask.pinned.value_or(false) ? ManagedPackage::PinState::native
                                                      : ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::move(dependencies), cask.desc, cask.homepage,
                          installedAt, installsPackage, std::move(metadata));
}

std::vector<ManagedPackage> packagesOf(const std::vector<Cask>& casks) {
    std::vector<ManagedPackage> packages;
    packages.reserve(casks.size());
    for (const auto& cask : casks)
        if (cask.installed) packages.push_back(packageOf(cask));
    return packages;
}

// The general reader: decides every document the fast reader gives up on, errors included.
std::vector<ManagedPackage> referenceRead(std::string_view text) {
    return ParseSupport::decode(text, "brew info --json=v2 --cask", [](const json& document) {
        const json* casks = ParseSupport::field(document, "casks");
        if (!casks) throw DecodingError::missingKey("casks");
        if (!casks->is_array()) throw DecodingError::wrongType("casks");
        std::vector<Cask> read;
        for (const auto& entry : *casks) read.push_back(readCask(entry));
        return packagesOf(read);
    });
}

// ---- the fast reader (see BulkJSON.hpp): the same records as readCask, or Unsure ----

namespace od = BulkJSON::od;
using BulkJSON::Name;

// As stringList: a list of strings, or nothing for anything else.
std::optional<std::vector<std::string>> quickStringList(od::value value) {
    if (value.type().value() != od::json_type::array) {
        BulkJSON::validate(value);
        return std::nullopt;
    }
    std::vector<std::string> items;
    bool allStrings = true;
    for (od::value item : value.get_array()) {
        if (item.type().value() != od::json_type::string) {
            allStrings = false;
            BulkJSON::validate(item);
        } else {
            items.push_back(BulkJSON::string(item));
        }
    }
    if (!allStrings) return std::nullopt;
    return items;
}

// Every member to body(index, name, value), index being the position of its name in `keys` (the names read by
// exact name, as the general reader's find does; each may appear once) or keys.size() for the others.
// Body reads or validates every value.
template <class Body> void forEachExact(od::object object, std::initializer_list<std::string_view> keys, Body&& body) {
    std::uint64_t seen = 0;
    for (od::field member : object) {
        std::string_view key = BulkJSON::key(member);
        int index = 0;
        for (std::string_view wanted : keys) {
            if (key == wanted) break;
            ++index;
        }
        std::uint64_t bit = std::uint64_t{1} << index; // index == keys.size() for the others
        if (index < static_cast<int>(keys.size()) && (seen & bit)) throw BulkJSON::Unsure{};
        seen |= bit;
        body(index, key, member.value());
    }
}

Artifact quickArtifact(od::value element) {
    Artifact artifact;
    if (element.type().value() != od::json_type::object) {
        BulkJSON::validate(element);
        return artifact;
    }
    forEachExact(element.get_object(), {"app"}, [&](int index, std::string_view key, od::value value) {
        artifact.keys.emplace_back(key);
        if (index != 0 || value.type().value() != od::json_type::array) return BulkJSON::validate(value);
        for (od::value entry : value.get_array()) {
            auto type = entry.type().value();
            if (type == od::json_type::string) {
                artifact.apps.push_back(lastPathComponent(BulkJSON::string(entry)));
            } else if (type == od::json_type::object) {
                forEachExact(entry.get_object(), {"target"}, [&](int which, std::string_view, od::value target) {
                    if (which == 0 && target.type().value() == od::json_type::string)
                        artifact.apps.push_back(lastPathComponent(BulkJSON::string(target)));
                    else
                        BulkJSON::validate(target);
                });
            } else {
                BulkJSON::validate(entry);
            }
        }
    });
    return artifact;
}

enum CaskMember { token, fullToken, name, desc, homepage, version, installed, installedTime, outdated,
                  autoUpdates, pinned, tap, dependsOn, artifacts };
constexpr Name caskNames[] = {{"token", "token"},
                              {"full_token", "fullToken"},
                              {"name", "name"},
                              {"desc", "desc"},
                              {"homepage", "homepage"},
                              {"version", "version"},
                              {"installed", "installed"},
                              {"installed_time", "installedTime"},
                              {"outdated", "outdated"},
                              {"auto_updates", "autoUpdates"},
                              {"pinned", "pinned"},
                              {"tap", "tap"},
                              {"depends_on", "dependsOn"},
                              {"artifacts", "artifacts"}};

Cask quickCask(od::object object) {
    Cask cask;
    bool hasToken = false;
    BulkJSON::forEachMember(object, caskNames, [&](int index, od::value value) {
        switch (static_cast<CaskMember>(index)) {
        case token: cask.token = BulkJSON::string(value), hasToken = true; break;
        case fullToken: cask.fullToken = BulkJSON::string(value); break;
        case name: cask.name = BulkJSON::strings(value); break;
        case desc: cask.desc = BulkJSON::string(value); break;
        case homepage: cask.homepage = BulkJSON::string(value); break;
        case version: cask.version = BulkJSON::string(value); break;
        case installed: cask.installed = BulkJSON::string(value); break;
        case installedTime: cask.installedTime = double(value.get_double()); break;
        case outdated: cask.outdated = bool(value.get_bool()); break;
        case autoUpdates: cask.autoUpdates = bool(value.get_bool()); break;
        case pinned: cask.pinned = bool(value.get_bool()); break;
        case tap: cask.tap = BulkJSON::string(value); break;
        case dependsOn:
            cask.hasDependsOn = true;
            forEachExact(value.get_object(), {"formula", "cask"}, [&](int which, std::string_view, od::value list) {
                if (which == 0) cask.dependsOnFormula = quickStringList(list);
                else if (which == 1) cask.dependsOnCask = quickStringList(list);
                else BulkJSON::validate(list);
            });
            break;
        case artifacts:
            for (od::value element : value.get_array()) cask.artifacts.push_back(quickArtifact(element));
            break;
        }
    });
    if (!hasToken) throw BulkJSON::Unsure{};
    return cask;
}

constexpr Name documentNames[] = {{"casks", "casks"}};

std::vector<Cask> quickCasks(od::document& document) {
    std::vector<Cask> casks;
    bool hasCasks = false;
    BulkJSON::forEachMember(document.get_object(), documentNames, [&](int, od::value value) {
        for (od::value entry : value.get_array()) casks.push_back(quickCask(entry.get_object()));
        hasCasks = true;
    });
    if (!hasCasks) throw BulkJSON::Unsure{};
    return casks;
}

} // namespace

std::vector<ManagedPackage> HomebrewCaskAdapter::parse(std::string_view infoJSON) {
    if (auto casks = BulkJSON::tryRead(BulkJSON::of(infoJSON), quickCasks)) return packagesOf(*casks);
    return referenceRead(infoJSON);
}

std::vector<std::string> HomebrewCaskAdapter::appNames(const ManagedPackage& package) {
    auto it = package.metadata.find("apps");
    if (it == package.metadata.end()) return {};
    return text::split(it->second, "\n", true);
}

std::vector<ManagedPackage> HomebrewCaskAdapter::scan(const ManagerContext& context) const {
    // brew runs once. The fast reader reads its raw output where it lies; a document it gives up on is read
    // from the same bytes by the general reader, invalid UTF-8 as U+FFFD.
    ProcessResult result = context.run({"info", "--json=v2", "--installed", "--cask"}, {0}, {});
    if (auto casks = BulkJSON::tryRead(BulkJSON::of(result.stdout_), quickCasks)) return packagesOf(*casks);
    return referenceRead(result.stdoutString());
}

std::vector<CommandArguments>
HomebrewCaskAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"upgrade", "--cask"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments HomebrewCaskAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--cask", Operand::name(package.identifier())};
}

CommandArguments HomebrewCaskAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", "--cask", Operand::name(entry.identifier)};
}

std::optional<IndexRefresh> HomebrewCaskAdapter::indexRefresh() const {
    return IndexRefresh{"brew", {"update", "--quiet"}};
}

// Homebrew asks for the password itself when a cask runs an installer package.
PrivilegeRequirement HomebrewCaskAdapter::updatePrivilege(const ManagedPackage& package) const {
    return package.requiresPrivileges ? PrivilegeRequirement::toolManaged : PrivilegeRequirement::none;
}

PrivilegeRequirement HomebrewCaskAdapter::uninstallPrivilege(const ManagedPackage& package) const {
    return package.requiresPrivileges ? PrivilegeRequirement::toolManaged : PrivilegeRequirement::none;
}

PrivilegeRequirement HomebrewCaskAdapter::installPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::toolManaged;
}

PrivilegeRequirement HomebrewCaskAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<std::string> HomebrewCaskAdapter::updateBlockReason(const ManagedPackage& package) const {
    if (package.pin.source != ManagedPackage::PinState::Source::native)
        return ManagerArguments::unsafeOperandReason(package.identifier());
    return tr("pinned in Homebrew (release with `brew unpin --cask`)",
              "in Homebrew gepinnt (lösen mit `brew unpin --cask`)");
}

std::optional<CommandArguments> HomebrewCaskAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"reinstall", "--cask", Operand::name(package.identifier())};
}

} // namespace brindlewick
