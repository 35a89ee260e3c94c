#include "core/actions/PackfileService.hpp"

#include "core/platform/HostFacts.hpp"
#include "core/process/CommandArguments.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

#include "core/actions/Brewfile.hpp"
#include "core/adapters/ecosystems/DenoAdapter.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

PackfileError PackfileError::unreadable(const std::string& english, const std::string& german) {
    return {Kind::unreadable, "The packfile could not be read: " + english,
            "Die Packdatei konnte nicht gelesen werden: " + german};
}

PackfileError PackfileError::unsupportedVersion(std::int64_t version) {
    std::string number = std::to_string(version);
    return {Kind::unsupportedVersion,
            "Packfile schema version " + number + " is not supported by this version of Brindlewick.",
            "Packdatei-Schemaversion " + number + " wird von dieser Brindlewick-Version nicht unterstützt."};
}

PackfileError PackfileError::wrongFormat() {
    return {Kind::wrongFormat, "This is not a Brindlewick packfile.", "Das ist keine Brindlewick-Packdatei."};
}

namespace {

// A packfile's JSON read in one pass. Each element of the top-level "packages" array is decoded into an
// entry as soon as it ends and is not kept as JSON: a packfile of a million entries then takes the memory of
// its entries, not that of a whole document tree besides them. Everything else becomes the document, and an
// element that does not decode as an entry stays in it, where decoding the whole fails on it.
class StreamedPackfile final : public nlohmann::json_sax<json> {
  public:
    json document;
    std::vector<Packfile::Entry> entries;
    std::optional<std::size_t> errorByte;

    bool null() override { return value(nullptr); }
    bool boolean(bool flag) override { return value(flag); }
    bool number_integer(number_integer_t number) override { return value(number); }
    bool number_unsigned(number_unsigned_t number) override { return value(number); }
    bool number_float(number_float_t number, const string_t&) override { return value(number); }
    bool string(string_t& text) override { return value(std::move(text)); }
    bool binary(binary_t& bytes) override { return value(json::binary(std::move(bytes))); }
    bool start_object(std::size_t) override {
        stack_.push_back(place(json::object()));
        return true;
    }
    bool key(string_t& name) override {
        slot_ = &(*stack_.back())[name];
        atPackages_ = stack_.size() == 1 && name == "packages";
        // A later "packages" replaces an earlier one, as it does in a document.
        if (atPackages_) entries.clear();
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        if (!stack_.empty() && stack_.back() == packages_) {
            auto& elements = packages_->get_ref<json::array_t&>();
            try {
                entries.push_back(elements.back().get<Packfile::Entry>());
                elements.pop_back();
            } catch (const std::exception&) {
                // Kept: the packfile is then of the wrong format.
            }
        }
        return true;
    }
    bool start_array(std::size_t) override {
        bool packages = atPackages_;
        json* array = place(json::array());
        if (packages) packages_ = array;
        stack_.push_back(array);
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        errorByte = position;
        return false;
    }

  private:
    // Where a value goes: the document, the end of the open array, or the open object's last key. Open
    // containers are reached through pointers that stay valid: an array only grows after its open element
    // ended, and object members never move.
    json* place(json&& item) {
        atPackages_ = false;
        if (stack_.empty()) {
            document = std::move(item);
            return &document;
        }
        json& open = *stack_.back();
        if (open.is_array()) {
            open.push_back(std::move(item));
            return &open.back();
        }
        *slot_ = std::move(item);
        return slot_;
    }
    bool value(json&& item) {
        place(std::move(item));
        return true;
    }

    std::vector<json*> stack_;
    json* slot_ = nullptr;
    json* packages_ = nullptr;
    bool atPackages_ = false;
};

// At least as many entries as the bytes can hold: each is an object, so opens with a "{", and has its required
// members. The entries' vector is made this large at once: grown as it fills, it would hold a large packfile's
// entries twice while it moves them, besides the bytes. Room reserved and never filled costs address space
// only, no memory.
std::size_t mostEntries(std::string_view bytes) {
    constexpr std::string_view smallestEntry = R"({"manager":"go","identifier":"","name":""})";
    auto objects = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '{'));
    return std::min(objects, bytes.size() / smallestEntry.size());
}

// The document and its streamed entries when the bytes are a JSON object or array; nothing when they are not
// JSON at all (a bare value counts as not JSON), with the reason in both languages.
std::optional<StreamedPackfile> jsonDocument(std::string_view bytes, std::pair<std::string, std::string>& reason) {
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        reason = {"the file is empty", "die Datei ist leer"};
        return std::nullopt;
    }
    StreamedPackfile streamed;
    streamed.entries.reserve(mostEntries(bytes));
    bool read = false;
    try {
        read = json::sax_parse(bytes.begin(), bytes.end(), &streamed);
    } catch (const json::exception&) {
        read = false;
    }
    if (read && (streamed.document.is_object() || streamed.document.is_array())) return streamed;
    if (read || !streamed.errorByte) {
        reason = {"no JSON object", "kein JSON-Objekt"};
    } else {
        std::string at = std::to_string(*streamed.errorByte);
        reason = {"no valid JSON (at byte " + at + ")", "kein gültiges JSON (bei Byte " + at + ")"};
    }
    return std::nullopt;
}

// Takes the entries that fail entryProblem out of `entries`, in place (a large packfile is not copied), and
// lists each in `rejected` with its reason and, when asked, its ID in `refused`.
void takeOutRefused(std::vector<Packfile::Entry>& entries, std::vector<ActionSummary::Skipped>& rejected,
                    std::set<std::string>* refused) {
    auto kept = entries.begin();
    for (auto& entry : entries) {
        if (auto problem = PackfileService::entryProblem(entry)) {
            rejected.push_back(ActionSummary::Skipped{text::withInvisiblesEscaped(entry.id()), *problem, std::nullopt});
            if (refused) refused->insert(entry.id());
        } else {
            if (&*kept != &entry) *kept = std::move(entry);
            ++kept;
        }
    }
    entries.erase(kept, entries.end());
}

// The decoded packfile; with `rejected` the entries that fail entryProblem are moved there.
Packfile checked(StreamedPackfile&& streamed, std::vector<ActionSummary::Skipped>* rejected) {
    std::optional<Packfile> packfile;
    try {
        packfile.emplace(streamed.document.get<Packfile>());
    } catch (const std::exception&) {
        throw PackfileError::wrongFormat();
    }
    // The whole decoded, so no element was left in its packages: the streamed entries are all of them.
    packfile->packages = std::move(streamed.entries);
    streamed.document = json();
    if (packfile->format != Packfile::formatIdentifier) throw PackfileError::wrongFormat();
    if (packfile->schemaVersion >= 3) throw PackfileError::unsupportedVersion(packfile->schemaVersion);
    if (!rejected) return std::move(*packfile);
    std::set<std::string> refused;
    takeOutRefused(packfile->packages, *rejected, &refused);
    // A pin of a refused entry is not taken over either; nor is one whose ID the store would not take from
    // the command line, which is named with its reason.
    std::erase_if(packfile->pins, [&refused, rejected](const std::string& id) {
        if (refused.count(id)) return true;
        auto split = PackfileService::splitID(id);
        if (split && Operand::isStorableIdentifier(split->second)) return false;
        std::string text = text::withInvisiblesEscaped(id);
        rejected->push_back(ActionSummary::Skipped{text,
                                                   tr("the pin of “" + text + "” is not a valid package ID",
                                                      "der Pin von „" + text + "“ ist keine gültige Paket-ID"),
                                                   std::nullopt});
        return true;
    });
    return std::move(*packfile);
}

std::string readPackfileBytes(const fs::path& file) {
    std::error_code error;
    if (fs::is_directory(file, error)) throw PackfileError::unreadable(std::strerror(EISDIR), std::strerror(EISDIR));
    try {
        return readFile(file, FileLimit::document);
    } catch (const FileError& failure) {
        throw PackfileError::unreadable(failure.english(), failure.german());
    }
}

const Regex& homebrewName() {
    // <name> or <user>/<tap>/<name>; anything else (a URL, a path, a formula file) is not installed.
    static const Regex pattern(
        R"(([A-Za-z0-9][A-Za-z0-9_-]*/[A-Za-z0-9][A-Za-z0-9_.-]*/)?[A-Za-z0-9][A-Za-z0-9@+._-]*)");
    return pattern;
}

const Regex& npmName() {
    static const Regex pattern(R"((@[A-Za-z0-9][A-Za-z0-9._~-]*/)?[A-Za-z0-9][A-Za-z0-9._~-]*)");
    return pattern;
}

// A version, range or dist-tag of the registry; ":", "/", "#" and "\" would name a URL, a path, a Git host
// or an alias instead.
const Regex& npmVersion() {
    static const Regex pattern(R"([A-Za-z0-9.+~^<>=*| _-]*)");
    return pattern;
}

bool hasControlCharacters(std::string_view value) {
    return !value.empty() && !ManagerArguments::isSafeOperand(std::string("x") + std::string(value));
}

} // namespace

Packfile PackfileService::decode(std::string_view bytes, std::vector<ActionSummary::Skipped>& rejected) {
    std::pair<std::string, std::string> reason;
    auto document = jsonDocument(bytes, reason);
    if (!document) throw PackfileError::unreadable(reason.first, reason.second);
    return checked(std::move(*document), &rejected);
}

Packfile PackfileService::load(const fs::path& file, std::vector<ActionSummary::Skipped>& rejected) {
    return decode(readPackfileBytes(file), rejected);
}

Packfile PackfileService::decode(std::string_view bytes) {
    std::pair<std::string, std::string> reason;
    auto document = jsonDocument(bytes, reason);
    if (!document) throw PackfileError::unreadable(reason.first, reason.second);
    return checked(std::move(*document), nullptr);
}

Packfile PackfileService::load(const fs::path& file) { return decode(readPackfileBytes(file)); }

PackfileService::Source PackfileService::loadAny(const fs::path& file) {
    std::string bytes = readPackfileBytes(file);
    std::vector<ActionSummary::Skipped> rejected;
    std::pair<std::string, std::string> reason;
    auto document = jsonDocument(bytes, reason);
    if (!document && Brewfile::looksLikeBrewfile(bytes)) {
        Brewfile::Parsed parsed = Brewfile::parse(text::validUTF8(bytes));
        Packfile packfile = Brewfile::packfile(parsed, std::chrono::system_clock::now());
        // A Brewfile's entries pass the same checks as a packfile's (a tap line's formula must be a name).
        takeOutRefused(packfile.packages, rejected, nullptr);
        return Source{std::move(packfile), std::move(parsed.ignored), std::move(rejected)};
    }
    if (!document) throw PackfileError::unreadable(reason.first, reason.second);
    Packfile packfile = checked(std::move(*document), &rejected);
    return Source{std::move(packfile), std::nullopt, std::move(rejected)};
}

std::optional<std::string> PackfileService::entryProblem(const Packfile::Entry& entry) {
    if (auto reason = ManagerArguments::unsafeOperandReason(entry.identifier)) return reason;
    // Every field that can reach a manager's command is checked here, and again where it becomes an operand:
    // each piece of a composite identifier, the name (some managers install by it) and the spec.
    for (const std::string* field : {&entry.identifier, &entry.name}) {
        if (!Operand::isAcceptableIdentifier(*field)) {
            std::string text = text::withInvisiblesEscaped(*field);
            return tr("“" + text + "” is not a valid package name", "„" + text + "“ ist kein gültiger Paketname");
        }
    }
    // A Deno program's spec is a whole `deno install` line (its flags, then the module): held to Deno's own
    // rule for specs; every other manager's spec is one name.
    if (entry.spec && entry.manager == ManagerKind::deno) {
        if (auto reason = DenoAdapter::foreignSpecReason(*entry.spec, entry.identifier)) return reason;
    } else if (entry.spec && !Operand::isAcceptableIdentifier(*entry.spec)) {
        std::string text = text::withInvisiblesEscaped(*entry.spec);
        return tr("“" + text + "” is not a valid package name", "„" + text + "“ ist kein gültiger Paketname");
    }
    const std::string id = text::withInvisiblesEscaped(entry.identifier);
    if (entry.version &&
        (text::startsWith(*entry.version, "-") || hasControlCharacters(*entry.version) ||
         (entry.manager != ManagerKind::npm && !entry.version->empty() && !Operand::tryVersion(*entry.version)))) {
        std::string version = text::withInvisiblesEscaped(*entry.version);
        return tr("“" + version + "” is not a valid version", "„" + version + "“ ist keine gültige Version");
    }
    switch (entry.manager) {
    case ManagerKind::brew:
    case ManagerKind::cask:
        if (!homebrewName().fullMatch(entry.identifier) || text::contains(entry.identifier, "/../") ||
            text::contains(entry.identifier, "/./"))
            return tr("“" + id + "” is not a Homebrew name (<name> or <user>/<tap>/<name>)",
                      "„" + id + "“ ist kein Homebrew-Name (<Name> oder <Benutzer>/<Tap>/<Name>)");
        break;
    case ManagerKind::npm: {
        if (!npmName().fullMatch(entry.identifier))
            return tr("“" + id + "” is not an npm package name", "„" + id + "“ ist kein npm-Paketname");
        if (entry.version && !npmVersion().fullMatch(*entry.version)) {
            std::string version = text::withInvisiblesEscaped(*entry.version);
            return tr("“" + version + "” is not an npm version – only versions from the registry are installed",
                      "„" + version + "“ ist keine npm-Version – nur Versionen aus der Registry werden installiert");
        }
        if (entry.spec) {
            const std::string& spec = *entry.spec;
            bool registrySpec =
                spec == entry.identifier || (text::startsWith(spec, entry.identifier + "@") &&
                                             npmVersion().fullMatch(spec.substr(entry.identifier.size() + 1)));
            if (!registrySpec) {
                std::string text = text::withInvisiblesEscaped(spec);
                return tr("“" + text + "” is not an npm spec of the registry package “" + id + "”",
                          "„" + text + "“ ist keine npm-Angabe des Registry-Pakets „" + id + "“");
            }
        }
        break;
    }
    case ManagerKind::port:
    case ManagerKind::pnpm:
    case ManagerKind::yarn:
    case ManagerKind::bun:
    case ManagerKind::deno:
    case ManagerKind::pip:
    case ManagerKind::pipx:
    case ManagerKind::uv:
    case ManagerKind::gem:
    case ManagerKind::cargo:
    case ManagerKind::go:
    case ManagerKind::composer:
    case ManagerKind::dotnet:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::vscode:
    case ManagerKind::gh:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        break;
    }
    // A path or an address is no package name: the run would refuse it, so the plan does not take it either.
    if (Operand::isPathLike(entry.identifier))
        return tr("“" + id + "” is not a valid package name", "„" + id + "“ ist kein gültiger Paketname");
    return std::nullopt;
}

std::string PackfileService::installText(const Packfile::Entry& entry) {
    std::string result = text::withInvisiblesEscaped(entry.identifier);
    if (entry.spec && *entry.spec != entry.identifier) result += " (" + text::withInvisiblesEscaped(*entry.spec) + ")";
    return result;
}

std::optional<std::pair<ManagerKind, std::string>> PackfileService::splitID(const std::string& id) {
    std::size_t start = 0;
    // Empty pieces are dropped: leading colons do not count as a split.
    while (start < id.size() && id[start] == ':') ++start;
    std::size_t colon = id.find(':', start);
    if (colon == std::string::npos) return std::nullopt;
    std::string manager = id.substr(start, colon - start);
    std::string rest = id.substr(colon + 1);
    if (start > 0 || rest.empty()) return std::nullopt;
    auto kind = ManagerKinds::fromRawValue(manager);
    if (!kind) return std::nullopt;
    return std::make_pair(*kind, rest);
}

Packfile PackfileService::makePackfile(const ScanReport& report, const std::vector<std::string>& pins,
                                       const LibraryData& library, const std::optional<std::string>& profile, Date now,
                                       std::vector<ActionSummary::Skipped>* refused) {
    std::optional<std::set<std::string>> members;
    if (profile) {
        auto chosen = library.profile(*profile);
        if (!chosen) throw LibraryError::noSuchProfile(*profile);
        members.emplace(chosen->packages.begin(), chosen->packages.end());
    }
    auto isSource = [](ManagerKind kind) { return !ManagerKinds::isPackageManager(kind); };

    std::vector<Packfile::Entry> entries;
    std::set<std::string> exported;
    for (const auto& package : report.packages) {
        if (members && !members->count(package.id())) continue;
        if (isSource(package.manager())) continue;
        if (package.installReason == ManagedPackage::InstallReason::dependency) continue;
        if (package.manager() == ManagerKind::pip && package.metadataEntry("installer") == "brew") continue;
        if (package.metadataEntry("systemRuby") == "true") continue;
        Packfile::Entry entry{package.manager(), package.identifier(), package.name, package.installedVersion,
                              package.metadataEntry("spec")};
        if (auto problem = entryProblem(entry)) {
            if (refused)
                refused->push_back(
                    ActionSummary::Skipped{text::withInvisiblesEscaped(entry.id()), *problem, std::nullopt});
            continue;
        }
        exported.insert(entry.id());
        entries.push_back(std::move(entry));
    }
    if (members) {
        std::vector<std::string> sorted(members->begin(), members->end());
        for (const auto& id : sorted) {
            if (exported.count(id)) continue;
            auto split = splitID(id);
            if (!split || isSource(split->first)) continue;
            Packfile::Entry entry{split->first, split->second, split->second, std::nullopt, std::nullopt};
            exported.insert(entry.id());
            entries.push_back(std::move(entry));
        }
    }

    std::map<std::string, std::string> notes;
    for (const auto& note : library.notes)
        if (exported.count(note.packageId)) notes.emplace(note.packageId, note.text);

    std::vector<Packfile::ProfileEntry> profiles;
    for (const auto& candidate : library.profiles) {
        if (profile && !LibraryData::namesMatch(candidate.name, *profile)) continue;
        Packfile::ProfileEntry entry{candidate.name, candidate.description, {}};
        for (const auto& id : candidate.packages) {
            auto split = splitID(id);
            if (split && !isSource(split->first)) entry.packages.push_back(id);
        }
        profiles.push_back(std::move(entry));
    }

    std::vector<std::string> keptPins;
    for (const auto& pin : pins)
        if (!profile || exported.count(pin)) keptPins.push_back(pin);
    std::sort(keptPins.begin(), keptPins.end());

    std::optional<std::map<std::string, std::string>> notesField;
    if (!notes.empty()) notesField = std::move(notes);
    std::optional<std::vector<Packfile::ProfileEntry>> profilesField;
    if (!profiles.empty()) profilesField = std::move(profiles);
    return Packfile(dates::wholeSeconds(now), platform::currentHost(), std::move(entries), std::move(keptPins),
                    std::move(notesField), std::move(profilesField));
}

namespace {

// Puts the elements in the given order (order[i] is the index of the element that goes to place i) by
// following each cycle of the permutation, in place: a large list is never held twice.
void reorder(std::vector<Packfile::Entry>& elements, std::vector<std::size_t> order) {
    const std::size_t done = order.size();
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == done) continue;
        Packfile::Entry held = std::move(elements[start]);
        std::size_t place = start;
        for (;;) {
            std::size_t from = order[place];
            order[place] = done;
            if (from == start) {
                elements[place] = std::move(held);
                break;
            }
            elements[place] = std::move(elements[from]);
            place = from;
        }
    }
}

// planImport made in the place of `entries`, the packfile's packages or a copy of them.
ImportPlan planFrom(std::vector<Packfile::Entry> entries, const Packfile& packfile, const ScanReport& report,
                    const std::string& source, const std::optional<std::set<ManagerKind>>& managers,
                    const std::optional<std::string>& profile) {
    std::set<std::string> installedKeys;
    for (const auto& package : report.packages)
        for (auto& key : PackfileService::matchKeys(package)) installedKeys.insert(std::move(key));

    std::optional<std::set<std::string>> members;
    if (profile) {
        const Packfile::ProfileEntry* chosen = nullptr;
        if (packfile.profiles)
            for (const auto& candidate : *packfile.profiles)
                if (LibraryData::namesMatch(candidate.name, *profile)) {
                    chosen = &candidate;
                    break;
                }
        if (!chosen) throw LibraryError::noSuchProfile(*profile);
        members.emplace(chosen->packages.begin(), chosen->packages.end());
    }

    ImportPlan plan;
    plan.source = source;
    plan.profile = profile;
    std::erase_if(entries, [&](const Packfile::Entry& entry) {
        return (managers && !managers->count(entry.manager)) || (members && !members->count(entry.id()));
    });
    auto selected = static_cast<std::int64_t>(entries.size());
    std::erase_if(entries, [&installedKeys](const Packfile::Entry& entry) {
        for (const auto& key : PackfileService::matchKeys(entry.manager, entry.identifier, entry.name))
            if (installedKeys.count(key)) return true;
        return false;
    });
    plan.toInstall = std::move(entries);
    plan.alreadyInstalled = selected - static_cast<std::int64_t>(plan.toInstall.size());

    std::set<ManagerKind> available;
    for (const auto& status : report.managers)
        if (status.available) available.insert(status.kind);
    std::set<ManagerKind> missing;
    for (const auto& entry : plan.toInstall)
        if (!available.count(entry.manager)) missing.insert(entry.manager);
    plan.missingManagers.assign(missing.begin(), missing.end());
    std::sort(plan.missingManagers.begin(), plan.missingManagers.end(),
              [](ManagerKind a, ManagerKind b) { return ManagerKinds::position(a) < ManagerKinds::position(b); });

    // Each entry's key is made once, and the sort moves indices: sorting the entries themselves would take a
    // buffer of half of them.
    std::vector<std::pair<int, std::string>> keys;
    keys.reserve(plan.toInstall.size());
    for (const auto& entry : plan.toInstall)
        keys.emplace_back(ManagerKinds::position(entry.manager), text::lowercased(entry.name));
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    keys = {};
    reorder(plan.toInstall, std::move(order));

    for (const auto& pin : packfile.pins)
        if (!members || members->count(pin)) plan.pins.push_back(pin);
    return plan;
}

} // namespace

ImportPlan PackfileService::planImport(const Packfile& packfile, const ScanReport& report, const std::string& source,
                                       const std::optional<std::set<ManagerKind>>& managers,
                                       const std::optional<std::string>& profile) {
    return planFrom(packfile.packages, packfile, report, source, managers, profile);
}

ImportPlan PackfileService::planImportTakingEntries(Packfile& packfile, const ScanReport& report,
                                                    const std::string& source,
                                                    const std::optional<std::set<ManagerKind>>& managers,
                                                    const std::optional<std::string>& profile) {
    std::vector<Packfile::Entry> entries = std::move(packfile.packages);
    packfile.packages.clear();
    return planFrom(std::move(entries), packfile, report, source, managers, profile);
}

namespace {

// The last "/"-component of a name (empty components dropped); the name itself when none remains.
std::string lastComponent(const std::string& name) {
    auto components = text::split(name, "/", true);
    return components.empty() ? name : components.back();
}

// A Python requirement's project name as PEP 503 normalises it: what comes before its extras ("[socks]"), a
// version specifier ("==2.31", ">=2", "~=1.0", "!=3"), a marker (";") or a direct reference ("@ <url>"),
// lower-cased, with every run of "-", "_" and "." read as one "-". pip lists requests[socks] as requests.
std::string pythonProjectName(const std::string& requirement) {
    std::string_view name = requirement;
    name = name.substr(0, name.find_first_of("[<>=!~;@ \t"));
    std::string key;
    for (char c : name) {
        bool separator = c == '-' || c == '_' || c == '.';
        if (separator) {
            if (key.empty() || key.back() != '-') key += '-';
        } else {
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return key.empty() ? requirement : key;
}

// A registry package name without the tag, range or version after its "@" (typescript@next, left-pad@^1,
// @scope/pkg@2.0.0): the npm family lists what it installed under the bare name. A scoped name keeps its
// leading "@scope/" whole.
std::string javaScriptPackageName(const std::string& spec) {
    std::size_t at = spec.find('@', spec.starts_with("@") ? 1 : 0);
    if (at == std::string::npos) return spec;
    return spec.substr(0, at);
}

void addKey(std::vector<std::string>& keys, std::string key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
}

} // namespace

std::vector<std::string> PackfileService::matchKeys(ManagerKind manager, const std::string& identifier,
                                                    const std::string&) {
    std::string prefix = ManagerKinds::rawValue(manager) + ":";
    switch (manager) {
    case ManagerKind::pip:
    case ManagerKind::pipx:
    case ManagerKind::uv:
        return {prefix + pythonProjectName(identifier)};
    case ManagerKind::brew:
    case ManagerKind::cask:
        return {prefix + identifier, prefix + lastComponent(identifier)};
    case ManagerKind::npm:
    case ManagerKind::pnpm:
    case ManagerKind::yarn:
    case ManagerKind::bun:
        return {prefix + javaScriptPackageName(identifier)};
    case ManagerKind::go: {
        auto pieces = text::split(identifier, "@", true);
        return {prefix + (pieces.empty() ? identifier : pieces.front())};
    }
    case ManagerKind::port:
    case ManagerKind::deno:
    case ManagerKind::gem:
    case ManagerKind::cargo:
    case ManagerKind::composer:
    case ManagerKind::dotnet:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::vscode:
    case ManagerKind::gh:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        return {prefix + identifier};
    }
}

std::vector<std::string> PackfileService::matchKeys(const ManagedPackage& package) {
    auto keys = matchKeys(package.manager(), package.identifier(), package.name);
    const std::string prefix = ManagerKinds::rawValue(package.manager()) + ":";
    switch (package.manager()) {
    case ManagerKind::brew:
    case ManagerKind::cask:
        // The aliases and old names of a formula, the old tokens of a cask, as their listing gives them.
        if (auto others = package.metadataEntry("otherNames"))
            for (const auto& other : text::split(*others, ", ", true)) addKey(keys, prefix + other);
        break;
    case ManagerKind::go:
        // A program is also known by its module's path and by the file it is installed as.
        if (auto module = package.metadataEntry("module")) addKey(keys, prefix + *module);
        if (!package.name.empty()) addKey(keys, prefix + package.name);
        break;
    case ManagerKind::deno:
        if (auto specifier = package.metadataEntry("module")) {
            auto module = DenoAdapter::module(*specifier);
            if (module.registry == DenoAdapter::Module::Registry::jsr ||
                module.registry == DenoAdapter::Module::Registry::npm)
                keys.push_back("deno:" + module.name);
        }
        break;
    case ManagerKind::port:
    case ManagerKind::npm:
    case ManagerKind::pnpm:
    case ManagerKind::yarn:
    case ManagerKind::bun:
    case ManagerKind::pip:
    case ManagerKind::pipx:
    case ManagerKind::uv:
    case ManagerKind::gem:
    case ManagerKind::cargo:
    case ManagerKind::composer:
    case ManagerKind::dotnet:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::vscode:
    case ManagerKind::gh:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        break;
    }
    return keys;
}

PackfileService::InstalledPackages::InstalledPackages(const ScanReport& report) {
    for (const auto& package : report.packages)
        for (auto& key : matchKeys(package)) byKey_.try_emplace({package.manager(), std::move(key)}, &package);
}

const ManagedPackage* PackfileService::InstalledPackages::find(ManagerKind manager,
                                                               const std::string& identifier) const {
    for (auto& wanted : matchKeys(manager, identifier, identifier))
        if (auto found = byKey_.find({manager, std::move(wanted)}); found != byKey_.end()) return found->second;
    return nullptr;
}

std::optional<ManagedPackage> PackfileService::installedPackage(const ScanReport& report, ManagerKind manager,
                                                                const std::string& identifier) {
    std::vector<std::pair<const ManagedPackage*, std::vector<std::string>>> candidates;
    for (const auto& package : report.packages)
        if (package.manager() == manager) candidates.emplace_back(&package, matchKeys(package));
    for (const auto& wanted : matchKeys(manager, identifier, identifier))
        for (const auto& [package, keys] : candidates)
            if (std::find(keys.begin(), keys.end(), wanted) != keys.end()) return *package;
    return std::nullopt;
}

} // namespace brindlewick
