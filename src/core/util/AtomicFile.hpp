#pragma once
// Files whose new content only replaces the old on an explicit commit(): the data goes to a temporary file in
// the same folder, is flushed to disk and renamed over the target, so a reader sees the old or the new file,
// never a partial one. The destructor deliberately does not commit: a half-written file never lands.
//
// A target that is a symbolic link stays one (a store kept with the user's dotfiles): the write goes to the
// file the link leads to, with the temporary file in that file's folder, so the rename is just as atomic
// there. A link that leads nowhere is refused, naming the link: writing a file in its place would cut the
// user's link, and creating its target would write where the tool never decided to.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/FileDescriptor.hpp"
#include "core/util/TextFiles.hpp"

namespace brindlewick {

class AtomicFile {
  public:
    // Creates the target's folder (and missing parents) with mode folderMode when absent. Throws FileError
    // naming the target for a loop of links.
    explicit AtomicFile(std::filesystem::path target, unsigned fileMode = 0600, unsigned folderMode = 0700);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view data);
    // Flushes, syncs and renames over the target (the file a link there leads to). Throws FileError on failure
    // (the target is unchanged), also naming the target when it is a link that leads nowhere.
    void commit();
    // Like commit, but never replaces anything: the file is put in place only when nothing (not even a
    // dangling link, or any link) exists at the target at that moment, in one step, so a file that appeared after an
    // earlier check is left alone. False when something was there (the temporary file is removed); throws
    // FileError on any other failure.
    bool commitIfAbsent();

  private:
    std::filesystem::path target_;
    // The file the rename replaces: the target, or the end of the links at the target.
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    FileDescriptor fd_;
};

// Where a chain of symbolic links at `path` ends (a relative link read against the link's own folder), which
// may not exist; `path` itself when it is no link. Throws FileError (ELOOP) naming `path` after 40 links.
std::filesystem::path lastLinkTarget(const std::filesystem::path& path);

// The whole write in one call: folder 0700, file 0600 unless told otherwise.
void writeFileAtomically(const std::filesystem::path& target, std::string_view data, unsigned fileMode = 0600,
                         unsigned folderMode = 0700);

} // namespace brindlewick
