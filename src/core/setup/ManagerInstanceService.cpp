/*
 * Finds the Python, Ruby, Node and Homebrew installations in a list of known places and turns each
 * one into a report entry. The scan yields candidates in a set order without running anything; the
 * report filters them, looks up which programs come first on the search path, and then inspects
 * the candidates in a task group. Each inspection runs the candidate's own program, and a failure
 * ends up in that entry's error, not at the caller. Results carry their index in the candidate
 * list, so the scan order is restored once all of them are in. The root is added for disk access
 * and program starts and is kept out of candidate paths.
 */
#include "core/setup/ManagerInstanceService.hpp"

#include <algorithm>
#include <cerrno>

#include "core/process/ExecutableLocator.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/FilePrefix.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

const std::string ManagerInstanceService::pythonInstallerLabel = "python.org";

namespace {

// The path with every link resolved; the path itself when it cannot be resolved.
std::string resolved(const std::string& path) {
    // The error_code overload keeps a missing file or a loop of links from throwing; find() relies
    // on that to keep its promise of never failing.
    std::error_code error;
    fs::path result = fs::canonical(path, error);
    return error ? path : result.string();
}

// The path without its last `count` components ("/opt/homebrew/bin/brew", 2 → "/opt/homebrew").
std::string withoutLast(std::string path, int count) {
    for (int i = 0; i < count; ++i) {
        auto slash = path.rfind('/');
        // Too few components give an empty string, not the remaining name: "brew" with a count of
        // 1 becomes "".
        if (slash == std::string::npos) return "";
        path.erase(slash);
    }
    return path;
}

// Names of a folder newest first, the way the Finder orders them (case ignored, digit runs by value).
std::vector<std::string> newestFirst(std::vector<std::string> names) {
    static const NameCollation collation("en");
    // The comparison is turned round for descending order: "3.12.1" comes before "3.9.18" because
    // 12 is greater than 9 as a number. Names the collation holds equal keep the order they came
    // in.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return collation.compare(a, b) > 0; });
    return names;
}

// Accepts "python3.12" but neither "python3" nor "python3.12-config". The length test is needed
// because all_of is true for an empty range, which would let "python3." through.
bool isVersionedPython(const std::string& name) {
    static const std::string prefix = "python3.";
    if (!text::startsWith(name, prefix) || name.size() == prefix.size()) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Takes the message of a LocalizedError where the exception is one, and what() for any other
// exception.
std::string messageOf(const std::exception& error) {
    if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) return localized->message();
    return error.what();
}

} // namespace

// Mixes the same three fields that operator== compares, so equal candidates have equal hashes. A
// field added to Candidate may be left out here, but one dropped from the comparison must go here
// too.
std::size_t ManagerInstanceService::CandidateHash::operator()(const Candidate& candidate) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = text(ManagerKinds::rawValue(candidate.manager));
    for (const std::string* part : {&candidate.path, &candidate.source}) hashCombine(seed, text(*part));
    return seed;
}

ManagerInstanceService::ManagerInstanceService(ExecutableLocator locator, std::string root, std::string home,
                                               std::function<Date()> now)
    : locator_(std::move(locator)), root_(std::move(root)), home_(std::move(home)), now_(std::move(now)) {}

std::vector<ManagerInstanceService::Candidate> ManagerInstanceService::find() const {
    std::vector<Candidate> candidates;
    // Keys are the manager's id and the resolved file, such as
    // "npm:/opt/homebrew/Cellar/node/22.1.0/bin/node". A file can therefore appear once per
    // manager, and the order of the add() calls below decides which path and label it is listed
    // with.
    std::set<std::string> seen;
    // The root as the resolved paths start with it (a root behind a link resolves elsewhere).
    std::string resolvedRoot = root_.empty() ? "" : resolved(root_);

    // Takes a path without the root and drops it unless an executable file is there. That test
    // comes before the entry in `seen`, so a missing program never blocks a later way to a file.
    auto add = [&](ManagerKind manager, const std::string& path, const std::string& source) {
        std::string onDisk = root_ + path;
        if (!isExecutableFile(onDisk)) return;
        std::string real = resolved(onDisk);
        if (!seen.insert(ManagerKinds::rawValue(manager) + ":" + real).second) return;
        std::string shown = real;
        // Cuts the root off again so the path can be compared with a real Mac's. With the root
        // "/tmp/mac", which resolves to "/private/tmp/mac", the file
        // "/private/tmp/mac/Library/Frameworks/x" becomes "/Library/Frameworks/x". The root as
        // written is tried second.
        if (!resolvedRoot.empty() && text::startsWith(real, resolvedRoot))
            shown = real.substr(resolvedRoot.size());
        else if (!root_.empty() && text::startsWith(real, root_))
            shown = real.substr(root_.size());
        // The label follows the real file, not the place it was found in:
        // "/usr/local/bin/python3.12" linking into the framework is listed as "python.org" instead
        // of "Homebrew (Intel)". The candidate keeps the path as found.
        bool framework = text::startsWith(shown, "/Library/Frameworks/Python.framework");
        candidates.push_back(Candidate{manager, path, framework ? pythonInstallerLabel : source});
    };
    // Every version folder of `folder` (hidden ones and "Current" left out), newest first.
    auto each = [&](const std::string& folder, const std::function<void(const std::string&)>& body) {
        // The root is used for the listing only. The body receives the path without it, because
        // add() puts it in front itself.
        for (const auto& name : newestFirst(FolderListing::visibleNames(root_ + folder)))
            if (name != "Current") body(folder + "/" + name);
    };

    // These two folders come before the framework, so a framework Python that is linked into
    // /usr/local/bin is listed under its bin path, and the framework scan below then adds nothing
    // for the same file.
    for (const auto& [prefix, label] : {std::pair<std::string, std::string>{"/opt/homebrew", "Homebrew"},
                                        std::pair<std::string, std::string>{"/usr/local", "Homebrew (Intel)"}}) {
        std::vector<std::string> pythons;
        for (const auto& name : FolderListing::visibleNames(root_ + prefix + "/bin"))
            if (isVersionedPython(name)) pythons.push_back(name);
        for (const auto& name : newestFirst(pythons)) add(ManagerKind::pip, prefix + "/bin/" + name, label);
    }
    each("/Library/Frameworks/Python.framework/Versions",
         [&](const std::string& version) { add(ManagerKind::pip, version + "/bin/python3", pythonInstallerLabel); });
    each(home_ + "/.pyenv/versions",
         [&](const std::string& version) { add(ManagerKind::pip, version + "/bin/python3", "pyenv"); });
    each(home_ + "/.asdf/installs/python",
         [&](const std::string& version) { add(ManagerKind::pip, version + "/bin/python3", "asdf"); });
    {
        // On macOS /usr/bin/python3 can exist as a mere stub that offers to install the developer
        // tools, so it is listed only when the Command Line Tools really hold a python3.
        std::error_code error;
        if (fs::exists(root_ + "/Library/Developer/CommandLineTools/usr/bin/python3", error))
            add(ManagerKind::pip, "/usr/bin/python3", "macOS");
    }

    add(ManagerKind::gem, "/opt/homebrew/opt/ruby/bin/ruby", "Homebrew");
    add(ManagerKind::gem, "/usr/local/opt/ruby/bin/ruby", "Homebrew (Intel)");
    each(home_ + "/.rbenv/versions",
         [&](const std::string& version) { add(ManagerKind::gem, version + "/bin/ruby", "rbenv"); });
    each(home_ + "/.asdf/installs/ruby",
         [&](const std::string& version) { add(ManagerKind::gem, version + "/bin/ruby", "asdf"); });
    each(home_ + "/.rubies",
         [&](const std::string& version) { add(ManagerKind::gem, version + "/bin/ruby", "chruby"); });
    add(ManagerKind::gem, "/usr/bin/ruby", "macOS");

    add(ManagerKind::npm, "/opt/homebrew/bin/node", "Homebrew");
    // The part after the last slash is the formula's name: "/opt/homebrew/opt/node@20" gives
    // "node@20" and is taken, while plain "node" is not and is covered by the bin path above.
    each("/opt/homebrew/opt", [&](const std::string& keg) {
        if (text::startsWith(keg.substr(keg.rfind('/') + 1), "node@"))
            add(ManagerKind::npm, keg + "/bin/node", "Homebrew");
    });
    add(ManagerKind::npm, "/usr/local/bin/node", "Homebrew (Intel)");
    each(home_ + "/.nvm/versions/node",
         [&](const std::string& version) { add(ManagerKind::npm, version + "/bin/node", "nvm"); });
    // fnm keeps each Node one level deeper than the other version managers, in an "installation"
    // folder, and its data can lie in either of two places.
    each(home_ + "/.local/share/fnm/node-versions",
         [&](const std::string& version) { add(ManagerKind::npm, version + "/installation/bin/node", "fnm"); });
    each(home_ + "/Library/Application Support/fnm/node-versions",
         [&](const std::string& version) { add(ManagerKind::npm, version + "/installation/bin/node", "fnm"); });
    each(home_ + "/.volta/tools/image/node",
         [&](const std::string& version) { add(ManagerKind::npm, version + "/bin/node", "Volta"); });
    each(home_ + "/.asdf/installs/nodejs",
         [&](const std::string& version) { add(ManagerKind::npm, version + "/bin/node", "asdf"); });

    add(ManagerKind::brew, "/opt/homebrew/bin/brew", "Homebrew");
    add(ManagerKind::brew, "/usr/local/bin/brew", "Homebrew (Intel)");
    return candidates;
}

std::int64_t ManagerInstanceService::countEntries(const fs::path& folder) {
    return static_cast<std::int64_t>(FolderListing::visibleNames(folder).size());
}

std::int64_t ManagerInstanceService::countNodeModules(const fs::path& folder) {
    std::int64_t count = 0;
    // A scope folder is not counted itself: "npm", "corepack" and "@angular" holding "cli" and
    // "core" make 1 + 1 + 2 = 4, and an empty scope adds 0.
    for (const auto& name : FolderListing::visibleNames(folder))
        count += name.front() == '@' ? countEntries(folder / name) : 1;
    return count;
}

std::optional<std::string> ManagerInstanceService::pythonBehindPip(const fs::path& pip) {
    // Only the first line matters, so 512 bytes are read instead of the whole file; a longer first
    // line is cut off there.
    auto start = FilePrefix::read(pip, 512);
    if (!start) return std::nullopt;
    std::string head = text::validUTF8(*start);
    if (!text::startsWith(head, "#!")) return std::nullopt;
    auto lines = text::split(head, "\n", true);
    if (lines.empty()) return std::nullopt;
    std::string first = lines.front();
    // A script with Windows line ends would otherwise carry the "\r" along with its first line.
    if (!first.empty() && first.back() == '\r') first.pop_back();
    std::string rest = first.substr(2);
    auto words = text::split(rest, " ", true);
    std::string program;
    // Takes the first word that is not blank, so "#! /usr/bin/python3 -E" gives "/usr/bin/python3"
    // and the interpreter's arguments are ignored.
    for (auto& word : words) {
        word = text::trimmedBlanks(word);
        if (!word.empty()) {
            program = word;
            break;
        }
    }
    if (!text::startsWith(program, "/")) return std::nullopt;
    return resolved(program);
}

void ManagerInstanceService::apply(const std::string& output, ManagerInstances::Instance& instance) {
    // The order of the lines is a contract with the Python and Ruby scripts in inspect(): version,
    // packages folder, count. Changing a script's output means changing this method as well.
    std::vector<std::string> lines;
    for (const auto& piece : text::split(output, "\n", true)) lines.push_back(text::trimmedBlanks(piece));
    if (lines.size() < 3) return;
    instance.version = lines[0];
    instance.packagesPath = lines[1];
    instance.packageCount = numbers::decimal(lines[2]);
}

ManagerInstances::Instance ManagerInstanceService::inspect(const Candidate& candidate,
                                                           const ProcessRunner& runner) const {
    ManagerInstances::Instance instance;
    // These three fields are set before anything runs, so an entry whose program fails still says
    // which installation it stands for.
    instance.manager = candidate.manager;
    instance.path = candidate.path;
    instance.source = candidate.source;
    fs::path program = root_ + candidate.path;
    using Seconds = ProcessRunner::Duration;
    try {
        switch (candidate.manager) {
        case ManagerKind::brew: {
            auto result = runner.run(program, CommandArguments{"--version"}, Seconds(20));
            // The first line that is not blank holds the version: "Homebrew 4.3.1" becomes
            // "4.3.1". The 9 below is the length of "Homebrew " with its space.
            for (const auto& line : text::splitLines(result.stdoutString())) {
                if (text::isAsciiBlank(line)) continue;
                std::string version = line;
                for (std::size_t at; (at = version.find("Homebrew ")) != std::string::npos;) version.erase(at, 9);
                instance.version = version;
                break;
            }
            // Works on the path as found, not on the resolved one: "/usr/local/bin/brew" gives
            // "/usr/local". The count adds casks to formulae, although the folder shown is the
            // Cellar alone.
            std::string prefix = withoutLast(candidate.path, 2);
            instance.packagesPath = prefix + "/Cellar";
            instance.packageCount =
                countEntries(root_ + prefix + "/Cellar") + countEntries(root_ + prefix + "/Caskroom");
            break;
        }
        case ManagerKind::npm: {
            auto result = runner.run(program, CommandArguments{"--version"}, Seconds(10));
            // Node prints "v20.11.0" and a line end; trimming and removing the "v" leave
            // "20.11.0".
            std::string version = text::trimmed(result.stdoutString());
            version.erase(std::remove(version.begin(), version.end(), 'v'), version.end());
            instance.version = version;
            // Built from the path with the root, because the folder is counted on disk; the root's
            // length is cut off afterwards for the report. The std::min there keeps substr from
            // throwing if the folder were shorter than the root.
            std::string folder = withoutLast(program.string(), 2) + "/lib/node_modules";
            instance.packageCount = countNodeModules(folder);
            instance.packagesPath = folder.substr(std::min(root_.size(), folder.size()));
            break;
        }
        case ManagerKind::pip: {
            // The interpreter reports its own site-packages folder, so no layout has to be known
            // here. Each ".dist-info" entry stands for one installed package, and a folder that
            // does not exist counts 0 instead of failing the script.
            auto result = runner.run(
                program,
                CommandArguments{
                    "-c", "import sys,sysconfig,os;p=sysconfig.get_path('purelib');print(sys.version.split()[0]);"
                          "print(p);print(sum(1 for n in os.listdir(p) if n.endswith('.dist-info')) if "
                          "os.path.isdir(p) else 0)"},
                Seconds(20));
            apply(result.stdoutString(), instance);
            break;
        }
        case ManagerKind::gem: {
            auto result = runner.run(
                program, CommandArguments{"-e", "puts RUBY_VERSION; puts Gem.dir; puts Gem::Specification.count"},
                Seconds(20));
            apply(result.stdoutString(), instance);
            break;
        }
        // find() yields none of these managers. They are named one by one, without a default, so
        // that a compiler that checks switches can point here when a new kind is added.
        case ManagerKind::cask:
        case ManagerKind::port:
        case ManagerKind::pnpm:
        case ManagerKind::yarn:
        case ManagerKind::bun:
        case ManagerKind::deno:
        case ManagerKind::pipx:
        case ManagerKind::uv:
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
    } catch (const std::exception& error) {
        // An exception can come after some fields are already filled, so all three are cleared: an
        // entry with an error must not show half a result.
        instance.version.reset();
        instance.packagesPath.reset();
        instance.packageCount.reset();
        instance.error = messageOf(error);
    }
    return instance;
}

void ManagerInstanceService::useConfiguredNpmPrefix(ManagerInstances::Instance& instance,
                                                    const ProcessRunner& runner) const {
    // Asks the npm on the search path, not one beside the candidate, which is why report() calls
    // this for the active Node only. On every early return the folder found by inspect() stands.
    auto npm = locator_.locate("npm");
    if (!npm) return;
    std::string prefix;
    try {
        prefix = text::trimmed(
            runner.run(*npm, CommandArguments{"prefix", "--global"}, ProcessRunner::Duration(20)).stdoutString());
    } catch (const std::exception&) {
        return;
    }
    if (prefix.empty()) return;
    instance.packagesPath = prefix + "/lib/node_modules";
    // The count is taken again from the new folder, so that path and count always describe the
    // same place.
    instance.packageCount = countNodeModules(*instance.packagesPath);
}

std::map<ManagerKind, std::string> ManagerInstanceService::activePaths() const {
    std::map<ManagerKind, std::string> active;
    // The active Python is the one pip3 runs with, not the first python3 on the search path. A
    // manager without a program there has no entry in the map, and report() then leaves `active`
    // untouched.
    if (auto pip = locator_.locate("pip3"))
        if (auto python = pythonBehindPip(*pip)) active[ManagerKind::pip] = *python;
    for (const auto& [kind, program] : {std::pair{ManagerKind::gem, "ruby"}, std::pair{ManagerKind::npm, "node"},
                                        std::pair{ManagerKind::brew, "brew"}})
        if (auto found = locator_.locate(program)) active[kind] = resolved(found->string());
    return active;
}

ManagerInstances ManagerInstanceService::report(const std::optional<std::set<ManagerKind>>& managers) const {
    std::vector<Candidate> kept;
    for (auto& candidate : find())
        if (!managers || managers->count(candidate.manager)) kept.push_back(std::move(candidate));
    ProcessRunner runner(locator_, ProcessRunner::Duration(120));
    // Worked out once before the tasks start; they only read it.
    std::map<ManagerKind, std::string> active = activePaths();

    using Result = std::pair<std::size_t, ManagerInstances::Instance>;
    std::vector<Result> results;
    {
        TaskGroup<Result> group(locator_.runStop(), fanOutLimit);
        for (std::size_t index = 0; index < kept.size(); ++index) {
            // The index is copied because the loop goes on changing it, while the candidates, the
            // runner and the active paths are used by reference. Those must outlive the group,
            // hence the inner block around it.
            group.spawn([&, index](StopToken) {
                const Candidate& candidate = kept[index];
                ManagerInstances::Instance instance = inspect(candidate, runner);
                auto entry = active.find(candidate.manager);
                // Both sides are resolved, so a link on the search path matches the candidate it
                // leads to.
                if (entry != active.end()) instance.active = entry->second == resolved(candidate.path);
                if (instance.active && candidate.manager == ManagerKind::npm) useConfiguredNpmPrefix(instance, runner);
                return Result{index, std::move(instance)};
            });
        }
        while (auto result = group.next()) results.push_back(std::move(*result));
    }
    // Restores the order of find(), whatever order the results were collected in.
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.first < b.first; });
    ManagerInstances report;
    for (auto& [index, instance] : results) report.instances.push_back(std::move(instance));
    report.generatedAt = now_();
    return report;
}

} // namespace brindlewick
