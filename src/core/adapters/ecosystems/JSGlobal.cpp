/*
 * Reads a global node_modules root from disk and asks an npm registry about the packages found
 * there. The root's package.json supplies the names and each package's own package.json the
 * version. The records built from them carry the package folder as metadata "path", which the
 * detail and usage functions need to find the package again. Version checks and searches first
 * settle the registry address and give an empty result when there is none. Unreadable package.json
 * files only shrink a result, while failed requests are thrown to the caller.
 */
#include "core/adapters/ecosystems/JSGlobal.hpp"

#include "core/registries/NpmRegistry.hpp"

#include <algorithm>
#include <exception>

#include "core/registries/NpmRegistry.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/util/WebAddress.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::JSGlobal {

namespace fs = std::filesystem;

namespace {

// Only the names of the dependencies are kept. Their ranges are checked to be strings and then
// dropped, since the installed version comes from the package's own file.
struct Manifest {
    std::optional<std::string> version;
    std::vector<std::string> dependencies;
};

// The three keys a package.json is read for; a key of the wrong type makes the whole file unreadable.
std::optional<Manifest> readManifest(const fs::path& file) {
    try {
        std::string data = readFile(file);
        return ParseSupport::decode(data, "package.json", [](const json& document) {
            if (!document.is_object()) throw DecodingError::expectedObject();
            Manifest manifest;
            // The value is dropped; the call is made for its type check, so that a "name" that is
            // not a string rejects the file.
            ParseSupport::optional<std::string>(document, "name");
            manifest.version = ParseSupport::optional<std::string>(document, "version");
            auto found = document.find("dependencies");
            // A null "dependencies" counts as an absent one and leaves the list empty, while an
            // array or a string rejects the file.
            if (found != document.end() && !found->is_null()) {
                if (!found->is_object()) throw DecodingError::wrongType("dependencies");
                for (const auto& [name, range] : found->items()) {
                    if (!range.is_string()) throw DecodingError::wrongType("dependencies");
                    manifest.dependencies.push_back(name);
                }
            }
            return manifest;
        });
    } catch (...) {
        // A missing file, broken JSON and a wrong type all end here, so one bad package cannot
        // stop the listing of the others.
        return std::nullopt;
    }
}

// The name as the registry's path segment: scoped names keep "@" and send their slash encoded.
std::string encodedName(const std::string& name) {
    // "@scope/tool" becomes "@scope%2ftool"; with a plain slash the registry would see two path
    // segments instead of one name.
    std::string encoded;
    for (char c : name) {
        if (c == '/')
            encoded += "%2f";
        else
            encoded += c;
    }
    return encoded;
}

// Handed to NpmRegistry::baseAddress as a callback by registry(). No npm on the PATH, a failed run
// and an unset value all give nothing, so a broken npm reads the same as one without a registry.
std::optional<std::string> registryOfNpm(const EnvironmentMap& environment) {
    try {
        ExecutableLocator locator(environment, std::vector<std::string>{});
        auto npm = locator.locate("npm");
        if (!npm) return std::nullopt;
        ProcessRunner runner(locator.childEnvironment(), ProcessRunner::Duration(20));
        std::string value = text::trimmed(runner.run(*npm, {"config", "get", "registry"}).stdoutString());
        // npm prints the word "undefined" for a setting without a value; taken literally it would
        // become the base address.
        if (value.empty() || value == "undefined") return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// A command of a package's "bin": one file name, so the program folder joined with it stays that folder.
bool isCommandName(const std::string& name) {
    return Operand::tryName(name) && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

} // namespace

// Works in two steps: the root file says which packages should be there, and each package's folder
// has to confirm it with a version of its own.
std::vector<Installed> installed(const fs::path& root) {
    auto manifest = readManifest(root / "package.json");
    if (!manifest) return {};
    std::vector<std::string> names = manifest->dependencies;
    std::sort(names.begin(), names.end());
    std::vector<Installed> result;
    for (const auto& name : names) {
        // A name no command could take ("-x", "../../x", "/x", control characters) is left out: it can never
        // be acted on, and its folder would lie outside node_modules.
        if (!Operand::tryName(name)) continue;
        // Joined as text: a name from the file must never replace the root (an absolute "/x" would).
        fs::path folder = root.string() + "/node_modules/" + name;
        auto own = readManifest(folder / "package.json");
        // A dependency the root still lists but whose folder is gone has no version to show and is
        // left out.
        if (!own || !own->version) continue;
        result.push_back({name, *own->version, folder});
    }
    return result;
}

// The newest version is not known at this point; latestVersions supplies it separately. One
// `writable` answer applies to the whole list, because all entries share one root.
std::vector<ManagedPackage> packages(const std::vector<Installed>& installed, ManagerKind manager, bool writable) {
    std::vector<ManagedPackage> result;
    for (const auto& entry : installed) {
        result.emplace_back(manager, entry.name, std::nullopt, entry.version, std::nullopt, false,
                            ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                            std::nullopt, std::string(npmWebsite) + "/package/" + entry.name,
                            UsageHints::creationDate(entry.folder), !writable,
                            std::map<std::string, std::string>{{"path", entry.folder.string()}});
    }
    return result;
}

std::optional<std::string> registry(const EnvironmentMap& environment) {
    fs::path home;
    if (auto found = environment.find("HOME"); found != environment.end()) home = found->second;
    // npm is passed as a callback and not run up front, so starting a process is left to the
    // lookup.
    auto value = NpmRegistry::baseAddress(environment, home, [&] { return registryOfNpm(environment); });
    if (!value) return std::nullopt;
    // Callers append their path directly, as in base + "pnpm/latest", and rely on this slash.
    return *value + "/";
}

// Asks for each name's "latest" document and keeps the answers in a map. A name missing from the
// map is unknown to the registry, which callers must not read as up to date.
std::map<std::string, std::string> latestVersions(const std::vector<std::string>& names,
                                                  const EnvironmentMap& environment, StopToken stop) {
    std::map<std::string, std::string> latest;
    // Returning before registry() avoids a lookup that may start npm for nothing.
    if (names.empty()) return latest;
    auto base = registry(environment);
    if (!base) return latest;
    std::string host = WebAddress::hostOrAddress(*base);
    auto versions = runBoundedUntilFailure<std::string>(names, stop, [&](const std::string& name, StopToken token) {
        auto body = HTTPClient::get(*base + encodedName(name) + "/latest", 15, {}, token);
        // No body means that the registry does not know the name; it stays empty here and does not
        // end the other requests.
        if (!body) return std::optional<std::string>();
        // An answer that names no version is no answer that the package is current.
        auto version = ToolReleases::parseVersionField(*body);
        if (!version || !ManagerArguments::isPlausibleVersion(*version))
            throw AnswerError(host, "no usable “version”", "keine brauchbare „version“");
        return version;
    });
    // The results stand in the order of `names`, so the index pairs each version with its name. A
    // name given twice just writes the same key again.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (versions[index]) latest[names[index]] = *versions[index];
    return latest;
}

std::vector<SearchResult> search(const std::string& query, int limit, ManagerKind manager,
                                 const EnvironmentMap& environment, StopToken stop) {
    auto base = registry(environment);
    if (!base) return {};
    // A limit of 20 is sent as size=20. Keeping to it is up to the registry, as parseSearch takes
    // over every object it gets.
    std::string address =
        WebAddress::withQuery(*base + "-/v1/search", {{"text", query}, {"size", std::to_string(limit)}});
    auto body = HTTPClient::get(address, 15, {}, std::move(stop));
    if (!body) return {};
    return parseSearch(*body, manager);
}

// Each hit needs a "package" with a "name"; one without them fails the whole answer. Version,
// description and links may be absent and leave their fields empty.
std::vector<SearchResult> parseSearch(const std::string& data, ManagerKind manager) {
    return ParseSupport::decode(data, "registry search", [manager](const json& document) {
        const json& objects = ParseSupport::requiredList(document, "objects");
        std::vector<SearchResult> results;
        for (const auto& object : objects) {
            const json package = ParseSupport::required<json>(object, "package");
            auto name = ParseSupport::required<std::string>(package, "name");
            auto version = ParseSupport::optional<std::string>(package, "version");
            auto description = ParseSupport::optional<std::string>(package, "description");
            std::optional<std::string> homepage;
            if (auto links = ParseSupport::optional<json>(package, "links")) {
                homepage = ParseSupport::optional<std::string>(*links, "homepage");
                // Without a homepage of its own, a package is linked to the npm page the registry
                // names.
                if (!homepage) homepage = ParseSupport::optional<std::string>(*links, "npm");
            }
            results.emplace_back(manager, name, std::nullopt, version, description, homepage, std::nullopt, false, true,
                                 std::nullopt);
        }
        return results;
    });
}

// Parses the file directly and not through readManifest, so a malformed "dependencies" does not
// hide the commands.
std::vector<std::string> binNames(const fs::path& folder) {
    json document;
    try {
        document = BrindlewickJSON::parse(readFile(folder / "package.json"));
    } catch (...) {
        return {};
    }
    if (!document.is_object()) return {};
    auto bin = document.find("bin");
    if (bin == document.end()) return {};
    if (bin->is_object()) {
        std::vector<std::string> names;
        for (const auto& [name, script] : bin->items())
            if (isCommandName(name)) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    if (bin->is_string()) {
        auto name = document.find("name");
        if (name == document.end() || !name->is_string()) return {};
        std::string full = name->get<std::string>();
        // With a string "bin" the command is named after the package without its scope:
        // "@scope/tool" gives "tool".
        auto parts = text::split(full, "/", true);
        std::string command = parts.empty() ? full : parts.back();
        if (!isCommandName(command)) return {};
        return {command};
    }
    return {};
}

// Reads package.json again through binNames, so the commands shown are those on disk now and not
// those at scan time.
std::vector<DetailSection> details(const ManagedPackage& package, const std::string& title) {
    auto path = package.metadata.find("path");
    if (path == package.metadata.end()) return {};
    DetailSection section;
    section.title = title;
    section.source = path->second + "/package.json";
    section.fields.push_back({tr("Folder", "Ordner"), path->second});
    auto names = binNames(path->second);
    if (!names.empty()) section.fields.push_back({tr("Commands", "Befehle"), text::join(names, ", ")});
    return {section};
}

// The executables are paths put together from folder and command name, without a look at whether
// the files exist. Without a bin folder the commands are still listed, but no executables.
UsageHints usageHints(const ManagedPackage& package, const std::optional<fs::path>& binDirectory) {
    UsageHints hints;
    auto path = package.metadata.find("path");
    if (path == package.metadata.end()) return hints;
    fs::path folder = path->second;
    hints.commands = binNames(folder);
    if (binDirectory)
        for (const auto& name : hints.commands) hints.executables.push_back(*binDirectory / name);
    hints.sizePaths = {folder};
    hints.installMarker = folder / "package.json";
    return hints;
}

} // namespace brindlewick::JSGlobal
