#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerDocument.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

HomebrewFormulaAdapter::HomebrewFormulaAdapter() : PackageManagerAdapter(ManagerKind::brew, "brew") {}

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
    // The other names Homebrew installs and lists the formula under: `brew install python` installs
    // python@3.13, whose aliases are python and python3; a renamed formula keeps its old names.
    std::vector<std::string> otherNames;
};

namespace document = ManagerDocument;

// The tables of the names a formula's reader asks for, made once: a document has thousands of formulae.
const document::FieldNames& formulaNames() {
    static const document::FieldNames names{"name",      "fullName", "tap",     "desc",     "license",      "homepage",
                                            "versions",  "revision", "pinned",  "outdated", "dependencies", "installed",
                                            "linkedKeg", "kegOnly",  "aliases", "oldnames", "oldname"};
    return names;
}

Formula readFormula(document::Value object) {
    using namespace ManagerDocument;
    static const FieldNames versionNames{"stable"};
    static const FieldNames kegNames{"version", "time", "installedOnRequest", "installedAsDependency"};
    Fields fields(object, formulaNames());
    Formula formula;
    formula.name = fields.required<std::string>("name");
    formula.fullName = fields.required<std::string>("fullName");
    formula.tap = fields.optional<std::string>("tap");
    formula.desc = fields.optional<std::string>("desc");
    formula.license = fields.optional<std::string>("license");
    formula.homepage = fields.optional<std::string>("homepage");
    auto versions = fields["versions"];
    if (!versions) throw DecodingError::missingKey("versions");
    convert<Object>(*versions, "versions");
    formula.stable = Fields(*versions, versionNames).optional<std::string>("stable");
    formula.revision = fields.optional<std::int64_t>("revision");
    formula.pinned = fields.optional<bool>("pinned");
    formula.outdated = fields.optional<bool>("outdated");
    formula.dependencies = fields.optional<std::vector<std::string>>("dependencies");
    for (Value entry : fields.required<Array>("installed")) {
        Fields kegFields(entry, kegNames);
        Keg keg;
        keg.version = kegFields.required<std::string>("version");
        keg.time = kegFields.optional<double>("time");
        keg.installedOnRequest = kegFields.optional<bool>("installedOnRequest");
        keg.installedAsDependency = kegFields.optional<bool>("installedAsDependency");
        formula.installed.push_back(std::move(keg));
    }
    formula.linkedKeg = fields.optional<std::string>("linkedKeg");
    formula.kegOnly = fields.optional<bool>("kegOnly");
    // `aliases` and `oldnames` are lists; Homebrew before 4.1 printed one `oldname` (or null) instead.
    for (const char* list : {"aliases", "oldnames"})
        for (auto& other : fields.optional<std::vector<std::string>>(list).value_or(std::vector<std::string>{}))
            formula.otherNames.push_back(std::move(other));
    if (auto oldName = fields.optional<std::string>("oldname")) formula.otherNames.push_back(std::move(*oldName));
    return formula;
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
    if (formula.installed.size() > 1) {
        std::vector<std::string> versions;
        for (const auto& each : formula.installed) versions.push_back(each.version);
        metadata.emplace("installedVersions", text::join(versions, ", "));
    }
    if (formula.kegOnly.value_or(false)) metadata.emplace("kegOnly", "true");
    if (formula.license && !formula.license->empty()) metadata.emplace("license", std::move(*formula.license));
    metadata.emplace("linked", formula.linkedKeg ? "true" : "false");
    if (!formula.otherNames.empty()) metadata.emplace("otherNames", text::join(formula.otherNames, ", "));
    if (formula.tap) metadata.emplace("tap", std::move(*formula.tap));

    std::optional<Date> installedAt;
    if (keg->time) installedAt = dates::fromSeconds(*keg->time);

    // Homebrew's listing gives the newest version and says whether the formula is behind it: checked, with
    // the outdated check or without (the index is then as old as the last `brew update`).
    bool checked = latest.has_value() || formula.outdated.has_value();
    ManagedPackage package(
        ManagerKind::brew, std::move(formula.fullName), std::move(formula.name), std::move(keg->version),
        std::move(latest), formula.outdated.value_or(false),
        formula.pinned.value_or(false) ? ManagedPackage::PinState::native : ManagedPackage::PinState::unpinned, reason,
        std::move(formula.dependencies).value_or(std::vector<std::string>{}), std::move(formula.desc),
        std::move(formula.homepage), installedAt, false, std::move(metadata));
    package.outdatedChecked = checked;
    return package;
}

// Every formula with an installed keg becomes a record; formulae without one are left out.
void addPackage(std::vector<ManagedPackage>& packages, Formula&& formula) {
    if (!formula.installed.empty()) packages.push_back(packageOf(std::move(formula)));
}

// Each formula becomes its record as soon as it is read; formulae without an installed keg are left out.
std::vector<ManagedPackage> readWholeDocument(auto&& text) {
    auto command = "brew info --json=v2";
    return ManagerDocument::decode(std::forward<decltype(text)>(text), command, [](document::Value root) {
        auto formulae = document::required<document::Array>(root, "formulae");
        std::vector<ManagedPackage> packages;
        // One record a formula at most: made in place, never moved to a bigger array.
        packages.reserve(formulae.size());
        for (document::Value entry : formulae) addPackage(packages, readFormula(entry));
        return packages;
    });
}

// The same records, read formula by formula (ManagerDocument::forEachElement) where the document reads cleanly
// so; anything else is read as a whole, which gives such a document's records or its error. The text needs the
// room past its end that a collected output has (OutputRoom.hpp).
std::vector<ManagedPackage> readDocument(std::string&& text) {
    std::vector<ManagedPackage> packages;
    if (ManagerDocument::forEachElement(
            text, text.capacity() + 1, "formulae", formulaNames(),
            [&](document::Value entry) { addPackage(packages, readFormula(entry)); },
            [&](std::size_t count) { packages.reserve(count); }))
        return packages;
    return readWholeDocument(std::move(text));
}

} // namespace

std::vector<ManagedPackage> HomebrewFormulaAdapter::parse(std::string_view infoJSON) {
    std::string text;
    text.reserve(infoJSON.size() + simdjson::SIMDJSON_PADDING);
    text.assign(infoJSON);
    return readDocument(std::move(text));
}

std::vector<std::string> HomebrewFormulaAdapter::parseUses(std::string_view output) {
    std::vector<std::string> names;
    std::string word;
    bool lineStart = true;
    bool skippingLine = false;
    auto finish = [&] {
        if (!word.empty() && !skippingLine && !text::startsWith(word, "==>") && !text::startsWith(word, "Warning"))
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
            skippingLine =
                text::startsWith(rest, "==>") || text::startsWith(rest, "Warning") || text::startsWith(rest, "Error");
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
    // brew's output is read where it lies (invalid UTF-8 as U+FFFD).
    ProcessResult result = context.run({"info", "--json=v2", "--installed", "--formula"}, {0}, {});
    return readDocument(std::move(result.stdout_));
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
    // What releases it, as `unpin` says for Homebrew's own pin: the tool's command, which plans `brew unpin`.
    std::string command = "brindlewick unpin " + shellQuoteIfNeeded(text::forTerminal(package.id())) + " --native";
    return tr("pinned in Homebrew (release with `" + command + "`)",
              "in Homebrew gepinnt (lösen mit `" + command + "`)");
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
