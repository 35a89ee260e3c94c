/*
 * Lists krew's plugins from the files under its root folder and builds the arguments for its
 * commands. Receipts tell what is installed, and the local copy of an index supplies newest
 * versions and search hits, so krew itself runs for neither. scan and search find the root from
 * the runner's environment and hand it to the static methods. Records carry "index", "receipt" and
 * "binary" in their metadata, which the update check, usage hints and details use later. Names
 * from receipts pass isPiece before they become part of a path, and names bound for a command pass
 * pieceOperand.
 */
#include "core/adapters/plugins/KrewAdapter.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/YAMLText.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

KrewAdapter::KrewAdapter() : PackageManagerAdapter(ManagerKind::krew, "kubectl-krew") {}

namespace fs = std::filesystem;

namespace {

// Visible entry names of a folder ending in ".yaml", sorted; empty when the folder cannot be listed.
std::vector<std::string> yamlNames(const fs::path& folder) {
    std::vector<std::string> names;
    // Moving is fine because the list of names is a temporary that nothing else reads.
    for (auto& name : FolderListing::visibleNames(folder))
        if (text::endsWith(name, ".yaml")) names.push_back(std::move(name));
    return names;
}

// The command link of a plugin: kubectl-<name> with every "-" of the name written as "_".
std::string linkName(std::string name) {
    // The plugin "view-secret" has the link "kubectl-view_secret". Without the replacement,
    // usageHints would point at a file that does not exist.
    std::replace(name.begin(), name.end(), '-', '_');
    return "kubectl-" + name;
}

// The home folder of an environment: HOME when present, else the fallback.
fs::path krewHomeOf(const std::map<std::string, std::string>& environment, const fs::path& fallbackHome) {
    auto home = environment.find("HOME");
    return home != environment.end() ? fs::path(home->second) : fallbackHome;
}

// One piece of a plugin name (a plugin or an index) as an operand; throws LocalizedError otherwise.
// Operand::name comes first: it shows a text it refuses escaped, so what reaches krew's own refusal is plain
// text, shown as it is.
Operand pieceOperand(const std::string& piece) {
    Operand operand = Operand::name(piece);
    // The slash needs its own test because isPluginName accepts one: "mine/ctx" is a valid full
    // name but not a single piece.
    if (piece.find('/') != std::string::npos || !KrewAdapter::isPluginName(piece))
        throw LocalizedError("“" + piece + "” is not a krew plugin name", "„" + piece + "“ ist kein krew-Pluginname");
    return operand;
}

// The same rules as pieceOperand, answered with true or false instead of an exception. packages()
// uses it to skip a receipt and usageHints to decide whether a folder may be measured.
bool isPiece(const std::string& piece) {
    return piece.find('/') == std::string::npos && KrewAdapter::isPluginName(piece) && Operand::tryName(piece);
}

} // namespace

// KREW_ROOT wins when it is set and not empty, otherwise the root is .krew in the home folder.
// With HOME=/home/me, "~/k" gives /home/me/k and no setting gives /home/me/.krew.
fs::path KrewAdapter::root(const std::map<std::string, std::string>& environment, const fs::path& fallbackHome) {
    if (auto value = environment.find("KREW_ROOT"); value != environment.end() && !value->second.empty()) {
        const std::string& root = value->second;
        if (root.front() == '~') return fs::path(krewHomeOf(environment, fallbackHome).string() + root.substr(1));
        return fs::path(root);
    }
    return krewHomeOf(environment, fallbackHome) / ".krew";
}

// Drops a leading "v" only when a number follows: "v0.4.4" becomes "0.4.4", while "version" and a
// lone "v" stay as they are. Installed and newest versions both go through here, in the Helm
// adapter too, so the prefix alone never makes two versions differ.
std::string KrewAdapter::normalizedVersion(std::string_view version) {
    if (version.size() < 2 || version.front() != 'v') return std::string(version);
    int32_t index = 1;
    UChar32 next = 0;
    // Reads the whole UTF-8 character that starts after the "v", not just one byte, so digits
    // outside ASCII count as well. Malformed bytes give a negative value, which the test below
    // must rule out before asking for a numeric value.
    U8_NEXT(reinterpret_cast<const uint8_t*>(version.data()), index, static_cast<int32_t>(version.size()), next);
    if (next >= 0 && u_getNumericValue(next) != U_NO_NUMERIC_VALUE) return std::string(version.substr(1));
    return std::string(version);
}

// Looks up <root>/index/<index>/plugins/<name>.yaml. Both names become parts of that path
// unchecked, so callers must pass only names that isPiece accepted, as packages() does. No
// manifest means no answer, for instance for a plugin its index no longer has; a manifest without
// a version is an error.
std::optional<std::string> KrewAdapter::indexVersion(const fs::path& root, const std::string& index,
                                                     const std::string& name) {
    fs::path manifestPath = root / "index" / index / "plugins" / (name + ".yaml");
    auto manifest = TextFiles::readDocument(manifestPath);
    if (!manifest) return std::nullopt;
    auto version = YAMLText::scalar(YAMLText::parse(*manifest, manifestPath.string()), {"spec", "version"});
    // Every plugin manifest of an index names its version: one that does not (a page of HTML where a download
    // of the index failed, say) tells no newest version.
    if (!version) {
        std::string shown = text::withInvisiblesEscaped(manifestPath.string());
        throw LocalizedError("“" + shown + "” names no plugin version", "„" + shown + "“ nennt keine Plugin-Version");
    }
    return normalizedVersion(*version);
}

// The listing needs only the receipts. The index is read in a second step and only on request, so
// an index that cannot be read does not stand in the way of the records.
std::vector<ManagedPackage> KrewAdapter::packages(const fs::path& root, bool checkOutdated) {
    std::vector<std::string> names = yamlNames(root / "receipts");
    std::sort(names.begin(), names.end());
    std::vector<ManagedPackage> records;
    for (const auto& file : names) {
        fs::path receiptPath = root / "receipts" / file;
        auto receiptText = TextFiles::readDocument(receiptPath);
        // A receipt that yields no text is passed over, while one that is not YAML throws and ends
        // the listing.
        if (!receiptText) continue;
        YAML::Node receipt = YAMLText::parse(*receiptText, receiptPath.string());
        // The 5 is the length of ".yaml", which yamlNames guarantees at the end: "ctx.yaml" stands
        // in as "ctx" when the receipt gives no name.
        std::string name = YAMLText::scalar(receipt, {"metadata", "name"}).value_or(file.substr(0, file.size() - 5));
        auto version = YAMLText::scalar(receipt, {"spec", "version"});
        // A receipt that does not say where the plugin came from is counted to krew's default
        // index.
        std::string index = YAMLText::scalar(receipt, {"status", "source", "name"}).value_or("default");
        // A receipt whose plugin or index is no plain name ("../../usr", "-x", "/x") is left out: krew could
        // never be handed it, and its folders would lie outside krew's own.
        if (!isPiece(name) || !isPiece(index)) continue;
        // "index" is set for every record, and the update check below relies on that. usageHints
        // works its way back to the root from "receipt".
        std::map<std::string, std::string> metadata{
            {"receipt", receiptPath.string()},
            {"index", index},
            {"command", "kubectl " + name},
            {"binary", (root / "bin" / linkName(name)).string()},
        };
        // Caveats are block scalars as a rule, which end in a line break.
        if (auto caveats = YAMLText::scalar(receipt, {"spec", "caveats"}))
            metadata["caveats"] = text::trimmed(*caveats);
        std::string installed = version ? normalizedVersion(*version) : "–";
        // The identifier is "ctx" for the default index and "mine/ctx" for another, so plugins of
        // the same name from two indexes stay apart. The name remains the bare "ctx", which
        // upgrade and uninstall are given.
        records.emplace_back(ManagerKind::krew, index == "default" ? name : index + "/" + name, name, installed,
                             std::nullopt, false, ManagedPackage::PinState::unpinned,
                             ManagedPackage::InstallReason::explicit_, std::nullopt,
                             YAMLText::scalar(receipt, {"spec", "shortDescription"}),
                             YAMLText::scalar(receipt, {"spec", "homepage"}), std::nullopt, false, std::move(metadata));
    }
    if (!checkOutdated) return records;
    // By now `records` is complete, and the callback only adds to it. It is handed over along with
    // the callback so that the listing is at hand if reading an index throws.
    askAfterListing(records, [&] {
        for (auto& record : records) {
            // A plugin without a manifest in its index keeps its record without a newest version.
            // at() cannot fail here because every record was given an "index" above.
            if (auto newest = indexVersion(root, record.metadata.at("index"), record.name))
                takeNewest(record, std::move(*newest));
        }
    });
    return records;
}

// Searches the local copy of the default index without any request. Upper and lower case make no
// difference, and a query of blanks alone finds nothing rather than everything.
std::vector<SearchResult> KrewAdapter::search(const std::string& query, const fs::path& root) {
    std::string needle = text::lowercased(text::trimmedBlanks(query));
    if (needle.empty()) return {};
    // Only the default index is searched, which is why a hit's bare name can serve as its
    // identifier without an index in front.
    fs::path folder = root / "index" / "default" / "plugins";
    // The manifest's values, not its node: yaml-cpp's nodes assign through to the document they stand for, so
    // they must not be moved about by a sort.
    struct Hit {
        // 0 for a name equal to the query, 1 for a name containing it, 2 for a match in the
        // description only; lower sorts first.
        int matchClass;
        std::string name;
        std::optional<std::string> version, description, homepage;
    };
    std::vector<Hit> hits;
    for (const auto& file : yamlNames(folder)) {
        auto text = TextFiles::readDocument(folder / file);
        if (!text) continue;
        YAML::Node manifest = YAMLText::parse(*text, (folder / file).string());
        // The file name counts as the plugin's name here, the same way indexVersion finds a
        // manifest.
        std::string name = file.substr(0, file.size() - 5);
        std::string lowerName = text::lowercased(name);
        auto description = YAMLText::scalar(manifest, {"spec", "shortDescription"});
        int matchClass;
        // The tests run from best to weakest and the first that holds decides. For the query "ns",
        // the plugin "ns" gets 0, "view-ns" gets 1, and one that mentions "ns" only in its
        // description gets 2.
        if (lowerName == needle)
            matchClass = 0;
        else if (text::contains(lowerName, needle))
            matchClass = 1;
        else if (text::contains(text::lowercased(description.value_or("")), needle))
            matchClass = 2;
        else
            continue;
        hits.push_back({matchClass, name, YAMLText::scalar(manifest, {"spec", "version"}), description,
                        YAMLText::scalar(manifest, {"spec", "homepage"})});
    }
    // Better matches come first and equal ones go by name. The limited search cuts the list at its
    // end, so it depends on this order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.matchClass != b.matchClass) return a.matchClass < b.matchClass;
        return a.name < b.name;
    });
    std::vector<SearchResult> results;
    for (const auto& hit : hits)
        results.emplace_back(ManagerKind::krew, hit.name, hit.name,
                             hit.version ? std::optional(normalizedVersion(*hit.version)) : std::nullopt,
                             hit.description, hit.homepage, std::nullopt, false, false,
                             tr("runs as “kubectl " + hit.name + "”", "startet als „kubectl " + hit.name + "“"));
    return results;
}

// Accepts a plugin name with at most one index in front: "ctx" and "mine/ctx" pass, "a/b/c", "-x"
// and "../x" do not. Code that needs a single piece has to rule out the slash itself.
bool KrewAdapter::isPluginName(std::string_view identifier) {
    static const Regex form(R"(^(?:[A-Za-z0-9][A-Za-z0-9._-]*/)?[A-Za-z0-9][A-Za-z0-9._-]*$)");
    return form.fullMatch(identifier);
}

// The locator's own search comes first. The fallback is krew's bin folder, which finds a krew
// installed there even when that folder is not on the search path.
std::optional<fs::path> KrewAdapter::locate(const ExecutableLocator& locator) const {
    if (auto found = locator.locate(executableName())) return found;
    const auto& environment = locator.baseEnvironment();
    // With neither variable set, root() would build on the empty fallback home and give the
    // relative path ".krew", which would be looked up in whatever folder the program happens to
    // run in.
    if (!environment.count("HOME") && !environment.count("KREW_ROOT")) return std::nullopt;
    fs::path fallback = root(environment, fs::path()) / "bin" / "kubectl-krew";
    if (isExecutableFile(fallback)) return fallback;
    return std::nullopt;
}

// Uses the environment krew is started with, so a KREW_ROOT set there leads both to the same
// folder.
std::vector<ManagedPackage> KrewAdapter::scan(const ManagerContext& context) const {
    std::map<std::string, std::string> environment =
        context.runner ? context.runner->environment : std::map<std::string, std::string>{};
    fs::path fallbackHome = context.context ? context.context->homeDirectory : fs::path("/");
    return packages(root(environment, fallbackHome), context.options.checkOutdated);
}

// Takes the last word of the line that begins with "GitTag": "GitTag  v0.4.4" gives "0.4.4". A
// failed run or an output without that line gives no version rather than an error.
std::optional<std::string> KrewAdapter::detectVersion(const ManagerContext& context) const {
    try {
        ProcessResult result = context.run({"version"}, {0}, {});
        for (const auto& line : text::split(result.stdoutString(), "\n", true)) {
            if (!text::startsWith(line, "GitTag")) continue;
            static const Regex word(R"(\S+)");
            auto words = word.allMatches(line);
            if (words.empty()) return std::nullopt;
            return normalizedVersion(words.back().group());
        }
    } catch (...) {
    }
    return std::nullopt;
}

std::vector<CommandArguments> KrewAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // krew reads every word after "--" as a plugin name.
    CommandArguments arguments{"upgrade", "--"};
    // All plugins go into one upgrade command. A single name that pieceOperand refuses throws, and
    // then there is no command for the others either.
    for (const auto& package : packages) arguments.add(pieceOperand(package.name));
    return {arguments};
}

// The bare name is passed, without the index that the identifier may carry.
CommandArguments KrewAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--", pieceOperand(package.name)};
}

CommandArguments KrewAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    // "<index>/<plugin>" is split and each piece checked on its own.
    size_t slash = entry.identifier.find('/');
    // Without a slash the identifier is the plugin name itself and krew picks the index.
    if (slash == std::string::npos) return {"install", "--", pieceOperand(entry.identifier)};
    // The split is at the first slash, so "a/b/c" becomes "a" and "b/c", and the second piece is
    // refused for the slash left in it.
    return {"install", "--",
            Operand::joined(pieceOperand(entry.identifier.substr(0, slash)), "/",
                            pieceOperand(entry.identifier.substr(slash + 1)))};
}

// Runs the same check updateArguments will apply and turns its refusal into the reason shown. A
// package that is not blocked here therefore does not make the upgrade command throw.
std::optional<std::string> KrewAdapter::updateBlockReason(const ManagedPackage& package) const {
    if (auto reason = ManagerArguments::unsafeOperandReason(package.name)) return reason;
    try {
        (void)pieceOperand(package.name);
    } catch (const LocalizedError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Upgrade and uninstall hand krew the same bare name, so what blocks one blocks the other.
std::optional<std::string> KrewAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return updateBlockReason(package);
}

UsageHints KrewAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // This is the link in krew's bin folder, worked out from the name by the scan; it was not
    // checked to exist.
    if (auto binary = package.metadataEntry("binary")) hints.executables = {fs::path(*binary)};
    hints.commands = {package.metadataEntry("command").value_or("kubectl " + package.name)};
    // A receipt /k/receipts/ctx.yaml leads to the root /k and so to the plugin folder
    // /k/store/ctx. Without a receipt entry there is neither a size nor an install marker.
    if (auto receipt = package.metadataEntry("receipt")) {
        // The receipt lies in <root>/receipts, so its grandparent is the root the scan read.
        fs::path receiptPath(*receipt);
        // Only a plugin folder inside the store is ever measured.
        if (isPiece(package.name))
            if (auto store = Operand::tryPathInside(package.name, receiptPath.parent_path().parent_path() / "store"))
                hints.sizePaths = {fs::path(store->text())};
        hints.installMarker = receiptPath;
    }
    return hints;
}

// Shows what the scan stored and reads no file again; a row whose entry is missing is left out.
std::vector<DetailSection> KrewAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    DetailSection section;
    section.title = "krew";
    section.source = package.metadataEntry("receipt");
    if (auto command = package.metadataEntry("command")) section.fields.push_back({tr("Command", "Befehl"), *command});
    if (auto index = package.metadataEntry("index")) section.fields.push_back({"Index", *index});
    if (auto caveats = package.metadataEntry("caveats"))
        section.fields.push_back({tr("Caveats", "Hinweise"), *caveats});
    if (auto receipt = package.metadataEntry("receipt")) section.fields.push_back({tr("Receipt", "Beleg"), *receipt});
    return {section};
}

// Finds the root as scan does and leaves the matching to the static search, which has no limit of
// its own.
std::vector<SearchResult> KrewAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    std::map<std::string, std::string> environment =
        context.runner ? context.runner->environment : std::map<std::string, std::string>{};
    fs::path fallbackHome = context.context ? context.context->homeDirectory : fs::path("/");
    std::vector<SearchResult> results = search(query, root(environment, fallbackHome));
    // The hits are already in order of quality, so cutting the end keeps the best ones. A negative
    // limit leaves the list whole, and 0 empties it.
    if (limit >= 0 && results.size() > static_cast<size_t>(limit))
        results.erase(results.begin() + limit, results.end());
    return results;
}

} // namespace brindlewick
