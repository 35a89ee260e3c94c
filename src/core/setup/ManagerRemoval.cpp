/*
 * Plans the removal of MacPorts, Homebrew for Intel or pipx, and comments out the shell start-up
 * lines that use them. Planning deletes nothing: it gathers the paths found on disk, puts each
 * through a filter that resolves the folders above it, and returns commands, the paths left with a
 * reason, and the matching start-up lines. System paths and home paths go into separate commands,
 * because only the former need root. The start-up lines are edited in a separate step, one at a
 * time: each change is applied, the file is checked with its shell, and a change that fails the
 * check is undone before the next line.
 */
#include "core/setup/ManagerRemoval.hpp"

#include <algorithm>

#include "core/actions/RemovalCommand.hpp"
#include "core/conflicts/ShellFileEditor.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/ShellStatements.hpp"
#include "core/util/ShellWords.hpp"
#include "core/util/TextFiles.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// The id is also what the rm commands in plan() name as their subject, so it serves for more than
// parsing.
std::string ManagerRemoval::rawValue(Target target) {
    switch (target) {
    case Target::port:
        return "port";
    case Target::brewIntel:
        return "brew-intel";
    case Target::pipx:
        return "pipx";
    }
    return "port";
}

// Compares with rawValue() of each case instead of keeping a second table, so the two directions
// cannot drift apart. The match is exact: "brew" or "Port" gives nothing.
std::optional<ManagerRemoval::Target> ManagerRemoval::fromRawValue(std::string_view raw) {
    for (Target target : allCases())
        if (rawValue(target) == raw) return target;
    return std::nullopt;
}

// fromRawValue() searches this list, so a new target has to be added here to be found by its id.
const std::vector<ManagerRemoval::Target>& ManagerRemoval::allCases() {
    static const std::vector<Target> all{Target::port, Target::brewIntel, Target::pipx};
    return all;
}

std::string ManagerRemoval::title(Target target) {
    switch (target) {
    case Target::port:
        return "MacPorts";
    case Target::brewIntel:
        return tr("Homebrew for Intel (/usr/local)", "Homebrew für Intel (/usr/local)");
    case Target::pipx:
        return "pipx";
    }
    return "";
}

// Homebrew for Intel shares its kind with the other Homebrew, so the kind alone does not tell the
// targets apart; the id "brew-intel" does.
ManagerKind ManagerRemoval::manager(Target target) {
    switch (target) {
    case Target::port:
        return ManagerKind::port;
    case Target::brewIntel:
        return ManagerKind::brew;
    case Target::pipx:
        return ManagerKind::pipx;
    }
    return ManagerKind::port;
}

std::size_t ManagerRemoval::ShellLineHash::operator()(const ShellLine& line) const noexcept {
    std::size_t seed = std::hash<std::string>()(line.file);
    for (std::size_t value : {std::hash<std::int64_t>()(line.line), std::hash<std::string>()(line.text)})
        hashCombine(seed, value);
    return seed;
}

// The gate for system paths in plan(), compared as plain text. An entry ending in "/" admits only
// what lies inside: "/usr/local/bin/" lets "/usr/local/bin/wget" pass but not the folder
// "/usr/local/bin". A new candidate in plan() needs a matching entry here, or it is dropped
// without a message.
const std::vector<std::string>& ManagerRemoval::allowedPrefixes() {
    static const std::vector<std::string> prefixes{"/opt/local",
                                                   "/Applications/MacPorts",
                                                   "/Applications/DarwinPorts",
                                                   "/Library/LaunchDaemons/org.macports.",
                                                   "/Library/Receipts/",
                                                   "/Library/StartupItems/DarwinPortsStartup",
                                                   "/Library/Tcl/",
                                                   "/usr/local/Homebrew",
                                                   "/usr/local/Cellar",
                                                   "/usr/local/Caskroom",
                                                   "/usr/local/var/homebrew",
                                                   "/usr/local/bin/",
                                                   "/usr/local/sbin/",
                                                   "/usr/local/lib/",
                                                   "/usr/local/include/",
                                                   "/usr/local/share/",
                                                   "/usr/local/opt",
                                                   "/usr/local/etc/bash_completion.d/",
                                                   "/usr/local/Frameworks/"};
    return prefixes;
}

namespace {

// Their order is the order of the lines in the plan. A zsh file added here must also be named in
// shellSyntaxCheck(), which hands every other name to bash.
const std::vector<std::string> startupFiles{".zprofile", ".zshrc", ".zshenv", ".bash_profile", ".bashrc", ".profile"};

// The folder a path lies in, resolved (links and ".." followed); nothing when it cannot be resolved.
std::optional<std::string> resolvedFolder(const std::string& path) {
    // Only the parent is resolved, because the path may itself be a link that is to be deleted as
    // a link. For a folder written with "/." at its end the parent is the folder itself:
    // "/tmp/mac/." resolves "/tmp/mac".
    std::error_code error;
    fs::path folder = fs::canonical(fs::path(path).parent_path(), error);
    if (error) return std::nullopt;
    return folder.string();
}

// The same folder worked out from the text alone. plan() compares it with the resolved one, and a
// difference shows that the way there leads elsewhere.
std::string lexicalFolder(const std::string& path) { return fs::path(path).parent_path().lexically_normal().string(); }

// The part of a start-up line the shell runs: up to a "#" that begins a word outside quotes.
std::string codeOf(const std::string& line) {
    // The quoting state builds up from character to character, so each one must be read in order,
    // also those that are not "#". In `export A="x #y" # pipx` the first "#" is quoted and stays,
    // and the line is cut before the second.
    ShellWords::Quoting quoting;
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool code = quoting.read(line[i]);
        if (code && line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    }
    return line;
}

// "-" and "." belong to a name, so "pipx-tools" and "pipx.old" are longer names than "pipx". "/"
// does not, so "/opt/local/bin" still counts as a use of "/opt/local".
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Whether the statement uses the manager: the pattern stands in its code (not in a comment) as a whole name
// or path, not as part of a longer one ("pipx" in "pipx-tools", "/opt/local" in "/x/opt/local/bin").
bool uses(const std::string& line, const std::string& pattern) {
    std::string code = codeOf(line);
    // The pattern must not be empty, since its first character is read here.
    bool absolute = pattern.front() == '/';
    // The search goes on one character after a rejected hit, so in "pipx-tools; pipx list" the
    // second "pipx" is still found.
    for (std::size_t at = code.find(pattern); at != std::string::npos; at = code.find(pattern, at + 1)) {
        std::size_t end = at + pattern.size();
        char before = at == 0 ? ' ' : code[at - 1];
        // A slash in front rules out an absolute pattern only. A bare name may follow one:
        // "~/.local/bin/pipx" is a use of "pipx".
        bool startsFree = !isNameCharacter(before) && !(absolute && before == '/');
        bool endsFree = end == code.size() || !isNameCharacter(code[end]);
        if (startsFree && endsFree) return true;
    }
    return false;
}

// Why a path whose folders above it do not resolve to the folders as written is left: the first folder
// below `trusted` on its way that is a link, and where it leads, or the ".." or link above it otherwise.
std::string leftBehindLink(const std::string& root, const std::string& trusted, const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    fs::path walked = trusted;
    // Leaves the part below `trusted`: for "/Users/me" and "/Users/me/Library/Caches/pipx" that is
    // "/Library/Caches". The loop takes its relative_path() because appending a part with a
    // leading slash would replace the path walked so far.
    std::string relative = folder.string().substr(std::min(trusted.size(), folder.string().size()));
    for (const auto& part : fs::path(relative).relative_path()) {
        walked /= part;
        std::error_code error;
        // symlink_status looks at the link itself; a status that follows links would never report
        // one. The root is added for the disk only and stays out of the message.
        if (!fs::is_symlink(fs::symlink_status(root + walked.string(), error))) continue;
        std::string target = fs::read_symlink(root + walked.string(), error).string();
        return tr("“" + path + "” is left: “" + walked.string() + "” is a link (to “" + target +
                      "”), and nothing behind a link is deleted.",
                  "„" + path + "“ bleibt: „" + walked.string() + "“ ist ein Verweis (auf „" + target +
                      "“), und hinter einem Verweis wird nichts gelöscht.");
    }
    return tr("“" + path +
                  "” is left: a link or “..” on its way leads elsewhere, and nothing behind a link is deleted.",
              "„" + path +
                  "“ bleibt: ein Verweis oder „..“ auf dem Weg dorthin führt woandershin, und hinter einem "
                  "Verweis wird nichts gelöscht.");
}

// The path as an operand of rm: absolute and free of control characters; nothing otherwise.
std::optional<Operand> pathOperand(const std::string& path) {
    try {
        return Operand::path(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ManagerRemoval::Plan ManagerRemoval::plan(Target target, const std::string& root, const std::string& home,
                                          const ExecutableLocator& locator, RemovalCommand::Flavour rm) {
    Plan result;
    result.target = target;
    std::vector<PlannedCommand> own;
    std::vector<std::string> system;
    std::vector<std::string> homePaths;

    // Looks at the entry without following it, so a link whose target is gone still counts as
    // present and can be removed.
    auto exists = [&](const std::string& path) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(root + path, error))) return true;
        return false;
    };
    // Returns paths without the root, in name order, hidden names included.
    auto glob = [&](const std::string& folder, const std::function<bool(const std::string&)>& accept) {
        std::vector<std::string> paths;
        auto listing =
            FolderListing::list(root + folder, FolderListing::Hidden::included, FolderListing::Order::byName);
        for (const auto& name : listing.names)
            if (accept(name)) paths.push_back(folder + "/" + name);
        return paths;
    };
    // Picks the links Homebrew placed in a shared folder by the text of the link, such as
    // "../Cellar/wget/1.24.5/bin/wget". Plain files and links to other places are not picked, and
    // a link left dangling is still recognised because its target is never opened.
    auto linksInto = [&](const std::string& folder) {
        return glob(folder, [&](const std::string& name) {
            std::error_code error;
            fs::path link = root + folder + "/" + name;
            if (!fs::is_symlink(fs::symlink_status(link, error))) return false;
            std::string text = fs::read_symlink(link, error).string();
            if (error) return false;
            return text::contains(text, "Cellar/") || text::contains(text, "Homebrew/") ||
                   text::contains(text, "Caskroom/");
        });
    };

    std::vector<std::string> patterns;
    switch (target) {
    case Target::port: {
        for (const char* candidate :
             {"/opt/local", "/Applications/MacPorts", "/Applications/DarwinPorts",
              "/Library/StartupItems/DarwinPortsStartup", "/Library/Tcl/macports1.0", "/Library/Tcl/darwinports1.0"})
            if (exists(candidate)) system.push_back(candidate);
        for (const auto& path : glob("/Library/LaunchDaemons",
                                     [](const std::string& name) { return text::startsWith(name, "org.macports."); }))
            system.push_back(path);
        for (const auto& path : glob("/Library/Receipts", [](const std::string& name) {
                 return text::startsWith(name, "MacPorts") || text::startsWith(name, "DarwinPorts");
             }))
            system.push_back(path);
        // Kept apart from the system paths, because files in the home folder are deleted without
        // root and are measured against the home folder in the filter below.
        if (exists(home + "/.macports")) homePaths.push_back(home + "/.macports");
        patterns = {"/opt/local"};
        break;
    }
    case Target::brewIntel: {
        // Homebrew for Intel is only planned for removal when the other Homebrew is installed and
        // there is something of the Intel one to remove. Otherwise the plan comes back empty,
        // without start-up lines.
        if (!exists("/opt/homebrew/bin/brew") || !(exists("/usr/local/Homebrew") || exists("/usr/local/bin/brew")))
            return result;
        for (const char* candidate : {"/usr/local/Homebrew", "/usr/local/Cellar", "/usr/local/Caskroom",
                                      "/usr/local/var/homebrew", "/usr/local/opt"})
            if (exists(candidate)) system.push_back(candidate);
        // /usr/local is shared with other software, so from these folders only Homebrew's links
        // are taken, never the folders themselves.
        for (const char* folder : {"/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/local/include",
                                   "/usr/local/share", "/usr/local/Frameworks", "/usr/local/etc/bash_completion.d"})
            for (const auto& path : linksInto(folder)) system.push_back(path);
        // A line that merely puts /usr/local/bin on the search path does not match, since other
        // programs live there too.
        patterns = {"/usr/local/bin/brew", "/usr/local/Homebrew"};
        break;
    }
    case Target::pipx: {
        // pipx has to remove its programs itself, so without it on the search path nothing is
        // planned.
        auto pipx = locator.locate("pipx");
        if (!pipx) return result;
        own.push_back(PlannedCommand{ManagerKind::pipx,
                                     *pipx,
                                     CommandArguments{"uninstall-all"},
                                     PrivilegeRequirement::none,
                                     {"pipx"},
                                     tr("Removing all pipx programs", "Entferne alle pipx-Programme")});
        std::error_code error;
        // Shows whether Homebrew installed pipx: "/opt/homebrew/bin/pipx" then resolves to
        // something like "/opt/homebrew/Cellar/pipx/1.7.1/bin/pipx". Only in that case is brew
        // asked to uninstall it, and only after pipx has removed its programs, because that step
        // needs pipx.
        fs::path real = fs::canonical(*pipx, error);
        if (!error && text::contains(real.string(), "/Cellar/pipx/"))
            if (auto brew = locator.locate("brew"))
                own.push_back(PlannedCommand{ManagerKind::pipx,
                                             *brew,
                                             CommandArguments{"uninstall", "--formula", "pipx"},
                                             PrivilegeRequirement::none,
                                             {"pipx"},
                                             tr("Uninstalling pipx (Homebrew)", "Deinstalliere pipx (Homebrew)")});
        for (const char* candidate :
             {"/.local/pipx", "/Library/Application Support/pipx", "/Library/Caches/pipx", "/Library/Logs/pipx"})
            if (exists(home + candidate)) homePaths.push_back(home + candidate);
        patterns = {"pipx", ".local/pipx"};
        break;
    }
    }

    // Only what lies under its allowed prefix for real: the folders above the path, resolved, are the
    // folders as written (no link or ".." leads elsewhere).
    std::string resolvedRoot = root.empty() ? "" : resolvedFolder(root + "/.").value_or(root);
    std::vector<Operand> systemOperands;
    std::vector<ActedPath> systemActed;
    for (const auto& path : system) {
        // Both conditions must hold: more than 8 characters and an allowed prefix. "/opt/local"
        // has 10 characters and passes.
        bool allowed =
            path.size() > 8 && std::any_of(allowedPrefixes().begin(), allowedPrefixes().end(),
                                           [&](const std::string& prefix) { return text::startsWith(path, prefix); });
        auto folder = resolvedFolder(root + path);
        auto operand = pathOperand(path);
        // A path that is not allowed or cannot be an operand is dropped silently; only a path
        // whose folders lead elsewhere is listed as left.
        if (!allowed || !operand) continue;
        // If /usr/local/share were a link to /opt/share, "/usr/local/share/foo" would have the
        // folder "/opt/share" instead of "/usr/local/share" and be left. Without this test, rm
        // would follow the link and delete in a place the prefix list does not cover.
        if (!folder || *folder != resolvedRoot + lexicalFolder(path)) {
            result.left.push_back({path, leftBehindLink(root, "/", path)});
            continue;
        }
        // The three lists grow together, so the paths shown, the operands of rm and the recorded
        // identities name the same files in the same order.
        result.paths.push_back(path);
        systemOperands.push_back(*operand);
        systemActed.push_back({path, ActedPath::observed(root + path).identity});
    }
    std::vector<Operand> homeOperands;
    std::vector<std::string> keptHome;
    std::vector<ActedPath> homeActed;
    // The home folder may itself lie behind a link, so it is resolved first and serves as the
    // starting point; only the way below it must be free of links.
    auto resolvedHome = resolvedFolder(root + home + "/.");
    for (const auto& path : homePaths) {
        // Rules out the home folder itself and very short names below it: with "/Users/me" (9
        // characters) a path needs at least 13, and "/Users/me/.macports" has 19.
        bool below = text::startsWith(path, home + "/") && path.size() > home.size() + 3;
        auto folder = resolvedFolder(root + path);
        auto operand = pathOperand(path);
        // The folder's part below the home: "/Library/Caches" for "/Users/me/Library/Caches/pipx",
        // and empty for "/Users/me/.macports".
        std::string relative = lexicalFolder(path).substr(std::min(home.size(), lexicalFolder(path).size()));
        if (!below || !operand) continue;
        if (!folder || !resolvedHome || *folder != *resolvedHome + relative) {
            result.left.push_back({path, leftBehindLink(root, home, path)});
            continue;
        }
        keptHome.push_back(path);
        homeOperands.push_back(*operand);
        homeActed.push_back({path, ActedPath::observed(root + path).identity});
    }
    // Home paths follow the system paths, in the same order as the two rm commands below.
    result.paths.insert(result.paths.end(), keptHome.begin(), keptHome.end());

    // The manager's own commands come first: pipx must still find its folders when it uninstalls
    // its programs, and rm takes away what remains.
    result.commands = own;
    std::string name = title(target);
    // Without operands there is no command at all, so neither rm is ever planned with an empty
    // list.
    if (!systemOperands.empty()) {
        std::string n = std::to_string(systemOperands.size());
        result.commands.push_back(PlannedCommand{manager(target),
                                                 "/bin/rm",
                                                 RemovalCommand::arguments(systemOperands, rm),
                                                 PrivilegeRequirement::root,
                                                 {rawValue(target)},
                                                 tr("Deleting " + n + " system folders and files of " + name,
                                                    "Lösche " + n + " Systemordner und -dateien von " + name),
                                                 systemActed});
    }
    if (!homeOperands.empty())
        result.commands.push_back(PlannedCommand{manager(target),
                                                 "/bin/rm",
                                                 RemovalCommand::arguments(homeOperands),
                                                 PrivilegeRequirement::none,
                                                 {rawValue(target)},
                                                 tr("Deleting the files of " + name + " in your home folder",
                                                    "Lösche die Dateien von " + name + " im Benutzerordner"),
                                                 homeActed});

    // For MacPorts the start-up lines are looked up even when nothing is left on disk, so remains
    // of an earlier removal are found. The other targets need a command or a left path first.
    if (!result.commands.empty() || !result.left.empty() || target == Target::port)
        result.shellLines = shellLines(patterns, root, home);
    return result;
}

std::vector<ManagerRemoval::ShellLine> ManagerRemoval::shellLines(const std::vector<std::string>& patterns,
                                                                  const std::string& root, const std::string& home) {
    std::vector<ShellLine> lines;
    for (const auto& name : startupFiles) {
        auto content = TextFiles::readUTF8(root + home + "/" + name);
        if (!content) continue;
        auto pieces = text::split(*content, "\n");
        // Runs in step with `pieces`: entry n tells whether line n is a statement of its own.
        auto simple = ShellStatements::simpleLines(*content);
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const std::string& piece = pieces[index];
            // The trimmed copy serves only to skip blank lines and comments; the result keeps the
            // line exactly as it stands in the file.
            std::string bare = piece;
            bare.erase(0, bare.find_first_not_of(" \t") == std::string::npos ? bare.size()
                                                                             : bare.find_first_not_of(" \t"));
            while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.pop_back();
            if (bare.empty() || bare.front() == '#') continue;
            bool matches = std::any_of(patterns.begin(), patterns.end(),
                                       [&](const std::string& pattern) { return uses(piece, pattern); });
            // A match inside a larger statement is not offered, since turning one line of it into
            // a comment could break the rest. A line without an entry in `simple` is treated the
            // same way.
            if (!matches || index >= simple.size() || !simple[index]) continue;
            lines.push_back(ShellLine{"~/" + name, static_cast<std::int64_t>(index + 1), piece});
        }
    }
    return lines;
}

ManagerRemoval::SyntaxCheck ManagerRemoval::shellSyntaxCheck(const ExecutableLocator& locator) {
    // The locator is captured by value, so the returned function does not depend on the caller's
    // locator staying alive.
    return [locator](const ShellLine& line, const fs::path& file) -> std::optional<std::string> {
        std::string name = line.file.substr(line.file.rfind('/') + 1);
        bool zsh = name == ".zprofile" || name == ".zshrc" || name == ".zshenv";
        std::string shell = zsh ? "zsh" : "bash";
        auto program = locator.locate(shell);
        // A missing shell counts as a problem, not as a pass: commentOut() then undoes the change,
        // so no edit stays unchecked.
        if (!program)
            return tr(shell + " was not found to check " + line.file + ".",
                      shell + " zum Prüfen von " + line.file + " nicht gefunden.");
        try {
            ProcessRunner runner(locator, ProcessRunner::Duration(20));
            // With "-n" both shells read the file and report syntax errors without executing its
            // commands. A run that throws turns into the problem text below.
            runner.run(*program, CommandArguments{"-n"}.add(Operand::path(file)), ProcessRunner::Duration(20));
            return std::nullopt;
        } catch (const LocalizedError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    };
}

std::vector<ManagerRemoval::LineResult> ManagerRemoval::commentOut(const std::vector<ShellLine>& lines,
                                                                   const std::string& title,
                                                                   const ShellFileEditor& editor,
                                                                   const SyntaxCheck& check) {
    std::vector<LineResult> results;
    // Each line gets exactly one result, in the order given, and a failure does not stop the lines
    // after it; a result without text means success. The file name must begin with "~/", as
    // shellLines() writes it: "~/.zshrc" becomes ".zshrc" below the editor's home.
    for (const auto& line : lines) {
        // The file may have changed since the plan: the line must still be a statement of its own.
        fs::path file = fs::path(editor.home()) / line.file.substr(2);
        // If the file cannot be read, this test is skipped and the attempt to edit it gives the
        // result.
        if (auto content = TextFiles::readUTF8(file)) {
            auto simple = ShellStatements::simpleLines(*content);
            // A line number of 0 would wrap round to a huge index here, which is why the number is
            // tested before the index is used.
            auto index = static_cast<std::size_t>(line.line - 1);
            if (line.line >= 1 && index < simple.size() && !simple[index]) {
                std::string where = line.file + ":" + std::to_string(line.line);
                results.push_back({line, tr(where + " is no longer a statement of its own – left as it is.",
                                            where + " ist keine eigene Anweisung mehr – unverändert gelassen.")});
                continue;
            }
        }
        // Carries the line's text along with its number, as both were seen when the plan was made.
        auto fix = ConflictReport::Fix::make("remove:" + line.file + ":" + std::to_string(line.line),
                                             ConflictReport::Fix::Kind::commentLine, title, "", true, {}, line.file,
                                             line.line, line.text);
        try {
            editor.apply(fix);
        } catch (const LocalizedError& error) {
            results.push_back({line, error.message()});
            continue;
        } catch (const std::exception& error) {
            results.push_back({line, std::string(error.what())});
            continue;
        }
        // The check reads the file from disk, so it has to come after the edit.
        auto problem = check(line, file);
        if (!problem) {
            results.push_back({line, std::nullopt});
            continue;
        }
        std::string where = line.file + ":" + std::to_string(line.line);
        std::string message =
            tr("Commenting out " + where + " would break the file (" + *problem + ") – the change was undone.",
               "Das Auskommentieren von " + where + " würde die Datei beschädigen (" + *problem +
                   ") – die Änderung wurde zurückgenommen.");
        try {
            // Must come before the next line is edited, because undoLast() takes back the latest
            // change and would otherwise hit a different one. If it throws, its message is added
            // to the same result.
            editor.undoLast();
        } catch (const LocalizedError& error) {
            message += " " + error.message();
        } catch (const std::exception& error) {
            message += " " + std::string(error.what());
        }
        results.push_back({line, message});
    }
    return results;
}

} // namespace brindlewick
