#pragma once
// Acting on a path that was planned earlier. Between the plan and the moment of acting (a question waits for
// its answer) a folder on the way may have been swapped for a link to somewhere else, or the item for another
// one. Here the folders between a trusted folder and the item are opened one by one without following any
// link, so the act reaches the item the plan meant or nothing at all.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/util/FileDescriptor.hpp"
#include "core/util/Stop.hpp"

namespace brindlewick {

// Which file an entry of a folder is (device and inode number, taken without following a link).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file or folder a planned command deletes or moves, with its identity when the plan was made (absent when
// the plan did not see it, for instance a plan read from a file).
struct ActedPath {
    std::filesystem::path path;
    std::optional<FileIdentity> identity;
    bool operator==(const ActedPath&) const = default;

    // The path with the identity it has now; no identity when nothing is there.
    static ActedPath observed(const std::filesystem::path& path);
};

// An open folder reached from a trusted folder without following a link; closed when it goes.
class ConfinedFolder {
  public:
    // Opens `folder`: `trusted` is resolved once (it may itself lie below a link, such as a temporary
    // folder), every component of `folder` below it is opened without following a link. `folder` must be
    // `trusted` itself or lie below it, lexically. Throws LocalizedError naming the component that is a link,
    // missing or no folder, and FileError ("permission denied") for one we may not open.
    static ConfinedFolder open(const std::filesystem::path& folder, const std::filesystem::path& trusted);
    ConfinedFolder(ConfinedFolder&& other) noexcept = default;
    ConfinedFolder& operator=(ConfinedFolder&&) = delete;
    ConfinedFolder(const ConfinedFolder&) = delete;
    int descriptor() const { return fd_.get(); }

  private:
    explicit ConfinedFolder(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

namespace ConfinedPaths {

// The folder below which no link may appear on the way to `path`: the home folder for a path in it, "/" for
// every other path.
std::filesystem::path trustedFolder(const std::filesystem::path& path, const std::filesystem::path& home);

// Why `item` may not be deleted or moved now: a folder on its way from its trusted folder is a link (or
// missing), nothing is at the path (unless `mayBeGone`: a removal has nothing left to do there), or another
// file is there than the plan saw. Nothing when it may; the item itself may be a link (it is then acted on as
// a link).
std::optional<std::string> problem(const ActedPath& item, const std::filesystem::path& home, bool mayBeGone = false);

// Moves `item` into the Trash folder that `destination` lies in, under the name of `destination` or, when
// something is there already, under TrashDestination's next choice for it at `now`. The Trash is never opened,
// listed or read (macOS lets a terminal write its Trash but not read it): the item's folder is reached without
// a link (as problem() checks), the Trash folder is looked at from its parent without following a link, and a
// free name is found by the rename itself, which neither replaces nor follows whatever is at a name. Returns
// the path the item now has. Throws LocalizedError when a link or another file was found on the way, and
// FileError when the file system refuses (a folder we may not enter, no free name among many).
std::filesystem::path moveToTrash(const ActedPath& item, const std::filesystem::path& destination,
                                  const std::filesystem::path& home, std::chrono::system_clock::time_point now);

// Deletes `item` with everything below it (TreeRemoval): its folder is reached without a link (as problem()
// checks), the item must be the file the plan saw, and the removal below it never follows a link. Nothing
// happens when the item or its folder is gone already. `step` is TreeRemoval's seam for tests. Throws
// LocalizedError when a link or another file was found on the way, or naming everything the removal left
// (what it found is left as it is), FileError for other failures, and TreeRemoval::Stopped when `stop` ended
// the removal part-way.
void remove(const ActedPath& item, const std::filesystem::path& home,
            const std::function<void(const std::filesystem::path&)>& step = {}, StopToken stop = {});

} // namespace ConfinedPaths

} // namespace brindlewick
