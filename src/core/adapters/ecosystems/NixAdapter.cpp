/*
 * Reads a Nix profile and the nixpkgs search as JSON and builds the nix commands that upgrade,
 * remove, install and collect garbage. Commands get the experimental-feature words in front
 * through withFeatures, and cleanupTitleWords takes them off again for display. While parsing,
 * each profile element leaves its store path, flake references and a legacy mark in the package's
 * metadata; update blocking, usage hints and details later work from that metadata alone, without
 * asking nix again. Name and version are not fields of their own in every element, so they are
 * derived from attribute and store paths.
 */
#include "core/adapters/ecosystems/NixAdapter.hpp"

#include <algorithm>

#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

NixAdapter::NixAdapter() : PackageManagerAdapter(ManagerKind::nix, "nix") {}

namespace fs = std::filesystem;

namespace {

// Stands in the version field when the store path holds no version, since an installed package is
// built with some version text.
constexpr const char* nixNoVersion = "\u2013";

// The feature words come before the subcommand, and the words given here follow unchanged.
CommandArguments withFeatures(const CommandArguments& words) {
    CommandArguments arguments = NixAdapter::features();
    arguments.append(words);
    return arguments;
}

std::optional<std::string> nixMetadata(const ManagedPackage& package, const std::string& key) {
    auto found = package.metadata.find(key);
    if (found == package.metadata.end()) return std::nullopt;
    return found->second;
}

bool isLegacy(const ManagedPackage& package) {
    // Only the value "true" counts; a package without the key is not legacy.
    return nixMetadata(package, "legacy") == std::optional<std::string>("true");
}

// True for an empty container, so an empty profile or search answer counts as well formed.
bool allObjects(const json& container) {
    for (const auto& value : container)
        if (!value.is_object()) return false;
    return true;
}

// A missing member and one that is not a string both give nothing, so callers need no type checks
// of their own.
std::optional<std::string> nixTextMember(const json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> firstStorePath(const json& entry) {
    auto paths = entry.find("storePaths");
    if (paths == entry.end() || !paths->is_array() || paths->empty()) return std::nullopt;
    // Every path is checked although only the first is returned: a list with one element that is
    // not a string is treated as an unknown shape.
    for (const auto& path : *paths)
        if (!path.is_string()) return std::nullopt;
    return paths->front().get<std::string>();
}

// Code points: attribute names are plain ASCII in practice, and no cluster rule changes their order.
size_t characterCount(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such
    // as "é" counts once.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string lastPiece(const std::string& text, const char* separator) {
    auto pieces = text::split(text, separator, true);
    return pieces.empty() ? std::string() : pieces.back();
}

} // namespace

const CommandArguments& NixAdapter::features() {
    // The second element is one argument with a space in it, not two. The object is static because
    // callers receive a reference to it.
    static const CommandArguments arguments{"--extra-experimental-features", "nix-command flakes"};
    return arguments;
}

std::vector<std::string> NixAdapter::installDirectories(const std::string& home, const std::string& user) {
    return {"/nix/var/nix/profiles/default/bin", home + "/.nix-profile/bin", "/run/current-system/sw/bin",
            "/etc/profiles/per-user/" + user + "/bin"};
}

// Splits a store path into name and version at the first dash that no letter follows.
// "/nix/store/abc-ripgrep-14.1.0" loses its folder and then "abc-", and "ripgrep-14.1.0" gives
// "ripgrep" and "14.1.0". In "python3.11-requests-2.31.0" the first dash is followed by "r", so
// the split waits for the second. Without such a dash the whole text is the name and there is no
// version.
NixAdapter::StoreName NixAdapter::storeName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string component = fs::path(trimmed).filename().string();
    // Everything up to the first dash is the hash part of the store name; a name without a dash
    // stays whole.
    if (size_t dash = component.find('-'); dash != std::string::npos) component.erase(0, dash + 1);
    for (size_t i = 0; i < component.size(); ++i) {
        // A dash at the very end has nothing after it and does not split.
        if (component[i] != '-' || i + 1 >= component.size()) continue;
        int32_t offset = static_cast<int32_t>(i + 1);
        UChar32 next = 0;
        U8_NEXT(component.data(), offset, static_cast<int32_t>(component.size()), next);
        // The whole code point is decoded, so a letter outside ASCII also continues the name.
        // U8_NEXT gives a negative value for malformed UTF-8, which counts as no letter.
        if (next >= 0 && u_isalpha(next)) continue;
        return {component.substr(0, i), component.substr(i + 1)};
    }
    return {component, std::nullopt};
}

namespace {

// The packages of a profile list that is a JSON object; elements of shapes it does not know are left out.
std::vector<ManagedPackage> profilePackages(const json& document) {
    auto elements = document.find("elements");
    if (elements == document.end()) return {};
    std::vector<std::pair<std::string, json>> entries;
    // The list comes in two shapes: an object whose keys are the element names, or an array whose
    // elements have no name and get one below. One member that is not an object makes the whole
    // list an unknown shape, which gives no packages.
    if (elements->is_object() && allObjects(*elements)) {
        for (const auto& [name, entry] : elements->items()) entries.emplace_back(name, entry);
    } else if (elements->is_array() && allObjects(*elements)) {
        for (const auto& entry : *elements) {
            std::string name;
            // The last piece of the attribute path is the name:
            // "legacyPackages.x86_64-linux.ripgrep" gives "ripgrep". Without a usable path the
            // name comes from the store path instead.
            if (auto attrPath = nixTextMember(entry, "attrPath")) name = lastPiece(*attrPath, ".");
            if (name.empty()) {
                auto path = firstStorePath(entry);
                if (!path) continue;
                name = NixAdapter::storeName(*path).name;
            }
            entries.emplace_back(name, entry);
        }
    } else {
        return {};
    }

    std::vector<ManagedPackage> packages;
    for (const auto& [name, entry] : entries) {
        auto path = firstStorePath(entry);
        // An element no command could name is left out: it can never be acted on.
        if (!path || !Operand::tryName(name)) continue;
        NixAdapter::StoreName parsed = NixAdapter::storeName(*path);
        std::map<std::string, std::string> data{{"storePath", *path}};
        if (auto value = nixTextMember(entry, "attrPath")) data["attrPath"] = *value;
        auto originalUrl = nixTextMember(entry, "originalUrl");
        if (originalUrl) data["originalUrl"] = *originalUrl;
        if (auto value = nixTextMember(entry, "url")) data["url"] = *value;
        if (auto active = entry.find("active"); active != entry.end() && active->is_boolean() && !active->get<bool>())
            data["inactive"] = "true";
        // The test is for the key itself, so an originalUrl that is present but not a string does
        // not mark the element. The mark keeps the package out of upgrades; removing it stays
        // possible.
        if (!entry.contains("originalUrl")) data["legacy"] = "true";
        std::optional<std::string> homepage;
        if (originalUrl && text::contains(*originalUrl, "nixpkgs"))
            homepage = std::string(NixAdapter::searchSite) + "/packages?query=" + parsed.name;
        // The homepage above searches for the name from the store path, while the package is
        // identified by its element name, which is what nix commands are given.
        packages.emplace_back(ManagerKind::nix, name, std::nullopt, parsed.version.value_or(nixNoVersion), std::nullopt,
                              false, ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::vector<std::string>{}, std::nullopt, homepage, std::nullopt, false, std::move(data));
    }
    // Case is ignored, and the stable sort leaves names that differ only in case in the order they
    // were read.
    std::stable_sort(packages.begin(), packages.end(), [](const ManagedPackage& a, const ManagedPackage& b) {
        return text::lowercased(a.identifier()) < text::lowercased(b.identifier());
    });
    return packages;
}

} // namespace

std::vector<ManagedPackage> NixAdapter::parse(const std::string& data) {
    // Unreadable text and a document that is not an object both give an empty list here; scan is
    // stricter and fails on them.
    auto parsed = BrindlewickJSON::parseOrNothing(data);
    if (!parsed || !parsed->is_object()) return {};
    return profilePackages(*parsed);
}

std::vector<NixAdapter::SearchHit> NixAdapter::parseSearch(const std::string& data) {
    auto parsed = BrindlewickJSON::parseOrNothing(data);
    if (!parsed || !parsed->is_object() || !allObjects(*parsed)) return {};
    const json& document = *parsed;
    std::vector<SearchHit> hits;
    for (const auto& [member, value] : document.items()) {
        auto pieces = text::split(member, ".", true);
        // The first two pieces are the output set and the system:
        // "legacyPackages.x86_64-linux.python3Packages.requests" becomes
        // "python3Packages.requests". A member of two pieces or fewer is kept whole.
        std::string attribute =
            pieces.size() > 2 ? text::join(std::vector<std::string>(pieces.begin() + 2, pieces.end()), ".") : member;
        SearchHit hit{attribute, nixTextMember(value, "version"), nixTextMember(value, "description")};
        if (hit.description && hit.description->empty()) hit.description.reset();
        hits.push_back(std::move(hit));
    }
    return hits;
}

namespace {
std::optional<std::pair<std::string, std::string>> installableProblem(const std::string& identifier) {
    // "<flake>#<attribute>" or a bare attribute of nixpkgs. The flake is a registry name (nixpkgs) or a
    // remote reference (github:owner/repo, https://…); local paths and files are not accepted.
    static const Regex form(R"(^(?:(?<flake>[A-Za-z][A-Za-z0-9+._-]*(?::[A-Za-z0-9._~/@?=&%+:-]*)?)#)?)"
                            R"((?<attribute>[A-Za-z0-9_][A-Za-z0-9_.+'-]*)$)");
    // "ripgrep", "nixpkgs#ripgrep" and "github:owner/repo#tool" match. "./folder#tool" does not,
    // because a flake has to start with a letter.
    auto match = form.firstMatch(identifier);
    bool acceptable = match.has_value();
    if (match) {
        std::string flake = match->named("flake").value_or("");
        size_t colon = flake.find(':');
        // The pattern alone would let "path:/tmp/x#tool" through, so the scheme before the colon
        // is compared too, in lower case so that "PATH:" is refused as well. A flake without a
        // colon has an empty scheme and passes.
        std::string scheme = text::lowercased(colon == std::string::npos ? "" : flake.substr(0, colon));
        for (const char* local : {"path", "file", "git+file", "tarball+file", "hg+file", "sourcehut+file"})
            if (scheme == local) acceptable = false;
    }
    if (acceptable) return std::nullopt;
    // Invisible characters are escaped so that the message shows what made the identifier
    // unacceptable.
    std::string shown = text::withInvisiblesEscaped(identifier);
    return std::pair<std::string, std::string>{
        "“" + shown + "” is not a Nix package name or a flake reference with an attribute",
        "„" + shown + "“ ist kein Nix-Paketname und keine Flake-Referenz mit Attribut"};
}
} // namespace

std::optional<fs::path> NixAdapter::locate(const ExecutableLocator& locator) const {
    // The locator's own search comes first; the usual Nix folders are tried only when it finds
    // nothing.
    if (auto found = locator.locate("nix")) return found;
    const auto& environment = locator.baseEnvironment();
    std::string home, user;
    if (auto value = environment.find("HOME"); value != environment.end()) home = value->second;
    if (auto value = environment.find("USER"); value != environment.end() && !value->second.empty())
        user = value->second;
    // The user record fills only what the environment left empty, so a HOME or USER that is set
    // keeps precedence.
    if (user.empty() || home.empty()) {
        if (auto record = userRecord(::getuid())) {
            if (user.empty()) user = record->name;
            if (home.empty()) home = record->home;
        }
    }
    for (const auto& folder : installDirectories(home, user)) {
        fs::path candidate = fs::path(folder) / "nix";
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<ManagedPackage> NixAdapter::scan(const ManagerContext& context) const {
    ProcessResult result = context.run(withFeatures({"profile", "list", "--json"}), {0}, {});
    // Output that is no JSON object at all is not an empty profile but a damaged answer: it fails the scan, as
    // any manager's unreadable list does, instead of showing nothing installed (parse() never fails).
    return ParseSupport::decode(result.stdout_, "nix profile list --json", [](const json& document) {
        if (!document.is_object()) throw DecodingError::expectedObject();
        return profilePackages(document);
    });
}

std::vector<CommandArguments> NixAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    CommandArguments arguments = withFeatures({"profile", "upgrade"});
    // The feature and subcommand words are already in the list, so its size is noted to tell later
    // whether a package was added. If all were legacy, no command is returned instead of an
    // upgrade that names nothing.
    size_t base = arguments.size();
    for (const auto& package : packages)
        if (!isLegacy(package)) arguments.add(Operand::name(package.identifier()));
    if (arguments.size() == base) return {};
    return {arguments};
}

CommandArguments NixAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return withFeatures({"profile", "remove", Operand::name(package.identifier())});
}

CommandArguments NixAdapter::installArguments(const Packfile::Entry& entry, bool) const {
    // The check comes before any words are built, so a local path or a malformed reference throws
    // and never reaches a command. The version of the entry is not used.
    if (auto problem = installableProblem(entry.identifier)) throw LocalizedError(problem->first, problem->second);
    Operand installable = Operand::name(entry.identifier);
    CommandArguments arguments = withFeatures({"profile", "install"});
    // An identifier with "#" already names its flake and goes in as it is; a bare attribute gets
    // the prefix, so "ripgrep" becomes "nixpkgs#ripgrep".
    if (text::contains(entry.identifier, "#"))
        arguments.add(installable);
    else
        arguments.add("nixpkgs#", installable);
    return arguments;
}

std::vector<CommandArguments> NixAdapter::cleanupArguments(bool dryRun) const {
    auto arguments = withFeatures({"store", "gc"});
    if (dryRun) arguments.add("--dry-run");
    return {arguments};
}

std::string NixAdapter::cleanupTitleWords(const CommandArguments& arguments) const {
    std::vector<std::string> words = arguments.words();
    const auto& carried = features().words();
    // The size is compared first because std::equal reads as many words as the feature list has.
    // The garbage collection command is thus shown as "nix store gc"; words without the prefix
    // stay complete.
    if (words.size() >= carried.size() && std::equal(carried.begin(), carried.end(), words.begin()))
        words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(carried.size()));
    words.insert(words.begin(), "nix");
    return shellJoined(words);
}

PrivilegeRequirement NixAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<std::string> NixAdapter::updateBlockReason(const ManagedPackage& package) const {
    // The legacy reason comes first because updateArguments leaves such a package out whatever its
    // name is.
    if (isLegacy(package))
        return tr("installed with nix-env – update it with `nix-env -u`",
                  "mit nix-env installiert – mit `nix-env -u` aktualisieren");
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> NixAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

UsageHints NixAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto storePath = nixMetadata(package, "storePath");
    if (!storePath) return hints;
    // The commands are taken from the bin folder of the package's own store path, so no process is
    // run; without a stored path the hints stay empty.
    hints.executables = UsageHints::executablesIn(fs::path(*storePath) / "bin");
    for (const auto& executable : hints.executables) hints.commands.push_back(executable.filename().string());
    return hints;
}

std::vector<DetailSection> NixAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    DetailSection section;
    section.title = "nix profile";
    section.source = "nix profile list --json";
    const std::pair<const char*, std::pair<const char*, const char*>> fields[] = {
        {"attrPath", {"Flake attribute", "Flake-Attribut"}},
        {"originalUrl", {"Original flake URL", "Ursprüngliche Flake-URL"}},
        {"url", {"Locked flake URL", "Fixierte Flake-URL"}},
        {"storePath", {"Store path", "Store-Pfad"}},
    };
    // The fields appear in the order of the table above, and a key the element did not have is
    // skipped.
    for (const auto& [key, label] : fields)
        if (auto value = nixMetadata(package, key)) section.fields.push_back({tr(label.first, label.second), *value});
    return {section};
}

std::vector<SearchResult> NixAdapter::search(const std::string& query, int limit, const ManagerContext& context) const {
    std::string term = text::trimmedOf(query, " \t");
    // A query of only spaces and tabs ends here, before nix is started.
    if (term.empty()) return {};
    auto hits = parseSearch(
        context.run(withFeatures({"search", "nixpkgs", Operand::name(term), "--json"}), {0, 1}, {}).stdout_);
    std::string needle = text::lowercased(term);
    // An exact match ignoring case comes first, then shorter names, then plain string order. For
    // "git" that puts "git" before "gitui", and "gitui" before "python3Packages.gitpython".
    std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
        bool exactA = text::lowercased(a.attribute) == needle, exactB = text::lowercased(b.attribute) == needle;
        if (exactA != exactB) return exactA;
        size_t lengthA = characterCount(a.attribute), lengthB = characterCount(b.attribute);
        if (lengthA != lengthB) return lengthA < lengthB;
        return a.attribute < b.attribute;
    });
    // The cut has to follow the sort, or an exact match that nix listed late could be lost. A
    // negative limit keeps everything.
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.resize(static_cast<size_t>(limit));
    std::vector<SearchResult> results;
    for (const auto& hit : hits)
        results.emplace_back(ManagerKind::nix, hit.attribute, std::nullopt, hit.version, hit.description,
                             std::string(searchSite) + "/packages?query=" + hit.attribute, std::nullopt, false, false,
                             std::nullopt);
    return results;
}

} // namespace brindlewick
