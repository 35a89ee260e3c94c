#include "core/platform/Sha256.hpp"
#include "core/conflicts/ShellFileEditor.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/privileges/WriteAccess.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"
#include "core/util/FolderCreation.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

ShellEditError ShellEditError::notAutomatic(const std::string& title) {
    return {Kind::notAutomatic, "“" + title + "” is not done automatically – follow its steps.",
            "„" + title + "“ wird nicht automatisch gemacht – seinen Schritten folgen."};
}

ShellEditError ShellEditError::outsideHome(const std::string& path) {
    return {Kind::outsideHome, "Brindlewick only edits shell files in your home folder, not " + path + ".",
            "Brindlewick ändert nur Shell-Dateien in deinem Benutzerordner, nicht " + path + "."};
}

ShellEditError ShellEditError::lineChanged(const std::string& file, std::int64_t line) {
    std::string number = std::to_string(line);
    return {Kind::lineChanged, file + " line " + number + " has changed since the check – check again.",
            file + " Zeile " + number + " hat sich seit der Prüfung geändert – erneut prüfen."};
}

ShellEditError ShellEditError::alreadyApplied(const std::string& file) {
    return {Kind::alreadyApplied, "This change is already in " + file + ".",
            "Diese Änderung steht schon in " + file + "."};
}

ShellEditError ShellEditError::editedSince(const std::string& file, const std::string& backup) {
    return {Kind::editedSince,
            file + " was edited after Brindlewick's change. Restore it yourself from " + backup + " if you want.",
            file + " wurde nach Brindlewicks Änderung bearbeitet. Bei Bedarf selbst aus " + backup +
                " wiederherstellen."};
}

ShellEditError ShellEditError::nothingToUndo() {
    return {Kind::nothingToUndo, "Brindlewick has not changed any shell file.",
            "Brindlewick hat keine Shell-Datei geändert."};
}

ShellEditError ShellEditError::recordUnusable(const std::string& store, const std::string& backups, bool missing) {
    if (missing)
        return {Kind::recordUnusable,
                "The record of shell-file edits “" + store + "” is missing, but " + backups +
                    " holds copies taken before changes; nothing was undone.",
                "Die Liste der Shell-Datei-Änderungen „" + store + "“ fehlt, aber " + backups +
                    " enthält Kopien von vor den Änderungen; nichts wurde rückgängig gemacht."};
    return {Kind::recordUnusable,
            "The record of shell-file edits “" + store +
                "” could not be read; nothing was undone. The copies "
                "taken before each change are in " +
                backups + ".",
            "Die Liste der Shell-Datei-Änderungen „" + store +
                "“ konnte nicht gelesen werden; nichts wurde "
                "rückgängig gemacht. Die Kopien von vor jeder Änderung liegen in " +
                backups + "."};
}

ShellEditError ShellEditError::recordUnwritable(const std::string& store) {
    return {Kind::recordUnusable,
            "The record of shell-file edits “" + store +
                "” could not be read; nothing was changed. Repair it "
                "or move it away, then try again.",
            "Die Liste der Shell-Datei-Änderungen „" + store +
                "“ konnte nicht gelesen werden; nichts wurde "
                "geändert. Repariere sie oder räume sie weg, dann erneut versuchen."};
}

namespace {

// yyyy-MM-ddTHH:mm:ss in UTC with the given separator between hours, minutes and seconds.
std::string stamp(Date date, const char* timeSeparator) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d%s%02d%s%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, timeSeparator, parts.tm_min, timeSeparator, parts.tm_sec);
    return buffer;
}

bool existsFollowingLinks(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// The whole content of an existing regular file; FileError for anything else that exists.
std::string readExisting(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::status(path, error)))
        throw FileError(path, "not a regular file", "keine gewöhnliche Datei");
    return readFile(path, FileLimit::document);
}

} // namespace

ShellFileEditor::ShellFileEditor(const fs::path& configDirectory, std::string home, std::function<Date()> now)
    : storeURL_(configDirectory / "shell-edits.json"), backupDirectory_(configDirectory / "shell-backups"),
      home_(std::move(home)), now_(std::move(now)) {
    while (home_.size() > 1 && home_.back() == '/') home_.pop_back();
    isWritable = [](const fs::path& path) { return WriteAccess::isWritable(path); };
}

std::string ShellFileEditor::day(Date date) { return stamp(date, ":").substr(0, 10); }

std::string ShellFileEditor::hash(std::string_view text) { return Sha256::of(text); }

fs::path ShellFileEditor::resolve(const std::string& file) const {
    if (!text::startsWith(file, "~/") || text::contains(file, "/../")) throw ShellEditError::outsideHome(file);
    std::error_code error;
    fs::path home = fs::weakly_canonical(fs::path(home_), error);
    if (error) home = fs::path(home_).lexically_normal();
    fs::path path = fs::path(home_ + file.substr(1));
    // The last component is followed by hand so that a link to a file that does not exist yet still leads
    // to that file (the link must stay a link); the folders on the way are resolved below.
    path = fs::weakly_canonical(lastLinkTarget(path), error);
    if (error) throw FileError::fromErrno(path, error.value());
    fs::path relative = path.lexically_relative(home);
    if (relative.empty() || relative == "." || *relative.begin() == "..") throw ShellEditError::outsideHome(file);
    return path;
}

std::vector<ConflictReport::ShellEdit> ShellFileEditor::load(bool& damaged) const {
    damaged = false;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(storeURL_, error))) return {};
    try {
        return BrindlewickJSON::decode<std::vector<ConflictReport::ShellEdit>>(readFile(storeURL_, FileLimit::state));
    } catch (const std::exception&) {
        damaged = true;
        return {};
    }
}

std::vector<ConflictReport::ShellEdit> ShellFileEditor::history() const {
    bool damaged = false;
    return load(damaged);
}

void ShellFileEditor::save(const std::vector<ConflictReport::ShellEdit>& edits) const {
    json list = json::array();
    for (const auto& edit : edits) list.push_back(edit);
    writeFileAtomically(storeURL_, BrindlewickJSON::encode(list, true) + "\n");
}

void ShellFileEditor::writeKeepingMode(const fs::path& target, std::string_view data) const {
    unsigned mode = 0644;
    struct stat info{};
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
        if (!isWritable(target)) throw FileError::fromErrno(target, EACCES);
    }
    writeFileAtomically(target, data, mode, 0700);
}

ShellFileEditor::Target ShellFileEditor::target(const ConflictReport::Fix& fix) const {
    using Kind = ConflictReport::Fix::Kind;
    if ((fix.kind != Kind::commentLine && fix.kind != Kind::appendToShell) || !fix.file)
        throw ShellEditError::notAutomatic(fix.title);
    Target found;
    found.path = resolve(*fix.file);
    found.exists = existsFollowingLinks(found.path);
    // Bytes, not text: a file that is not valid UTF-8 keeps every byte it had.
    if (found.exists) found.content = readExisting(found.path);
    // Refused before anything is written: the user's read-only file stays as it is.
    if (found.exists && !isWritable(found.path)) throw FileError::fromErrno(found.path, EACCES);
    return found;
}

void ShellFileEditor::check(const ConflictReport::Fix& fix) const { target(fix); }

void ShellFileEditor::checkRecord() const {
    bool damaged = false;
    load(damaged);
    if (damaged) throw ShellEditError::recordUnwritable(storeURL_.string());
}

ConflictReport::ShellEdit ShellFileEditor::apply(const ConflictReport::Fix& fix) const {
    using Kind = ConflictReport::Fix::Kind;
    const std::string& file = fix.file.value_or("");
    Date now = now_();
    struct Change {
        Target target;
        std::string updated;
    };
    auto prepare = [&] {
        Change change;
        change.target = target(fix);
        const std::string& current = change.target.content;
        std::string& updated = change.updated;
        if (fix.kind == Kind::appendToShell) {
            if (!fix.text) throw ShellEditError::notAutomatic(fix.title);
            const std::string& block = *fix.text;
            if (text::contains(current, "\n" + block + "\n") || text::startsWith(current, block + "\n"))
                throw ShellEditError::alreadyApplied(file);
            updated = current;
            if (!updated.empty() && updated.back() != '\n') updated += '\n';
            updated += "\n# >>> Brindlewick: " + fix.title + " >>>\n" + block + "\n# <<< Brindlewick <<<\n";
        } else {
            if (!fix.line || !fix.lineText) throw ShellEditError::notAutomatic(fix.title);
            auto all = text::split(current, "\n");
            std::int64_t number = *fix.line;
            if (number <= 0 || number > static_cast<std::int64_t>(all.size()) ||
                all[static_cast<std::size_t>(number - 1)] != *fix.lineText)
                throw ShellEditError::lineChanged(file, number);
            all[static_cast<std::size_t>(number - 1)] = "# [Brindlewick " + day(now) + "] " + *fix.lineText;
            updated = text::join(all, "\n");
        }
        return change;
    };
    // A refusal creates nothing, not even the configuration folder.
    prepare();
    // The change that is written is made under the store's lock, from the file as it is then: a second
    // edit reads the file only after the first one's change is in it and recorded.
    FileLock lock(storeURL_);
    Change change = prepare();
    const fs::path& target = change.target.path;
    const std::string& current = change.target.content;
    const std::string& updated = change.updated;

    // An edit that undo could not find is not made.
    bool damaged = false;
    auto edits = load(damaged);
    if (damaged) throw ShellEditError::recordUnwritable(storeURL_.string());

    createFolder(backupDirectory_, 0700);
    ::chmod(backupDirectory_.c_str(), 0700);
    std::string name = fs::path(file).filename().string() + "-" + stamp(now, "") + "-" + randomUUID().substr(0, 8);
    fs::path backup = backupDirectory_ / name;
    writeFileAtomically(backup, current, 0600, 0700);

    ConflictReport::ShellEdit record;
    record.file = file;
    record.backup = backup.string();
    record.date = dates::wholeSeconds(now);
    record.fixId = fix.id;
    record.title = fix.title;
    record.contentHash = hash(updated);
    record.created = !change.target.exists;

    // The record goes in before the file changes, marked pending: a process that ends between the two
    // steps leaves an edit that undo still knows, whichever of them it reached.
    record.pending = true;
    edits.push_back(record);
    save(edits);
    try {
        writeKeepingMode(target, updated);
    } catch (...) {
        edits.pop_back();
        save(edits);
        throw;
    }
    record.pending = false;
    edits.back() = record;
    save(edits);
    return record;
}

ConflictReport::ShellEdit ShellFileEditor::undoLast() const {
    FileLock lock(storeURL_);
    bool damaged = false;
    auto edits = load(damaged);
    if (damaged) throw ShellEditError::recordUnusable(storeURL_.string(), backupDirectory_.string(), false);
    if (edits.empty()) {
        // No record but copies of shell files: a change was made and its record lost, which is not "nothing".
        std::error_code error;
        bool exists = fs::exists(fs::symlink_status(storeURL_, error));
        if (!exists && fs::is_directory(fs::symlink_status(backupDirectory_, error)) &&
            fs::directory_iterator(backupDirectory_, error) != fs::directory_iterator())
            throw ShellEditError::recordUnusable(storeURL_.string(), backupDirectory_.string(), true);
        throw ShellEditError::nothingToUndo();
    }
    ConflictReport::ShellEdit last = edits.back();
    edits.pop_back();
    fs::path target = resolve(last.file);
    std::string current;
    try {
        if (existsFollowingLinks(target)) current = readExisting(target);
    } catch (const FileError&) {
        current.clear();
    }
    // The record names its backup; only a file of our own backup folder is copied back over the user's file.
    auto ownBackup = [&] {
        std::error_code error;
        fs::path backup = fs::weakly_canonical(fs::path(last.backup), error);
        fs::path folder = fs::weakly_canonical(backupDirectory_, error);
        if (error || backup.parent_path() != folder)
            throw FileError(last.backup, "is not in Brindlewick's backup folder",
                            "liegt nicht im Sicherungsordner von Brindlewick");
        return backup;
    };
    if (hash(current) != last.contentHash) {
        // An edit cut off before its file was written: the file still holds what was backed up, and only the
        // record goes.
        if (last.pending && readFile(ownBackup(), FileLimit::document) == current) {
            save(edits);
            return last;
        }
        throw ShellEditError::editedSince(last.file, last.backup);
    }
    fs::path backup = ownBackup();
    std::string original = readFile(backup, FileLimit::document);
    if (last.created) {
        // The change made the file: without it the shell reads the files it read before (a new
        // ~/.bash_profile hides ~/.profile from bash), so the file goes again rather than staying empty.
        if (::unlink(target.c_str()) != 0 && errno != ENOENT) throw FileError::fromErrno(target, errno);
    } else {
        writeKeepingMode(target, original);
    }
    save(edits);
    return last;
}

} // namespace brindlewick
