/*
 * Turns Cargo's listings, the crates registry's answers and Cargo's install record into packages,
 * search hits, version catalogs and detail sections, and builds the argument lists for changing
 * installed crates. Two metadata keys written while parsing the listing drive much of the rest:
 * "spec" records where a crate came from and "apps" its executables. Each decision that depends on
 * the origin goes through one classifier, sourceOf, so that updating, reinstalling, switching and
 * blocking agree on it. Argument lists keep options in front of "--" and the crate name behind it.
 */
#include "core/adapters/managers/CargoAdapter.hpp"

#include <cctype>

#include "core/Context.hpp"
#include "core/registries/CatalogSupport.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/SearchSupport.hpp"
#include "core/adapters/details/DetailSections.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/util/WebAddress.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

CargoAdapter::CargoAdapter() : PackageManagerAdapter(ManagerKind::cargo, "cargo") {}

namespace fs = std::filesystem;

// Delegates so that kind and program name are set in one place. The folder is worked out once,
// here; later changes to the environment do not reach usageHints, which reads the stored value.
CargoAdapter::CargoAdapter(const Context& context) : CargoAdapter() {
    cargoHome_ = cargoHome(context.environment, context.homeDirectory);
}

fs::path CargoAdapter::cargoHome(const Environment& environment, const fs::path& home) {
    // Set counts, even when empty: Cargo's own rule, and the one the usage hints must agree with.
    if (auto value = environment.get("CARGO_HOME")) return fs::path(*value);
    return home / ".cargo";
}

// Works as a small state machine over the listing: a header line opens a new crate, and the
// indented lines after it add executables to the crate opened last. The order of lines therefore
// matters, and an indented line before the first header is dropped.
std::vector<ManagedPackage> CargoAdapter::parse(const std::string& text) {
    // For example, "foo v1.2.0 (/src/foo):" gives name "foo", version "1.2.0" and source
    // "/src/foo". Without the parentheses the source group does not take part, and the closing
    // colon is required in both forms.
    static const Regex crateLine(R"(^(?<name>\S+) v(?<version>[^\s:]+)(?: \((?<source>[^)]*)\))?:$)");
    std::vector<ManagedPackage> crates;
    for (const auto& line : text::splitLines(text)) {
        if (line.empty()) continue;
        if (auto match = crateLine.firstMatch(line)) {
            std::map<std::string, std::string> metadata;
            // The key stays absent for a crate without a source. sourceOf reads that absence as
            // "from the registry", so nothing else may be stored here as a placeholder.
            if (auto source = match->named("source")) metadata["spec"] = *source;
            crates.emplace_back(ManagerKind::cargo, *match->named("name"), std::nullopt, *match->named("version"),
                                std::nullopt, false, ManagedPackage::PinState::unpinned,
                                ManagedPackage::InstallReason::explicit_, std::vector<std::string>{}, std::nullopt,
                                std::nullopt, std::nullopt, false, std::move(metadata));
        } else if (line.front() == ' ' && !crates.empty()) {
            std::string executable = text::trimmed(line);
            auto& metadata = crates.back().metadata;
            // Executables collect in one string: the lines "    rg" and "    rga" become "rg,
            // rga". usageHintsIn splits at the same ", ", so the separator has to change in both
            // places together.
            auto apps = metadata.find("apps");
            if (apps == metadata.end())
                metadata["apps"] = executable;
            else
                apps->second += ", " + executable;
        }
    }
    return crates;
}

// Commands come from the metadata alone, while file paths need the folder too. With an empty
// cargoHome the commands are still filled in, and executables and size paths stay empty. No path
// is checked for existence here.
UsageHints CargoAdapter::usageHintsIn(const ManagedPackage& package, const std::optional<fs::path>& cargoHome) {
    UsageHints hints;
    auto apps = package.metadata.find("apps");
    if (apps == package.metadata.end()) return hints;
    hints.commands = text::split(apps->second, ", ", true);
    if (cargoHome) {
        for (const auto& command : hints.commands) hints.executables.push_back(*cargoHome / "bin" / command);
        hints.sizePaths = hints.executables;
    }
    return hints;
}

// Only exit code 0 is accepted. The package options of the context play no part, as Cargo's
// listing has no newest version to offer.
std::vector<ManagedPackage> CargoAdapter::scan(const ManagerContext& context) const {
    return parse(context.run({"install", "--list"}, {0}, {}).stdoutString());
}

namespace {

// Where a crate installed from outside the registry came from, as `cargo install --list` names it: a Git
// address (with "#<commit>", and possibly "?branch=…" or "?tag=…") or an absolute folder. The registry's
// own crates have no source.
struct CrateSource {
    // A source of kind "other" is one that no install command can be built for; its location keeps
    // the recorded text unchanged so that messages can show it.
    enum class Kind { registry, git, path, other };
    Kind kind = Kind::registry;
    std::string location;
    // For a Git source: "--branch"/"--tag"/"--rev" and its value, when the crate was installed from one.
    std::optional<std::pair<Option, Operand>> reference;
};

// "--git <address> [--branch|--tag|--rev <value>]" or "--path <folder>", for a Git or a folder source.
void addSource(CommandArguments& arguments, const CrateSource& source) {
    // Registry and "other" sources add nothing, which leaves a plain install by name. For "other"
    // that would fetch the registry's crate instead, so reinstallArguments returns early for that
    // kind and updateBlockReason gives a reason against updating.
    if (source.kind == CrateSource::Kind::git) {
        arguments.add({"--git", Operand::address(source.location)});
        if (source.reference) arguments.add({source.reference->first, source.reference->second});
    } else if (source.kind == CrateSource::Kind::path) {
        arguments.add({"--path", Operand::path(source.location)});
    }
}

// "%2F" and the like decoded; nothing for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // The length test has to come first, since it keeps the two look-aheads inside the text:
        // for "a%2" the escape starts at 1, 1 + 2 reaches the size 3, and the result is nothing.
        // The casts are needed because std::isxdigit is undefined for negative char values.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // Both characters are known to be hex digits by now, so std::stoi cannot throw. "%2F"
        // gives 47, which is "/".
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        // Skips the two digits; the loop's own increment then passes the percent sign.
        i += 2;
    }
    return out;
}

// Classifies the recorded source in steps, and whatever fails a step ends as "other" with its full
// text. For example, a Git address ending in "?branch=feature%2Fx#1a2b" loses "#1a2b", yields the
// reference "--branch" with "feature/x", and is returned without its query.
CrateSource sourceOf(const ManagedPackage& package) {
    auto spec = package.metadata.find("spec");
    // The default CrateSource is the registry with an empty location.
    if (spec == package.metadata.end() || spec->second.empty()) return {};
    const std::string& text = spec->second;
    if (text.front() == '/') return {CrateSource::Kind::path, text};
    std::string address = text;
    // The prefix is removed before the scheme test, so an address with "git+" and one without it
    // are treated alike.
    if (text::startsWith(address, "git+")) address = address.substr(4);
    bool remote = text::startsWith(address, "https://") || text::startsWith(address, "http://") ||
                  text::startsWith(address, "ssh://") || text::startsWith(address, "git://");
    if (!remote) return {CrateSource::Kind::other, text};
    // The commit is what was built; an update takes the newest one of the same repository, on the branch, tag
    // or revision the crate was installed from.
    address = address.substr(0, address.find('#'));
    std::optional<std::pair<Option, Operand>> reference;
    // The fragment is already gone here, so the commit cannot end up as part of a branch or tag
    // value.
    if (auto query = address.find('?'); query != std::string::npos) {
        std::string_view rest = std::string_view(address).substr(query + 1);
        static constexpr std::pair<std::string_view, Option> keys[] = {
            {"branch=", Option("--branch")}, {"tag=", Option("--tag")}, {"rev=", Option("--rev")}};
        for (const auto& [prefix, flag] : keys) {
            if (!text::startsWith(rest, prefix)) continue;
            auto value = percentDecoded(rest.substr(prefix.size()));
            // A value that could read as an option or holds control characters is not handed on.
            std::optional<Operand> operand = value ? Operand::tryName(*value) : std::nullopt;
            // Giving up on the whole source is deliberate: dropping just the reference would
            // install from the repository's default branch, which is not what the crate was built
            // from.
            if (!operand) return {CrateSource::Kind::other, text};
            reference.emplace(flag, *operand);
        }
        // The query is cut off only after the loop, because `rest` is a view into `address` and
        // would dangle or show changed text once it is reassigned.
        address = address.substr(0, query);
    }
    // Checked here so that an unusable address turns into a source with a block reason before
    // addSource builds an operand from it.
    if (!Operand::tryAddress(address)) return {CrateSource::Kind::other, text};
    return {CrateSource::Kind::git, address, reference};
}

} // namespace

// Returns one command per crate, in the order given, because each crate may need its own source
// options. `cargo install` applies "--git" or "--path" to the whole command, so crates of
// different origin cannot share one.
std::vector<CommandArguments> CargoAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // A crate installed from a Git repository or a folder is installed again from there: the registry's
    // crate of the same name is another program.
    std::vector<CommandArguments> lists;
    for (const auto& package : packages) {
        CommandArguments arguments{"install"};
        addSource(arguments, sourceOf(package));
        arguments.add({"--", Operand::name(package.identifier())});
        lists.push_back(std::move(arguments));
    }
    return lists;
}

CommandArguments CargoAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--", Operand::name(package.identifier())};
}

// With an exact version the result is, for example, `install --version 1.2.0 -- ripgrep`. An entry
// without a version falls back to the plain install even when exactVersion is set.
CommandArguments CargoAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    // Options go before "--", so the version moves in front of the crate name.
    if (exactVersion && entry.version)
        return {"install", "--version", Operand::version(*entry.version), "--", Operand::name(entry.identifier)};
    return {"install", "--", Operand::name(entry.identifier)};
}

std::optional<ToolUpdate> CargoAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{"rustup", {"update"}, PrivilegeRequirement::none};
}

// Asks rustup, not Cargo, as toolUpdate also goes through rustup. No runner, no rustup on the
// search path, an unexpected exit code or a thrown error all end in "unknown", so this look-up
// cannot make its caller fail.
std::optional<std::string> CargoAdapter::latestToolVersion(const ManagerContext& context) const {
    try {
        if (!context.runner) return std::nullopt;
        ExecutableLocator locator(context.runner->environment, std::vector<std::string>{});
        auto rustup = locator.locate("rustup");
        if (!rustup) return std::nullopt;
        ProcessResult result =
            context.runner->run(*rustup, {"check"}, ProcessRunner::Duration(60), {0, 100}, {}, context.stop);
        return ToolReleases::parseRustupCheck(result.stdoutString());
    } catch (...) {
        return std::nullopt;
    }
}

// The source is judged before the name, so a crate with both problems reports its source.
// Registry, Git and folder sources pass on to the name check.
std::optional<std::string> CargoAdapter::updateBlockReason(const ManagedPackage& package) const {
    CrateSource source = sourceOf(package);
    if (source.kind == CrateSource::Kind::other) {
        std::string shown = text::forTerminal(source.location);
        return tr("installed from " + shown + " – Brindlewick cannot update it from there",
                  "installiert aus " + shown + " – Brindlewick kann es von dort nicht aktualisieren");
    }
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> CargoAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

// The executable's own path is not used: crates land in Cargo's home folder, wherever the cargo
// program itself lies.
UsageHints CargoAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    return usageHintsIn(package, cargoHome_);
}

// "--force" is needed because Cargo otherwise leaves an already installed, current crate alone.
// Only a registry crate is pinned to its installed version; a Git or folder source is built in the
// state it has now, so its version may change.
std::optional<CommandArguments> CargoAdapter::reinstallArguments(const ManagedPackage& package) const {
    CrateSource source = sourceOf(package);
    if (source.kind == CrateSource::Kind::other) return std::nullopt;
    CommandArguments arguments{"install", "--force"};
    if (source.kind == CrateSource::Kind::registry)
        arguments.add({"--version", Operand::version(package.installedVersion)});
    addSource(arguments, source);
    arguments.add({"--", Operand::name(package.identifier())});
    return arguments;
}

// Unlike reinstallArguments, which returns nothing for a source it cannot use, this throws with a
// message for the user. It refuses Git and folder crates as well as "other" ones.
std::optional<CommandArguments> CargoAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                     const std::string& version) const {
    CrateSource source = sourceOf(package);
    if (source.kind != CrateSource::Kind::registry) {
        std::string shown = text::forTerminal(source.location);
        throw LocalizedError("installed from " + shown + " – only crates of the registry can switch versions",
                             "installiert aus " + shown + " – nur Crates der Registry können die Version wechseln");
    }
    return PackageManagerAdapter::switchVersionArguments(package, version);
}

// ---- search ----

std::string CargoAdapter::crateURL(const std::string& name) {
    return "https://crates.io/crates/" + text::percentEncoded(name);
}

std::vector<SearchResult> CargoAdapter::parseSearch(const std::string& output) {
    // Accepts a line such as `ripgrep = "14.1.0"    # description`, with the description optional.
    // Cargo's closing remark about further matches does not have this shape and falls through.
    static const Regex line(R"re(^(?<name>[A-Za-z0-9_-]+)\s*=\s*"(?<version>[^"]+)"\s*(?:#\s*(?<description>.*))?$)re");
    std::vector<SearchResult> hits;
    for (const auto& text : text::splitLines(output)) {
        auto match = line.firstMatch(text);
        if (!match) continue;
        std::string name = *match->named("name");
        std::optional<std::string> description;
        if (auto group = match->named("description"))
            description = SearchSupport::nonEmpty(text::trimmedBlanks(*group));
        hits.emplace_back(ManagerKind::cargo, name, std::nullopt, match->named("version"), description, crateURL(name));
    }
    return hits;
}

std::vector<SearchResult> CargoAdapter::search(const std::string& query, int limit,
                                               const ManagerContext& context) const {
    // The limit is clamped while still signed: -5 becomes 0 and 250 becomes 100. Casting first
    // would turn a negative limit into a huge number.
    Operand count = Operand::number(static_cast<unsigned>(std::clamp(limit, 0, 100)));
    CommandArguments arguments{"search", "--limit", count, "--color", "never"};
    arguments.addQuery(Term::checked(query));
    return parseSearch(context.run(arguments, {0}, {}).stdoutString());
}

// ---- versions (crates registry) ----

VersionCatalog CargoAdapter::versions(const std::string& identifier, const ManagedPackage*,
                                      const ManagerContext& context) const {
    // The host label is taken from the address actually asked, so both the "not found" result and
    // decoding errors name that host even when it is not the default one.
    std::string base = RegistryLookup::baseAddress(context.context, "crates", "https://crates.io");
    std::string host = WebAddress::hostLabel(base);
    auto body = HTTPClient::get(base + "/api/v1/crates/" + text::percentEncoded(identifier) + "/versions",
                                RegistryLookup::timeout, {}, context.stop);
    if (!body) return CatalogSupport::notFoundOn(host);
    return parseVersions(*body, host);
}

VersionCatalog CargoAdapter::parseVersions(std::string_view data, const std::string& host) {
    using CatalogSupport::isoDate;
    using CatalogSupport::newestWhere;
    // A missing list and one of the wrong type are reported as different errors. Only an actual
    // array, which may be empty, gives a catalog.
    VersionCatalog catalog = ParseSupport::decode(data, host + " versions", [](const json& document) {
        const json* versions = ParseSupport::field(document, "versions");
        if (!versions) throw DecodingError::missingKey("versions");
        if (!versions->is_array()) throw DecodingError::wrongType("versions");
        VersionCatalog read;
        for (const json& entry : *versions) {
            auto number = ParseSupport::required<std::string>(entry, "num");
            auto created = ParseSupport::optional<std::string>(entry, "createdAt");
            bool yanked = ParseSupport::optional<bool>(entry, "yanked").value_or(false);
            read.versions.emplace_back(number, isoDate(created), false, false, std::nullopt, yanked);
        }
        return read;
    });
    // Yanked versions stay in the list with their mark but cannot become the latest, since Cargo
    // does not pick them for a new install.
    catalog.latest = newestWhere(catalog.versions, [](const auto& v) { return !v.isPrerelease && !v.isYanked; });
    return catalog;
}

// ---- details ----

std::vector<DetailSection> CargoAdapter::nativeDetails(const ManagedPackage& package,
                                                       const ManagerContext& context) const {
    // Takes the folder from the context passed in, not from the stored cargoHome_, so it also
    // works for an adapter built without a context. The rule for CARGO_HOME is the same as in
    // cargoHome and must stay in step with it.
    if (!context.context) return {};
    const Context& outside = *context.context;
    fs::path home = outside.environment.has("CARGO_HOME") ? fs::path(*outside.environment.get("CARGO_HOME"))
                                                          : outside.homeDirectory / ".cargo";
    fs::path file = home / ".crates2.json";
    // Keys in this file begin with the crate name, a space and the version. The trailing space
    // stops "cargo-edit" from matching a key of "cargo-edit-extra".
    std::string prefix = package.identifier() + " ";
    return DetailSections::jsonSection("Cargo", file.string(), DetailSections::readFile(file),
                                       [prefix](const json& value) -> std::optional<json> {
                                           // An unexpected shape gives no value instead of an
                                           // error. The first matching key is returned as an
                                           // object of its own, so the section still shows the
                                           // version and source held in the key.
                                           if (!value.is_object()) return std::nullopt;
                                           auto installs = value.find("installs");
                                           if (installs == value.end() || !installs->is_object()) return std::nullopt;
                                           for (auto it = installs->begin(); it != installs->end(); ++it)
                                               if (text::startsWith(it.key(), prefix))
                                                   return json{{it.key(), it.value()}};
                                           return std::nullopt;
                                       });
}

} // namespace brindlewick
