#pragma once
// Backed-up, recorded and undoable changes of the user's shell start-up files: commenting out one line and
// appending a marked block. Before each change an exact copy of the file goes to the backup folder; each
// change is recorded in shell-edits.json with the SHA-256 of the content it wrote, and the newest one can be
// undone only while the file still holds exactly that content. The conflict fixes, manager setup (Homebrew,
// Homebrew's Ruby) and manager removal all edit through here, so one undo reverts the newest change
// whichever command made it.
//
// Files are named "~/<relative path>". The file a symbolic link points to is edited in place (the link
// stays a link) and keeps its mode; a path that leads outside the home folder once its links are followed
// is refused. Backups are written 0600 in a 0700 folder and never deleted.
//
// The editor keeps nothing in memory: each call reads and rewrites the whole store under the store's lock,
// and holds that lock from reading the user's file to recording the change, so two edits never lose one
// another. The record goes into the store (marked pending) before the user's file is replaced and is
// confirmed afterwards: an edit cut off at any point is either absent or known to undo.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/ConflictReport.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class ShellEditError : public LocalizedError {
  public:
    enum class Kind {
        notAutomatic,
        outsideHome,
        lineChanged,
        alreadyApplied,
        editedSince,
        nothingToUndo,
        recordUnusable
    };

    Kind kind() const { return kind_; }

    // "“<title>” is not done automatically – follow its steps."
    static ShellEditError notAutomatic(const std::string& title);
    // "Brindlewick only edits shell files in your home folder, not <path>."
    static ShellEditError outsideHome(const std::string& path);
    // "<file> line <line> has changed since the check – check again."
    static ShellEditError lineChanged(const std::string& file, std::int64_t line);
    // "This change is already in <file>."
    static ShellEditError alreadyApplied(const std::string& file);
    // "<file> was edited after Brindlewick's change. Restore it yourself from <backup> if you want."
    static ShellEditError editedSince(const std::string& file, const std::string& backup);
    // "Brindlewick has not changed any shell file."
    static ShellEditError nothingToUndo();
    // The record cannot say what to undo: "The record of shell-file edits “<store>” could not be read; nothing
    // was undone. The copies taken before each change are in <backups>." or, with `missing`, "… is missing,
    // but <backups> holds copies taken before changes; nothing was undone."
    static ShellEditError recordUnusable(const std::string& store, const std::string& backups, bool missing);
    // A change would go unrecorded: "The record of shell-file edits “<store>” could not be read; nothing was
    // changed. Repair it or move it away, then try again."
    static ShellEditError recordUnwritable(const std::string& store);

  private:
    ShellEditError(Kind kind, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
    Kind kind_;
};

class ShellFileEditor {
  public:
    // The store is <configDirectory>/shell-edits.json, the backups lie in <configDirectory>/shell-backups.
    // `home` is the user's home folder; "~/" paths are resolved against it. Creates nothing.
    ShellFileEditor(
        const std::filesystem::path& configDirectory, std::string home,
        std::function<Date()> now = [] { return std::chrono::system_clock::now(); });

    const std::string& home() const { return home_; }

    // The recorded edits, oldest first. A missing, unreadable or undecodable store is an empty list.
    std::vector<ConflictReport::ShellEdit> history() const;

    // Applies a commentLine or appendToShell fix and returns its record. Throws ShellEditError for a fix it
    // refuses (nothing is written then: also recordUnwritable, when the store is there but cannot be read,
    // since undo could not find the change) and FileError when a file or folder cannot be read or written,
    // also when the start-up file is not writable for the user.
    ConflictReport::ShellEdit apply(const ConflictReport::Fix& fix) const;

    // Whether apply(fix) could write its file, without writing anything: throws what apply would throw before
    // it writes (not automatic, outside the home folder, not a regular file such as a FIFO, not writable),
    // except alreadyApplied and lineChanged. For a fix that follows other work, checked before that work runs.
    void check(const ConflictReport::Fix& fix) const;
    // Throws ShellEditError::recordUnwritable when the store is there but cannot be read, so that a command
    // can stop before any of its work; nothing happens when it is missing or reads.
    void checkRecord() const;

    // Restores the file of the newest record from its backup, or removes it when the change created it, and
    // drops the record; returns it. A pending record whose file still holds exactly its backup (the edit was
    // cut off before the file was written) is dropped without writing anything. Throws
    // ShellEditError (nothingToUndo, outsideHome, editedSince: the file's content is no longer what the
    // change wrote; recordUnusable: the store cannot be read, or is missing while backups exist) or
    // FileError, also when the record's backup is not a file of the backup folder.
    ConflictReport::ShellEdit undoLast() const;

    // yyyy-MM-dd of the date in UTC.
    static std::string day(Date date);
    // SHA-256 of the bytes, 64 lower-case hexadecimal digits.
    static std::string hash(std::string_view text);

    // Whether the user may write the (existing) file. Defaults to WriteAccess::isWritable; tests replace it because
    // CI runs as root, for whom every file is writable.
    std::function<bool(const std::filesystem::path&)> isWritable;

  private:
    struct Target {
        std::filesystem::path path;
        bool exists = false;
        std::string content;
    };
    // The fix's file resolved, with its bytes (empty when it does not exist yet); the refusals of check().
    Target target(const ConflictReport::Fix& fix) const;
    // The file behind a "~/" name, with every symbolic link followed; outsideHome when the name is not of
    // that form or the result is not inside the home folder.
    std::filesystem::path resolve(const std::string& file) const;
    void save(const std::vector<ConflictReport::ShellEdit>& edits) const;
    // The store's records; `damaged` is set when the store exists but could not be read or decoded.
    std::vector<ConflictReport::ShellEdit> load(bool& damaged) const;
    void writeKeepingMode(const std::filesystem::path& target, std::string_view data) const;

    std::filesystem::path storeURL_;
    std::filesystem::path backupDirectory_;
    std::string home_;
    std::function<Date()> now_;
};

} // namespace brindlewick
