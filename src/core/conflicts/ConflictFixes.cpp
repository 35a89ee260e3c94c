/*
 * Turns a conflict report and the texts of the start-up files into proposed fixes; nothing is run
 * or written here. fixes() goes through repeated entries, broken entries, hidden commands and
 * software installed twice, using simpleLocations() to find lines that can be commented out whole.
 * What step 1 cannot settle makes the fix of step 2 recommended. Different steps can arrive at the
 * same action, so each fix has an id built from the action and its object, and merge() finally
 * joins those with equal ids. An id must therefore be built the same way wherever that action
 * arises.
 */
#include "core/conflicts/ConflictFixes.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/util/ShellQuote.hpp"
#include "core/versions/HomebrewLink.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick::ConflictFixes {

namespace {

using Fix = ConflictReport::Fix;
using Kind = ConflictReport::Fix::Kind;

// Ends in a slash because it is used in two ways: what follows it in a link target is the version,
// and the folder to delete is this text plus the version.
constexpr const char* pythonFragment = "/Library/Frameworks/Python.framework/Versions/";

// Ranks files so that lines can be sorted in reading order; the first four are in the order a zsh
// login shell reads them. A file not listed gets 99 and sorts last.
int filePlace(const std::string& file) {
    static const std::vector<std::string> order{"~/.zshenv",  "~/.zprofile",     "~/.zshrc", "~/.zlogin",
                                                "~/.profile", "~/.bash_profile", "~/.bashrc"};
    auto it = std::find(order.begin(), order.end(), file);
    return it == order.end() ? 99 : static_cast<int>(it - order.begin());
}

// The slash after the home folder matters: with the home /Users/me, /Users/me/bin becomes ~/bin
// while /Users/me2/bin stays as it is. The home folder itself is not shortened.
std::string shortForm(const std::string& folder, const std::string& home) {
    if (!home.empty() && text::startsWith(folder, home + "/")) return "~" + folder.substr(home.size());
    return folder;
}

// "/usr/local/bin/python3" gives "/usr/local/bin" and "/ls" gives "/"; a text without a slash
// gives an empty folder.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The pointer leads into the given list and is valid only as long as that list is; null when no
// file has exactly this name.
const ShellFile* fileNamed(const std::vector<ShellFile>& files, const std::string& name) {
    for (const auto& file : files)
        if (file.name == name) return &file;
    return nullptr;
}

// Names one PATH entry in the `resolves` list of a fix. Steps 1 to 3 all build the key here, so
// that merge() can recognise the same entry.
std::string pathKey(std::int64_t position) { return "path:" + std::to_string(position); }

// An unescaped dot matches any character in grep, so "3.12" becomes "3\.12". Dots are the only
// special characters to expect, because isVersion() lets through nothing but digits and dots.
std::string escapedDots(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '.') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The version must have passed isVersion() first, since it goes into commands that delete as
// administrator: an empty one would make the second command remove the folder of all versions.
std::vector<std::string> pythonRemovalCommands(const std::string& version) {
    // The "$" at the end keeps version 3.1 from matching receipts that end in 3.12. The pattern is
    // quoted for grep here, and the whole pipeline once more below for sh -c; without that shell,
    // sudo would cover only the first command of the pipe.
    std::string receipts = "pkgutil --pkgs | grep " +
                           shellQuote("^org\\.python\\.Python\\..*-" + escapedDots(version) + "$") +
                           " | while read -r receipt; do pkgutil --forget \"$receipt\"; done";
    // -lname compares the text of the link. The slash after the version keeps 3.1 from also
    // matching links into 3.12.
    return {"sudo find /usr/local/bin -lname " + shellQuote("*/Python.framework/Versions/" + version + "/*") +
                " -delete",
            "sudo rm -rf " + shellQuote(std::string(pythonFragment) + version),
            "sudo rm -rf " + shellQuote("/Applications/Python " + version), "sudo sh -c " + shellQuote(receipts)};
}

// Searches for the position stored in the entry instead of using it as an index into the list;
// null when no entry has it.
const ConflictReport::PathEntry* entryAt(const ConflictReport& report, std::int64_t position) {
    for (const auto& entry : report.path)
        if (entry.position == position) return &entry;
    return nullptr;
}

// Folders from parentOf() carry no slash at the end, but a PATH entry may, so "/opt/x/bin/" is
// found for "/opt/x/bin" too. With repeated entries the first in the list is returned.
const ConflictReport::PathEntry* entryOfFolder(const ConflictReport& report, const std::string& folder) {
    for (const auto& entry : report.path)
        if (entry.directory == folder || entry.directory == folder + "/") return &entry;
    return nullptr;
}

} // namespace

// Accepts groups of digits separated by single dots, up to 32 characters: "3" and "3.12" pass. In
// "3..1" the first dot clears digitBefore, so the second is refused; "3." fails at the end for the
// same reason. Because slashes, quotes and blanks cannot pass, the result can go into paths and
// commands.
bool isVersion(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    bool digitBefore = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

// Tells whether a line in the file can have an effect on the PATH of a login shell. The shell is
// recognised by the end of its path, and for bash the answer also depends on which files exist and
// what they contain.
bool readByLoginShell(const std::string& shell, const std::string& file, const std::vector<ShellFile>& files) {
    if (text::endsWith(shell, "/zsh"))
        return file == "~/.zshenv" || file == "~/.zprofile" || file == "~/.zshrc" || file == "~/.zlogin";
    if (text::endsWith(shell, "/fish")) return file == "~/.config/fish/config.fish";
    if (text::endsWith(shell, "/bash")) {
        // bash reads ~/.profile only when there is no ~/.bash_profile, so just one of the two is
        // the login file and the other does not count.
        const ShellFile* login = fileNamed(files, "~/.bash_profile");
        if (!login) login = fileNamed(files, "~/.profile");
        if (!login) return false;
        if (file == login->name) return true;
        if (file != "~/.bashrc") return false;
        // A bash login shell does not read ~/.bashrc by itself; the login file has to load it.
        // This is judged by text: ". ~/.bashrc" counts, "# . ~/.bashrc" does not.
        for (const auto& line : text::split(login->text, "\n"))
            if (!text::startsWith(text::trimmedOf(line, " \t"), "#") && text::contains(line, ".bashrc")) return true;
        return false;
    }
    return file == "~/.profile";
}

std::pair<std::string, std::optional<std::int64_t>> parseLocation(const std::string& entry) {
    auto colon = entry.rfind(':');
    if (colon == std::string::npos) return {entry, std::nullopt};
    auto line = numbers::decimal(entry.substr(colon + 1));
    // Asking for a sign as well rules out "-0", which is not below zero, and "+3"; a line number
    // is digits only.
    if (!line || *line < 0 || entry[colon + 1] == '+' || entry[colon + 1] == '-') return {entry, std::nullopt};
    return {entry.substr(0, colon), line};
}

// True only when the line does nothing but add this one folder to PATH, since the fixes built on
// it comment out the whole line. When unsure it says no, and the caller then falls back on other
// advice.
bool isSimplePathLine(std::string_view line, const std::string& folder, const std::string& home) {
    std::string rest = text::trimmedOf(line, " \t");
    if (text::startsWith(rest, "export ")) rest = text::trimmedOf(std::string_view(rest).substr(7), " \t");
    if (!text::startsWith(rest, "PATH=")) return false;
    std::string value = text::trimmedOf(std::string_view(rest).substr(5), " \t");
    // Any of these could mean a second command, a computed value or a remark on the same line, so
    // the line is not simple.
    for (const char* refused : {";", "&&", "$(", "`", "#"})
        if (text::contains(value, refused)) return false;
    // Quotes do not change which folders are meant: "$HOME/bin":$PATH and "$HOME/bin:$PATH" become
    // the same text.
    std::erase_if(value, [](char c) { return c == '"' || c == '\''; });
    auto parts = text::split(value, ":", true);
    for (auto& part : parts)
        if (part.size() > 1 && part.back() == '/') part.pop_back();
    // The spellings that mean the same folder. With the home /Users/me, /Users/me/bin is also
    // looked for as $HOME/bin, ${HOME}/bin and ~/bin.
    std::vector<std::string> forms{folder};
    if (!home.empty() && text::startsWith(folder, home + "/")) {
        std::string tail = folder.substr(home.size());
        forms.push_back("$HOME" + tail);
        forms.push_back("${HOME}" + tail);
        forms.push_back("~" + tail);
    }
    // A line with a further folder, such as PATH=/opt/a:/opt/b:$PATH, is refused: commenting it
    // out would take both folders away.
    if (parts.size() != 2) return false;
    auto isReference = [](const std::string& part) { return part == "$PATH" || part == "${PATH}"; };
    int references = static_cast<int>(std::count_if(parts.begin(), parts.end(), isReference));
    // With no reference the line replaces PATH instead of adding to it, and with two it adds no
    // folder.
    if (references != 1) return false;
    const std::string& other = isReference(parts[0]) ? parts[1] : parts[0];
    return std::find(forms.begin(), forms.end(), other) != forms.end();
}

// Checks the places the report names against the actual text of the files and keeps those whose
// line is simple. The result is in reading order, which step 1 needs to decide which line stays.
std::vector<Location> simpleLocations(const std::string& folder, const std::vector<std::string>& definedIn,
                                      const std::vector<ShellFile>& files, const std::string& home) {
    std::vector<Location> locations;
    for (const auto& entry : definedIn) {
        auto [file, line] = parseLocation(entry);
        // Places without a line number and files outside the home folder, such as those in
        // /etc/paths.d, cannot be commented out by the tool; step 3 gives manual advice for the
        // latter.
        if (!line || !text::startsWith(file, "~/")) continue;
        const ShellFile* shellFile = fileNamed(files, file);
        if (!shellFile) continue;
        auto lines = text::split(shellFile->text, "\n");
        // Line numbers count from 1. One beyond the text given here is skipped, which also keeps
        // the index below within the list.
        if (*line < 1 || *line > static_cast<std::int64_t>(lines.size())) continue;
        const std::string& text = lines[static_cast<std::size_t>(*line - 1)];
        if (isSimplePathLine(text, folder, home)) locations.push_back({file, *line, text});
    }
    std::stable_sort(locations.begin(), locations.end(), [](const Location& a, const Location& b) {
        int placeA = filePlace(a.file), placeB = filePlace(b.file);
        if (placeA != placeB) return placeA < placeB;
        return a.line < b.line;
    });
    return locations;
}

// Joins fixes with the same id. The first one keeps its texts, gains the keys of the later ones
// without repeats, and is recommended if any of them was. If a line is proposed for path:3 and
// again for command:python3, one fix remains that resolves both.
std::vector<Fix> merge(const std::vector<Fix>& fixes) {
    std::vector<Fix> merged;
    // Holds places in the list rather than pointers, because adding to the list can move its
    // elements.
    std::map<std::string, std::size_t> index;
    for (const auto& fix : fixes) {
        auto found = index.find(fix.id);
        if (found == index.end()) {
            index.emplace(fix.id, merged.size());
            merged.push_back(fix);
            continue;
        }
        Fix& kept = merged[found->second];
        for (const auto& key : fix.resolves)
            if (std::find(kept.resolves.begin(), kept.resolves.end(), key) == kept.resolves.end())
                kept.resolves.push_back(key);
        kept.recommended = kept.recommended || fix.recommended;
    }
    // Comes last, since only now are the recommended flags final; it also makes the places in the
    // index invalid. Within both halves the order of the steps stays.
    std::stable_partition(merged.begin(), merged.end(), [](const Fix& fix) { return fix.recommended; });
    return merged;
}

// Each step only appends to `built`, and the order of the steps decides whose texts survive in
// merge(). The files must hold the texts the report's line numbers refer to, as the lines are
// looked up by number.
std::vector<Fix> fixes(const ConflictReport& report, const std::vector<ShellFile>& files, const std::string& home) {
    std::vector<Fix> built;
    // Stays empty for other shells such as fish, and step 4 then offers no line that puts a folder
    // first.
    std::optional<std::string> appendFile;
    if (text::endsWith(report.shell, "/zsh"))
        appendFile = "~/.zshrc";
    else if (text::endsWith(report.shell, "/bash"))
        // The file bash reads: a new ~/.bash_profile would stop it from reading ~/.profile.
        appendFile =
            !fileNamed(files, "~/.bash_profile") && fileNamed(files, "~/.profile") ? "~/.profile" : "~/.bash_profile";

    // Step 1: repeated entries.
    std::vector<const ConflictReport::PathEntry*> repeats;
    // A set, so each repeated folder is handled once, in PATH order, however many repeats it has.
    std::set<std::int64_t> firstPositions;
    for (const auto& entry : report.path)
        if (entry.duplicateOf) {
            repeats.push_back(&entry);
            firstPositions.insert(*entry.duplicateOf);
        }
    bool unresolvedRepeats = false;
    for (std::int64_t first : firstPositions) {
        const ConflictReport::PathEntry* firstEntry = entryAt(report, first);
        if (!firstEntry) continue;
        // All repeats of this folder, not one per line: which line made which entry is not known
        // here, so every fix of the group names them all.
        std::vector<std::string> keys;
        for (const auto* entry : repeats)
            if (*entry->duplicateOf == first) keys.push_back(pathKey(entry->position));
        std::vector<Location> locations;
        for (auto& location : simpleLocations(firstEntry->directory, firstEntry->definedIn, files, home))
            if (readByLoginShell(report.shell, location.file, files)) locations.push_back(location);
        // With fewer than two removable lines there is none to spare: commenting out the only one
        // could remove the folder itself. The group is left to step 2, which is then recommended.
        if (locations.size() < 2) {
            unresolvedRepeats = true;
            continue;
        }
        const Location& stays = locations.front();
        std::string shortFolder = shortForm(firstEntry->directory, home);
        std::string firstLine = std::to_string(stays.line);
        for (std::size_t i = 1; i < locations.size(); ++i) {
            const Location& location = locations[i];
            std::string n = std::to_string(location.line);
            built.push_back(
                Fix::make("comment:" + location.file + ":" + n, Kind::commentLine,
                          tr("Remove the repeated " + shortFolder + " (" + location.file + " line " + n + ")",
                             "Doppeltes " + shortFolder + " entfernen (" + location.file + " Zeile " + n + ")"),
                          tr(stays.file + " line " + firstLine + " already adds it; this line adds it a second time.",
                             stays.file + " Zeile " + firstLine + " fügt es schon hinzu; diese Zeile ein zweites Mal."),
                          true, keys, location.file, location.line, location.text));
        }
    }

    // Step 2: zsh's own de-duplication.
    if (!repeats.empty() && text::endsWith(report.shell, "/zsh")) {
        const ShellFile* zshrc = fileNamed(files, "~/.zshrc");
        // The line appended below contains this very text, so once it has been added the fix is
        // not offered again.
        if (!zshrc || !text::contains(zshrc->text, "typeset -U path")) {
            std::vector<std::string> keys;
            for (const auto* entry : repeats) keys.push_back(pathKey(entry->position));
            // Covers the repeats of all folders, also those step 1 has fixes for. It is
            // recommended only when step 1 left some folder unresolved; otherwise it is offered as
            // an alternative.
            built.push_back(Fix::make("dedupe-path", Kind::appendToShell,
                                      tr("Let zsh drop repeated PATH entries automatically",
                                         "zsh doppelte PATH-Einträge automatisch entfernen lassen"),
                                      tr("Adds `typeset -U path PATH` to the end of ~/.zshrc – zsh then "
                                         "keeps only the first of each "
                                         "entry.",
                                         "Fügt `typeset -U path PATH` am Ende von ~/.zshrc an – zsh behält "
                                         "dann von jedem Eintrag nur "
                                         "den ersten."),
                                      unresolvedRepeats, keys, "~/.zshrc", std::nullopt, std::nullopt,
                                      "typeset -U path PATH"));
        }
    }

    // Step 3: entries that are missing or files.
    for (const auto& entry : report.path) {
        // Repeats belong to steps 1 and 2, so a broken folder listed twice is treated here only at
        // its first entry. System entries are left alone.
        if (entry.duplicateOf || entry.isSystem || (entry.exists && entry.isDirectory)) continue;
        std::string key = pathKey(entry.position);
        std::string reason = entry.exists ? texts::isAFileNotAFolder() : texts::doesNotExist();
        std::string shortFolder = shortForm(entry.directory, home);
        auto locations = simpleLocations(entry.directory, entry.definedIn, files, home);
        for (const auto& location : locations) {
            // A line the login shell never reads does not put the entry there; changing it changes nothing.
            if (!readByLoginShell(report.shell, location.file, files)) continue;
            std::string n = std::to_string(location.line);
            built.push_back(Fix::make("comment:" + location.file + ":" + n, Kind::commentLine,
                                      tr("Remove the broken entry from " + location.file + " (line " + n + ")",
                                         "Kaputten Eintrag aus " + location.file + " entfernen (Zeile " + n + ")"),
                                      tr(shortFolder + " " + reason + " – the line has no effect.",
                                         shortFolder + " " + reason + " – die Zeile bewirkt nichts."),
                                      true, {key}, location.file, location.line, location.text));
        }
        for (const auto& place : entry.definedIn) {
            if (!text::startsWith(place, "/etc/paths.d/")) continue;
            const ShellFile* file = fileNamed(files, place);
            std::vector<std::string> folders;
            // If the text of the file was not passed in, the list stays empty, onlyThis is false,
            // and the command opens the file instead of deleting it.
            for (const auto& line : text::splitLines(file ? file->text : ""))
                if (auto folder = text::trimmedOf(line, " \t"); !folder.empty()) folders.push_back(folder);
            // Deleting the file is proposed only when its one line that is not blank is this
            // folder; with any other folder in it, that one would vanish from PATH too.
            bool onlyThis = folders.size() == 1 && folders[0] == entry.directory;
            std::string command = (onlyThis ? "sudo rm " : "sudo nano ") + shellQuote(place);
            std::string detail =
                onlyThis
                    ? tr("An installer left this file behind; it only adds " + entry.directory + ", which " + reason +
                             ". Removing it needs your administrator password.",
                         "Ein Installer hat diese Datei hinterlassen; sie fügt nur " + entry.directory +
                             " hinzu, das " + reason + ". Zum Entfernen braucht es dein Administrator-Passwort.")
                    : tr("This system file adds " + entry.directory + " among other folders – remove only that line.",
                         "Diese Systemdatei fügt " + entry.directory +
                             " neben anderen Ordnern hinzu – nur diese Zeile entfernen.");
            built.push_back(Fix::make("manual:etc:" + place, Kind::manual, tr("Remove " + place, place + " entfernen"),
                                      detail, true, {key}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, {command}, onlyThis));
        }
        // Nothing can be commented out whole, so the line has to be changed by hand. The hint
        // names the first home file only, as the loop ends after one.
        if (locations.empty()) {
            for (const auto& place : entry.definedIn) {
                if (!text::startsWith(place, "~/")) continue;
                // parseLocation() cuts off the line number, since open takes only a file. The path
                // is not quoted because a shell does not expand "~" inside quotes.
                built.push_back(Fix::make("manual:edit:" + place, Kind::manual,
                                          tr("Edit " + place + " by hand", place + " von Hand ändern"),
                                          tr("The line adds " + entry.directory +
                                                 " together with other things; remove only that folder from it.",
                                             "Die Zeile fügt " + entry.directory +
                                                 " zusammen mit anderem hinzu; nur diesen Ordner daraus entfernen."),
                                          true, {key}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, {"open -e " + parseLocation(place).first}));
                break;
            }
        }
    }

    // Step 4: commands hidden by another copy.
    for (const auto& conflict : report.conflicts) {
        if (conflict.kind != ConflictReport::CommandConflict::Kind::installations) continue;
        std::string key = "command:" + conflict.command;
        const auto& winner = conflict.winner;
        for (const auto& copy : conflict.shadowed) {
            // A copy that belongs to the system gets no fix at all, neither removal nor being put
            // first.
            if (copy.isSystem) continue;
            std::string folder = parentOf(copy.path);
            // Null when the copy's folder is not itself an entry in PATH; the branches below must
            // allow for that.
            const ConflictReport::PathEntry* folderEntry = entryOfFolder(report, folder);
            std::string shortFolder = shortForm(folder, home);
            if (copy.packageId) {
                const std::string& id = *copy.packageId;
                if (winner.packageId && text::startsWith(id, "brew:") && text::startsWith(*winner.packageId, "brew:") &&
                    HomebrewLink::family(id.substr(5)) == HomebrewLink::family(winner.packageId->substr(5)))
                    built.push_back(
                        Fix::make("link:" + id, Kind::link,
                                  tr("Use " + copy.owner + " instead (link it)",
                                     "Stattdessen " + copy.owner + " verwenden (verlinken)"),
                                  tr("Puts this formula of the same family in PATH; both stay installed.",
                                     "Bringt diese Formel derselben Familie in den PATH; beide bleiben installiert."),
                                  false, {key}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, id));
                // Recommended unless the system's copy wins; in that case the "prefer" fix below
                // is the recommended one, so the two never recommend opposite things for one copy.
                built.push_back(
                    Fix::make("uninstall:" + id, Kind::uninstall,
                              tr("Uninstall the hidden " + copy.owner, "Verdecktes " + copy.owner + " deinstallieren"),
                              tr("It never runs because " + winner.owner +
                                     " comes first in PATH. The uninstall dialog checks what depends on it.",
                                 "Es läuft nie, weil " + winner.owner +
                                     " im PATH vorher kommt. Der Deinstallieren-Dialog prüft, was davon abhängt."),
                              !winner.isSystem, {key}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, id));
            } else {
                std::optional<std::string> version;
                // A target /Library/Frameworks/Python.framework/Versions/3.12/bin/python3 leaves
                // "3.12/bin/python3" after the fragment, so the first piece is the version.
                // "Current" in its place fails isVersion() and the copy is treated like any other.
                if (auto at = copy.target.find(pythonFragment); at != std::string::npos) {
                    auto pieces = text::split(
                        std::string_view(copy.target).substr(at + std::string(pythonFragment).size()), "/", true);
                    if (!pieces.empty() && isVersion(pieces[0])) version = pieces[0];
                }
                // Without a PATH entry there are no lines to comment out, but the complete removal
                // is still offered for a known version.
                std::vector<std::string> definedIn = folderEntry ? folderEntry->definedIn : std::vector<std::string>{};
                std::string label = ConflictService::pythonLabel;
                if (version) {
                    for (const auto& location : simpleLocations(folder, definedIn, files, home)) {
                        std::string n = std::to_string(location.line);
                        // The id names only file and line. If python3 and pip3 from this folder
                        // are both hidden, the same fix is built twice and merge() leaves one that
                        // resolves both commands.
                        built.push_back(
                            Fix::make("comment:" + location.file + ":" + n, Kind::commentLine,
                                      tr("Take " + label + " Python " + *version + " out of PATH (" + location.file +
                                             " line " + n + ")",
                                         label + " Python " + *version + " aus dem PATH nehmen (" + location.file +
                                             " Zeile " + n + ")"),
                                      tr("Its installer added this line. " + winner.owner + " keeps running; Python " +
                                             *version + " stays on disk.",
                                         "Sein Installer hat diese Zeile eingefügt. " + winner.owner +
                                             " läuft weiter; Python " + *version + " bleibt auf der Festplatte."),
                                      true, {key}, location.file, location.line, location.text));
                    }
                    // Not recommended, because it deletes files; taking the folder out of PATH is
                    // enough to settle the conflict. The id holds the version, so several commands
                    // of one Python share a single fix.
                    built.push_back(
                        Fix::make("manual:" + label + ":" + *version, Kind::manual,
                                  tr("Remove " + label + " Python " + *version + " completely",
                                     label + " Python " + *version + " ganz entfernen"),
                                  tr(label +
                                         " has no uninstaller. These commands delete its framework, its app "
                                         "folder and its "
                                         "links in /usr/local/bin. Only do this if nothing needs Python " +
                                         *version + " any more.",
                                     label +
                                         " hat kein Deinstallationsprogramm. Diese Befehle löschen sein "
                                         "Framework, seinen "
                                         "App-Ordner und seine Links in /usr/local/bin. Nur machen, wenn "
                                         "nichts mehr Python " +
                                         *version + " braucht."),
                                  false, {key}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  pythonRemovalCommands(*version)));
                } else if (folderEntry) {
                    // For a copy that no manager owns and that is no known Python. Not
                    // recommended, as other commands in the folder would go too.
                    for (const auto& location : simpleLocations(folder, definedIn, files, home)) {
                        std::string n = std::to_string(location.line);
                        built.push_back(
                            Fix::make("comment:" + location.file + ":" + n, Kind::commentLine,
                                      tr("Take " + shortFolder + " out of PATH (" + location.file + " line " + n + ")",
                                         shortFolder + " aus dem PATH nehmen (" + location.file + " Zeile " + n + ")"),
                                      tr("Affects every command in that folder, not only " + conflict.command + ".",
                                         "Betrifft jeden Befehl in diesem Ordner, nicht nur " + conflict.command + "."),
                                      false, {key}, location.file, location.line, location.text));
                    }
                }
            }
            // Two Homebrew packages get no "prefer" fix, whatever their families; linking or
            // uninstalling is offered for them above.
            bool bothHomebrew = copy.packageId && text::startsWith(*copy.packageId, "brew:") && winner.packageId &&
                                text::startsWith(*winner.packageId, "brew:");
            // A folder name with control characters would put more than one line into the start-up file, one
            // with invisible marks a line that reads otherwise than it is: the rule for text we write out.
            bool plainName = text::isPlainText(folder);
            // System folders are excluded because putting one first would let its commands win
            // over everything else. In the new line the folder is quoted as fixed text, while
            // "$PATH" stays in double quotes so that it expands when the file is read. The line
            // has the simple form, so isSimplePathLine() can recognise it in a later report.
            if (appendFile && !ConflictService::isSystemPath(folder) && !bothHomebrew && plainName)
                built.push_back(
                    Fix::make("prefer:" + folder, Kind::appendToShell,
                              tr("Use " + copy.owner + " instead (put " + shortFolder + " first)",
                                 "Stattdessen " + copy.owner + " verwenden (" + shortFolder + " nach vorne)"),
                              tr("Adds a line to the end of " + *appendFile +
                                     ". Every command in that folder then wins over other copies.",
                                 "Fügt am Ende von " + *appendFile +
                                     " eine Zeile an. Jeder Befehl in diesem Ordner gewinnt dann gegen andere Kopien."),
                              winner.isSystem, {key}, *appendFile, std::nullopt, std::nullopt,
                              "export PATH=" + shellQuote(folder) + ":\"$PATH\""));
        }
    }

    // Step 5: software installed through several managers.
    for (const auto& duplicate : report.duplicates) {
        // Collected in both languages up front, because tr() takes the English and the German text
        // together.
        std::vector<std::string> english, german;
        for (const auto& member : duplicate.members) {
            english.push_back(ManagerKinds::displayName(member.manager, false));
            german.push_back(ManagerKinds::displayName(member.manager, true));
        }
        // One fix per copy and none recommended, since nothing here tells which copy to keep. The
        // id equals that of the uninstall fix in step 4: a package that is also hidden keeps the
        // text and the recommendation from there and gains the duplicate key.
        for (const auto& member : duplicate.members)
            built.push_back(Fix::make(
                "uninstall:" + member.packageId, Kind::uninstall,
                tr("Keep the others, uninstall " + member.packageId,
                   "Die anderen behalten, " + member.packageId + " deinstallieren"),
                tr(duplicate.name + " is installed with " + text::join(english, " and ") + ". One copy is enough.",
                   duplicate.name + " ist mit " + text::join(german, " und ") + " installiert. Eine Kopie reicht."),
                false, {"duplicate:" + duplicate.name}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                member.packageId));
    }

    // Has to come after all steps, as equal ids can come from different ones; this also puts the
    // recommended fixes first.
    return merge(built);
}

} // namespace brindlewick::ConflictFixes
