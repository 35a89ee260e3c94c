#pragma once
// The marker file of the action running right now: running-action.json in the configuration folder holds
// the command line of a resumable command while it runs. When the process dies before it ends, the file
// stays and `resume` finds it. It stores no progress: repeating the command is the recovery.
//
// Only begin() and discard() report a failure (an action must not start without its journal, and a journal
// that was not removed must not be said to be); the other writes and reads swallow theirs. Only the holder of the
// action lock (ActionLock) begins a journal, and it asks first whether one waits (waiting, readError): a cut-off
// action's journal is never replaced by a later action's.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/InterruptedAction.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

class ActionJournal {
  public:
    // A child of the running action that has a process group of its own (a manager's command), noted in the
    // file beside the command line (key "children") while it runs. When the tool dies, such a child may
    // live on; a repeat must not start beside it.
    struct Child {
        std::int32_t processGroup = 0;
        std::string command;

        bool operator==(const Child&) const = default;
    };

    // The journal file in that folder (always the configuration folder).
    explicit ActionJournal(const std::filesystem::path& configDirectory);

    const std::filesystem::path& url() const { return url_; }

    // The command line to store when these arguments (without the program path) start a resumable command:
    // the first argument is update, install, reinstall, import, cleanup or update-managers, or the first two
    // are "managers install"; and no argument is --dry-run, --help, -h or --version. Every --json and
    // --compact is left out. Nothing otherwise.
    static std::optional<std::vector<std::string>> resumableArguments(const std::vector<std::string>& arguments);

    // Writes the record {arguments, now, pid, restartedSince false} atomically, creating the folder, and
    // says whether it did. The caller holds the action lock, so a journal that is there belongs to an action
    // that was cut off: it is never replaced (resume still finds it), unless it is this process's own or
    // holds the same command line (apart from --yes), whose repeat this is. A file that cannot be read is
    // left as it is too (false then). Leftover temporary files of an earlier writer that died are removed
    // first. Throws FileError when the folder or the file cannot be written: the action must not start.
    bool begin(const std::vector<std::string>& arguments, std::int32_t pid, Date now) const;
    // The cut-off action (as interrupted() finds it) whose journal a new action with these arguments must
    // not take over: nothing when there is none, or the new action repeats its command line (apart from
    // --yes), which is how it is resumed.
    std::optional<InterruptedAction>
    waiting(const std::vector<std::string>& arguments, std::optional<Date> bootTime,
            const std::function<bool(std::int32_t)>& isRunning = ActionJournal::isRunning) const;
    // Deletes the file only when it holds this process ID; a missing or damaged file is left alone.
    void end(std::int32_t pid) const;
    // Deletes the file (a link as a link). Why it could not, when something is still there: a folder (left
    // alone, with whatever it holds), or the removal failed. Nothing when the path is free.
    std::optional<LocalizedError> discard() const;
    // Why discard() would leave what is at the path without trying (a folder); nothing when it would try to
    // remove it, or the path is free. Advice to discard is given only where this is nothing.
    std::optional<LocalizedError> discardRefusal() const;

    // Notes a started child, and forgets it once it has ended; only while the file belongs to `pid`.
    void addChild(std::int32_t pid, const Child& child) const;
    void removeChild(std::int32_t pid, std::int32_t processGroup) const;
    // The noted children whose process group still has a member (or belongs to someone else: EPERM).
    std::vector<Child>
    liveChildren(const std::function<bool(std::int32_t)>& groupAlive = ActionJournal::groupIsAlive) const;
    // A member of the process group is alive (platform::groupIsAlive).
    static bool groupIsAlive(std::int32_t processGroup);

    // When the system booted; nothing when the kernel does not say.
    static std::optional<Date> bootTime();
    // Signal 0 reaches the process, or it exists but belongs to someone else (EPERM).
    static bool isRunning(std::int32_t pid);

    // The cut-off action: started before the last boot (restartedSince true, the process is not asked), or
    // its process is gone. Nothing when there is no readable journal or its process still runs.
    std::optional<InterruptedAction>
    interrupted(std::optional<Date> bootTime,
                const std::function<bool(std::int32_t)>& isRunning = ActionJournal::isRunning) const;

    // Why a journal that is there cannot be read (not a regular file, too large, damaged); nothing when there
    // is none or it reads. read() and interrupted() treat such a file as no journal.
    std::optional<LocalizedError> readError() const;
    const std::filesystem::path& fileURL() const { return url_; }

  private:
    std::optional<InterruptedAction> read() const;
    void removeLeftoverTemporaries() const;
    // Changes the noted children when the file belongs to `pid`; every error is swallowed.
    void changeChildren(std::int32_t pid, const std::function<void(std::vector<Child>&)>& change) const;

    std::filesystem::path url_;
};

} // namespace brindlewick
