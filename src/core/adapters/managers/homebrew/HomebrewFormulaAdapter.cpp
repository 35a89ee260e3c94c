#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"

#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

struct Keg {
    std::string version;
    std::optional<double> time;
    std::optional<bool> installedOnRequest;
    std::optional<bool> installedAsDependency;
};

struct Formula {
    std::string name;
    std::string fullName;
    std::optional<std::string> tap;
    std::optional<std::string> desc;
    std::optional<std::string> license;
    std::optional<std::string> homepage;
    std::optional<std::string> stable;
    std::optional<std::int64_t> revision;
    std::optional<bool> pinned;
    std::optional<bool> outdated;
    std::optional<std::vector<std::string>> dependencies;
    std::vector<Keg> installed;
    std::optional<std::string> linkedKeg;
    std::optional<bool> kegOnly;
};

const json& requiredArray(const json& object, std::string_view name) {
    const json* value = ParseSupport::field(object, name);
    if (!value) throw DecodingError::missingKey(std::string(name));
    if (!value->is_array()) throw DecodingError::wrongType(std::string(name));
    return *value;
}

Formula readFormula(const json& object) {
    using namespace ParseSupport;
    Formula formula;
    formula.name = required<std::string>(object, "name");
    formula.fullName = required<std::string>(object, "fullName");
    formula.tap = optional<std::string>(object, "tap");
    formula.desc = optional<std::string>(object, "desc");
    formula.license = optional<std::string>(object, "license");
    formula.homepage = optional<std::string>(object, "homepage");
    const json* versions = field(object, "versions");
    if (!versions) throw DecodingError::missingKey("versions");
    if (!versions->is_object()) throw DecodingError::wrongType("versions");
    formula.stable = optional<std::string>(*versions, "stable");
    formula.revision = optional<std::int64_t>(object, "revision");
    formula.pinned = optional<bool>(object, "pinned");
    formula.outdated = optional<bool>(object, "outdated");
    formula.dependencies = optional<std::vector<std::string>>(object, "dependencies");
    for (const auto& entry : requiredArray(object, "installed")) {
        Keg keg;
        keg.version = required<std::string>(entry, "version");
        keg.time = optional<double>(entry, "time");
        keg.installedOnRequest = optional<bool>(entry, "installedOnRequest");
        keg.installedAsDependency = optional<bool>(entry, "installedAsDependency");
        formula.installed.push_back(std::move(keg));
    }
    formula.linkedKeg = optional<std::string>(object, "linkedKeg");
    formula.kegOnly = optional<bool>(object, "kegOnly");
    return formula;
}

Date dateFromSeconds(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

// Takes the formula apart: its texts move into the record.
ManagedPackage packageOf(Formula&& formula) {
    // The linked keg is the one in use; without one (or when it names no installed keg) the last one.
    Keg* keg = &formula.installed.back();
    if (formula.linkedKeg) {
        for (auto& candidate : formula.installed) {
            if (candidate.version == *formula.linkedKeg) {
                keg = &candidate;
                break;
            }
        }
    }

    std::optional<std::string> latest;
    if (formula.stable) {
        latest = std::move(*formula.stable);
        if (formula.revision && *formula.revision >= 1) *latest += "_" + std::to_string(*formula.revision);
    }

    auto reason = ManagedPackage::InstallReason::unknown;
    if (keg->installedOnRequest)
        reason = *keg->installedOnRequest ? ManagedPackage::InstallReason::explicit_
                                          : ManagedPackage::InstallReason::dependency;
    else if (keg->installedAsDependency.value_or(false))
        reason = ManagedPackage::InstallReason::dependency;

    std::map<std::string, std::string> metadata;
    if (formula.tap) metadata.emplace("tap", std::move(*formula.tap));
    if (formula.license && !formula.license->empty()) metadata.emplace("license", std::move(*formula.license));
    if (formula.kegOnly.value_or(false)) metadata.emplace("kegOnly", "true");
    metadata.emplace("linked", formula.linkedKeg ? "true" : "false");
    if (formula.installed.size() > 1) {
        std::vector<std::string> versions;
        for (const auto& each : formula.installed) versions.push_back(each.version);
        metadata.emplace("installedVersions", text::join(versions, ", "));
    }

    std::optional<Date> installedAt;
    if (keg->time) installedAt = dateFromSeconds(*keg->time);

    return ManagedPackage(ManagerKind::brew, std::move(formula.fullName), std::move(formula.name),
                          std::move(keg->version), std::move(latest), formula.outdated.value_or(false),
                          formula.pinned.value_or(false) ? ManagedPackage::PinState::native
                                                         : ManagedPackage::PinState::unpinned,
                          reason, std::move(formula.dependencies).value_or(std::vector<std::string>{}),
                          std::move(formula.desc), std::move(formula.homepage), installedAt, false,
                          std::move(metadata));
}

// Every formula with an installed keg becomes a record; formulae without one are left out.
void addPackage(std::vector<ManagedPackage>& packages, Formula&& formula) {
    if (!formula.installed.empty()) packages.push_back(packageOf(std::move(formula)));
}

// ---- the fast reader (see BulkJSON.hpp): the same records as readFormula, or Unsure ----

namespace od = BulkJSON::od;
using BulkJSON::Name;

constexpr Name kegNames[] = {{"version", "version"},
                             {"time", "time"},
                             {"installed_on_request", "installedOnRequest"},
                             {"installed_as_dependency", "installedAsDependency"}};
constexpr Name versionNames[] = {{"stable", "stable"}};
enum FormulaMember { name, fullName, tap, desc, license, homepage, versions, revision, pinned, outdated,
                     dependencies, installed, linkedKeg, kegOnly };
constexpr Name formulaNames[] = {{"name", "name"},         {"full_name", "fullName"},  {"tap", "tap"},
                                 {"desc", "desc"},         {"license", "license"},     {"homepage", "homepage"},
                                 {"versions", "versions"}, {"revision", "revision"},   {"pinned", "pinned"},
                                 {"outdated", "outdated"}, {"dependencies", "dependencies"},
                                 {"installed", "installed"}, {"linked_keg", "linkedKeg"}, {"keg_only", "kegOnly"}};

Keg quickKeg(od::object object) {
    Keg keg;
    bool hasVersion = false;
    BulkJSON::forEachMember(object, kegNames, [&](int index, od::value value) {
        switch (index) {
        case 0: keg.version = BulkJSON::string(value), hasVersion = true; break;
        case 1: keg.time = double(value.get_double()); break;
        case 2: keg.installedOnRequest = bool(value.get_bool()); break;
        case 3: keg.installedAsDependency = bool(value.get_bool()); break;
        }
    });
    if (!hasVersion) throw BulkJSON::Unsure{};
    return keg;
}

Formula quickFormula(od::object object) {
    Formula formula;
    bool hasName = false, hasFullName = false, hasVersions = false, hasInstalled = false;
    BulkJSON::forEachMember(object, formulaNames, [&](int index, od::value value) {
        switch (static_cast<FormulaMember>(index)) {
        case name: formula.name = BulkJSON::string(value), hasName = true; break;
        case fullName: formula.fullName = BulkJSON::string(value), hasFullName = true; break;
        case tap: formula.tap = BulkJSON::string(value); break;
        case desc: formula.desc = BulkJSON::string(value); break;
        case license: formula.license = BulkJSON::string(value); break;
        case homepage: formula.homepage = BulkJSON::string(value); break;
        case versions:
            BulkJSON::forEachMember(value.get_object(), versionNames,
                                    [&](int, od::value stable) { formula.stable = BulkJSON::string(stable); });
            hasVersions = true;
            break;
        case revision: formula.revision = BulkJSON::wholeNumber(value); break;
        case pinned: formula.pinned = bool(value.get_bool()); break;
        case outdated: formula.outdated = bool(value.get_bool()); break;
        case dependencies: formula.dependencies = BulkJSON::strings(value); break;
        case installed:
            for (od::value entry : value.get_array()) formula.installed.push_back(quickKeg(entry.get_object()));
            hasInstalled = true;
            break;
        case linkedKeg: formula.linkedKeg = BulkJSON::string(value); break;
        case kegOnly: formula.kegOnly = bool(value.get_bool()); break;
        }
    });
    if (!hasName || !hasFullName || !hasVersions || !hasInstalled) throw BulkJSON::Unsure{};
    return formula;
}

constexpr Name documentNames[] = {{"formulae", "formulae"}};

// Each formula becomes its record as soon as it is read, so the document's texts are held once.
std::vector<ManagedPackage> quickPackages(od::document& document) {
    std::vector<ManagedPackage> packages;
    bool hasFormulae = false;
    BulkJSON::forEachMember(document.get_object(), documentNames, [&](int, od::value value) {
        for (od::value entry : value.get_array()) addPackage(packages, quickFormula(entry.get_object()));
        hasFormulae = true;
    });
    if (!hasFormulae) throw BulkJSON::Unsure{};
    return packages;
}

// The general reader: decides every document the fast reader gives up on, errors included.
std::vector<ManagedPackage> referenceRead(std::string_view text) {
    return ParseSupport::decode(text, "brew info --json=v2", [](const json& document) {
        std::vector<Formula> formulae;
        for (const auto& entry : requiredArray(document, "formulae")) formulae.push_back(readFormula(entry));
        std::vector<ManagedPackage> packages;
        for (auto& formula : formulae) addPackage(packages, std::move(formula));
        return packages;
    });
}

} // namespace

std::vector<ManagedPackage> HomebrewFormulaAdapter::parse(std::string_view infoJSON) {
    if (auto packages = BulkJSON::tryRead(BulkJSON::of(infoJSON), quickPackages)) return std::move(*packages);
    return referenceRead(infoJSON);
}

std::vector<std::string> HomebrewFormulaAdapter::parseUses(std::string_view output) {
    std::vector<std::string> names;
    std::string word;
    bool lineStart = true;
    bool skippingLine = false;
    auto finish = [&] {
        if (!word.empty() && !skippingLine && !text::startsWith(word, "==>") &&
            !text::startsWith(word, "Warning"))
            names.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < output.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(output[i]);
        size_t lineBreak = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            lineBreak = 1;
        else if (c == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) == 0x85)
            lineBreak = 2;
        else if (c == 0xE2 && i + 2 < output.size() && static_cast<unsigned char>(output[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(output[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(output[i + 2]) == 0xA9))
            lineBreak = 3;
        if (lineBreak) {
            finish();
            skippingLine = false;
            lineStart = true;
            i += lineBreak - 1;
            continue;
        }
        if (lineStart) {
            // A heading, warning or error line of brew is a message, not a list of names: taken apart it
            // would give false dependents, and a false dependent blocks an uninstall.
            std::string_view rest = output.substr(i);
            skippingLine = text::startsWith(rest, "==>") || text::startsWith(rest, "Warning") ||
                           text::startsWith(rest, "Error");
            lineStart = false;
        }
        if (c == ' ' || c == '\t') {
            finish();
            continue;
        }
        word += output[i];
    }
    finish();
    return names;
}

std::vector<ManagedPackage> HomebrewFormulaAdapter::scan(const ManagerContext& context) const {
    // brew runs once. The fast reader reads its raw output where it lies; a document it gives up on is read
    // from the same bytes by the general reader, invalid UTF-8 as U+FFFD.
    ProcessResult result = context.run({"info", "--json=v2", "--installed", "--formula"}, {0}, {});
    if (auto packages = BulkJSON::tryRead(BulkJSON::of(result.stdout_), quickPackages)) return std::move(*packages);
    return referenceRead(result.stdoutString());
}

std::vector<CommandArguments>
HomebrewFormulaAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments{"upgrade", "--formula"};
    for (const auto& package : packages) arguments.add(Operand::name(package.identifier()));
    return {arguments};
}

CommandArguments HomebrewFormulaAdapter::uninstallArguments(const ManagedPackage& package,
                                                                    bool ignoreDependencies) const {
    CommandArguments arguments{"uninstall", "--formula", Operand::name(package.identifier())};
    if (ignoreDependencies) arguments.add("--ignore-dependencies");
    return arguments;
}

std::vector<CommandArguments> HomebrewFormulaAdapter::cleanupArguments(bool dryRun) const {
    if (dryRun) return {{"autoremove", "--dry-run"}, {"cleanup", "--dry-run"}};
    return {{"autoremove"}, {"cleanup"}};
}

CommandArguments HomebrewFormulaAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    return {"install", "--formula", Operand::name(entry.identifier)};
}

std::optional<IndexRefresh> HomebrewFormulaAdapter::indexRefresh() const {
    return IndexRefresh{"brew", {"update", "--quiet"}};
}

std::optional<ToolUpdate> HomebrewFormulaAdapter::toolUpdate(const std::filesystem::path&) const {
    return ToolUpdate{std::nullopt, {"update"}, PrivilegeRequirement::none};
}

std::optional<std::string> HomebrewFormulaAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::gitHub("Homebrew/brew", context);
}

std::optional<std::string> HomebrewFormulaAdapter::updateBlockReason(const ManagedPackage& package) const {
    if (package.pin.source != ManagedPackage::PinState::Source::native)
        return ManagerArguments::unsafeOperandReason(package.identifier());
    return tr("pinned in Homebrew (release with `brew unpin`)", "in Homebrew gepinnt (lösen mit `brew unpin`)");
}

std::vector<std::string> HomebrewFormulaAdapter::dependents(const ManagedPackage& package,
                                                            const ManagerContext& context) const {
    ProcessResult result = context.run({"uses", "--installed", Operand::name(package.identifier())}, {0}, {});
    return parseUses(result.stdoutString());
}

std::optional<CommandArguments> HomebrewFormulaAdapter::reinstallArguments(const ManagedPackage& package) const {
    return CommandArguments{"reinstall", "--formula", Operand::name(package.identifier())};
}

} // namespace brindlewick
