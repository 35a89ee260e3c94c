/*
 * Reads the system's installer receipts into package entries and shows the contents and file list
 * of one receipt on request. scan gets the ids from pkgutil, then packages reads the property
 * lists straight from the receipts folder, which saves a pkgutil run per package, and folds
 * repeated installs together. nativeDetails goes back to pkgutil for a single id and turns two
 * outputs into sections. Both paths test the id with isPackageID first, so one it refuses is
 * neither listed nor handed to a command.
 */
#include "core/adapters/sources/InstallerPackageAdapter.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/adapters/details/DetailSections.hpp"
#include "core/adapters/details/JSONFlattener.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/process/ProcessResult.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "core/util/Background.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

InstallerPackageAdapter::InstallerPackageAdapter() : PackageManagerAdapter(ManagerKind::pkg, "pkgutil") {}

namespace fs = std::filesystem;

namespace {

// A package id pkgutil can be handed and that names a receipt inside the receipts folder: a name of one
// piece ("com.example.tool"), never a path.
bool isPackageID(const std::string& id) { return Operand::tryName(id) && id.find_first_of("/\\") == std::string::npos; }

// When the path is refused, an empty dictionary takes the receipt's place and the lookups fall
// back one by one: "–" as version, no install date and no metadata. The id is therefore still
// listed.
ManagedPackage receiptPackage(const std::string& id, const fs::path& folder) {
    // The receipt is opened only inside the receipts folder.
    auto inside = Operand::tryPathInside(id + ".plist", folder);
    auto receipt = inside ? PropertyListDictionary::fromFile(inside->text()) : PropertyListDictionary();
    std::map<std::string, std::string> metadata;
    // The root slash is put in front here: "Applications" is stored as "/Applications".
    if (auto prefix = receipt.string("InstallPrefixPath")) metadata["installPrefix"] = "/" + *prefix;
    if (auto process = receipt.string("InstallProcessName")) metadata["installedBy"] = *process;
    return ManagedPackage(ManagerKind::pkg, id, std::nullopt, receipt.string("PackageVersion").value_or("–"),
                          std::nullopt, false, ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::vector<std::string>{}, std::nullopt,
                          std::nullopt, receipt.date("InstallDate"), true, std::move(metadata));
}

// The standard output of a command of the details as raw bytes, or nothing when it failed.
std::optional<std::string> output(const ManagerContext& context, const CommandArguments& arguments) {
    // Any failure becomes an empty result, so a command that fails costs its own section and
    // leaves the other one intact.
    try {
        return context.run(arguments, {0}, {}).stdout_;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::vector<ManagedPackage> InstallerPackageAdapter::packages(const std::vector<std::string>& ids,
                                                              const fs::path& receiptsFolder) {
    // Six digits is the lower limit, so a short number at the end of an id, as in
    // "com.example.tool2", stays part of the key and keeps such products apart.
    static const Regex buildNumber("[0-9]{6,}$");
    std::vector<std::string> keys;
    std::map<std::string, std::pair<ManagedPackage, int>> groups;
    for (const auto& id : ids) {
        // Apple's own packages, and ids that are no plain name ("-x", "/etc/x", "../x"), are left out.
        if (!isPackageID(id) || text::startsWith(id, "com.apple.")) continue;
        ManagedPackage package = receiptPackage(id, receiptsFolder);
        // "com.example.tool.20240115" and "com.example.tool.20240301" both give the key
        // "com.example.tool." and share a group. The key serves for grouping alone; the entry
        // keeps its full id.
        std::string key = buildNumber.replace(id, "");
        auto found = groups.find(key);
        if (found == groups.end()) {
            groups.emplace(key, std::make_pair(std::move(package), 1));
            keys.push_back(key);
            continue;
        }
        // These are references into the map, so the count and the replacement below change the
        // stored group itself.
        auto& [kept, count] = found->second;
        ++count;
        // A receipt without a date counts as the oldest possible, so a dated one replaces it. On
        // equal dates, or when both have none, the strict comparison keeps the one listed first.
        auto earliest = Date::min();
        if (package.installedAt.value_or(earliest) > kept.installedAt.value_or(earliest)) kept = std::move(package);
    }
    std::vector<ManagedPackage> result;
    for (const auto& key : keys) {
        auto& [kept, count] = groups.at(key);
        // Written after the grouping is finished, because kept may have been replaced on the way
        // and would have lost the number. A single receipt gets no such entry.
        if (count >= 2) kept.metadata["receipts"] = std::to_string(count);
        result.push_back(std::move(kept));
    }
    // Equal ids have equal keys and end up in one group, so no two results share an identifier and
    // the order is fully determined without a stable sort.
    std::sort(result.begin(), result.end(),
              [](const ManagedPackage& a, const ManagedPackage& b) { return a.identifier() < b.identifier(); });
    return result;
}

std::vector<ManagedPackage> InstallerPackageAdapter::scan(const ManagerContext& context) const {
    ProcessResult listed = context.run({"--pkgs"}, {0}, {});
    std::vector<std::string> ids;
    // Empty lines are dropped here; the choice of which ids to show is left to packages.
    for (auto& line : text::splitLines(listed.stdoutString()))
        if (!line.empty()) ids.push_back(std::move(line));
    return packages(ids, receiptsDirectory);
}

// A reason is returned whatever the package is, in step with updateArguments, which gives no
// commands.
std::optional<std::string> InstallerPackageAdapter::updateBlockReason(const ManagedPackage&) const {
    return tr("installer package – update through the app or the vendor's installer",
              "Installer-Paket – über die App oder den Installer des Herstellers aktualisieren");
}

std::optional<std::string> InstallerPackageAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    // The id is put into the hint so that the user can list the installed files and see what a
    // removal would concern.
    const std::string& id = package.identifier();
    return tr("installer package – use the vendor's uninstaller (files: pkgutil --files " + id + ")",
              "Installer-Paket – Deinstallationsprogramm des Herstellers verwenden (Dateien: pkgutil --files " + id +
                  ")");
}

std::vector<DetailSection> InstallerPackageAdapter::nativeDetails(const ManagedPackage& package,
                                                                  const ManagerContext& context) const {
    const std::string& id = package.identifier();
    // An identifier that could read as an option or a path never reaches pkgutil.
    if (!isPackageID(id)) return {};
    CommandArguments receiptArguments{"--pkg-info-plist", Operand::name(id)};
    CommandArguments filesArguments{"--files", Operand::name(id)};
    // Both commands start before either result is awaited. The lambdas hold references to the
    // arguments and the context, so both get calls have to stay inside this method, while those
    // objects still exist.
    auto receipt = inBackground([&] { return output(context, receiptArguments); });
    auto files = inBackground([&] { return output(context, filesArguments); });
    std::optional<std::string> receiptText = receipt.get();
    std::optional<std::string> filesText = files.get();
    // File names may hold bytes that are not valid UTF-8, so the list is converted before it is
    // counted and shown. The receipt stays as raw bytes for the property list parser.
    if (filesText) filesText = text::validUTF8(*filesText);

    std::vector<DetailSection> sections;
    if (receiptText) {
        // Output that is no property list gives no receipt section, and the file list is still
        // shown.
        if (auto value = PropertyList::parse(*receiptText)) {
            DetailSection section;
            section.title = tr("Installer receipt", "Installationsbeleg");
            section.source = DetailSections::commandLine(context.executable, receiptArguments.words());
            section.fields = JSONFlattener::fields(*value, DetailSections::lineLimit);
            sections.push_back(std::move(section));
        }
    }
    if (filesText) {
        // Empty lines are not counted, so a line break at the end does not raise the number in the
        // title.
        std::size_t count = 0;
        for (const auto& line : text::splitLines(*filesText))
            if (!line.empty()) ++count;
        std::string number = std::to_string(count);
        auto made = DetailSections::textSection(
            tr("Installed files (" + number + ")", "Installierte Dateien (" + number + ")"),
            DetailSections::commandLine(context.executable, filesArguments.words()), filesText);
        for (auto& section : made) {
            // The list is meant to appear as plain text: fields that textSection may have made
            // from the lines are removed, and a section left without text gets the whole list.
            section.fields.clear();
            if (!section.text) section.text = *filesText;
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

} // namespace brindlewick
