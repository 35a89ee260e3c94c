/*
 * Manages programs built with `go install` by running the go command, parsing what it prints and
 * composing argument lists for the caller to run. A scan finds the program folder, reads the build
 * record in each binary, then asks go for the newest version of the modules behind release builds.
 * Parsing stores the file path, module and local-build mark as package metadata, the scan adds the
 * folder, and the argument, block-reason and detail methods read these back later. Command words
 * that come from packages or queries pass through Operand, which tells names, versions and paths
 * apart.
 */
#include "core/adapters/ecosystems/GoAdapter.hpp"

#include <algorithm>
#include <set>
#include <sstream>

#include <stdlib.h>
#include <unistd.h>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/NewestVersions.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/util/OwnTemporaryFolder.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

GoAdapter::GoAdapter() : PackageManagerAdapter(ManagerKind::go, "go") {}

namespace fs = std::filesystem;

namespace {

// Packages made by `parse` carry the file under "path". The fallback suits a package without that
// entry whose identifier is itself the file, as it is for a program with no usable import path.
std::string programFile(const ManagedPackage& package) {
    if (auto path = package.metadataEntry("path")) return *path;
    return package.identifier();
}

// "<module>@latest" for the module queries.
Operand newestOf(const std::string& module) {
    // Name and version are made into operands separately, so the "@" between them is the one added
    // here and not one hidden in the module text.
    return Operand::joined(Operand::name(module), "@", Operand::version("latest"));
}

// The program file of a package, which must lie directly inside Go's program folder it was found in.
Operand programOperand(const ManagedPackage& package) {
    fs::path file(programFile(package));
    auto folder = package.metadataEntry("binDirectory");
    // Without a recorded folder there is nothing to compare against, so the path is taken without
    // the inside check. `uninstallBlockReason` is stricter and refuses such a package.
    if (!folder) return Operand::path(file);
    return Operand::pathInside(file, *folder);
}

// The JSON values `go list -json` prints one after another, each read by nlohmann::json from the stream
// where the one before it ended. Output that is not such a sequence is go's error (DecodingError).
std::vector<json> jsonValues(std::string_view output) {
    // Output holding `{"Path":"a"}` newline `{"Path":"b"}` gives two values, and empty output
    // gives an empty vector, not an error.
    std::istringstream stream{std::string(output)};
    std::vector<json> values;
    try {
        // Whitespace is skipped before looking for the end. Otherwise the newline after the last
        // value would count as more input, and the next read would fail on an empty rest.
        while (stream >> std::ws && stream.peek() != std::istringstream::traits_type::eof()) {
            json value;
            stream >> value;
            values.push_back(std::move(value));
        }
    } catch (const json::exception&) {
        throw DecodingError::malformed();
    }
    return values;
}

// The environment argument carries extra variables for one command. The module queries pass
// `queryEnvironment` or a copy of it, while `env` and `version` need none.
ProcessResult runGo(const ManagerContext& context, const CommandArguments& arguments,
                    const std::set<std::int32_t>& allowedExitCodes,
                    const std::map<std::string, std::string>& environment = {}) {
    // go reads (and with -mod=mod may rewrite) the go.mod of the folder it runs in: an empty folder of our own
    // for each command, never the user's working folder.
    OwnTemporaryFolder folder(context.runner->environment, "go");
    // The folder is a local variable so that it outlives the run; passing a temporary's path from
    // an earlier statement would leave go with a working folder whose owner is gone.
    return context.runner->run(context.executable, arguments, ProcessRunner::Duration(context.options.timeout),
                               allowedExitCodes, environment, context.stop, folder.path());
}

// What has been read so far about one binary. The header line fills `file` and `go`; the optional
// fields stay empty when go prints no matching line, and `deps` counts dependency lines.
struct BuildRecord {
    std::string file;
    std::string go;
    std::optional<std::string> path, module, version, replaced;
    int deps = 0;
};

} // namespace

const std::map<std::string, std::string>& GoAdapter::queryEnvironment() {
    // A go.work file would put go in workspace mode, which does not accept the `-mod=mod` the
    // queries use. The map is shared and constant, so a caller needing more variables copies it
    // first.
    static const std::map<std::string, std::string> environment{{"GOWORK", "off"}};
    return environment;
}

// Expects the two lines of `go env GOBIN GOPATH` in that order. GOBIN wins; with it empty and
// GOPATH "/a:/b" the result is "/a/bin", since go installs into the first GOPATH entry. With
// neither, it is go's default below the home folder.
fs::path GoAdapter::binDirectory(std::string_view goEnv, const fs::path& home) {
    auto lines = text::split(goEnv, "\n");
    // Only blanks and tabs are trimmed and empty lines are kept, because an empty first line means
    // GOBIN is unset and must not let GOPATH move into its place.
    for (auto& line : lines) line = text::trimmedOf(line, " \t");
    if (!lines.empty() && !lines[0].empty()) return lines[0];
    if (lines.size() >= 2) {
        auto entries = text::split(lines[1], ":", true);
        if (!entries.empty()) return fs::path(entries.front()) / "bin";
    }
    return home / "go" / "bin";
}

// Reads `go version -m` as a small state machine: a header line opens a record, the indented lines
// after it fill it, and the next header or the end of output flushes it into a package. `writable`
// applies to the whole folder and so to every package alike.
std::vector<ManagedPackage> GoAdapter::parse(std::string_view output, bool writable) {
    // Needs an absolute path and a last word starting with "go", as in "/home/u/go/bin/tool:
    // go1.22.1". The first group is greedy, so a file name that itself contains ": " still splits
    // at the last one.
    static const Regex header(R"(^(?<file>/.+): (?<go>go\S+)$)");
    std::vector<ManagedPackage> packages;
    std::set<std::string> seen;
    std::optional<BuildRecord> current;

    auto flush = [&] {
        if (!current) return;
        BuildRecord record = std::move(*current);
        // Moving from an optional leaves it engaged, so it has to be reset; otherwise the next
        // flush would see a record with emptied fields.
        current.reset();
        // Go records "command-line-arguments" for a program built from listed source files. Many
        // programs can share that text, so it cannot identify one and the file path takes its
        // place.
        bool pathless = !record.path || *record.path == "command-line-arguments";
        std::string key = pathless ? record.file : *record.path;
        // Two binaries with the same import path, such as a renamed copy, give one package: the
        // first in go's output is kept and later ones are dropped.
        if (!seen.insert(key).second) return;
        std::map<std::string, std::string> metadata{
            {"path", record.file}, {"goVersion", record.go}, {"dependencies", std::to_string(record.deps)}};
        if (record.module) metadata["module"] = *record.module;
        if (record.replaced) metadata["replacedBy"] = *record.replaced;
        // A record without a module line is treated like go's own "(devel)" mark. Both end up as a
        // local build, which `isRelease` and `updateBlockReason` test for.
        std::string version = record.version.value_or("(devel)");
        if (pathless || version == "(devel)") metadata["localBuild"] = "true";
        std::optional<std::string> homepage;
        if (!pathless) homepage = std::string(documentationSite) + "/" + key;
        packages.emplace_back(ManagerKind::go, key, fs::path(record.file).filename().string(), version, std::nullopt,
                              false, ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::vector<std::string>{}, std::nullopt, homepage, UsageHints::creationDate(record.file),
                              !writable, std::move(metadata));
    };

    for (const auto& line : text::splitLines(output)) {
        if (line.empty()) continue;
        if (auto match = header.fullMatchGroups(line)) {
            flush();
            current = BuildRecord{*match->named("file"), *match->named("go"), {}, {}, {}, {}, 0};
            continue;
        }
        // Lines before the first header belong to no binary and are ignored.
        if (!current) continue;
        auto fields = text::split(line, "\t", true);
        if (fields.empty()) continue;
        // Go starts these lines with a tab, so the kind is the first field only because the split
        // leaves out empty pieces.
        const std::string& kind = fields[0];
        if (kind == "path" && fields.size() >= 2) {
            current->path = fields[1];
        } else if (kind == "mod" && fields.size() >= 3) {
            current->module = fields[1];
            current->version = fields[2];
        } else if (kind == "dep") {
            ++current->deps;
        } else if (kind == "=>" && fields.size() >= 2 && current->deps == 0) {
            // A "=>" line replaces the module named just before it. With no dependency counted yet
            // that is the main module; after a "dep" line it concerns a dependency and is ignored.
            current->replaced = fields[1];
        }
    }
    // No header follows the last binary, so its record has to be flushed here.
    flush();

    // Sorts pairs of lower-cased name and index instead of the packages, then moves each package
    // once. "Air" comes before "buf", and names equal apart from case keep go's order.
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < packages.size(); ++i) keys.emplace_back(text::lowercased(packages[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ManagedPackage> sorted;
    for (const auto& [key, index] : keys) sorted.push_back(std::move(packages[index]));
    return sorted;
}

bool GoAdapter::isRelease(const ManagedPackage& package) {
    auto local = package.metadataEntry("localBuild");
    // True when the module is known and the build is not local. Only then is there a published
    // version to compare with or to install again.
    return !(local && *local == "true") && package.metadataEntry("module");
}

// The lenient reader, used by `search`: a value that is no module or carries an error is skipped,
// since a search asks for several paths of which most may not exist. Output that is not JSON still
// throws.
std::map<std::string, std::string> GoAdapter::parseLatest(std::string_view output) {
    std::map<std::string, std::string> latest;
    for (const auto& module : jsonValues(output)) {
        try {
            auto path = jsonio::required<std::string>(module, "Path");
            auto version = jsonio::optional<std::string>(module, "Version");
            auto error = jsonio::optional<json>(module, "Error");
            if (error && !error->is_object()) continue; // not a Module
            // A version of "latest" is the query echoed back, not an answer.
            if (error || !version || *version == "latest") continue;
            latest[path] = *version;
        } catch (const std::exception&) {
            continue;
        }
    }
    return latest;
}

// The strict reader, used by `scan`. A value without a usable path or version throws and discards
// the whole answer, whereas an error go reports for one module is kept in `failure` beside the
// versions found for the others.
GoAdapter::Newest GoAdapter::parseNewest(std::string_view output, const std::set<std::string>& asked) {
    const std::string command = "go list -m -json -e";
    Newest newest;
    std::set<std::string> answered;
    for (const auto& value : jsonValues(output)) {
        auto shownOf = [](const json& part) {
            return ParseSupport::excerpt(part.dump(-1, ' ', false, json::error_handler_t::replace));
        };
        // Ends in a throw, so the code after each call may rely on the check having passed.
        auto noModule = [&] {
            std::string shown = shownOf(value);
            throw ProcessError::invalidOutput(command, LocalizedError("a value that is no module: “" + shown + "”",
                                                                      "ein Wert, der kein Modul ist: „" + shown + "“"));
        };
        if (!value.is_object()) noModule();
        auto path = value.find("Path");
        if (path == value.end() || !path->is_string()) noModule();
        const std::string& module = path->get_ref<const std::string&>();
        // Recorded before the error check, so a module that go answered with an error is not also
        // reported as unanswered.
        answered.insert(module);
        // go answers a module it could not look up with the module's error, and still exits 0 (-e).
        if (auto error = value.find("Error"); error != value.end() && !error->is_null()) {
            auto said = error->is_object() ? error->find("Err") : error->end();
            std::string shown = said != error->end() && said->is_string()
                                    ? ParseSupport::excerpt(said->get<std::string>())
                                    : shownOf(*error);
            // Only the first failure is kept, while the loop goes on collecting versions.
            if (!newest.failure)
                newest.failure = std::make_exception_ptr(LocalizedError(command + " " + module + "@latest: " + shown,
                                                                        command + " " + module + "@latest: " + shown));
            continue;
        }
        auto version = value.find("Version");
        if (version == value.end() || !version->is_string() || *version == "latest") noModule();
        newest.versions[module] = version->get<std::string>();
    }
    for (const auto& module : asked) {
        // A missing answer becomes the failure only when no earlier one is set.
        if (answered.count(module) || newest.failure) continue;
        newest.failure = std::make_exception_ptr(
            LocalizedError(command + " gave no answer for " + module, command + " gab keine Antwort für " + module));
    }
    return newest;
}

// Go's version tags begin with "v", so "1.4.0" becomes "v1.4.0". "latest", a branch name, "v1.4.0"
// and an empty text pass unchanged.
std::string GoAdapter::goVersion(const std::string& version) {
    if (!version.empty() && text::isAsciiDigit(version.front())) return "v" + version;
    return version;
}

// A program's import path may lie below its module's root, so each shorter prefix is a possible
// module. "example.com/a/cmd/b@v1" gives "example.com/a/cmd/b", "example.com/a/cmd" and
// "example.com/a", longest first.
std::vector<std::string> GoAdapter::moduleCandidates(const std::string& query) {
    std::string trimmed = text::trimmedOf(query, " \t");
    auto pieces = text::split(trimmed, "@", true);
    std::string base = pieces.empty() ? std::string() : pieces.front();
    auto parts = text::split(base, "/", true);
    // The first part must look like a host name, so a plain word such as "linter" gives no
    // candidates.
    if (parts.size() < 2 || !text::contains(parts[0], ".") || text::contains(base, " ")) return {};
    std::vector<std::string> candidates;
    // Stops before the host alone, which is not offered as a module.
    while (parts.size() > 1) {
        candidates.push_back(text::join(parts, "/"));
        parts.pop_back();
    }
    return candidates;
}

// One module was asked for, so only the first value is read. An error from go becomes a catalog
// with just a note; output of the wrong shape gives an empty catalog.
VersionCatalog GoAdapter::parseVersions(std::string_view output, const std::optional<std::string>& installed) {
    auto values = jsonValues(output);
    if (values.empty()) return {};
    std::optional<std::string> latest;
    std::vector<std::string> list;
    try {
        const json& module = values.front();
        latest = jsonio::optional<std::string>(module, "Version");
        list = jsonio::optional<std::vector<std::string>>(module, "Versions").value_or(std::vector<std::string>{});
        if (auto error = jsonio::optional<json>(module, "Error")) {
            if (!error->is_object()) return {};
            if (auto message = jsonio::optional<std::string>(*error, "Err")) {
                VersionCatalog failed;
                failed.note = *message;
                return failed;
            }
        }
    } catch (const std::exception&) {
        return {};
    }
    // A module without release tags has no version list but can still resolve to a commit-based
    // version, which would otherwise be missing from the choices.
    if (latest && std::find(list.begin(), list.end(), *latest) == list.end()) list.push_back(*latest);
    VersionCatalog catalog;
    for (const auto& version : list) {
        bool isInstalled = installed && *installed == version;
        catalog.versions.emplace_back(version, std::nullopt, isInstalled, isInstalled, std::nullopt, false);
    }
    catalog.latest = latest;
    catalog.note =
        tr("Versions of the module; `go install` builds the program again with the Go version installed now.",
           "Versionen des Moduls; `go install` baut das Programm mit der jetzt installierten Go-Version neu.");
    return catalog;
}

bool GoAdapter::identifierIsPath(const ManagedPackage& package) const {
    // Matches packages that `parse` keyed by file because they had no import path of their own.
    return package.identifier() == programFile(package) && fs::path(package.identifier()).is_absolute();
}

std::vector<ManagedPackage> GoAdapter::scan(const ManagerContext& context) const {
    // The argument order matters: `binDirectory` reads the first line as GOBIN and the second as
    // GOPATH.
    ProcessResult environment = runGo(context, {"env", "GOBIN", "GOPATH"}, {0});
    fs::path folder = binDirectory(environment.stdoutString(), ManagerEnvironment::home(context.runner->environment));
    std::error_code error;
    if (!fs::exists(folder, error)) return {};
    // Exit code 1 is accepted as well, and whatever go printed about the readable programs is
    // still parsed.
    ProcessResult listed = runGo(context, {"version", "-m", Operand::path(folder)}, {0, 1});
    std::vector<ManagedPackage> packages;
    for (auto& package : parse(listed.stdoutString(), WriteAccess::isWritable(folder))) {
        // A program outside the folder, or a module path no command could take, is left out: it can never be
        // acted on.
        if (!Operand::tryPathInside(programFile(package), folder)) continue;
        // For a pathless program the identifier is a file path, already checked above, so the name
        // check would be the wrong one for it.
        bool pathless = package.identifier() == programFile(package);
        if (!pathless && !Operand::tryName(package.identifier())) continue;
        if (auto module = package.metadataEntry("module"); module && !Operand::tryName(*module)) continue;
        // The folder the programs were found in: only files directly inside it are ever moved away.
        package.metadata["binDirectory"] = folder.string();
        packages.push_back(std::move(package));
    }
    if (!context.options.checkOutdated) return packages;

    std::set<std::string> modules;
    // Several programs can come from one module; the set asks for each module once.
    for (const auto& package : packages)
        if (isRelease(package)) modules.insert(*package.metadataEntry("module"));
    // Without a module argument, `go list -m` would ask about the main module of the empty working
    // folder instead.
    if (modules.empty()) return packages;
    CommandArguments arguments{"list", "-mod=mod", "-m", "-json", "-e"};
    for (const auto& module : modules) arguments.add(newestOf(module));
    auto newest = askAfterListing(packages, [&] {
        // go keeps what it fetched for the query (the version lists and .info files) in its module cache
        // (~/go/pkg/mod): looking writes nothing into the home folder, so the query gets a cache of our own.
        OwnTemporaryFolder cache(context.runner->environment, "go-modules");
        // A copy, because the map behind `queryEnvironment` is shared.
        auto environment = queryEnvironment();
        environment["GOMODCACHE"] = cache.path().string();
        return parseNewest(runGo(context, arguments, {0}, environment).stdoutString(), modules);
    });
    // Answers are keyed by module while packages are keyed by program path, so this maps each
    // release to its module; local builds map to nothing.
    applyNewest(packages, newest.versions, [](const ManagedPackage& package) {
        return isRelease(package) ? package.metadataEntry("module") : std::nullopt;
    });
    // The versions that were learnt stay; the programs are listed as not checked, with the first failure.
    throwIfNotChecked(packages, newest.failure);
    return packages;
}

std::vector<CommandArguments> GoAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    // One command per program, since a single `go install` with versions requires all its
    // arguments to come from the same module. The program path is used here, not the module path,
    // because that is what go builds.
    for (const auto& package : packages) commands.push_back({"install", newestOf(package.identifier())});
    return commands;
}

// Go has no uninstall command, so the file is moved to the trash. These arguments are for the
// program named by `uninstallExecutable`, not for go, and the current time goes into choosing the
// destination.
CommandArguments GoAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    Operand file = programOperand(package);
    auto now = std::chrono::system_clock::now();
    fs::path destination =
        TrashDestination::path(file.text(), now, ManagerEnvironment::home(ManagerEnvironment::processEnvironment()));
    return TrashDestination::moveArguments(file.text(), destination);
}

fs::path GoAdapter::uninstallExecutable(const fs::path&) const { return TrashDestination::mover; }

// Gives the file's place before the move, built from the same operand as in `uninstallArguments`
// so both name the same file.
std::optional<fs::path> GoAdapter::trashedPath(const ManagedPackage& package) const {
    return fs::path(programOperand(package).text());
}

CommandArguments GoAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    // "<module>@<version>" is split and each part checked on its own.
    size_t at = entry.identifier.find('@');
    if (at != std::string::npos)
        return {"install", Operand::joined(Operand::name(entry.identifier.substr(0, at)), "@",
                                           Operand::version(entry.identifier.substr(at + 1)))};
    // Falls back to "latest" when an exact version is wanted but the entry has none.
    Operand version = Operand::version(exactVersion && entry.version ? goVersion(*entry.version) : "latest");
    return {"install", Operand::joined(Operand::name(entry.identifier), "@", version)};
}

std::optional<CommandArguments> GoAdapter::reinstallArguments(const ManagedPackage& package) const {
    // A local build has no published version that go could fetch, so no command is offered.
    if (!isRelease(package)) return std::nullopt;
    return CommandArguments{"install", Operand::joined(Operand::name(package.identifier()), "@",
                                                       Operand::version(package.installedVersion))};
}

std::vector<CommandArguments> GoAdapter::cleanupArguments(bool dryRun) const {
    // An empty list means there is no preview command; the real run empties go's build cache and
    // leaves installed programs alone.
    if (dryRun) return {};
    return {{"clean", "-cache"}};
}

PrivilegeRequirement GoAdapter::cleanupPrivilege(const std::vector<ManagedPackage>&) const {
    return PrivilegeRequirement::none;
}

std::optional<std::string> GoAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Checked before the operand test so that a local build, whose identifier may be a file path,
    // gets the reason that helps the user.
    auto local = package.metadataEntry("localBuild");
    if (local && *local == "true")
        return tr("built from a local checkout – rebuild it there",
                  "aus einem lokalen Checkout gebaut – dort neu bauen");
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> GoAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    fs::path file(programFile(package));
    auto folder = package.metadataEntry("binDirectory");
    // Compares normalized paths, so "/home/u/go/bin/../x" counts as lying in "/home/u/go" and is
    // refused for the folder "/home/u/go/bin". Files in subfolders are refused too, as is a
    // package with no recorded folder.
    bool inside = file.is_absolute() && folder && fs::path(*folder).is_absolute() &&
                  file.lexically_normal().parent_path() == fs::path(*folder).lexically_normal() &&
                  file.lexically_normal().has_filename();
    if (inside) return std::nullopt;
    std::string where = folder ? *folder : std::string("?");
    return tr(quoted(file.string()) + " is not a program in Go's program folder " + where + " – not moved",
              quoted(file.string()) + " ist kein Programm im Go-Programmordner " + where + " – nicht verschoben");
}

UsageHints GoAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    fs::path file(programFile(package));
    UsageHints hints;
    // A Go program is a single binary, so the same file serves as executable, command name and
    // size.
    hints.executables = {file};
    hints.commands = {file.filename().string()};
    hints.sizePaths = {file};
    return hints;
}

std::vector<DetailSection> GoAdapter::nativeDetails(const ManagedPackage& package,
                                                    const ManagerContext& context) const {
    std::string file = programFile(package);
    std::string output;
    try {
        output = runGo(context, {"version", "-m", programOperand(package)}, {0}).stdoutString();
    } catch (...) {
        // Details are optional: a refused path, a failed run or a timeout just leaves the section
        // out.
        return {};
    }
    if (output.empty()) return {};
    DetailSection section;
    section.title = "Go";
    section.source = context.executable.filename().string() + " version -m " + file;
    section.text = output;
    return {section};
}

// Gives at most one hit. All prefixes of the query go into one command, and the longest one that
// go knows as a module decides the version.
std::vector<SearchResult> GoAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    auto candidates = moduleCandidates(query);
    // A query that is no module path (one beginning with "-" among them) never reaches go: no hits.
    if (candidates.empty()) return {};
    for (const auto& candidate : candidates)
        if (!Operand::tryName(candidate)) return {};
    CommandArguments arguments{"list", "-mod=mod", "-m", "-json", "-e"};
    for (const auto& candidate : candidates) arguments.add(newestOf(candidate));
    auto latest = parseLatest(runGo(context, arguments, {0}, queryEnvironment()).stdoutString());
    for (const auto& candidate : candidates) {
        auto it = latest.find(candidate);
        if (it == latest.end()) continue;
        // The hit keeps the full path asked for, not the module. For "example.com/a/cmd/b" found
        // in module "example.com/a", the name is "b", the version is the module's, and the
        // description names the module.
        const std::string& identifier = candidates.front();
        std::optional<std::string> description;
        if (candidate != identifier) description = tr("in module " + candidate, "im Modul " + candidate);
        std::string name = identifier.substr(identifier.rfind('/') + 1);
        return {SearchResult(ManagerKind::go, identifier, name, it->second, description,
                             std::string(documentationSite) + "/" + identifier, std::nullopt, false, true)};
    }
    return {};
}

VersionCatalog GoAdapter::versions(const std::string& identifier, const ManagedPackage* installed,
                                   const ManagerContext& context) const {
    std::string module = identifier;
    // Versions belong to the module, while an installed package's identifier is its program path,
    // so the recorded module is preferred.
    if (installed)
        if (auto known = installed->metadataEntry("module")) module = *known;
    ProcessResult result = runGo(context, {"list", "-mod=mod", "-m", "-versions", "-json", "-e", newestOf(module)}, {0},
                                 queryEnvironment());
    return parseVersions(result.stdoutString(),
                         installed ? std::optional<std::string>(installed->installedVersion) : std::nullopt);
}

} // namespace brindlewick
