#pragma once
// The user's action lock: one advisory lock (flock) on action.lock in the configuration folder, held by the
// action that changes the system for its whole run, so that two actions never plan from the same state and
// then both act on it. The holder writes its process ID and command line into the file, so that a second
// action can say which one runs. The lock ends with the process (a killed holder leaves no lock behind);
// the file stays.
//
// The file is opened without following a symbolic link at its name and must be a regular file: a link
// placed there never makes the tool create or lock another file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/util/FileDescriptor.hpp"

namespace brindlewick {

class ActionLock {
  public:
    // Who holds the lock, as the holder wrote it.
    struct Holder {
        std::int32_t pid = 0;
        // The command line for display ("brindlewick update --all --yes").
        std::string command;

        bool operator==(const Holder&) const = default;
    };

    // Opens (creating the folder 0700 and the file 0600) the lock file of that configuration folder. Throws
    // FileError naming the file when it cannot be opened, is a symbolic link or is not a regular file.
    explicit ActionLock(const std::filesystem::path& configDirectory);
    ~ActionLock();
    ActionLock(const ActionLock&) = delete;
    ActionLock& operator=(const ActionLock&) = delete;

    const std::filesystem::path& fileURL() const { return url_; }

    // Takes the lock without waiting and notes `self` in the file; false when another process holds it.
    // Throws FileError for any other failure.
    bool tryLock(const Holder& self);
    // What the file says about the holder; nothing when it says nothing readable (the holder has just taken
    // the lock and not written yet, or the file was written by something else).
    std::optional<Holder> holder() const;

  private:
    std::filesystem::path url_;
    FileDescriptor fd_;
    bool locked_ = false;
};

} // namespace brindlewick
