#pragma once
// Files whose new content only replaces the old on an explicit commit(): the data goes to a temporary file in
// the same folder, is flushed to disk and renamed over the target, so a reader sees the old or the new file,
// never a partial one. The destructor deliberately does not commit: a half-written file never lands.
#include <filesystem>
#include <string>
#include <string_view>

#include "models/LocalizedError.hpp"

namespace brindlewick {

class FileError : public LocalizedError {
public:
    FileError(const std::filesystem::path& path, const std::string& reason);
    // The reason in both languages, for reasons of our own (not the system's error texts).
    FileError(const std::filesystem::path& path, const std::string& englishReason, const std::string& germanReason);
};

class AtomicFile {
public:
    // Creates the target's folder (and missing parents) with mode folderMode when absent.
    explicit AtomicFile(std::filesystem::path target, unsigned fileMode = 0600, unsigned folderMode = 0700);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view data);
    // Flushes, syncs and renames over the target. Throws FileError on failure (the target is unchanged).
    void commit();
    // Like commit, but never replaces anything: the file is put in place only when nothing (not even a
    // dangling link) exists at the target at that moment, in one step, so a file that appeared after an
    // earlier check is left alone. False when something was there (the temporary file is removed); throws
    // FileError on any other failure.
    bool commitIfAbsent();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// The whole write in one call: folder 0700, file 0600 unless told otherwise.
void writeFileAtomically(const std::filesystem::path& target, std::string_view data, unsigned fileMode = 0600,
                         unsigned folderMode = 0700);

// Reads a whole file. Throws FileError when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Creates a folder and its missing parents with the given mode (existing folders are left as they are).
void createFolder(const std::filesystem::path& folder, unsigned mode = 0700);

// An advisory exclusive lock (flock) held for the object's lifetime on a lock file beside the target, so two
// processes doing load-change-save of one store do not lose each other's change.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& target);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace brindlewick
