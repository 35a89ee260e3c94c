#include "core/util/TextFiles.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/HomePaths.hpp"
#include "core/util/TOMLText.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const newestAliases[] = {"latest", "node", "stable", "lts"};
const char* const voltaRuntimes[] = {"node", "npm", "yarn", "pnpm"};

bool sdkWritable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

bool sdkIsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole file as text; empty when it cannot be read or is no valid UTF-8.
std::string sdkReadText(const fs::path& file) {
    return TextFiles::readUTF8(file).value_or(std::string());
}

json sdkReadJSONObject(const fs::path& file) {
    auto value = BrindlewickJSON::parseOrNothing(sdkReadText(file));
    return value && value->is_object() ? std::move(*value) : json::object();
}

std::optional<std::string> stringAt(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A link's destination as written, without following it; empty when it is no readable link.
std::string linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path destination = fs::read_symlink(link, error);
    return error ? std::string() : destination.string();
}

// The last component of a path, trailing separators ignored.
std::string lastComponent(fs::path path) {
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    return path.filename().string();
}

std::vector<std::string> versionStrings(const std::vector<SDKAdapter::Found>& found) {
    std::vector<std::string> strings;
    for (const auto& each : found) strings.push_back(each.version);
    return strings;
}

// The lines of version files and of the tool-versions file at every line break, comments removed.
std::vector<std::string> configurationLines(std::string_view text) {
    std::vector<std::string> result;
    for (auto& line : text::splitLines(text)) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        result.push_back(std::move(line));
    }
    return result;
}

void append(std::vector<ManagedPackage>& to, std::vector<ManagedPackage> more) {
    for (auto& each : more) to.push_back(std::move(each));
}

std::vector<ManagedPackage> entries(const std::vector<SDKAdapter::Found>& found, const std::string& tool,
                                    const std::string& label, const std::set<std::string>& active) {
    std::vector<ManagedPackage> packages;
    for (const auto& each : found)
        packages.push_back(SDKAdapter::entry(each, tool, label, active.count(each.version) > 0));
    return packages;
}

std::set<std::string> resolveAll(const std::vector<std::string>& selections, const std::vector<std::string>& among) {
    std::set<std::string> active;
    for (const auto& selection : selections)
        for (auto& version : SDKAdapter::resolve(selection, among)) active.insert(std::move(version));
    return active;
}

std::string defaultVersionText() { return tr("Default version", "Standardversion"); }

} // namespace

// --- Roots

SDKAdapter::Roots::Roots(const fs::path& home, const std::map<std::string, std::string>& environment) {
    auto value = [&](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    auto folder = [&](const char* name) -> std::optional<fs::path> {
        if (auto text = value(name)) return fs::path(expandTilde(*text, home));
        return std::nullopt;
    };
    fs::path dataBase = folder("XDG_DATA_HOME").value_or(home / ".local/share");
    fs::path configBase = folder("XDG_CONFIG_HOME").value_or(home / ".config");
    nvm = folder("NVM_DIR").value_or(home / ".nvm");
    if (auto override = folder("FNM_DIR"))
        fnm = {*override};
    else
        fnm = {home / ".fnm", dataBase / "fnm", home / "Library/Application Support/fnm"};
    volta = folder("VOLTA_HOME").value_or(home / ".volta");
    pyenv = folder("PYENV_ROOT").value_or(home / ".pyenv");
    rbenv = folder("RBENV_ROOT").value_or(home / ".rbenv");
    asdf = folder("ASDF_DATA_DIR").value_or(home / ".asdf");
    mise = folder("MISE_DATA_DIR").value_or(dataBase / "mise");
    miseConfig = folder("MISE_CONFIG_DIR").value_or(configBase / "mise") / "config.toml";
    sdkman = folder("SDKMAN_DIR").value_or(home / ".sdkman");
    ghcup = folder("GHCUP_INSTALL_BASE_PREFIX").value_or(home) / ".ghcup";
    julia = home / ".julia";
    if (auto depot = value("JULIAUP_DEPOT_PATH")) {
        auto parts = text::split(*depot, ":", true);
        if (!parts.empty()) julia = fs::path(expandTilde(parts.front(), home));
    }
    toolVersions = home / ".tool-versions";
    jdkDirectories = {"/Library/Java/JavaVirtualMachines", home / "Library/Java/JavaVirtualMachines"};
    auto java = environment.find("JAVA_HOME");
    if (java != environment.end()) javaHome = java->second;
}

// --- Folder helpers

std::vector<std::string> SDKAdapter::subdirectories(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& name : FolderListing::visibleNames(folder)) {
        std::error_code statusError;
        auto status = fs::symlink_status(folder / name, statusError);
        if (statusError || !fs::is_directory(status)) continue;
        names.push_back(std::move(name));
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return VersionOrder::isNewer(b, a); });
    return names;
}

std::vector<SDKAdapter::Found> SDKAdapter::versions(const fs::path& folder) {
    std::vector<Found> found;
    for (const auto& name : subdirectories(folder)) {
        std::string version = name;
        if (version.size() > 1 && version[0] == 'v' && sdkIsDigit(version[1])) version.erase(0, 1);
        found.push_back({version, folder / name});
    }
    return found;
}

std::vector<std::string> SDKAdapter::lines(const fs::path& file) {
    std::vector<std::string> result;
    for (const auto& line : configurationLines(sdkReadText(file))) {
        std::string trimmed = text::trimmedBlanks(line);
        if (!trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

std::vector<std::string> SDKAdapter::resolve(const std::string& selection, const std::vector<std::string>& among) {
    std::string wanted = text::trimmedBlanks(selection);
    if (wanted.size() > 1 && wanted[0] == 'v' && sdkIsDigit(wanted[1])) wanted.erase(0, 1);
    if (wanted.empty() || wanted == "system") return {};
    std::vector<std::string> newestFirst = among;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const std::string& a, const std::string& b) { return VersionOrder::isNewer(a, b); });
    for (const char* alias : newestAliases)
        if (wanted == alias) return newestFirst.empty() ? std::vector<std::string>{} : std::vector{newestFirst.front()};
    if (std::find(among.begin(), among.end(), wanted) != among.end()) return {wanted};
    for (const auto& version : newestFirst)
        if (text::startsWith(version, wanted + ".")) return {version};
    return {};
}

std::optional<std::string> SDKAdapter::nvmAlias(const std::string& name, const fs::path& root, int depth) {
    if (depth > 3) return std::nullopt;
    auto found = lines(root / "alias" / name);
    if (found.empty()) return std::nullopt;
    const std::string& first = found.front();
    if (!text::startsWith(first, "lts/")) return first;
    auto followed = nvmAlias(first, root, depth + 1);
    return followed ? followed : std::optional<std::string>("lts");
}

std::string SDKAdapter::toolAlias(const std::string& name) {
    if (name == "node") return "nodejs";
    if (name == "nodejs") return "node";
    if (name == "golang") return "go";
    if (name == "go") return "golang";
    return name;
}

ManagedPackage SDKAdapter::entry(const Found& found, const std::string& tool, const std::string& label, bool active) {
    std::string path = found.url.string();
    std::map<std::string, std::string> metadata{
        {"path", path}, {"tool", tool}, {"versionManager", label}, {"active", active ? "true" : "false"}};
    return ManagedPackage(ManagerKind::sdk, path, tool + " (" + label + ")", found.version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          active ? std::optional<std::string>(defaultVersionText()) : std::nullopt, std::nullopt,
                          platform::creationDate(found.url, true), !sdkWritable(found.url.parent_path()),
                          std::move(metadata));
}

// --- Configuration readers

SDKAdapter::Selections SDKAdapter::parseToolVersions(std::string_view text) {
    Selections selections;
    for (const auto& line : configurationLines(text)) {
        std::vector<std::string> words;
        std::istringstream stream(line);
        for (std::string word; stream >> word;) words.push_back(word);
        if (words.size() < 2) continue;
        auto& list = selections[words[0]];
        list.insert(list.end(), words.begin() + 1, words.end());
    }
    return selections;
}

SDKAdapter::Selections SDKAdapter::parseMiseTools(std::string_view text, const std::string& source) {
    toml::table config = TOMLText::parse(text, source);
    auto versionOf = [](const toml::node& node) -> std::optional<std::string> {
        const auto* table = node.as_table();
        const toml::node* version = table ? table->get("version") : &node;
        return version ? version->value_exact<std::string>() : std::nullopt;
    };
    Selections selections;
    const auto* tools = config["tools"].as_table();
    if (!tools) return selections;
    for (const auto& [tool, value] : *tools) {
        std::vector<std::string> chosen;
        if (const auto* list = value.as_array()) {
            for (const auto& item : *list)
                if (auto version = versionOf(item)) chosen.push_back(*version);
        } else if (auto version = versionOf(value)) {
            chosen.push_back(*version);
        }
        if (!tool.str().empty() && !chosen.empty()) selections[std::string(tool.str())] = std::move(chosen);
    }
    return selections;
}

// --- Readers with file formats of their own

std::vector<ManagedPackage> SDKAdapter::volta(const fs::path& root) {
    std::vector<ManagedPackage> packages;
    json platform = sdkReadJSONObject(root / "tools/user/platform.json");
    json node = platform.contains("node") ? platform["node"] : json::object();
    std::map<std::string, std::optional<std::string>> selected{{"node", stringAt(node, "runtime")},
                                                               {"npm", stringAt(node, "npm")},
                                                               {"yarn", stringAt(platform, "yarn")},
                                                               {"pnpm", stringAt(platform, "pnpm")}};
    for (const char* tool : voltaRuntimes) {
        const auto& selection = selected[tool];
        for (const auto& found : versions(root / "tools/image" / tool))
            packages.push_back(entry(found, tool, "Volta", selection && *selection == found.version));
    }

    fs::path manifests = root / "tools/user/packages";
    for (const auto& file : FolderListing::visibleNames(manifests)) {
        if (!text::endsWith(file, ".json")) continue;
        json manifest = sdkReadJSONObject(manifests / file);
        auto name = stringAt(manifest, "name");
        auto version = stringAt(manifest, "version");
        if (!name || !version) continue;
        std::vector<std::string> bins;
        bool valid = true;
        if (manifest.contains("bins") && !manifest["bins"].is_null()) {
            if (!manifest["bins"].is_array()) valid = false;
            for (const auto& bin : manifest["bins"]) {
                if (!bin.is_string()) valid = false;
                else bins.push_back(bin.get<std::string>());
            }
        }
        if (!valid) continue;
        // A package Volta could not be handed by name, or whose folder would lie outside Volta's package
        // folder, is left out: it can never be acted on.
        if (!Operand::tryName(*name) || !Operand::tryPathInside(*name, root / "tools/image/packages")) continue;
        fs::path folder = root / "tools/image/packages" / *name;
        std::string programs = text::join(bins, ", ");
        std::string description = bins.empty() ? tr("global tool", "globales Tool")
                                                : tr("global tool: " + programs, "globales Tool: " + programs);
        std::map<std::string, std::string> metadata{{"path", folder.string()},
                                                    {"tool", *name},
                                                    {"versionManager", "Volta"},
                                                    {"active", "false"},
                                                    {"voltaPackage", *name},
                                                    {"commands", text::join(bins, "\n")}};
        packages.emplace_back(ManagerKind::sdk, folder.string(), *name + " (Volta)", *version, std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, description, std::string(JSGlobal::npmWebsite) + "/package/" + *name,
                              platform::creationDate(folder, true), !sdkWritable(folder.parent_path()),
                              std::move(metadata));
    }
    return packages;
}

std::vector<ManagedPackage> SDKAdapter::ghcup(const fs::path& root) {
    static const std::pair<const char*, const char*> programs[] = {{"ghc", "ghc"},
                                                                   {"hls", "haskell-language-server-wrapper"}};
    std::vector<ManagedPackage> packages;
    for (const auto& [tool, program] : programs) {
        std::string destination = linkDestination(root / "bin" / program);
        for (const auto& found : versions(root / tool)) {
            bool active = !destination.empty() &&
                          (text::contains(destination, "/" + std::string(tool) + "/" + found.version + "/") ||
                           text::endsWith(destination, "-" + found.version));
            packages.push_back(entry(found, tool, "GHCup", active));
        }
    }
    return packages;
}

std::vector<ManagedPackage> SDKAdapter::juliaup(const fs::path& root) {
    std::vector<std::string> folders;
    for (const auto& name : subdirectories(root))
        if (text::startsWith(name, "julia-")) folders.push_back(name);
    if (folders.empty()) return {};
    json document = sdkReadJSONObject(root / "juliaup.json");
    std::optional<std::string> defaultVersion;
    if (auto channel = stringAt(document, "Default")) {
        auto installed = document.find("InstalledChannels");
        if (installed != document.end() && installed->is_object()) {
            auto found = installed->find(*channel);
            if (found != installed->end()) defaultVersion = stringAt(*found, "Version");
        }
    }
    std::vector<ManagedPackage> packages;
    for (const auto& name : folders) {
        auto parts = text::split(name.substr(6), "+", true);
        std::string version = parts.empty() ? std::string() : parts.front();
        bool active = defaultVersion && (*defaultVersion == version || text::startsWith(*defaultVersion, version + "+"));
        packages.push_back(entry({version, root / name}, "julia", "juliaup", active));
    }
    return packages;
}

std::vector<ManagedPackage> SDKAdapter::jdks(const Roots& roots) {
    std::vector<ManagedPackage> packages;
    for (const auto& directory : roots.jdkDirectories) {
        for (const auto& name : subdirectories(directory)) {
            if (!text::endsWith(name, ".jdk")) continue;
            fs::path bundle = directory / name;
            auto info = PropertyListDictionary::fromFile(bundle / "Contents/Info.plist");
            auto javaVM = info.dictionary("JavaVM");
            std::string version = javaVM.string("JVMVersion").value_or(info.string("CFBundleShortVersionString").value_or("–"));
            std::string vendor = javaVM.string("JVMVendor").value_or(info.string("CFBundleName").value_or("JDK"));
            ManagedPackage package = entry({version, bundle}, "java", "JDK", false);
            package.name = "java (" + vendor + ")";
            package.description.reset();
            package.metadata["vendor"] = vendor;
            if (auto bundleID = info.string("CFBundleIdentifier")) package.metadata["bundleID"] = *bundleID;
            packages.push_back(std::move(package));
        }
    }
    std::optional<std::size_t> active;
    if (roots.javaHome && !roots.javaHome->empty()) {
        for (std::size_t index = 0; index < packages.size() && !active; ++index)
            if (text::startsWith(*roots.javaHome, packages[index].identifier())) active = index;
    } else {
        for (std::size_t index = 0; index < packages.size(); ++index)
            if (!active || VersionOrder::isNewer(packages[index].installedVersion, packages[*active].installedVersion))
                active = index;
    }
    for (std::size_t index = 0; index < packages.size(); ++index) {
        bool isActive = active && *active == index;
        packages[index].metadata["active"] = isActive ? "true" : "false";
        if (isActive) packages[index].description = defaultVersionText();
    }
    return packages;
}

// --- Command Line Tools

ManagedPackage SDKAdapter::commandLineTools(const std::string& pkgInfo, const std::optional<std::string>& selected) {
    std::map<std::string, std::string> receipt;
    for (const auto& line : text::splitLines(pkgInfo)) {
        if (line.empty()) continue;
        std::vector<std::string> pieces;
        auto colon = line.find(':');
        if (colon == std::string::npos) {
            pieces.push_back(line);
        } else {
            if (colon > 0) pieces.push_back(line.substr(0, colon));
            if (colon + 1 < line.size()) pieces.push_back(line.substr(colon + 1));
        }
        if (pieces.size() != 2) continue;
        receipt[text::trimmedBlanks(pieces[0])] = text::trimmedBlanks(pieces[1]);
    }
    std::string version = "–";
    if (auto found = receipt.find("version"); found != receipt.end()) {
        auto parts = text::split(found->second, ".", true);
        if (parts.size() > 3) parts.resize(3);
        version = text::join(parts, ".");
    }
    std::optional<Date> installedAt;
    if (auto found = receipt.find("install-time"); found != receipt.end() && !found->second.empty()) {
        char* end = nullptr;
        double seconds = std::strtod(found->second.c_str(), &end);
        if (end && *end == '\0')
            installedAt = Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
    }
    std::optional<std::string> description;
    bool active = false;
    if (selected && text::startsWith(*selected, commandLineToolsFolder)) {
        active = true;
        description = tr("Active developer tools", "Aktive Entwicklerwerkzeuge");
    } else if (selected && !selected->empty()) {
        description = tr("Installed – active developer tools: " + *selected,
                         "Installiert – aktive Entwicklerwerkzeuge: " + *selected);
    }
    std::map<std::string, std::string> metadata{{"path", commandLineToolsFolder},
                                                {"tool", "clt"},
                                                {"versionManager", "Apple"},
                                                {"active", active ? "true" : "false"}};
    return ManagedPackage(ManagerKind::sdk, commandLineToolsFolder, "Xcode Command Line Tools", version, std::nullopt,
                          false, ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::nullopt, description, std::nullopt, installedAt, true, std::move(metadata));
}

std::optional<ManagedPackage> SDKAdapter::commandLineTools(const ProcessRunner& runner, const ToolPaths& tools,
                                                           const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder / "usr/bin", error)) return std::nullopt;
    std::string receipt;
    try {
        receipt = runner.run(tools.pkgutil, {"--pkg-info=com.apple.pkg.CLTools_Executables"}, ProcessRunner::Duration(20))
                      .stdoutString();
    } catch (...) {
        receipt.clear();
    }
    std::optional<std::string> selected;
    try {
        selected = text::trimmed(runner.run(tools.xcodeSelect, {"-p"}, ProcessRunner::Duration(10)).stdoutString());
    } catch (...) {
        selected.reset();
    }
    return commandLineTools(receipt, selected);
}

// --- Scan

std::vector<ManagedPackage> SDKAdapter::scan(const Roots& roots) {
    std::vector<ManagedPackage> packages;

    auto nvmVersions = versions(roots.nvm / "versions/node");
    std::set<std::string> nvmActive;
    if (auto selection = nvmAlias("default", roots.nvm, 0)) nvmActive = resolveAll({*selection}, versionStrings(nvmVersions));
    append(packages, entries(nvmVersions, "node", "nvm", nvmActive));

    std::set<fs::path> seen;
    for (const auto& folder : roots.fnm) {
        std::error_code error;
        fs::path canonical = fs::canonical(folder, error);
        if (error) canonical = folder.lexically_normal();
        if (!seen.insert(canonical).second) continue;
        std::optional<std::string> defaultName;
        std::string destination = linkDestination(folder / "aliases/default");
        if (!destination.empty()) {
            fs::path target = (folder / "aliases" / destination).lexically_normal();
            if (!target.has_filename()) target = target.parent_path();
            defaultName = target.filename() == "installation" ? target.parent_path().filename().string()
                                                               : target.filename().string();
        }
        for (const auto& found : versions(folder / "node-versions"))
            packages.push_back(entry(found, "node", "fnm", defaultName && found.url.filename() == *defaultName));
    }

    append(packages, volta(roots.volta));

    for (const auto& [label, tool, folder] : {std::tuple<std::string, std::string, fs::path>{"pyenv", "python", roots.pyenv},
                                              {"rbenv", "ruby", roots.rbenv}}) {
        auto found = versions(folder / "versions");
        append(packages, entries(found, tool, label, resolveAll(lines(folder / "version"), versionStrings(found))));
    }

    Selections toolVersions = parseToolVersions(sdkReadText(roots.toolVersions));
    Selections miseSelections = toolVersions;
    std::optional<std::string> miseProblem;
    try {
        if (auto config = TextFiles::readDocument(roots.miseConfig))
            for (auto& [tool, list] : parseMiseTools(*config, roots.miseConfig.string()))
                miseSelections[tool] = list;
    } catch (const LocalizedError& error) {
        miseProblem = error.what();
    }
    for (const auto& [label, folder, selections] :
         {std::tuple<std::string, fs::path, const Selections*>{"asdf", roots.asdf, &toolVersions},
          {"mise", roots.mise, &miseSelections}}) {
        for (const auto& tool : subdirectories(folder / "installs")) {
            auto found = versions(folder / "installs" / tool);
            std::vector<std::string> chosen;
            if (auto it = selections->find(tool); it != selections->end())
                chosen = it->second;
            else if (auto alias = selections->find(toolAlias(tool)); alias != selections->end())
                chosen = alias->second;
            append(packages, entries(found, tool, label, resolveAll(chosen, versionStrings(found))));
        }
    }

    for (const auto& candidate : subdirectories(roots.sdkman / "candidates")) {
        fs::path folder = roots.sdkman / "candidates" / candidate;
        std::string destination = linkDestination(folder / "current");
        std::optional<std::string> current;
        if (!destination.empty()) current = lastComponent(destination);
        for (const auto& found : versions(folder))
            packages.push_back(entry(found, candidate, "SDKMAN", current && found.url.filename() == *current));
    }

    append(packages, ghcup(roots.ghcup));
    append(packages, juliaup(roots.julia / "juliaup"));
    append(packages, jdks(roots));
    if (miseProblem) throw PartialScanError(std::move(packages), *miseProblem);
    return packages;
}

SDKAdapter::Roots SDKAdapter::roots() const {
    return Roots(context_->homeDirectory, context_->environment.variables());
}

std::optional<fs::path> SDKAdapter::voltaExecutable(const std::map<std::string, std::string>& environment,
                                                    const fs::path& home) {
    ExecutableLocator locator(environment, std::vector<std::string>{});
    if (auto found = locator.locate("volta")) return found;
    fs::path own = Roots(home, environment).volta / "bin/volta";
    if (ManagerEnvironment::isExecutableFile(own)) return own;
    return std::nullopt;
}

std::optional<fs::path> SDKAdapter::locate(const ExecutableLocator&) const {
    if (ManagerEnvironment::isExecutableFile(TrashDestination::mover)) return fs::path(TrashDestination::mover);
    return std::nullopt;
}

std::vector<ManagedPackage> SDKAdapter::scan(const ManagerContext& context) const {
    std::vector<ManagedPackage> packages;
    // A partial listing still gets the Command Line Tools and the newest versions; the reason comes last.
    std::optional<std::string> partial;
    try {
        packages = scan(roots());
    } catch (const PartialScanError& error) {
        packages = error.packages();
        partial = error.what();
    }
    if (auto tools = commandLineTools(*context.runner, context_->tools)) packages.push_back(std::move(*tools));
    std::vector<std::string> names;
    for (const auto& package : packages)
        if (auto name = package.metadataEntry("voltaPackage")) names.push_back(*name);
    if (context.options.checkOutdated && !names.empty()) {
        std::map<std::string, std::string> latest;
        try {
            latest = JSGlobal::latestVersions(names, context.runner->environment, context.stop);
        } catch (const std::exception& error) {
            if (!partial) partial = error.what();
        }
        for (auto& package : packages) {
            auto name = package.metadataEntry("voltaPackage");
            if (!name) continue;
            auto found = latest.find(*name);
            if (found == latest.end()) continue;
            package.latestVersion = found->second;
            package.isOutdated = VersionOrder::isNewer(found->second, package.installedVersion);
        }
    }
    if (partial) throw PartialScanError(std::move(packages), *partial);
    return packages;
}

// --- Actions

std::vector<CommandArguments> SDKAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    for (const auto& package : packages)
        if (auto name = package.metadataEntry("voltaPackage"))
            commands.push_back({"install", Operand::joined(Operand::name(*name), "@", Operand::version("latest"))});
    return commands;
}

std::optional<Operand> SDKAdapter::ownFolder(const ManagedPackage& package, const Roots& roots) {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::vector<fs::path> own;
    if (manager == "nvm") own = {roots.nvm};
    else if (manager == "fnm") own = roots.fnm;
    else if (manager == "Volta") own = {roots.volta};
    else if (manager == "pyenv") own = {roots.pyenv};
    else if (manager == "rbenv") own = {roots.rbenv};
    else if (manager == "asdf") own = {roots.asdf};
    else if (manager == "mise") own = {roots.mise};
    else if (manager == "SDKMAN") own = {roots.sdkman};
    else if (manager == "GHCup") own = {roots.ghcup};
    else if (manager == "juliaup") own = {roots.julia / "juliaup"};
    else if (manager == "JDK") own = roots.jdkDirectories;
    else if (manager == "Apple") own = {fs::path(commandLineToolsFolder)};
    for (const auto& root : own)
        if (auto inside = Operand::tryPathInside(package.identifier(), root)) return inside;
    return std::nullopt;
}

namespace {
LocalizedError notAVersionFolder(const ManagedPackage& package) {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    return LocalizedError(quoted(package.identifier()) + " is not a version folder of " + manager + " – not moved",
                          quoted(package.identifier()) + " ist kein Versionsordner von " + manager +
                              " – nicht verschoben");
}
} // namespace

CommandArguments SDKAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    if (auto name = package.metadataEntry("voltaPackage")) return {"uninstall", Operand::name(*name)};
    auto folder = ownFolder(package, roots());
    if (!folder) throw notAVersionFolder(package);
    fs::path destination = TrashDestination::path(folder->text(), context_->now(), context_->homeDirectory);
    return TrashDestination::moveArguments(folder->text(), destination);
}

std::optional<fs::path> SDKAdapter::trashedPath(const ManagedPackage& package) const {
    if (package.metadataEntry("voltaPackage")) return std::nullopt;
    auto folder = ownFolder(package, roots());
    if (!folder) throw notAVersionFolder(package);
    return fs::path(folder->text());
}

std::optional<fs::path> SDKAdapter::packageExecutable(const std::string& identifier, const fs::path& manager) const {
    if (text::contains(identifier, "/tools/image/packages/"))
        return voltaExecutable(context_->environment.variables(), context_->homeDirectory);
    return manager;
}

std::string SDKAdapter::missingExecutableReason(const std::string&) const {
    return tr("Volta is not installed", "Volta ist nicht installiert");
}

std::optional<std::string> SDKAdapter::updateBlockReason(const ManagedPackage& package) const {
    if (auto name = package.metadataEntry("voltaPackage")) return ManagerArguments::unsafeOperandReason(*name);
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    if (manager == "nvm")
        return tr("install a newer version with nvm, e.g. nvm install --lts",
                  "neuere Version mit nvm installieren, z. B. nvm install --lts");
    if (manager == "fnm")
        return tr("install a newer version with fnm install --lts", "neuere Version mit fnm install --lts installieren");
    if (manager == "Volta")
        return tr("install a newer version with volta install " + tool + "@latest",
                  "neuere Version mit volta install " + tool + "@latest installieren");
    if (manager == "pyenv")
        return tr("install a newer version with pyenv install <version>",
                  "neuere Version mit pyenv install <Version> installieren");
    if (manager == "rbenv")
        return tr("install a newer version with rbenv install <version>",
                  "neuere Version mit rbenv install <Version> installieren");
    if (manager == "asdf")
        return tr("install a newer version with asdf install " + tool + " latest",
                  "neuere Version mit asdf install " + tool + " latest installieren");
    if (manager == "mise")
        return tr("install a newer version with mise use -g " + tool + "@latest",
                  "neuere Version mit mise use -g " + tool + "@latest installieren");
    if (manager == "SDKMAN")
        return tr("install a newer version with sdk install " + tool + " (sdk list " + tool + " shows them)",
                  "neuere Version mit sdk install " + tool + " installieren (sdk list " + tool + " zeigt sie)");
    if (manager == "GHCup")
        return tr("install a newer version with ghcup install " + tool,
                  "neuere Version mit ghcup install " + tool + " installieren");
    if (manager == "juliaup") return tr("update with juliaup update", "mit juliaup update aktualisieren");
    if (manager == "Apple")
        return tr("updates come through Software Update (softwareupdate --list)",
                  "Updates kommen über die Softwareaktualisierung (softwareupdate --list)");
    return tr("install a newer JDK from the vendor or with Homebrew (brew install --cask temurin)",
              "neueres JDK beim Hersteller oder mit Homebrew installieren (brew install --cask temurin)");
}

bool SDKAdapter::isVersionFolder(const ManagedPackage& package, const Roots& roots) {
    fs::path folder(package.identifier());
    if (!folder.is_absolute() || folder.lexically_normal() != folder || !folder.has_filename()) return false;
    std::error_code error;
    auto status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) return false;
    fs::path parent = folder.parent_path();
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    auto same = [](const fs::path& a, const fs::path& b) { return a == b.lexically_normal(); };
    // Managers that keep one folder of versions per tool: the tool's folder must be a real folder too.
    auto perTool = [&](const fs::path& tools) {
        std::error_code statusError;
        auto toolStatus = fs::symlink_status(parent, statusError);
        return same(parent.parent_path(), tools) && parent.filename() == tool && !statusError &&
               fs::is_directory(toolStatus);
    };
    if (manager == "nvm") return same(parent, roots.nvm / "versions/node");
    if (manager == "fnm")
        return std::any_of(roots.fnm.begin(), roots.fnm.end(),
                           [&](const fs::path& root) { return same(parent, root / "node-versions"); });
    if (manager == "Volta")
        return std::find(std::begin(voltaRuntimes), std::end(voltaRuntimes), tool) != std::end(voltaRuntimes) &&
               perTool(roots.volta / "tools/image");
    if (manager == "pyenv") return same(parent, roots.pyenv / "versions");
    if (manager == "rbenv") return same(parent, roots.rbenv / "versions");
    if (manager == "asdf") return perTool(roots.asdf / "installs");
    if (manager == "mise") return perTool(roots.mise / "installs");
    if (manager == "SDKMAN") return perTool(roots.sdkman / "candidates");
    if (manager == "JDK")
        return folder.extension() == ".jdk" &&
               std::any_of(roots.jdkDirectories.begin(), roots.jdkDirectories.end(),
                           [&](const fs::path& directory) { return same(parent, directory); });
    return false;
}

std::optional<std::string> SDKAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    std::string manager = package.metadataEntry("versionManager").value_or("");
    std::string tool = package.metadataEntry("tool").value_or("");
    if (manager == "Apple")
        return tr("remove with sudo rm -rf /Library/Developer/CommandLineTools – reinstall with xcode-select --install",
                  "entfernen mit sudo rm -rf /Library/Developer/CommandLineTools – neu installieren mit xcode-select "
                  "--install");
    if (manager == "GHCup") {
        std::string command = "ghcup rm " + (tool.empty() ? std::string("ghc") : tool) + " " + package.installedVersion;
        return tr("remove with " + command, "entfernen mit " + command);
    }
    if (manager == "juliaup")
        return tr("remove with juliaup remove " + package.installedVersion,
                  "entfernen mit juliaup remove " + package.installedVersion);
    if (auto name = package.metadataEntry("voltaPackage")) return ManagerArguments::unsafeOperandReason(*name);
    auto active = package.metadataEntry("active");
    if (active && *active == "true" && manager != "JDK") {
        std::string hint;
        if (manager == "nvm") hint = "nvm alias default <version>";
        else if (manager == "fnm") hint = "fnm default <version>";
        else if (manager == "Volta") hint = "volta install " + tool + "@<version>";
        else if (manager == "pyenv") hint = "pyenv global <version>";
        else if (manager == "rbenv") hint = "rbenv global <version>";
        else if (manager == "asdf") hint = "asdf set -u " + tool + " <version>";
        else if (manager == "SDKMAN") hint = "sdk default " + tool + " <version>";
        else hint = "mise use -g " + tool + "@<version>";
        return tr("this is the default version – choose another one first (" + hint + ")",
                  "das ist die Standardversion – zuerst eine andere wählen (" + hint + ")");
    }
    if (!isVersionFolder(package, roots()) || !ownFolder(package, roots()))
        return tr(quoted(package.identifier()) + " is not a version folder of " + manager + " – not moved",
                  quoted(package.identifier()) + " ist kein Versionsordner von " + manager + " – nicht verschoben");
    return std::nullopt;
}

UsageHints SDKAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    // Only a folder inside its version manager's own is ever measured or looked into.
    auto inside = ownFolder(package, roots());
    if (!inside) return hints;
    fs::path folder(inside->text());
    hints.sizePaths = {folder};
    hints.installMarker = folder;
    std::string manager = package.metadataEntry("versionManager").value_or("");
    if (auto commands = package.metadataEntry("commands"); commands && package.metadataEntry("voltaPackage")) {
        hints.commands = text::split(*commands, "\n", true);
    } else if (manager == "fnm") {
        hints.executables = UsageHints::executablesIn(folder / "installation/bin");
    } else if (manager == "JDK") {
        hints.executables = UsageHints::executablesIn(folder / "Contents/Home/bin");
    } else {
        hints.executables = UsageHints::executablesIn(folder / "bin");
    }
    return hints;
}

} // namespace brindlewick
